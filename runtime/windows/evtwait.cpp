// The converse event wait and the end of the window layer.
//
// The wait itself and the message pump come with the keyboard; the end of
// the run is here already, since every part of the window layer keeps state
// that must not outlive it.
#include "runtime/windows/evtwait.h"

#include "runtime/draw/draw.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/statusbar.h"
#include "runtime/windows/wndproc.h"

i16 evt_Shutdown()
{
    bool started = win_LayerInitialised();
    if (started) help_ResetWinHelpCount();
    clr_FreeAllColours();
    img_FreeAllImages();
    if (started) mci_ShutdownHook();
    dc_FreePrintLibrary();
    if (started) win_ShutdownWindowLayer();
    win_ResetPanelWindows();
    stl_Reset();
    evt_ResetSlots();
    wp_ResetWindowProc();
    return 0;
}

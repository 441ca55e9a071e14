// Service code handlers.
#include "runtime/api/svc_codes.h"

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/api/panel_codes.h"
#include "runtime/api/group_codes.h"
#include "runtime/api/static_codes.h"
#include "runtime/api/varpart.h"
#include "runtime/api/trace.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/mem.h"
#include "runtime/store/menu.h"
#include "runtime/store/panel.h"
#include "runtime/store/prog.h"
#include "runtime/store/scroll.h"
#include "runtime/store/settings.h"
#include "runtime/store/textrows.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"

i16 api_GetVersion(u8* block)
{
    i16 n = 0;
    u8* text = blk_Text(block, &n);
    if (text == nullptr) return 1;
    const char* version = prg_GetVersion();
    blk_CopyPart(text, n, reinterpret_cast<const u8*>(version), (i32)strlen(version));
    return 0;
}

i16 api_RunEditor(u8* block) { return hook_RunEditor(block); }

i16 api_SetProductPrefix(u8* block)
{
    if (block == nullptr) return 1;
    return prg_SetPrefix(reinterpret_cast<const char*>(block + 2));
}

i16 api_NoOperation(u8*) { return mem_NoOpCode88(); }

// End of the run: the trace file, the settings text and file, the handle
// copies, the menus, the panel files, every memory object and the window,
// panel and field selections are released, so that the next call starts
// afresh.
i16 api_EndRun(u8*)
{
    api_TraceEndRun();
    fnt_ReloadFonts();
    cfg_CloseSettingsFile();
    wu_RemoveTrayIcon(nullptr);  // no icon outlives the run
    evt_Shutdown();
    api_FreeVarPartCopies();
    mnu_ReleaseAll();
    wl_ResetPagedWindow();
    mem_FreeAll();
    pnl_Reset();
    wl_Reset();
    fld_ClearCurrent();
    cnv_ResetPaint();
    cnv_ForgetAreaLengths();
    api_ResetPanelCodes();
    api_ResetStaticIteration();
    api_ResetGroupIteration();
    rpt_CloseListFile();  // the text file of repeat groups
    rpt_ClearCurrent();
    prg_ShutdownHook();
    return 0;
}

i16 api_TraceText(u8* block)
{
    i16 n = 0;
    u8* text = blk_Text(block, &n);
    if (text != nullptr) api_TraceBytes(reinterpret_cast<const char*>(text), n);
    return 0;
}

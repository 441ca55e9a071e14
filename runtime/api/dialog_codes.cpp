// Handlers of the dialog and shell codes 48, 61, 62, 63, 97, 141 and 142.
#include "runtime/api/dialog_codes.h"

#include <string>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"

i16 api_MessageBox(u8* block) { return dlg_ShowMessageBlock(block); }

i16 api_ChooseFont(u8* block) { return dlg_ChooseFont(block); }

i16 api_ChooseColour(u8* block) { return dlg_ChooseColour(block); }

i16 api_ChooseFile(u8* block) { return dlg_FileDialog(block); }

i16 api_RunProgram(u8* block)
{
    i16 n = 0;
    u8* text = blk_Text(block, &n);
    if (text == nullptr) return 1;
    // The line ends at its trailing blanks and NULs, and at a NUL inside it.
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
    std::string line(reinterpret_cast<const char*>(text), (size_t)n);
    size_t z = line.find('\0');
    if (z != std::string::npos) line.resize(z);
    return dc_RunProgram(line.c_str());
}

i16 api_TrayIcon(u8* block) { return block != nullptr ? wu_SetTrayIcon(block) : 1; }

i16 api_ShellOpen(u8* block) { return block != nullptr ? wu_OpenDocument(block) : 1; }

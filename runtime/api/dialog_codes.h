// Handlers of the dialog and shell codes: the message box (48), the font,
// colour and file dialogs (61, 62, 63), starting a program (97), the tray
// icon (141) and opening a document through the shell (142).
#pragma once

#include "runtime/base/base.h"

// Code 48: the message box of the block (dlg_ShowMessageBlock,
// runtime/draw/draw.h); the answer letter comes back in the block. 0; 1 for
// a block whose table or line count cannot be read.
i16 api_MessageBox(u8* block);

// Codes 61, 62, 63: the font, colour and file or folder dialogs
// (dlg_ChooseFont, dlg_ChooseColour, dlg_FileDialog). 0 chosen or
// cancelled; 1 when "?CDB" is '1', the dialog could not be shown or the
// block is malformed.
i16 api_ChooseFont(u8* block);
i16 api_ChooseColour(u8* block);
i16 api_ChooseFile(u8* block);

// Code 97: TextBlock with a command line; trailing blanks and NULs are cut
// and the line is started shown normally (dc_RunProgram). 0; 1 when the
// start failed or the block holds no text.
i16 api_RunProgram(u8* block);

// Code 141: the tray icon of the current window from the TextBlock's tip
// text; an empty text removes it (wu_SetTrayIcon). 0; 1 when it could not
// be shown.
i16 api_TrayIcon(u8* block);

// Code 142: opens the document or program of the TextBlock with the shell
// verb "open", "-w" waiting for it (wu_OpenDocument). 0; 1 when the shell
// could not open it.
i16 api_ShellOpen(u8* block);

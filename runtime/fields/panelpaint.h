// Panel painting and panel definitions: a whole panel painted into its
// window in a fixed order of layers; the panel's header block kept in step
// with callers (put, get, copy under a new name, write to the panel file,
// unload, controls removed, body swapped out and back); the background,
// box-line, scroll-into-view and event-wait services of the panel model.
#pragma once

#include "runtime/base/base.h"

// Paints the panel `name` (8 bytes; null = the current panel) in the current
// window, loading it when needed, in this order: background, image fields
// of overlapping panels, group frames and repeat-group borders, statics,
// the fields in record order, the held-back fields. A swapped-out or hidden
// panel is not painted. With `keep`, a full-repaint mark that was set at
// entry stays set when the window's repaint mark is 1. Answers 0.
i16 cnv_PaintPanel(const char* name = nullptr, i16 keep = 0);

// Called by a field while it is shown when the whole panel must be painted
// again (its size changed): the painter paints once more, at most once.
void cnv_AskFullRepaint();

// Creates (object null) or grows and fills (object = the current panel) a
// panel header from the caller's `record` (shape of PanelHeaderBlock: i16,
// length table {30, 48, 76, texts total, text lengths}, part 1, part 2,
// texts). 0; 1 when the record's lengths are malformed (negative, or single
// text lengths that add up past the texts total); 3 when no memory object
// can be had (nothing changes). No field is current afterwards.
i16 cnv_PutPanelDefinition(u8* record, u8* object);

// Copies the current panel's header into the caller's `record` by the part
// copy rule (texts converted the same way the put converts them). 0; 1 for
// a malformed record or no current panel.
i16 cnv_GetPanelDefinition(u8* record);

// Copies the current panel under `name` (8 bytes) into a new object of the
// current window with a fresh converse area; the copy becomes current.
// 0; 4 when the copy had to go through the swap file; 3 when no object can
// be had even then (the current panel's body then stays swapped out); 1 no
// current panel.
i16 cnv_CopyPanelAs(const char* name);

// Frees the loaded panel `name` of the current window (menus and caller
// buffer panels stay). 0. No panel header is selected afterwards.
i16 cnv_UnloadPanel(const char* name);

// Writes the current panel's body to the current panel file under its name
// (swapping it in first). 0, 1 without a current panel or body, else the
// store's result.
i16 cnv_WritePanel();

// Destroys the controls of the displayed fields of the loaded panel `name`;
// repaints the background unless the window is list-only. 0; 1 not loaded;
// 4 when its body is swapped out.
i16 cnv_RemovePanelControls(const char* name);

// Moves the body of `object` to the swap file (keyed by the object). 0; 1
// when it was not swapped out.
i16 cnv_SwapOutPanelData(u8* object);

// Brings the body of the loaded panel `name` (any window) back. 0 (also when
// it was not swapped out); 1 when no such panel or it cannot be read back.
i16 cnv_SwapInPanelData(const char* name);

// Position part of the converse block (i16 mode, row, column): mode 1 sets
// the current panel's row and column, mode 2 adds them.
void cnv_SetPanelPosition(const u8* position);

// One text item, or with length -1 one line-drawing character (code page
// 437) of a static or an entry field.
i16 scr_DrawBoxLine(i16 row, i16 col, i16 width, i16 height, const char* text, u8 colour, i16 length,
                    i16 frame);

// Fills the current panel's area in the panel's default colour. 0.
i16 scr_PaintBackground();

// Scroll margins of the current window: rows and columns kept beyond the
// cursor (0 in small windows), and the rows kept below the cursor when
// scrolling down (at most d).
i16 scr_RowMargin();
i16 scr_ColumnMargin();
i16 scr_LookaheadRows(i16 d);

// Scrolls the current window so that window cell (row, col) (panel offset
// included) is visible, keeping the look-ahead rows below it and the column
// margin beside it, and places the caret of an engine-drawn field. Result:
// the caret placement word, plus 0x100 when the window scrolled. A window
// that must grow its virtual size is re-laid out at most once per call.
i16 scr_ScrollIntoView(i16 row, i16 col, i16 caret_col, const char* text, i16 width);

// The next converse event; a help command chosen from the menu is served on
// the way.
i16 scr_WaitEvent();

// Forgets the settings this component caches (end of run, tests).
void cnv_ResetPaint();

// The help line of field `id` on the current panel's message line (only when
// its message length is negative, the line being the status bar): the
// field's message text when it has a non-blank one, else the panel's own
// help text (the field then counted as -1). Shown when `force` is set or
// another field's line is shown; the field shown is kept in the header's
// help field word. 0.
i16 hlp_ShowHelpLine(i16 force, i16 id);

// Moves and stretches the current panel's fields by their anchors after the
// current window's visible size changed from old_width columns and
// old_height rows: anchored to the right or bottom a field stretches, free
// to the left or top it moves (widths and heights at least 10 tenths). A
// field without a control has its old area erased and is drawn again; a
// control is moved. Groups and repeat groups stay as they are for now. No
// field is current afterwards. 0.
i16 cnv_RelayoutFields(i16 old_width, i16 old_height);

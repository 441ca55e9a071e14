// Drawing and platform services: what the panel store, the fields, the call
// interface and the window layer use to draw and to reach the platform.
//
// Text, box and line drawing, fonts and cell metrics, colours, images and
// media, device contexts and printing, dialogs, help, clipboard and the small
// window services. Every operation works on the engine's current window and
// current field unless its comment says otherwise, and all of them run on the
// thread that calls the runtime.
//
// Positions are cells of the current window (rows and columns from the
// panel's origin); sizes are tenths of a cell. Colours are a one-byte
// ColourCode and a side letter ('f' foreground, anything else background).
// Blocks (u8*) are the caller's byte arrays: their multi-byte fields are read
// with the accessors of runtime/base/base.h.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Types and state
// ---------------------------------------------------------------------------

// One-byte colour code: 0 the default pair, 1..10 built-in pairs, 11..250 the
// colour definitions of the loaded colour table, 251..255 the editor's own.
typedef u8 ColourCode;

// A colour as the colour tables store it. Byte 7 is not read.
#pragma pack(push, 1)
struct ColourDescriptor {
    u8 cache_handle;   // colour-cache handle; 0 = look the colour up again
    u8 kind;           // 'r' explicit RGB, 't' palette index, 'g' two-colour gradient, 'x' 8 x 8 pattern, 0 system colour
    u8 system_index;   // system colour index (kind 0)
    u8 palette_index;  // palette index (kind 't')
    u8 red;
    u8 green;
    u8 blue;
    u8 unused;
};
#pragma pack(pop)
static_assert(sizeof(ColourDescriptor) == 8, "a colour descriptor is 8 bytes");

// Frame letter of a text item, box, line or field border.
typedef u8 FrameCode;

constexpr FrameCode FRAME_NONE = 0;
constexpr FrameCode FRAME_3D = '3';                 // three-dimensional frame
constexpr FrameCode FRAME_THIN = 't';               // thin frame
constexpr FrameCode FRAME_LINE_F = 'F';             // line style 'F'
constexpr FrameCode FRAME_LINE_L = 'L';             // line style 'L'
constexpr FrameCode FRAME_LINE_l = 'l';             // line style 'l'
constexpr FrameCode FRAME_CONTROL_3D = 'S';         // around an edit, list or combo control with a '3' border
constexpr FrameCode FRAME_CONTROL_THIN = 'T';       // around an edit, list or combo control with a 't' border
constexpr FrameCode FRAME_STATIC_TEXT = 'a';        // single-line static text
constexpr FrameCode FRAME_GROUP_LINE = 'Q';         // group frame style 'l'
constexpr FrameCode FRAME_GROUP_FRAMED = 'Z';       // group frame style 'f'
constexpr FrameCode FRAME_REPEAT_LINE = 'R';        // repeat-group border style 'l'
constexpr FrameCode FRAME_PRINTER_PASSTHROUGH = 27; // printer pass-through text of a static
constexpr FrameCode FRAME_THEMED = 'f';             // outline in the theme's edit border colour
constexpr FrameCode FRAME_BEVEL = 'P';              // fill with a two-pixel 3D bevel
constexpr FrameCode FRAME_ROUND = 'g';              // rounded box on the cell grid
constexpr FrameCode FRAME_ROUND_THEMED = 'h';       // rounded box in the theme's border colour
constexpr FrameCode FRAME_PIXELS = 'i';             // text item whose position and size are pixels
// 'a'..'e' and 'A'..'E' are shadow styles; the upper-case letter names the shadow.

// Bits of the frame word of drw_DrawTextItem above the FrameCode byte.
enum : i16 {
    TEXT_FRAME_MASK = 0xFF,
    TEXT_MULTILINE = 0x80,        // multi-line word-wrapped text
    TEXT_MULTILINE_OPTION = 0x100 // a further multi-line option
};

// The engine's one device context for drawing: set by the window procedures
// around painting and cleared afterwards; at most one is held at a time.
extern HDC engine_dc;

// Non-zero while the engine paints on a printer; background fills are then
// skipped.
extern i16 print_mode;

// The handle of the font selected last; given to tab controls and to the
// combo box measured for row alignment.
extern HFONT current_font_handle;

// The logical palette that image display realises; while it is not 0,
// WM_PALETTECHANGED makes the window layer repaint the panel windows.
extern HPALETTE palette_in_use;

// The caller's file-locate callback: called as locator(name, mode) with the
// caller-cleans convention when a needed file cannot be found.
typedef i32(__cdecl* FileLocator)(char* name, i32 mode);

// ---------------------------------------------------------------------------
// Text, boxes and lines
// ---------------------------------------------------------------------------

// Draws one text item at row/column (cells) of width/height (tenths) in the
// current font and alignment; frame is a FrameCode plus TEXT_MULTILINE bits;
// a width of 0 draws nothing. Result 0.
i16 drw_DrawTextItem(i16 row, i16 col, i16 width, i16 height, const char* text, ColourCode colour,
                     i16 length, i16 frame);

// Draws the box, lines or frame of a static, group, repeat group or field;
// frame code 0 with the old code as erase_frame invalidates that frame. Result 0.
i16 drw_DrawBox(i16 row, i16 col, i16 width, i16 height, FrameCode frame, FrameCode erase_frame,
                ColourCode colour);

// Writes a box title on its frame line in the panel's colours; frame code 0
// invalidates the title's area instead. Result 0.
i16 dc_DrawBoxTitle(i16 row, i16 col, const char* text, i16 length, FrameCode frame,
                    FrameCode erase_frame);

// Vertical line through the middle of the cell column, length in tenths of a
// row; shade draws a shadow and a highlight line in full 3D look. Result 0.
i16 dc_DrawVerticalLine(i16 row, i16 col, i16 length, ColourCode colour, i16 shade);

// Horizontal line through the middle of the cell row, length in tenths of a
// column; shade as for the vertical line. Result 0.
i16 dc_DrawHorizontalLine(i16 row, i16 col, i16 length, ColourCode colour, i16 shade);

// Draws the lines of a code-page-437 line character (176..223; others as 176)
// in its cell in the colour's foreground; shade is not looked at. Result 0.
i16 dc_DrawLineChar(i16 row, i16 col, u8 ch, ColourCode colour, i16 shade);

// The shape (0..10) of a line character, codes outside 176..223 as 176:
// 0 left-bottom corner, 1 right-bottom, 2 top-right, 3 left-top, 4 cross,
// 5 horizontal with a branch down, 6 horizontal, 7 vertical with a branch
// left, 8 vertical with a branch right, 9 horizontal with a branch up,
// 10 vertical.
u8 dc_LineCharShape(u8 ch);

// Underlines the character at index of text (the mnemonic), one pixel at the
// font's ascent + 1; colour 4 = the window's own colour. An index at or past
// the end of the (zero-ended) text draws nothing. Result 0.
i16 drw_UnderlineChar(i16 row, i16 col, i16 index, const char* text, ColourCode colour);

// Fills a rectangle at row + row_offset tenths, column, of width and height
// tenths (a gradient for gradient colours); nothing while printing. Result 0.
i16 drw_FillCellRect(i16 row, i16 row_offset, i16 col, i16 width, i16 height, ColourCode colour);

// Fills a rectangle in nominal pixels, one pixel wider and higher, with the
// colour's background; nothing while printing. Result 0.
i16 drw_FillNominalRect(i16 y, i16 x, i16 width, i16 height, ColourCode colour);

// Fills a pixel rectangle of the current window: code 4 with the grid
// pattern in the window's colours, a gradient colour with its gradient
// (unless the window paints that gradient itself), others with their
// background brush. Result 0.
i16 drw_FillRect(RECT* rect, ColourCode colour);

// Fills a pixel rectangle with the colour's two-colour gradient (its
// background brush when gradients are not available). Result 0.
i16 drw_GradientFill(RECT* rect, ColourCode colour);

// With a current DC: unrealizes the brush and sets the brush origin so that
// an 8 x 8 pattern stays fixed to the panel while the current window
// scrolls (the scroll offsets in pixels, remainder 8, taken off the DC's
// origin). Result 0.
i16 drw_AlignBrushOrigin(HBRUSH brush);

// Invalidates (with erasing) a rectangle in nominal pixels of the current
// window; a width of -1 invalidates the whole window. Result 0.
i16 drw_InvalidateNominalRect(i16 y, i16 x, i16 width, i16 height);

// Places the caret of an engine-drawn entry field (kind 'n' hide, 'b' block,
// 'v' bar, else underline) and remembers it. Non-zero when the caret column
// does not fit into the width (tenths).
i16 drw_PlaceCaret(i16 row, i16 col, i16 caret_col, const char* text, i16 width, char kind);

// The caret of engine-drawn entry fields as the last placement left it: its
// window (null when none), size and position in client pixels, and its row
// (-1 when there is no caret). The focus handling of panel windows creates
// the caret from it.
struct CaretPlace {
    HWND window;
    i16 width;
    i16 height;
    i16 x;
    i16 y;
    i16 row;
};
const CaretPlace* drw_GetCaretPlace();

// Forgets the remembered caret position so the next placement starts afresh.
// Result 0.
i16 drw_ForgetCaretPos();

// Alignment letter of the text being drawn, set by the caller around a text
// drawing call and reset afterwards: 0 none, 'r' right, 'c' centred, 'v'
// centred both ways. Read by drw_DrawTextItem, drw_AlignTextOffset and
// drw_PlaceCaret.
extern i16 AlignLetter;

// Request to draw only part of a text item: while `active` is non-zero,
// drw_DrawTextItem skips `skip` characters, draws the next `count` at the
// place they have in the whole text, in colour `colour`.
struct PartialText {
    i16 active;
    i16 skip;
    i16 count;
    u8 colour;
};
extern PartialText partial_text;

// 1 while the panel window's paint handler repaints the input text of the
// current field: a transparent text item is then drawn instead of being
// invalidated.
extern u8 InputRepaintFlag;
void drw_SetInputRepaintFlag(u8 flag);

// Rich text: lays out and draws the UTF-16 text inside the rectangle with
// its inline escapes (font, colour, named style, line break, escape
// character) in the current DC. Result 0.
i16 drw_DrawRichText(const WCHAR* text, i16 length, RECT* rect);

// With letter spacing whose remainder (spacing mod 1000) is not 0 and n of
// 1..500: fills the caller's 500-entry array *advances with the character
// advances of the text and adds one pixel to every widened character
// (starting at the index *carry when carry is given and not negative);
// answers the next widened index minus n through carry. Otherwise
// *advances becomes null. Result 0.
i16 drw_BuildSpacingAdvances(const WCHAR* text, i16 n, i32** advances, i16* carry);

// The horizontal text shift (pixels) of the last caret placement of an
// aligned entry field; a non-zero reset first sets it to 0.
i16 drw_GetTextShift(i16 reset);

// Trims blanks of a UTF-16 text in place (pointer and count) and answers the
// x offset that the current alignment needs in width pixels, plus the text shift.
i16 drw_AlignTextOffset(const WCHAR** text, i16* count, i16 width);

// Width of the text in tenths of a column plus 1, in font font_id, measured
// on the desktop's DC (the current DC is put back); 1 for an empty text.
i16 dc_MeasureTextWidth(const char* text, i16 length, i16 font_id);

// Height of the text word-wrapped to width tenths, in tenths of a row plus 1,
// measured like the width; 1 for an empty text.
i16 dc_MeasureTextHeight(const char* text, i16 length, i16 font_id, i16 width);

// Draws or removes the focus mark around the current field (an inverted
// outline, so drawing it twice restores the window); nothing for a field
// whose focus-frame letter is 'n'. The state byte is mou_FocusFrameState:
// 0 not drawn, 1 drawn, 3 removed with its window's focus. Result 0.
i16 dc_ToggleFocusFrame();

// Keeps the focus mark of the window it was drawn on in step: kind 1 focus
// gained, 2 after painting, other values focus lost. Result 0.
i16 dc_RefreshFocusFrame(HWND window, i16 kind);

// Shows, without activating, the field windows of the current window hidden
// for a transparent repaint, and clears their mark. Result 0.
i16 dc_ShowDeferredControls();

// Paints a display-only field window (font, colours, background, text). Result 0.
i16 dc_PaintStaticField(HWND window, HDC dc);

// WM_DRAWITEM: draws owner-drawn buttons, check boxes and radio buttons of
// fields (control ids from 6001) in their own colours. Result 0.
i16 dc_DrawOwnerButton(HWND window, i16 control_id, DRAWITEMSTRUCT* item);

// ---------------------------------------------------------------------------
// Fonts and cell metrics
// ---------------------------------------------------------------------------

// The design-resolution scaling of panels drawn for another screen size,
// decided once per process by the first cell computation: design width 0 not
// decided yet, -1 off, above 0 on (then the design height and the screen
// size, aspect-fitted under "?OAR", are set too).
struct DesignScale {
    i32 design_width;
    i32 design_height;
    i32 screen_width;
    i32 screen_height;
};

// The scaling state in force.
const DesignScale* gf_GetDesignScale();

// Exchanges the design width with *design_width: a painting onto another
// device switches the scaling off for its duration and swaps the saved value
// back afterwards. Result 0.
i16 gf_SwapDesignWidth(i32* design_width);

// 1 when digit n (0..19) of setting "?FON" is '1', else 0.
i16 gf_FontOptionOn(i16 n);

// The cell overrides of settings "?OCW" and "?OCH" (digits; 0 = none), each
// read once.
i16 gf_GetCellWidthOverride();
i16 gf_GetCellHeightOverride();

// How many GDI fonts this component has created in the process (every
// CreateFont and CreateFontIndirect it makes counts).
i32 gf_CreatedFontCount();
// The fonts made here that are not deleted yet.
i32 gf_LiveFontCount();

// Selects the current font definition's GDI font (the current font handle
// when the definition has none) into the current device context and, on the
// screen (print mode 0), sets the character extra to the definition's
// letter spacing div 1000. Result 0.
i16 gf_SelectCurrentFont();

// Makes the reserved stock font for 'f' fixed or any other letter
// (proportional; callers pass 'v') the current font definition, creating it
// on first use: the stock object fitted into the slot's cell, the slot then
// recording an 8 x 16 cell. Result 0.
i16 gf_SelectStockFont(char pitch);

// Makes the stock-font slot of negative font id -3..-8 current, measured on
// the current DC on the screen and on the reference DC while painting to
// another device, and takes the slot's font as the current font handle.
// Other ids change nothing. Result 0.
i16 dc_SelectStockFont(i16 font_id);

// Id -3..-8: makes that stock-id slot current (ids -4 and -8 share one),
// building it on first use with the stock object selected into *dc (which
// stays selected; the desktop's DC is used when *dc is null). Id 0: deletes
// the bold copy of the shared slot and empties every stock-id slot. Result 1.
i16 dc_GetStockFontSlot(i16 font_id, HDC* dc);

// Makes the reserved small-font slot ("Tahoma", cell 5 x 13, scaled under
// design scaling) the current font, creating it once. Result 0.
i16 gf_SelectTahomaFont();

// Creates the GDI font of the current font definition (weight, pitch, face
// and charset from its style and name; scaled under design scaling), fits it
// into its cell and stores the handle in the definition's key block; the
// definition keeps its design cell. Result 0.
i16 gf_CreateTableFont();

// Fits the current GDI font into the current definition's key cell,
// re-creating it smaller or with a fallback face until it fits. stock = 1 for
// a reserved stock font (its key cell becomes the fitted font's); face is the
// definition's face or null; a non-null width bounds the width of "x" under
// design scaling, and without scaling receives the width of "x" in the fitted
// font, which is then deleted (a measuring call). Result 0.
i16 gf_FitFont(i16 stock, const char* face, i16* width);

// The current definition's escapement in tenths of a degree (its key block
// must be 16 bytes or longer), else 0.
i16 gf_GetEscapement();

// Makes the definition record current and deletes its GDI font, clearing the
// handle in its key block. Result 0.
i16 gf_DeleteFont(u8* font_definition);

// Deletes the GDI fonts of every font table definition (clearing their
// handles), of the reserved slots (stock objects are kept) and of the
// stock-id slots, and empties the slots. Result 0.
i16 gf_FreeAllFonts();

// Adjusts the device cell width x 8 and height x 16 in place for the
// current window's font code: 3..8 measures the stock font of id -code
// (shifted right by the window's cell-shift bytes); others are scaled under
// design scaling (255: already measured, left alone). The first call decides
// the design scaling. A result of 0 becomes the default 64 or 256. Result 0.
i16 gf_ComputeCellSize(u8 font_code, u16* cell_width8, u16* cell_height16);

// Sets the current window's device cell size from its nominal cell size and
// font code and converts its visible columns and rows to pixels; a stock
// font code becomes 255 (measured once). Result 0.
i16 gf_RecalcWindowCells();

// Converts width and height (either may be null) in place from hundredths of
// an inch at 96 pixels per inch to cells of the current window:
// value x 96 div (nominal cell size x 100). Result 0.
i16 gf_HundredthsInchToCells(i16* width, i16* height);

// Shrinks the rectangle *x, *y, *width, *height to the aspect ratio of
// source_width x source_height and centres it in the old one. Result 0.
i16 img_FitAspect(i16 source_width, i16 source_height, i16* x, i16* y, i16* width, i16* height);

// The edit-key flag byte of setting "?EDT" (win_GetEditOptions): 1 and 2
// insert mode at field entry, 0x10 keep the selection on click entry, 0x20
// select on entry.
i16 gf_GetEditKeyFlags();

// Pixels per horizontal position unit of the current window: 2, or 1 with
// bit 0x80 of its WindowOptions byte 32.
i32 dc_GetPosUnitX();

// Pixels per vertical position unit of the current window: 4, or 1 with bit
// 0x80 of its WindowOptions byte 32.
i32 dc_GetPosUnitY();

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

// Colour codes and sides name ColourDescriptors: the built-in pairs of codes
// 1..10, the colour table's definitions (11 and up), the editor's colours
// 251..253 (inside the editor only; 254 and 255 have none) and the editor's
// custom colour 6. A descriptor's colour is kept in a cache of 50 entries
// (COLORREF, solid brush, one-pixel pen) whose handle (1..50) is written into
// the descriptor's byte 0; when the cache is full, new colours share entry 1.
// Undefined codes above 10 draw as code 1. On another device (print_mode not
// 0) codes 0 and 1 are black on white.

// The cache handle (1..50) of the code's side: the override when one is set.
u8 clr_ResolveColour(ColourCode code, u8 side);

// The descriptor of the code's side: code 6 from the editor, 251..253 from
// the editor's table when the editor is present, else the colour table's
// (its handle byte cleared). Null when there is none (and for 254, 255 in
// the editor). Behind a background descriptor lies its gradient end.
u8* clr_GetDescriptor(ColourCode code, u8 side);

// Finds the cache entry whose colour (bytes 1..6) equals the descriptor's or
// makes one in the first free entry, and writes its handle into byte 0 (1
// when the cache is full). 1 when it made an entry, else 0.
i16 clr_CacheColour(u8* descriptor, u8 side);

// The cached pen of the code's side; while painting to another device one
// pen of dc_GetPenUnit() pixels in the entry's colour, made again when the
// entry changes (the new pen is then selected into the current DC).
HPEN clr_GetPen(ColourCode code, u8 side);

// When a printer pen exists: selects `pen` (BLACK_PEN when null) into the
// current DC and deletes the printer pen. Result 0.
i16 clr_ReleasePrintPen(HPEN pen);

// The cached brush of the code's side; code 4's background (the grid
// pattern) has its brush origin aligned to the panel first.
HBRUSH clr_GetBrush(ColourCode code, u8 side);

// The code's side as an RGB value.
COLORREF clr_GetColourRef(ColourCode code, u8 side);

// The kind letter of the code's descriptor ('g' = two-colour gradient; 0 a
// system colour); undefined codes above 10 count as code 0, code 0 as 1.
i16 clr_GetColourKind(ColourCode code, u8 side);

// The light yellow brush (RGB 255, 255, 225) of hint windows, made once.
HBRUSH clr_GetInfoBrush();

// The NULL_BRUSH stock object (the transparent colour's brush).
HBRUSH clr_GetNullBrush();

// A one-pixel pen in the theme's border colour of edit controls (the
// button shadow colour without themes), made once.
HPEN clr_GetThemeBorderPen(HWND window);

// Writes the resolved foreground and background of a built-in code (below
// 11) into pair[0] and pair[1] as explicit-RGB descriptors (bytes 0, 2, 3
// and 7 untouched). Result 0; code 6 writes nothing and answers 1.
i16 clr_GetRgbPair(ColourCode code, ColourDescriptor* pair);

// Caches the descriptor and makes it the answer for every colour code until
// it is called with null.
void clr_SetColourOverride(ColourDescriptor* descriptor);

// Non-zero remembers the current field's control as the control being edited
// (painted in the active colour); 0 forgets it. Result 0.
i16 clr_MarkEditingControl(i16 flag);

// WM_CTLCOLOR* of field controls (ids from 6001, field id + 6000, of a
// window in the window list): sets the field's colours into dc and answers
// its background brush; with dc 0 answers 1 when the field is
// write-protected. 0 = not handled here (Windows paints). flags are the
// ?EDT edit-key flags (8: entry controls without a colour take code 1). The
// engine's current window, panel, field and group are the same afterwards.
LRESULT clr_OnCtlColor(HDC dc, HWND control, i16 flags);

// Deletes the brushes and pens of the entries made for code 6 and frees
// them (the editor's custom colour changed).
void clr_FreeCustomColours();

// End of the run: deletes every cached brush, pen and pattern, the info
// brush and the theme pen, drops the colour table and clears the handle
// bytes of the built-in, editor and custom descriptors.
void clr_FreeAllColours();

// ---------------------------------------------------------------------------
// Images and media
// ---------------------------------------------------------------------------

// Loads the current image field's image into the image cache (a custom
// control is created through its plug-in; media fields are not loaded). Result 0.
i16 img_LoadFieldImage(const char* name, i16 length);

// Draws the current image field; selected 1 = the pressed or selected image.
// Result 0.
i16 img_DrawImageField(const char* name, u8 selected, i16 length);

// The colour code of the current field.
i16 img_GetFieldColour();

// Frees the image cache slot holding the image of that name (blank-padded to
// 256); nothing when no slot holds it.
void img_FreeImageByName(const char* name, i16 length);

// Frees every cached image and unloads the image plug-in.
void img_FreeAllImages();

// Shows or refreshes the current media field playing the named file. Result 0.
i16 mci_ShowMediaField(const char* file_name);

// Stops and closes the media devices of the kind letter (0 = all). Result 0.
i16 mci_StopMedia(u8 kind);

// A media notification: non-zero when it was handled.
i16 mci_OnNotify(WPARAM wp, LPARAM lp);

// Called when the window layer shuts down; does nothing. Result 0.
i16 mci_ShutdownHook();

// ---------------------------------------------------------------------------
// Bitmaps and window images
// ---------------------------------------------------------------------------

// A device-independent bitmap whose header, colour table and pixel rows have
// been checked to lie inside the caller's bytes (dc_ViewDib,
// dc_ViewBitmapFile). The pointers point into those bytes.
struct DibView {
    u8* info;         // the header, followed by masks and the colour table
    i32 header_size;  // 12 (core header) or 40..124
    i32 info_size;    // header, masks and colour table together
    i32 width;
    i32 height;       // negative for top-down rows
    i16 bit_count;    // 1, 4, 8, 16, 24 or 32
    i16 entry_size;   // bytes per colour table entry: 3 (core header) or 4
    u32 compression;  // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
    i32 colours;      // colour table entries: biClrUsed, 0 meaning all for 8 bits or fewer
    u8* table;        // the first colour table entry (blue, green, red)
    const u8* bits;   // the first pixel byte
    i32 bits_size;    // bytes of pixel data the image needs (all inside the buffer)
};

// Checks a packed bitmap (header, colour table, then the pixels, size bytes
// in all; or the pixels at bits, bits_size bytes, when bits is not null)
// and fills the view. 0 when it is sound; 1 for a header of unknown size,
// sides of 0 or above 32767, a bit count or compression not drawn here, more
// colours than the bit count indexes (or above 256), or a table or pixel
// rows that do not fit (the view is then cleared).
i16 dc_ViewDib(u8* dib, i32 size, const u8* bits, i32 bits_size, DibView* view);

// The same for the bytes of a bitmap file: "BM", the pixel offset inside
// the file and past the header and colour table. 0 sound, 1 refused.
i16 dc_ViewBitmapFile(u8* file, i32 size, DibView* view);

// Draws the bitmap file's image stretched into the rectangle of the current
// DC. 0 drawn; 1 when the file is refused by dc_ViewBitmapFile (nothing is
// drawn) or there is no current DC.
i16 dc_DrawBitmapFile(u8* file, i32 size, const RECT* rect);

// Copies width x height of the source (from 0, 0) to x, y of the destination
// leaving the destination as it was wherever the source has the transparent
// colour; the source bitmap's transparent pixels become black. Result 0.
i16 dc_TransparentBlt(HDC destination, HDC source, i16 x, i16 y, i16 width, i16 height,
                      COLORREF transparent);

// For an uncompressed 4- or 8-bit image: every colour table entry equal to
// the entry of the first pixel becomes the colour code's background colour
// (white when that background is the transparent brush). Nothing when the
// first pixel names no entry of the table. Result 0.
i16 dc_ApplyTransparentColour(DibView* view, ColourCode colour);

// On a palette display (17..256 colours): with own_palette set and an 8-bit
// image, creates the image's palette from its colour table into
// *image_palette unless it already holds one; otherwise creates the shared palette (40 system entries of
// dc, then a 6 x 6 x 6 colour cube) into *shared_palette once. 1 when a
// palette applies, 0 on other displays.
i16 dc_CreateImagePalette(u8 own_palette, const DibView* view, HPALETTE* image_palette, i16 display_colours,
                          HPALETTE* shared_palette, HDC dc);

// AlphaBlend of premultiplied per-pixel alpha (source over destination),
// msimg32.dll loaded from the system directory once. 1 drawn, 0 when
// AlphaBlend is not available.
i16 dc_AlphaBlend(HDC destination, i16 x, i16 y, i16 width, i16 height, HDC source, i16 source_x,
                  i16 source_y, i16 source_width, i16 source_height);

// Draws the current image of the window named by the text (up to its end or
// first '.', blank-padded to 8), frame included, or of the whole screen for
// a name beginning "DESKTOP", into the rectangle of the current DC. fit 'i'
// sets the rectangle to the image's size (96-dpi pixels of the DC), 'a'
// shrinks it to the image's aspect ratio, centred; others fill it. A window
// not shown yet is shown first; an unknown name draws nothing. The current
// window is the same afterwards. Result 0.
i16 dc_BlitWindowImage(const char* name, RECT* rect, char fit);

// BM_SETCHECK and BM_GETCHECK of an owner-drawn button, whose check state
// the button itself does not keep: SETCHECK records the state and repaints
// the button when it changed; GETCHECK answers the recorded state.
LRESULT dc_OwnerButtonCheck(HWND control, UINT message, WPARAM wparam);

// ---------------------------------------------------------------------------
// Device contexts, printing and files
// ---------------------------------------------------------------------------

// Width in pixels of one pen unit: 1 on the screen, LOGPIXELSX / 96 of the
// current DC while painting to another device.
i32 dc_GetPenUnit();

// Replaces the colour by the nearest colour the current DC can show (the
// current window's on the screen, the reference DC while painting to
// another device). Result 0.
i16 dc_GetNearestColour(COLORREF* colour);

// Null selects the print clip region back into the current DC (no clipping
// when there is none); a region is selected as it is when there is no print
// clip region, else intersected with the current clipping. Result 0.
i16 dc_SelectClip(HRGN region);

// SelectObject into the current DC (nothing without one). Result 0.
i16 dc_SelectObject(HGDIOBJ object);

// While painting to another device: the reference DC of the run (fonts are
// measured on it as on the screen), and the charset and the line height of
// "x" of the last printer-font fitting. 0 outside a run.
HDC dc_GetReferenceDC();
u8 dc_GetReferenceCharset();
i16 dc_GetReferenceLineHeight();

// Copies the font measuring sample (setting "?STR") into buffer (at least
// 20 bytes), without a terminating zero; answers its length.
i16 dc_CopyMeasureSample(char* buffer);

// A value in 96-dpi pixels as pixels of the current DC: LOGPIXELSX (or
// LOGPIXELSY) x value div 96 (96 dpi without a current DC); the Y form then
// applies the row stretch of a painting to another device.
i32 dc_Scale96X(i16 value);
i32 dc_Scale96Y(i16 value);

// Paints the current panel onto the device context of the block (i32 DC at
// +0, or at +8 when +0 is 0; i32 print mode at +4; with +0 = 0 and the i16 at
// +14 non-zero, the i16 row and column offsets at +16 and +18). Result 0.
i16 dc_PaintPanelToDC(u8* block);

// Draws the current check-box or radio-button field on the printer device
// context (mark and label) instead of creating a control. Result 0.
i16 dc_PrintCheckRadio(i16 check_state, const char* value, HDC dc);

// Prints the window showing the panel of the 8-character name (the whole
// screen for first byte 0 or "DESKTOP ") as one page. Result 0.
i16 dc_PrintWindow(const char* name8);

// Prints the current panel's window as one page. Result 0.
i16 dc_PrintCurrentWindow();

// Unloads the print library and forgets its handle and looked-up exports.
void dc_FreePrintLibrary();

// Inverts a rectangle of the current window, border included; sizes in
// tenths; an empty or negative size inverts nothing. Result 0.
i16 dc_InvertRect(i16 row, i16 col, i16 width, i16 height);

// The Windows frame style of the current window by its type letter.
u32 dc_GetWindowStyle();

// The frame style of a window of type letter type_letter (0 = none; then
// has_menu and has_title choose): 'p' 't' WS_BORDER; 'd' 'o' 'f'
// WS_CAPTION | WS_SYSMENU; 'n' 's' 'e' 'v' 'h' 0; other letters
// WS_OVERLAPPEDWINDOW.
u32 dc_WindowStyleFor(char type_letter, bool has_menu, bool has_title);

// Appends count bytes to the debug file "kdl.dbg": opened along ?DIR and
// written at its end, or created (in the first ?DIR directory) when it
// cannot be opened. When it can be neither, the file is "kdl.dbg" in the
// user's temp folder from then on; when that fails too the bytes are
// dropped. Written in pieces of at most 65535 bytes. Result 0.
i16 dc_AppendDebugFile(const void* bytes, i32 count);

// Fills the current list box with the registered ActiveX controls and
// insertable objects (list keyword "OCXLIST"): one line "ProgID - server
// path" per CLSID that has a "Control" or "Insertable" subkey and a ProgID
// of up to WU_PROGID_MAX characters. Keys that cannot be opened are skipped.
// Result 0.
enum { WU_PROGID_MAX = 200 };
i16 dc_FillControlList();

// Starts the command line shown normally (WinExec). 1 when the system
// refused or the line is empty, else 0.
i16 dc_RunProgram(const char* command_line);

// Accepts a text and does nothing. Result 0.
i16 dc_DiscardRequest(const char* text, i16 length);

// Printer font fitting of a text item while painting to another device:
// mode 0 fits the current font to the printer before drawing, 1 releases it
// afterwards. Result 0.
i16 dc_FitPrinterFont(i16 mode);

// Sends a text item unchanged to the printer (printer pass-through text).
// Result 0.
i16 dc_PrinterPassThrough(const char* text, i16 length);

// ---------------------------------------------------------------------------
// Dialogs, help and clipboard
// ---------------------------------------------------------------------------

// The task-modal message box of function code 48. The block as callers
// build it: table {12, 2, 4, T, C, N}; part 1 the line count (-1 only beeps
// and writes nothing), part 2 the icon, button and cancel letters and the
// answer letter (written back), part 3 (T bytes) the caption of C bytes and
// then the lines of N bytes each; nothing outside part 3 is read. 0, or 1
// for a block whose table or line count cannot be read.
i16 dlg_ShowMessageBlock(u8* block);

// MessageBoxA (through the box door) under the dialog time-out watch; the
// button id pressed.
i16 dlg_MessageBox(HWND owner, const char* text, const char* caption, u32 style);

// Font dialog for a font definition block (table {8, key, style, name}); on
// OK the key block's cell width, height and (key blocks of 12 bytes or more)
// point size in tenths, the style letters and the face name (blank-padded)
// are written back. 0 chosen or cancelled (the definition then stays); 1 when
// switched off by "?CDB" '1', when the dialog could not be shown or the
// block is malformed.
i16 dlg_ChooseFont(u8* font_definition);

// Colour dialog for a colour definition block; on OK the first of its three
// descriptors whose kind letter is '?' becomes the explicit colour ('r',
// red, green, blue). Results as dlg_ChooseFont.
i16 dlg_ChooseColour(u8* colour_definition);

// Function code 63: open or save dialog, or the folder browser in mode 'd'.
// Part 2 holds the mode letter and the option byte; the text area of the
// length at +10 follows part 2 and holds pattern, title and, afterwards, the
// chosen path (blank-padded; zero-padded list under option 0x08; all zeros
// when cancelled). Results as dlg_ChooseFont; a result that the area cannot
// hold answers 1 with the area zero-filled.
i16 dlg_FileDialog(u8* block);

// The folder browser of mode 'd' for the same block. 0; 1 for a malformed
// block.
i16 dlg_BrowseFolder(u8* block);

// The foreground window when it belongs to the calling thread, else 0.
HWND dlg_GetThreadForegroundWindow();

// The foreground window when it belongs to this process, else 0.
HWND dlg_GetProcessForegroundWindow();

// Starts (on non-zero) or stops (0) the time-out watch of a modal dialog;
// the dialog kind is not used. Calls nest: only the outermost pair watches.
// The watch runs for the minutes of "?TMO" (none when 0); when they run out
// while the dialog shown meanwhile is still open, the dialog gets IDCANCEL.
// The stop returns only after the watch thread has ended. Result 0.
i16 dlg_WatchDialogTimeout(i16 on, i16 kind);

// 1 once after a watch cancelled its dialog, else 0. The converse event
// wait takes it and queues the time-out code -1, so that the wait after the
// dialog ends with it.
i16 dlg_TakeTimeOut();

// For tests: the length of a watch minute in milliseconds (60000 at the
// start; values below 1 keep it); answers the previous length.
i32 dlg_SetWatchMinute(i32 ms);

// True while a watch thread runs.
bool dlg_WatchRunning();

// Shows help: kind 0 the current panel's topic (its first header text as a
// keyword; the contents when it has none), 2 a topic, 3 a request ("/FILE/"
// first names another help file, "HELP_CONTENTS", "!command line" starts a
// program, "@macro" a WinHelp macro, anything else a keyword), other kinds
// the contents. The text (may be null) is read up to 80 characters or its
// first NUL. The help file is the first panel file's sibling ".chm", else
// ".hlp"; the first one found fixes the format for the process. 1 when a
// help call was made or the program started; 0 when help is suspended, no
// help file exists or the program could not start.
i16 help_ShowHelp(i16 kind, const char* text);

// Mode -1 answers the availability: -1 the default help file not looked for
// yet, 0 found, 1 none found or help suspended. Another non-zero mode keeps
// the availability and suspends help (1); 0 puts the kept value back.
// Result 0 for those.
i16 help_SuspendHelp(i16 mode);

// Resets the count of help-engine calls. Result 0.
i16 help_ResetWinHelpCount();

// The help viewers: HtmlHelpA (bound from "hhctrl.ocx") and WinHelpA.
typedef HWND(WINAPI* HtmlHelpFn)(HWND window, LPCSTR file, UINT command, DWORD_PTR data);
typedef BOOL(WINAPI* WinHelpFn)(HWND window, LPCSTR file, UINT command, ULONG_PTR data);

// For tests: viewers called in place of the system's (null puts the system's
// back).
void help_SetViewers(HtmlHelpFn html, WinHelpFn winhelp);

// For tests: forgets the help format, the help file and the availability,
// as at the start of the process.
void help_Forget();

// WinHelp calls made since the last reset.
i16 help_WinHelpCount();

// Clipboard text (runtime/draw/clip.cpp). Block: +2 table length (at least
// 10), +8 length of part 3 (the text area), +10 the text length; part 3 the
// text. Bytes pass unchanged.

// Puts the first (text length) bytes of the text area, never more than the
// area holds, on the clipboard as CF_TEXT with a terminating zero. 0, or 1
// when the clipboard cannot be opened (it is then left as it was) or the
// block is malformed.
i16 clip_CopyText(u8* block);

// Copies the clipboard's CF_TEXT up to its zero byte, cut to the text area,
// to the start of the area and stores the count at +10; the rest of the area
// is not changed. 0, or 1 when the clipboard cannot be opened, holds no text
// or the block is malformed (the block is then left alone).
i16 clip_PasteText(u8* block);

// ---------------------------------------------------------------------------
// Window services
// ---------------------------------------------------------------------------

// Task-modal error box with the exclamation icon. When both texts begin with
// '$', the '$' is dropped from each and the box asks Yes or No: Yes ends the
// program through wu_FatalExit, No returns. Result 0.
i16 wu_ErrorBox(const char* text, const char* title);

// Runs the end-of-run call (function code 16, in process) and ends the
// program with the system's fatal exit and "Your application will now be
// closed". Does not return.
[[noreturn]] void wu_FatalExit();

// Ends the process at once with exit code 0.
[[noreturn]] void wu_ExitProcess();

// Sounds the default message beep. Result 0.
i16 wu_Beep();

// Opens or tests a file, asking the caller's locator once when it is
// missing: the locator is called as locator(name, 0) and the request is made
// again with the name as the locator left it in the buffer (which must be
// writable and hold MAX_PATH bytes).
//   mode 0 or above: fio_Open with those flags; the slot, or -1.
//   -98: 0 when a locator has been registered (even a null one), else -1.
//   -99: 0 when a locator is stored and answers non-zero for mode 'p', else
//        -1 (a question only; nothing is opened).
//   other negative modes: fio_Exists with that mode (-1 searches ?DIR, -2
//        also copies the path found into the name); 0 found, -1 not.
// A null name answers -1 (except for -98).
i16 wu_OpenLocatedFile(char* name, i16 mode);

// Registers the caller's file-locate callback (null keeps the one stored)
// and marks that one is registered. Result 0.
i16 wu_SetFileLocator(FileLocator locator);

// The run mode of the window layer: 1 in every deliverable.
i16 wu_GetRuntimeMode();

// Called after a panel was shown or redisplayed; does nothing. Result 0.
i16 wu_PanelShownHook();

// Opens the file or program named in the text block (i16 length at +2, text
// at +4) with the shell verb "open". Option words ("-" first) come before
// the name, which runs to the end of the text; "-w" waits until the process
// ends, dispatching every message meanwhile (a WM_QUIT taken is posted
// again afterwards). 0 opened (or no name given); 1 when the shell could not
// open it.
i16 wu_OpenDocument(const u8* block);

// Adds, modifies or (empty text) deletes the tray icon with the text block's
// text (i16 length at +2, text at +4) as tip. The icon belongs to the
// current window; an icon of another window is removed first, so there is
// at most one. 0; 1 when there is no current window or the shell refused.
i16 wu_SetTrayIcon(const u8* block);

// Removes the tray icon when it belongs to the window (null: whichever
// window it belongs to). Called when a panel window is destroyed and at the
// end of the run. Result 0.
i16 wu_RemoveTrayIcon(HWND window);

// The window whose tray icon is shown, or null.
HWND wu_TrayIconWindow();

// A mouse message of the tray icon: left release key -10, right release key
// -11, posted to the window as a window-layer event. Result 0.
i16 wu_OnTrayIconMouse(HWND window, WPARAM wp, LPARAM lp);

// Asks the custom-control plug-in about the field id at field_id (the key
// area's event_detail) and writes into the 30-byte text. 0, or -1 on failure.
i16 wu_QueryControlPlugin(i16* field_id, i16 inquiry, char* text30);

// Calls the custom-control plug-in callback with code -5 and an information
// block for the window. Result 0.
i16 wu_NotifyControlPlugin(HWND window, LPARAM lp);

// Keeps bitmap snapshot files of custom-control fields. Result 0.
i16 wu_SaveControlSnapshots(i16 mode);

// Copies the item texts of the current list or combo field into consecutive
// blank-padded slots of the field's item length (a combo box's first slot is
// left blank for its edit text), converted to OEM as ?IBM asks and cut to the
// slot, from item 0 until an item is empty or missing or the next slot would
// not fit in *size. Stores and answers the bytes used. 0 for other fields
// (and no current field); then *size is left alone.
i32 wu_GetListTexts(u8* buffer, i32* size);

// The longest date picture, without its terminating zero.
enum { WU_DATE_PICTURE_MAX = 20 };

// Turns a short date format into a date picture: each run of 'M' becomes
// "MM", of 'd' "DD", of 'y' "YYYY"; other characters are copied. At most
// WU_DATE_PICTURE_MAX characters are written, then a zero (out holds
// WU_DATE_PICTURE_MAX + 1 bytes). Answers the picture's length.
i16 wu_BuildDatePicture(const char* format, char* out);

// The user's short date format (up to 20 characters) as a date picture in
// the buffer (at least WU_DATE_PICTURE_MAX + 1 bytes); an empty picture when
// the locale cannot be read. Result 1.
i16 wu_GetLocaleDatePicture(char* buffer);

// The first characters of the user's decimal and thousands separators and
// the sign position of negative numbers (1 in front, 2 behind, 0 other).
// Null pointers are skipped. Result 1.
i16 wu_GetLocaleNumberFormat(char* decimal, char* thousands, u8* sign_mode);

// WM_GETMINMAXINFO of a window: a packed size in GWLP_USERDATA (width in the
// low, height in the high 16 bits, both non-zero) becomes the minimum track
// size; a child window's parent client size becomes the maximised size and
// the maximum track size, maximised at 0, 0. 1 when anything was set.
i16 wu_GetParentClientRect(HWND window, MINMAXINFO* info);

// Brings the window to the top and, when it has a caption, draws it active.
// Result 0.
i16 wu_BringToTopActive(HWND window);

// Draws the caption of the parent's top child inactive when it is not the
// given window and has a caption. Result 0.
i16 wu_DeactivateTopChild(HWND parent, HWND window);

// When window and target are the same: the parent's top child is drawn
// inactive and the window brought to the top as the active child. Result 0.
i16 wu_RaiseChildWindow(HWND window, HWND target);

// WM_MOUSEWHEEL of the current window: the rotation is added to a remainder
// (dropped first when the turn goes the other way); every full 120 units
// send one SB_LINEUP (forward) or SB_LINEDOWN (backward) to ctl_OnScroll,
// kind 'v', then SB_ENDSCROLL. The target is the window's own bar, or, when
// the window's option byte 31 is 0 and a field is current, the current
// vertical scroll-bar field or the scroll-bar field of the repeat group the
// current field belongs to or lies in. Result 0.
LRESULT wu_OnMouseWheel(WPARAM wp, LPARAM lp);

// Forgets the wheel remainder.
void wu_ResetWheel();

// The right-click edit menu of field field_id at x, y (client pixels of
// window): Cut (with ?CUS bit 0x1 or 0x2), Copy, Paste, the group items and
// the repeat items as the field allows; the editing items are greyed unless
// the field is the current field and may be entered. The chosen command is
// returned by the menu tracking itself and run as the field's clipboard
// command with value. Result 0.
i16 wu_ShowEditMenu(HWND window, i16 x, i16 y, i16 field_id, i16 value);

// Mode 1 binds the record and playback hook and answers the new mode (2
// record, 3 play back, else 0); mode 2 passes a converse result to the recorder.
i16 wu_PlaybackHook(i16 mode, i16 key);

// Visual styles through uxtheme.dll, loaded from the system directory on the
// first request (runtime/draw/theme.cpp). Requests:
//   0, 1 (and other values): the toolbar button background, hot (0) or
//        pressed, in x, y, width, height; true when drawn.
//   2    the "Edit" theme's border colour into the COLORREF at extra; false.
//   3    takes the visual style off the window; false.
//   4    activates the context of this module's manifest resource
//        "vx3manif" when it has one; false.
//   5, 6 a radio button (5) or check box (6) background, checked when extra
//        is not null; true when drawn.
//   7    whether themes are active (asked once); that answer.
// Without uxtheme.dll every request answers false and changes nothing.
i16 wu_ThemeRequest(HWND window, HDC dc, i16 x, i16 y, i16 width, i16 height, u8 request, void* extra);

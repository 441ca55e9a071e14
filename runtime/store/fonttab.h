// Font and colour tables: the font definitions (ids 1 to 500) and colour
// definitions (fixed ids 1 to 3, defined ids 11 to 250) of the engine, kept
// as table blocks in the font/colour object of the record heap, read on first
// use from the records "fontsrec" and "colorrec" of the fonts file and written
// back there on request; the one current font definition that drawing reads;
// the font selection by font id and the style-font cache.
//
// Records (little-endian, packed; every caller length is untrusted):
//
//   definition record   +0 i16 record length: the whole record, this word
//                           included (2 + 8 + the three part lengths)
//                       +2 i16[4] length block: 8, id/key part length,
//                           style/colour part length, name length (even)
//                       +10 the key (fonts) or id (colours) part, then the
//                           style or colour part, then the name
//
// The records of callers (codes 30, 31, 40, 45, 122, 123) have the same shape
// with the i16 return field in place of the record length: a length table
// whose first entry is its own size, then the parts, each copied with the
// smaller of the two lengths.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Table block types.
enum : i16 { FNT_FONTS = 1, FNT_COLOURS = 2 };

// Definition record layout.
enum {
    FD_RECORD_LENGTH = 0,  // i16, the whole record
    FD_LENGTHS = 2,        // i16[4]: 8, key, style, name
    FD_PARTS = 10,         // the first part (key block or colour id)
    FD_LENGTH_BLOCK = 8,   // the length block's own size
};

// Font key block (16 bytes when complete; 12 after widening an old table).
enum {
    FK_ID = 0,              // i16 font id
    FK_WIDTH = 2,           // i16 cell width in pixels
    FK_HEIGHT = 4,          // i16 cell height in pixels (negative: a character height)
    FK_HANDLE = 6,          // u32 HFONT, 0 = not created yet
    FK_SPACING = 10,        // i16 letter spacing in thousandths of a pixel
    FK_WIDTH_FRACTION = 12, // i16 width fraction in percent (printer fitting)
    FK_ESCAPEMENT = 14,     // i16 escapement in degrees
    FK_LENGTH = 16,
    FK_MIN_LENGTH = 12,     // shorter key blocks are widened to this on loading
};

// Font style block (6 bytes).
enum {
    FS_PITCH = 0,      // 'f' fixed pitch, else variable
    FS_WEIGHT = 1,     // 'b' bold
    FS_ITALIC = 2,     // non-zero on ('y')
    FS_STRIKE = 3,
    FS_UNDERLINE = 4,
    FS_CHARSET = 5,    // 0 = the default character set
    FS_LENGTH = 6,
};

// Colour definition: id part (2 bytes), colour part (three 8-byte
// ColourDescriptors: foreground, background, gradient end), name.
enum {
    CD_ID_LENGTH = 2,
    CD_COLOUR_LENGTH = 24,
    CD_FOREGROUND = 0,
    CD_BACKGROUND = 8,
    CD_GRADIENT_END = 16,
    CD_FIRST_DEFINED_ID = 11,
    CD_LAST_DEFINED_ID = 250,  // 251..255 are the editor's own colours
};

// The current font definition: where its parts are. Set by fnt_SetDefParts;
// all null before the first selection. `key_length` and `style_length` are
// the part lengths of its length block (a key block may be 12 bytes).
struct FontRecord {
    u8* record;   // the definition record (its i16 record length first)
    u8* lengths;  // record + 2
    u8* key;      // the key block
    u8* style;    // the style block
    u8* name;     // the face name
    i16 key_length;
    i16 style_length;
    i16 name_length;
};

extern FontRecord g_font;

// Makes the definition record current: points the part pointers at its
// length block (record + 2), key block, style block and face name. No
// checks: the record must be a well-formed definition. Result 0.
i16 fnt_SetDefParts(u8* record);

// The part pointers of one definition record (any of the outs may be null).
// Result 0.
i16 fnt_SplitDefRecord(u8* record, u8** lengths, u8** key, u8** data, u8** name);

// The definitions of a table (FNT_FONTS or FNT_COLOURS), loading the table on
// first use; *length gets the data length. Null (length 0) while loading is
// suppressed and the block is absent.
u8* fnt_GetTableBlock(i16 type, i32* length);

// True when the table block of `type` is in the record heap already (it is
// never loaded here).
bool fnt_TableLoaded(i16 type);

// Replaces or adds a table block from a buffer whose first i16 is its
// length L (the length word and the data); font key blocks are widened and
// handles cleared as on loading. Result 0, 1 for a malformed buffer (a
// definition whose lengths do not add up or reach past L, an id out of
// range, a face name without an end, an unknown colour kind) or no room;
// the table is then unchanged.
i16 fnt_PutTableBlock(const u8* buffer, i16 type);

// Removes the table block (its type, length and data) so that the next use
// reads it again; the GDI fonts of a font block are deleted first. Result 0.
i16 fnt_DropTableBlock(i16 type);

// Removes one definition record (an address from the walks below) from its
// table block. Result 0, 1 for a null record.
i16 fnt_DeleteDefRecord(u8* record, i16 type);

// Opens the fonts file "fonts." + the program prefix as the current panel
// file: mode 'w' for writing, creating it when it does not exist (a file that
// exists but cannot be opened is never replaced); otherwise for reading,
// asking the caller's file locator when it is missing and falling back to
// "fonts000." + the prefix. Result 0 when open, else the open's answer.
i16 fnt_OpenFontsFile(char mode);

// Walks the font (colour) table: null starts at the first definition
// (loading the table), otherwise the one after `previous`; *remaining is the
// bytes left. The font walk makes each definition returned current
// (fnt_SetDefParts). Null after the last.
u8* fnt_NextFontDef(u8* previous, i32* remaining);
u8* fnt_NextColourDef(u8* previous, i32* remaining);

// Codes 30, 31, 122: put, get and delete a font definition from a caller
// record. Put answers 0, or 1 for a refused record; get and delete 1 for an
// id below 1 or not defined.
i16 fnt_PutFontDef(u8* caller);
i16 fnt_GetFontDef(u8* caller);
i16 fnt_DeleteFontDef(i16 id);

// Codes 40, 45, 123 for colour definitions, answering as the font codes.
i16 fnt_PutColourDef(u8* caller);
i16 fnt_GetColourDef(u8* caller);
i16 fnt_DeleteColourDef(i16 id);

// Codes 32 and 41: writes the table as "fontsrec" or "colorrec" into the
// fonts file (created when absent); the current panel file stays current.
// 0, or non-zero when the table could not be written.
i16 fnt_SaveTable(i16 type);

// The foreground ('f') or background (other) descriptor of the colour
// definition with that id, its handle byte cleared; null when not defined.
u8* fnt_GetColourDescriptor(u8 id, char side);

// Makes the font of a font id current, creating its GDI font when needed
// (see the font selection rules: 0 the panel's default, -1 fixed stock,
// -2 the editor's font, -3..-8 stock slots, positive the table). Result 0.
i16 fnt_SelectFont(i16 id);

// Selects the font of a style-sheet rule: 34-byte key (i16 size, i16 flags
// 1 bold 2 italic 4 strike-out 8 underline, 30 characters of family).
// Result 0.
i16 fnt_SelectStyleFont(const u8* key);

// End of the run: frees every GDI font and drops the font table block.
i16 fnt_ReloadFonts();

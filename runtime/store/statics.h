// Static items of a panel: texts, multi-line texts and line or box
// characters that take no input.
//
// Statics are StaticRecords, back to back in the statics section of the
// current panel object (runtime/store/panel.h), sorted by row, then column:
//
//   +0   i16 record_length (the whole record, this word included)
//   +2   i16 table[5]: [0] table size (10), [1] numeric part (12), [2] type
//        part (4), [3] text part (the room for the text, even), [4] text
//        length in characters
//   then the numeric part, the type part and the text, at the offsets the
//   record's own table gives (a replaced record may have grown its parts).
//
// The caller's record of put, get and delete has the same shape with the
// return field in place of the record length; its table may be shorter or
// longer and its parts of other lengths.
//
// The current static is kept as offsets from the panel object's start with
// the panel's load serial, never as addresses: the object moves when it
// grows or shrinks.
#pragma once

#include "runtime/base/base.h"

enum {
    SR_LENGTH = 0,
    SR_TABLE = 2,
    SR_TABLE_SIZE = 10,    // the engine's table: five entries
    SR_NUMERIC_SIZE = 12,
    SR_TYPE_SIZE = 4,
    SR_FIXED = 28,         // record length without the text part
    SR_ENTRY_TEXT_PART = 6,    // table entry [3], from the table's start
    SR_ENTRY_TEXT_LENGTH = 8,  // table entry [4]
};

// Numeric part (i16 each).
enum {
    SN_ID = 0,      // bit 15 a mark kept with the item; low 15 bits the id (0 = by row and column)
    SN_ROW = 2,
    SN_COLUMN = 4,
    SN_WIDTH = 6,   // tenths of a column; 0 when put: measured
    SN_HEIGHT = 8,  // tenths of a row; 0 the default height
    SN_FONT_ID = 10,
};

// Type part (bytes).
enum {
    ST_COLOUR = 0,
    ST_KIND = 1,       // 'a' text in a box, 'm' multi-line, 'l' line character, else one-line text
    ST_ALIGNMENT = 2,  // 'r', 'c', 'v'; else left
    ST_FLAGS = 3,      // STF_*
};

enum : u8 {
    STK_ERASING = 0x80,  // kind bit: the item is being erased, drawing draws nothing
    STF_SHADED = 0x01,   // kind 'l': shaded line
    STF_PASS_THROUGH = 0x02,  // printer pass-through text
    STF_WRAP_VARIANT = 0x04,  // kind 'm': second multi-line drawing variant
};

enum { STA_ID_MASK = 0x7FFF, STA_MNEMONIC_ROOM = 504 };

// The current static: offsets from the panel object's start (numeric 0 =
// none current) and the stored part lengths.
struct CurrentStatic {
    u16 serial;   // panel_serial of the panel the offsets belong to
    i32 record;
    i32 table;
    i32 numeric;
    i32 type;
    i32 text;
    i16 numeric_length;
    i16 type_length;
    i16 text_part_length;
};

// When `position` lies inside the statics section (of `section_length`
// bytes) and a well-formed record starts there, makes it the current static
// and answers its record_length; 0 past the end or at a record whose lengths
// do not fit the section (the walk ends there). Walk the section by starting
// at 0 and adding each answer.
i16 sta_Nth(i16 section_length, i16 position);

// Sets the current-static offsets from a record of the current panel.
void sta_SelectParts(const u8* record);

// The current static, or none.
const CurrentStatic& sta_Current();
void sta_ClearCurrent();

// The current static's record and parts; null when none is current (or its
// panel is no longer current). Good until the next call that may grow a
// memory object.
u8* sta_CurRecord();
u8* sta_CurNumeric();
u8* sta_CurType();
u8* sta_CurText();

// Finds an item and makes it current: with id 0 the one at row and column,
// else the one whose low 15 bits of id equal the id among the items at or
// before row and column. Answers its record_length, or 0 when absent. With
// `insert` given, it receives the item's position within the section, or
// where an item of that row and column belongs.
i16 sta_Find(i16 id, i16 row, i16 column, i16* insert);

// Function code 9: inserts or replaces the item the caller's record
// describes; a displayed window shows the change. 0; 1 for a malformed
// record or no current panel.
i16 sta_Put(u8* block);

// Function codes 10 and 68: copies the item the record's id, row and column
// find into the record, each part within the caller's length. 0 found; 1
// absent or a malformed record.
i16 sta_Get(u8* block);

// Copies the current static into the caller's record as sta_Get does. 0; 1
// for a malformed record or no current static.
i16 sta_CopyOut(u8* block);

// Function code 82: deletes the item and erases its area on a displayed
// window. 0 deleted; 1 absent or a malformed record.
i16 sta_Delete(u8* block);

// Draws the current static in the current window. Result 0.
i16 sta_DrawText();

// Invalidates the current static's area with the item marked as being
// erased, so that the repaint leaves it out. Result 0.
i16 sta_EraseArea();

// Invalidates (with erase) the current static's rectangle. Result 0.
i16 sta_InvalidateArea();

// The value of setting "?RGB": -1 when the setting is absent, else its first
// digit. Read once per process; the window layer asks for it when it starts.
// The same value counts up by one while a static is being drawn; the text
// drawing fills a text item's background only while it is below 2.
i16 sta_SettingRgb();

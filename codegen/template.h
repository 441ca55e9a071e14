// The template language of the code generator: how a directive is
// recognised and which code it stands for.
//
// A template line is copied to the output line character by character; a
// '$' starts a directive. The directive text is either three decimal digits
// (the numeric form, valid for every code) or a keyword of the directive
// table (the keyword form). The table's order decides between keywords that
// begin alike: the first entry whose keyword begins the directive text wins.
#pragma once

#include "runtime/base/base.h"

enum {
    GEN_LINE_MAX = 200,  // a template line: at most 199 characters and its NUL
    GEN_DIRECTIVE_COUNT = 48,
    GEN_VAR_COUNT = 40,
};

// Directive codes the interpreter itself acts on by name.
enum : i16 {
    GD_NONE = -1,
    GD_NEW_FILE = 0,
    GD_PANEL_NAME = 1,
    GD_PANEL_PROG_LEN = 2,
    GD_PANEL_PROG_CNT = 3,
    GD_FIELDS_PROG_LEN = 7,
    GD_END_PERFORM = 8,
    GD_FIELD_NAME = 9,
    GD_FIELD_FMT = 10,
    GD_IF_REPEAT = 11,
    GD_ELSE_REPEAT = 12,
    GD_REPEAT_VERT_OCC = 13,
    GD_FIELDS_REPEAT = 14,
    GD_END_FIELDS_REPEAT = 15,
    GD_END_SECTION = 16,
    GD_FIELD_ID = 17,
    GD_FIELDS_PROG_NUM = 18,
    GD_BASE_FIELDS = 19,
    GD_PROGRESS = 20,
    GD_ON_1 = 21,
    GD_FILE_NAME = 22,
    GD_FILLER_SECTION = 23,
    GD_FIELD_FILLER = 24,
    GD_END_FILLER = 25,
    GD_FIELD_REF = 26,
    GD_IF = 27,
    GD_END_IF = 28,
    GD_NEW_FILE_ASK = 29,
    GD_GROUP_REF = 30,
    GD_ELSE = 31,
    GD_PANEL_REF = 32,
    GD_STATICS = 33,
    GD_STATIC_REF = 34,
    GD_TENTHS = 35,
    GD_DOLLAR = 36,
    GD_PLUS_ONE = 37,
    GD_COL_PIXELS = 38,
    GD_ROW_PIXELS = 39,
    GD_VAR0 = 40,
    GD_SET = 50,
    GD_UNTIL_EXIT = 51,
    GD_EXIT_PERFORM = 52,
    GD_END_UNTIL = 53,
    GD_MENU_REF = 54,
    GD_TILDE_AMP = 55,
    GD_FIELDS_TAB = 56,
    GD_GROUPS = 57,
    GD_FG_NAME = 58,
    GD_BG_NAME = 59,
    GD_TOOLBAR = 60,
    GD_END_TOOLBAR = 61,
    GD_VAR10 = 70,
    GD_STYLE_BOTH = 80,
    GD_STYLE_FG = 81,
    GD_STYLE_BG = 82,
    GD_UNITS_COL1 = 83,
    GD_UNITS_ROW1 = 84,
    GD_TENTHS_ROWS = 85,
    GD_TENTHS_COLS = 86,
    GD_DECIMAL = 87,
    GD_UNITS_ROW0 = 88,
    GD_UNITS_COL0 = 89,
    GD_FIELD_VALUE = 90,
    GD_FIELDS_STATICS = 91,
    GD_GRID_WIDTH = 92,
    GD_GRID_HEIGHT = 93,
    GD_GRID_COLSPAN = 94,
    GD_GRID_ROWSPAN = 95,
    GD_GRID_COLUMN = 96,
    GD_STRIP = 97,
    GD_GROUP_NAME = 98,
    GD_GRID_SKIP = 99,
    GD_NO_SP_LV = 100,
    GD_FONT_REF = 101,
    GD_CLOSE_PAREN = 102,
    GD_UNDERSCORE = 103,
    GD_JOIN = 104,
    GD_FORM_ENCODE = 105,
    GD_REPEATS = 106,
    GD_REPEAT_REF = 107,
    GD_FG_HEX = 108,
    GD_BG_HEX = 109,
    GD_INPUT_STATE = 110,
    GD_PANEL_SUBPANELS = 111,
    GD_COLOUR_REF = 112,
    GD_OR = 113,
    GD_SHOWN_SUBPANEL = 114,
    GD_SUBPANEL_KIND = 115,
    GD_WINDOW_REF = 116,
    GD_ALL_FIELDS = 117,
    GD_CONVERSE_REF = 118,
    GD_SETTING = 119,
    GD_VAR20 = 120,
    GD_TRACE_ON = 140,
    GD_PARENT_NAME = 141,
    GD_LANGUAGES = 142,
    GD_QUOTE = 143,
};

// Looks the directive up. `text` is the template line from the character
// after '$' to its NUL. Answers the code (-1 for a text that is neither
// three digits nor a keyword) and sets *length to the characters of the
// directive text it occupies (3 for the numeric form, fewer only where the
// text ends within those three; left as it was for
// -1). The keyword length is counted in the normalised copy (runs of blanks
// made one, noise words "for", "with", "in" dropped).
i16 gen_LookupDirective(const char* text, i32* length);

// 1 when `code` is a reference value: a code that may stand inside the
// parentheses of a record reference or behind a value transform.
i16 gen_IsReferenceCode(i16 code);

// The same test for the directive at `text` (the characters after '$').
i16 gen_IsReferenceValue(const char* text);

// The variable number (0..39) of a variable code, or -1.
i16 gen_VariableNumber(i16 code);

// 1 when `code` is a value transform (35, 37, 38, 39, 55, 80..86, 88, 89,
// 97, 105).
i16 gen_IsTransform(i16 code);

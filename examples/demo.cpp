// The demonstration program: an order-entry screen run the way a COBOL
// program runs it. It binds KDL.dll by name, finds the entry "kdld" and
// does everything through function codes and parameter blocks of its own
// layout: it builds the panel ORDER in a new panel file (codes 24, 5, 7, 9,
// 22), opens the file again, opens a window, loads and shows the panel
// (codes 1, 0, 2, 3), converses it (code 19) and prints the ending key and
// the values that came back in its data record; code 16 ends the run.
//
//   demo          waits for the user: type, Tab between fields, Enter (or
//                 the OK button) ends, Esc drops the input of the field.
//   demo --auto   stuffs a fixed sequence of keys (code 85) before the
//                 conversation, so that it runs unattended; the exit status
//                 is 0 only when every value came back as it was typed.
//   demo --make-panel FILE
//                 writes the panel file with ORDER and ends (the build makes
//                 the COBOL demonstration program's panel file this way).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/base.h"

namespace {

typedef i32(__cdecl* KdlEntry)(const void* code, u8* block);

KdlEntry g_kdl = nullptr;

// One runtime call: the code by address, as a COBOL CALL passes it.
i32 Call(i16 code, u8* block)
{
    i16 c = code;
    return g_kdl(&c, block);
}

i32 Call(i16 code, std::vector<u8>& block) { return Call(code, block.data()); }

// The program's record layouts (the caller's own copy of them).

// A field definition record: table, numeric part, character part, texts.
constexpr int FLD_TABLE = 30, FLD_NUMERIC = 52, FLD_CHARACTER = 74;
// Numeric part.
constexpr int
    FN_ID = 0, FN_ROW = 10, FN_COLUMN = 12, FN_DATA_OFFSET = 14, FN_PROGRAM_NUMBER = 20, FN_WIDTH = 22,
    FN_DISPLAY_LENGTH = 26, FN_DATA_LENGTH = 28, FN_HELP_KEY = 34;
// Character part.
constexpr int
    FC_DATA_TYPE = 30, FC_INPUT_STATE = 31, FC_REQUIRED = 56, FC_CONTROL_TYPE = 69, FC_PROGRAM_DATA_FLAGS = 73;
constexpr u8 PD_OFFSET_GIVEN = 1, PD_LENGTH_GIVEN = 2, PD_NUMBER_GIVEN = 4;

// The converse block: a 38-byte table, key area, names, position, open
// flags, then the data record.
constexpr int CB_TABLE = 38, CB_KEY_AREA = 40, CB_NAMES = 122, CB_POSITION = 6, CB_OPEN_FLAGS = 2;
constexpr int CB_KEY = 2 + CB_TABLE, CB_NAME_AREA = CB_KEY + CB_KEY_AREA;
constexpr int CB_OPEN = CB_NAME_AREA + CB_NAMES + CB_POSITION, CB_DATA = CB_OPEN + CB_OPEN_FLAGS;
static_assert(CB_DATA == 210, "the data record follows the open flags at 210");
constexpr int KEY_CODE = 0, KEY_FIELD = 2, NAMES_FIELD = 8;

// Key codes.
constexpr i16
    K_BACKSPACE = 8, K_TAB = 9, K_ENTER = 13, K_ESC = 27, K_BACKTAB = 271, K_F3 = 317,
    K_UP = 328, K_LEFT = 331, K_RIGHT = 333, K_DOWN = 336, K_DELETE = 339;

// The data record of the order (area 1 of the converse block).
constexpr int
    D_CUSTOMER = 0, L_CUSTOMER = 20,
    D_ORDER = 20, L_ORDER = 6,
    D_DATE = 26, L_DATE = 8,  // program form YYYYMMDD
    D_QUANTITY = 34, L_QUANTITY = 4,
    D_NOTES = 38, L_NOTES = 30,
    D_RUSH = 68, L_RUSH = 1,
    DATA_LENGTH = 69;

const char kPanel[] = "ORDER   ";
const char kWindow[] = "ORDERWIN";

std::string Words(std::initializer_list<i16> keys)
{
    std::string s(keys.size() * 2, 0);
    size_t k = 0;
    for (i16 key : keys) wr_i16(reinterpret_cast<u8*>(&s[2 * k++]), key);
    return s;
}

// Code 24: creates the panel file and makes it current; code 1 opens it.
std::vector<u8> FileBlock(const std::string& path, char mode)
{
    std::vector<u8> b(14 + path.size(), 0);
    wr_i16(&b[2], 10);
    wr_i16(&b[6], 2);
    wr_i16(&b[8], (i16)path.size());
    wr_i16(&b[10], (i16)path.size());
    b[12] = (u8)mode;
    b[13] = ' ';
    memcpy(&b[14], path.data(), path.size());
    return b;
}

std::vector<u8> NameBlock(const char* name8)
{
    std::vector<u8> b(10, 0);
    memcpy(&b[2], name8, 8);
    return b;
}

// Code 5: the panel header, 64 x 17 cells; the key table (text 3) and the
// exit keys (text 4: Enter, F3, and Esc that drops the field's input).
std::vector<u8> PanelHeader()
{
    std::string texts[4] = {"", "",
                            Words({K_LEFT, K_RIGHT, K_UP, K_DOWN, K_TAB, K_BACKTAB, 0, 0, K_DELETE, K_BACKSPACE}),
                            Words({K_ENTER, K_F3, (i16)-K_ESC})};
    size_t sum = 0;
    for (const std::string& t : texts) sum += t.size();
    std::vector<u8> b(2 + 30 + 48 + 76 + sum, 0);
    wr_i16(&b[2], 30);
    wr_i16(&b[4], 48);
    wr_i16(&b[6], 76);
    wr_i16(&b[8], (i16)sum);
    for (int k = 0; k < 4; ++k) wr_i16(&b[10 + 2 * k], (i16)texts[k].size());
    u8* geometry = &b[32];
    wr_i16(geometry + 0, 64);  // width
    wr_i16(geometry + 2, 17);  // height
    wr_i16(geometry + 12, DATA_LENGTH);
    u8* attributes = &b[80];
    memcpy(attributes, kPanel, 8);
    attributes[18] = 'n';  // a full field does not skip on: Tab moves on
    size_t at = 156;
    for (const std::string& t : texts) {
        memcpy(&b[at], t.data(), t.size());
        at += t.size();
    }
    return b;
}

struct FieldDef {
    i16 id;
    const char* name;
    char kind;  // ' ' engine-drawn entry field, 'c' check box, 'p' push button
    u8 type;    // 'n' numeric, 'd' date, 0 any
    bool required;
    i16 row, column, shown;
    i16 data_offset, data_length;  // -1: no program data
    const char* format;
    const char* caption;
    const char* value;
    const char* discrete;  // the values of a check box: selected, not selected
    i16 help_key;
};

const FieldDef kFields[] = {
    {1, "CUSTOMER", ' ', 0, true, 3, 16, L_CUSTOMER, D_CUSTOMER, L_CUSTOMER, "", "", "", "", 0},
    {2, "ORDER-NO", ' ', 'n', false, 5, 16, 6, D_ORDER, L_ORDER, "9(6)", "", "", "", 0},
    {3, "ORDER-DATE", ' ', 'd', false, 7, 16, 10, D_DATE, L_DATE, "MM/DD/YYYY", "", "", "", 0},
    {4, "QUANTITY", ' ', 'n', false, 9, 16, 4, D_QUANTITY, L_QUANTITY, "ZZZ9", "", "", "", 0},
    {5, "NOTES", ' ', 0, false, 11, 16, L_NOTES, D_NOTES, L_NOTES, "", "", "", "", 0},
    {6, "RUSH", 'c', 0, false, 13, 16, 14, D_RUSH, L_RUSH, "", "Rush order", "", "YN", 0},
    {7, "OK", 'p', 0, false, 15, 16, 10, -1, 0, "", "", "OK", "", K_ENTER},
    {8, "CANCEL", 'p', 0, false, 15, 30, 10, -1, 0, "", "", "Cancel", "", K_ESC},
};

// Code 7: one field definition record.
std::vector<u8> FieldRecord(const FieldDef& f)
{
    std::string texts[6] = {f.format, f.caption, f.value, "", "", f.discrete};
    size_t sum = 0;
    for (const std::string& t : texts) sum += t.size();
    size_t room = (sum + 1) & ~(size_t)1;
    std::vector<u8> b(2 + FLD_TABLE + FLD_NUMERIC + FLD_CHARACTER + room, 0);
    u8* t = &b[2];
    wr_i16(t + 0, FLD_TABLE);
    wr_i16(t + 2, FLD_NUMERIC);
    wr_i16(t + 4, FLD_CHARACTER);
    wr_i16(t + 6, (i16)room);
    for (int k = 0; k < 6; ++k) wr_i16(t + 8 + 2 * k, (i16)texts[k].size());
    wr_i16(t + 26, -1);
    wr_i16(t + 28, 44);
    u8* n = t + FLD_TABLE;
    wr_i16(n + FN_ID, f.id);
    wr_i16(n + FN_ROW, f.row);
    wr_i16(n + FN_COLUMN, f.column);
    wr_i16(n + FN_WIDTH, (i16)(f.shown * 10 + (f.kind == 'c' ? 30 : 0)));
    wr_i16(n + FN_DISPLAY_LENGTH, f.shown);
    wr_i16(n + FN_HELP_KEY, f.help_key);
    u8* c = n + FLD_NUMERIC;
    memset(c, ' ', 30);
    memcpy(c, f.name, strlen(f.name));
    c[FC_DATA_TYPE] = f.type;
    c[FC_INPUT_STATE] = ' ';
    c[FC_REQUIRED] = f.required ? 'y' : ' ';
    c[FC_CONTROL_TYPE] = (u8)f.kind;
    if (f.data_offset >= 0) {
        // Nothing lays the fields out for the program: it says where each
        // value lies in its record, and its attribute byte is its id.
        wr_i16(n + FN_DATA_OFFSET, f.data_offset);
        wr_i16(n + FN_DATA_LENGTH, f.data_length);
        wr_i16(n + FN_PROGRAM_NUMBER, f.id);
        c[FC_PROGRAM_DATA_FLAGS] = PD_OFFSET_GIVEN | PD_LENGTH_GIVEN | PD_NUMBER_GIVEN;
    }
    u8* x = c + FLD_CHARACTER;
    for (const std::string& s : texts) {
        memcpy(x, s.data(), s.size());
        x += s.size();
    }
    return b;
}

// Code 9: a static text at (row, column).
std::vector<u8> StaticText(i16 row, i16 column, const char* text)
{
    i16 n = (i16)strlen(text), room = (i16)((n + 1) & ~1);
    std::vector<u8> b(2 + 10 + 12 + 4 + room, 0);
    i16 table[5] = {10, 12, 4, room, n};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    wr_i16(&b[12 + 2], row);
    wr_i16(&b[12 + 4], column);
    b[25] = ' ';  // a plain one-line text, measured, in the panel's colour
    memcpy(&b[28], text, n);
    return b;
}

struct StaticDef {
    i16 row, column;
    const char* text;
};
const StaticDef kStatics[] = {
    {1, 2, "Order entry"}, {3, 2, "Customer"}, {5, 2, "Order no."}, {7, 2, "Date"},
    {9, 2, "Quantity"},    {11, 2, "Notes"},
};

// Code 0: a window of 64 x 17 cells, centred, titled.
std::vector<u8> WindowDefinition(const char* title)
{
    i16 n = (i16)strlen(title), room = (i16)((n + 1) & ~1);
    std::vector<u8> b(2 + 10 + 42 + 38 + room, 0);
    i16 table[5] = {10, 42, 38, room, n};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    u8* state = &b[12];
    wr_i16(state + 8, 64);     // visible columns
    wr_i16(state + 10, 17);    // visible rows
    wr_i16(state + 12, -9999);  // centred on the screen
    wr_i16(state + 24, 1);      // the window shows its title
    u8* options = state + 42;
    memcpy(options, kWindow, 8);
    memset(options + 8, ' ', 16);  // no current panel, no menu
    options[29] = ' ';
    memcpy(options + 38, title, n);
    return b;
}

// Code 19: converse ORDER in the current window with the data record
// `data` (DATA_LENGTH bytes) as area 1.
std::vector<u8> ConverseBlock(const char* data)
{
    std::vector<u8> b(CB_DATA + DATA_LENGTH, 0);
    i16 table[] = {CB_TABLE, CB_KEY_AREA, CB_NAMES, CB_POSITION, CB_OPEN_FLAGS, DATA_LENGTH};
    for (size_t k = 0; k < sizeof table / sizeof table[0]; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    memset(&b[CB_NAME_AREA], ' ', CB_NAMES);
    memcpy(&b[CB_NAME_AREA], kPanel, 8);
    wr_i16(&b[CB_KEY + KEY_FIELD], 1);  // start on CUSTOMER
    b[CB_OPEN] = ' ';
    b[CB_OPEN + 1] = ' ';
    memcpy(&b[CB_DATA], data, DATA_LENGTH);
    return b;
}

// Code 85: the keys are queued as if typed.
i32 StuffKeys(const std::vector<i16>& keys)
{
    std::vector<u8> b(4 + 2 * keys.size(), 0);
    wr_i16(&b[2], (i16)(2 * keys.size()));
    for (size_t k = 0; k < keys.size(); ++k) wr_i16(&b[4 + 2 * k], keys[k]);
    return Call(85, b);
}

void Type(std::vector<i16>& keys, const char* text)
{
    for (const char* p = text; *p; ++p) keys.push_back((i16)(u8)*p);
}

// --auto: a conversation that does not come back (a box waiting for an
// answer, keys that did not end it) ends the program with 3 after 20 s.
DWORD WINAPI Watchdog(LPVOID)
{
    Sleep(20000);
    fprintf(stderr, "demo: the conversation did not come back\n");
    ExitProcess(3);
}

bool Check(i32 result, const char* what)
{
    if (result == 0) return true;
    fprintf(stderr, "demo: %s answered %ld\n", what, (long)result);
    return false;
}

// Builds ORDER into a new panel file through the codes and writes it.
bool MakePanelFile(const std::string& path)
{
    DeleteFileA(path.c_str());
    std::vector<u8> file = FileBlock(path, 'w');
    if (!Check(Call(24, file), "creating the panel file (code 24)")) return false;
    std::vector<u8> header = PanelHeader();
    if (!Check(Call(5, header), "putting the panel (code 5)")) return false;
    for (const StaticDef& s : kStatics) {
        std::vector<u8> b = StaticText(s.row, s.column, s.text);
        if (!Check(Call(9, b), "putting a static text (code 9)")) return false;
    }
    for (const FieldDef& f : kFields) {
        std::vector<u8> b = FieldRecord(f);
        if (!Check(Call(7, b), "putting a field (code 7)")) return false;
    }
    u8 none[2] = {};
    if (!Check(Call(22, none), "writing the panel (code 22)")) return false;
    Call(12, none);  // the window code 5 made for the panel
    Call(23, none);
    return true;
}

std::string Slice(const std::vector<u8>& b, int offset, int length)
{
    return std::string(reinterpret_cast<const char*>(&b[CB_DATA + offset]), length);
}

}  // namespace

int main(int argc, char** argv)
{
    bool automatic = argc > 1 && strcmp(argv[1], "--auto") == 0;
    setvbuf(stdout, nullptr, _IONBF, 0);

    HMODULE kdl = LoadLibraryA("KDL.dll");
    if (kdl != nullptr) g_kdl = reinterpret_cast<KdlEntry>(reinterpret_cast<void*>(GetProcAddress(kdl, "kdld")));
    if (g_kdl == nullptr) {
        fprintf(stderr, "demo: KDL.dll or its entry kdld is missing\n");
        return 2;
    }

    // --make-panel FILE: only builds the panel file (the COBOL demonstration
    // program's, made at build time) and ends the run.
    if (argc > 2 && strcmp(argv[1], "--make-panel") == 0) {
        bool made = MakePanelFile(argv[2]);
        u8 end[2] = {};
        Call(16, end);
        return made ? 0 : 1;
    }

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "kdldemo.pan";
    if (!MakePanelFile(path)) return 1;

    u8 none[2] = {};
    std::vector<u8> file = FileBlock(path, 'r');
    std::vector<u8> window = WindowDefinition("Order entry");
    std::vector<u8> panel = NameBlock(kPanel);
    if (!Check(Call(1, file), "opening the panel file (code 1)") ||
        !Check(Call(0, window), "opening the window (code 0)") ||
        !Check(Call(2, panel), "loading the panel (code 2)") || !Check(Call(3, none), "showing the window (code 3)"))
        return 1;

    char initial[DATA_LENGTH + 1];
    memset(initial, ' ', DATA_LENGTH);
    initial[D_RUSH] = 'N';
    std::vector<u8> block = ConverseBlock(initial);

    // What --auto types: every engine-drawn field in tab order, then Tab to
    // the check box, Space to check it, Tab to OK, and Enter on it.
    struct Typed {
        int offset, length;
        const char* keys;
        const char* expect;  // the value in program form
    } typed[] = {
        {D_CUSTOMER, L_CUSTOMER, "ACME TOOLS", "ACME TOOLS          "},
        {D_ORDER, L_ORDER, "004711", "004711"},
        {D_DATE, L_DATE, "12242026", "20261224"},
        {D_QUANTITY, L_QUANTITY, "42", "0042"},
        {D_NOTES, L_NOTES, "Leave at the gate", "Leave at the gate             "},
        {D_RUSH, L_RUSH, " ", "Y"},
    };
    if (automatic) {
        std::vector<i16> keys;
        for (size_t k = 0; k < sizeof typed / sizeof typed[0]; ++k) {
            if (k > 0) keys.push_back(K_TAB);
            Type(keys, typed[k].keys);
        }
        keys.push_back(K_TAB);
        keys.push_back(K_ENTER);
        if (!Check(StuffKeys(keys), "stuffing the keys (code 85)")) return 1;
        CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    } else {
        printf("Fill in the order; Tab moves on, Enter or OK ends, Esc drops a field's input.\n");
    }

    i32 result = Call(19, block);
    i16 key = rd_i16(&block[CB_KEY + KEY_CODE]);
    i16 field = rd_i16(&block[CB_KEY + KEY_FIELD]);
    std::string field_name(reinterpret_cast<const char*>(&block[CB_NAME_AREA + NAMES_FIELD]), 30);
    while (!field_name.empty() && field_name.back() == ' ') field_name.pop_back();
    printf("converse answered %ld; ending key %d in field %d (%s)\n", (long)result, key, field, field_name.c_str());
    printf("  customer   \"%s\"\n", Slice(block, D_CUSTOMER, L_CUSTOMER).c_str());
    printf("  order no.  \"%s\"\n", Slice(block, D_ORDER, L_ORDER).c_str());
    printf("  date       \"%s\"\n", Slice(block, D_DATE, L_DATE).c_str());
    printf("  quantity   \"%s\"\n", Slice(block, D_QUANTITY, L_QUANTITY).c_str());
    printf("  notes      \"%s\"\n", Slice(block, D_NOTES, L_NOTES).c_str());
    printf("  rush       \"%s\"\n", Slice(block, D_RUSH, L_RUSH).c_str());

    Call(16, none);
    DeleteFileA(path.c_str());

    if (!automatic) return result == 0 ? 0 : 1;
    bool good = result == 0 && key == K_ENTER && field == 7;
    for (const Typed& t : typed) {
        if (Slice(block, t.offset, t.length) != t.expect) {
            printf("demo: expected \"%s\" at %d\n", t.expect, t.offset);
            good = false;
        }
    }
    printf(good ? "demo: every value came back as typed\n" : "demo: FAILED\n");
    return good ? 0 : 1;
}

// The code generator program: start-up, the panel loop, the dialogs and the
// generator hooks of this program.
#include "codegen/cgmain.h"

#include "runtime/windows/layer.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/executor.h"
#include "codegen/loops.h"
#include "codegen/run.h"
#include "runtime/api/dispatch.h"
#include "runtime/store/panel.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/parframe.h"

// Runs the generator from its arguments to its exit status. cg_Main takes the panel file, the
// panel name and the template from the command line or from the dialogs, then loads one panel
// after another, refreshes its definition and menu blocks, hands them to gen_GeneratePanel and
// stores the panel afterwards. The engine is reached through api_Call with a function code and a
// byte block. The hooks work on the same s_def block as the loop, so cg_Main has to size that
// block before the generator can use them.
static const char kCaption[] = "Code Generator";

// The program's buffers and what it was given.
static std::vector<u8> s_def, s_menu, s_work;
static char s_panelFile[MAX_PATH];
// Eight bytes, blank-padded and without a NUL. Mode 't' of cg_SwitchToolbarPanel fills it and the
// way back reads it, because s_def holds the toolbar panel's name in between.
static char s_generated[8];  // the panel being generated, while it is

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

static void cg_NameBlock(u8* b, const char* name, size_t n = 8)
{
    memset(b, 0, 10);
    memset(b + 2, ' ', 8);
    // The copy takes n bytes, at most 8, whatever the length of the name, so the source needs 8
    // readable bytes unless a smaller n is given. That is why cg_Main passes its empty name with n
    // 0.
    memcpy(b + 2, name, n < 8 ? n : 8);
}

// The file block of codes 1 and 63: kind letter, the dialog byte 2, a
// 260-byte area (the name; for the dialog the filter and the title in its
// two halves).
static std::vector<u8> cg_FileBlock(char kind, const std::string& name, const std::string& title)
{
    std::vector<u8> b(14 + 260, 0);
    // The table starts at byte 2 and its first word counts its own 10 bytes, so the two letters
    // stand at 12 and 13 and the area begins at 14.
    const i16 table[5] = {10, 0, 2, 260, 260};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    b[12] = (u8)kind;
    b[13] = 2;
    if (kind == 't') {
        memset(&b[14], ' ', 260);
        // The halves begin at 14 and 144 and hold 130 bytes each, filled up with blanks; a longer
        // text is cut.
        memcpy(&b[14], name.data(), name.size() < 130 ? name.size() : 130);
        memcpy(&b[144], title.data(), title.size() < 130 ? title.size() : 130);
    } else {
        // Opening: the name alone fills the area, NUL-ended.
        memcpy(&b[14], name.data(), name.size() < 259 ? name.size() : 259);
        // The last two table words and the block itself shrink with the name: "kdl.pan" has 7
        // characters, so both words become 7 and the block 21 bytes.
        wr_i16(&b[8], (i16)(name.size() < 259 ? name.size() : 259));
        wr_i16(&b[10], (i16)(name.size() < 259 ? name.size() : 259));
        b.resize(14 + (name.size() < 259 ? name.size() : 259));
    }
    return b;
}

static i16 cg_OpenWindow(const char* name)
{
    u8 b[WE_HEAD + 80] = {};
    wr_i16(b + WE_TABLE, WE_TABLE_SIZE);
    wr_i16(b + WE_STATE_LEN, WS_SIZE);
    wr_i16(b + WE_OPTIONS_LEN, WO_SIZE);
    wr_i16(b + WE_TITLE_ROOM, 80);
    wr_i16(b + WE_STATE + WS_VISIBLE_COLS, 80);
    wr_i16(b + WE_STATE + WS_VISIBLE_ROWS, 25);
    // Exactly eight bytes are read, so a window name has to supply all eight, as "workwind" and
    // "tbarwind" do.
    memcpy(b + WE_OPTIONS + WO_WINDOW_NAME, name, 8);
    b[WE_OPTIONS + WO_SHOW] = 'y';
    return (i16)api_Call(0, b);
}

static i16 cg_CallNone(i16 code)
{
    u8 none[4] = {};
    return (i16)api_Call(code, none);
}

// Steps over the 2-byte return field, the length table and the numeric part to the character part,
// which begins with the panel's eight-byte name. The pointer leads into s_def and holds only while
// that buffer keeps its size.
static u8* cg_DefCharacter() { return s_def.data() + 2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC; }

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------

char cg_ShowMessageBox(const char* text, const char* caption, char icon, char buttons, char cancel)
{
    u8 b[200] = {};
    // The table of 12 bytes puts the numeric word at 14, the four letters at 16 to 19 and the two
    // 80-byte texts at 20 and 100. A longer caption or text is cut at 80 characters.
    const i16 table[6] = {12, 2, 4, 160, 80, 80};
    for (int k = 0; k < 6; ++k) wr_i16(b + 2 + 2 * k, table[k]);
    wr_i16(b + 14, 1);
    b[16] = (u8)icon;
    b[17] = (u8)buttons;
    b[18] = (u8)cancel;
    memset(b + 20, ' ', 160);
    size_t c = strlen(caption), t = strlen(text);
    memcpy(b + 20, caption, c < 80 ? c : 80);
    memcpy(b + 100, text, t < 80 ? t : 80);
    api_Call(48, b);
    // The answer comes back in the fourth letter, which went in as 0.
    return (char)b[19];
}

static char cg_GenMessage(const char* text, const char* caption, char icon, char buttons)
{
    return cg_ShowMessageBox(text, caption, icon, buttons, 0);
}

i16 cg_ReloadPanelDef()
{
    // Before cg_Main has sized the buffer there is no name to read, and the answer is 1.
    if (s_def.size() < GEN_DEF_SIZE) return 1;
    char name[8];
    // The name is saved first because clearing the block wipes it; the length table is written
    // again for the same reason. Code 6 then finds a block holding nothing but the lengths and the
    // name.
    memcpy(name, cg_DefCharacter(), 8);
    memset(s_def.data(), 0, GEN_DEF_SIZE);
    const i16 table[4] = {GEN_DEF_TABLE, GEN_DEF_NUMERIC, GEN_DEF_CHARACTER, GEN_DEF_TEXTS};
    for (int k = 0; k < 4; ++k) wr_i16(s_def.data() + 2 + 2 * k, table[k]);
    memcpy(cg_DefCharacter(), name, 8);
    return (i16)api_Call(6, s_def.data());
}

i16 cg_SwitchToolbarPanel(char mode)
{
    if (mode == 't') {
        u8* c = cg_DefCharacter();
        // The toolbar panel's name stands at +57 of the character part. A blank or NUL there means
        // that the panel names none, and nothing has been changed yet when -1 is answered.
        if ((u8)c[57] <= ' ') return -1;
        // Both names are copied out before the definition block is rewritten by cg_ReloadPanelDef.
        memcpy(s_generated, c, 8);
        char toolbar[8];
        memcpy(toolbar, c + 57, 8);
        if (cg_OpenWindow("tbarwind") != 0) return -1;
        u8 nb[10];
        cg_NameBlock(nb, toolbar);
        i32 r = api_Call(2, nb);
        if (r != PNL_LOADED && r != PNL_SWAPPED) {
            // A failed load undoes the window and restores the generated panel's definition, so
            // the caller can go on with that panel after the -1.
            cg_CallNone(12);
            memcpy(cg_DefCharacter(), s_generated, 8);
            cg_ReloadPanelDef();
            return -1;
        }
        memcpy(cg_DefCharacter(), toolbar, 8);
        cg_ReloadPanelDef();
        return 0;
    }
    // cg_Main sets the flag to 1 for each panel and it is cleared here, so a template that
    // switches to the toolbar several times has it stored once. Code 22 comes before code 12,
    // while the toolbar panel is still the loaded one.
    if (g_genRun.toolbar_write_back) {
        cg_CallNone(22);
        g_genRun.toolbar_write_back = 0;
    }
    cg_CallNone(12);
    // Relies on an earlier call in mode 't', which put the generated panel's name into
    // s_generated.
    memcpy(cg_DefCharacter(), s_generated, 8);
    cg_ReloadPanelDef();
    return 0;
}

static i16 cg_GetFileName(char* out, i16 cap)
{
    if (cap <= 0) return 0;
    size_t n = strlen(s_panelFile);
    // A longer name is cut to cap - 1 bytes so that the NUL still fits; the answer does not count
    // the NUL.
    if (n > (size_t)cap - 1) n = (size_t)cap - 1;
    memcpy(out, s_panelFile, n);
    out[n] = 0;
    return (i16)n;
}

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

int cg_SplitCommandLine(const char* line, char* buffer, char** argv)
{
    int argc = 0;
    // The first byte of the buffer is the empty argv[0]; the words follow, each with its own NUL.
    // A lone word of 2 characters therefore takes 4 bytes.
    buffer[0] = 0;
    argv[argc++] = buffer;
    char* w = buffer + 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line ? line : "");
    // argc starts at 1, so up to nine words are taken and argc ends at 10 at the highest; further
    // words are ignored.
    while (*p != 0 && argc <= CG_MAX_ARGS) {
        while (*p != 0 && *p < '!') ++p;
        if (*p == 0) break;
        argv[argc++] = w;
        // Between quotes blanks stay in the word, and a control character or the end of the line
        // closes it as well. An empty pair of quotes gives an empty argument.
        if (*p == '"') {
            ++p;
            while (*p != 0 && *p != '"' && *p >= ' ') *w++ = (char)*p++;
            if (*p == '"') ++p;
        } else {
            while (*p > ' ') *w++ = (char)*p++;
        }
        *w++ = 0;
    }
    return argc;
}

int cg_StartUp(HINSTANCE instance, HINSTANCE previous, const char* command_line, int (*run)(int, char**))
{
    if (previous != nullptr || run == nullptr) return 0;
    if (instance != nullptr) wp_SetModuleInstance(instance);
    const char* line = command_line != nullptr ? command_line : "";
    // Leaves room for argv[0] and a NUL behind each word, even when the line ends without a
    // separator.
    std::vector<char> buffer(strlen(line) + 2 + CG_MAX_ARGS + 1, 0);
    char* argv[CG_MAX_ARGS + 2] = {};
    int argc = cg_SplitCommandLine(line, buffer.data(), argv);
    return run(argc, argv);
}

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------

enum {
    CG_CONVERSE_SIZE = 20000,
    CG_DATA_AT = 210,     // data area in the converse block
    CG_KEY_AT = 40,       // key area
    CG_LIST_MAX = 600,
    // Eight bytes of name and CG_TITLE_MAX bytes of title. With 600 entries and the 8-byte entry
    // field in front, the data area is 600 * 28 + 8 = 16808 bytes, the length given for
    // "$openpan".
    CG_LIST_ENTRY = 28,
    CG_TITLE_MAX = 20,
    CG_BODY_BYTES = 200,   // of a record body with its name (mode 2)
    CG_BODY_HEADER = 28,   // the header block in a panel record
    CG_HEADER_TEXTS = 156, // the texts in the header block
};

static void cg_ConverseBlock(std::vector<u8>& b, const char* panel, i16 data_length)
{
    b.assign(CG_CONVERSE_SIZE, 0);
    // The lengths fix the offsets used elsewhere: the key area at 2 + 38 = 40, the names at 80,
    // the options at 208 after 122 and 6 more bytes, and the data at 210.
    const i16 table[6] = {38, 40, 122, 6, 2, data_length};
    for (int k = 0; k < 6; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    memcpy(&b[80], panel, 8);
    b[208] = 'y';
}

i16 cg_PickPanelAndOutput(char* panel_name, char* template_name)
{
    std::vector<u8> b;
    cg_ConverseBlock(b, "$openpan", 16808);
    u8* data = &b[CG_DATA_AT];
    // The panels of the file, toolbar panels and menus left out.
    // Mode 2 gives the name and the first 200 bytes of the record body.
    char found[8 + 300] = {};
    i16 listed = 0;
    for (;;) {
        i16 handle = 0;
        i32 offset = 0;
        if (pf_NextName(found, 2, &handle, &offset) != 0) break;
        if (memcmp(found, "$tbar", 5) == 0) continue;
        if (rd_i16(reinterpret_cast<const u8*>(found) + 8 + 2) == -1) continue;  // a menu record
        // The list lies behind the first eight data bytes, which are the dialog's entry field.
        u8* entry = data + 8 + CG_LIST_ENTRY * listed;
        memset(entry, ' ', CG_LIST_ENTRY);
        memcpy(entry, found, 8);
        // The title: the header block's first text, as far as the 200 body
        // bytes hold it (the header block follows the 28-byte length table).
        const u8* body = reinterpret_cast<const u8*>(found) + 8;
        i32 title = rd_i16(body + CG_BODY_HEADER + 2 + 8);
        // 200 - (28 + 156) leaves 16 bytes, so a title of 25 characters is cut to 20 and then to
        // 16.
        i32 room = CG_BODY_BYTES - (CG_BODY_HEADER + CG_HEADER_TEXTS);
        if (title > CG_TITLE_MAX) title = CG_TITLE_MAX;
        if (title > room) title = room;
        if (title > 0) memcpy(entry + 8, body + CG_BODY_HEADER + CG_HEADER_TEXTS, (size_t)title);
        // A full list ends the walk before pf_NextName has reported the end, so the panel file is
        // unlocked here.
        if (++listed >= CG_LIST_MAX) {
            pf_Unlock();
            break;
        }
    }
    // Opened after the list is complete, because the walk above has to read the user's panel file.
    // The code 23 at the end of the function answers this open.
    std::vector<u8> open = cg_FileBlock('w', "kdl.pan", "");
    if (api_Call(1, open.data()) != 0) {
        cg_ShowMessageBox("The panels of the dialogs (kdl.pan) cannot be opened", kCaption, 's', 'o', 0);
        return 0;
    }
    memset(data, ' ', 8);
    data[0] = '*';
    api_Call(19, b.data());
    cg_CallNone(12);
    i16 key = rd_i16(&b[CG_KEY_AT]);
    if (key == 13) {
        i16 selected = rd_i16(&b[CG_KEY_AT + 16]);
        // The selection counts from 1. With 0 or a number beyond the list, the text of the entry
        // field is the choice; it starts as "*", which cg_Main takes as all panels.
        const u8* chosen = selected > 0 && selected <= listed ? data + 8 + CG_LIST_ENTRY * (selected - 1) : data;
        size_t n = 8;
        while (n > 0 && chosen[n - 1] == ' ') --n;
        // Copied before cg_ConverseBlock clears the block for the next dialog. With eight
        // characters and the NUL, panel_name needs 9 bytes.
        memcpy(panel_name, chosen, n);
        panel_name[n] = 0;
        for (;;) {
            cg_ConverseBlock(b, "$generat", 260);
            memset(&b[CG_DATA_AT], ' ', 260);
            memcpy(&b[CG_DATA_AT], template_name, strlen(template_name) < 260 ? strlen(template_name) : 260);
            api_Call(19, b.data());
            key = rd_i16(&b[CG_KEY_AT]);
            if (key != 316) break;
            std::vector<u8> f = cg_FileBlock('t', "*.cbx", "Template");
            if (api_Call(63, f.data()) == 0 && f[14] > ' ') memcpy(&b[CG_DATA_AT], &f[14], 260);
        }
        if (key == 13) {
            size_t t = 260;
            while (t > 0 && (b[CG_DATA_AT + t - 1] == ' ' || b[CG_DATA_AT + t - 1] == 0)) --t;
            // template_name goes in as the proposal and comes back as the choice, up to 260
            // characters and a NUL. It stays unchanged when the dialog ends with another key.
            memcpy(template_name, &b[CG_DATA_AT], t);
            template_name[t] = 0;
        }
        cg_CallNone(12);
    }
    cg_CallNone(23);
    return key;
}

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------

static void cg_EndEngine()
{
    // The cancel path in cg_Main makes the same calls without code 12, since "workwind" is not
    // open at that point.
    cg_CallNone(12);
    cg_CallNone(23);
    cg_CallNone(16);
}

int cg_Main(int argc, char** argv)
{
    // Sibling files are named after the program prefix: its three letters
    // and five blanks.
    u8 nb[10];
    char base[8];
    memset(base, ' ', 8);
    memcpy(base, prg_GetPrefix(), 3);
    cg_NameBlock(nb, base);
    api_Call(83, nb);
    par_StartupHook();

    // The generator starts from its program-start state: no variables, the
    // default template.
    gen_ResetState();
    snprintf(g_genRun.template_name, sizeof g_genRun.template_name, "%s", "kdl.cbx");
    g_genRun.toolbar_write_back = 0;
    GenHooks hooks = {cg_GenMessage, cg_SwitchToolbarPanel, cg_ReloadPanelDef, cg_GetFileName, gen_ShowProgress};
    // Has to follow gen_ResetState, which puts the default hooks back.
    gen_InstallHooks(&hooks);
    g_cgHooks = CgHooks{};

    std::string panel_arg = argc > 2 ? argv[2] : "";
    std::string template_arg = argc > 3 ? argv[3] : "";
    bool from_dialog = argc < 2;
    if (from_dialog) {
        std::string title = std::string("Code Generator version ") + prg_GetVersion();
        std::vector<u8> f = cg_FileBlock('t', "*.pan", title);
        // A refused dialog and an empty file name both count as cancelled; no panel file has been
        // opened so far.
        if (api_Call(63, f.data()) != 0 || f[14] <= ' ') return CG_CANCELLED;
        size_t n = 130;
        while (n > 0 && (f[14 + n - 1] == ' ' || f[14 + n - 1] == 0)) --n;
        memcpy(s_panelFile, &f[14], n);
        s_panelFile[n] = 0;
    } else {
        snprintf(s_panelFile, sizeof s_panelFile, "%s", argv[1]);
    }
    std::vector<u8> open = cg_FileBlock('w', s_panelFile, "");
    if (api_Call(1, open.data()) != 0) {
        cg_ShowMessageBox("Panel file cannot be opened", kCaption, 's', 'o', 0);
        return CG_FAILED;
    }
    if (from_dialog) {
        char panel[9] = {}, tmpl[GEN_TEMPLATE_MAX] = {};
        snprintf(tmpl, sizeof tmpl, "%s", g_genRun.template_name);
        i16 key = cg_PickPanelAndOutput(panel, tmpl);
        if (key != 13) {
            cg_CallNone(23);
            cg_CallNone(16);
            // Key 0 says that kdl.pan could not be opened, which is a failure; another key means
            // that the user left the dialog.
            return key == 0 ? CG_FAILED : CG_CANCELLED;
        }
        // From here on the choices of the dialogs are handled like arguments.
        panel_arg = panel;
        template_arg = tmpl;
    }

    // The buffers need their full size before the first panel, as cg_DefCharacter and the hooks
    // point into s_def.
    s_work.assign(GEN_WORK_SIZE, 0);
    s_def.assign(3000, 0);
    s_menu.assign(GEN_MENU_SIZE, 0);
    cg_OpenWindow("workwind");

    bool all = panel_arg.empty() || panel_arg == "*";
    bool containers = panel_arg == "container" || panel_arg == "CONTAINER";
    if (!template_arg.empty()) snprintf(g_genRun.template_name, sizeof g_genRun.template_name, "%s", template_arg.c_str());

    int status = CG_OK;
    u8 next[10];
    cg_NameBlock(next, "", 0);
    // The walk starts from a name of NUL bytes. Code 56 puts the name it finds into the same
    // block, and the next call goes on from there.
    memset(next + 2, 0, 8);
    // `first` ends the loop after one pass when a single panel was named, also when that pass
    // leaves by continue.
    for (bool first = true;; first = false) {
        char name[8];
        if (all || containers) {
            if (api_Call(56, next) != 0) break;
            memcpy(name, next + 2, 8);
        } else {
            if (!first) break;
            memset(name, ' ', 8);
            memcpy(name, panel_arg.data(), panel_arg.size() < 8 ? panel_arg.size() : 8);
        }
        // Toolbar panels are generated with the panel that names them.
        if (memcmp(name, "$tbar", 5) == 0) {
            cg_CallNone(11);
            continue;
        }
        u8 load[10];
        cg_NameBlock(load, name);
        i32 loaded = api_Call(2, load);
        if (loaded != PNL_LOADED && loaded != PNL_SWAPPED) {
            cg_ShowMessageBox("Panel not found", kCaption, 's', 'o', 0);
            status = CG_FAILED;
            break;
        }
        memcpy(cg_DefCharacter(), name, 8);
        cg_ReloadPanelDef();
        // The container bit is known only after the reload has read the definition, so a panel
        // that is no container is loaded and then passed over.
        if (containers && !(cg_DefCharacter()[68] & 0x80)) {
            cg_CallNone(11);
            continue;
        }
        // Cleared for each panel so that no menu of the panel before remains. The table puts the
        // character part at 2 + 18 + 2 = 22, where the menu's name goes below.
        memset(s_menu.data(), 0, s_menu.size());
        const i16 mt[4] = {18, 2, 18, 14400};
        for (int k = 0; k < 4; ++k) wr_i16(&s_menu[2 + 2 * k], mt[k]);
        if ((u8)cg_DefCharacter()[8] > ' ') {
            u8 mb[10];
            cg_NameBlock(mb, reinterpret_cast<const char*>(cg_DefCharacter() + 8));
            // When the menu cannot be loaded the block stays empty and generation goes on without
            // it.
            if (api_Call(25, mb) == 0) {
                memcpy(&s_menu[22], cg_DefCharacter() + 8, 8);
                api_Call(38, s_menu.data());
            }
        }
        g_genRun.toolbar_write_back = 1;
        i32 r = gen_GeneratePanel(s_def.data(), s_work.data(), s_menu.data(), (i32)s_menu.size());
        // An overflow costs this panel alone and the loop goes on; another nonzero result ends the
        // run. In both cases CG_FAILED stays the status even if later panels succeed.
        if (r == GEN_RUN_OVERFLOW) {
            // The message was shown; this panel keeps its stored offsets.
            status = CG_FAILED;
            cg_CallNone(11);
            continue;
        }
        if (r != 0) {
            status = CG_FAILED;
            break;
        }
        // Generation stored the program-data offsets in the panel.
        if (cg_CallNone(22) != 0) status = CG_FAILED;
        cg_CallNone(11);
    }
    cg_EndEngine();
    return status;
}

// The generation run of one panel, its layout passes, the progress block
// and the subpanel walk.
#include "codegen/run.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/colours.h"
#include "codegen/loops.h"
#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/layout.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fileio.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"

CgHooks g_cgHooks;
GenRun g_genRun = {"kdl.cbx", 0, nullptr};

static FILE* s_template;

// Name sharing's lists while a layout asks for them.
enum { GEN_SHARE_NAMES = 15000, GEN_SHARE_ENTRIES = 500 };
static std::vector<char> s_shareNames;
static std::vector<i32> s_shareData, s_shareAttr;
static std::vector<i16> s_shareOcc;

// The subpanel walk's path: the panels whose subpanels are being walked.
static char s_path[GEN_SUBPANEL_DEPTH_MAX + 2][8];
static i32 s_pathLen;
static i16 s_previousWindow[GEN_SUBPANEL_DEPTH_MAX + 2];

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

static u8* gen_DefCharacter() { return g_gen.def + 2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC; }

// A name block (codes 2, 15, 25, 56, 83): return field and the name.
static void gen_NameBlock(u8* b, const char* name)
{
    memset(b, 0, 10);
    memcpy(b + 2, name, 8);
}

// Opens a window that keeps only its list entry (show letter 'y'),
// 80 x 25 cells, named `name`. 0 opened.
static i16 gen_OpenListWindow(const char* name)
{
    u8 b[WE_HEAD + 80] = {};
    wr_i16(b + WE_TABLE, WE_TABLE_SIZE);
    wr_i16(b + WE_STATE_LEN, WS_SIZE);
    wr_i16(b + WE_OPTIONS_LEN, WO_SIZE);
    wr_i16(b + WE_TITLE_ROOM, 80);
    wr_i16(b + WE_STATE + WS_VISIBLE_COLS, 80);
    wr_i16(b + WE_STATE + WS_VISIBLE_ROWS, 25);
    memcpy(b + WE_OPTIONS + WO_WINDOW_NAME, name, 8);
    b[WE_OPTIONS + WO_SHOW] = 'y';
    return (i16)api_Call(0, b);
}

// The definition's panel name becomes the current window's panel, and the
// definition is read again.
static void gen_ReloadForWindow()
{
    if (wl_HasCurrent()) memcpy(gen_DefCharacter(), wl_CurOptions() + WO_PANEL_NAME, 8);
    g_genHooks.ReloadPanelDef();
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

// The program length of every field of the current panel but further
// occurrences, push buttons and images: its display length when the
// panel's numerics are not formatted ('n'), else its picture's program
// length.
static void gen_ProgramLengths()
{
    u8* a = pnl_CurAttributes();
    bool display = a != nullptr && a[24] == 'n';
    i32 len = fld_SectionLength();
    for (i32 at = 0;;) {
        i16 rl = fld_SelectAtOffset(len, at);
        if (rl <= 0) break;
        at += rl;
        if (!fld_HasCurrent() || fld_Num(FN_OCCURRENCE) >= 2) continue;
        char kind = fld_CurKind();
        if (kind == FK_BUTTON || kind == FK_IMAGE) continue;
        i16 n = display ? fld_Num(FN_DISPLAY_LENGTH) : -1;
        if (n < 0) {
            PicField f;
            if (!fld_GetPicField(&f)) continue;
            char none = 0;
            n = pic_ConvertValue(&f, &none, 0, 'p', nullptr, 0);
            if (n < 0) n = 0;
        }
        fld_SetNum(FN_DATA_LENGTH, n);
    }
    fld_ClearCurrent();
}

i16 gen_LayOutCurrent(i32* data_offset, i32* attr_offset)
{
    gen_ProgramLengths();
    if (cnv_ComputeDataLayout(*data_offset) != 0) return -1;
    i64 d = (i64)*data_offset + cnv_GetDataLength();
    if (cnv_ComputeAttrLayout(*attr_offset) != 0) return -1;
    i64 a = (i64)*attr_offset + cnv_GetAttrAreaLength();
    if (d > INT_MAX || a > INT_MAX) return -1;
    *data_offset = (i32)d;
    *attr_offset = (i32)a;
    return 0;
}

// Name sharing for the panels that ask for it (generator bits 4 and 8).
static void gen_ShareNames(bool on)
{
    if (!on) {
        cnv_SetLayoutOutputs(nullptr, 0, nullptr, nullptr, nullptr, 0);
        std::vector<char>().swap(s_shareNames);
        std::vector<i32>().swap(s_shareData);
        std::vector<i32>().swap(s_shareAttr);
        std::vector<i16>().swap(s_shareOcc);
        return;
    }
    s_shareNames.assign(GEN_SHARE_NAMES, 0);
    s_shareData.assign(GEN_SHARE_ENTRIES, 0);
    s_shareAttr.assign(GEN_SHARE_ENTRIES, 0);
    s_shareOcc.assign(GEN_SHARE_ENTRIES, 0);
    cnv_SetLayoutOutputs(s_shareNames.data(), GEN_SHARE_NAMES, s_shareData.data(), s_shareAttr.data(),
                         s_shareOcc.data(), GEN_SHARE_ENTRIES);
}

// Lays out the panel, its toolbar panel and its subpanels with running
// offsets. With `write_back` the toolbar panel and the subpanels go back to
// the panel file; without it nothing is written. False on overflow.
static bool gen_LayOutAll(bool write_back)
{
    const u8 share = pnl_CurAttributes() ? pnl_CurAttributes()[71] & 0x0C : 0;
    if (share) gen_ShareNames(true);
    i32 d = 0, a = 1;
    bool ok = gen_LayOutCurrent(&d, &a) == 0;
    g_genHooks.ReloadPanelDef();
    const u8* c = gen_DefCharacter();
    if (ok && (u8)c[57] > ' ') {
        u8 saved = g_genRun.toolbar_write_back;
        if (!write_back) g_genRun.toolbar_write_back = 0;
        if (g_genHooks.SwitchToolbar('t') == 0) {
            g_genHooks.ReloadPanelDef();
            ok = gen_LayOutCurrent(&d, &a) == 0;
            // An overflowed toolbar panel is not written back.
            if (!ok) g_genRun.toolbar_write_back = 0;
            g_genHooks.SwitchToolbar('b');
            g_genHooks.ReloadPanelDef();
        }
        if (!write_back) g_genRun.toolbar_write_back = saved;
    }
    if (ok && (gen_DefCharacter()[68] & 0x80))
        ok = gen_WalkSubpanels(0, 1, &d, &a, write_back) == 0;
    if (share) gen_ShareNames(false);
    return ok;
}

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

i16 gen_ReadTemplateLine(void*, char* buf, i32 cap)
{
    if (s_template == nullptr || cap < 2) return 0;
    return fgets(buf, cap, s_template) != nullptr ? 1 : 0;
}

// The template along the search path; a bare name not found there is also
// looked for beside the program, where the build puts the default template.
static FILE* gen_OpenTemplate(const char* name)
{
    i32 number = fio_OpenRuntimeFile(name, 0);
    FILE* f = number >= 0 ? sys_OpenStream(number, "rb") : nullptr;
    if (f != nullptr || strpbrk(name, "\\/:") != nullptr) return f;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    char* slash = strrchr(path, '\\');
    if (slash == nullptr || (size_t)(slash + 1 - path) + strlen(name) >= MAX_PATH) return nullptr;
    strcpy(slash + 1, name);
    number = fio_OpenRuntimeFile(path, 0);
    return number >= 0 ? sys_OpenStream(number, "rb") : nullptr;
}

static void gen_FillProgress(u8* work)
{
    memset(work, 0, GEN_PROGRESS_SIZE);
    const i16 table[6] = {38, 40, 122, 6, 2, 100};
    wr_i16(work + 2, table[0]);
    for (int k = 1; k < 6; ++k) wr_i16(work + 2 + 2 * k, table[k]);
    memcpy(work + 80, "$genpanl", 8);
    work[182] = 'n';
    work[208] = 'y';
    memset(work + GEN_PROGRESS_NAME, ' ', 12);
    memcpy(work + GEN_PROGRESS_COUNT, "0000", 4);
}

i32 gen_GeneratePanel(u8* def, u8* work, u8* menu, i32 menu_size)
{
    assert(def != nullptr && work != nullptr);
    g_gen.def = def;
    g_gen.def_size = GEN_DEF_SIZE;
    g_gen.menu = menu;
    g_gen.menu_size = menu != nullptr ? menu_size : 0;
    g_gen.out = work + GEN_OUT_AT;
    g_gen.out_cap = GEN_WORK_SIZE - GEN_OUT_AT;
    g_genRun.work = work;
    if (g_cgHooks.SurfaceDesignOff) g_cgHooks.SurfaceDesignOff();
    gen_FillProgress(work);
    if (g_cgHooks.ActivateSurface) g_cgHooks.ActivateSurface();
    if (g_cgHooks.SetSurfaceByte) g_cgHooks.SetSurfaceByte('y');

    s_template = gen_OpenTemplate(g_genRun.template_name);
    if (s_template == nullptr) {
        g_genHooks.ShowMessage("Cannot open template file", g_genRun.template_name, 's', 'o');
        gen_EndRun();
        return GEN_RUN_FAILED;
    }
    g_genHooks.ReloadPanelDef();

    // A panel with a toolbar panel or subpanels is laid out once without
    // writing anything, so that an overflow leaves the panel file as it
    // was; then again for real.
    bool ok = gen_LayOutAll(false);
    const u8* c = gen_DefCharacter();
    if (ok && ((u8)c[57] > ' ' || (c[68] & 0x80))) ok = gen_LayOutAll(true);
    g_genHooks.ReloadPanelDef();
    if (!ok) {
        g_genHooks.ShowMessage("Exceeds 32k limit", "Program length", 's', 'o');
        gen_EndRun();
        return GEN_RUN_OVERFLOW;
    }

    bool container = (gen_DefCharacter()[68] & 0x80) != 0;
    gen_BeginPanel(container && wl_HasCurrent() ? wl_CurId() : 0);
    g_gen.subpanel_depth = 0;
    g_gen.reader = gen_ReadTemplateLine;
    g_gen.reader_context = nullptr;
    i32 result = gen_RunBlock(1);
    if (g_cgHooks.SetDesignWindowAttrs) g_cgHooks.SetDesignWindowAttrs();
    gen_EndRun();
    return result < 0 ? GEN_RUN_FAILED : 0;
}

void gen_EndRun()
{
    if (s_template != nullptr) {
        fclose(s_template);
        s_template = nullptr;
    }
    if (g_gen.out_file != nullptr) {
        fclose(g_gen.out_file);
        g_gen.out_file = nullptr;
    }
    if (g_cgHooks.ActivateSurface) g_cgHooks.ActivateSurface();
    if (g_cgHooks.SetSurfaceByte) g_cgHooks.SetSurfaceByte(0);
    gen_ShareNames(false);
    gen_FreeSlots();
    g_gen.slot = 0;
}

void gen_ShowProgress()
{
    u8* work = g_genRun.work;
    if (work == nullptr) return;
    const char* base = g_gen.out_name;
    for (const char* p = g_gen.out_name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    size_t n = strlen(base);
    if (n > 12) base += n - 12, n = 12;
    memset(work + GEN_PROGRESS_NAME, ' ', 12);
    memcpy(work + GEN_PROGRESS_NAME, base, n);
    char digits[8];
    snprintf(digits, sizeof digits, "%04d", (int)(g_gen.line_count < 0 ? 0 : g_gen.line_count % 10000));
    memcpy(work + GEN_PROGRESS_COUNT, digits, 4);
}

// ---------------------------------------------------------------------------
// Subpanels
// ---------------------------------------------------------------------------

// Opens a window for the subpanel and loads it there. 0 opened (the depth
// grows), -1 when the window or the panel cannot be had.
static i16 gen_OpenSubpanel(const char* name)
{
    i16 previous = wl_HasCurrent() ? wl_CurId() : 0;
    if (gen_OpenListWindow(name) != 0) {
        if (previous) wl_Select(previous);
        return -1;
    }
    u8 nb[10];
    gen_NameBlock(nb, name);
    i32 r = api_Call(2, nb);
    if (r != PNL_LOADED && r != PNL_SWAPPED) {
        u8 none[2] = {};
        api_Call(12, none);
        if (previous) wl_Select(previous);
        gen_ReloadForWindow();
        return -1;
    }
    s_previousWindow[g_gen.subpanel_depth] = previous;
    ++g_gen.subpanel_depth;
    gen_ReloadForWindow();
    if (g_gen.subpanel_depth < 2 && g_cgHooks.SetDesignWindowAttrs) g_cgHooks.SetDesignWindowAttrs();
    return 0;
}

static void gen_CloseSubpanel()
{
    assert(g_gen.subpanel_depth > 0);
    u8 none[2] = {};
    api_Call(12, none);
    --g_gen.subpanel_depth;
    i16 previous = s_previousWindow[g_gen.subpanel_depth];
    if (previous) wl_Select(previous);
    if (wl_HasCurrent()) {
        u8 nb[10];
        gen_NameBlock(nb, reinterpret_cast<const char*>(wl_CurOptions() + WO_WINDOW_NAME));
        api_Call(15, nb);
        char panel[8];
        memcpy(panel, wl_CurOptions() + WO_PANEL_NAME, 8);
        pnl_Load(panel);
    }
    gen_ReloadForWindow();
    if (g_gen.subpanel_depth < 2 && g_cgHooks.SetDesignWindowAttrs) g_cgHooks.SetDesignWindowAttrs();
}

// The toolbar block inside a subpanel: the subpanel's toolbar panel is
// loaded into a window "tbarwind" of its own and the block runs on it with
// the write flag; the subpanel's window, panel and definition are current
// again afterwards. Without a toolbar panel, or when it cannot be loaded,
// the block is consumed with writing off.
i32 gen_SubpanelToolbarBlock(i16 write)
{
    char toolbar[8];
    memcpy(toolbar, gen_DefCharacter() + 57, 8);
    i16 previous = wl_HasCurrent() ? wl_CurId() : 0;
    bool named = false;
    for (char ch : toolbar) named = named || (u8)ch > ' ';
    if (!named || gen_OpenListWindow("tbarwind") != 0) {
        if (named && previous) wl_Select(previous);
        return gen_RunBlock(0);
    }
    u8 nb[10];
    gen_NameBlock(nb, toolbar);
    i32 r = api_Call(2, nb);
    bool loaded = r == PNL_LOADED || r == PNL_SWAPPED;
    std::vector<u8> saved(g_gen.def, g_gen.def + GEN_DEF_SIZE);
    i32 result = 0;
    if (loaded) {
        memcpy(gen_DefCharacter(), toolbar, 8);
        g_genHooks.ReloadPanelDef();
        result = gen_RunBlock(write ? 1 : 0);
    }
    u8 none[2] = {};
    api_Call(12, none);
    if (previous) wl_Select(previous);
    if (wl_HasCurrent()) {
        char panel[8];
        memcpy(panel, wl_CurOptions() + WO_PANEL_NAME, 8);
        pnl_Load(panel);
    }
    memcpy(g_gen.def, saved.data(), GEN_DEF_SIZE);
    if (!loaded) result = gen_RunBlock(0);
    return result;
}

struct GenSubpanel {
    char name[8];
    u8 kind;
};

// The panels that the container fields of the current panel show.
static std::vector<GenSubpanel> gen_ContainerFields()
{
    std::vector<GenSubpanel> list;
    i32 len = fld_SectionLength();
    for (i32 at = 0;;) {
        i16 rl = fld_SelectAtOffset(len, at);
        if (rl <= 0) break;
        at += rl;
        if (!fld_HasCurrent() || fld_CurIsOccurrence() || fld_Chr(FC_CONTROL_TYPE) != FK_SUBWINDOW) continue;
        i16 n = 0;
        const u8* v = fld_GetText(FTXT_VALUE, &n);
        if (v == nullptr || n <= 0) continue;
        GenSubpanel s;
        memset(s.name, ' ', 8);
        memcpy(s.name, v, n < 8 ? n : 8);
        for (char& ch : s.name)
            if (ch == 0) ch = ' ';
        if ((u8)s.name[0] <= ' ') continue;
        s.kind = fld_Chr(FC_USAGE_OPTION);
        list.push_back(s);
    }
    fld_ClearCurrent();
    return list;
}

static bool gen_OnPath(const char* name)
{
    for (i32 k = 0; k < s_pathLen; ++k)
        if (memcmp(s_path[k], name, 8) == 0) return true;
    return false;
}

i32 gen_WalkSubpanels(i16 write, i16 mode, i32* data_offset, i32* attr_offset, bool write_back)
{
    char parent[8];
    memcpy(parent, gen_DefCharacter(), 8);
    const bool root = s_pathLen == 0;
    if (root) memcpy(s_path[s_pathLen++], parent, 8);
    memcpy(g_gen.parent_name, parent, 8);
    g_gen.grid_built = 0;
    i32 result = 0;
    for (const GenSubpanel& s : gen_ContainerFields()) {
        // A subpanel that shows a panel of its own path would walk for ever.
        if (gen_OnPath(s.name) || s_pathLen > GEN_SUBPANEL_DEPTH_MAX) continue;
        g_gen.sub_kind = s.kind;
        if (gen_OpenSubpanel(s.name) != 0) continue;
        memcpy(s_path[s_pathLen++], s.name, 8);
        i32 r = 0;
        if (mode == 0) {
            gen_RewindSlot();
            r = gen_RunBlock(write ? 1 : 0);
            gen_RewindSlot();
        } else {
            r = gen_LayOutCurrent(data_offset, attr_offset);
            if (r == 0 && write_back) {
                u8 none[2] = {};
                api_Call(22, none);
            }
        }
        if (r == 0) r = gen_WalkSubpanels(write, mode, data_offset, attr_offset, write_back);
        --s_pathLen;
        gen_CloseSubpanel();
        memcpy(g_gen.parent_name, parent, 8);
        if (r < 0) {
            result = -1;
            break;
        }
    }
    g_gen.sub_kind = 0;
    g_gen.grid_built = 0;
    if (root) s_pathLen = 0;
    return result;
}

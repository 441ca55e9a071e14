// Menu definitions through the menu codes: loading from the panel file,
// items put, inserted, deleted and got, merging from longer and shorter
// caller layouts, writing back (checked by the independent panel file
// checker), releasing, accelerators, and the records that are refused.
#include "runtime/store/menu.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/scroll.h"
#include "runtime/store/winlist.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"

// ---------------------------------------------------------------------------
// Records

using ptk::N8;

struct Item {
    i16 id;
    i16 parent;
    i16 key;
    char kind;
    char state;
    std::string text2;  // the text the menu shows
    std::string text1 = "";
};

// An item layout: the three item parts and the two texts.
struct Layout {
    i16 ip1 = 6, ip2 = 2, ip3 = 14, t1 = 4, t2 = 10;
    i16 Size() const { return (i16)(ip1 + ip2 + ip3); }
};

// Writes an item in `layout` at `at` (parts cut to the layout).
static void PutItem(u8* at, const Item& it, const Layout& l)
{
    u8 p1[6];
    wr_i16(p1, it.id);
    wr_i16(p1 + 2, it.parent);
    wr_i16(p1 + 4, it.key);
    memcpy(at, p1, l.ip1 < 6 ? l.ip1 : 6);
    u8 p2[2] = {(u8)it.kind, (u8)it.state};
    memcpy(at + l.ip1, p2, l.ip2 < 2 ? l.ip2 : 2);
    u8* texts = at + l.ip1 + l.ip2;
    std::string t1 = it.text1, t2 = it.text2;
    t1.resize(l.t1, ' ');
    t2.resize(l.t2, ' ');
    memcpy(texts, t1.data(), l.t1);
    memcpy(texts + l.t1, t2.data(), l.t2);
}

// A menu record as the panel file stores it (the object from +16).
enum : i32 { kAllItems = INT32_MIN };  // the stored count is the number of items

static std::vector<u8> StoredMenu(const std::string& name, const std::vector<Item>& items, i32 count = kAllItems,
                                  i16 spare_items = 0, Layout l = Layout())
{
    i32 area = (i32)(items.size() + spare_items) * l.Size();
    std::vector<u8> r(44 + area, 0);
    wr_i16(&r[0], (i16)r.size());
    wr_i16(&r[2], -1);
    wr_i16(&r[4], (i16)(r.size() - 4));
    const i16 table[9] = {18, 2, 18, (i16)area, l.ip1, l.ip2, l.ip3, l.t1, l.t2};
    for (int k = 0; k < 9; ++k) wr_i16(&r[6 + 2 * k], table[k]);
    wr_i16(&r[24], count != kAllItems ? (i16)count : (i16)items.size());
    memcpy(&r[26], N8(name).data(), 8);
    for (size_t i = 0; i < items.size(); ++i) PutItem(&r[44 + i * l.Size()], items[i], l);
    return r;
}

// A caller's menu record (codes 17 and 38): return field, a table of 9
// entries, part 1 (p1 bytes), part 2 (p2 bytes), the item area.
static std::vector<u8> CallerMenu(const std::string& name, const std::vector<Item>& items, Layout l = Layout(),
                                  i16 p1 = 2, i16 p2 = 18, i32 area = -1)
{
    if (area < 0) area = (i32)items.size() * l.Size();
    std::vector<u8> b(20 + p1 + p2 + area, 0);
    const i16 table[9] = {18, p1, p2, (i16)area, l.ip1, l.ip2, l.ip3, l.t1, l.t2};
    for (int k = 0; k < 9; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    wr_i16(&b[20], (i16)items.size());
    memcpy(&b[20 + p1], N8(name).data(), 8);
    for (size_t i = 0; i < items.size() && (i32)((i + 1) * l.Size()) <= area; ++i)
        PutItem(&b[20 + p1 + p2 + i * l.Size()], items[i], l);
    return b;
}

// A caller's item record (codes 46, 47, 51, 52): return field, table {12,
// p1, p2, p3, t1, t2}, then the parts; the texts stand in part 3.
static std::vector<u8> ItemBlock(const Item& it, i16 p1 = 6, i16 p2 = 2, i16 t1 = 4, i16 t2 = 10, i16 p3 = -1)
{
    if (p3 < 0) p3 = (i16)(t1 + t2);
    std::vector<u8> b(14 + p1 + p2 + (p3 > t1 + t2 ? p3 : t1 + t2), 0);
    const i16 table[6] = {12, p1, p2, p3, t1, t2};
    for (int k = 0; k < 6; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    Layout l;
    l.ip1 = p1;
    l.ip2 = p2;
    l.ip3 = p3;
    l.t1 = t1;
    l.t2 = t2;
    PutItem(&b[14], it, l);
    return b;
}

// The standard test menu.
//   1 File (s): 11 Open, 12 Recent (s): 121, 122; 13 Exit
//   2 Edit (s): 21 Copy, 22 Paste
//   3 Help
static std::vector<Item> SampleItems()
{
    return {
        {1, 0, 0, 's', ' ', "~File"},      {11, 1, 271, ' ', ' ', "Open"}, {12, 1, 0, 's', ' ', "Recent"},
        {121, 12, 0, ' ', ' ', "One"},     {122, 12, 0, ' ', ' ', "Two"},  {13, 1, 0, ' ', ' ', "Exit"},
        {2, 0, 0, 's', ' ', "~Edit"},      {21, 2, 0, ' ', ' ', "Copy"},   {22, 2, 0, ' ', ' ', "Paste"},
        {3, 0, 0, ' ', ' ', "Help"},
    };
}

// ---------------------------------------------------------------------------
// Reading the current window's menu

static std::vector<Item> MenuItems()
{
    std::vector<Item> out;
    if (mnu_SelectCurrent() != 0) return out;
    MenuLayout l = mnu_CurLayout();
    for (i32 i = 0; i < mnu_ItemCount(); ++i) {
        const u8* it = mnu_ItemAt(i * l.item_size);
        Item m;
        m.id = rd_i16(it);
        m.parent = rd_i16(it + 2);
        m.key = rd_i16(it + 4);
        m.kind = (char)it[l.item_part1];
        m.state = (char)it[l.item_part1 + 1];
        m.text1.assign((const char*)it + l.item_part1 + l.item_part2, l.text1);
        m.text2.assign((const char*)it + l.item_part1 + l.item_part2 + l.text1, l.text2);
        out.push_back(m);
    }
    return out;
}

static std::vector<i16> Ids()
{
    std::vector<i16> ids;
    for (const Item& m : MenuItems()) ids.push_back(m.id);
    return ids;
}

static std::vector<i16> Parents()
{
    std::vector<i16> p;
    for (const Item& m : MenuItems()) p.push_back(m.parent);
    return p;
}

static std::string Padded(const std::string& s, size_t n)
{
    std::string r = s;
    r.resize(n, ' ');
    return r;
}

// Every menu object, whoever owns it.
static int MenuObjects()
{
    int n = 0;
    for (u8* p = mem_Next(nullptr); p != nullptr; p = mem_Next(p))
        if (rd_i16(p + 14) == MOK_MENU) ++n;
    return n;
}

static i16 Call(i16 code, u8* block)
{
    return (i16)api_Dispatch(&code, block);
}

static i16 Call(i16 code, std::vector<u8>& block) { return Call(code, block.data()); }

static i16 LoadMenu(const std::string& name)
{
    u8 b[10] = {};
    memcpy(b + 2, N8(name).data(), 8);
    return Call(25, b);
}

// ---------------------------------------------------------------------------
// Fixture: a panel file and one window kept in the list only


static void Reset()
{
    mnu_ReleaseAll();
    wl_Reset();
    pnl_Reset();
    mem_FreeAll();
}

class Menu : public testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        Reset();
        path = tk_TempDir("menu") + "menus.pan";
        DeleteFileA(path.c_str());
        std::vector<u8> b = ptk::OpenFileBlock(path, "w ");
        ASSERT_EQ(pf_Create(b.data()), 0);
        OpenWindow("MAIN", 1);
    }

    void TearDown() override
    {
        Reset();
        DeleteFileA(path.c_str());
    }

    // A window in the list only (show letter 'y'), made current.
    static void OpenWindow(const std::string& name, i16 id)
    {
        u8 block[WE_HEAD] = {};
        wr_i16(block + WE_TABLE, WE_TABLE_SIZE);
        wr_i16(block + WE_STATE_LEN, WS_SIZE);
        wr_i16(block + WE_OPTIONS_LEN, WO_SIZE);
        wr_i16(block + WE_STATE + WS_ID, id);
        memcpy(block + WE_OPTIONS + WO_WINDOW_NAME, N8(name).data(), 8);
        block[WE_OPTIONS + WO_SHOW] = 'y';
        ASSERT_EQ(wl_StoreDef(block), 0);
        ASSERT_EQ(wl_CurId(), id);
    }

    void WriteRecord(const std::string& name, const std::vector<u8>& record)
    {
        ASSERT_EQ(pf_Write(N8(name).c_str(), record.data(), (i32)record.size()), 0);
    }

    // The sample menu, written to the file and loaded for the window.
    void LoadSample()
    {
        WriteRecord("MAINMENU", StoredMenu("MAINMENU", SampleItems()));
        ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    }

    // The stored record of the current window's menu (object from +16).
    static std::vector<u8> ObjectRecord()
    {
        EXPECT_EQ(mnu_SelectCurrent(), 0);
        u8* object = mnu_Current();
        if (object == nullptr) return {};
        return std::vector<u8>(object + 16, object + rd_i32(object));
    }
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(Menu, LoadAttachesTheMenuToTheWindow)
{
    LoadSample();
    ASSERT_EQ(mnu_SelectCurrent(), 0);
    u8* object = mnu_Current();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(rd_i16(object + 4), 1);
    EXPECT_EQ(std::string((char*)object + 6, 8), "MAINMENU");
    EXPECT_EQ(rd_i16(object + 14), -1);
    EXPECT_EQ(rd_i32(object), 16 + 44 + 10 * 22);
    EXPECT_EQ(object[50], 1);  // the Windows menu is to be built
    EXPECT_EQ(rd_i16(wl_CurState() + WS_MENU_MARK), -1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_MENU_NAME, 8), "MAINMENU");
    EXPECT_EQ(Ids(), (std::vector<i16>{1, 11, 12, 121, 122, 13, 2, 21, 22, 3}));
    EXPECT_EQ(MenuItems()[1].text2, Padded("Open", 10));
    EXPECT_EQ(MenuItems()[1].key, 271);

    // Loading it again uses the window's own object.
    ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_EQ(MenuObjects(), 1);
}

TEST_F(Menu, RecordsThatAreNoMenusAreRefused)
{
    struct Case {
        const char* what;
        std::vector<u8> record;
    };
    std::vector<Case> cases;
    std::vector<u8> good = StoredMenu("X", SampleItems());
    {
        std::vector<u8> r = good;
        wr_i16(&r[2], 12);  // a panel's entry count, not the -1 mark
        cases.push_back({"panel mark", r});
    }
    {
        std::vector<u8> r = good;
        wr_i16(&r[6], 10);  // a table without the item layout
        cases.push_back({"short table", r});
    }
    {
        std::vector<u8> r = good;
        wr_i16(&r[6], 19);
        cases.push_back({"odd table", r});
    }
    {
        std::vector<u8> r = good;
        wr_i16(&r[12], 400);  // an item area beyond the record
        cases.push_back({"items beyond the record", r});
    }
    {
        std::vector<u8> r = good;
        wr_i16(&r[8], -2);
        cases.push_back({"negative part", r});
    }
    {
        std::vector<u8> r = good;
        wr_i16(&r[14], 4);  // item part 1 without the key code
        cases.push_back({"short item part 1", r});
    }
    {
        std::vector<u8> r = good;
        wr_i16(&r[20], 12);  // texts longer than part 3
        cases.push_back({"texts beyond part 3", r});
    }
    {
        std::vector<u8> r(30, 0);
        wr_i16(&r[2], -1);
        cases.push_back({"nothing but a mark", r});
    }
    for (const Case& c : cases) {
        WriteRecord("BADMENU", c.record);
        EXPECT_EQ(LoadMenu("BADMENU"), 1) << c.what;
        EXPECT_EQ(MenuObjects(), 0) << c.what;
        EXPECT_EQ(rd_i16(wl_CurState() + WS_MENU_MARK), 0) << c.what;
    }
    EXPECT_EQ(LoadMenu("ABSENT"), 1);
    EXPECT_EQ(LoadMenu(""), 1);
    EXPECT_EQ(MenuObjects(), 0);
}

// A record whose table claims more than the record holds is refused without
// a byte read beyond the record: each record ends at a page that cannot be
// read.
TEST_F(Menu, LayoutCheckReadsNothingBeyondTheRecord)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const i32 page = (i32)si.dwPageSize;
    u8* pages = (u8*)VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));

    std::vector<u8> good = StoredMenu("X", SampleItems());
    struct Case {
        const char* what;
        std::vector<u8> record;  // from the length-table record on
        i16 result;
    } cases[] = {
        {"whole menu", std::vector<u8>(good.begin() + 4, good.end()), 0},
        {"table of 9 in 4 bytes", {0, 0, 18, 0}, 1},
        {"table of 9 in 10 bytes", {0, 0, 18, 0, 2, 0, 18, 0, 0, 0}, 1},
        {"huge table", {0, 0, 0xFE, 0x7F, 2, 0, 18, 0}, 1},
    };
    for (const Case& c : cases) {
        u8* at = pages + page - c.record.size();
        memcpy(at, c.record.data(), c.record.size());
        MenuLayout l;
        EXPECT_EQ(mnu_CheckLayout(at, (i32)c.record.size(), &l), c.result) << c.what;
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(Menu, ItemCountsBeyondTheItemAreaAreCut)
{
    struct Case {
        i16 stored_count;
        i16 spare;
        i16 count;
    } cases[] = {{200, 0, 3}, {4, 0, 3}, {-5, 0, 0}, {2, 1, 2}, {9, 2, 5}};
    std::vector<Item> three = {{1, 0, 0, ' ', ' ', "A"}, {2, 0, 0, ' ', ' ', "B"}, {3, 0, 0, ' ', ' ', "C"}};
    for (const Case& c : cases) {
        Reset();
        std::vector<u8> b = ptk::OpenFileBlock(path, "w ");
        ASSERT_EQ(pf_Open(b.data()), 0);
        OpenWindow("MAIN", 1);
        WriteRecord("COUNTED", StoredMenu("COUNTED", three, c.stored_count, c.spare));
        ASSERT_EQ(LoadMenu("COUNTED"), 0) << c.stored_count;
        EXPECT_EQ(mnu_ItemCount(), c.count) << c.stored_count;
        EXPECT_EQ(rd_i16(mnu_Current() + 40), c.count) << c.stored_count;  // repaired in the object

        // Code 38 hands out that many, and a new item goes behind them.
        std::vector<u8> out = CallerMenu("COUNTED", {}, Layout(), 2, 18, 10 * 22);
        wr_i16(&out[20], 77);
        ASSERT_EQ(Call(38, out), 0);
        EXPECT_EQ(rd_i16(&out[20]), c.count) << c.stored_count;
        std::vector<u8> add = ItemBlock({50, 0, 0, ' ', ' ', "New"});
        ASSERT_EQ(Call(46, add), 0);
        std::vector<i16> ids = Ids();
        ASSERT_EQ((i32)ids.size(), c.count + 1) << c.stored_count;
        EXPECT_EQ(ids.back(), 50) << c.stored_count;
    }
}

TEST_F(Menu, SecondWindowCopiesTheFirstWindowsMenu)
{
    LoadSample();
    std::vector<u8> first = ObjectRecord();
    // The record is gone from the file: the copy cannot come from there.
    ASSERT_EQ(pf_Delete(N8("MAINMENU").c_str()), 0);
    OpenWindow("SECOND", 2);
    ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_EQ(MenuObjects(), 2);
    ASSERT_EQ(mnu_SelectCurrent(), 0);
    EXPECT_EQ(rd_i16(mnu_Current() + 4), 2);
    EXPECT_EQ(ObjectRecord(), first);

    // Each window changes its own copy.
    std::vector<u8> del = ItemBlock({1, 0, 0, 0, 0, ""});
    ASSERT_EQ(Call(52, del), 0);
    EXPECT_EQ(Ids(), (std::vector<i16>{2, 21, 22, 3}));
    ASSERT_EQ(wl_Select(1), 0);
    EXPECT_EQ(Ids().size(), 10u);
}

// A record held in the caller-buffer layout (kind -3) gives a menu object of
// the window's own; one that is no menu is refused.
TEST_F(Menu, LoadTakesARecordFromACallerBufferObject)
{
    struct Case {
        const char* name;
        bool menu_mark;
        i16 result;
    } cases[] = {{"BUFMENU", true, 0}, {"BUFPANEL", false, 1}};
    for (const Case& c : cases) {
        std::vector<u8> record = StoredMenu(c.name, SampleItems());
        if (!c.menu_mark) wr_i16(&record[2], 12);
        u8* buffer = mem_Alloc((i32)record.size() + 16);
        ASSERT_NE(buffer, nullptr);
        wr_i16(buffer + 4, 7);  // owned by a window that is not current
        memcpy(buffer + 6, N8(c.name).data(), 8);
        wr_i16(buffer + 14, MOK_CALLER_PANEL);
        memcpy(buffer + 16, record.data(), record.size());
        EXPECT_EQ(LoadMenu(c.name), c.result) << c.name;
        EXPECT_EQ(mnu_FindObject(1, N8(c.name).c_str()) != nullptr, c.result == 0) << c.name;
    }
    ASSERT_EQ(mnu_SelectCurrent(), 0);
    EXPECT_EQ(Ids(), (std::vector<i16>{1, 11, 12, 121, 122, 13, 2, 21, 22, 3}));
    EXPECT_EQ(MenuItems()[3].text2, Padded("One", 10));
}

TEST_F(Menu, AWindowInAParentFrameWorksOnTheFramesMenu)
{
    WriteRecord("MAINMENU", StoredMenu("MAINMENU", SampleItems()));
    OpenWindow("CHILD", 2);
    wr_i16(wl_CurState() + WS_PARENT, 1);
    wr_i16(wl_CurState() + WS_FRAME_MARK, 5);  // lives in window 1's frame
    ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_EQ(wl_CurId(), 2);  // the child is current again
    EXPECT_NE(mnu_FindObject(1, N8("MAINMENU").c_str()), nullptr);
    EXPECT_EQ(mnu_FindObject(2, N8("MAINMENU").c_str()), nullptr);
    std::vector<u8> del = ItemBlock({1, 0, 0, 0, 0, ""});
    ASSERT_EQ(Call(52, del), 0);
    EXPECT_EQ(wl_CurId(), 2);
    ASSERT_EQ(wl_Select(1), 0);
    EXPECT_EQ(Ids(), (std::vector<i16>{2, 21, 22, 3}));

    // A window detached from its frame (mark -1) has a menu of its own.
    ASSERT_EQ(wl_Select(2), 0);
    wr_i16(wl_CurState() + WS_FRAME_MARK, -1);
    ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_NE(mnu_FindObject(2, N8("MAINMENU").c_str()), nullptr);
}

// ---------------------------------------------------------------------------
// Single items

TEST_F(Menu, PutReplacesOrAddsBehindTheParentsLastDescendant)
{
    LoadSample();
    struct Case {
        const char* what;
        Item item;
        std::vector<i16> ids;
    } cases[] = {
        {"replace in place", {11, 1, 0, ' ', ' ', "Open..."}, {1, 11, 12, 121, 122, 13, 2, 21, 22, 3}},
        {"into a submenu of two", {23, 2, 0, ' ', ' ', "Cut"}, {1, 11, 12, 121, 122, 13, 2, 21, 22, 23, 3}},
        {"into a nested submenu", {123, 12, 0, ' ', ' ', "Three"},
         {1, 11, 12, 121, 122, 123, 13, 2, 21, 22, 23, 3}},
        {"behind a sibling's family", {14, 1, 0, ' ', ' ', "Quit"},
         {1, 11, 12, 121, 122, 123, 13, 14, 2, 21, 22, 23, 3}},
        {"top level", {4, 0, 0, ' ', ' ', "Window"}, {1, 11, 12, 121, 122, 123, 13, 14, 2, 21, 22, 23, 3, 4}},
        {"unknown parent", {99, 77, 0, ' ', ' ', "Lost"},
         {1, 11, 12, 121, 122, 123, 13, 14, 2, 21, 22, 23, 3, 4, 99}},
    };
    for (const Case& c : cases) {
        i32 before = rd_i32(mnu_Current());
        size_t count = Ids().size();
        std::vector<u8> b = ItemBlock(c.item);
        ASSERT_EQ(Call(46, b), 0) << c.what;
        EXPECT_EQ(Ids(), c.ids) << c.what;
        bool added = c.ids.size() > count;
        EXPECT_EQ(rd_i32(mnu_Current()), before + (added ? 22 : 0)) << c.what;
        EXPECT_EQ(rd_i16(mnu_Current() + 16), rd_i32(mnu_Current()) - 16) << c.what;
        EXPECT_EQ(rd_i16(mnu_Current() + 20), rd_i32(mnu_Current()) - 20) << c.what;
        EXPECT_EQ(rd_i16(mnu_Current() + 28), (i16)(c.ids.size() * 22)) << c.what;
        for (const Item& m : MenuItems()) {
            if (m.id == c.item.id) {
                EXPECT_EQ(m.text2, Padded(c.item.text2, 10)) << c.what;
            }
        }
    }
    std::vector<Item> items = MenuItems();
    EXPECT_EQ(items[1].text2, Padded("Open...", 10));
    EXPECT_EQ(items[1].parent, 1);
}

TEST_F(Menu, PutCutsAndBlankFillsByTheCopyRule)
{
    LoadSample();
    // A caller with a short part 1 (id and parent only) and long texts: the
    // key code stays, the texts are cut to the menu's lengths.
    Item it = {11, 1, 999, 'o', 'c', "Open a file now", "FILEX"};
    std::vector<u8> b = ItemBlock(it, 4, 2, 6, 16);
    ASSERT_EQ(Call(46, b), 0);
    Item m = MenuItems()[1];
    EXPECT_EQ(m.key, 271);
    EXPECT_EQ(m.kind, 'o');
    EXPECT_EQ(m.state, 'c');
    EXPECT_EQ(m.text1, "FILE");
    EXPECT_EQ(m.text2, "Open a fil");
    EXPECT_EQ(mnu_CommandItemIsKindO(11), 1);
    EXPECT_EQ(mnu_CommandItemIsKindO(12), 0);

    // Short texts are blank-filled, not left with the old characters.
    std::vector<u8> shorter = ItemBlock({11, 1, 271, ' ', ' ', "Op", "F"}, 6, 2, 1, 2);
    ASSERT_EQ(Call(46, shorter), 0);
    m = MenuItems()[1];
    EXPECT_EQ(m.text1, Padded("F", 4));
    EXPECT_EQ(m.text2, Padded("Op", 10));

    // Texts given without text lengths are read in the menu's own layout.
    std::vector<u8> plain = ItemBlock({11, 1, 271, ' ', ' ', "Plain", "ab"}, 6, 2, 0, 0, 14);
    PutItem(&plain[14], {11, 1, 271, ' ', ' ', "Plain", "ab"}, Layout());
    ASSERT_EQ(Call(46, plain), 0);
    m = MenuItems()[1];
    EXPECT_EQ(m.text1, Padded("ab", 4));
    EXPECT_EQ(m.text2, Padded("Plain", 10));
}

TEST_F(Menu, InsertGoesInFrontWithThatItemsParent)
{
    LoadSample();
    // The item id 50 goes in front of item 13 (named in its parent field).
    std::vector<u8> b = ItemBlock({50, 13, 0, ' ', ' ', "Save"});
    ASSERT_EQ(Call(51, b), 0);
    EXPECT_EQ(Ids(), (std::vector<i16>{1, 11, 12, 121, 122, 50, 13, 2, 21, 22, 3}));
    EXPECT_EQ(Parents()[5], 1);
    EXPECT_EQ(MenuItems()[5].text2, Padded("Save", 10));

    // In front of a top-level item: top level.
    std::vector<u8> top = ItemBlock({60, 2, 0, 's', ' ', "View"});
    ASSERT_EQ(Call(51, top), 0);
    EXPECT_EQ(Ids(), (std::vector<i16>{1, 11, 12, 121, 122, 50, 13, 60, 2, 21, 22, 3}));
    EXPECT_EQ(Parents()[7], 0);

    // Nothing to insert in front of.
    std::vector<u8> none = ItemBlock({70, 999, 0, ' ', ' ', "X"});
    EXPECT_EQ(Call(51, none), 1);
    EXPECT_EQ(Ids().size(), 12u);
    std::vector<u8> short_part = ItemBlock({70, 13, 0, ' ', ' ', "X"}, 2);  // no parent field
    EXPECT_EQ(Call(51, short_part), 1);
}

TEST_F(Menu, DeleteTakesEveryItemBeneath)
{
    LoadSample();
    struct Case {
        i16 id;
        i16 result;
        std::vector<i16> ids;
    } cases[] = {
        {12, 0, {1, 11, 13, 2, 21, 22, 3}},
        {999, 1, {1, 11, 13, 2, 21, 22, 3}},
        {3, 0, {1, 11, 13, 2, 21, 22}},
        {2, 0, {1, 11, 13}},
        {1, 0, {}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        i32 before = rd_i32(mnu_Current());
        size_t count = Ids().size();
        std::vector<u8> b = ItemBlock({c.id, 0, 0, 0, 0, ""});
        EXPECT_EQ(Call(52, b), c.result) << c.id;
        EXPECT_EQ(Ids(), c.ids) << c.id;
        EXPECT_EQ(rd_i16(mnu_Current() + 40), (i16)c.ids.size()) << c.id;
        EXPECT_EQ(rd_i32(mnu_Current()), before - (i32)(count - c.ids.size()) * 22) << c.id;
        EXPECT_EQ(rd_i16(mnu_Current() + 16), rd_i32(mnu_Current()) - 16) << c.id;
    }
}

TEST_F(Menu, GetItemCopiesByTheCopyRule)
{
    LoadSample();
    // Texts by their lengths: cut to the caller's, parts cut to the smaller.
    std::vector<u8> b = ItemBlock({11, 0, 0, 0, 0, ""}, 4, 1, 2, 3);
    memset(&b[14 + 4], '#', b.size() - 18);
    ASSERT_EQ(Call(47, b), 0);
    EXPECT_EQ(rd_i16(&b[14]), 11);
    EXPECT_EQ(rd_i16(&b[16]), 1);
    EXPECT_EQ(b[18], ' ');                                  // kind
    EXPECT_EQ(std::string((char*)&b[19], 2), "  ");         // text 1 (blank in the sample)
    EXPECT_EQ(std::string((char*)&b[21], 3), "Ope");        // text 2

    // Longer caller texts: what the menu holds, the rest as the caller left it.
    std::vector<u8> wide = ItemBlock({12, 0, 0, 0, 0, ""}, 8, 2, 6, 14);
    memset(&wide[14 + 6], '#', wide.size() - 20);
    ASSERT_EQ(Call(47, wide), 0);
    EXPECT_EQ(rd_i16(&wide[14 + 4]), 0);      // the key code of item 12
    EXPECT_EQ(std::string((char*)&wide[20], 2), "##");     // beyond the menu's part 1
    EXPECT_EQ(wide[22], 's');
    EXPECT_EQ(std::string((char*)&wide[24], 6), "    ##");
    EXPECT_EQ(std::string((char*)&wide[30], 14), "Recent    ####");

    // The whole text part when the caller states no text lengths; a larger
    // text part length takes the menu's.
    std::vector<u8> whole = ItemBlock({121, 0, 0, 0, 0, ""}, 6, 2, 0, 0, 20);
    memset(&whole[22], '#', 20);
    ASSERT_EQ(Call(47, whole), 0);
    EXPECT_EQ(rd_i16(&whole[8]), 14);
    EXPECT_EQ(std::string((char*)&whole[22], 20), "    One       ######");

    // Texts behind part 2 when there is no part 3.
    std::vector<u8> behind = ItemBlock({122, 0, 0, 0, 0, ""}, 6, 2, 4, 10, 0);
    ASSERT_EQ(Call(47, behind), 0);
    EXPECT_EQ(std::string((char*)&behind[26], 10), Padded("Two", 10));

    std::vector<u8> absent = ItemBlock({404, 0, 0, 0, 0, ""});
    EXPECT_EQ(Call(47, absent), 1);
}

TEST_F(Menu, GetAllItemsInTheMenusOrTheCallersLayout)
{
    LoadSample();
    // No item layout given: the area as one block, and the caller learns the
    // menu's layout and area length.
    Layout none;
    none.ip1 = none.ip2 = none.ip3 = none.t1 = none.t2 = 0;
    std::vector<u8> b = CallerMenu("", {}, none, 2, 18, 500);
    ASSERT_EQ(Call(38, b), 0);
    EXPECT_EQ(rd_i16(&b[20]), 10);
    EXPECT_EQ(std::string((char*)&b[22], 8), "MAINMENU");
    EXPECT_EQ(rd_i16(&b[8]), 220);
    const i16 layout[5] = {6, 2, 14, 4, 10};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(rd_i16(&b[10 + 2 * k]), layout[k]) << k;
    std::vector<u8> record = ObjectRecord();
    EXPECT_EQ(std::vector<u8>(b.begin() + 40, b.begin() + 260),
              std::vector<u8>(record.begin() + 44, record.end()));

    // A caller layout: item by item as long as a whole caller item fits.
    Layout mine;
    mine.ip1 = 4;
    mine.ip2 = 2;
    mine.ip3 = 8;
    mine.t1 = 2;
    mine.t2 = 6;
    std::vector<u8> c = CallerMenu("", {}, mine, 2, 10, 3 * 14 + 10);
    memset(&c[32], '#', 3 * 14 + 10);
    ASSERT_EQ(Call(38, c), 0);
    EXPECT_EQ(std::string((char*)&c[22], 8), "MAINMENU");
    const u8* area = &c[32];
    EXPECT_EQ(rd_i16(area), 1);
    EXPECT_EQ(rd_i16(area + 14), 11);
    EXPECT_EQ(rd_i16(area + 16), 1);
    EXPECT_EQ(std::string((char*)area + 14 + 6, 8), "  Open  ");
    EXPECT_EQ(rd_i16(area + 28), 12);
    EXPECT_EQ(std::string((char*)area + 42, 10), "##########");  // no room for a fourth
    EXPECT_EQ(rd_i16(&c[8]), 3 * 14 + 10);                        // the caller's lengths stay
}

// ---------------------------------------------------------------------------
// Merging

TEST_F(Menu, MergeMakesANewMenuFromTheCallersRecord)
{
    Layout l;
    l.ip3 = 26;
    l.t1 = 6;
    l.t2 = 20;
    std::vector<Item> items = {{5, 0, 0, 's', ' ', "Tools"}, {51, 5, 300, ' ', 'g', "Options"}};
    std::vector<u8> b = CallerMenu("TOOLS", items, l, 2, 18, 2 * 34 + 1);
    ASSERT_EQ(Call(17, b), 0);
    ASSERT_EQ(mnu_SelectCurrent(), 0);
    u8* object = mnu_Current();
    EXPECT_EQ(rd_i32(object), 70 + 76);  // the area rounded up to even, + 76
    EXPECT_EQ(rd_i16(object + 28), 70);
    EXPECT_EQ(rd_i16(object + 16), 70 + 60);
    EXPECT_EQ(rd_i16(object + 18), -1);
    EXPECT_EQ(Ids(), (std::vector<i16>{5, 51}));
    EXPECT_EQ(MenuItems()[1].text2, Padded("Options", 20));
    EXPECT_EQ(rd_i16(wl_CurState() + WS_MENU_MARK), -1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_MENU_NAME, 8), "TOOLS   ");
    EXPECT_EQ(object[50], 1);
    EXPECT_EQ(mnu_FindAccelerator(300), 0);  // greyed

    std::vector<u8> bad = CallerMenu("TOOLS", items, l);
    wr_i16(&bad[2], 10);
    EXPECT_EQ(Call(17, bad), 1);
    std::vector<u8> nameless = CallerMenu("", items, l);
    EXPECT_EQ(Call(17, nameless), 1);
    EXPECT_EQ(MenuObjects(), 1);
}

TEST_F(Menu, MergeGrowsForLongerLayoutsAndKeepsTheRoomForShorter)
{
    LoadSample();
    i32 length = rd_i32(mnu_Current());

    // Longer: part 2 of 23 bytes (24 with rounding), longer texts, 12 items.
    Layout wide;
    wide.ip3 = 30;
    wide.t1 = 10;
    wide.t2 = 20;
    std::vector<Item> many;
    for (i16 i = 1; i <= 12; ++i) many.push_back({i, 0, 0, ' ', ' ', "Item " + std::to_string(i), "T"});
    std::vector<u8> b = CallerMenu("MAINMENU", many, wide, 2, 23);
    ASSERT_EQ(Call(17, b), 0);
    u8* object = mnu_Current();
    i32 area = 12 * 38;
    EXPECT_EQ(rd_i16(object + 26), 24);    // part 2
    EXPECT_EQ(rd_i16(object + 28), area);  // item area
    EXPECT_EQ(rd_i32(object), length + 6 + (area - 220));
    EXPECT_EQ(rd_i16(object + 16), rd_i32(object) - 16);
    EXPECT_EQ(rd_i16(object + 20), rd_i32(object) - 20);
    EXPECT_EQ(rd_i16(object + 36), 10);  // the caller's layout
    EXPECT_EQ(rd_i16(object + 38), 20);
    EXPECT_EQ(Ids().size(), 12u);
    EXPECT_EQ(MenuItems()[11].text2, Padded("Item 12", 20));
    EXPECT_EQ(MenuItems()[11].text1, Padded("T", 10));
    EXPECT_EQ(MenuObjects(), 1);

    // Shorter: two items in the sample layout; nothing shrinks.
    length = rd_i32(mnu_Current());
    std::vector<u8> s = CallerMenu("MAINMENU", {{7, 0, 0, ' ', ' ', "Seven"}, {8, 0, 0, ' ', ' ', "Eight"}});
    ASSERT_EQ(Call(17, s), 0);
    object = mnu_Current();
    EXPECT_EQ(rd_i32(object), length);
    EXPECT_EQ(rd_i16(object + 28), area);
    EXPECT_EQ(Ids(), (std::vector<i16>{7, 8}));
    EXPECT_EQ(MenuItems()[1].text2, Padded("Eight", 10));

    // Items still go in and out after the merges.
    std::vector<u8> add = ItemBlock({9, 0, 0, ' ', ' ', "Nine"});
    ASSERT_EQ(Call(46, add), 0);
    EXPECT_EQ(Ids(), (std::vector<i16>{7, 8, 9}));
}

// ---------------------------------------------------------------------------
// Writing, releasing, accelerators

TEST_F(Menu, WriteStoresTheMenuAndAReloadGivesTheSameBytes)
{
    LoadSample();
    std::vector<u8> add = ItemBlock({23, 2, 0, ' ', ' ', "Cut"});
    ASSERT_EQ(Call(46, add), 0);
    std::vector<u8> written = ObjectRecord();
    u8 none[2] = {};
    ASSERT_EQ(Call(26, none), 0);

    PfCheckReport report = pfc_CheckFile(path.c_str());
    EXPECT_TRUE(report.ok) << pfc_Describe(report);
    const PfCheckRecord* rec = pfc_FindRecord(report, "MAINMENU");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->length, written.size());

    // Released and loaded again from the file: the same record.
    ASSERT_EQ(Call(55, none), 0);
    EXPECT_EQ(MenuObjects(), 0);
    ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_EQ(ObjectRecord(), written);
    EXPECT_EQ(Ids(), (std::vector<i16>{1, 11, 12, 121, 122, 13, 2, 21, 22, 23, 3}));
}

TEST_F(Menu, WriteReportsAFileThatRefuses)
{
    LoadSample();
    u8 none[2] = {};
    // No menu: nothing to write.
    OpenWindow("OTHER", 2);
    EXPECT_EQ(Call(26, none), 0);
    ASSERT_EQ(wl_Select(1), 0);
    // A file opened for reading only refuses the write, and says so.
    while (pf_Close() != -1) {
    }
    std::vector<u8> b = ptk::OpenFileBlock(path, "  ");
    ASSERT_EQ(pf_Open(b.data()), 0);
    EXPECT_EQ(Call(26, none), 1);
    // No file at all.
    while (pf_Close() != -1) {
    }
    EXPECT_EQ(Call(26, none), 1);
}

TEST_F(Menu, ReleaseFreesTheMenuAndClearsTheWindow)
{
    LoadSample();
    wl_CurOptions()[WO_FLAGS28] = WO28_MENU_ACCELERATORS | WO28_TEXT_OPTION_10;
    u8 none[2] = {};
    ASSERT_EQ(Call(55, none), 0);
    EXPECT_EQ(MenuObjects(), 0);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_MENU_MARK), 0);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_MENU_NAME, 8), std::string(8, '\0'));
    EXPECT_EQ(wl_CurOptions()[WO_FLAGS28], WO28_TEXT_OPTION_10);
    EXPECT_EQ(mnu_Current(), nullptr);
    EXPECT_EQ(Call(55, none), 0);  // nothing left to release
}

TEST_F(Menu, WithoutAMenuTheItemCodesAnswerOne)
{
    std::vector<u8> item = ItemBlock({11, 1, 0, ' ', ' ', "Open"});
    std::vector<u8> record = CallerMenu("", {}, Layout(), 2, 18, 100);
    for (i16 code : {46, 47, 51, 52}) EXPECT_EQ(Call(code, item), 1) << code;
    EXPECT_EQ(Call(38, record), 1);
    EXPECT_EQ(mnu_FindAccelerator(271), 0);
    EXPECT_EQ(mnu_ItemPosition(11), -1);
    EXPECT_EQ(mnu_CommandItemIsKindO(11), 0);
}

TEST_F(Menu, MalformedBlocksAnswerOne)
{
    LoadSample();
    struct Case {
        const char* what;
        std::vector<u8> block;
    };
    std::vector<Case> cases;
    std::vector<u8> item = ItemBlock({40, 0, 0, ' ', ' ', "New"});
    {
        std::vector<u8> b = item;
        wr_i16(&b[2], 7);
        cases.push_back({"odd table", b});
    }
    {
        std::vector<u8> b = item;
        wr_i16(&b[4], -6);
        cases.push_back({"negative part", b});
    }
    {
        std::vector<u8> b = item;
        wr_i16(&b[4], 1);
        cases.push_back({"no room for the id", b});
    }
    {
        std::vector<u8> b = item;
        wr_i16(&b[2], 0);
        cases.push_back({"no table", b});
    }
    for (const Case& c : cases) {
        for (i16 code : {46, 47, 51, 52}) {
            std::vector<u8> b = c.block;
            EXPECT_EQ(Call(code, b), 1) << c.what << " code " << code;
        }
    }
    for (i16 code : {17, 25, 38, 46, 47, 51, 52}) EXPECT_EQ(Call(code, nullptr), 1) << code;
    EXPECT_EQ(Ids().size(), 10u);
}

TEST_F(Menu, AcceleratorsPassOverGreyedAndSubmenuItems)
{
    std::vector<Item> items = {
        {1, 0, 500, 's', ' ', "Sub"},
        {11, 1, 500, ' ', 'g', "Greyed"},
        {12, 1, 500, ' ', (char)('g' | 0x80), "Marked"},  // the high bit is not part of the state
        {13, 1, 500, ' ', ' ', "Live"},
        {14, 1, 500, ' ', ' ', "Later"},
        {15, 1, 501, ' ', 'c', "Checked"},
    };
    WriteRecord("KEYS", StoredMenu("KEYS", items));
    ASSERT_EQ(LoadMenu("KEYS"), 0);
    EXPECT_EQ(mnu_FindAccelerator(500), 13);
    EXPECT_EQ(mnu_FindAccelerator(501), 15);
    EXPECT_EQ(mnu_FindAccelerator(502), 0);
    EXPECT_EQ(mnu_FindAccelerator(0), 0);
    EXPECT_EQ(mnu_ItemPosition(14), 4 * 22);
    EXPECT_EQ(mnu_ItemPosition(16), -1);
}

TEST_F(Menu, TextsGoOutInOemAndComeInAsAnsiWhenAsked)
{
    // OEM 0x81 is a u with diaeresis; find its ANSI code the way Windows
    // converts it.
    char oem = (char)0x81, ansi = 0;
    OemToCharBuffA(&oem, &ansi, 1);
    ASSERT_NE((u8)ansi, 0x81u);
    SetEnvironmentVariableA("WTNIBM", "1");
    cfg_ForgetRuntimeSettings();
    LoadSample();
    std::vector<u8> b = ItemBlock({11, 1, 0, ' ', ' ', std::string("M") + oem + "nu", std::string(1, oem)});
    ASSERT_EQ(Call(46, b), 0);
    Item m = MenuItems()[1];
    EXPECT_EQ(m.text2, Padded(std::string("M") + ansi + "nu", 10));
    EXPECT_EQ((u8)m.text1[0], 0x81u);  // text 1 is taken as it is

    std::vector<u8> out = ItemBlock({11, 0, 0, 0, 0, ""});
    ASSERT_EQ(Call(47, out), 0);
    EXPECT_EQ((u8)out[14 + 8 + 4 + 1], 0x81u);
    SetEnvironmentVariableA("WTNIBM", nullptr);
    cfg_ForgetRuntimeSettings();
}

TEST_F(Menu, WithoutAWindowTheDefaultWindowIsOpened)
{
    WriteRecord("MAINMENU", StoredMenu("MAINMENU", SampleItems()));
    Reset();
    std::vector<u8> b = ptk::OpenFileBlock(path, "w ");
    ASSERT_EQ(pf_Open(b.data()), 0);
    ASSERT_EQ(wl_Count(), 0);
    ASSERT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_EQ(wl_Count(), 1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_WINDOW_NAME, 8), "MAINMENU");
    EXPECT_EQ(Ids().size(), 10u);

    // A merge opens a menu window.
    Reset();
    std::vector<u8> m = CallerMenu("TOOLS", {{5, 0, 0, ' ', ' ', "Tools"}});
    ASSERT_EQ(Call(17, m), 0);
    EXPECT_EQ(wl_Count(), 1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_WINDOW_NAME, 8), "TOOLS   ");
    EXPECT_EQ(wl_CurOptions()[WO_TYPE], 'm');
    EXPECT_EQ(Ids(), (std::vector<i16>{5}));
}

TEST_F(Menu, FullObjectTableAnswersThree)
{
    LoadSample();
    WriteRecord("OTHER", StoredMenu("OTHER", SampleItems()));
    std::vector<u8*> filler;
    for (u8* p = mem_Alloc(16); p != nullptr; p = mem_Alloc(16)) filler.push_back(p);
    EXPECT_EQ(LoadMenu("OTHER"), 3);          // from the file
    std::vector<u8> m = CallerMenu("NEWMENU", {{5, 0, 0, ' ', ' ', "Tools"}});
    EXPECT_EQ(Call(17, m), 3);                // a new menu
    OpenWindow("SECOND", 2);
    EXPECT_EQ(LoadMenu("MAINMENU"), 3);       // a copy of window 1's
    for (u8* p : filler) mem_Free(p);
    // Nothing was left half done: the file is not held, and the loads work.
    EXPECT_EQ(LoadMenu("MAINMENU"), 0);
    EXPECT_EQ(LoadMenu("OTHER"), 0);
    EXPECT_EQ(MenuObjects(), 3);
}

TEST_F(Menu, EndOfRunStartsClean)
{
    LoadSample();
    ASSERT_NE(mnu_Current(), nullptr);
    ASSERT_EQ(Call(16, nullptr), 0);
    EXPECT_EQ(mnu_Current(), nullptr);
    EXPECT_EQ(mnu_ItemCount(), 0);
    EXPECT_EQ(mnu_ItemAt(0), nullptr);
    EXPECT_EQ(MenuObjects(), 0);
}

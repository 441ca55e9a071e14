// Putting, getting and deleting fields through codes 7, 8 and 36 on a panel
// loaded with code 2: screen order, free ids, parts that grow and never
// shrink, older caller layouts, occurrence records, untrusted blocks, display
// lengths taken from the Format, and the field sections checked after every
// step.
#include "runtime/fields/fieldput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/rtsettings.h"

using namespace ftk;

class FieldPut : public FieldPanel {};

static Def At(i16 row, i16 column, const std::string& value = "")
{
    Def d;
    d.row = row;
    d.column = column;
    d.text[FTXT_VALUE - 1] = value;
    return d;
}

// The bytes of the current panel object.
static std::vector<u8> ObjectBytes()
{
    u8* o = pnl_Current();
    return std::vector<u8>(o, o + rd_i32(o));
}

TEST_F(FieldPut, IdZeroTakesTheLowestFreeIdAndRecordsStayInScreenOrder)
{
    LoadEmpty();
    struct Step {
        i16 row, column;
        i16 id;                    // the id the put must give
        std::vector<i16> records;  // record ids in section order afterwards
    } steps[] = {
        {5, 1, 1, {1}},
        {2, 10, 2, {2, 1}},
        {2, 1, 3, {3, 2, 1}},
        {2, 10, 4, {3, 2, 4, 1}},  // same cell: behind the one already there
        {9, 0, 5, {3, 2, 4, 1, 5}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        ASSERT_EQ(Put(At(s.row, s.column)), 0);
        EXPECT_EQ(fld_CurId(), s.id);
        EXPECT_EQ(RecordIds(), s.records);
        EXPECT_EQ(IdList(), s.records);
        EXPECT_SECTIONS_OK();
    }
    EXPECT_EQ(TabOrder(), (std::vector<i16>{3, 2, 4, 1, 5}));
    EXPECT_EQ(fld_OffsetTableIds(), 5);
}

TEST_F(FieldPut, AFieldPutAfterDeletingThreeOfFiveGetsIdThreeAndInheritsNothing)
{
    LoadEmpty();
    for (i16 k = 1; k <= 5; ++k) {
        Def d = At(k, 1, "old" + std::to_string(k));
        d.text[FTXT_USER_DATA - 1] = "user" + std::to_string(k);
        ASSERT_EQ(Put(d), 0);
    }
    // Field 3 is shown, selected and has an override entry of its own.
    *pnl_CurStateByte(3) = FSB_SHOWN | FSB_SELECTED | FSB_PENDING;
    {
        u8* area = pnl_CurConverseArea();
        i32 list_at = pnl_Selection().override_list - pnl_Selection().converse_area;
        ASSERT_EQ(fld_ResizeConverseArea(list_at, 20), 0);
        area = pnl_CurConverseArea();
        u8* e = pnl_CurOverrideList();
        wr_i16(e, 20);
        wr_i16(e + OVR_KEY, 3);
        wr_i16(e + OVR_OCCURRENCE, 1);
        e[OVR_FLAGS] = OVF_VALUE;
        memcpy(e + OVR_VALUE, "pending-3 ", 10);
        wr_i16(area + PCA_OVERRIDE_LENGTH_OFS, 20);
    }
    EXPECT_SECTIONS_OK();

    ASSERT_EQ(Delete(3), 0);
    EXPECT_EQ(RecordIds(), (std::vector<i16>{1, 2, 4, 5}));
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), 0);
    EXPECT_FALSE(fld_HasCurrent());
    EXPECT_SECTIONS_OK();
    EXPECT_EQ(Get(3).result, 1);

    ASSERT_EQ(Put(At(3, 1, "new")), 0);
    EXPECT_EQ(fld_CurId(), 3);
    EXPECT_EQ(*pnl_CurStateByte(3), 0);
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), 0);
    Got g = Get(3);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "new");
    EXPECT_EQ(g.def.text[FTXT_USER_DATA - 1], "");
    EXPECT_EQ(g.def.tab, 3);
    i16 len = 0;
    char source = 'x';
    const u8* value = fld_GetCurrentValue(&len, &source);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), len), "new");
    EXPECT_SECTIONS_OK();

    // The last id leaves no unused entries behind it.
    ASSERT_EQ(Delete(5), 0);
    EXPECT_EQ(fld_OffsetTableIds(), 4);
    EXPECT_SECTIONS_OK();
    EXPECT_EQ(Delete(5), 0);  // code 36 answers 0 for an id no field has
}

TEST_F(FieldPut, PartsGrowToTheCallersAndNeverShrink)
{
    LoadEmpty();
    Def d = At(1, 1, "a value of some length");
    d.name = "CUSTOMER";
    d.text[FTXT_FORMAT - 1] = "X(22)";
    ASSERT_EQ(Put(d), 0);
    std::vector<u8> first = RawRecord(1);
    ASSERT_EQ(rd_i16(&first[0]), 158 + 28);
    EXPECT_SECTIONS_OK();

    // Shorter texts and a caller character part of 30 bytes: the texts part
    // stays as long, the character part keeps its bytes beyond 30.
    Def shorter = At(1, 1, "v");
    shorter.id = 1;
    shorter.kind = 'p';  // beyond the caller's 30 bytes: not taken
    shorter.character = 30;
    shorter.name = "RENAMED";
    ASSERT_EQ(Put(shorter), 0);
    std::vector<u8> second = RawRecord(1);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(rd_i16(&second[2 + 6]), 28);  // texts part
    Got g = Get(1);
    EXPECT_EQ(g.def.name, "RENAMED");
    EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "v");
    EXPECT_EQ(g.def.text[FTXT_FORMAT - 1], "");
    EXPECT_EQ(g.def.kind, ' ');
    EXPECT_EQ(g.def.texts_part, 28);
    EXPECT_SECTIONS_OK();

    // An odd texts part grows the record to the next even length.
    Def longer = At(1, 1, std::string(41, 'z'));
    longer.id = 1;
    longer.texts_part = 41;
    ASSERT_EQ(Put(longer), 0);
    EXPECT_EQ(rd_i16(&RawRecord(1)[2 + 6]), 42);
    EXPECT_EQ(rd_i16(&RawRecord(1)[0]), 158 + 42);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, AnOldCallerLayoutRoundTripsWhatItKnowsAndMisalignsNothing)
{
    LoadEmpty();
    // A caller of the older layout: a 20-byte table (texts 1 to 6) and a
    // 44-byte numeric part.
    Def old = At(4, 2, "VALUE");
    old.table = 20;
    old.numeric = 44;
    old.name = "OLDFIELD";
    old.text[FTXT_FORMAT - 1] = "X(5)";
    old.text[FTXT_CAPTION - 1] = "Cap";
    old.text[FTXT_DISCRETE - 1] = "yn";
    ASSERT_EQ(Put(old), 0);
    std::vector<u8> r = RawRecord(1);
    // The record has the current layout all the same.
    EXPECT_EQ(rd_i16(&r[2]), 30);
    EXPECT_EQ(rd_i16(&r[4]), 52);
    EXPECT_EQ(rd_i16(&r[6]), 74);
    EXPECT_EQ(rd_i16(&r[2 + 26]), -1);
    EXPECT_EQ(rd_i16(&r[2 + 28]), 44);
    EXPECT_SECTIONS_OK();

    for (int table : {20, 30}) {
        SCOPED_TRACE(table);
        Got g = Get(1, table, table == 20 ? 44 : 52);
        ASSERT_EQ(g.result, 0);
        EXPECT_EQ(g.def.name, "OLDFIELD");
        EXPECT_EQ(g.def.row, 4);
        EXPECT_EQ(g.def.text[FTXT_FORMAT - 1], "X(5)");
        EXPECT_EQ(g.def.text[FTXT_CAPTION - 1], "Cap");
        EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "VALUE");
        EXPECT_EQ(g.def.text[FTXT_DISCRETE - 1], "yn");
        EXPECT_EQ(g.def.texts_part, 14);
    }

    // A current caller adds the texts 7 to 9; an old caller's later put
    // replaces texts 1 to 6 and leaves them where they belong.
    Def full = old;
    full.id = 1;
    full.table = 30;
    full.numeric = 52;
    full.text[FTXT_MESSAGE - 1] = "message";
    full.text[FTXT_USER_DATA - 1] = "userdata";
    full.text[FTXT_HELP_KEYWORD - 1] = "help";
    ASSERT_EQ(Put(full), 0);
    Def again = old;
    again.id = 1;
    again.text[FTXT_VALUE - 1] = "A MUCH LONGER VALUE";
    ASSERT_EQ(Put(again), 0);
    Got g = Get(1);
    EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "A MUCH LONGER VALUE");
    EXPECT_EQ(g.def.text[FTXT_DISCRETE - 1], "yn");
    EXPECT_EQ(g.def.text[FTXT_MESSAGE - 1], "message");
    EXPECT_EQ(g.def.text[FTXT_USER_DATA - 1], "userdata");
    EXPECT_EQ(g.def.text[FTXT_HELP_KEYWORD - 1], "help");
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, GetCopiesTextsOneByOneWhenTheCallerGivesTheirLengths)
{
    LoadEmpty();
    Def d = At(1, 1, "0123456789");
    d.text[FTXT_FORMAT - 1] = "9(10)";
    d.text[FTXT_HELP_KEYWORD - 1] = "KEYWORD";
    ASSERT_EQ(Put(d), 0);

    // Room for 4 characters of the Value and 3 of the help keyword only.
    Def ask;
    ask.id = 1;
    ask.text[FTXT_VALUE - 1] = "....";
    ask.text[FTXT_HELP_KEYWORD - 1] = "###";
    std::vector<u8> b = Block(ask);
    ASSERT_EQ(api_Call(8, b.data()), 0);
    Def got = Decode(b);
    EXPECT_EQ(got.text[FTXT_VALUE - 1], "0123");
    EXPECT_EQ(got.text[FTXT_HELP_KEYWORD - 1], "KEY");
    EXPECT_EQ(got.text[FTXT_FORMAT - 1], "");  // the caller asked for no room there
    EXPECT_EQ(got.texts_part, 8);

    // A texts part too small for the whole: the single lengths follow what
    // was copied, so they never run past the caller's texts.
    Got g = Get(1, 30, 52, 74, 12);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(g.def.texts_part, 12);
    EXPECT_EQ(g.def.text[FTXT_FORMAT - 1], "9(10)");
    EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "0123456");
    EXPECT_EQ(g.def.text[FTXT_HELP_KEYWORD - 1], "");
}

TEST_F(FieldPut, TextsAreKeptAsAnsiWhenAskedAndComeBackAsTheyWereGiven)
{
    for (const char* ibm : {(const char*)nullptr, "1"}) {
        SCOPED_TRACE(ibm ? ibm : "no conversion");
        SetEnvironmentVariableA("WTNIBM", ibm);
        cfg_ForgetRuntimeSettings();
        LoadEmpty(ibm ? "CONVERTS" : "PLAIN");
        Def d = At(1, 1);
        for (int k = 0; k < FTXT_COUNT; ++k) d.text[k] = std::string("\x81\x84\x94\xE1 t") + (char)('1' + k);
        ASSERT_EQ(Put(d), 0);
        Got g = Get(1);
        for (int k = 0; k < FTXT_COUNT; ++k) {
            SCOPED_TRACE(k + 1);
            EXPECT_EQ(g.def.text[k], d.text[k]);
            i16 len = 0;
            ASSERT_EQ(fld_SelectById(1), 0);
            const u8* stored = fld_GetText((i16)(k + 1), &len);
            std::string want = d.text[k];
            // The Class text names a library or class: never converted.
            if (ibm != nullptr && k + 1 != FTXT_CLASS)
                for (char& ch : want) ch = (char)pic_OemToAnsiChar((u8)ch);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored), len), want);
        }
    }
    SetEnvironmentVariableA("WTNIBM", nullptr);
    cfg_ForgetRuntimeSettings();
}

TEST_F(FieldPut, AnOccurrenceReadsBackItsOwnPositionAndItsMastersDefinition)
{
    LoadEmpty();
    Def master = At(3, 5, "master value");
    master.name = "AMOUNT";
    master.kind = 'e';
    master.repeat = 1;
    master.text[FTXT_FORMAT - 1] = "ZZ9";
    master.data_offset = 10;
    ASSERT_EQ(Put(master), 0);
    AddRepeatGroup(1, 0, 1, 3);

    Def occ;
    occ.occurrence = 2;
    occ.master = 1;
    occ.row = 4;
    occ.column = 5;
    occ.data_offset = 13;
    occ.table = 30;
    occ.numeric = 20;
    occ.character = 0;
    ASSERT_EQ(Put(occ), 0);
    i16 occ_id = fld_CurId();
    EXPECT_EQ(occ_id, 2);
    EXPECT_EQ(RawRecord(occ_id).size(), 26u);
    EXPECT_SECTIONS_OK();

    Got g = Get(occ_id);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(g.def.id, occ_id);
    EXPECT_EQ(g.def.occurrence, 2);
    EXPECT_EQ(g.def.master, 1);
    EXPECT_EQ(g.def.row, 4);
    EXPECT_EQ(g.def.data_offset, 13);
    EXPECT_EQ(g.def.tab, 2);
    EXPECT_EQ(g.def.name, "AMOUNT");
    EXPECT_EQ(g.def.kind, 'e');
    EXPECT_EQ(g.def.text[FTXT_FORMAT - 1], "ZZ9");
    EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "master value");

    // Deleting the master takes the occurrence with it.
    ASSERT_EQ(Put(At(9, 9)), 0);
    ASSERT_EQ(Delete(1), 0);
    EXPECT_EQ(RecordIds(), (std::vector<i16>{3}));
    EXPECT_EQ(Get(occ_id).result, 1);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, AnOccurrenceWithoutAProperMasterIsRefused)
{
    LoadEmpty();
    ASSERT_EQ(Put(At(1, 1)), 0);
    Def occ;
    occ.occurrence = 2;
    occ.master = 1;
    occ.row = 2;
    occ.numeric = 20;
    ASSERT_EQ(Put(occ), 0);  // id 2, an occurrence of 1
    std::vector<u8> before = ObjectBytes();

    struct Case {
        const char* what;
        i16 master;
    } cases[] = {{"no such master", 9}, {"no master at all", 0}, {"an occurrence as master", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Def bad = occ;
        bad.master = c.master;
        EXPECT_EQ(Put(bad), 1);
        EXPECT_EQ(ObjectBytes(), before);
    }
    // A put may not turn a field into an occurrence or back.
    Def turn = occ;
    turn.id = 1;
    EXPECT_EQ(Put(turn), 1);
    Def back = At(2, 1);
    back.id = 2;
    EXPECT_EQ(Put(back), 1);
    EXPECT_EQ(ObjectBytes(), before);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, MalformedBlocksAndIdsOutOfRangeAnswerOneAndChangeNothing)
{
    LoadEmpty();
    ASSERT_EQ(Put(At(1, 1, "keep")), 0);
    std::vector<u8> before = ObjectBytes();

    auto block = [](void (*change)(std::vector<u8>&)) {
        Def d = At(2, 2, "text");
        d.text[FTXT_CAPTION - 1] = "cap";
        std::vector<u8> b = Block(d);
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<u8> b;
        bool get_fails = true;
    } cases[] = {
        {"odd table", block([](std::vector<u8>& b) { wr_i16(&b[2], 29); })},
        {"table without the texts entry", block([](std::vector<u8>& b) { wr_i16(&b[2], 6); })},
        {"negative numeric part", block([](std::vector<u8>& b) { wr_i16(&b[4], -52); })},
        {"numeric part without the id", block([](std::vector<u8>& b) { wr_i16(&b[4], 1); })},
        {"negative character part", block([](std::vector<u8>& b) { wr_i16(&b[6], -1); })},
        {"negative texts part", block([](std::vector<u8>& b) { wr_i16(&b[8], -8); })},
        {"negative single text", block([](std::vector<u8>& b) { wr_i16(&b[10], -3); })},
        {"texts longer than the texts part", block([](std::vector<u8>& b) { wr_i16(&b[8], 4); })},
        {"id -1", block([](std::vector<u8>& b) { wr_i16(&b[32], -1); }), false},  // a get of the current field
        {"id 5001", block([](std::vector<u8>& b) { wr_i16(&b[32], 5001); })},
        {"id -32768", block([](std::vector<u8>& b) { wr_i16(&b[32], -32768); })},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> copy = c.b;
        EXPECT_EQ(api_Call(7, c.b.data()), 1);
        EXPECT_EQ(ObjectBytes(), before);
        EXPECT_EQ(api_Call(8, copy.data()), c.get_fails ? 1 : 0);
        copy = c.b;
        EXPECT_EQ(api_Call(36, copy.data()), 1);
        EXPECT_EQ(ObjectBytes(), before);
    }
    EXPECT_EQ(api_Call(7, nullptr), 1);

    // A record that would pass 32767 bytes.
    Def huge = At(3, 3);
    huge.text[FTXT_VALUE - 1] = std::string(32700, 'x');
    EXPECT_EQ(Put(huge), 1);
    EXPECT_EQ(ObjectBytes(), before);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, GetFindsByIdByNameOrTheCurrentFieldAndLeavesTheSelectionAlone)
{
    LoadEmpty();
    Def a = At(1, 1, "first");
    a.name = "FIRST";
    Def b = At(2, 1, "second");
    b.name = "SECOND";
    ASSERT_EQ(Put(a), 0);
    ASSERT_EQ(Put(b), 0);
    ASSERT_EQ(fld_SelectById(1), 0);

    Def by_name;
    by_name.name = "SECOND";
    std::vector<u8> block = Block(by_name);
    wr_i16(&block[8], 100);
    block.resize(block.size() + 100, 0);
    ASSERT_EQ(api_Call(8, block.data()), 0);
    Def got = Decode(block);
    EXPECT_EQ(got.id, 2);  // the id comes back with the definition
    EXPECT_EQ(got.text[FTXT_VALUE - 1], "second");
    EXPECT_EQ(fld_CurId(), 1);

    Got current = Get(-1);
    ASSERT_EQ(current.result, 0);
    EXPECT_EQ(current.def.id, 1);

    Def nobody;
    nobody.name = "NOBODY";
    std::vector<u8> miss = Block(nobody);
    EXPECT_EQ(api_Call(8, miss.data()), 1);
    Def blank;
    std::vector<u8> blank_block = Block(blank);
    EXPECT_EQ(api_Call(8, blank_block.data()), 1);
    EXPECT_EQ(Get(7).result, 1);
    EXPECT_EQ(fld_CurId(), 1);

    fld_ClearCurrent();
    EXPECT_EQ(Get(-1).result, 1);
    EXPECT_EQ(Get(2).result, 0);
    EXPECT_FALSE(fld_HasCurrent());
}

TEST_F(FieldPut, AReplacedFieldMovesToItsPlaceOnScreen)
{
    LoadEmpty();
    for (i16 row : {1, 2, 3, 4}) ASSERT_EQ(Put(At(row, 1, "r" + std::to_string(row))), 0);
    struct Step {
        i16 id, row;
        std::vector<i16> records;
    } steps[] = {
        {1, 3, {2, 3, 1, 4}},  // later: behind the field already at row 3
        {4, 0, {4, 2, 3, 1}},
        {3, 3, {4, 2, 3, 1}},  // same cell as field 1, before it: stays
        {2, 9, {4, 3, 1, 2}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        Def d = At(s.row, 1, "moved");
        d.id = s.id;
        ASSERT_EQ(Put(d), 0);
        EXPECT_EQ(RecordIds(), s.records);
        EXPECT_EQ(IdList(), s.records);
        EXPECT_EQ(Get(s.id).def.row, s.row);
        EXPECT_SECTIONS_OK();
    }
    // The tab order keeps the visiting order it was given.
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1, 2, 3, 4}));
}

TEST_F(FieldPut, ThePutSettlesItemLengthsWindowedStaticsAndTheDataAreas)
{
    LoadEmpty();
    Def list = At(1, 1, "a b c");
    list.kind = 'l';
    list.data_offset = 100;
    list.data_length = 20;
    list.program_number = 7;
    ASSERT_EQ(Put(list), 0);
    Got g = Get(1);
    EXPECT_EQ(g.def.item_length, 1);
    u8* geometry = pnl_CurGeometry();
    EXPECT_EQ(rd_i16(geometry + 12), 120);  // program length
    EXPECT_EQ(rd_i16(geometry + 10), 7);    // program count

    Def stat = At(2, 1, "static");
    stat.extra = FXF_WINDOWED_STATIC;
    ASSERT_EQ(Put(stat), 0);
    EXPECT_EQ(Get(2).def.state, 'y');
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1}));

    Def distant = At(3, 1);
    distant.data_offset = -1;
    distant.data_offset32 = 70000;
    distant.data_length = 5;
    ASSERT_EQ(Put(distant), 0);
    geometry = pnl_CurGeometry();
    EXPECT_EQ(rd_i16(geometry + 12), -1);
    EXPECT_EQ(rd_i32(geometry + 40), 70005);
    EXPECT_SECTIONS_OK();

    // Deleting a field lowers the counts.
    ASSERT_EQ(Delete(1), 0);
    geometry = pnl_CurGeometry();
    EXPECT_EQ(rd_i16(geometry + 8), 2);
    EXPECT_EQ(rd_i16(geometry + 10), 6);
    EXPECT_SECTIONS_OK();
}

static i16 s_hookCalls[8];
static int s_hookCount = 0;
static i16 RecordFieldChanged(i16 mode)
{
    if (s_hookCount < 8) s_hookCalls[s_hookCount] = mode;
    ++s_hookCount;
    return 0;
}

TEST_F(FieldPut, TheFieldChangedHookHearsOfNewReplacedAndDeletedFields)
{
    LoadEmpty();
    EngineHooks hooks = {};
    hooks.FieldChanged = RecordFieldChanged;
    hook_Install(&hooks);
    s_hookCount = 0;
    ASSERT_EQ(Put(At(1, 1)), 0);
    Def again = At(1, 1);
    again.id = 1;
    ASSERT_EQ(Put(again), 0);
    ASSERT_EQ(Delete(1), 0);
    hook_Install(hook_Inert());
    ASSERT_EQ(s_hookCount, 3);
    EXPECT_EQ(s_hookCalls[0], 1);
    EXPECT_EQ(s_hookCalls[1], 0);
    EXPECT_EQ(s_hookCalls[2], 100);
}

TEST_F(FieldPut, ANewFieldCoversItsStateByteAndTheHelpWordIsReset)
{
    LoadEmpty();
    wr_i16(pnl_CurGeometry() + 18, 4);
    Def d = At(1, 1);
    d.id = 9;
    ASSERT_EQ(Put(d), 0);
    EXPECT_EQ(rd_i16(pnl_CurGeometry() + 18), 0);
    EXPECT_EQ(fld_OffsetTableIds(), 9);
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_STATE_COUNT_OFS), 9);
    ASSERT_NE(pnl_CurStateByte(9), nullptr);
    EXPECT_SECTIONS_OK();
    // Ids below it are free for id 0.
    ASSERT_EQ(Put(At(2, 1)), 0);
    EXPECT_EQ(fld_CurId(), 1);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, AStoredRecordOfLengthZeroEndsEveryWalk)
{
    LoadEmpty();
    for (i16 row : {1, 2, 3}) ASSERT_EQ(Put(At(row, 1)), 0);
    // The second record is damaged: its length word is 0.
    i32 at = fld_RecordOffsetOf(2);
    wr_i16(pnl_CurSection(PSEC_FIELDS) + at, 0);
    EXPECT_EQ(RecordIds(), (std::vector<i16>{1}));
    EXPECT_EQ(fld_SelectAtOffset(fld_SectionLength(), at), 0);
    EXPECT_EQ(fld_SelectById(2), -1);
    EXPECT_EQ(Get(1).result, 0);
    // The walks of put, renumbering and the tab search all end.
    Def d = At(5, 1);
    EXPECT_EQ(Put(d), 0);
    fld_RenumberFields();
    EXPECT_NE(fld_NextInTabOrder(1, -1), -1);
}

TEST_F(FieldPut, ADisplayLengthOfMinusOneBecomesTheLengthOfTheExpandedFormat)
{
    LoadEmpty();
    struct Case {
        const char* what;
        std::string format;
        i16 display_length;
        u8 type;
        char special;  // special_format
        char usage;
        i16 shown;     // display_length afterwards
    } cases[] = {
        {"repeat", "X(5)", -1, 0, 0, 0, 5},
        {"literals count", "9(3).99", -1, FDT_NUMERIC, 0, 0, 6},
        {"floating dollar", "$$$9.99", -1, FDT_NUMERIC, 0, 0, 7},
        {"trailing blanks", "X(10)   ", -1, 0, 0, 0, 10},
        {"at most 500", "X(600)", -1, 0, 0, 0, 500},
        {"special format: as it stands", "X(5)", -1, 0, 'y', 0, 4},
        {"multi-line", "X(40)", -1, 0, 0, 'm', 40},
        {"given length kept", "X(5)", 7, 0, 0, 0, 7},
        {"no format", "", -1, 0, 0, 0, -1},
    };
    i16 row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Def d = At(row++, 1);
        d.text[FTXT_FORMAT - 1] = c.format;
        d.display_length = c.display_length;
        d.data_type = c.type;
        d.usage = c.usage;
        std::vector<u8> b = Block(d);
        b[2 + d.table + d.numeric + FC_SPECIAL_FORMAT] = (u8)c.special;
        ASSERT_EQ(api_Call(7, b.data()), 0);
        i16 id = fld_CurId();
        EXPECT_EQ(fld_Num(FN_DISPLAY_LENGTH), c.shown);
        EXPECT_EQ(Get(id).def.display_length, c.shown);
        EXPECT_SECTIONS_OK();
    }

    // A replaced field is measured again by its new Format.
    Def again = At(1, 1);
    again.id = 1;
    again.text[FTXT_FORMAT - 1] = "XX-X(6)";
    again.display_length = -1;
    ASSERT_EQ(Put(again), 0);
    EXPECT_EQ(Get(1).def.display_length, 9);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldPut, AStoredRecordLongerThanItsPartsKeepsItsLengthOnAPut)
{
    // A record from a panel file may carry bytes beyond its parts. A put
    // that replaces it, in place or moving it, must not leave those bytes
    // behind as a record of their own.
    struct Case {
        const char* what;
        const char* panel;
        i16 row;  // the replacing put's row
    } cases[] = {
        {"in place", "SLACK1", 2},
        {"moved to the end", "SLACK2", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadEmpty(c.panel);
        for (i16 row : {1, 2, 3}) ASSERT_EQ(Put(At(row, 1, "abc")), 0);
        i32 at = fld_RecordOffsetOf(2);
        i16 rl = fld_RecordLengthAt(at);
        ASSERT_EQ(fld_ResizeSection(PSEC_FIELDS, at + rl, 10), 0);
        u8* r = pnl_CurSection(PSEC_FIELDS) + at;
        wr_i16(r, (i16)(rl + 10));
        memset(r + rl, 0x7F, 10);  // slack that reads as a record when stranded
        fld_RebuildOffsetTable();
        ASSERT_EQ(RecordIds(), (std::vector<i16>{1, 2, 3}));

        Def d = At(c.row, 1, "abc");
        d.id = 2;
        ASSERT_EQ(Put(d), 0);
        EXPECT_SECTIONS_OK();
        EXPECT_EQ(RecordIds().size(), 3u);
        EXPECT_EQ(Get(2).def.row, c.row);
        EXPECT_EQ(Get(3).result, 0);
    }
}

TEST_F(FieldPut, AReplacedFieldWithAControlKeepsItsMarksUnlessItMustBeMadeAnew)
{
    // A displayed field with a control: an unchanged look refreshes the
    // control in place, a changed one loses its control and is made anew at
    // the next display (displayed bit and bit 0x40 cleared), except with "No
    // delete on resize", whose control is moved and keeps its marks.
    struct Case {
        const char* what;
        char kind;
        u8 layout;
        i16 width, row;  // of the replacing put (the field: width 100, row 1)
        bool kept;
    } cases[] = {
        {"only a new value", 'p', 0, 100, 1, true},
        {"wider", 'p', 0, 120, 1, false},
        {"wider, no delete on resize", 'p', FLF_NO_DELETE_ON_RESIZE, 120, 1, true},
        {"moved, no delete on resize", 'p', FLF_NO_DELETE_ON_RESIZE, 100, 2, true},
        {"an image", 'i', 0, 100, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadEmpty(std::string("MARKS") + std::to_string(&c - cases));
        Def d = At(1, 1, "old");
        d.kind = c.kind;
        d.layout = c.layout;
        ASSERT_EQ(Put(d), 0);
        wr_i32(pnl_CurSection(PSEC_FIELDS) + fld_RecordOffsetOf(1) + 2 + 30 + FN_CONTROL_HANDLE, 0x1234);
        *pnl_CurStateByte(1) = FSB_SHOWN | FSB_STATE_G;
        Def again = d;
        again.id = 1;
        again.width = c.width;
        again.row = c.row;
        again.text[FTXT_VALUE - 1] = "new";
        ASSERT_EQ(Put(again), 0);
        // A control made anew is destroyed by the put: no second control
        // appears beside it at the next display.
        EXPECT_EQ(fld_Num32(FN_CONTROL_HANDLE), c.kept ? 0x1234 : 0);
        EXPECT_EQ(*pnl_CurStateByte(1), c.kept ? (u8)(FSB_SHOWN | FSB_STATE_G) : (u8)0);
        EXPECT_SECTIONS_OK();
    }
}

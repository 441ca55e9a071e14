// Field records and the current field: selection by id and its failures,
// occurrences with broken masters, the current field across growth of the
// panel, records of the older layout, the Value text (today's date for a
// date field), the current value with its code pages, its formatted form
// and its value entry, and the colour.
#include "runtime/fields/field.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldput.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/rtsettings.h"

using namespace ftk;

class Fields : public FieldPanel {
protected:
    void SetUp() override
    {
        FieldPanel::SetUp();
        LoadEmpty();
    }
};

static Def Named(i16 row, const std::string& name, const std::string& value = "")
{
    Def d;
    d.row = row;
    d.name = name;
    d.text[FTXT_VALUE - 1] = value;
    return d;
}

static Def Occurrence(i16 master, i16 number, i16 row)
{
    Def d;
    d.occurrence = number;
    d.master = master;
    d.row = row;
    d.numeric = 20;
    return d;
}

static std::string Str(const u8* p, i16 n) { return p ? std::string(reinterpret_cast<const char*>(p), n) : ""; }

// A text of the current field through one of the text getters.
static std::string Text(const u8* (*get)(i16*))
{
    i16 n = 0;
    const u8* p = get(&n);
    return Str(p, n);
}

static std::string CurrentValue(char* source)
{
    i16 n = 0;
    const u8* p = fld_GetCurrentValue(&n, source);
    return Str(p, n);
}

// The own numeric part of the record of `id`, to damage it on purpose.
static u8* RawOwn(i16 id)
{
    u8* r = pnl_CurSection(PSEC_FIELDS) + fld_RecordOffsetOf(id);
    return r + 2 + rd_i16(r + 2);
}

TEST_F(Fields, SelectionByIdFailsQuietlyForIdsThatNameNoRecord)
{
    for (i16 row = 1; row <= 3; ++row) ASSERT_EQ(Put(Named(row, "F" + std::to_string(row))), 0);
    ASSERT_EQ(fld_DeleteById(2), 0);
    // Field 3's entry names field 1's record.
    wr_i32(pnl_CurSection(PSEC_OFFSET_TABLE) + 8, 1);
    struct Case {
        const char* what;
        i16 id;
    } cases[] = {{"zero", 0}, {"negative", -1}, {"beyond the table", 4}, {"unused entry", 2},
                 {"entry names another record", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fld_SelectById(1), 0);
        EXPECT_EQ(fld_SelectById(c.id), -1);
        EXPECT_FALSE(fld_HasCurrent());
        EXPECT_EQ(fld_CurDefinition(), nullptr);
    }
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(Str(fld_CurCharacter(), 2), "F1");
}

TEST_F(Fields, AnOccurrenceWhoseMasterIsMissingOrAnOccurrenceCannotBeSelected)
{
    ASSERT_EQ(Put(Named(1, "MASTER", "value")), 0);
    ASSERT_EQ(Put(Occurrence(1, 2, 2)), 0);  // 2
    ASSERT_EQ(Put(Occurrence(1, 3, 3)), 0);  // 3
    ASSERT_EQ(fld_SelectById(3), 0);
    EXPECT_TRUE(fld_CurIsOccurrence());
    EXPECT_EQ(fld_Num(FN_ROW), 3);              // its own
    EXPECT_EQ(Str(fld_CurCharacter(), 6), "MASTER");  // the master's
    EXPECT_EQ(Text(fld_GetValueText), "value");

    struct Case {
        const char* what;
        i16 master;
    } cases[] = {{"missing", 9}, {"itself", 3}, {"an occurrence", 2}, {"none", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr_i16(RawOwn(3) + FN_MASTER_ID, c.master);
        EXPECT_EQ(fld_SelectById(3), -1);
        EXPECT_FALSE(fld_HasCurrent());
        i32 at = fld_RecordOffsetOf(3);
        EXPECT_EQ(fld_SelectAtOffset(fld_SectionLength(), at), 26);  // the walk goes on past it
        EXPECT_FALSE(fld_HasCurrent());
    }
    wr_i16(RawOwn(3) + FN_MASTER_ID, 1);
    EXPECT_EQ(fld_SelectById(3), 0);
}

TEST_F(Fields, TheCurrentFieldIsFoundAgainAfterThePanelMoves)
{
    ASSERT_EQ(Put(Named(1, "FIRST")), 0);
    ASSERT_EQ(Put(Named(2, "SECOND", "two")), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    const u8* before = pnl_Current();
    ASSERT_EQ(fld_CoverStateByte(3000), 0);  // the converse area grows: the object moves
    AddRepeatGroup(1, 0, 1, 1);
    EXPECT_NE(pnl_Current(), before);
    ASSERT_TRUE(fld_HasCurrent());
    EXPECT_EQ(fld_CurId(), 2);
    EXPECT_EQ(Str(fld_CurCharacter(), 6), "SECOND");
    EXPECT_EQ(Text(fld_GetValueText), "two");

    // Another panel made current: the offsets are not taken for its fields.
    ptk::PanelDesc other;
    other.name = "OTHER";
    Load(other);
    EXPECT_FALSE(fld_HasCurrent());
}

TEST_F(Fields, ARecordOfTheOlderLayoutIsReadWithTheLengthsItHas)
{
    // A record as an older panel file holds it: a 20-byte table, a 44-byte
    // numeric part, texts 1 to 6.
    Def old = Named(1, "OLDER", "value");
    old.table = 20;
    old.numeric = 44;
    old.text[FTXT_CAPTION - 1] = "caption";
    old.text[FTXT_DISCRETE - 1] = "yn";
    std::vector<u8> rec = Block(old);
    wr_i16(&rec[0], (i16)rec.size());
    wr_i16(&rec[2 + 20 + FN_FIELD_ID], 1);
    i32 at = fld_SectionLength();
    ASSERT_EQ(fld_ResizeSection(PSEC_FIELDS, at, (i32)rec.size()), 0);
    memcpy(pnl_CurSection(PSEC_FIELDS) + at, rec.data(), rec.size());
    ASSERT_EQ(fld_AssignId(at, 1), 1);
    ASSERT_EQ(fld_CoverStateByte(1), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(fld_InsertInIdList(0, 1), 0);
    ASSERT_EQ(fld_InsertInTabOrder(1), 0);
    EXPECT_SECTIONS_OK();

    ASSERT_EQ(fld_SelectById(1), 0);
    i16 len = 0;
    EXPECT_EQ(Text(fld_GetCaptionText), "caption");
    EXPECT_EQ(Text(fld_GetDiscreteValuesText), "yn");
    for (i16 n = FTXT_MESSAGE; n <= FTXT_HELP_KEYWORD; ++n) {
        EXPECT_EQ(fld_GetText(n, &len), nullptr);
        EXPECT_EQ(len, 0);
    }
    EXPECT_EQ(fld_Num32(FN_DATA_OFFSET32), 0);
    Got g = Get(1);
    EXPECT_EQ(g.def.text[FTXT_DISCRETE - 1], "yn");
    EXPECT_EQ(g.def.text[FTXT_USER_DATA - 1], "");

    // A current caller that brings nothing beyond the old layout leaves it.
    Def same = old;
    same.id = 1;
    same.table = 30;
    same.numeric = 52;
    same.text[FTXT_VALUE - 1] = "changed";
    ASSERT_EQ(Put(same), 0);
    std::vector<u8> kept = RawRecord(1);
    EXPECT_EQ(rd_i16(&kept[2]), 20);
    EXPECT_EQ(rd_i16(&kept[4]), 44);
    EXPECT_EQ(Get(1).def.text[FTXT_VALUE - 1], "changed");
    EXPECT_SECTIONS_OK();

    // One that brings a text of its own beyond it widens the record, and the
    // old texts stay where they belong.
    same.text[FTXT_USER_DATA - 1] = "user data";
    ASSERT_EQ(Put(same), 0);
    std::vector<u8> wide = RawRecord(1);
    EXPECT_EQ(rd_i16(&wide[2]), 30);
    EXPECT_EQ(rd_i16(&wide[4]), 52);
    g = Get(1);
    EXPECT_EQ(g.def.text[FTXT_CAPTION - 1], "caption");
    EXPECT_EQ(g.def.text[FTXT_VALUE - 1], "changed");
    EXPECT_EQ(g.def.text[FTXT_DISCRETE - 1], "yn");
    EXPECT_EQ(g.def.text[FTXT_USER_DATA - 1], "user data");
    EXPECT_SECTIONS_OK();
}

TEST_F(Fields, TheValueTextLosesTrailingBlanksButANumericKeepsItsSignPlace)
{
    struct Case {
        std::string value;
        u8 type;
        i16 data_length;
        i16 length;
    } cases[] = {
        {"123 ", FDT_NUMERIC, 4, 4}, {"123  ", FDT_NUMERIC, 4, 3}, {"123 ", 0, 4, 3},
        {"123 ", FDT_NUMERIC, 5, 3}, {std::string("abc\0\0", 5), 0, 0, 3}, {"   ", 0, 0, 0},
        {"", 0, 0, 0},
    };
    i16 row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Def d = Named(row++, "V", c.value);
        d.data_type = c.type;
        d.data_length = c.data_length;
        ASSERT_EQ(Put(d), 0);
        i16 len = -1;
        const u8* v = fld_GetValueText(&len);
        EXPECT_EQ(len, c.length);
        EXPECT_EQ(v == nullptr, c.length == 0);
    }
}

TEST_F(Fields, TheCurrentValueComesFromAPendingValueTheCallersDataOrTheDefinition)
{
    char data[32];
    memset(data, '.', sizeof data);
    Def d = Named(1, "V", "xy");
    d.data_offset = 3;
    d.data_length = 5;
    ASSERT_EQ(Put(d), 0);
    i16 len = 0;
    char source = 'x';

    // No data area: the definition.
    EXPECT_EQ(CurrentValue(&source), "xy");
    EXPECT_EQ(source, 0);

    BindArea(1, data);
    memcpy(data + 3, "HELLO", 5);
    EXPECT_EQ(CurrentValue(&source), "HELLO");
    EXPECT_EQ(source, 'p');

    // An empty slice is filled from the definition first.
    data[3] = 0;
    EXPECT_EQ(CurrentValue(&source), "xy   ");
    EXPECT_EQ(std::string(data + 3, 5), "xy   ");
    EXPECT_EQ(data[8], '.');

    // An all-blank slice only with "Default value if blank".
    memset(data + 3, ' ', 5);
    EXPECT_EQ(CurrentValue(&source), "     ");
    d.id = 1;
    d.extra = FXF_DEFAULT_IF_BLANK;
    d.text[FTXT_VALUE - 1] = "dflt";
    ASSERT_EQ(Put(d), 0);
    EXPECT_EQ(CurrentValue(&source), "dflt ");

    // A numeric field starts from zeros; the mode word's flag 1 detaches the
    // caller's areas.
    Def n = Named(2, "N");
    n.data_type = FDT_NUMERIC;
    n.data_offset = 10;
    n.data_length = 4;
    ASSERT_EQ(Put(n), 0);
    data[10] = 0;
    EXPECT_EQ(CurrentValue(&source), "0000");
    fld_SetConverseModeWord(1);
    data[10] = 'Q';
    EXPECT_EQ(fld_GetCurrentValue(&len, &source), nullptr);
    EXPECT_EQ(source, 0);
    fld_SetConverseModeWord(0);

    // A pending value in the override list comes first.
    ASSERT_EQ(fld_SelectById(1), 0);
    i16 slot = fld_GetValueSlotLength();
    ASSERT_EQ(slot, 10);  // display length 10 over data length 5
    i16 entry = (i16)((8 + slot + 1 + 1) & ~1);
    i32 list_at = pnl_Selection().override_list - pnl_Selection().converse_area;
    ASSERT_EQ(fld_ResizeConverseArea(list_at, entry), 0);
    u8* e = pnl_CurOverrideList();
    wr_i16(e, entry);
    wr_i16(e + OVR_KEY, 1);
    wr_i16(e + OVR_OCCURRENCE, 1);
    e[OVR_FLAGS] = OVF_VALUE;
    memcpy(e + OVR_VALUE, "pending!!!", 10);
    wr_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS, entry);
    *pnl_CurStateByte(1) = FSB_PENDING;
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(CurrentValue(&source), "pending!!!");
    EXPECT_EQ(source, 'p');
}

TEST_F(Fields, TheColourComesFromTheCallersColourAreaOrTheDefinition)
{
    u8 colours[4] = {0, 0, 0, 0};
    Def d = Named(1, "C");
    d.colour = 7;
    d.program_number = 2;
    ASSERT_EQ(Put(d), 0);
    EXPECT_EQ(fld_GetColourLetter(0), 7);
    BindArea(2, colours);
    EXPECT_EQ(fld_GetColourLetter(0), 7);
    colours[1] = 12;
    EXPECT_EQ(fld_GetColourLetter(0), 12);
    EXPECT_EQ(fld_GetColourLetter(1), 12);

    // With the areas detached, an attribute override's colour counts when
    // the state byte says there is one.
    fld_SetConverseModeWord(1);
    EXPECT_EQ(fld_GetColourLetter(0), 7);
    i32 list_at = pnl_Selection().override_list - pnl_Selection().converse_area;
    ASSERT_EQ(fld_ResizeConverseArea(list_at, OVR_ATTRIBUTE_SIZE), 0);
    u8* e = pnl_CurOverrideList();
    wr_i16(e, OVR_ATTRIBUTE_SIZE);
    wr_i16(e + OVR_KEY, 1);
    wr_i16(e + OVR_OCCURRENCE, 1);
    e[OVR_COLOUR] = 9;
    wr_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS, OVR_ATTRIBUTE_SIZE);
    EXPECT_EQ(fld_GetColourLetter(0), 7);
    *pnl_CurStateByte(1) = FSB_COLOUR;
    EXPECT_EQ(fld_GetColourLetter(0), 9);
}

TEST_F(Fields, SlotLengthsAndListEntriesNeverDivideByZero)
{
    struct Case {
        char kind;
        i16 item, display, data;
        i16 slot, entries;
    } cases[] = {
        {'v', 5, 10, 20, 2, 2},  {'h', 0, 10, 20, 2, 10}, {'l', 8, 40, 8, 10, 5}, {'l', 0, 40, 8, 3, 40},
        {'o', 6, 12, 30, 6, 2},  {'o', 0, 12, 30, 1, 12}, {' ', 0, 12, 30, 30, 12}, {'e', 0, 40, 30, 40, 40},
        // A damaged record's item length never makes the slot negative.
        {'l', 32767, 40, 8, 32767, 0},
    };
    i16 row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " item " + std::to_string(c.item));
        Def d = Named(row++, "S");
        d.kind = c.kind;
        d.item_length = c.item;
        d.display_length = c.display;
        d.data_length = c.data;
        ASSERT_EQ(Put(d), 0);
        // A list or combo box put with item length 0 gets 1.
        wr_i16(fld_CurDefinition() + FN_ITEM_LENGTH, c.item);
        EXPECT_EQ(fld_GetValueSlotLength(), c.slot);
        EXPECT_EQ(fld_GetListEntryCount(), c.entries);
        EXPECT_GE(fld_GetItemLength(), 1);
    }
}

TEST_F(Fields, AnOccurrencesDataOffsetFollowsItsMasterAndItsGroup)
{
    Def master = Named(1, "M");
    master.data_offset = -1;
    master.data_offset32 = 1000;
    master.program_number = -1;
    master.program_number32 = 40000;
    master.repeat = 1;
    ASSERT_EQ(Put(master), 0);
    AddRepeatGroup(1, 0, 1, 30);
    Def follows = Occurrence(1, 3, 3);
    follows.data_offset = -1;
    ASSERT_EQ(Put(follows), 0);  // 2
    Def own = Occurrence(1, 2, 2);
    own.data_offset = 50;
    ASSERT_EQ(Put(own), 0);  // 3
    struct Case {
        i16 id;
        i32 data;
    } cases[] = {{1, 1000}, {2, 1060}, {3, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(fld_SelectById(c.id), 0);
        EXPECT_EQ(pnl_GetFieldDataOffset(), c.data);
        EXPECT_EQ(pnl_GetFieldAttrOffset(), 40000);
        EXPECT_EQ(fld_GetOverrideKeyId(), 1);
    }
}

// Sets a setting variable for the length of a scope and forgets what was
// read, before and after.
class ScopedSetting {
public:
    ScopedSetting(const char* name, const char* value) : name_(name)
    {
        SetEnvironmentVariableA(name_, value);
        cfg_ForgetRuntimeSettings();
    }
    ~ScopedSetting()
    {
        SetEnvironmentVariableA(name_, nullptr);
        cfg_ForgetRuntimeSettings();
    }

private:
    const char* name_;
};

// `layout` with every run of 'M', 'D' or 'Y' replaced by the last digits of
// that part of the date.
static std::string DateDigits(const std::string& layout, const SYSTEMTIME& t)
{
    std::string out = layout;
    for (size_t i = 0; i < out.size();) {
        char c = out[i];
        int value = c == 'M' ? t.wMonth : c == 'D' ? t.wDay : c == 'Y' ? t.wYear : -1;
        if (value < 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < out.size() && out[j] == c) ++j;
        for (size_t k = j; k-- > i;) {
            out[k] = (char)('0' + value % 10);
            value /= 10;
        }
        i = j;
    }
    return out;
}

// What `read` gives and what `layout` makes of the day it ran on (read again
// when midnight passed meanwhile).
static void ReadOnOneDay(const std::function<std::string()>& read, const std::string& layout, std::string* got,
                         std::string* want)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SYSTEMTIME before, after;
        GetLocalTime(&before);
        *got = read();
        GetLocalTime(&after);
        *want = DateDigits(layout, after);
        if (before.wDay == after.wDay) return;
    }
}

TEST_F(Fields, ADateFieldWhoseValueBeginsWithTShowsTodayInItsProgramLayout)
{
    struct Case {
        const char* picture;
        char date_format;  // the panel's program date format letter
        const char* value;
        u8 type;
        const char* layout;  // the program value, "" none
    } cases[] = {
        {"MM/DD/YY", 'd', "t", FDT_DATE, "DDMMYY"},
        {"MM/DD/YYYY", 'm', "today", FDT_DATE, "MMDDYYYY"},
        {"DD.MM.YYYY", '/', "t", FDT_DATE, "MM/DD/YYYY"},
        {"YYYY-MM-DD", 0, "t", FDT_DATE, "YYYYMMDD"},
        {"D(2)M(2)Y(4)", 'd', "t", FDT_DATE, "DDMMYYYY"},  // repeat counts first
        {"MM/DD/YY", 'd', "T", FDT_DATE, "T"},             // only a small t
        {"MM/DD/YY", 'd', "t", 0, "t"},                    // only in date fields
        {"XXXXXX", 'd', "t", FDT_DATE, ""},                // no date positions
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.value);
        LoadEmpty("DATES" + std::to_string(k++), {{offsetof(PanelHeaderAttributes, program_date_format), (u8)c.date_format}});
        Def d = Named(1, "D", c.value);
        d.data_type = c.type;
        d.text[FTXT_FORMAT - 1] = c.picture;
        ASSERT_EQ(Put(d), 0);
        std::string got, want;
        ReadOnOneDay([] { return Text(fld_GetValueText); }, c.layout, &got, &want);
        EXPECT_EQ(got, want);
        EXPECT_SECTIONS_OK();
    }

    // An empty program slice starts from today's date.
    LoadEmpty("DATESLICE", {{offsetof(PanelHeaderAttributes, program_date_format), (u8)'d'}});
    Def d = Named(1, "D", "t");
    d.data_type = FDT_DATE;
    d.text[FTXT_FORMAT - 1] = "MM/DD/YY";
    d.data_length = 6;
    ASSERT_EQ(Put(d), 0);
    char data[8] = {};
    BindArea(1, data);
    std::string got, want;
    char source = 0;
    ReadOnOneDay(
        [&] {
            data[0] = 0;
            return CurrentValue(&source);
        },
        "DDMMYY", &got, &want);
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::string(data, 6), want);
    EXPECT_EQ(source, 'p');

    // The positions are those of the date picture the settings give.
    ScopedSetting dte("WTNDTE", "DD.MM.YYYY");
    LoadEmpty("DATEDTE", {{offsetof(PanelHeaderAttributes, program_date_format), (u8)'m'}});
    Def global = Named(1, "G", "t");
    global.data_type = FDT_DATE;
    global.text[FTXT_FORMAT - 1] = "MM/DD/YY";
    ASSERT_EQ(Put(global), 0);
    ReadOnOneDay([] { return Text(fld_GetValueText); }, "MMDDYYYY", &got, &want);
    EXPECT_EQ(got, want);
}

TEST_F(Fields, AnEmptySliceIsFilledAsOemAndKeptFormattedWherePanelsFormatNumerics)
{
    struct Case {
        const char* what;
        bool format_numerics;  // the panel's letter is 'n'
        bool ibm;              // ?IBM 1: the tables convert
        u8 type;
        const char* picture;
        std::string value;  // as the caller puts it (OEM)
        i16 data_length;
        std::string slice;  // the program value afterwards (OEM)
    } cases[] = {
        {"picture kept", true, false, 0, "XXX-XXX", "abcdef", 7, "abc-def"},
        {"numeric edited", true, false, FDT_NUMERIC, "ZZ9.99", "01234", 6, " 12.34"},
        {"no picture: blanks", true, false, FDT_NUMERIC, "", "42", 4, "42  "},
        {"plain panel", false, false, 0, "XXX-XXX", "abcdef", 7, "abcdef "},
        {"plain numeric", false, false, FDT_NUMERIC, "ZZ9.99", "01234", 6, "012340"},
        {"OEM back", false, true, 0, "", "\x84\x94\x81x", 5, "\x84\x94\x81x "},
        {"OEM through the picture", true, true, 0, "XXX-XXX", "\x84\x94\x81" "abc", 7, "\x84\x94\x81-abc"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSetting ibm("WTNIBM", c.ibm ? "1" : nullptr);
        std::vector<std::pair<int, u8>> attributes;
        if (c.format_numerics) attributes.push_back({offsetof(PanelHeaderAttributes, format_numerics), (u8)'n'});
        LoadEmpty("FMT" + std::to_string(k++), attributes);
        Def d = Named(1, "F", c.value);
        d.data_type = c.type;
        d.text[FTXT_FORMAT - 1] = c.picture;
        d.data_offset = 2;
        d.data_length = c.data_length;
        ASSERT_EQ(Put(d), 0);
        char data[16];
        memset(data, '.', sizeof data);
        data[2] = 0;
        BindArea(1, data);
        char source = 0;
        EXPECT_EQ(CurrentValue(&source), c.slice);
        EXPECT_EQ(std::string(data + 2, c.data_length), c.slice);
        EXPECT_EQ(data[2 + c.data_length], '.');
        EXPECT_SECTIONS_OK();
    }
}

// The entries of the current panel's override list: length, key, occurrence
// key, flags, colour and the value bytes.
struct Entry {
    i16 length, key, occurrence;
    u8 flags, colour;
    std::string value;
};
static std::vector<Entry> Overrides()
{
    std::vector<Entry> v;
    const u8* list = pnl_CurOverrideList();
    i16 total = rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS);
    for (i32 at = 0; at + OVR_VALUE <= total;) {
        const u8* e = list + at;
        i16 n = rd_i16(e);
        if (n < OVR_VALUE || at + n > total) break;
        v.push_back({n, rd_i16(e + OVR_KEY), rd_i16(e + OVR_OCCURRENCE), e[OVR_FLAGS], e[OVR_COLOUR],
                     std::string(reinterpret_cast<const char*>(e + OVR_VALUE), n - OVR_VALUE)});
        at += n;
    }
    return v;
}

TEST_F(Fields, UnderAModeWordTheCallersValueIsKeptAsAnsiInAValueEntry)
{
    struct Case {
        const char* what;
        i16 mode;
        bool old_handling;  // the panel's attribute byte 67 has bit 7
        char kind;
        i16 item_length;
        bool attribute_entry;  // an attribute entry of the field is there first
        bool repeated;         // in a repeat group whose first visible occurrence is 2
        std::string kept;      // the value entry's slot, "" no entry
        i16 entry_length;
    } cases[] = {
        {"mode word", 2, false, ' ', 0, false, false, "H\xE4LLO     ", 20},
        {"older data handling", 0, true, 'e', 0, false, false, "H\xE4LLO     ", 20},
        {"combo box: one item", 2, false, 'o', 3, false, false, "H\xE4L", 12},
        {"attribute entry grows", 2, false, ' ', 0, true, false, "H\xE4LLO     ", 20},
        {"repeated: relative key", 2, false, ' ', 0, false, true, "H\xE4LLO     ", 20},
        {"push button", 2, false, 'p', 0, false, false, "", 0},
        {"no mode word", 0, false, ' ', 0, false, false, "", 0},
    };
    ScopedSetting ibm("WTNIBM", "1");
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, u8>> attributes;
        if (c.old_handling) attributes.push_back({offsetof(PanelHeaderAttributes, flags67), PA67_OLD_DATA_HANDLING});
        LoadEmpty("KEEP" + std::to_string(k++), attributes);
        ASSERT_EQ(Put(Named(1, "OTHER")), 0);
        Def d = Named(2, "K", "definition");
        d.kind = c.kind;
        d.item_length = c.item_length;
        d.data_length = 5;
        d.repeat = c.repeated ? 1 : 0;
        ASSERT_EQ(Put(d), 0);
        if (c.repeated) AddRepeatGroup(1, 2, 1, 5);
        if (c.attribute_entry) {
            i32 list_at = pnl_Selection().override_list - pnl_Selection().converse_area;
            ASSERT_EQ(fld_ResizeConverseArea(list_at, OVR_ATTRIBUTE_SIZE), 0);
            u8* e = pnl_CurOverrideList();
            wr_i16(e, OVR_ATTRIBUTE_SIZE);
            wr_i16(e + OVR_KEY, 2);
            wr_i16(e + OVR_OCCURRENCE, 1);
            e[OVR_COLOUR] = 9;
            wr_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS, OVR_ATTRIBUTE_SIZE);
            *pnl_CurStateByte(2) = FSB_COLOUR;
        }
        char data[24];
        memset(data, '.', sizeof data);
        char* slice = data + (c.repeated ? 10 : 0);
        memcpy(slice, "H\x84LLO", 5);
        BindArea(1, data);
        fld_SetConverseModeWord(c.mode);
        ASSERT_EQ(fld_SelectById(2), 0);
        char source = 0;
        EXPECT_EQ(CurrentValue(&source), "H\x84LLO");  // the caller's slice, as it is
        EXPECT_EQ(source, 'p');
        EXPECT_SECTIONS_OK();

        std::vector<Entry> entries = Overrides();
        if (c.kept.empty()) {
            EXPECT_EQ(entries.size(), c.attribute_entry ? 1u : 0u);
            EXPECT_EQ(*pnl_CurStateByte(2) & FSB_PENDING, 0);
            fld_SetConverseModeWord(0);
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].length, c.entry_length);
        EXPECT_EQ(entries[0].key, 2);
        EXPECT_EQ(entries[0].occurrence, 1);
        EXPECT_EQ(entries[0].flags & OVF_VALUE, OVF_VALUE);
        EXPECT_EQ(entries[0].colour, c.attribute_entry ? 9 : 0);
        EXPECT_EQ(entries[0].value.substr(0, c.kept.size()), c.kept);
        EXPECT_NE(*pnl_CurStateByte(2) & FSB_PENDING, 0);
        EXPECT_EQ(*pnl_CurStateByte(1), 0);

        // The value now survives the caller's area.
        memcpy(slice, "other", 5);
        ASSERT_EQ(fld_SelectById(2), 0);
        i16 len = 0;
        const u8* v = fld_GetCurrentValue(&len, &source);
        EXPECT_EQ(Str(v, len), c.kept);
        EXPECT_EQ(source, 'p');
        EXPECT_EQ(Overrides().size(), 1u);
        EXPECT_SECTIONS_OK();
        fld_SetConverseModeWord(0);
    }
}

TEST_F(Fields, AKeptSelectionOfAnOccurrenceIsNotTakenOnceItsMasterMoved)
{
    // Section order: the occurrence (row 1), a field (row 3), the master
    // (row 5), a long field (row 9). Deleting the middle field moves the master but not the
    // occurrence: a selection kept from before must not read the master's
    // parts at their old place.
    ASSERT_EQ(Put(Named(3, "MIDDLE", std::string(40, 'm'))), 0);  // 1
    ASSERT_EQ(Put(Named(5, "MASTER", "value")), 0);  // 2
    ASSERT_EQ(Put(Occurrence(2, 2, 1)), 0);          // 3
    ASSERT_EQ(Put(Named(9, "LAST", std::string(300, 'z'))), 0);  // 4
    ASSERT_EQ(fld_SelectById(3), 0);
    ASSERT_EQ(Text(fld_GetValueText), "value");
    CurrentField kept = fld_Current();
    ASSERT_EQ(fld_DeleteById(1), 0);
    ASSERT_EQ(fld_RecordOffsetOf(3), 0);  // the occurrence stayed where it was
    fld_Restore(kept);
    EXPECT_FALSE(fld_HasCurrent());
    ASSERT_EQ(fld_SelectById(3), 0);
    EXPECT_EQ(Text(fld_GetValueText), "value");
    EXPECT_EQ(Str(fld_CurCharacter(), 6), "MASTER");
}

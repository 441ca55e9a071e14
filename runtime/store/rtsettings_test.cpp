// Typed runtime settings, the language number, the date picture and the
// input-error messages.
//
// The settings come from environment variables under the prefix WTN. Every
// test starts from unread settings (cfg_ForgetRuntimeSettings) with the
// variables it may touch cleared, and puts them back afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/testkit.h"

// Checks the settings getters, the date picture, the digit shifting and the input-error messages
// by setting environment variables and comparing what the getters then return. The fixture saves
// and clears the variables in this list, so a variable used by a new test has to be added here or
// its value leaks into later tests. Most tests walk a table and call Fresh() before a row, because
// a value once read is kept and a later change of the variable would go unnoticed. A variable must
// therefore be set before the first getter that reads it. The message tests also write small files
// to a temporary folder and look at the message boxes the test kit has recorded.
static const char* const kVariables[] = {
    "WTNDEC", "WTNSGN", "WTNIBM", "WTNCEN", "WTNOIC", "WTNHID", "WTNGRI", "WTNIGI", "WTNEUR",
    "WTNNOJ", "WTNTBF", "WTNCCO", "WTNNUM", "WTNVST", "WTNCUS", "WTNTMO", "WTNPFK", "WTNOWN",
    "WTNCAS", "WTNLNG", "WTNLCD", "WTNDTE", "WTND02", "WTNFON", "WTNSTR", "WTNMSG", "WTNCFG",
    "VX3LANGUAGE",
};

// A null value deletes the variable, which is how the tests express "not set".
static void Env(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

// The API returns 0 for a missing or empty variable and the needed size when the buffer is too
// small, so both cases end up as "<unset>" and buf is read only when it holds the full text.
static std::string EnvValue(const char* name)
{
    char buf[256];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string("<unset>");
}

// A plain function rather than a lambda with state, since the hook table takes its address; the
// answer 1 puts the settings code into its editor behaviour.
static i16 InEditorHook() { return 1; }

class RtSettings : public testing::Test {
protected:
    void SetUp() override
    {
        // One entry is pushed to both vectors per variable, in list order, so that TearDown can
        // find them again by index.
        for (const char* name : kVariables) {
            char buf[1024];
            DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
            saved_.push_back(n > 0 && n < sizeof buf ? std::string(buf, n) : std::string());
            // A value counts as set when it has 1 to 1023 characters, the range for which the API
            // has filled buf.
            was_set_.push_back(n > 0 && n < sizeof buf);
            SetEnvironmentVariableA(name, nullptr);
        }
        // Forgetting comes after the variables are cleared, so that the next getter reads the
        // cleared environment and not a value kept from an earlier test.
        cfg_ForgetRuntimeSettings();
        tk_ClearBoxes();
    }

    void TearDown() override
    {
        // The index ties the name to its saved value and flag; a variable that was not set is
        // deleted again rather than set to an empty text.
        for (size_t i = 0; i < sizeof kVariables / sizeof kVariables[0]; ++i)
            SetEnvironmentVariableA(kVariables[i], was_set_[i] ? saved_[i].c_str() : nullptr);
        // Takes out the hooks that EnterEditor may have installed, otherwise the next test would
        // run as if inside the editor.
        hook_Install(hook_Inert());
        cfg_CloseSettingsFile();
        // Drops the values cached during the test, so that nothing read from the test's variables
        // outlives it.
        cfg_ForgetRuntimeSettings();
        tk_ClearBoxes();
    }

    // Starts again from unread settings with none of the variables set.
    void Fresh()
    {
        // Hooks and recorded boxes are left alone here: a test that entered the editor stays in it
        // until it installs other hooks.
        for (const char* name : kVariables) SetEnvironmentVariableA(name, nullptr);
        cfg_ForgetRuntimeSettings();
    }

    // Fills in just the InEditor hook and leaves the rest of the table null. It has to be called
    // before the getter under test, which asks the hook while it works out its value.
    static void EnterEditor()
    {
        EngineHooks hooks = {};
        hooks.InEditor = InEditorHook;
        hook_Install(&hooks);
    }

private:
    std::vector<std::string> saved_;
    // Tells a variable that was absent from one whose saved text is used, because both vectors get
    // an entry either way.
    std::vector<bool> was_set_;
};

// The one signature the tables can hold; a getter with another return type needs a small wrapper
// like the four below.
typedef i16 (*Getter)();

// The wrappers convert the result to i16, so that characters and codes compare as numbers, for
// example '.' as 46.
static i16 DecimalChar() { return (i16)cfg_GetDecimalChar(); }
static i16 ThousandsChar() { return (i16)cfg_GetThousandsChar(); }
static i16 EuroCode() { return (i16)cfg_GetEuroCode(); }
static i16 FieldCase() { return (i16)cfg_GetFieldCase(); }

// One row sets at most one variable and checks one getter, so a setting with several effects takes
// several rows.
struct SettingCase {
    const char* variable;  // null: nothing set
    const char* value;
    const char* getter_name;
    Getter get;
    i16 expected;
};

// Expands to two initialisers, the name as text for the trace and the function itself, so the two
// cannot drift apart in a row.
#define G(f) #f, f

// Each row starts from unread settings, so the rows do not depend on their order.
TEST_F(RtSettings, EachSettingHasItsDefaultAndItsValue)
{
    // Worked values: WTNDEC=5 is 4 + 1, so it gives both the decimal comma and the beep flag 4; 48
    // is 32 + 16 and answers both single-flag getters; "x5y" counts as 5. WTNCCO=300 is cut to a
    // byte, 300 - 256 = 44. For WTNEUR the rows at 127, 128, 255 and 256 pin down both ends of the
    // accepted range.
    const SettingCase cases[] = {
        // Defaults, with nothing set.
        {nullptr, nullptr, G(DecimalChar), '.'},
        {nullptr, nullptr, G(ThousandsChar), ','},
        {nullptr, nullptr, G(cfg_GetDecFlags), 0},
        {nullptr, nullptr, G(cfg_GetNumericErrorBeep), 0},
        {nullptr, nullptr, G(cfg_GetSeparateSignFlag), 0},
        {nullptr, nullptr, G(cfg_GetCharConversionMode), 0},
        {nullptr, nullptr, G(cfg_GetCenturyPivot), -2},
        {nullptr, nullptr, G(cfg_GetOicFlag), 0},
        {nullptr, nullptr, G(EuroCode), 0},
        {nullptr, nullptr, G(cfg_GetNojValue), 0},
        {nullptr, nullptr, G(cfg_GetCcoValue), 0},
        {nullptr, nullptr, G(cfg_GetCusValue), 0},
        {nullptr, nullptr, G(cfg_GetVisualStylesFlag), 0},
        {nullptr, nullptr, G(cfg_GetNumSignPosition), 0},
        {nullptr, nullptr, G(cfg_GetConverseTimeout), 0},
        {nullptr, nullptr, G(cfg_GetPfkValue), 0},
        {nullptr, nullptr, G(cfg_GetOwnValue), 0},
        {nullptr, nullptr, G(FieldCase), 0},
        {nullptr, nullptr, G(cfg_GetLanguageNumber), 0},
        // ?DEC: flag 1 decimal comma, flag 4 numeric beep; only digits count.
        {"WTNDEC", "1", G(DecimalChar), ','},
        {"WTNDEC", "1", G(ThousandsChar), '.'},
        {"WTNDEC", "5", G(DecimalChar), ','},
        {"WTNDEC", "5", G(cfg_GetNumericErrorBeep), 4},
        {"WTNDEC", "x5y", G(DecimalChar), ','},
        {"WTNDEC", "x5y", G(cfg_GetNumericErrorBeep), 4},
        {"WTNDEC", "4", G(DecimalChar), '.'},
        {"WTNDEC", "10", G(cfg_GetDecFlags), 10},
        {"WTNDEC", "16", G(cfg_GetDecFlag10), 0x10},
        {"WTNDEC", "16", G(cfg_GetNumericErrorBeep), 0},
        {"WTNDEC", "48", G(cfg_GetDecFlag20), 0x20},
        {"WTNDEC", "48", G(cfg_GetDecFlag10), 0x10},
        // Flags: the value begins with '1'.
        {"WTNSGN", "1", G(cfg_GetSeparateSignFlag), 1},
        {"WTNSGN", "12", G(cfg_GetSeparateSignFlag), 1},
        {"WTNSGN", "21", G(cfg_GetSeparateSignFlag), 0},
        {"WTNOIC", "1", G(cfg_GetOicFlag), 1},
        {"WTNOIC", "0", G(cfg_GetOicFlag), 0},
        {"WTNHID", "1", G(cfg_GetHidFlag), 1},
        {"WTNHID", "yes", G(cfg_GetHidFlag), 0},
        {"WTNGRI", "1", G(cfg_GetGriFlag), 1},
        {"WTNIGI", "1", G(cfg_GetIgiFlag), 1},
        {"WTNTBF", "1", G(cfg_GetTbfFlag), 1},
        // Visual styles: the flag is set whether or not themes are available.
        {"WTNVST", "1", G(cfg_GetVisualStylesFlag), 1},
        {"WTNVST", "0", G(cfg_GetVisualStylesFlag), 0},
        // Numbers.
        {"WTNIBM", "33", G(cfg_GetCharConversionMode), 33},
        {"WTNCEN", "50", G(cfg_GetCenturyPivot), 50},
        {"WTNCEN", "0", G(cfg_GetCenturyPivot), 0},
        {"WTNCEN", "x50", G(cfg_GetCenturyPivot), -2},  // must begin with a digit
        {"WTNNOJ", "4", G(cfg_GetNojValue), 4},
        {"WTNCCO", "7", G(cfg_GetCcoValue), 7},
        {"WTNCCO", "300", G(cfg_GetCcoValue), 44},  // a byte
        {"WTNCUS", "3", G(cfg_GetCusValue), 3},
        {"WTNCUS", "1000", G(cfg_GetCusValue), 1000},
        // The euro sign: OEM codes 128 to 255 only.
        {"WTNEUR", "200", G(EuroCode), 200},
        {"WTNEUR", "100", G(EuroCode), 0},
        {"WTNEUR", "127", G(EuroCode), 0},
        {"WTNEUR", "128", G(EuroCode), 128},
        {"WTNEUR", "255", G(EuroCode), 255},
        {"WTNEUR", "256", G(EuroCode), 0},
        // Read on first use.
        {"WTNTMO", "10", G(cfg_GetConverseTimeout), 10},
        {"WTNPFK", "12", G(cfg_GetPfkValue), 12},
        {"WTNOWN", "3", G(cfg_GetOwnValue), 3},
        {"WTNLNG", "2", G(cfg_GetLanguageNumber), 2},
        {"WTNCAS", "Upper", G(FieldCase), 'u'},
        {"WTNCAS", "l", G(FieldCase), 'l'},
        {"WTNCAS", "F", G(FieldCase), 'f'},
    };
    for (const SettingCase& c : cases) {
        // Names the getter and the setting in a failure message, since the rows share one EXPECT
        // line.
        SCOPED_TRACE(std::string(c.getter_name) + " with " + (c.variable ? c.variable : "nothing") + "=" +
                     (c.value ? c.value : ""));
        // Has to come before Env, because it clears the variables as well as the cached values.
        Fresh();
        if (c.variable != nullptr) Env(c.variable, c.value);
        EXPECT_EQ(c.get(), c.expected);
    }
}

// Runs the getters with the editor hook installed, where the same variables give other results
// than in the table above.
TEST_F(RtSettings, InsideTheEditorConversionIsOffAndSomeSettingsAreNotRead)
{
    // Mode 1 comes back as 1 + 8 = 9, mode 9 already contains flag 8 and stays 9, and mode 0 stays
    // 0, so the flag is added to a nonzero mode and does not turn conversion on by itself.
    const SettingCase cases[] = {
        {"WTNIBM", "1", G(cfg_GetCharConversionMode), 9},
        {"WTNIBM", "9", G(cfg_GetCharConversionMode), 9},  // flag 8 is not added twice
        {"WTNIBM", "0", G(cfg_GetCharConversionMode), 0},
        {"WTNNOJ", "4", G(cfg_GetNojValue), 0},
        {"WTNTMO", "10", G(cfg_GetConverseTimeout), 0},
        {"WTNCAS", "u", G(FieldCase), 0},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(std::string(c.getter_name) + " with " + c.variable + "=" + c.value);
        Fresh();
        // Installed anew for the row and before the getter call, as the getter has to see the
        // editor when it reads the variable.
        EnterEditor();
        Env(c.variable, c.value);
        EXPECT_EQ(c.get(), c.expected);
    }
    // ?CAS counts in the editor while its help is suspended.
    Fresh();
    EnterEditor();
    Env("WTNCAS", "u");
    help_SuspendHelp(1);
    EXPECT_EQ(cfg_GetFieldCase(), 'u');
    help_SuspendHelp(0);
    // Nothing was forgotten between the two calls, so the help state must be looked at on the call
    // itself and not frozen with the first result.
    EXPECT_EQ(cfg_GetFieldCase(), 0);
}

// The machine's locale is not known here, so the expected values come from the same locale query
// the runtime offers instead of from constants.
TEST_F(RtSettings, NumberFormatFromTheLocaleOrKeptWhenItCannotBeRead)
{
    Env("WTNDEC", "1");
    Env("WTNNUM", "1");
    // Preset to what WTNDEC=1 gives by itself, so that these values are the expected ones when the
    // locale cannot be read.
    char decimal = ',', thousands = '.';
    u8 sign = 0;
    bool from_locale = wu_GetLocaleNumberFormat(&decimal, &thousands, &sign) == 1;
    EXPECT_EQ(cfg_GetDecimalChar(), decimal);
    EXPECT_EQ(cfg_GetThousandsChar(), thousands);
    // Without a locale format the sign position must be the default 0, whatever the query left in
    // sign.
    EXPECT_EQ(cfg_GetNumSignPosition(), from_locale ? sign : 0);
}

// The last three inputs are passed to cfg_GetFieldCaseFor in this order; cas is the general
// setting they compete with.
struct FieldCaseCase {
    const char* cas;  // ?CAS, or null
    char own;
    char kind;
    char state;
    char expected;
};

TEST_F(RtSettings, FieldCaseTakesTheFieldsOwnLetterFirst)
{
    // A letter in own wins over ?CAS, and 'n' counts as such a letter. Both blank and 0 mean that
    // the field has none. Kind 'o' together with state 'p' suppresses ?CAS but not the field's own
    // letter, as the 'f' row shows, and state 'y' suppresses nothing.
    const FieldCaseCase cases[] = {
        {"u", 'l', ' ', ' ', 'l'},
        {"u", 'n', ' ', ' ', 'n'},   // the field's own "no change"
        {"u", ' ', ' ', ' ', 'u'},   // blank: not set
        {"u", 0, 'e', 0, 'u'},
        {"u", 0, 'o', 'p', 0},       // combo box in input state 'p'
        {"u", 'f', 'o', 'p', 'f'},
        {"u", 0, 'o', 'y', 'u'},
        {nullptr, 0, ' ', ' ', 0},
    };
    for (const FieldCaseCase& c : cases) {
        SCOPED_TRACE(std::string("own '") + c.own + "' kind '" + c.kind + "' state '" + c.state + "'");
        Fresh();
        if (c.cas != nullptr) Env("WTNCAS", c.cas);
        EXPECT_EQ(cfg_GetFieldCaseFor(c.own, c.kind, c.state), c.expected);
    }
}

// Reads five settings, changes their variables, and checks which values move before and after
// cfg_ResetCachedSettings.
TEST_F(RtSettings, BatchAndOnceReadValuesStayButTmoFonStrAreReadAgainAfterReset)
{
    Env("WTNDEC", "1");
    Env("WTNPFK", "1");
    Env("WTNTMO", "10");
    Env("WTNFON", "1");
    Env("WTNSTR", "first");
    EXPECT_EQ(cfg_GetDecimalChar(), ',');
    EXPECT_EQ(cfg_GetPfkValue(), 1);
    EXPECT_EQ(cfg_GetConverseTimeout(), 10);
    const char* options = nullptr;
    cfg_GetFontOptions(&options);
    // The options are compared by their fixed length of 20: a "1" is filled up with zeros to that
    // length.
    EXPECT_EQ(std::string(options, 20), "10000000000000000000");
    const char* sample = nullptr;
    EXPECT_EQ(std::string(sample, cfg_GetMeasureSample(&sample)), "first");

    // The new values differ from the old ones in every variable, so a getter that reads again is
    // bound to show it.
    Env("WTNDEC", "0");
    Env("WTNPFK", "2");
    Env("WTNTMO", "20");
    Env("WTNFON", "01");
    Env("WTNSTR", "second");
    // Not read again without a reset.
    EXPECT_EQ(cfg_GetConverseTimeout(), 10);
    EXPECT_EQ(std::string(sample, cfg_GetMeasureSample(&sample)), "first");

    // After this call WTNTMO goes from 10 to 20 and WTNFON from "1" to "01", while the decimal
    // character and the ?PFK value keep what was read first.
    cfg_ResetCachedSettings();
    EXPECT_EQ(cfg_GetDecimalChar(), ',');
    EXPECT_EQ(cfg_GetPfkValue(), 1);
    EXPECT_EQ(cfg_GetConverseTimeout(), 20);
    cfg_GetFontOptions(&options);
    EXPECT_EQ(std::string(options, 20), "01000000000000000000");
    EXPECT_EQ(std::string(sample, cfg_GetMeasureSample(&sample)), "second");
}

TEST_F(RtSettings, ANewSettingsTextMakesTmoReadAgain)
{
    // This first read is needed: it caches 0, so the 7 below proves that the new text discards a
    // cached value and is not just a first read.
    EXPECT_EQ(cfg_GetConverseTimeout(), 0);
    const char text[] = "WTNTMO=7";
    // Passes the length without the terminating zero, so the text ends right after the 7.
    cfg_SetSettingsText((const u8*)text, (i16)strlen(text));
    EXPECT_EQ(cfg_GetConverseTimeout(), 7);
}

TEST_F(RtSettings, FontOptionsAndMeasureSample)
{
    // The options are filled with '0' or cut to 20 characters. The sample is cut to 20 as well, so
    // the 25 letters a to y end at t, but a shorter one stays short, and an unset one gives the 17
    // default letters.
    struct Case {
        const char* fon;
        const char* options;
        const char* str;
        const char* sample;
    } cases[] = {
        {nullptr, "00000000000000000000", nullptr, "abcdeghknopqsuxyz"},
        {"101", "10100000000000000000", "abc", "abc"},
        {"1111111111222222222233333", "11111111112222222222", "abcdefghijklmnopqrstuvwxy",
         "abcdefghijklmnopqrst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Fresh();
        if (c.fon != nullptr) Env("WTNFON", c.fon);
        if (c.str != nullptr) Env("WTNSTR", c.str);
        const char* options = nullptr;
        // An assertion that stops the test, because the next line reads 20 characters through the
        // pointer.
        ASSERT_EQ(cfg_GetFontOptions(&options), 20);
        EXPECT_EQ(std::string(options, 20), c.options);
        const char* sample = nullptr;
        // The length is fetched in a statement of its own, so that sample is set before the string
        // is built from it.
        i16 n = cfg_GetMeasureSample(&sample);
        EXPECT_EQ(std::string(sample, n), c.sample);
    }
}

// The three texts are the possible sources of the number; null leaves that variable unset.
struct LanguageCase {
    const char* lng;
    const char* lcd;
    const char* vx3;
    i16 expected;
    const char* lng_variable;  // WTNLNG afterwards
};

TEST_F(RtSettings, LanguageNumberFromLngOrFromTheLanguageCodes)
{
    // The place of a code in WTNLCD is the language number. "FRA" matches by its first two
    // letters, "FR", which is third and gives 3. Commas and blanks both separate codes. A single
    // "F" is too short to match, an unlisted "IT" gives 0, and a WTNLNG of 5 wins although the
    // codes would give 3.
    const LanguageCase cases[] = {
        {nullptr, "EN,DE,FR", "FRA", 3, "3"},
        {nullptr, "EN,DE,FR", "EN", 1, "1"},
        {nullptr, "EN DE FR", "DE", 2, "2"},
        {nullptr, "EN,DE,FR", "IT", 0, "<unset>"},
        {nullptr, "EN,DE,FR", "F", 0, "<unset>"},
        {nullptr, "EN,DE,FR", nullptr, 0, "<unset>"},
        {nullptr, nullptr, "FRA", 0, "<unset>"},
        {nullptr, "EN,DE,F", "FR", 0, "<unset>"},  // a cut-off last code matches nothing
        {"5", "EN,DE,FR", "FRA", 5, "5"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(std::string(c.lcd ? c.lcd : "-") + " / " + (c.vx3 ? c.vx3 : "-"));
        Fresh();
        if (c.lng != nullptr) Env("WTNLNG", c.lng);
        if (c.lcd != nullptr) Env("WTNLCD", c.lcd);
        if (c.vx3 != nullptr) Env("VX3LANGUAGE", c.vx3);
        EXPECT_EQ(cfg_GetLanguageNumber(), c.expected);
        // The getter has a side effect: a number found through the codes is written back to
        // WTNLNG, while a failed search must leave that variable unset.
        EXPECT_EQ(EnvValue("WTNLNG"), c.lng_variable);
    }
}

// dte is the general setting and d02 the one for language 2; it matters when lng is "2".
struct DateCase {
    const char* dte;
    const char* d02;
    const char* lng;
    i16 display_length;
    const char* picture;  // the expected picture, length taken from it
};

TEST_F(RtSettings, DatePictureOfAField)
{
    const char own[] = "MM/DD/YY";
    // The display length decides how many year digits are kept: at length 8 the ten characters of
    // DD.MM.YYYY lose two Y and become DD.MM.YY, and at 12 the picture still has ten. A two-digit
    // year, a real date or small letters do not make a usable pattern, so the field's own picture
    // comes back.
    const DateCase cases[] = {
        {"DD.MM.YYYY", nullptr, nullptr, 10, "DD.MM.YYYY"},
        {"DD.MM.YYYY", nullptr, nullptr, 8, "DD.MM.YY"},
        {"YYYY-MM-DD", nullptr, nullptr, 8, "YY-MM-DD"},
        {"YYYY-MM-DD", nullptr, nullptr, 10, "YYYY-MM-DD"},
        {"MM/DD/YYYY", nullptr, nullptr, 10, "MM/DD/YYYY"},
        // Never more than the pattern has.
        {"YYYY-MM-DD", nullptr, nullptr, 12, "YYYY-MM-DD"},
        // The field's own picture.
        {nullptr, nullptr, nullptr, 10, own},
        {"DD.MM.YY", nullptr, nullptr, 10, own},
        {"2024-01-01", nullptr, nullptr, 10, own},
        {"dd.mm.yyyy", nullptr, nullptr, 10, own},
        // With a language number its own key is asked first.
        {"DD.MM.YYYY", "MM-DD-YYYY", "2", 10, "MM-DD-YYYY"},
        {"DD.MM.YYYY", nullptr, "2", 10, "DD.MM.YYYY"},
        {"DD.MM.YYYY", "MM-DD-YYYY", nullptr, 10, "DD.MM.YYYY"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::string(c.dte ? c.dte : "-") + " / " + (c.d02 ? c.d02 : "-") + " length " +
                     std::to_string(c.display_length));
        Fresh();
        if (c.dte != nullptr) Env("WTNDTE", c.dte);
        if (c.d02 != nullptr) Env("WTND02", c.d02);
        if (c.lng != nullptr) Env("WTNLNG", c.lng);
        // A start value that no result can have, so a length that was not written is noticed.
        i16 length = -99;
        const char* picture = cfg_GetDatePictureFor(own, 8, c.display_length, &length);
        // Stops here on null, because building a string from a null pointer is undefined.
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(std::string(picture, length), c.picture);
    }
}

// The value "1" asks for the picture of the locale; the expectation is built from the same query
// and falls back to MM/DD/YYYY when that returns 0.
TEST_F(RtSettings, DatePictureFromTheLocaleOrTheDefault)
{
    Env("WTNDTE", "1");
    char locale[32] = {};
    std::string expected = wu_GetLocaleDatePicture(locale) != 0 ? locale : "MM/DD/YYYY";
    i16 length = 0;
    const char* picture = cfg_GetDatePicture(&length);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(std::string(picture, length), expected);
}

// Without a field there is no own picture to fall back on, so an unset WTNDTE gives a null
// pointer.
TEST_F(RtSettings, DatePictureWithoutAFieldIsTheSettingAlone)
{
    Env("WTNDTE", "YYYY-MM-DD");
    i16 length = 0;
    const char* picture = cfg_GetDatePicture(&length);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(std::string(picture, length), "YYYY-MM-DD");

    Fresh();
    // Preset to -1 to show that the length is set to 0 even when no picture is returned.
    length = -1;
    EXPECT_EQ(cfg_GetDatePicture(&length), nullptr);
    EXPECT_EQ(length, 0);
}

// The first call decides and keeps the setting; deleting the variable afterwards must not bring
// back the field's own picture.
TEST_F(RtSettings, DatePictureIsDecidedOnce)
{
    Env("WTNDTE", "DD.MM.YYYY");
    i16 length = 0;
    cfg_GetDatePictureFor("MM/DD/YY", 8, 10, &length);
    Env("WTNDTE", nullptr);
    const char* picture = cfg_GetDatePictureFor("MM/DD/YY", 8, 10, &length);
    EXPECT_EQ(std::string(picture, length), "DD.MM.YYYY");
}

// The shift adds or takes away 0x10 in the character code: blank 0x20 becomes '0' 0x30, and ')'
// 0x29 becomes '9' 0x39. Characters outside that row stay as they are.
TEST_F(RtSettings, ShiftBetweenBlankAndDigit)
{
    struct Case {
        char before;
        i16 result;
        char after;
    } up[] = {{' ', -1, '0'}, {'!', -1, '1'}, {')', -1, '9'}, {'0', 0, '0'}, {'7', 0, '7'}, {'A', 0, 'A'},
              {(char)0x84, 0, (char)0x84}};
    for (const Case& c : up) {
        // Positions count from 1, so position 3 is text[2]; the two digits before it must come
        // through untouched.
        char text[4] = {'1', '2', c.before, 0};
        // The result is -1 when a character was shifted and 0 when nothing changed.
        EXPECT_EQ(cfg_ShiftBlankToDigit(text, 3), c.result) << c.before;
        EXPECT_EQ(text[2], c.after) << c.before;
        EXPECT_EQ(std::string(text, 2), "12");
    }
    char text[4] = "125";
    // A third argument of 0 switches the shift off; the calls below show that -1 and 1 both switch
    // it on, turning '5' into '%' and '1' into '!'.
    EXPECT_EQ(cfg_ShiftDigitToBlank(text, 3, 0), 0);
    EXPECT_STREQ(text, "125");
    EXPECT_EQ(cfg_ShiftDigitToBlank(text, 3, -1), 0);
    EXPECT_STREQ(text, "12%");
    EXPECT_EQ(cfg_ShiftDigitToBlank(text, 1, 1), 0);
    EXPECT_STREQ(text, "!2%");
    // Positions before the text change nothing.
    EXPECT_EQ(cfg_ShiftBlankToDigit(text, 0), 0);
    EXPECT_EQ(cfg_ShiftDigitToBlank(text, 0, 1), 0);
    EXPECT_STREQ(text, "!2%");
}

// ---------------------------------------------------------------------------
// Input-error messages
// ---------------------------------------------------------------------------

static const char* const kBuiltIn[10] = {
    "Input must be numeric",       "Invalid value entered",
    "Input is out of range",       "Input is required",
    "Input must be alphabetic",    "Input exceeds field size",
    "Input must be a valid date",  "Input must not have embedded blanks",
    "Please exit active application", "End session",
};

// Writes in binary mode, so that line ends, Ctrl-Z and zero bytes reach the disk exactly as given.
// An existing file of that name is replaced, which the tests use to change a file between two
// reads.
static std::string WriteFixture(const std::string& name, const std::string& bytes)
{
    std::string path = tk_TempDir("rtsettings") + name;
    FILE* f = fopen(path.c_str(), "wb");
    // A fatal assertion cannot be used in a function that returns a value, so the check below
    // keeps a null file away from fwrite.
    EXPECT_NE(f, nullptr) << path;
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

static std::vector<std::string> AllMessages()
{
    std::vector<std::string> texts;
    // Copies the texts into strings, so that whole sets can be compared at once; the first call is
    // also what loads the message file.
    for (i16 n = 1; n <= 10; ++n) texts.push_back(cfg_GetInputErrorText(n));
    return texts;
}

// Starts from the built-in texts and replaces the given ones. The numbers count from 1 like the
// message numbers, hence the - 1.
static std::vector<std::string> BuiltInWith(std::vector<std::pair<int, std::string>> changes)
{
    std::vector<std::string> texts(kBuiltIn, kBuiltIn + 10);
    for (auto& c : changes) texts[c.first - 1] = c.second;
    return texts;
}

// Numbers outside 1 to 10 give an empty text and not null, so a caller can print the result
// unchecked.
TEST_F(RtSettings, BuiltInMessagesAndTitle)
{
    EXPECT_EQ(AllMessages(), BuiltInWith({}));
    EXPECT_STREQ(cfg_GetInputErrorTitle(), "Input error");
    EXPECT_STREQ(cfg_GetInputErrorText(0), "");
    EXPECT_STREQ(cfg_GetInputErrorText(11), "");
    EXPECT_STREQ(cfg_GetInputErrorText(-1), "");
}

// The bytes are a std::string and not a char pointer, because one case contains zero bytes.
struct MessageFileCase {
    const char* what;
    std::string bytes;
    std::string title;
    std::vector<std::string> texts;
};

TEST_F(RtSettings, MessageFileReplacesTheMessages)
{
    std::string twelve;
    std::vector<std::pair<int, std::string>> first_ten;
    for (int i = 1; i <= 12; ++i) {
        twelve += "Line " + std::to_string(i) + "\r\n";
        if (i <= 10) first_ten.push_back({i, "Line " + std::to_string(i)});
    }
    // Both are longer than what is kept: a title is cut to 63 characters and a message to 60.
    const std::string t70(70, 't');
    const std::string x70(70, 'x');
    // A '-' at the start of the first line makes it the title, and message 1 then comes from the
    // next line. An empty line keeps the built-in text but still uses up its number, so
    // "Ungueltiger Wert" becomes message 2. The Ctrl-Z case passes its length of 14, because the
    // literal has zero bytes inside.
    const MessageFileCase cases[] = {
        {"title and an empty line", "-Eingabefehler\r\n\r\nUngueltiger Wert\r\n", "Eingabefehler",
         BuiltInWith({{2, "Ungueltiger Wert"}})},
        {"more than ten lines", twelve, "Input error", BuiltInWith(first_ten)},
        {"last line without line end", "A\nB", "Input error", BuiltInWith({{1, "A"}, {2, "B"}})},
        {"long lines across blocks", "-" + t70 + "\r\n" + x70 + "\r\n" + x70 + "y",
         std::string(63, 't'), BuiltInWith({{1, std::string(60, 'x')}, {2, std::string(60, 'x')}})},
        {"a title line later is a message", "One\r\n-Two\r\n", "Input error",
         BuiltInWith({{1, "One"}, {2, "-Two"}})},
        {"Ctrl-Z ends the text", std::string("A\r\nB\x1A\0\0garbage", 14), "Input error",
         BuiltInWith({{1, "A"}, {2, "B"}})},
        {"empty file", "", "Input error", BuiltInWith({})},
    };
    for (const MessageFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // The rows reuse one file name; the Fresh() before it is what makes the new contents be
        // read.
        Env("WTNMSG", WriteFixture("messages.txt", c.bytes).c_str());
        EXPECT_EQ(AllMessages(), c.texts);
        EXPECT_EQ(cfg_GetInputErrorTitle(), c.title);
    }
}

TEST_F(RtSettings, BadOrMissingMessageFileKeepsTheBuiltInTexts)
{
    std::string binary;
    // Since 37 is odd, i * 37 runs through all 256 byte values in the first 256 steps, zero
    // included.
    for (int i = 0; i < 300; ++i) binary += (char)(i * 37);
    // The fixture files are written while this table is built, before the loop starts, so they
    // need different names.
    struct Case {
        const char* what;
        std::string name;  // ?MSG; empty: not set
    } cases[] = {
        {"not set", ""},
        {"missing", tk_TempDir("rtsettings") + "no-such-file.txt"},
        {"a folder", tk_TempDir("rtsettings")},
        {"binary", WriteFixture("binary.bin", binary)},
        {"text with a NUL", WriteFixture("nul.txt", std::string("-Title\r\nFirst\0Second\r\n", 22))},
        {"UTF-16 text", WriteFixture("utf16.txt", std::string("-\0T\0\r\0\n\0", 8))},
        {"name too long", std::string(400, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (!c.name.empty()) Env("WTNMSG", c.name.c_str());
        EXPECT_EQ(AllMessages(), BuiltInWith({}));
        // This matters for the file with a zero byte: it has a well-formed title line before the
        // zero, yet the file is dropped as a whole and not used up to that point.
        EXPECT_STREQ(cfg_GetInputErrorTitle(), "Input error");
    }
}

// Overwrites the file after its first use without forgetting the settings, so a second read would
// show the new texts.
TEST_F(RtSettings, MessageFileIsReadOnceEvenWhenTheTitleIsReplaced)
{
    std::string path = WriteFixture("once.txt", "-Fehler\r\nErste\r\n");
    Env("WTNMSG", path.c_str());
    EXPECT_STREQ(cfg_GetInputErrorText(1), "Erste");
    WriteFixture("once.txt", "-Other\r\nChanged\r\n");
    EXPECT_STREQ(cfg_GetInputErrorText(1), "Erste");
    // The title is asked for here for the first time and still comes from the old contents, so it
    // was loaded together with the messages.
    EXPECT_STREQ(cfg_GetInputErrorTitle(), "Fehler");
}

// A null ibm or eur leaves that variable unset; file is one line without its line end.
struct OemCase {
    const char* ibm;
    const char* eur;
    bool editor;
    const char* file;
    const char* expected;
};

TEST_F(RtSettings, MessageFileCharactersFromOemWhenIbmAsksForIt)
{
    // 0x84 is a-umlaut in the OEM code page, 0xE4 in the ANSI one.
    const OemCase cases[] = {
        {nullptr, nullptr, false, "Gr\x84n", "Gr\x84n"},
        {"1", nullptr, false, "Gr\x84n", "Gr\xE4n"},
        {"9", nullptr, false, "Gr\x84n", "Gr\x84n"},  // flag 8: no conversion
        {"1", nullptr, true, "Gr\x84n", "Gr\xE4n"},   // the editor's flag 8 does not count here
        {"1", "213", false, "\xD5 5", "\x80 5"},      // the euro code
        {nullptr, "213", false, "\xD5 5", "\xD5 5"},
    };
    for (const OemCase& c : cases) {
        SCOPED_TRACE(std::string(c.ibm ? c.ibm : "-") + (c.eur ? " euro" : "") + (c.editor ? " in the editor" : ""));
        Fresh();
        // Fresh() leaves hooks alone, so without this the row after the editor row would still run
        // in the editor.
        hook_Install(hook_Inert());
        if (c.editor) EnterEditor();
        if (c.ibm != nullptr) Env("WTNIBM", c.ibm);
        // 213 is 0xD5, the byte in the last two rows. With conversion on it becomes 0x80, the euro
        // sign in the Western ANSI code page; without it the byte stays.
        if (c.eur != nullptr) Env("WTNEUR", c.eur);
        Env("WTNMSG", WriteFixture("oem.txt", std::string(c.file) + "\r\n").c_str());
        EXPECT_EQ(std::string(cfg_GetInputErrorText(1)), c.expected);
    }
}

TEST_F(RtSettings, ShowInputErrorShowsTheBoxWithTheTitle)
{
    EXPECT_EQ(cfg_ShowInputError(2), 0);
    EXPECT_EQ(cfg_ShowInputError(1), 0);
    // Stops before the boxes are indexed if there are fewer than two.
    ASSERT_EQ(tk_Boxes().size(), 2u);
    EXPECT_EQ(tk_Boxes()[0].text, "Invalid value entered");
    EXPECT_EQ(tk_Boxes()[0].caption, "Input error");
    EXPECT_EQ(tk_Boxes()[1].text, "Input must be numeric");
    EXPECT_EQ(tk_Boxes()[1].caption, "Input error");
    EXPECT_EQ(cfg_ShowInputError(0), 0);
    EXPECT_EQ(cfg_ShowInputError(11), 0);
    // The numbers 0 and 11 have no message, so the count must still be 2.
    EXPECT_EQ(tk_Boxes().size(), 2u);
}

// Flag 4 silences message 1 alone; message 3 under the same setting still shows its box.
TEST_F(RtSettings, ShowInputErrorOnlyBeepsForNonNumericInputWithDecFlag4)
{
    Env("WTNDEC", "4");
    EXPECT_EQ(cfg_ShowInputError(1), 0);
    EXPECT_TRUE(tk_Boxes().empty());
    EXPECT_EQ(cfg_ShowInputError(3), 0);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Input is out of range");
}

TEST_F(RtSettings, ShowInputErrorUsesTheTitleOfTheMessageFile)
{
    Env("WTNMSG", WriteFixture("title.txt", "-Fehler\r\nKeine Zahl\r\n").c_str());
    // No message getter runs before this call, so showing the box has to load the file by itself.
    cfg_ShowInputError(1);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Keine Zahl");
    EXPECT_EQ(tk_Boxes()[0].caption, "Fehler");
}

// The screen services of the current device context: clipping, objects, the
// nearest colour, the pen unit, 96-dpi scaling, the measuring sample and the
// values of a painting onto another device outside one.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/api/dispatch.h"
#include "runtime/draw/draw.h"
#include "runtime/store/settings.h"

static void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

// The desktop's DC as the engine's current DC for one test.
class ScreenDC : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings("");
        engine_dc = GetDC(nullptr);
        ASSERT_NE(engine_dc, nullptr);
    }
    void TearDown() override
    {
        SelectClipRgn(engine_dc, nullptr);
        ReleaseDC(nullptr, engine_dc);
        engine_dc = nullptr;
    }
};

TEST_F(ScreenDC, ARegionIsSelectedAndNullTakesTheClippingAway)
{
    HRGN region = CreateRectRgn(10, 10, 50, 40);
    ASSERT_EQ(dc_SelectClip(region), 0);
    RECT box = {};
    EXPECT_EQ(GetClipBox(engine_dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 40);
    // Without a print clip region, null means no clipping.
    ASSERT_EQ(dc_SelectClip(nullptr), 0);
    HRGN probe = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetClipRgn(engine_dc, probe), 0);
    DeleteObject(probe);
    DeleteObject(region);
}

TEST_F(ScreenDC, ObjectsColoursAndUnitsOfTheScreen)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    ASSERT_EQ(dc_SelectObject(pen), 0);
    EXPECT_EQ(GetCurrentObject(engine_dc, OBJ_PEN), (HGDIOBJ)pen);
    SelectObject(engine_dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);

    // Without a current window the held DC answers.
    COLORREF colour = RGB(12, 34, 56);
    ASSERT_EQ(dc_GetNearestColour(&colour), 0);
    EXPECT_EQ(colour, GetNearestColor(engine_dc, RGB(12, 34, 56)));

    EXPECT_EQ(dc_GetPenUnit(), 1);
    i32 dpi_x = GetDeviceCaps(engine_dc, LOGPIXELSX), dpi_y = GetDeviceCaps(engine_dc, LOGPIXELSY);
    for (i16 v : {0, 1, 95, 96, 1000, -96}) {
        EXPECT_EQ(dc_Scale96X(v), dpi_x * v / 96);
        EXPECT_EQ(dc_Scale96Y(v), dpi_y * v / 96);
    }
}

TEST(DeviceContext, OutsideAPaintingThereIsNoReference)
{
    EXPECT_EQ(print_mode, 0);
    EXPECT_EQ(dc_GetReferenceDC(), nullptr);
    EXPECT_EQ(dc_GetReferenceCharset(), 0);
    EXPECT_EQ(dc_GetReferenceLineHeight(), 0);
    // No DC at all: 96 dpi.
    ASSERT_EQ(engine_dc, nullptr);
    EXPECT_EQ(dc_Scale96X(123), 123);
    EXPECT_EQ(dc_GetPenUnit(), 1);
}

TEST(DeviceContext, TheMeasuringSampleIsCopiedWithoutATerminator)
{
    const struct {
        const char* settings;
        const char* sample;
    } cases[] = {
        {"", "abcdeghknopqsuxyz"},
        {"WTNSTR=MMMM", "MMMM"},
        {"WTNSTR=abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(c.settings);
        char buffer[24];
        memset(buffer, '#', sizeof buffer);
        i16 n = dc_CopyMeasureSample(buffer);
        EXPECT_EQ(std::string(buffer, n), c.sample);
        EXPECT_EQ(buffer[n], '#');
    }
    Settings("");
}

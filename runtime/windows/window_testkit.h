// Test kit of the window layer: a real panel window on which a test puts
// fields and creates their controls.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

namespace wtk {

// A real panel window (current, panel P1 loaded, no fields) on which the
// tests put fields through code 7 and create their controls.
class FieldControls : public ::testing::Test {
protected:
    std::vector<u8> converse;
    i16 window = 0;

    void SetUp() override
    {
        EndRun();
        std::string path = tk_TempDir("ctl") + "ctl.pan";
        std::vector<u8> create = ptk::OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        ptk::PanelDesc p;
        p.name = "P1";
        p.total_height = 40;
        ASSERT_EQ(ptk::WriteRecord("P1", ptk::PanelBody(p)), 0);
        converse.assign(2 + 10 + 40 + 122, 0);
        wr_i16(&converse[2], 10);
        wr_i16(&converse[4], 40);
        wr_i16(&converse[6], 122);
        ASSERT_EQ(api_SetConverseBlock(converse.data()), 0);
        window = Open("AAA", 40, 10, 40);
        ASSERT_NE(window, 0);
    }

    void TearDown() override { EndRun(); }

    static void EndRun()
    {
        evt_SetConversationRunning(false);
        api_SetFrameConverseFlag(0);
        fld_ClearCurrent();
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        wp_ResetWindowProc();
    }

    // Opens a shown overlapped window of cols x rows over virt_rows rows,
    // with P1 loaded and current; its id.
    static i16 Open(const std::string& name, i16 cols, i16 rows, i16 virt_rows)
    {
        std::vector<u8> b = ptk::WindowBlock(name, cols, rows, 0, name);
        wr_i16(&b[WE_STATE + WS_TITLE_MARK], 1);
        b[WE_OPTIONS + WO_TYPE] = 'w';
        wr_i16(&b[WE_STATE + WS_VIRTUAL_COLS], cols);
        wr_i16(&b[WE_STATE + WS_VIRTUAL_ROWS], virt_rows);
        if (api_Call(0, b.data()) != 0) return 0;
        if (wl_FindByName(ptk::N8(name).c_str()) == 0) return 0;
        i16 id = wl_CurId();
        memcpy(wl_CurOptions() + WO_PANEL_NAME, ptk::N8("P1").data(), 8);
        if (pnl_Load(ptk::N8("P1").c_str()) != 0) return 0;
        win_SyncCurrentHwnd();
        return id;
    }

    HWND Panel() const { return (HWND)(uintptr_t)rd_u32(wl_Find(window) + WE_STATE + WS_HWND); }

    // Puts field `d` into P1 and makes it current.
    static void PutField(const ftk::Def& d)
    {
        ASSERT_EQ(ftk::Put(d), 0);
        ASSERT_EQ(fld_SelectById(d.id), 0);
    }

    // The current field's control.
    static HWND Control() { return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE); }

    static std::string ClassOf(HWND w)
    {
        char name[64] = {};
        GetClassNameA(w, name, sizeof name);
        std::string s = name;
        for (char& c : s) c = (char)toupper((u8)c);
        return s;
    }

    static std::string TextOf(HWND w)
    {
        char text[600] = {};
        GetWindowTextA(w, text, sizeof text);
        return text;
    }

    static DWORD StyleOf(HWND w) { return (DWORD)GetWindowLongA(w, GWL_STYLE); }
};

}  // namespace wtk

// Windows menus of panel windows: the calls by which the menu definitions
// (runtime/store/menu.h) have the window layer build, change, show and
// destroy the Windows menu of the current window.
//
// Each call works on the current window and on the menu that
// mnu_SelectObject / mnu_SelectCurrent made current; the window layer reads
// the items through the accessors of runtime/store/menu.h. Until the window
// layer turns definitions into Windows menus, each call does nothing and
// answers 0, so that the menu code stays the same when they get their bodies.
#pragma once

#include "runtime/base/base.h"

// Modes of wmn_ChangeMenuItem.
enum {
    WMN_MODIFY = -1,  // the item changed in place
    WMN_INSERT = -2,  // inserted in front of the item whose id is `position`
    WMN_DELETE = -3,  // removed (a submenu with its popup)
    WMN_APPEND = 0,   // any other value: appended to its parent's menu
};

// Builds the whole Windows menu of the current window from the current menu.
// Answers 0.
i16 wmn_BuildWindowMenu();

// Applies one item change to the Windows menu. `item_position` is the item's
// byte position in the current menu's item area (mnu_ItemAt reads it);
// `position` is the command id to insert in front of (mode WMN_INSERT), and
// `kind` the kind letter of the item at that place. Answers 0.
i16 wmn_ChangeMenuItem(i32 item_position, i16 mode, i16 position, char kind);

// Shows a changed menu: the menu bar is drawn again, a pop-up menu window
// tracks its menu. Answers 0.
i16 win_ShowMenu();

// Removes and destroys the current window's menu bar and clears its menu
// handle. Answers 0.
i16 win_DestroyMenuBar();

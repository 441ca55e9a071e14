// Parent frames: the "$par" windows that hold a child window below the rows
// of the frame's own panel (a toolbar panel, for example) and above the
// frame's status bar.
//
// A window opened in frame mode (WindowOptions byte 32 bit 0x20) is not a
// window of its own: an extra window-list entry, the frame, is opened first,
// named "$par0" and the child's window id in three digits ("$par0012" for
// window 12), and the child becomes a child window inside it. The frame is a
// pane window: its cells are 1 x 1 pixel until a refit gives it the child's
// cells, so the rows of its panel are pixels.
//
// The child's frame mark (WindowState +36) says where it stands: 0 no
// frame; above 0 in a frame whose panel takes that many rows above it; -1
// opened into a frame without rows of its own, or detached from its frame.
// Every operation works on the current window and leaves the window it
// names (or the one current before) current.
#pragma once

#include "runtime/base/base.h"

enum {
    PAR_NAME_DIGITS = 5,  // the child's id stands at positions 5 to 7 of the frame's name
    PAR_NAME_ID_LEN = 3,
};

// The frame name of child window `id`: "$par0" and the id in three digits,
// 8 bytes written to `name`.
void par_FrameName(i16 id, char* name);

// The child id that the 8-byte window name `name` of a frame carries; 0 when
// the name is not a frame's or its digits are not a window id (1 to 99).
i16 par_ChildIdOfFrame(const char* name);

// Opens the parent frame of `entry`: a window-list entry, or the caller's
// block that function code 0 is opening (both in the full entry layout).
// With frame_panel_flag non-zero, `frame_panel_name` (8 bytes, may be blank
// or null) is loaded into the frame and its rows go above the child. On
// return the child is current again, with parent id = the frame's id, row =
// the frame rows / 4, column 0, no menu, window type 's' or 'n', the frame
// mode bit cleared. When the frame cannot be opened the child keeps no
// frame (its frame mark becomes 0). 0.
i16 par_OpenWithParentFrame(u8* entry, i16 frame_panel_flag, const char* frame_panel_name);

// Writes the current window's id into the name of the frame it lies in
// (its parent, when that is a "$par" window). 0.
i16 par_StampChildNumber();

// Function code 75: refits the current window's frame to `entry`, a window
// definition in the full entry layout (cell size in the state, and visible
// rows: 0 rows takes the rows of the panel named in the options). 1 when the
// current window has no frame (mark 0) or the frame is not open, else 0.
i16 par_FitParentFrame(const u8* entry);

// Select (code 73) or activate (code 15) the frame "$par0" + the current
// window's id. 1 when the current window has no frame or no frame of that
// name is open (the current window then stays current), else 0.
i16 par_ActivateParentFrame();
i16 par_SelectParentFrame();

// From a frame: select or activate the child whose id stands at positions
// 5 to 7 of the frame's name. 1 when the current window is not a frame or
// that child is not open (the current window stays current), else 0.
i16 par_ActivateFrameChild();
i16 par_SelectFrameChild();

// Function code 79: the current window leaves its frame's layout: the
// frame's panels are removed, the child moves to the frame's top and fills
// it (frame mark -1). 1 when the current window is not in a frame (mark not
// above 0) or the frame is not open, else 0.
i16 par_DetachFromParentFrame();

// The frame of the current window gets its title (at most 200 characters).
// 0.
i16 par_CopyTitleToParent();

// The frame of the current window gets the show letter. 0.
i16 par_SetParentShowState(char letter);

// Does nothing; the code generator program calls it once at start. 0.
i16 par_StartupHook();

// One generation run for one panel: the program-data layout of the panel,
// its toolbar panel and its subpanels, the template opened and run, and
// everything of the run released again; the progress block; the walk over
// a container panel's subpanels.
#pragma once

#include "codegen/executor.h"

enum {
    GEN_WORK_SIZE = 15000,       // the caller's work buffer
    GEN_OUT_AT = 1000,           // the output line starts here in it
    GEN_PROGRESS_SIZE = 500,     // the progress block at its start
    GEN_PROGRESS_NAME = 210,     // the output file's name (12 characters)
    GEN_PROGRESS_COUNT = 222,    // the lines written, four digits
    GEN_MENU_SIZE = 14440,       // the menu block
    GEN_SUBPANEL_DEPTH_MAX = 8,  // subpanels inside subpanels at most
    GEN_TEMPLATE_MAX = 260,
};

// Results of gen_GeneratePanel besides 0.
enum {
    GEN_RUN_FAILED = -1,   // the template could not be opened or a block failed
    GEN_RUN_OVERFLOW = 1,  // the layout overflowed: the panel was not generated
};

// Where the run calls the editor. The generator program leaves every entry
// doing nothing; null entries are not called.
struct CgHooks {
    void (*SurfaceDesignOff)();
    void (*CloseWindow)();
    void (*SetSurfaceByte)(u8 letter);
    void (*ActivateSurface)();
    void (*RestoreOwnWindowAttrs)();
    void (*SetDesignWindowAttrs)();
    // 0 a hidden work window is open; 1 none.
    i16 (*OpenWorkWindow)();
    i16 (*ChooseFile)(char* name, const char* extension, i16 mode);
    i16 (*OpenPanelFile)();
    i16 (*FillPanelTree)();
};
extern CgHooks g_cgHooks;

// The run's settings that live across panels.
struct GenRun {
    char template_name[GEN_TEMPLATE_MAX];  // "kdl.cbx" at program start
    // Set before a panel is generated; the switch back from its toolbar
    // panel writes the toolbar panel back once and clears it.
    u8 toolbar_write_back;
    // The work buffer of the current run (its progress block), or null.
    u8* work;
};
extern GenRun g_genRun;

// Generates the current panel. `def` is the 3000-byte definition block
// (code 6) naming the current panel, `work` the 15000-byte work buffer,
// `menu` the menu block (GEN_MENU_SIZE bytes, or as `menu_size` says).
// Lays out the panel's program data (and its toolbar panel's and
// subpanels', which are written back to the panel file), opens the
// template, runs it and ends the run. 0; GEN_RUN_OVERFLOW when the layout
// overflowed (message shown; nothing was written back and the template did
// not run); GEN_RUN_FAILED when the template could not be opened (message
// shown) or a block failed.
i32 gen_GeneratePanel(u8* def, u8* work, u8* menu, i32 menu_size = GEN_MENU_SIZE);

// Program lengths of the current panel's fields, then its data layout from
// *data_offset and its attribute layout from *attr_offset; both offsets
// move on by the lengths laid out. 0, or -1 when the layout overflowed.
i16 gen_LayOutCurrent(i32* data_offset, i32* attr_offset);

// Closes the template and the output file, releases the collected blocks.
void gen_EndRun();

// The progress display: the output file's name and the line counter into
// the progress block.
void gen_ShowProgress();

// The walk over the container fields of the current panel: mode 0 runs the
// current slot's block for every subpanel (and theirs); mode 1 lays every
// subpanel out from the two offsets and, with `write_back`, writes it to the
// panel file. A subpanel already on the walk's path is skipped, and the walk
// goes at most GEN_SUBPANEL_DEPTH_MAX deep. 0, -1 when a block failed or
// (layout) an offset overflowed.
i32 gen_WalkSubpanels(i16 write, i16 mode, i32* data_offset, i32* attr_offset, bool write_back);

// Code 60 inside a subpanel: the block runs on the subpanel's toolbar
// panel (in a window of its own), or with writing off when there is none.
// 0, or -1 when a block failed.
i32 gen_SubpanelToolbarBlock(i16 write);

// Reads the template file through this run's stream (the reader of g_gen).
i16 gen_ReadTemplateLine(void* context, char* buf, i32 cap);

// File code handlers.
#include "runtime/api/file_codes.h"

#include "runtime/api/trace.h"
#include "runtime/api/window_codes.h"
#include "runtime/draw/draw.h"
#include "runtime/base/block.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/menu.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/menuwin.h"

// The name of the last code 124, the record code 125 writes.
static char s_recordName[NAME_LEN];

i16 api_OpenFile(u8* block) { return pf_Open(block); }

i16 api_CloseFile(u8*)
{
    // pf_Close answers -1 when no file is open; the result is dropped, so the caller gets 0 then
    // too.
    pf_Close();
    return 0;
}

i16 api_CreateFile(u8* block) { return pf_Create(block); }

i16 api_DeleteRecord(u8* block)
{
    if (block == nullptr) return 1;
    return pf_Delete(blk_Name(block));
}

i16 api_SetSiblingBase(u8* block)
{
    if (block == nullptr) return 1;
    return pf_SetPathStem(blk_Name(block));
}

i16 api_ReadRecord(u8* block)
{
    if (block == nullptr) return 1;
    bool length_only = block[2] == 0;
    char name[NAME_LEN];  // the body may land over the name
    memcpy(name, block + (length_only ? 4 : 2), NAME_LEN);
    // Remembered before the search and whatever it finds, so that code 125 can create a record
    // that does not exist yet.
    memcpy(s_recordName, name, NAME_LEN);
    i32 length = pf_Find(name);
    if (length_only) {
        // A successful pf_Find leaves a shared file locked for the read that normally follows;
        // without this, other processes could not write to it.
        if (length > 0) pf_Unlock();  // nothing is read after it
        wr_i32(block, length);
    } else if (length > 0) {
        // The whole body lands in the block, which must have room for it; callers can ask for the
        // length first. When nothing is found the block stays untouched.
        pf_Read(name, block, length);
    }
    // -1 keeps the dispatcher from putting a result over the first word, which now belongs to the
    // body or the length.
    return -1;
}

i16 api_WriteRecord(u8* block)
{
    if (block == nullptr) return 1;
    // A record of 300 bytes has 300 here; one of 70000 does not fit 16 bits, so it has 0 here and
    // its length at +20.
    i32 length = rd_u16(block);
    if (length == 0) length = rd_i32(block + 20);
    if (length <= 0) return 1;
    i16 r = pf_Write(s_recordName, block, length);
    // Success becomes -1 because the block is the record itself and must keep its first word.
    return r == 0 ? -1 : r;
}

i16 api_GetFileHandle(u8* block)
{
    if (block == nullptr) return 1;
    i32 handle = -1;
    pf_GetOsHandle(&handle);
    wr_i32(block, handle);
    return -1;
}

i16 api_SetFileLocator(u8* block)
{
    if (block == nullptr) return 1;
    FileLocator locator = reinterpret_cast<FileLocator>(static_cast<uintptr_t>(rd_u32(block)));
    wu_SetFileLocator(locator);
    api_ClearShortErrorMode();
    return -1;
}

// ---------------------------------------------------------------------------
// Menu codes

// Every menu code works on the menu of the frame's window when the current
// window lies in a parent frame; the codes that change the menu make the
// window's current panel current again afterwards.
static i16 menu_OnFrame(i16 (*work)(u8*), u8* block, bool reselect)
{
    // The two switches enclose the work. The panel is selected again only after the second, when
    // the window itself is current once more and not its frame.
    api_SwitchToParentFrame(1);
    i16 r = work(block);
    api_SwitchToParentFrame(0);
    if (reselect) mnu_ReselectPanel();
    return r;
}

static i16 menu_Load(u8* block)
{
    if (block == nullptr) return 1;
    char name[NAME_LEN];
    memcpy(name, blk_Name(block), NAME_LEN);
    if (wl_Count() == 0) wl_CreateDefault(name, 0);
    return mnu_Load(name);
}

static i16 menu_Merge(u8* block)
{
    MenuLayout layout;
    // The layout must pass before the name is read, since the name's position is computed from
    // lengths the caller supplied.
    if (mnu_CheckLayout(block, BLK_MAX_TOTAL, &layout) != 0) return 1;
    char name[NAME_LEN];  // the first bytes of part 2
    // The 2 steps over the return field: with a table of 10 bytes and a first part of 20, the name
    // starts at +32.
    memcpy(name, block + 2 + layout.table_length + layout.part1, NAME_LEN);
    if (wl_Count() == 0) wl_CreateDefault(name, 1);
    i16 r = mnu_Merge(block, mnu_FindObject(wl_CurId(), name));
    const u8* options = wl_CurOptions();
    if (r == 0 && options != nullptr && options[WO_SHOW] != WL_SHOW_LIST_ONLY) win_ShowMenu();
    return r;
}

static i16 menu_Write(u8*)
{
    i16 r = mnu_Write();
    // Without a current file there is no handle to open again. The answer remains that of the
    // write.
    if (pf_CurrentSlot() >= 0) pf_Reopen();
    return r;
}

static i16 menu_Put(u8* block) { return mnu_UpdateItem(block, MNU_OP_PUT); }
static i16 menu_Insert(u8* block) { return mnu_UpdateItem(block, MNU_OP_INSERT); }
static i16 menu_Delete(u8* block) { return mnu_UpdateItem(block, MNU_OP_DELETE); }

static i16 menu_Release(u8*)
{
    i16 r = mnu_Release();
    // The accelerator flag is cleared whatever mnu_Release answered; without a window there are no
    // options to change.
    u8* options = wl_CurOptions();
    if (options != nullptr) options[WO_FLAGS28] &= (u8)~WO28_MENU_ACCELERATORS;
    return r;
}

i16 api_LoadMenu(u8* block) { return menu_OnFrame(menu_Load, block, true); }
i16 api_MergeMenu(u8* block) { return menu_OnFrame(menu_Merge, block, true); }
i16 api_WriteMenu(u8* block) { return menu_OnFrame(menu_Write, block, false); }
i16 api_GetMenu(u8* block) { return menu_OnFrame(mnu_GetItems, block, false); }
i16 api_PutMenuItem(u8* block) { return menu_OnFrame(menu_Put, block, true); }
i16 api_InsertMenuItem(u8* block) { return menu_OnFrame(menu_Insert, block, true); }
i16 api_DeleteMenuItem(u8* block) { return menu_OnFrame(menu_Delete, block, true); }
i16 api_GetMenuItem(u8* block) { return menu_OnFrame(mnu_GetItem, block, false); }
// Passes false although it changes the menu, so the window's panel is not selected again after a
// release.
i16 api_ReleaseMenu(u8* block) { return menu_OnFrame(menu_Release, block, false); }

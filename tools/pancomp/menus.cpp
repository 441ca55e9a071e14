// Menu list of the compression utility: the menu names that panels refer
// to, by which the walk leaves out the menu records that no panel names.
#include <cstdlib>
#include <cstring>

#include <array>
#include <vector>

#include "runtime/store/pfindex.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/util.h"
#include "tools/pancomp/pancomp.h"

typedef std::array<char, NAME_LEN> PcName;

static std::vector<PcName> s_named;  // menu names that panels give

constexpr i32 PC_MENU_NAME = 8;  // character part: the panel's menu name
constexpr i32 PC_PEEK = 300;     // body bytes that the name iteration's mode 3 delivers

static bool pc_Holds(const std::vector<PcName>& list, const char* name)
{
    for (const PcName& n : list)
        if (memcmp(n.data(), name, NAME_LEN) == 0) return true;
    return false;
}

static void pc_Add(std::vector<PcName>& list, const char* name)
{
    if (pc_Holds(list, name)) return;
    PcName n;
    memcpy(n.data(), name, NAME_LEN);
    list.push_back(n);
}

// A name that names nothing: blanks and zeros only.
static bool pc_IsBlank(const char* name)
{
    for (int k = 0; k < NAME_LEN; ++k)
        if (name[k] != ' ' && name[k] != 0) return false;
    return true;
}

void pc_NoteMenu(const u8* record, i32 length, i32 character, i16 kind)
{
    if (kind != 8 && kind != 12) return;
    if (record == nullptr || character < 0 || character + PC_MENU_NAME + NAME_LEN > length) return;
    const char* menu = reinterpret_cast<const char*>(record + character + PC_MENU_NAME);
    if (!pc_IsBlank(menu)) pc_Add(s_named, menu);
}

void pc_ForgetMenus()
{
    s_named.clear();
}

void pc_NotePanelMenus()
{
    char name[NAME_LEN + PC_PEEK];
    memset(name, 0, sizeof name);
    char previous[NAME_LEN];
    i16 handle = -1;
    i32 offset = 0;
    i16 file = pf_CurrentSlot();
    for (i32 guard = 0; guard <= PF_MAX_ENTRIES; ++guard) {
        pf_SwitchSlot(file);
        if (pf_NextName(name, 0, &handle, &offset) != 0) break;
        if (guard > 0 && memcmp(name, previous, NAME_LEN) <= 0) break;  // a damaged order: stop
        memcpy(previous, name, NAME_LEN);
        i32 length = pf_Find(previous);
        if (length <= 0) continue;
        if (pf_CurrentSlot() != file) {
            pf_Unlock();
            continue;
        }
        u8* body = static_cast<u8*>(malloc((size_t)length));
        if (body == nullptr) {
            pf_Unlock();
            continue;
        }
        if (pf_Read(previous, body, length) == length && length >= 4) {
            i16 kind = rd_i16(body + 2);
            if (kind == 8 || kind == 12)
                pc_NoteMenu(body, length, pc_CharacterPart(body, length, kind, PC_MENU_NAME + NAME_LEN),
                            kind);
        }
        free(body);
        memcpy(name, previous, NAME_LEN);
    }
    pf_SwitchSlot(file);
}

bool pc_IsUnusedMenu(const char* name, const u8* record, i32 length)
{
    if (record == nullptr || length < 4 || rd_i16(record + 2) != -1) return false;
    return !pc_Holds(s_named, name);
}

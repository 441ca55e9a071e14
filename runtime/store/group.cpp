// Field groups of the current panel.
//
// First form: only the lookup of a group by id and the current-group
// selection exist; putting, reading back, deleting and drawing groups and
// the converse steps of groups are not built yet.
#include "runtime/store/group.h"

#include "runtime/store/panel.h"

static CurrentGroup s_group = {};

// Smallest record that carries its length table's first four entries.
enum { GRP_MIN_TABLE = 8, GRP_MIN_RECORD = 2 + GRP_MIN_TABLE };

i16 grp_Find(i16 id)
{
    s_group = {};
    u8* object = pnl_Current();
    u8* section = pnl_CurSection(PSEC_GROUPS);
    if (object == nullptr || section == nullptr) return -1;
    i32 length = pnl_SectionLength(object, PSEC_GROUPS);
    for (i32 at = 0; at + GRP_MIN_RECORD <= length;) {
        u8* r = section + at;
        i32 record_length = rd_i16(r);
        if (record_length < GRP_MIN_RECORD || at + record_length > length) break;
        i32 table = rd_i16(r + 2);
        i32 numeric = rd_i16(r + 4), character = rd_i16(r + 6), variable = rd_i16(r + 8);
        bool fits = table >= GRP_MIN_TABLE && numeric >= 2 && character >= 0 && variable >= 0 &&
                    2 + table + numeric + character <= record_length;
        if (fits && rd_i16(r + 2 + table) == id) {
            i32 base = (i32)(section - object) + at;
            s_group.serial = pnl_Selection().serial;
            s_group.record = base;
            s_group.numeric = base + 2 + table;
            s_group.character = s_group.numeric + numeric;
            s_group.variable = s_group.character + character;
            s_group.numeric_length = (i16)numeric;
            s_group.character_length = (i16)character;
            i32 rest = record_length - (2 + table + numeric + character);
            s_group.variable_length = (i16)(variable < rest ? variable : rest);
            return 0;
        }
        at += record_length;
    }
    return -1;
}

CurrentGroup grp_Current() { return s_group; }
void grp_Restore(const CurrentGroup& saved) { s_group = saved; }
void grp_ClearCurrent() { s_group = {}; }

// The current panel object when the group offsets belong to it.
static u8* grp_Object()
{
    if (s_group.numeric == 0) return nullptr;
    u8* object = pnl_Current();
    if (object == nullptr || pnl_Selection().serial != s_group.serial) return nullptr;
    return object;
}

u8* grp_CurNumeric()
{
    u8* object = grp_Object();
    return object != nullptr ? object + s_group.numeric : nullptr;
}

u8* grp_CurCharacter()
{
    u8* object = grp_Object();
    return object != nullptr ? object + s_group.character : nullptr;
}

u8 grp_Chr(int offset)
{
    u8* character = grp_CurCharacter();
    if (character == nullptr || offset < 0 || offset >= s_group.character_length) return 0;
    return character[offset];
}

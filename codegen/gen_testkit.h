// Test support for the code generator: one fixture panel built through the
// function codes, its definition read with code 6, and a run of a template
// given as text whose output file is read back. Only the test programs
// include this.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/colours.h"
#include "codegen/executor.h"
#include "codegen/loops.h"
#include "runtime/api/dispatch.h"
#include "runtime/draw/msgbox.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"

namespace gtk {

typedef std::vector<u8> Bytes;

// A panel header of the full layout (code 5).
inline Bytes HeaderRecord(const std::string& name, const std::vector<std::string>& texts)
{
    i32 sum = 0;
    for (const std::string& t : texts) sum += (i32)t.size();
    Bytes r(2 + 30 + 48 + 76 + sum, 0);
    const i16 table[4] = {30, 48, 76, (i16)sum};
    for (int k = 0; k < 4; ++k) wr_i16(&r[2 + 2 * k], table[k]);
    for (size_t k = 0; k < texts.size(); ++k) wr_i16(&r[10 + 2 * k], (i16)texts[k].size());
    memcpy(&r[2 + 30 + 48], ptk::N8(name).data(), 8);
    size_t at = 2 + 30 + 48 + 76;
    for (const std::string& t : texts) {
        memcpy(&r[at], t.data(), t.size());
        at += t.size();
    }
    return r;
}
inline u8* Geometry(Bytes& header) { return &header[2 + 30]; }
inline u8* Attributes(Bytes& header) { return &header[2 + 30 + 48]; }

// A static item (code 9): kind ' ' text, 'l' line.
inline Bytes StaticBlock(i16 row, i16 column, const std::string& text, u8 colour, char kind = ' ')
{
    i16 room = (i16)((text.size() + 1) & ~1u);
    Bytes b(2 + 10 + 12 + 4 + room, 0);
    const i16 table[5] = {10, 12, 4, room, (i16)text.size()};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    wr_i16(&b[12 + 2], row);
    wr_i16(&b[12 + 4], column);
    b[24] = colour;
    b[25] = (u8)kind;
    memcpy(&b[28], text.data(), text.size());
    return b;
}

// A colour definition (code 40) with palette descriptors for both sides.
inline Bytes PaletteColour(u8 fg_index, u8 bg_index)
{
    Bytes b(2 + 8 + 2 + 24, 0);
    const i16 table[4] = {8, 2, 24, 0};
    for (int k = 0; k < 4; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    b[13] = 't';
    b[15] = fg_index;
    b[21] = 't';
    b[23] = bg_index;
    return b;
}

// Adds a group record (id 1) to the current panel's groups section.
inline void AddGroup(i16 id, const std::string& name, i16 member)
{
    u8* o = pnl_Current();
    i32 at = pnl_SectionLength(o, PSEC_GROUPS);
    const i16 length = 2 + 12 + 14 + 48 + 2;
    ASSERT_EQ(fld_ResizeSection(PSEC_GROUPS, at, length), 0);
    u8* r = pnl_CurSection(PSEC_GROUPS) + at;
    wr_i16(r, length);
    const i16 t[6] = {12, 14, 48, 2, 2, 0};
    for (int k = 0; k < 6; ++k) wr_i16(r + 2 + 2 * k, t[k]);
    wr_i16(r + 14, id);
    wr_i16(r + 14 + 10, 1);
    memset(r + 28, ' ', 30);
    memcpy(r + 28, name.data(), name.size());
    wr_i16(r + 28 + 48, member);
}

// The fixture: a panel file in a folder of its own and the panel GENPANEL
// built through the codes, with
//   fields  1 CUST-NAME r2 c10 data 0+10 attr 1, colour 0x41, group 1
//           2 AMOUNT    r4 c10 data 10+5 attr 2, numeric
//           3 (a name of NUL bytes) r6 c30 data 15+3 attr 3, input state 'y'
//           4 ITEM r8 c2 data 20+2 attr 4 and 5 QTY r8 c10 data 22+2 attr 5,
//             members of repeat group 1 (20 rows, 1 column, 4 bytes each)
//           6 TOTAL r12 c10 data 104+4 attr 10
//   statics "Name" r2 c2 colour 3, a line r10 c0, "Amount" r4 c2 colour 11
//   colour 11: foreground palette 9, background palette 2
//   header: cell 8 x 16, program length 30 and count 5, width divisor 1,
//   height divisor 2, panel colour 2, texts "A panel" and "Generated".
class GenPanel : public ::testing::Test {
protected:
    std::string dir;
    char old_dir[MAX_PATH] = {};
    Bytes def;
    Bytes menu;
    Bytes out;
    std::vector<std::string> lines;
    size_t next_line = 0;

    void SetUp() override
    {
        EndRun();
        GetCurrentDirectoryA(MAX_PATH, old_dir);
        dir = tk_TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetCurrentDirectoryA(dir.c_str());
        tk_ClearBoxes();
        Bytes create = ptk::OpenFileBlock(dir + "gen.pan");
        ASSERT_EQ(api_Call(24, create.data()), 0);
        Bytes colour = PaletteColour(9, 2);
        ASSERT_EQ(api_Call(40, colour.data()), 0);

        Bytes header = HeaderRecord("GENPANEL", {"A panel", "Generated"});
        wr_i16(Geometry(header) + 0, 60);
        wr_i16(Geometry(header) + 2, 20);
        wr_i16(Geometry(header) + 10, 5);
        wr_i16(Geometry(header) + 12, 30);
        wr_i16(Geometry(header) + 34, 8);
        wr_i16(Geometry(header) + 36, 16);
        Attributes(header)[16] = 0;
        Attributes(header)[31] = 1;
        Attributes(header)[32] = 2;
        Attributes(header)[33] = 7;
        Attributes(header)[38] = 2;
        memset(Attributes(header) + 57, ' ', 8);
        ASSERT_EQ(api_Call(5, header.data()), 0);
        ftk::AddRepeatGroup(1, 1, 2, 4);
        AddGroup(1, "ADDR-GRP", 1);

        PutField(1, "CUST-NAME", 2, 10, 0, 10, 1, "X(10)", 0x41, 1, 0);
        PutField(2, "AMOUNT", 4, 10, 10, 5, 2, "9(5)", 0, 0, 0, 'n');
        PutField(3, "", 6, 30, 15, 3, 3, "X(3)", 0, 0, 0, 0, 'y');
        PutField(4, "ITEM", 8, 2, 20, 2, 4, "X(2)", 0, 0, 1);
        PutField(5, "QTY", 8, 10, 22, 2, 5, "9(2)", 0, 0, 1, 'n');
        PutField(6, "TOTAL", 12, 10, 104, 4, 10, "9(4)", 0, 0, 0, 'n');
        // Field 3's name is NUL bytes, not blanks.
        ASSERT_EQ(fld_SelectById(3), 0);
        for (int k = 0; k < 30; ++k) fld_SetChr(k, 0);

        Bytes s1 = StaticBlock(2, 2, "Name", 3), s2 = StaticBlock(10, 0, "", 0, 'l'), s3 = StaticBlock(4, 2, "Amount", 11);
        ASSERT_EQ(api_Call(9, s1.data()), 0);
        ASSERT_EQ(api_Call(9, s2.data()), 0);
        ASSERT_EQ(api_Call(9, s3.data()), 0);

        def.assign(3000, 0);
        memcpy(&def[2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC], "GENPANEL", 8);
        menu.assign(2 + 8 + 2 + 18, 0);
        const i16 mt[4] = {8, 2, 18, 0};
        for (int k = 0; k < 4; ++k) wr_i16(&menu[2 + 2 * k], mt[k]);
        out.assign(14000, 0);
    }

    void TearDown() override
    {
        gen_ResetState();
        EndRun();
        SetCurrentDirectoryA(old_dir);
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    void PutField(i16 id, const std::string& name, i16 row, i16 column, i16 offset, i16 length, i16 attr,
                  const std::string& format, u8 colour, i16 group, i16 repeat, u8 type = 0, char state = ' ')
    {
        ftk::Def d;
        d.id = id;
        d.name = name;
        d.row = row;
        d.column = column;
        d.data_offset = offset;
        d.data_length = length;
        d.display_length = length;
        d.program_number = attr;
        d.colour = colour;
        d.group = group;
        d.repeat = repeat;
        d.data_type = type;
        d.state = state;
        d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
        d.text[FTXT_FORMAT - 1] = format;
        ASSERT_EQ(ftk::Put(d), 0) << "field " << id;
    }

    size_t line_at = 0;

    // Gives the template lines as a stream does: a line longer than the
    // buffer comes in pieces.
    static i16 ReadTemplate(void* context, char* buf, i32 cap)
    {
        GenPanel* self = static_cast<GenPanel*>(context);
        if (self->next_line >= self->lines.size()) return 0;
        const std::string& l = self->lines[self->next_line];
        std::string piece = l.substr(self->line_at, cap - 1);
        self->line_at += piece.size();
        if (self->line_at >= l.size()) {
            ++self->next_line;
            self->line_at = 0;
        }
        memcpy(buf, piece.c_str(), piece.size() + 1);
        return 1;
    }

    // Starts a run on the fixture panel: state reset, definition read.
    void Begin()
    {
        gen_ResetState();
        ASSERT_NE(pnl_Current(), nullptr);
        g_gen.def = def.data();
        g_gen.def_size = (i32)def.size();
        g_gen.menu = menu.data();
        g_gen.menu_size = (i32)menu.size();
        ASSERT_EQ(g_genHooks.ReloadPanelDef(), 0);
        g_gen.out = out.data();
        g_gen.out_cap = (i32)out.size();
        g_gen.reader = ReadTemplate;
        g_gen.reader_context = this;
        gen_BeginPanel(0);
    }

    // Runs `text` (lines ended by "\n") after a new-file line for the output
    // file and answers what was written; *result gets the run's answer.
    std::string Run(const std::string& text, i32* result = nullptr, bool begin = true)
    {
        if (begin) Begin();
        // Target names are relative: the folder is current, and a name has
        // at most 79 characters.
        std::string path = dir + "out.txt";
        std::string all = "$new-file out.txt\n" + text;
        lines.clear();
        next_line = 0;
        line_at = 0;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            end = end == std::string::npos ? all.size() : end + 1;
            lines.push_back(all.substr(at, end - at));
            at = end;
        }
        i32 r = gen_RunBlock(1);
        if (result) *result = r;
        if (g_gen.out_file != nullptr) {
            fclose(g_gen.out_file);
            g_gen.out_file = nullptr;
        }
        Bytes got = tk_ReadFile(path);
        DeleteFileA(path.c_str());
        return std::string(got.begin(), got.end());
    }
};

}  // namespace gtk

// Per-language generation: a block of the template generated once for the
// panel as it is and once more for every language of a translation file,
// with the panel's static texts replaced by their translations.
//
// The translation file holds source lines ("s", three characters not read,
// the source text) each followed by its translation lines ("t", two digits
// of the language number 00..19, one character not read, the translation).
// For each language the panel is copied under its own name, the copy's
// statics are translated and the block runs on the copy.
#include "codegen/language.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/loops.h"
#include "codegen/run.h"
#include "runtime/fields/field.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/statics.h"
#include "runtime/store/winlist.h"

static const char kLangPanel[8] = {'l', 'a', 'n', 'g', '_', 'p', 'a', 'n'};

// Static record: length, the table {10, 12, 4, room, text length}, numeric
// part, type part, the text.
enum { SR_ROOM = 2 + 6, SR_TEXT_LENGTH = 2 + 8 };

i16 gen_ReadTranslations(FILE* f, std::vector<std::string>* lines, bool marks[GEN_LANGUAGES])
{
    for (int k = 0; k < GEN_LANGUAGES; ++k) marks[k] = false;
    lines->clear();
    char buf[GEN_TRANSLATION_LINE + 1];
    while (fgets(buf, sizeof buf, f) != nullptr) {
        size_t n = strlen(buf);
        while (n > 0 && (unsigned char)buf[n - 1] <= ' ') --n;
        std::string line(buf, n);
        if (line.size() >= 3 && line[0] == 't' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' &&
            line[2] <= '9') {
            int number = (line[1] - '0') * 10 + (line[2] - '0');
            if (number < GEN_LANGUAGES) marks[number] = true;
        }
        lines->push_back(line);
    }
    return 0;
}

bool gen_Translate(const std::vector<std::string>& lines, int language, const std::string& text,
                   std::string* out)
{
    size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    size_t end = text.size();
    while (end > lead && text[end - 1] == ' ') --end;
    std::string trimmed = text.substr(lead, end - lead);
    if (trimmed.empty()) return false;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& s = lines[k];
        if (s.size() < 4 || s[0] != 's') continue;
        std::string source = s.substr(4);
        bool whole = source == trimmed;
        bool beginning = !whole && !source.empty() && source.size() < trimmed.size() &&
                         trimmed.compare(0, source.size(), source) == 0 &&
                         trimmed.compare(source.size(), 2, "  ") == 0;
        if (!whole && !beginning) continue;
        for (size_t j = k + 1; j < lines.size() && !(lines[j].size() > 0 && lines[j][0] == 's'); ++j) {
            const std::string& t = lines[j];
            if (t.size() < 3 || t[0] != 't' || (t[1] - '0') * 10 + (t[2] - '0') != language) continue;
            std::string translation = t.size() > 4 ? t.substr(4) : std::string();
            if (beginning) {
                // The source's characters are blanked and the translation
                // written from the text's first character on; a longer
                // translation makes the text longer.
                std::string r = text;
                for (size_t c = 0; c < source.size(); ++c) r[lead + c] = ' ';
                if (lead + translation.size() > r.size()) r.resize(lead + translation.size(), ' ');
                memcpy(&r[lead], translation.data(), translation.size());
                *out = r;
            } else {
                *out = std::string(lead, ' ') + translation;
            }
            return true;
        }
        return false;
    }
    return false;
}

// Renames the current panel: its object and its character part, and the
// current window's panel.
static void gen_RenameCurrent(const char* name)
{
    u8* o = pnl_Current();
    if (o == nullptr) return;
    memcpy(o + offsetof(MemoryObjectHeader, name), name, 8);
    memcpy(pnl_CurAttributes() + offsetof(PanelHeaderAttributes, panel_name), name, 8);
    if (wl_HasCurrent()) memcpy(wl_CurOptions() + WO_PANEL_NAME, name, 8);
}

static bool gen_SelectLoaded(const char* name)
{
    u8* o = pnl_FindLoaded(name);
    if (o == nullptr) return false;
    pnl_Select(o);
    return true;
}

// Translates every static of "lang_pan" for `language` into the copy `name`.
static void gen_TranslateStatics(const std::vector<std::string>& lines, int language, const char* name)
{
    for (i32 at = 0;;) {
        if (!gen_SelectLoaded(kLangPanel)) return;
        i16 rl = sta_Nth((i16)pnl_SectionLength(pnl_Current(), PSEC_STATICS), (i16)at);
        if (rl == 0) return;
        at += rl;
        const u8* r = sta_CurRecord();
        i16 table = rd_i16(r + 2);
        if (table < 10) continue;
        i32 text_at = 2 + table + rd_i16(r + 4) + rd_i16(r + 6);
        i16 room = rd_i16(r + SR_ROOM), length = rd_i16(r + SR_TEXT_LENGTH);
        if (length < 0 || length > room || text_at + length > rl) continue;
        std::string text(reinterpret_cast<const char*>(r + text_at), (size_t)length);
        std::string translated;
        if (!gen_Translate(lines, language, text, &translated)) continue;
        // The record is built with the text's final length.
        i32 new_room = ((i32)translated.size() + 1) & ~1;
        std::vector<u8> block((size_t)text_at + new_room, 0);
        memcpy(block.data(), r, (size_t)text_at);
        memcpy(block.data() + text_at, translated.data(), translated.size());
        wr_i16(block.data(), 0);
        wr_i16(block.data() + SR_ROOM, (i16)new_room);
        wr_i16(block.data() + SR_TEXT_LENGTH, (i16)translated.size());
        if (!gen_SelectLoaded(name)) return;
        sta_Put(block.data());
    }
}

i32 gen_LanguageBlock(const char* line, i32* pos, i16 write)
{
    std::string file;
    while (line[*pos] != 0 && (unsigned char)line[*pos] >= ' ') file.push_back(line[(*pos)++]);
    i32 previous = gen_CollectBlock(GD_END_PERFORM);
    if (previous < 0) return -1;
    i32 result = gen_RunBlock(write ? 1 : 0);
    gen_RewindSlot();

    FILE* f = result == 0 ? fopen(file.c_str(), "rb") : nullptr;
    std::vector<std::string> lines;
    bool marks[GEN_LANGUAGES];
    if (f != nullptr) {
        gen_ReadTranslations(f, &lines, marks);
        fclose(f);
    }
    char name[8];
    memcpy(name, g_gen.def + 2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC, 8);
    if (f != nullptr && gen_SelectLoaded(name)) {
        gen_RenameCurrent(kLangPanel);
        for (int n = 0; n < GEN_LANGUAGES && result == 0; ++n) {
            if (!marks[n] || !gen_SelectLoaded(kLangPanel)) continue;
            i16 copied = cnv_CopyPanelAs(name);
            if (copied != 0 && copied != 4) continue;
            gen_TranslateStatics(lines, n, name);
            if (!gen_SelectLoaded(name)) break;
            if (wl_HasCurrent()) memcpy(wl_CurOptions() + WO_PANEL_NAME, name, 8);
            g_genHooks.ReloadPanelDef();
            result = gen_RunBlock(write ? 1 : 0);
            gen_RewindSlot();
            cnv_UnloadPanel(name);
            gen_SelectLoaded(kLangPanel);
        }
        if (gen_SelectLoaded(kLangPanel)) gen_RenameCurrent(name);
        g_genHooks.ReloadPanelDef();
    }
    gen_LeaveSlot(previous);
    if (g_cgHooks.ActivateSurface) g_cgHooks.ActivateSurface();
    return result < 0 ? -1 : 0;
}

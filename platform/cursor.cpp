// The cursor table, built from the text pictures on first use, and the calls that show a
// cursor through the backend.
#include "cursor_internal.h"
#include "window_internal.h"

#include <map>
#include <memory>
#include <string_view>

namespace plat {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Turns a text picture into ARGB; a malformed picture is our own mistake and yields a
// clear image of the right size rather than reading past its rows.
CursorImage ImageFromArt(const cursor_art::CursorArt& art)
{
    constexpr int32_t kSide = 16;
    CursorImage img;
    img.size = {kSide, kSide};
    img.hot = art.hot;
    img.argb.assign(kSide * kSide, 0);
    std::string_view text(art.rows);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    for (int32_t y = 0; y < kSide && !text.empty(); ++y) {
        const size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        for (int32_t x = 0; x < kSide && x < static_cast<int32_t>(row.size()); ++x) {
            const char c = row[static_cast<size_t>(x)];
            img.argb[static_cast<size_t>(y * kSide + x)] = c == '#' ? kBlack : c == 'o' ? kWhite : 0;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return img;
}

// The system cursors' pictures, for callers that draw a cursor themselves.
constexpr const char* kSystemArt[] = {
    // arrow
    R"(
#...............
##..............
#o#.............
#oo#............
#ooo#...........
#oooo#..........
#ooooo#.........
#oooooo#........
#ooooooo#.......
#oooo#####......
#oo#oo#.........
#o#.#oo#........
##..#oo#........
#....#oo#.......
.....#oo#.......
......##........
)",
    // I-beam
    R"(
................
....ooo.ooo.....
....o##o##o.....
.....oo#oo......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
.....oo#oo......
....o##o##o.....
....ooo.ooo.....
................
)",
    // cross
    R"(
.......o........
......o#o.......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
.oooooo#oooooo..
o#######.######o
.oooooo#oooooo..
......o#o.......
......o#o.......
......o#o.......
......o#o.......
......o#o.......
.......o........
................
)",
};

struct Table {
    std::map<int, std::unique_ptr<CursorRec>> program;
    std::map<int, std::unique_ptr<CursorRec>> system;
    HCURSOR current = nullptr;

    Table()
    {
        for (size_t i = 0; i < cursor_art::kCursorArtCount; ++i) {
            const cursor_art::CursorArt& art = cursor_art::kCursorArt[i];
            auto rec = std::make_unique<CursorRec>();
            rec->id = art.id;
            rec->image = ImageFromArt(art);
            program[art.id] = std::move(rec);
        }
        struct Sys {
            int id;
            CursorShape shape;
            int art;
            Point hot;
        };
        const Sys sys[] = {{IDC_ARROW, CursorShape::Arrow, 0, {0, 0}},
                           {IDC_IBEAM, CursorShape::IBeam, 1, {7, 7}},
                           {IDC_WAIT, CursorShape::Wait, -1, {7, 7}},
                           {IDC_CROSS, CursorShape::Cross, 2, {7, 7}}};
        for (const Sys& s : sys) {
            auto rec = std::make_unique<CursorRec>();
            rec->id = s.id;
            rec->system = true;
            rec->shape = s.shape;
            // The wait cursor looks like the first frame of the program's busy wheel.
            const cursor_art::CursorArt art =
                s.art >= 0 ? cursor_art::CursorArt{s.id, s.hot, kSystemArt[s.art]} : cursor_art::kCursorArt[0];
            rec->image = ImageFromArt(art);
            system[s.id] = std::move(rec);
        }
    }
};

Table& Cursors()
{
    static Table table;
    return table;
}

// The program sets the cursor on every mouse move; the backend hears only of changes.
void ShowOnBackend(const CursorRec& rec)
{
    static const Backend* lastBackend = nullptr;
    static const CursorRec* lastShown = nullptr;
    if (!g_wm.started || !g_wm.backend) {
        lastBackend = nullptr;
        return;
    }
    if (lastBackend == g_wm.backend.get() && lastShown == &rec) return;
    lastBackend = g_wm.backend.get();
    lastShown = &rec;
    if (rec.system) g_wm.backend->SetCursor(rec.shape);
    else
        g_wm.backend->SetCursor(CursorShape::Custom, rec.image.argb.data(), rec.image.size, rec.image.hot);
}

}  // namespace

HCURSOR LoadCursor(const void* /*instance*/, int id)
{
    Table& t = Cursors();
    if (auto it = t.system.find(id); it != t.system.end()) return it->second.get();
    if (auto it = t.program.find(id); it != t.program.end()) return it->second.get();
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    Table& t = Cursors();
    const HCURSOR previous = t.current;
    t.current = cursor;
    ShowOnBackend(cursor ? *cursor : *t.system[IDC_ARROW]);
    return previous;
}

HCURSOR GetCursor() { return Cursors().current; }

bool DestroyCursor(HCURSOR cursor) { return cursor != nullptr; }

bool GetCursorImage(HCURSOR cursor, CursorImage* out)
{
    if (!cursor || !out) return false;
    *out = cursor->image;
    return true;
}

}  // namespace plat

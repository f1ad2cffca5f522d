// Icon strips: cells stacked in one offscreen, grown by doubling, read from and written to
// image records one cell at a time.
#include "catalogue/icon_strip.h"

#include <algorithm>
#include <climits>
#include <new>
#include <tuple>

#include "framework/colour.h"
#include "framework/drawing_layer.h"
#include "framework/v_stream.h"
#include "scene/scene_services.h"

// An add or a read first makes room, then fills the rectangle at nextCell, and only after that
// succeeds moves nextCell down and counts the cell, so a failed step leaves no cell registered.
// Position and count are separate: nextCell decides where pixels go and when to grow, while count
// also follows releases. Growing and shrinking both go through SetCapacity, which carries the used
// pixels across the resize. The functions at the end own the global strips and lend the texture
// strip to the scene through two hooks, which are withdrawn before the strips are freed.
V_IconStrip* gGallery2DIconStrip = nullptr;
V_IconStrip* gGallery2DMaskStrip = nullptr;
V_IconStrip* gGallery3DIconStrip = nullptr;
V_IconStrip* gGallery3DMaskStrip = nullptr;
V_IconStrip* gTextureIconStrip = nullptr;
V_IconStrip* gCurrentIconStrip = nullptr;
V_IconStrip* gCurrentMaskStrip = nullptr;

namespace {

// A new offscreen of w x h at the depth, white; null when it could not be made.
V_Offscreen* NewWhiteOffscreen(int32_t w, int32_t h, int32_t depth)
{
    V_Offscreen* o = NewObject<V_Offscreen>();
    if (o == nullptr)
        return nullptr;
    if (o->Create(plat::Rect{0, 0, w, h}, depth, &kColorWhite) != 0) {
        o->Dispose();
        return nullptr;
    }
    return o;
}

// Strip heights stay well inside what a rectangle and an image record can describe.
constexpr int32_t kMaxStripHeight = 1 << 20;

}  // namespace

V_IconStrip::~V_IconStrip()
{
    if (offscreen != nullptr)
        offscreen->Dispose();
}

V_IconStrip* V_IconStrip::New(int32_t cells, int32_t depth, const plat::Rect& cellRect)
{
    auto* strip = new (std::nothrow) V_IconStrip;
    if (strip != nullptr)
        (void)strip->Create(cells, depth, cellRect);
    return strip;
}

int32_t V_IconStrip::Create(int32_t cells, int32_t depth, const plat::Rect& cellRect)
{
    // Unlike SetCapacity, this replaces the offscreen object, so a port pointer or cell rectangle
    // kept from before no longer belongs to the strip.
    if (offscreen != nullptr)
        offscreen->Dispose();
    offscreen = nullptr;
    count = 0;
    capacity = 0;
    // The cell is moved to the origin whatever position cellRect had, so it doubles as the first
    // cell's rectangle and as the left and right edges that ReadWriteCell compares against.
    cell = plat::Rect{0, 0, cellRect.Width(), cellRect.Height()};
    nextCell = cell;
    // The product is taken in 64 bits so that a huge cell count cannot wrap past the limit. With
    // cells 50 high, 20971 cells (1048550 rows) pass and 20972 (1048600) are refused.
    if (cell.right <= 0 || cell.bottom <= 0 || cells <= 0 ||
        static_cast<int64_t>(cells) * cell.bottom > kMaxStripHeight)
        return -1;
    offscreen = NewWhiteOffscreen(cell.right, cells * cell.bottom, depth);
    if (offscreen == nullptr)
        return -1;
    capacity = cells;
    return 0;
}

// This counts positions handed out, not live cells: after three adds and one release of 50-high
// cells nextCell.top is 150, giving 3, while count is 2.
int32_t V_IconStrip::CellsUsed() const { return cell.bottom > 0 ? nextCell.top / cell.bottom : 0; }

int32_t V_IconStrip::OffscreenHeight() const
{
    if (offscreen == nullptr)
        return 0;
    plat::Rect bounds;
    offscreen->GetBounds(bounds);
    return bounds.Height();
}

int32_t V_IconStrip::SetCapacity(int32_t cells, int32_t depth, const plat::Rect& cellRect)
{
    // Once an offscreen exists, cellRect is ignored and depth only serves the scratch copy; the
    // strip keeps the cell size it was created with.
    if (offscreen == nullptr)
        return Create(cells, depth, cellRect);
    const int32_t used = CellsUsed();
    // A request below the used cells is raised to them, so a resize cannot cut off a rectangle
    // that a holder may still keep.
    cells = std::max(cells, used);
    if (cells <= 0 || static_cast<int64_t>(cells) * cell.bottom > kMaxStripHeight)
        return -1;
    const int32_t oldHeight = OffscreenHeight();
    const int32_t newHeight = cells * cell.bottom;
    if (newHeight == oldHeight) {
        capacity = cells;
        return 0;
    }
    // Resizing loses the pixels: the used cells wait in a scratch offscreen meanwhile.
    const plat::Rect usedArea{0, 0, cell.right, nextCell.top};
    V_Offscreen* scratch = nullptr;
    if (used > 0) {
        // Every pixel of the scratch is copied over at once: no fill first.
        scratch = NewObject<V_Offscreen>();
        if (scratch == nullptr)
            return -1;
        if (scratch->Create(usedArea, depth, nullptr) != 0) {
            scratch->Dispose();
            return -1;
        }
        scratch->BeginDraw();
        scratch->CopyFrom(offscreen, usedArea, usedArea);
        scratch->EndDraw();
    }
    int32_t result = 0;
    if (offscreen->Resize(plat::Rect{0, 0, cell.right, newHeight}) == 0) {
        capacity = cells;
    } else {
        // The same offscreen goes on at its old size (holders keep it as their port).
        result = -1;
        // If even the old height cannot be had back, capacity 0 marks the pixels as lost; the
        // steps below then skip the redraw and start the strip over.
        if (offscreen->Resize(plat::Rect{0, 0, cell.right, oldHeight}) != 0)
            capacity = 0;
    }
    // This also runs after a failed resize that got its old height back, because that resize loses
    // the pixels too.
    if (capacity > 0) {
        // The used cells come back from the scratch; only the rows below them need white.
        offscreen->BeginDraw();
        SelectPattern(kPatternSolid);
        SetForeColor(kColorWhite);
        plat::Rect all;
        offscreen->GetBounds(all);
        // Growing a full strip of 20 cells, each 50 high, to 40 paints only rows 1000 to 2000
        // white; the copy fills the rows above.
        if (scratch != nullptr)
            all.top = std::min(usedArea.bottom, all.bottom);
        if (all.top < all.bottom)
            PaintRectangle(all);
        SetForeColor(kColorBlack);
        if (scratch != nullptr)
            offscreen->CopyFrom(scratch, usedArea, usedArea);
        offscreen->EndDraw();
    }
    if (scratch != nullptr)
        scratch->Dispose();
    // The offscreen object stays, now without usable room, so the next add starts at the first
    // cell and tries to grow again.
    if (capacity == 0) {
        count = 0;
        nextCell = cell;
    }
    return result;
}

int32_t V_IconStrip::MakeRoom()
{
    if (nextCell.bottom <= OffscreenHeight())
        return 0;
    // Doubling takes 20 cells to 40. The second operand matters when capacity is 0 after a failed
    // resize: twice 0 would ask for nothing, so one cell is requested. The INT32_MAX branch keeps
    // the doubling from overflowing.
    const int32_t wanted = std::max(capacity > INT32_MAX / 2 ? INT32_MAX : 2 * capacity, CellsUsed() + 1);
    const int32_t r = SetCapacity(wanted, offscreen->DepthField(), cell);
    if (r != 0)
        return r;
    return nextCell.bottom <= OffscreenHeight() ? 0 : -1;
}

int32_t V_IconStrip::Reserve(int32_t cells)
{
    if (offscreen == nullptr)
        return kIconStripMissing;
    // The request is exact, not doubled: with 15 cells used and room for 20, reserving 10 resizes
    // to 25. A negative count is treated as 0.
    const int64_t wanted = static_cast<int64_t>(CellsUsed()) + std::max(cells, 0);
    if (wanted <= capacity && nextCell.top + static_cast<int64_t>(cell.bottom) * std::max(cells, 0) <=
                                  OffscreenHeight())
        return 0;
    if (wanted > INT32_MAX)
        return -1;
    return SetCapacity(static_cast<int32_t>(wanted), offscreen->DepthField(), cell);
}

void V_IconStrip::CellAdded(plat::Rect& out)
{
    // Call this only once the pixels are in place. The caller gets the cell just filled, say top
    // 50 to bottom 100, before nextCell moves on to top 100.
    out = nextCell;
    nextCell = nextCell.Offsetted(0, cell.bottom);
    ++count;
}

int32_t V_IconStrip::AddFromOffscreen(V_Port* source, const plat::Rect& sourceRect, uint32_t rop, plat::Rect& out)
{
    if (offscreen == nullptr)
        return kIconStripMissing;
    if (const int32_t r = MakeRoom(); r != 0)
        return r;
    const plat::Rect from = sourceRect;  // `out` may be the same rectangle
    offscreen->BeginDraw();
    offscreen->CopyFromWithRop(source, from, nextCell, rop);
    offscreen->EndDraw();
    CellAdded(out);
    return 0;
}

int32_t V_IconStrip::AddScaled(V_Port* source, const plat::Rect& sourceRect, plat::Rect& out)
{
    if (offscreen == nullptr)
        return kIconStripMissing;
    if (const int32_t r = MakeRoom(); r != 0)
        return r;
    const plat::Rect from = sourceRect;
    offscreen->BeginDraw();
    offscreen->DrawScaledFrom(source, from, nextCell);
    offscreen->EndDraw();
    CellAdded(out);
    return 0;
}

int32_t V_IconStrip::ReadWriteCell(V_Stream& stream, plat::Rect& rect, V_ColorList* table, int32_t flag)
{
    if (offscreen == nullptr)
        return kIconStripMissing;
    if (stream.Mode() == kStreamWriting) {
        const int32_t height = OffscreenHeight();
        if (rect.Height() != cell.bottom || rect.left != cell.left || rect.right != cell.right || rect.top < 0 ||
            rect.bottom > nextCell.top || rect.bottom > height)
            return kIconStripNotACell;
        // The start row is the distance from the offscreen's bottom to the cell's bottom edge: at
        // height 1000, a cell from 50 to 100 starts at row 900.
        return offscreen->ReadWriteRows(stream, table, height - rect.bottom, cell.bottom, 0, flag);
    }
    if (const int32_t r = MakeRoom(); r != 0)
        return r;
    // Rows count from the bottom of the offscreen, which growing has just moved.
    const int32_t height = OffscreenHeight();
    // The record's width, height and depth (the first three big-endian words) must be
    // the cell's, or its rows would land across other cells. The offscreen may hold a
    // deeper depth than it was asked for (a deep display): records of either are taken.
    const int32_t start = stream.Position();
    int16_t size[3] = {};
    // The header is only peeked at: the position is put back so that ReadWriteRows meets the whole
    // record. A refused record therefore leaves the stream at the record's start, not behind it.
    const int32_t got = stream.ReadWriteValues(size, kValueBig16, 3);
    (void)stream.SetPosition(start);
    const int32_t stored = offscreen->Planes() * offscreen->BitsPerPixel();
    if (got != 0 || size[0] != cell.right || size[1] != cell.bottom ||
        (size[2] != offscreen->DepthField() && size[2] != stored))
        return -1;
    const int32_t r = offscreen->ReadWriteRows(stream, table, height - nextCell.bottom, cell.bottom, 0, 0);
    // nextCell has not moved, so rows already read by a failed attempt are overwritten by the next
    // cell added.
    if (r != 0)
        return r;
    CellAdded(rect);
    return 0;
}

void V_IconStrip::ReleaseCell(const plat::Rect&)
{
    if (offscreen != nullptr && count > 0)
        --count;
}

void V_IconStrip::Reset()
{
    // The offscreen keeps its size and its old pixels, but rectangles handed out earlier will be
    // overwritten by new cells.
    count = 0;
    nextCell = cell;
}

int32_t V_IconStrip::Shrink(int32_t step)
{
    if (step <= 0)
        step = 1;
    const int32_t used = CellsUsed();
    // Rounds up to a whole step: 17 used cells with step 8 give 8 * (24 / 8) = 24, so a capacity
    // of 40 drops to 24 and one of 20 stays.
    int32_t n = step * ((used + step - 1) / step);
    if (n < 1)
        n = 1;
    if (n < count)
        n += step;
    if (offscreen == nullptr || n >= capacity)
        return 0;
    return SetCapacity(n, offscreen->DepthField(), cell);
}

// ---- The five strips ---------------------------------------------------------------------------

namespace {

V_Offscreen* TextureStripOffscreen() { return gTextureIconStrip != nullptr ? gTextureIconStrip->GetOffscreen() : nullptr; }

int32_t TextureStripAdd(V_Port* source, plat::Rect& rect, uint32_t rop)
{
    if (gTextureIconStrip == nullptr)
        return kIconStripMissing;
    // The same rectangle goes in as the source area and comes back as the cell's place in the
    // strip.
    return gTextureIconStrip->AddFromOffscreen(source, rect, rop, rect);
}

int32_t MakeStrip(V_IconStrip*& strip, int32_t side, int32_t depth)
{
    if (strip != nullptr)
        return 0;
    strip = V_IconStrip::New(kIconStripStartCells, depth, plat::Rect{0, 0, side, side});
    if (strip == nullptr)
        return -1;
    // A strip whose offscreen failed stays in its global variable; adds and reads on it return
    // kIconStripMissing.
    return strip->GetOffscreen() != nullptr ? 0 : -1;
}

}  // namespace

int32_t CreateIconStrips()
{
    int32_t result = 0;
    for (auto [strip, side, depth] : {std::tuple{&gGallery2DIconStrip, kGalleryIconSide, 8},
                                      std::tuple{&gGallery2DMaskStrip, kGalleryIconSide, 1},
                                      std::tuple{&gGallery3DIconStrip, kGalleryIconSide, 8},
                                      std::tuple{&gGallery3DMaskStrip, kGalleryIconSide, 1},
                                      std::tuple{&gTextureIconStrip, kTextureIconSide, 8}}) {
        const int32_t r = MakeStrip(*strip, side, depth);
        // A failure does not stop the loop: the remaining strips are still made, and the first
        // error is the one reported.
        if (result == 0)
            result = r;
    }
    if (gTextureIconStrip != nullptr && gTextureIconStrip->GetOffscreen() != nullptr) {
        V_TextureIconStrip hook;
        hook.getOffscreen = TextureStripOffscreen;
        hook.addFromOffscreen = TextureStripAdd;
        InstallTextureIconStrip(hook);
    }
    return result;
}

void DestroyIconStrips()
{
    // Empty hooks go in first, so the scene no longer holds functions that reach the texture strip
    // when it is freed.
    InstallTextureIconStrip(V_TextureIconStrip{});
    // The current pair is only cleared, not deleted, since the loop frees just the five strips.
    gCurrentIconStrip = nullptr;
    gCurrentMaskStrip = nullptr;
    for (V_IconStrip** strip : {&gGallery2DIconStrip, &gGallery2DMaskStrip, &gGallery3DIconStrip,
                                &gGallery3DMaskStrip, &gTextureIconStrip}) {
        V_IconStrip::Delete(*strip);
        *strip = nullptr;
    }
}

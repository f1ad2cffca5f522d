// Icon strips: many small pictures of one size kept as equal cells stacked in one
// offscreen, which grows by doubling. The galleries keep their 50 x 50 icons and masks in
// strips 21 to 24, the texture holders their 32 x 32 thumbnails in strip 25.
//
// Cells are never compacted: a released cell stays where it was, and the next cell
// always goes below the last one added. The strip grows when the next cell would pass
// the offscreen's bottom, whatever the count says (a release lowers the count without
// freeing room). The offscreen object stays the same while the strip lives, so holders
// may keep it as their port; only its size changes.
#pragma once

#include <cstdint>

#include "framework/offscreen.h"
#include "plat/geometry.h"

class V_Port;
class V_Stream;

// A strip without an offscreen refuses every add and read.
constexpr int32_t kIconStripMissing = -513;
// A rectangle to write that is not a used cell of the strip.
constexpr int32_t kIconStripNotACell = -514;
// Cells a strip is made with.
constexpr int32_t kIconStripStartCells = 20;
// Sides of the gallery icons and of the texture thumbnails.
constexpr int32_t kGalleryIconSide = 50;
constexpr int32_t kTextureIconSide = 32;

class V_IconStrip {
public:
    V_IconStrip() = default;
    ~V_IconStrip();
    V_IconStrip(const V_IconStrip&) = delete;
    V_IconStrip& operator=(const V_IconStrip&) = delete;

    // A new strip of `capacity` cells, or null without memory (a strip whose offscreen
    // could not be made exists without one).
    [[nodiscard]] static V_IconStrip* New(int32_t capacity, int32_t depth, const plat::Rect& cell);
    // Disposes the offscreen and frees the strip.
    static void Delete(V_IconStrip* strip) { delete strip; }

    // Makes the offscreen (cell width x capacity cells, white) anew. 0, or -1 with no
    // offscreen and capacity 0.
    [[nodiscard]] int32_t Create(int32_t capacity, int32_t depth, const plat::Rect& cell);
    // Room for `cells` (at least the cells up to the next one), the used cells kept.
    // Without an offscreen this is Create. 0 or -1; on failure the used cells and the old
    // room are kept when the offscreen can take them back.
    [[nodiscard]] int32_t SetCapacity(int32_t cells, int32_t depth, const plat::Rect& cell);
    // Room for `cells` more cells after the used ones in one resize, so a run of adds
    // whose number is known does not grow the strip step by step. 0, kIconStripMissing,
    // or the error of resizing (the strip then grows as usual).
    [[nodiscard]] int32_t Reserve(int32_t cells);
    // Copies `sourceRect` of `source` into the next cell with the raster operation (or
    // scaled, converting depths) and stores the cell's rectangle in `out`. 0,
    // kIconStripMissing, or the error of growing.
    [[nodiscard]] int32_t AddFromOffscreen(V_Port* source, const plat::Rect& sourceRect, uint32_t rop,
                                           plat::Rect& out);
    [[nodiscard]] int32_t AddScaled(V_Port* source, const plat::Rect& sourceRect, plat::Rect& out);
    // Writing: `cell` must be a used cell (kIconStripNotACell otherwise); its rows go out
    // as one image record, with `table` as the shared colour table when given. Reading:
    // the record goes into the next cell, whose rectangle is stored in `cell`; a record
    // whose width, height or depth is not the cell's is refused (-1) before any row is
    // read. 0, kIconStripMissing, or the record's error.
    [[nodiscard]] int32_t ReadWriteCell(V_Stream& stream, plat::Rect& cell, V_ColorList* table, int32_t flag);
    // One cell fewer in use (never below 0); its room is not reused.
    void ReleaseCell(const plat::Rect& cell);
    // No cell in use; the next cell is the first.
    void Reset();
    // Room for the used cells rounded up to whole steps (a step of 0 or less counts as 1),
    // at least 1 cell; only ever smaller. 0 or the error of resizing.
    [[nodiscard]] int32_t Shrink(int32_t step);
    void GetNextCellRect(plat::Rect& out) const { out = nextCell; }
    [[nodiscard]] V_Offscreen* GetOffscreen() const { return offscreen; }
    [[nodiscard]] int32_t Count() const { return count; }
    [[nodiscard]] int32_t Capacity() const { return capacity; }
    [[nodiscard]] plat::Rect Cell() const { return cell; }

private:
    // Cells from the top to the next cell.
    [[nodiscard]] int32_t CellsUsed() const;
    [[nodiscard]] int32_t OffscreenHeight() const;
    // Grows when the next cell would pass the offscreen's bottom. 0 or the error.
    [[nodiscard]] int32_t MakeRoom();
    void CellAdded(plat::Rect& out);

    int32_t count = 0;
    int32_t capacity = 0;
    plat::Rect nextCell{};
    plat::Rect cell{};
    V_Offscreen* offscreen = nullptr;
};

// The five strips (null before CreateIconStrips and after DestroyIconStrips).
extern V_IconStrip* gGallery2DIconStrip;  // 21: 50 x 50, depth 8
extern V_IconStrip* gGallery2DMaskStrip;  // 22: 50 x 50, depth 1
extern V_IconStrip* gGallery3DIconStrip;  // 23: 50 x 50, depth 8
extern V_IconStrip* gGallery3DMaskStrip;  // 24: 50 x 50, depth 1
extern V_IconStrip* gTextureIconStrip;    // 25: 32 x 32, depth 8
// The pair the gallery being opened reads its icons into; null at all other times.
extern V_IconStrip* gCurrentIconStrip;
extern V_IconStrip* gCurrentMaskStrip;

// Makes every strip that does not exist yet, and installs strip 25 as the scene's
// texture icon strip (scene/scene_services.h). 0 or the first error (-1 without memory).
[[nodiscard]] int32_t CreateIconStrips();
// Removes the texture icon strip from the scene and frees the five strips. Texture
// holders that keep a thumbnail in strip 25 must be gone before.
void DestroyIconStrips();

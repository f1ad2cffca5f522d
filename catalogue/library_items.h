// The entries of a library with their gallery icons: the 'VRIF' chunk (view record and the
// colour icon and mask as image records), the shared colour tables of an entry-level
// 'CGRP', the item list every library window uses, and the writer that stores freshly
// built icons back into the library in place.
//
// 'VRIF' data: five triples of 16-bit values (centre, view position, view angles, spare 1,
// spare 2 as typed fields 104, 104, 105, 104, 104), then 'CGRP': a 32-bit count that must
// be 2 and two 'BMAP' chunks, each one image record (framework/offscreen.h): the colour
// icon, then the mask. Entry-level 'CGRP' (read, never written): a count; when it is 2,
// two 'CMAP' chunks of 0x00RRGGBB words become the shared colour tables of the 'VRIF'
// chunks after it in the entry, each 8-bit channel into the high byte of its 16 bits.
#pragma once

#include <cstdint>
#include <span>

#include "catalogue/library_file.h"
#include "framework/offscreen.h"
#include "plat/geometry.h"

class V_IconStrip;

// Tags. Frozen: on disk.
constexpr uint32_t kLibraryChunkIcons = FourCC("VRIF");
constexpr uint32_t kLibraryChunkIconGroup = FourCC("CGRP");
constexpr uint32_t kLibraryChunkBitmap = FourCC("BMAP");
// Largest icon an item keeps in an offscreen of its own.
constexpr int32_t kLibraryOwnIconLimit = 256;
// Most entries of a shared colour table.
constexpr int32_t kLibraryColorTableLimit = 256;

// An entry's icons and view: what the gallery builds and what the item keeps.
struct V_ItemIcons {
    int16_t centre[3] = {};
    int16_t spare1[3] = {};
    int16_t spare2[3] = {};
    int16_t viewPosition[3] = {};
    int16_t viewAngles[3] = {};
    V_Offscreen* colour = nullptr;  // the colour icon's offscreen (a strip's, or one of its own)
    V_Offscreen* mask = nullptr;
    plat::Rect colourCell{};  // where the icon lies in its offscreen
    plat::Rect maskCell{};
    V_IconStrip* colourStrip = nullptr;  // set when the icon lies in a strip cell
    V_IconStrip* maskStrip = nullptr;
};

// An entry with its icons. Offscreens of its own that the reader made belong to it until
// GiveUpOffscreens (the gallery row that takes them over calls it); strip cells belong
// to the strip and are released by whoever shows them.
class V_LibraryItem : public V_LibraryEntry {
public:
    ~V_LibraryItem() override;
    // Back to the fresh state; own offscreens are disposed.
    void Clear() override;
    [[nodiscard]] const V_ItemIcons& Icons() const { return icons; }
    [[nodiscard]] bool HasIcons() const { return icons.colour != nullptr && icons.mask != nullptr; }
    [[nodiscard]] bool OwnsOffscreens() const { return ownsOffscreens; }
    void GiveUpOffscreens() { ownsOffscreens = false; }
    // Takes `other`'s icons and view; own offscreens it held and `other` does not name
    // are disposed, and the new ones belong to whoever made them.
    void TakeIcons(const V_ItemIcons& other);

private:
    friend class V_LibraryItemList;
    void DisposeOwnOffscreens();

    V_ItemIcons icons;
    bool ownsOffscreens = false;
};

// The list of a library window: its records are V_LibraryItem.
class V_LibraryItemList : public V_LibraryEntryList {
public:
    // As the entry list's, with the icon chunks: an entry-level 'CGRP' of count 2 sets
    // the shared tables (other counts are ignored); a 'VRIF' whose group count is not 2,
    // whose 'BMAP's are missing, or whose records do not read ends the reading with -1
    // or the record's error. Icons go into the next cells of gCurrentIconStrip and
    // gCurrentMaskStrip when a gallery is being opened, else into offscreens of the
    // item's own (at most 256 x 256). A shared table of more than 256 entries, or not a
    // multiple of 4 bytes, is refused (-1).
    [[nodiscard]] int32_t ReadEntry(V_Stream& stream, int32_t index) override;
    // As the entry list's; reading into the current strips first counts the entries by
    // their chunk headers and makes room for one icon and one mask each in one resize,
    // rather than letting the strips double and copy their cells as they fill.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    // Stores `icons` as entry `index`'s 'VRIF' chunk: in place of the old one, else after
    // the last 'NAME' or 'VERS' chunk, else right after the kind word; the FORM and CAT
    // lengths and later offsets follow. The item takes the icons in any case; the file
    // changes only when the chunk could be built and the edit put over the library. 0,
    // kArrayOutOfRange, kLibraryEditRefused, kLibraryReopenFailed or the chunk's error.
    [[nodiscard]] int32_t WriteIcons(V_Stream& stream, int32_t index, const V_ItemIcons& icons);
    // Several entries' icons in one edit of the library, all or none put over it.
    struct IconWrite {
        int32_t index;
        const V_ItemIcons* icons;
    };
    [[nodiscard]] int32_t WriteIconsBatch(V_Stream& stream, std::span<const IconWrite> writes);

    [[nodiscard]] V_LibraryItem* ItemAt(int32_t index) const { return static_cast<V_LibraryItem*>(Entry(index)); }

protected:
    ~V_LibraryItemList() override = default;
};

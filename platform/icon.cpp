// The alert icons: built from their text pictures on first use, drawn colour by colour
// through the drawing layer's mask call.
#include "dc_internal.h"
#include "icon_internal.h"

#include <map>
#include <memory>
#include <string_view>

namespace plat {

namespace {

// Turns the text pictures into 32 by 32 ARGB images on first use and keeps them in one map, keyed
// by icon id, until the program ends. A handle is the address of a record in that map, so LoadIcon
// lends a pointer the caller does not own, and DestroyIcon frees nothing: it just tells whether
// the handle is known. DrawIcon and GetIconImage look a handle up in the map before they read
// through it. Drawing splits the image into one mask per colour.
constexpr int32_t kIconSide = 32;

uint32_t CellColor(char c)
{
    switch (c) {
    case 'k': return 0xFF000000u;
    case 'w': return 0xFFFFFFFFu;
    case 'g': return 0xFF808080u;
    case 'r': return 0xFFE01010u;
    case 'y': return 0xFFFFE000u;
    case 'b': return 0xFF1050D0u;
    case 'G': return 0xFF30A030u;
    case 'n': return 0xFF8A5A2Au;
    }
    return 0;  // clear
}

// The image starts out clear, so a short row or a missing last row leaves its cells at 0, while
// cells past the 32nd column or row are ignored.
IconImage ImageFromArt(const icon_art::IconArt& art)
{
    IconImage img;
    img.size = {kIconSide, kIconSide};
    img.argb.assign(kIconSide * kIconSide, 0);
    std::string_view text(art.rows);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    for (int32_t y = 0; y < kIconSide && !text.empty(); ++y) {
        const size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        for (int32_t x = 0; x < kIconSide && x < static_cast<int32_t>(row.size()); ++x)
            img.argb[static_cast<size_t>(y * kIconSide + x)] = CellColor(row[static_cast<size_t>(x)]);
        // A last row without a newline empties the text here, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return img;
}

std::map<int, std::unique_ptr<IconRec>>& Icons()
{
    static std::map<int, std::unique_ptr<IconRec>> icons = [] {
        std::map<int, std::unique_ptr<IconRec>> m;
        for (size_t i = 0; i < icon_art::kIconArtCount; ++i) {
            auto rec = std::make_unique<IconRec>();
            rec->id = icon_art::kIconArt[i].id;
            rec->image = ImageFromArt(icon_art::kIconArt[i]);
            m[rec->id] = std::move(rec);
        }
        return m;
    }();
    return icons;
}

// The record behind an icon handle; null for anything that is not one of ours.
const IconRec* AsIcon(HICON icon)
{
    if (!icon) return nullptr;
    // Compares addresses and never reads through the handle, so a foreign or stale pointer just
    // fails to match.
    for (const auto& [id, rec] : Icons())
        if (rec.get() == icon) return rec.get();
    return nullptr;
}

}  // namespace

HICON LoadIcon(const void* instance, int id)
{
    if (instance) return nullptr;
    auto& icons = Icons();
    auto it = icons.find(id);
    return it == icons.end() ? nullptr : it->second.get();
}

bool DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    const IconRec* rec = AsIcon(icon);
    if (!rec || !detail::IsDC(hdc)) return false;
    DeviceContext& dc = *hdc;
    const IconImage& img = rec->image;
    // One mask per colour, drawn as a copy: an icon does not mix with what lies below.
    const int savedRop = dc.rop2;
    dc.rop2 = R2_COPYPEN;
    std::map<uint32_t, std::vector<uint8_t>> layers;
    for (size_t i = 0; i < img.argb.size(); ++i) {
        const uint32_t c = img.argb[i];
        // CellColor gives an alpha of either 0 or 255, so this test drops the clear cells.
        if ((c >> 24) < 128) continue;
        std::vector<uint8_t>& mask = layers[c & 0xFFFFFF];
        if (mask.empty()) mask.assign(img.argb.size(), 0);
        mask[i] = 255;
    }
    for (const auto& [rgb, mask] : layers) {
        // The layer key holds red in its high byte: 0xE01010 becomes RGB(0xE0, 0x10, 0x10).
        const COLORREF color = RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb));
        DrawCoverageMask(dc, x, y, mask.data(), img.size.width, img.size.height, img.size.width, color);
    }
    // The drawing mode belongs to the caller's context, so an early return added above must
    // restore it too.
    dc.rop2 = savedRop;
    return true;
}

bool DestroyIcon(HICON icon) { return AsIcon(icon) != nullptr; }

bool GetIconImage(HICON icon, IconImage* out)
{
    const IconRec* rec = AsIcon(icon);
    if (!rec || !out) return false;
    *out = rec->image;
    return true;
}

}  // namespace plat

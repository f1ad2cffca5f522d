// The font core inside the platform layer: resolving a requested face to a font file,
// measuring it and rasterising its characters into coverage masks. FreeType stays behind
// this header (only platform/font*.cpp include it); callers see plain values.
#pragma once

#include "dc_internal.h"
#include "plat/font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::font {

// The tallest text the layer makes, in pixels: a bitmap face whose cell is taller counts
// as damaged, and requests for larger sizes are cut to it (every glyph of such a face
// would otherwise be a bitmap of that height).
inline constexpr int32_t kMaxFontPixels = 512;

// Where the scalable faces live (Debian's fonts-dejavu-core).
inline constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// What a caller asks for, in the program's terms.
struct FontRequest {
    // Negative: character height (the em) in pixels; positive: cell height (ascent plus
    // descent); 0: the default size.
    int32_t height = 0;
    int32_t weight = 400;  // 700 and above (600 for scalable faces) picks the bold face
    bool italic = false;
    bool underline = false;
    std::string face;  // empty: the default face
};

// Face metrics in whole pixels, the values a text-metrics query reports.
struct FontMetrics {
    int32_t height = 0;  // ascent + descent: the cell height, also the line step
    int32_t ascent = 0;  // rows above the baseline (the baseline is row `ascent` of a cell)
    int32_t descent = 0;
    int32_t internalLeading = 0;  // height minus the character height
    int32_t externalLeading = 0;
    int32_t aveCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    uint8_t firstChar = 32;
    uint8_t lastChar = 255;
    uint8_t defaultChar = '?';
    uint8_t breakChar = ' ';
    uint8_t charSet = 0;          // 0 ANSI, 255 OEM
    uint8_t pitchAndFamily = 0;   // bit 0 set: variable pitch
    int32_t underlineOffset = 1;  // rows from the baseline down to the underline's top row
    int32_t underlineThickness = 1;
};

// One rasterised character. The mask's top-left pixel goes to
// (pen x + left, baseline - top); coverage is 0 or 255 (text is drawn without blending).
struct GlyphImage {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;  // pen step in pixels
    std::vector<uint8_t> coverage;  // width * height, rows top-down

    [[nodiscard]] bool HasInk() const;
};

// A face at one size, ready to measure and draw with. Glyphs are rasterised on first use
// and kept. Single-threaded, like the rest of the layer.
class FontInstance {
public:
    // Resolves the request through the added font files and the DejaVu mapping; null only
    // when no face at all can be opened (the DejaVu files missing). Heights beyond
    // kMaxFontPixels either way are taken as kMaxFontPixels.
    static std::shared_ptr<FontInstance> Create(const FontRequest& request);
    // Opens face faceIndex of a font file directly, at a character height (em) in pixels
    // for scalable faces (bitmap faces have their one size; kMaxFontPixels at most). Null
    // when it cannot be opened, or for a bitmap face whose header is implausible (a cell
    // taller than kMaxFontPixels, an ascent or internal leading above the cell height).
    static std::shared_ptr<FontInstance> OpenFile(const std::string& path, int32_t faceIndex,
                                                  int32_t charHeight, bool italic = false,
                                                  bool underline = false);
    ~FontInstance();
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;

    [[nodiscard]] const FontMetrics& Metrics() const;
    [[nodiscard]] const GlyphImage& Glyph(uint8_t ch);
    [[nodiscard]] int32_t TextWidth(std::string_view text);
    [[nodiscard]] const std::string& FamilyName() const;
    [[nodiscard]] bool IsBitmapFace() const;

private:
    struct Impl;
    explicit FontInstance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The font-resource registry. AddFontFile answers the number of faces it added (0 when
// the file is missing or not a font file FreeType reads); RemoveFontFile answers whether
// the file had been added. Added faces are found by their family names (case-insensitive).
int32_t AddFontFile(const std::string& path);
bool RemoveFontFile(const std::string& path);

// One line of formatted text (DrawText): its characters with prefixes resolved, its width
// in pixels and the index of the character a "&" prefix underlines (-1: none).
struct TextLine {
    std::string text;
    int32_t width = 0;
    int32_t underline = -1;
};

// Splits text into lines as DrawText does for format (the DT_ flags of plat/font.h):
// '\n' ends a line unless DT_SINGLELINE ('\r' is dropped); with DT_WORDBREAK a line also
// breaks before a word that would end past maxWidth, dropping the spaces at the break; a
// word wider than maxWidth stays whole on its own line. Without DT_NOPREFIX, "&&" is one
// '&' and "&x" marks x for underlining.
std::vector<TextLine> LayoutText(FontInstance& font, std::string_view text, int32_t maxWidth,
                                 uint32_t format);

// The Unicode character an 8-bit character of the program's text stands for on a
// Unicode face (plat/codepage.h); the unused codes draw as '?'.
char32_t AnsiToUnicode(uint8_t ch);

}  // namespace plat::font

namespace plat {

// The record behind an HFONT: what was asked for and the face it resolved to. Instances
// are shared between fonts asking for the same thing.
struct FontObject final : GdiObject {
    FontObject() : GdiObject(GdiKind::Font) {}
    font::FontRequest request;
    LOGFONT logFont;  // as created; GetObject answers it
    std::shared_ptr<font::FontInstance> instance;

    int Describe(int size, void* out) const override;
};

// The font selected into a context (the stock system font when it has none); null only
// when no face can be opened.
FontObject* SelectedFont(const DeviceContext& dc);

}  // namespace plat

// FreeType behind the font core: the library, the added font files, face resolution,
// metrics and glyph rasterisation (1-bit hinted, widened to 0/255 coverage).
#include "font_internal.h"
#include "plat/codepage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_WINFONTS_H

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <strings.h>

// The dialog face's font file, made by yd_fontgen -embed at build time.
extern const unsigned char ydDialogFace[];
extern const unsigned long ydDialogFaceSize;

namespace plat::font {

namespace {

// Default character height when a request gives 0.
constexpr int32_t kDefaultCharHeight = 12;
// The name under which the dialog face is opened from memory rather than from a file.
constexpr const char* kDialogFacePath = "<dialog face>";

// One FreeType library for the process, released after the last face that uses it.
struct Library {
    FT_Library lib = nullptr;
    Library()
    {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~Library()
    {
        if (lib) FT_Done_FreeType(lib);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

std::shared_ptr<Library> SharedLibrary()
{
    static std::shared_ptr<Library> library = std::make_shared<Library>();
    return library->lib ? library : nullptr;
}

struct FaceCloser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

FacePtr OpenFace(const std::shared_ptr<Library>& library, const std::string& path, long index)
{
    if (!library) return nullptr;
    FT_Face face = nullptr;
    if (path == kDialogFacePath) {
        // The dialog face lives in the library's own memory (platform/CMakeLists.txt).
        if (FT_New_Memory_Face(library->lib, ydDialogFace, static_cast<FT_Long>(ydDialogFaceSize), index, &face) != 0)
            return nullptr;
        return FacePtr(face);
    }
    if (FT_New_Face(library->lib, path.c_str(), index, &face) != 0) return nullptr;
    return FacePtr(face);
}

// A face of an added font file, as the registry lists it.
struct RegisteredFace {
    std::string path;
    int32_t index = 0;
    std::string family;
    int32_t pixelHeight = 0;  // cell height of the one size of a bitmap face
    int32_t charHeight = 0;   // cell height minus internal leading
};

std::vector<RegisteredFace>& Registry()
{
    static std::vector<RegisteredFace> registry;
    return registry;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Dialogs, alerts and controls write in "MS Sans Serif" bold at a character height of 8
// pixels. DejaVu at that size loses the shapes of its small letters ('a' and 'o' become
// the same box), so that one size is drawn from the hand-made dialog face instead.
bool IsDialogFaceRequest(const FontRequest& request)
{
    return SameName(request.face, "MS Sans Serif") && request.weight >= 600 && !request.italic &&
           (request.height == -8 || request.height == 10);
}

// Picks the registered size nearest the request; on a tie the smaller one, as a bitmap
// face is never scaled up past what was asked.
const RegisteredFace* FindRegistered(const FontRequest& request)
{
    const RegisteredFace* best = nullptr;
    int32_t bestMiss = 0;
    for (const RegisteredFace& f : Registry()) {
        if (!SameName(f.family, request.face)) continue;
        int32_t miss = 0;
        if (request.height < 0) miss = std::abs(f.charHeight + request.height);
        else if (request.height > 0) miss = std::abs(f.pixelHeight - request.height);
        if (!best || miss < bestMiss ||
            (miss == bestMiss && f.pixelHeight < best->pixelHeight)) {
            best = &f;
            bestMiss = miss;
        }
    }
    return best;
}

enum class Family { Sans, Mono, Serif };

// The names the program asks for, mapped to the DejaVu faces; anything unknown takes the
// default face, as the system substitutes its own default for a missing face.
Family FamilyFor(std::string_view name)
{
    static constexpr std::string_view kMono[] = {"Courier", "Courier New", "Fixedsys",
                                                 "Terminal"};
    static constexpr std::string_view kSerif[] = {"Times", "Times New Roman", "MS Serif",
                                                  "Tms Rmn"};
    for (std::string_view n : kMono)
        if (SameName(n, name)) return Family::Mono;
    for (std::string_view n : kSerif)
        if (SameName(n, name)) return Family::Serif;
    return Family::Sans;
}

std::string DejaVuPath(Family family, bool bold)
{
    std::string file;
    switch (family) {
    case Family::Mono: file = bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf"; break;
    case Family::Serif: file = bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif.ttf"; break;
    case Family::Sans: file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; break;
    }
    return std::string(kDejaVuDir) + file;
}

int32_t RoundPixels(FT_Pos v26_6) { return static_cast<int32_t>((v26_6 + 32) >> 6); }

// A cell the layer can draw: its height bounded, the ascent and the internal leading
// within it. The header comes from the file; the glyph bitmaps take its height.
bool PlausibleHeader(const FT_WinFNT_HeaderRec& h)
{
    return h.pixel_height > 0 && h.pixel_height <= kMaxFontPixels && h.ascent <= h.pixel_height &&
           h.internal_leading <= h.pixel_height;
}

// Builds the metrics of a bitmap face from its FNT header; nothing for an implausible one.
std::optional<FontMetrics> BitmapMetrics(FT_Face face)
{
    FT_WinFNT_HeaderRec h{};
    if (FT_Get_WinFNT_Header(face, &h) != 0 || !PlausibleHeader(h)) return std::nullopt;
    FontMetrics m;
    m.height = h.pixel_height;
    m.ascent = h.ascent;
    m.descent = h.pixel_height - h.ascent;
    m.internalLeading = h.internal_leading;
    m.externalLeading = h.external_leading;
    m.aveCharWidth = h.avg_width;
    m.maxCharWidth = h.max_width;
    m.weight = h.weight;
    m.italic = h.italic != 0;
    m.firstChar = h.first_char;
    m.lastChar = h.last_char;
    m.defaultChar = static_cast<uint8_t>(h.first_char + h.default_char);
    m.breakChar = static_cast<uint8_t>(h.first_char + h.break_char);
    m.charSet = h.charset;
    m.pitchAndFamily = h.pitch_and_family;
    m.underlineOffset = std::min(1, std::max(0, m.descent - 1));
    return m;
}

}  // namespace

bool GlyphImage::HasInk() const
{
    return std::any_of(coverage.begin(), coverage.end(), [](uint8_t c) { return c >= 128; });
}

char32_t AnsiToUnicode(uint8_t ch)
{
    const char32_t code = CodePageToUnicode(ch);
    return code != 0 || ch == 0 ? code : U'?';
}

struct FontInstance::Impl {
    std::shared_ptr<Library> library;
    FacePtr face;
    std::string family;
    bool bitmap = false;
    bool italic = false;
    FontMetrics metrics;
    std::array<std::unique_ptr<GlyphImage>, 256> glyphs;

    GlyphImage Rasterise(uint8_t ch);
};

FontInstance::FontInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontInstance::~FontInstance() = default;

const FontMetrics& FontInstance::Metrics() const { return impl_->metrics; }
const std::string& FontInstance::FamilyName() const { return impl_->family; }
bool FontInstance::IsBitmapFace() const { return impl_->bitmap; }

const GlyphImage& FontInstance::Glyph(uint8_t ch)
{
    std::unique_ptr<GlyphImage>& slot = impl_->glyphs[ch];
    if (!slot) slot = std::make_unique<GlyphImage>(impl_->Rasterise(ch));
    return *slot;
}

int32_t FontInstance::TextWidth(std::string_view text)
{
    int32_t width = 0;
    for (char c : text) width += Glyph(static_cast<uint8_t>(c)).advance;
    return width;
}

GlyphImage FontInstance::Impl::Rasterise(uint8_t ch)
{
    GlyphImage g;
    FT_Face f = face.get();
    FT_UInt index = 0;
    if (bitmap) {
        // Bitmap faces carry the program's own 8-bit codes; codes outside the face's range
        // map to glyph 0, which the driver draws as the face's default character.
        index = FT_Get_Char_Index(f, ch);
    } else {
        index = FT_Get_Char_Index(f, AnsiToUnicode(ch));
    }
    const FT_Int32 loadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(f, index, loadFlags) != 0) return g;
    FT_GlyphSlot slot = f->glyph;
    g.advance = RoundPixels(slot->advance.x);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (italic) FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return g;
    }
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.height = static_cast<int32_t>(bm.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    for (int32_t y = 0; y < g.height; ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* out = g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width);
        for (int32_t x = 0; x < g.width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                out[x] = row[x] >= 128 ? 255 : 0;
        }
    }
    return g;
}

std::shared_ptr<FontInstance> FontInstance::OpenFile(const std::string& path, int32_t faceIndex,
                                                     int32_t charHeight, bool italic,
                                                     bool underline)
{
    auto impl = std::make_unique<Impl>();
    impl->library = SharedLibrary();
    impl->face = OpenFace(impl->library, path, faceIndex);
    if (!impl->face) return nullptr;
    FT_Face f = impl->face.get();
    impl->family = f->family_name ? f->family_name : "";
    FontMetrics& m = impl->metrics;
    if (!FT_IS_SCALABLE(f)) {
        if (f->num_fixed_sizes < 1 || FT_Select_Size(f, 0) != 0) return nullptr;
        // The driver lists the face's own 8-bit code map but does not make it current.
        if (!f->charmap && f->num_charmaps > 0) FT_Set_Charmap(f, f->charmaps[0]);
        std::optional<FontMetrics> fnt = BitmapMetrics(f);
        if (!fnt) return nullptr;
        impl->bitmap = true;
        m = *fnt;
    } else {
        if (charHeight <= 0) charHeight = kDefaultCharHeight;
        charHeight = std::min(charHeight, kMaxFontPixels);
        if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(charHeight)) != 0) return nullptr;
        impl->italic = italic;
        const FT_Size_Metrics& sm = f->size->metrics;
        m.ascent = static_cast<int32_t>((sm.ascender + 63) >> 6);
        m.descent = static_cast<int32_t>((-sm.descender + 63) >> 6);
        m.height = m.ascent + m.descent;
        m.internalLeading = std::max(0, m.height - charHeight);
        m.externalLeading = 0;
        m.maxCharWidth = RoundPixels(sm.max_advance);
        m.weight = (f->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        m.italic = italic;
        m.firstChar = 32;
        m.lastChar = 255;
        m.defaultChar = '?';
        m.breakChar = ' ';
        m.charSet = 0;
        m.pitchAndFamily = FT_IS_FIXED_WIDTH(f) ? 0 : 1;
        const double scale = static_cast<double>(charHeight) / f->units_per_EM;
        m.underlineOffset = std::max(1, static_cast<int32_t>(-f->underline_position * scale + 0.5) -
                                            static_cast<int32_t>(f->underline_thickness * scale / 2));
        m.underlineThickness =
            std::max(1, static_cast<int32_t>(f->underline_thickness * scale + 0.5));
        m.underlineOffset = std::min(m.underlineOffset, std::max(0, m.descent - m.underlineThickness));
    }
    m.underline = underline;
    std::shared_ptr<FontInstance> instance(new FontInstance(std::move(impl)));
    if (!instance->IsBitmapFace()) instance->impl_->metrics.aveCharWidth = instance->Glyph('x').advance;
    return instance;
}

std::shared_ptr<FontInstance> FontInstance::Create(const FontRequest& asked)
{
    FontRequest request = asked;
    request.height = std::clamp(asked.height, -kMaxFontPixels, kMaxFontPixels);
    if (IsDialogFaceRequest(request)) {
        if (std::shared_ptr<FontInstance> font = OpenFile(kDialogFacePath, 0, 0, false, request.underline))
            return font;
    }
    if (!request.face.empty()) {
        if (const RegisteredFace* reg = FindRegistered(request)) {
            std::shared_ptr<FontInstance> font =
                OpenFile(reg->path, reg->index, 0, request.italic, request.underline);
            if (font) return font;
        }
    }
    const Family family = FamilyFor(request.face);
    const bool bold = request.weight >= 600;
    const std::string path = DejaVuPath(family, bold);
    const int32_t height = request.height;
    int32_t charHeight = kDefaultCharHeight;
    if (height < 0) {
        charHeight = -height;
    } else if (height > 0) {
        // A cell height: the largest em whose ascent plus descent still fits in it. The
        // face's design proportions give a first guess one above the answer; hinting
        // rounds the ascent and descent up, so step down from there.
        charHeight = height;
        if (FacePtr face = OpenFace(SharedLibrary(), path, 0);
            face && face->ascender - face->descender > 0)
            charHeight = static_cast<int32_t>(static_cast<int64_t>(height) * face->units_per_EM /
                                              (face->ascender - face->descender)) + 1;
        while (charHeight > 1) {
            std::shared_ptr<FontInstance> probe = OpenFile(path, 0, charHeight);
            if (!probe || probe->Metrics().height <= height) break;
            --charHeight;
        }
    }
    return OpenFile(path, 0, charHeight, request.italic, request.underline);
}

int32_t AddFontFile(const std::string& path)
{
    std::shared_ptr<Library> library = SharedLibrary();
    FacePtr first = OpenFace(library, path, 0);
    if (!first) return 0;
    const long count = first->num_faces;
    std::vector<RegisteredFace> added;
    for (long i = 0; i < count; ++i) {
        // A file with any face that cannot be read counts as damaged: nothing is added.
        FacePtr face = i == 0 ? std::move(first) : OpenFace(library, path, i);
        if (!face || !face->family_name) return 0;
        RegisteredFace reg;
        reg.path = path;
        reg.index = static_cast<int32_t>(i);
        reg.family = face->family_name;
        FT_WinFNT_HeaderRec h{};
        if (FT_Get_WinFNT_Header(face.get(), &h) == 0) {
            if (!PlausibleHeader(h)) return 0;
            reg.pixelHeight = h.pixel_height;
            reg.charHeight = h.pixel_height - h.internal_leading;
        }
        added.push_back(std::move(reg));
    }
    RemoveFontFile(path);  // adding a file twice lists its faces once
    std::vector<RegisteredFace>& registry = Registry();
    registry.insert(registry.end(), added.begin(), added.end());
    return static_cast<int32_t>(added.size());
}

bool RemoveFontFile(const std::string& path)
{
    std::vector<RegisteredFace>& registry = Registry();
    const auto removed = std::erase_if(registry, [&](const RegisteredFace& f) { return f.path == path; });
    return removed > 0;
}

}  // namespace plat::font

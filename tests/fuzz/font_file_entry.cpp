// Fuzz entry: a font file added as a font resource, each face opened, every glyph made
// and a line of text drawn with it, on a small bitmap and far outside it.
#include <cstdio>
#include <string>
#include <vector>

#include "font_internal.h"
#include "plat/bitmap.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// At most this many faces of one file are tried (a file may claim thousands).
constexpr int32_t kFacesTried = 4;

void DrawWith(const std::string& family)
{
    std::vector<uint8_t> info(sizeof(plat::BITMAPINFOHEADER) + 256 * sizeof(plat::RGBQUAD), 0);
    auto* bi = reinterpret_cast<plat::BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(plat::BITMAPINFOHEADER), 64, -32, 1, 32, plat::BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    plat::HBITMAP bm = plat::CreateDIBSection(nullptr, bi, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    Require(bm != nullptr, "a small section can be made");
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    plat::HGDIOBJ oldBm = plat::SelectObject(dc, bm);
    // Asked for by name, as the program asks for its faces, and at a height no face has.
    for (const int height : {0, -12, 200000}) {
        plat::HFONT font = plat::CreateFont(height, 0, 0, 0, 400, 0, height == -12, 0, 0, 0, 0, 0, 0,
                                            family.c_str());
        if (font == nullptr)
            continue;
        plat::HGDIOBJ oldFont = plat::SelectObject(dc, font);
        plat::TEXTMETRIC tm{};
        if (plat::GetTextMetrics(dc, &tm))
            Require(tm.tmHeight >= 0 && tm.tmHeight <= 4096, "a face's height is bounded");
        static const char kLine[] = "Ag&y \x80\xff\x01 mixed 0123";
        plat::TextOut(dc, 2, 2, kLine, sizeof kLine - 1);
        plat::TextOut(dc, -100000, 20000, kLine, sizeof kLine - 1);
        plat::Rect r{0, 0, 64, 32};
        plat::DrawText(dc, kLine, -1, &r, plat::DT_WORDBREAK);
        plat::SelectObject(dc, oldFont);
        plat::DeleteObject(font);
    }
    plat::SelectObject(dc, oldBm);
    plat::DeleteDC(dc);
    plat::DeleteObject(bm);
}

}  // namespace

void FontFileEntry(const uint8_t* data, size_t size)
{
    const std::string path = std::string(ScratchFolder()) + "fuzz.fon";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the scratch file can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the scratch file takes the data");
    std::fclose(out);

    const int32_t faces = plat::AddFontResource(path.c_str());
    Require(faces >= 0, "a font file adds no faces or some");
    for (int32_t i = 0; i < faces && i < kFacesTried; ++i) {
        std::shared_ptr<plat::font::FontInstance> face = plat::font::FontInstance::OpenFile(path, i, 0);
        if (!face)
            continue;
        const plat::font::FontMetrics& m = face->Metrics();
        Require(m.height >= 0 && m.height <= 4096, "an opened face has a bounded height");
        for (int32_t c = 0; c < 256; ++c) {
            const plat::font::GlyphImage& g = face->Glyph(static_cast<uint8_t>(c));
            Require(g.coverage.size() == static_cast<size_t>(g.width) * static_cast<size_t>(g.height),
                    "a glyph's coverage covers it");
        }
        DrawWith(face->FamilyName());
    }
    if (faces > 0)
        Require(plat::RemoveFontResource(path.c_str()), "an added file can be removed");
    std::remove(path.c_str());
}

}  // namespace fuzz

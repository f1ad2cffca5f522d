// Text on device contexts: a line of text is composed into one coverage mask (glyphs and
// underline together, so overlapping ink is drawn once and XOR text stays reversible) and
// handed to the drawing layer; DrawText lays lines out first.
#include "font_internal.h"
#include "plat/font.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace font {

std::vector<TextLine> LayoutText(FontInstance& font, std::string_view text, int32_t maxWidth,
                                 uint32_t format)
{
    // Resolve prefixes and hard breaks first: each paragraph keeps its own underline mark.
    struct Paragraph {
        std::string text;
        int32_t underline = -1;
    };
    std::vector<Paragraph> paragraphs(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            if (!(format & DT_SINGLELINE)) paragraphs.emplace_back();
            continue;
        }
        if (c == '&' && !(format & DT_NOPREFIX)) {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                paragraphs.back().text += '&';
                ++i;
            } else if (i + 1 < text.size()) {
                paragraphs.back().underline = static_cast<int32_t>(paragraphs.back().text.size());
            }
            continue;
        }
        paragraphs.back().text += c;
    }

    std::vector<TextLine> lines;
    for (Paragraph& p : paragraphs) {
        const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
        size_t start = 0;
        while (true) {
            TextLine line;
            size_t end = p.text.size();
            if (wrap && font.TextWidth(std::string_view(p.text).substr(start)) > maxWidth) {
                // The longest run of whole words that fits; at least one word.
                size_t fit = std::string::npos;
                size_t pos = start;
                while (pos < p.text.size()) {
                    size_t wordEnd = p.text.find(' ', pos);
                    if (wordEnd == std::string::npos) wordEnd = p.text.size();
                    if (font.TextWidth(std::string_view(p.text).substr(start, wordEnd - start)) > maxWidth &&
                        fit != std::string::npos)
                        break;
                    fit = wordEnd;
                    pos = p.text.find_first_not_of(' ', wordEnd);
                    if (pos == std::string::npos) break;
                }
                end = fit == std::string::npos ? p.text.size() : fit;
            }
            line.text = p.text.substr(start, end - start);
            if (p.underline >= static_cast<int32_t>(start) && p.underline < static_cast<int32_t>(end))
                line.underline = p.underline - static_cast<int32_t>(start);
            line.width = font.TextWidth(line.text);
            lines.push_back(std::move(line));
            if (end >= p.text.size()) break;
            start = p.text.find_first_not_of(' ', end);
            if (start == std::string::npos) break;
        }
    }
    return lines;
}

}  // namespace font

namespace {

// One line of text as a coverage mask, placed relative to the text's origin (the top-left
// of its cell).
struct LineMask {
    int32_t left = 0;  // the mask's top-left relative to the origin
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;  // the text's width: the cell is [0, advance) x [0, cell height)
    std::vector<uint8_t> coverage;
};

// underlineChar: -1 none, -2 the whole line, else the index of one character.
LineMask ComposeLine(font::FontInstance& font, std::string_view text, const int* dx,
                     int32_t underlineChar)
{
    const font::FontMetrics& m = font.Metrics();
    struct Placed {
        const font::GlyphImage* glyph;
        int32_t x;
    };
    std::vector<Placed> placed;
    placed.reserve(text.size());
    int32_t pen = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = m.height;
    int32_t ulLeft = 0, ulRight = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const font::GlyphImage& g = font.Glyph(static_cast<uint8_t>(text[i]));
        placed.push_back({&g, pen});
        if (g.width > 0 && g.height > 0) {
            minX = std::min(minX, pen + g.left);
            maxX = std::max(maxX, pen + g.left + g.width);
            minY = std::min(minY, m.ascent - g.top);
            maxY = std::max(maxY, m.ascent - g.top + g.height);
        }
        const int32_t step = dx ? dx[i] : g.advance;
        if (static_cast<int32_t>(i) == underlineChar) {
            ulLeft = pen;
            ulRight = pen + g.advance;
        }
        pen += step;
    }
    if (underlineChar == -2) {
        ulLeft = std::min(0, pen);
        ulRight = std::max(0, pen);
    }
    const int32_t ulTop = m.ascent + m.underlineOffset;
    if (ulRight > ulLeft) {
        minX = std::min(minX, ulLeft);
        maxX = std::max(maxX, ulRight);
        maxY = std::max(maxY, ulTop + m.underlineThickness);
    }
    maxX = std::max(maxX, pen);

    LineMask out;
    out.left = minX;
    out.top = minY;
    out.width = maxX - minX;
    out.height = maxY - minY;
    out.advance = pen;
    out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    auto put = [&](int32_t x, int32_t y) {
        out.coverage[static_cast<size_t>((y - minY) * out.width + (x - minX))] = 255;
    };
    for (const Placed& p : placed) {
        const font::GlyphImage& g = *p.glyph;
        for (int32_t gy = 0; gy < g.height; ++gy)
            for (int32_t gx = 0; gx < g.width; ++gx)
                if (g.coverage[static_cast<size_t>(gy * g.width + gx)] >= 128)
                    put(p.x + g.left + gx, m.ascent - g.top + gy);
    }
    for (int32_t y = ulTop; ulRight > ulLeft && y < ulTop + m.underlineThickness; ++y)
        for (int32_t x = ulLeft; x < ulRight; ++x) put(x, y);
    return out;
}

// Draws a composed line at (x, y), keeping to clip when one is given.
void DrawLineMask(DeviceContext& dc, int32_t x, int32_t y, const LineMask& line,
                  const Rect* clip)
{
    Rect r{x + line.left, y + line.top, x + line.left + line.width, y + line.top + line.height};
    if (clip) r = r.Intersected(*clip);
    if (r.IsEmpty()) return;
    const int32_t ox = r.left - (x + line.left);
    const int32_t oy = r.top - (y + line.top);
    DrawCoverageMask(dc, r.left, r.top,
                     line.coverage.data() + static_cast<size_t>(oy) * static_cast<size_t>(line.width) + static_cast<size_t>(ox),
                     r.Width(), r.Height(), line.width, dc.textColor);
}

bool DrawTextLine(DeviceContext& dc, FontObject& font, int32_t x, int32_t y, uint32_t options,
                  const Rect* rect, std::string_view text, const int* dx, int32_t underlineChar)
{
    font::FontInstance& inst = *font.instance;
    if (inst.Metrics().underline) underlineChar = -2;
    const LineMask line = ComposeLine(inst, text, dx, underlineChar);
    const Rect* clip = (options & ETO_CLIPPED) && rect ? rect : nullptr;
    if ((options & ETO_OPAQUE) && rect) FillSolidRect(dc, *rect, dc.bkColor, false);
    if (dc.bkMode == OPAQUE) {
        Rect cell{x, y, x + line.advance, y + inst.Metrics().height};
        if (clip) cell = cell.Intersected(*clip);
        if (!cell.IsEmpty()) FillSolidRect(dc, cell, dc.bkColor, false);
    }
    DrawLineMask(dc, x, y, line, clip);
    return true;
}

}  // namespace

bool ExtTextOut(HDC hdc, int x, int y, uint32_t options, const Rect* rect, const char* text,
                int count, const int* dx)
{
    if (count < 0 || (count > 0 && !text) || !detail::IsDC(hdc)) return false;
    FontObject* font = SelectedFont(*hdc);
    if (!font) return false;
    return DrawTextLine(*hdc, *font, x, y, options, rect,
                        std::string_view(text ? text : "", static_cast<size_t>(count)), dx, -1);
}

bool TextOut(HDC hdc, int x, int y, const char* text, int count)
{
    return ExtTextOut(hdc, x, y, 0, nullptr, text, count, nullptr);
}

int DrawText(HDC hdc, const char* text, int count, Rect* rect, uint32_t format)
{
    if (!rect || (count != 0 && !text) || count < -1 || !detail::IsDC(hdc)) return 0;
    FontObject* font = SelectedFont(*hdc);
    if (!font) return 0;
    const size_t length = count == -1 ? std::strlen(text) : static_cast<size_t>(count);
    const std::string_view body(text ? text : "", length);
    font::FontInstance& inst = *font->instance;
    const std::vector<font::TextLine> lines = font::LayoutText(inst, body, rect->Width(), format);
    const int32_t lineHeight = inst.Metrics().height;
    const int32_t textHeight = lineHeight * static_cast<int32_t>(lines.size());

    if (format & DT_CALCRECT) {
        int32_t widest = 0;
        for (const font::TextLine& line : lines) widest = std::max(widest, line.width);
        // A single line without word breaking measures its own width; wrapped text keeps
        // the given width unless a word overflows it.
        rect->right = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE)
                          ? rect->left + std::max(rect->Width(), widest)
                          : rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int32_t y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect->top + (rect->Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    }
    const int32_t top = y;
    const Rect* clip = (format & DT_NOCLIP) ? nullptr : rect;
    for (const font::TextLine& line : lines) {
        int32_t x = rect->left;
        if (format & DT_CENTER) x = rect->left + (rect->Width() - line.width) / 2;
        else if (format & DT_RIGHT) x = rect->right - line.width;
        DrawTextLine(*hdc, *font, x, y, clip ? ETO_CLIPPED : 0, clip, line.text, nullptr, line.underline);
        y += lineHeight;
    }
    if (format & (DT_VCENTER | DT_BOTTOM)) return top - rect->top + textHeight;
    return textHeight;
}

}  // namespace plat

// Text on device contexts: a line of text is composed into one coverage mask (glyphs and
// underline together, so overlapping ink is drawn once and XOR text stays reversible) and
// handed to the drawing layer; DrawText lays lines out first.
#include "font_internal.h"
#include "plat/font.h"

#include <algorithm>
#include <climits>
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

// A rectangle of 64-bit edges cut to the 32-bit range (text positions come from callers
// and can be anywhere).
Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {c(left), c(top), c(right), c(bottom)};
}

// One line of text as a coverage mask over `area` (logical coordinates): only the part of
// the line inside the window it was composed for, so a huge face or a long line costs no
// more than the pixels it can reach.
struct LineMask {
    Rect area;
    int64_t advance = 0;  // the text's width: the cell is [x, x + advance) x [y, y + cell height)
    std::vector<uint8_t> coverage;  // area.Width() x area.Height()
};

// underlineChar: -1 none, -2 the whole line, else the index of one character. (x, y) is
// the top-left of the line's cell; window bounds what is composed.
LineMask ComposeLine(font::FontInstance& font, std::string_view text, const int* dx,
                     int32_t underlineChar, int32_t x, int32_t y, const Rect& window)
{
    const font::FontMetrics& m = font.Metrics();
    struct Placed {
        const font::GlyphImage* glyph;
        int64_t x;
    };
    std::vector<Placed> placed;
    placed.reserve(text.size());
    int64_t pen = 0;
    int64_t minX = 0, minY = 0, maxX = 0, maxY = m.height;
    int64_t ulLeft = 0, ulRight = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const font::GlyphImage& g = font.Glyph(static_cast<uint8_t>(text[i]));
        placed.push_back({&g, pen});
        if (g.width > 0 && g.height > 0) {
            minX = std::min(minX, pen + g.left);
            maxX = std::max(maxX, pen + g.left + g.width);
            minY = std::min<int64_t>(minY, m.ascent - g.top);
            maxY = std::max<int64_t>(maxY, int64_t{m.ascent} - g.top + g.height);
        }
        const int64_t step = dx ? dx[i] : g.advance;
        if (static_cast<int32_t>(i) == underlineChar) {
            ulLeft = pen;
            ulRight = pen + g.advance;
        }
        pen += step;
    }
    if (underlineChar == -2) {
        ulLeft = std::min<int64_t>(0, pen);
        ulRight = std::max<int64_t>(0, pen);
    }
    const int64_t ulTop = int64_t{m.ascent} + m.underlineOffset;
    if (ulRight > ulLeft) {
        minX = std::min(minX, ulLeft);
        maxX = std::max(maxX, ulRight);
        maxY = std::max(maxY, ulTop + m.underlineThickness);
    }
    maxX = std::max(maxX, pen);

    LineMask out;
    out.advance = pen;
    out.area = ClampedRect(x + minX, y + minY, x + maxX, y + maxY).Intersected(window);
    if (out.area.IsEmpty()) return out;
    const Rect& a = out.area;
    out.coverage.assign(static_cast<size_t>(a.Width()) * static_cast<size_t>(a.Height()), 0);
    // Sets the pixels of [left, right) x [top, bottom) (logical) that lie in the area,
    // where inked(column, row) says so (offsets from left and top).
    auto fill = [&](int64_t left, int64_t top, int64_t right, int64_t bottom, auto inked) {
        const Rect part = ClampedRect(left, top, right, bottom).Intersected(a);
        for (int32_t py = part.top; py < part.bottom; ++py) {
            uint8_t* row = out.coverage.data() + static_cast<size_t>(py - a.top) * static_cast<size_t>(a.Width());
            for (int32_t px = part.left; px < part.right; ++px)
                if (inked(px - left, py - top)) row[px - a.left] = 255;
        }
    };
    for (const Placed& p : placed) {
        const font::GlyphImage& g = *p.glyph;
        const int64_t gx = x + p.x + g.left;
        const int64_t gy = int64_t{y} + m.ascent - g.top;
        fill(gx, gy, gx + g.width, gy + g.height, [&](int64_t cx, int64_t cy) {
            return g.coverage[static_cast<size_t>(cy * g.width + cx)] >= 128;
        });
    }
    if (ulRight > ulLeft)
        fill(x + ulLeft, y + ulTop, x + ulRight, y + ulTop + m.underlineThickness,
             [](int64_t, int64_t) { return true; });
    return out;
}

// Where drawing on the context can reach, in logical coordinates; empty when nowhere.
Rect Reachable(DeviceContext& dc)
{
    if (!detail::PrepareTarget(dc)) return {};
    const Rect b = dc.effective.Bounds();
    return ClampedRect(int64_t{b.left} - dc.origin.x, int64_t{b.top} - dc.origin.y,
                       int64_t{b.right} - dc.origin.x, int64_t{b.bottom} - dc.origin.y);
}

bool DrawTextLine(DeviceContext& dc, FontObject& font, int32_t x, int32_t y, uint32_t options,
                  const Rect* rect, std::string_view text, const int* dx, int32_t underlineChar)
{
    font::FontInstance& inst = *font.instance;
    if (inst.Metrics().underline) underlineChar = -2;
    const Rect* clip = (options & ETO_CLIPPED) && rect ? rect : nullptr;
    Rect window = Reachable(dc);
    if (clip) window = window.Intersected(*clip);
    const LineMask line = ComposeLine(inst, text, dx, underlineChar, x, y, window);
    if ((options & ETO_OPAQUE) && rect) FillSolidRect(dc, *rect, dc.bkColor, false);
    if (dc.bkMode == OPAQUE) {
        Rect cell = ClampedRect(x, y, x + line.advance, int64_t{y} + inst.Metrics().height);
        if (clip) cell = cell.Intersected(*clip);
        if (!cell.IsEmpty()) FillSolidRect(dc, cell, dc.bkColor, false);
    }
    if (!line.area.IsEmpty())
        DrawCoverageMask(dc, line.area.left, line.area.top, line.coverage.data(), line.area.Width(),
                         line.area.Height(), line.area.Width(), dc.textColor);
    if (dc.kind == DcKind::Page && !line.area.IsEmpty())
        NotePageText(dc, x, y + inst.Metrics().ascent, inst.Metrics().height - inst.Metrics().internalLeading, text);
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

namespace {

bool IsBreakAfter(char c) { return c == '/' || c == '\\'; }

// Breaks one paragraph (no line breaks in it) into lines of at most maxWidth pixels.
void BreakParagraph(font::FontInstance& font, std::string_view p, int32_t maxWidth, std::string& out)
{
    size_t start = 0;
    while (start < p.size()) {
        if (font.TextWidth(p.substr(start)) <= maxWidth) {
            out.append(p.substr(start));
            return;
        }
        // The last break that still fits: the end of a word before spaces, or just after a
        // separator.
        size_t fit = std::string_view::npos;
        for (size_t i = start + 1; i < p.size(); ++i) {
            const bool spaceBreak = p[i] == ' ' && p[i - 1] != ' ';
            const bool separatorBreak = IsBreakAfter(p[i - 1]) && p[i] != ' ';
            if (!spaceBreak && !separatorBreak) continue;
            if (font.TextWidth(p.substr(start, i - start)) > maxWidth) break;
            fit = i;
        }
        if (fit == std::string_view::npos) {
            // Nothing to break at: as many characters as fit, one at least.
            fit = start + 1;
            while (fit < p.size() && font.TextWidth(p.substr(start, fit + 1 - start)) <= maxWidth) ++fit;
        }
        out.append(p.substr(start, fit - start));
        start = fit;
        while (start < p.size() && p[start] == ' ') ++start;
        if (start < p.size()) out += '\n';
    }
}

}  // namespace

std::string BreakTextLines(HDC hdc, std::string_view text, int32_t maxWidth)
{
    FontObject* font = detail::IsDC(hdc) ? SelectedFont(*hdc) : nullptr;
    if (font == nullptr || maxWidth <= 0) return std::string(text);
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string paragraph(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        std::erase(paragraph, '\r');
        BreakParagraph(*font->instance, paragraph, maxWidth, out);
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace plat

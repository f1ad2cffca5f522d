// Fonts and text on device contexts. FreeType renders everything; the faces the program
// names map to DejaVu ("MS Sans Serif" and unknown names to DejaVu Sans, "Courier" to
// DejaVu Sans Mono, the system font to DejaVu Sans Bold), and the faces of an added font
// file (AddFontResource) are found by their own names.
//
// Conventions:
// - Text is 8-bit: the Western Windows code page on scalable faces, the file's own codes
//   on the faces of a bitmap font file.
// - A font's height: negative is the character height (the em) in pixels, positive the
//   cell height (ascent + descent), 0 a default size. Bitmap faces answer with the size of
//   theirs nearest the request; they are never scaled.
// - Text is placed by the top-left corner of its cell: the baseline lies `tmAscent` rows
//   below y. It is drawn in the text colour through the context's clip and binary mix,
//   without blending, so XOR text drawn twice leaves no trace. In OPAQUE background mode
//   the text cell is first filled with the background colour.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

constexpr int FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400,
              FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900;
constexpr uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2,
                  OEM_CHARSET = 255;
constexpr int LF_FACESIZE = 32;

struct LOGFONT {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;        // ignored: glyphs keep their own widths
    int32_t lfEscapement = 0;   // ignored
    int32_t lfOrientation = 0;  // ignored
    int32_t lfWeight = FW_DONTCARE;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;  // ignored
    uint8_t lfCharSet = ANSI_CHARSET;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// A new font (delete with DeleteObject); null only when no face can be opened at all.
HFONT CreateFontIndirect(const LOGFONT* logFont);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                 uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                 uint32_t pitchAndFamily, const char* faceName);

// Adds the faces of a font file for this process: answers the number of faces added, 0
// when the file is missing or not a font file. Fonts created before the call keep the
// face they were given. RemoveFontResource answers whether the file had been added.
int AddFontResource(const char* path);
bool RemoveFontResource(const char* path);

struct TEXTMETRIC {
    int32_t tmHeight;  // tmAscent + tmDescent
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;  // tmHeight minus the character height
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;
    int32_t tmDigitizedAspectX;
    int32_t tmDigitizedAspectY;
    uint8_t tmFirstChar;
    uint8_t tmLastChar;
    uint8_t tmDefaultChar;
    uint8_t tmBreakChar;
    uint8_t tmItalic;
    uint8_t tmUnderlined;
    uint8_t tmStruckOut;
    uint8_t tmPitchAndFamily;  // bit 0 set: variable pitch (the classic, inverted sense)
    uint8_t tmCharSet;
};

// Metrics of the context's font; false for a bad context.
bool GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
// Width and height of count characters in the context's font (height = tmHeight);
// false for a bad context or a negative count.
bool GetTextExtentPoint32(HDC hdc, const char* text, int count, Size* size);
bool GetTextExtentPoint(HDC hdc, const char* text, int count, Size* size);

// Draws count characters with the cell's top-left at (x, y). False for a bad context or a
// negative count.
bool TextOut(HDC hdc, int x, int y, const char* text, int count);

constexpr uint32_t ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;
// TextOut with options: ETO_OPAQUE fills rect with the background colour first;
// ETO_CLIPPED keeps the text inside rect. dx (may be null) gives each character's pen step.
bool ExtTextOut(HDC hdc, int x, int y, uint32_t options, const Rect* rect, const char* text,
                int count, const int* dx);

constexpr uint32_t DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2,
                   DT_VCENTER = 0x4, DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10,
                   DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
                   DT_NOPREFIX = 0x800;
// Formatted text in a rectangle. Lines end at '\n' ("\r\n" too) unless DT_SINGLELINE;
// DT_WORDBREAK also breaks at spaces where a line would pass the right edge (a word wider
// than the rectangle keeps its line and overflows). Without DT_NOPREFIX "&x" underlines x
// and "&&" shows one '&'. DT_VCENTER and DT_BOTTOM apply to single lines. DT_CALCRECT
// draws nothing and sets rect's right and bottom to the text's extent. count -1 means a
// zero-terminated text. Answers the text's height (with DT_VCENTER or DT_BOTTOM the offset
// from rect's top to the bottom of the text), 0 on failure.
int DrawText(HDC hdc, const char* text, int count, Rect* rect, uint32_t format);

// The text with its lines broken ('\n') so that each fits maxWidth pixels in the context's
// font, each as long as it can be: it breaks at the last space (dropped at the break) or
// path separator ('/' or '\\', kept at the line's end) before the edge, and within a run
// that has neither, before the character that would cross the edge (a line keeps at
// least one character). Existing line breaks
// stay ("\r" is dropped). Alerts lay their messages out with it, so a long path wraps
// instead of running out of the box. The text unchanged when maxWidth is not positive
// or the context has no font.
[[nodiscard]] std::string BreakTextLines(HDC hdc, std::string_view text, int32_t maxWidth);

}  // namespace plat

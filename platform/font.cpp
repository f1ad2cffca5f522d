// Font objects: creation from a logical font, the stock fonts, the font-resource calls and
// the metrics queries on a context.
#include "font_internal.h"
#include "plat/font.h"

#include <cstring>
#include <map>
#include <tuple>

namespace plat {

namespace {

// Fonts asking for the same face, size and style share one rasterised instance.
using InstanceKey = std::tuple<std::string, int32_t, int32_t, bool, bool>;

// Entries are weak, so an instance lives only as long as some FontObject holds it; an expired
// entry keeps its key and is refilled on the next request.
std::map<InstanceKey, std::weak_ptr<font::FontInstance>>& InstanceCache()
{
    static std::map<InstanceKey, std::weak_ptr<font::FontInstance>> cache;
    return cache;
}

std::shared_ptr<font::FontInstance> InstanceFor(const font::FontRequest& r)
{
    // Weight is reduced to the bold or regular choice FontInstance::Create makes at 600, so
    // requests of 400 and 500 share an instance while 600 and 900 share another.
    const InstanceKey key{r.face, r.height, r.weight >= 600 ? 700 : 400, r.italic, r.underline};
    // When creation fails the slot stays empty, so a later call for the same key tries again.
    std::weak_ptr<font::FontInstance>& slot = InstanceCache()[key];
    std::shared_ptr<font::FontInstance> instance = slot.lock();
    if (!instance) {
        instance = font::FontInstance::Create(r);
        slot = instance;
    }
    return instance;
}

// Ownership of the returned object passes to the caller. No object is made without an instance,
// which is why the metrics queries below use f->instance unchecked.
FontObject* MakeFont(const font::FontRequest& request, const LOGFONT& logFont, bool stock)
{
    std::shared_ptr<font::FontInstance> instance = InstanceFor(request);
    if (!instance) return nullptr;
    auto obj = std::make_unique<FontObject>();
    obj->request = request;
    obj->logFont = logFont;
    obj->instance = std::move(instance);
    obj->stock = stock;
    return obj.release();
}

// The stock fonts: the system font is DejaVu Sans Bold with a 13-pixel cell (the line
// height dialogs lay their text out with), the fixed fonts DejaVu Sans Mono.
font::FontRequest StockRequest(int index)
{
    font::FontRequest r;
    switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        r.face = "Courier";
        r.height = 13;
        break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT:
        // Weight stays at its default of 400, so this request does not meet the bold condition for
        // the embedded dialog face.
        r.face = "MS Sans Serif";
        r.height = 13;
        break;
    default:  // SYSTEM_FONT, DEVICE_DEFAULT_FONT
        r.face = "System";
        r.height = 13;
        r.weight = FW_BOLD;
        break;
    }
    return r;
}

// The type check must come before the cast, because a GdiObject can be of another kind.
FontObject* AsFont(GdiObject* obj)
{
    if (!obj || GetObjectType(obj) != OBJ_FONT) return nullptr;
    return static_cast<FontObject*>(obj);
}

}  // namespace

// A null buffer asks for the size needed; a buffer that is too small gets nothing written and the
// answer 0.
int FontObject::Describe(int size, void* out) const
{
    if (!out) return sizeof(LOGFONT);
    if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
    std::memcpy(out, &logFont, sizeof logFont);
    return sizeof logFont;
}

HFONT GetStockFontObject(int stockIndex)
{
    // One object per index is kept here, so repeated calls give the same handle. The three
    // fixed-font indices have separate objects but share one instance, since their requests are
    // equal.
    static std::map<int, FontObject*> stock;
    // Unknown indices are turned away here, as StockRequest would otherwise answer them with the
    // system font.
    switch (stockIndex) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT: break;
    default: return nullptr;
    }
    FontObject*& slot = stock[stockIndex];
    if (!slot) {
        const font::FontRequest r = StockRequest(stockIndex);
        LOGFONT lf;
        lf.lfHeight = r.height;
        lf.lfWeight = r.weight;
        r.face.copy(lf.lfFaceName, LF_FACESIZE - 1);
        slot = MakeFont(r, lf, true);
    }
    return slot;
}

FontObject* SelectedFont(const DeviceContext& dc)
{
    if (FontObject* f = AsFont(dc.font)) return f;
    return static_cast<FontObject*>(GetStockFontObject(SYSTEM_FONT));
}

// Only height, weight, italic, underline and face name reach the request. The other fields, such
// as width and escapement, are kept for Describe but do not affect which instance is chosen.
HFONT CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf) return nullptr;
    font::FontRequest r;
    r.height = lf->lfHeight;
    r.weight = lf->lfWeight == FW_DONTCARE ? FW_NORMAL : lf->lfWeight;
    r.italic = lf->lfItalic != 0;
    r.underline = lf->lfUnderline != 0;
    // The name may fill the whole array without a terminator, so the read is bounded by
    // LF_FACESIZE.
    r.face.assign(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
    // The terminator goes into a copy, leaving the caller's structure untouched while Describe
    // hands out a terminated name.
    LOGFONT kept = *lf;
    kept.lfFaceName[LF_FACESIZE - 1] = '\0';
    return MakeFont(r, kept, false);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                 uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                 uint32_t pitchAndFamily, const char* faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Flags are compared with zero before narrowing: a plain cast would turn 256 into 0 and lose
    // the italic.
    lf.lfItalic = static_cast<uint8_t>(italic != 0);
    lf.lfUnderline = static_cast<uint8_t>(underline != 0);
    lf.lfStrikeOut = static_cast<uint8_t>(strikeOut != 0);
    lf.lfCharSet = static_cast<uint8_t>(charSet);
    lf.lfOutPrecision = static_cast<uint8_t>(outPrecision);
    lf.lfClipPrecision = static_cast<uint8_t>(clipPrecision);
    lf.lfQuality = static_cast<uint8_t>(quality);
    lf.lfPitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
    if (faceName) {
        // Longer names are cut as a LOGFONT would hold them.
        const size_t length = strnlen(faceName, LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, faceName, length);
        lf.lfFaceName[length] = '\0';
    }
    return CreateFontIndirect(&lf);
}

int AddFontResource(const char* path)
{
    if (!path || !*path) return 0;
    return font::AddFontFile(path);
}

// Fonts already created keep drawing after a removal, since their instance holds its own open
// face.
bool RemoveFontResource(const char* path)
{
    if (!path) return false;
    return font::RemoveFontFile(path);
}

bool GetTextMetrics(HDC hdc, TEXTMETRIC* tm)
{
    // On failure the caller's structure is left as it was.
    if (!tm || !detail::IsDC(hdc)) return false;
    FontObject* f = SelectedFont(*hdc);
    if (!f) return false;
    const font::FontMetrics& m = f->instance->Metrics();
    *tm = TEXTMETRIC{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    // This is the weight of the face that was resolved, not the one requested: asking for 500 on a
    // DejaVu face reports 400.
    tm->tmWeight = m.weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = m.firstChar;
    tm->tmLastChar = m.lastChar;
    tm->tmDefaultChar = m.defaultChar;
    tm->tmBreakChar = m.breakChar;
    tm->tmItalic = m.italic ? 1 : 0;
    tm->tmUnderlined = m.underline ? 1 : 0;
    tm->tmPitchAndFamily = m.pitchAndFamily;
    tm->tmCharSet = m.charSet;
    return true;
}

// The text needs no terminator, as count sets its length. Null text is accepted only with a count
// of 0, giving width 0 and the full cell height.
bool GetTextExtentPoint32(HDC hdc, const char* text, int count, Size* size)
{
    if (!size || count < 0 || (count > 0 && !text) || !detail::IsDC(hdc)) return false;
    FontObject* f = SelectedFont(*hdc);
    if (!f) return false;
    // The width is the sum of glyph advances, so measuring also rasterises and caches any
    // character not used before.
    size->width = f->instance->TextWidth(std::string_view(text ? text : "", static_cast<size_t>(count)));
    size->height = f->instance->Metrics().height;
    return true;
}

bool GetTextExtentPoint(HDC hdc, const char* text, int count, Size* size)
{
    return GetTextExtentPoint32(hdc, text, count, size);
}

}  // namespace plat

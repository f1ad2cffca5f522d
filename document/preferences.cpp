// The preferences record, its sections and their chunk bodies, the compact chunk, the
// defaults file and the "Flash" value.
#include "document/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/document_hooks.h"
#include "framework/doc_frame.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "plat/config.h"
#include "plat/file_layer.h"
#include "plat/metrics.h"
#include "plat/path.h"
#include "plat/window.h"
#include "scene/light.h"

// Holds the program's settings in eleven sections and moves them to and from chunked streams, a
// short compact form and the defaults file. V_Preferences creates the sections and resets them to
// built-in values; Init has to succeed before anything else is called, since the transfers use the
// sections without testing them. Each section's Serialize serves both directions, the stream's
// mode deciding which, and repairs values a damaged file could hold. SerializeForm wraps the
// sections in tagged chunks, and ReadWriteDefaultsFile runs that form through a memory stream. The
// flash switch takes a separate road through the profile store.
void (*gSetGardenEnvironmentHook)(int32_t season, int32_t weather) = nullptr;
// While this is null no palette is made, and the custom colour list is then written as empty and
// read past by SkipCustomColours.
V_CustomColourKeeper* (*gMakeColorPaletteHook)() = nullptr;

namespace {

// The largest width or height the export options' size fields accept, in pixels.
constexpr int32_t kLargestExportSide = 16384;

}  // namespace

namespace {

// Read by the Reset methods of the defaults and units sections. A change shows only at the next
// Reset; sections already filled keep their values.
int32_t gDefaultUnit = 1;
double gDefaultUnitMetres = 0.0254;

constexpr int32_t kFixedOne = 0x10000;

// Transfers fields in order until the first one that fails; later calls do nothing.
struct FieldTransfer {
    V_Stream& s;
    int32_t r = 0;
    void Value(void* v, int32_t type)
    {
        if (r == 0)
            r = s.ReadWriteValue(v, type);
    }
    void V8(uint8_t& v) { Value(&v, kValueByte); }
    void V16(int16_t& v) { Value(&v, kValueBig16); }
    void V32(int32_t& v) { Value(&v, kValueBig32); }
    void V64(double& v) { Value(&v, kValueBig64); }
    void Field(void* v, int32_t code)
    {
        if (r == 0)
            r = SerializeTypedField(s, v, code);
    }
    [[nodiscard]] bool Reading() const { return s.Mode() == kStreamReading; }
};

// A count read from a chunk must fit the bytes left at `bytesEach` per element.
// Outside any chunk (the compact chunk's body read on its own) the data's end bounds it.
bool CountFits(V_Stream& s, int32_t count, int32_t bytesEach)
{
    int32_t length = 0;
    s.GetLength(&length);
    int64_t left = static_cast<int64_t>(length) - s.Position();
    if (s.ChunkBytesLeft() >= 0)
        left = std::min<int64_t>(left, s.ChunkBytesLeft());
    // Stops a damaged count from driving a long loop or a large allocation. Five elements of 4
    // bytes with 16 bytes left need 20 and are refused, as is a negative count; the 64-bit product
    // cannot wrap.
    return count >= 0 && static_cast<int64_t>(count) * bytesEach <= left;
}

constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGB48 kEditorColours[6] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0x544F, 0xC69C, 0xFFFF}, {0, 0, 0},
    {0x6E14, 0x5484, 0xFFFF}, {0xB5C3, 0, 0xFFFF},      {0xC000, 0xC000, 0xC000},
};

void CopyText(char* out, const char* text)
{
    // Cuts the text at 255 characters, so the target needs room for 256 with the terminator.
    const size_t length = strnlen(text, 255);
    std::memmove(out, text, length);
    out[length] = '\0';
}

// The one screen's rectangle (the program works with one screen).
plat::Rect PresentScreen()
{
    plat::Rect r;
    GetScreenRect(r);
    return r;
}

}  // namespace

void SetDefaultUnit(int32_t unit, double metres)
{
    gDefaultUnit = unit;
    gDefaultUnitMetres = metres;
}

int32_t DefaultUnit() { return gDefaultUnit; }

// ---- Ruler marks and custom colours --------------------------------------------------------

void V_RulerMark::Init()
{
    position = end = 0;
    colour = RGB48{};
    // Neither the kind nor the end is transferred by Serialize, so a mark read from a stream keeps
    // the values set here. Init must therefore run before reading.
    kind = 1;
    style = 0;
}

int32_t V_RulerMark::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.Field(&position, kFieldLong);
    // The style takes 16 bits in the stream but only 8 in the mark. It goes through a copy that is
    // put back only if nothing failed.
    int16_t s = static_cast<uint8_t>(style);
    t.V16(s);
    if (t.r == 0)
        style = static_cast<uint8_t>(s);
    t.Field(&colour, kFieldColor);
    return t.r;
}

// Gives code outside this file the count test, which is local to it.
bool PrefCountFits(V_Stream& stream, int32_t count, int32_t bytesEach) { return CountFits(stream, count, bytesEach); }

int32_t SkipCustomColours(V_Stream& stream)
{
    FieldTransfer t{stream};
    // Writing stores a count of 0, so a reader still finds a complete, empty list. Reading takes
    // the colours one by one and drops them, leaving the stream just behind the list.
    if (!t.Reading()) {
        int16_t none = 0;
        t.V16(none);
        return t.r;
    }
    int16_t count = 0;
    t.V16(count);
    if (t.r != 0)
        return t.r;
    if (!CountFits(stream, count, 4))
        return kPrefBadCount;
    for (int32_t i = 0; i < count && t.r == 0; ++i) {
        RGB48 c{};
        t.Field(&c, kFieldColor);
    }
    return t.r;
}

// ---- Sections ------------------------------------------------------------------------------

int32_t V_PrefSection::Serialize(V_Stream&) { return 0; }
void V_PrefSection::Reset() { change = -1; }

void V_PrefEditor::Reset()
{
    V_PrefSection::Reset();
    std::copy(std::begin(kEditorColours), std::end(kEditorColours), colours);
    flags = kEditorDefaultFlags;
    grid = 2;
}

int32_t V_PrefEditor::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.V32(flags);
    t.V32(grid);
    // The stream's order differs from the array's: colour 5 comes before 3 and 4. Changing it
    // would swap colours in files already written.
    for (int32_t i : {0, 1, 2, 5, 3, 4})
        t.Field(&colours[i], kFieldColor);
    // Only "Snap to Grid" survives a transfer; the rest are the built-in settings.
    const int32_t snap = flags & kEditorSnapToGrid;
    // Reset sets the change field to -1, so it is saved around the call. This part runs after
    // writing as well as reading: in both cases the held colours and grid go back to the built-in
    // ones.
    const int32_t change_ = change;
    Reset();
    change = change_;
    flags = snap | (kEditorDefaultFlags & ~kEditorSnapToGrid);
    return t.r;
}

void V_PrefNavigation::Reset()
{
    V_PrefSection::Reset();
    flags = 3;
    fixedSize[0] = 133;
    fixedSize[1] = 100;
    fixedSwitch = 0;
    word = 6;
    lens = 35;
    lensCompanion = 36;
}

int32_t V_PrefNavigation::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    // Set beforehand so that a transfer that fails before reaching the two lens fields leaves the
    // built-in pair and not the values of earlier settings.
    if (t.Reading()) {
        lens = 35;
        lensCompanion = 36;
    }
    t.V32(flags);
    // Cleared only after the value has moved, so bit 0x04 in a stored value is dropped on reading.
    flags &= ~0x04;
    t.V16(fixedSwitch);
    t.V16(word);
    t.Field(fixedSize, kFieldPoint);
    t.V16(lens);
    t.V16(lensCompanion);
    if (t.Reading()) {
        if (word < 0 || word > 10)
            word = 0;
        // One bad side replaces both: a stored size of 0 x 200 becomes 133 x 100, not 133 x 200.
        if (fixedSize[0] <= 0 || fixedSize[1] <= 0) {
            fixedSize[0] = 133;
            fixedSize[1] = 100;
        }
    }
    return t.r;
}

void V_PrefRender::Reset()
{
    V_PrefSection::Reset();
    mode = 3;
    printColours = 4;
    detail = 7;
    blackWhite = spare = 0;
    dithering = 1;
    refresh = 0;
}

int32_t V_PrefRender::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.V32(mode);
    t.V32(printColours);
    t.V32(detail);
    t.V8(blackWhite);
    t.V8(spare);
    // Dithering and refresh go whatever happened before, and their own failures are not
    // reported (files written before they existed end early).
    (void)stream.ReadWriteValue(&dithering, kValueByte);
    (void)stream.ReadWriteValue(&refresh, kValueByte);
    // The byte stays in the stream to keep the layout, but its value is never taken over.
    refresh = 0;
    return t.r;
}

void V_PrefDefaults::ClearMarks()
{
    if (marks == nullptr)
        return;
    // Takes marks from the end and shortens the array before deleting each one, so the array does
    // not hold a pointer to a deleted mark.
    while (marks->Count() > 0) {
        V_RulerMark* m = marks->Item(marks->Count() - 1);
        (void)marks->SetCount(marks->Count() - 1);
        if (m != nullptr)
            m->Delete();
    }
}

void V_PrefDefaults::Reset()
{
    V_PrefSection::Reset();
    // The array is made at the first Reset and reused by later ones. A failure leaves it null,
    // which this method cannot report; V_Preferences::Init tests for it.
    if (marks == nullptr) {
        marks = NewObject<V_TypedArray<V_RulerMark*>>();
        if (marks != nullptr && marks->InitItems(0, 4) != 0) {
            marks->Destroy();
            marks = nullptr;
        }
    }
    ClearMarks();
    int32_t h = 5;
    int32_t b = 10;
    if (gDefaultUnit == 1) {
        h = 66;
        b = 96;
    } else if (gDefaultUnit == 5) {
        h = 1000;
        b = 250;
    } else if (gDefaultUnit == 6) {
        h = 100;
        b = 250;
    }
    // The numbers become 16.16 here. With default unit 1, cornerB is 96 on each axis, stored as
    // 6291456, and the third element of second is 66.0.
    for (int32_t i = 0; i < 3; ++i) {
        home[i] = second[i] = cornerA[i] = 0;
        cornerB[i] = b * kFixedOne;
    }
    second[2] = h * kFixedOne;
    colour = kWhite;
    // Made once, at the first Reset that finds the hook set; later ones empty the palette they
    // have.
    if (palette == nullptr && gMakeColorPaletteHook != nullptr)
        palette = gMakeColorPaletteHook();
    if (palette != nullptr) {
        palette->ClearCustomColors();
        palette->SetColor(kWhite);
    }
    CopyText(texts[0], "Unnamed");
    CopyText(texts[1], "");
    CopyText(texts[2], "Unnamed");
    sides = 16;
    levels = 5;
}

void V_PrefDefaults::Destroy()
{
    // The marks go before their array, which holds only pointers to them.
    ClearMarks();
    if (marks != nullptr)
        marks->Destroy();
    marks = nullptr;
    if (palette != nullptr)
        palette->DestroyKeeper();
    palette = nullptr;
    V_PrefSection::Destroy();
}

int32_t V_PrefDefaults::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.V16(sides);
    t.V16(levels);
    t.Field(second, kFieldVector);
    t.Field(home, kFieldVector);
    t.Field(cornerA, kFieldVector);
    t.Field(cornerB, kFieldVector);
    t.Field(&colour, kFieldColor);
    for (char* text : texts)
        t.Field(text, kFieldCString);
    if (t.r != 0)
        return t.r;
    if (!t.Reading()) {
        // The count is a 16-bit value in the stream, so at most 32767 marks are written. Without
        // the limit a larger count would turn negative, and the reader would refuse it.
        int16_t count = marks != nullptr ? static_cast<int16_t>(std::min(marks->Count(), 0x7FFF)) : 0;
        t.V16(count);
        for (int32_t i = 0; i < count && t.r == 0; ++i)
            t.r = marks->Item(i)->Serialize(stream);
    } else {
        // Reached only when all the fixed fields were read, so a stream that breaks off earlier
        // leaves the old marks in place.
        ClearMarks();
        int16_t count = 0;
        t.V16(count);
        if (t.r != 0)
            return t.r;
        if (!CountFits(stream, count, kRulerMarkRecordSize))
            return kPrefBadCount;
        for (int32_t i = 0; i < count && t.r == 0; ++i) {
            auto* m = NewObject<V_RulerMark>();
            // Without an array nobody could own the new mark, so it is deleted before giving up.
            if (m == nullptr || marks == nullptr) {
                if (m != nullptr)
                    m->Delete();
                return kArrayOutOfMemory;
            }
            m->Init();
            t.r = m->Serialize(stream);
            // The array owns the mark once it is appended. If reading or appending fails, the mark
            // is still owned here and is deleted below; marks appended earlier stay.
            if (t.r == 0 && marks->AppendItem(m) < 0)
                t.r = kArrayOutOfMemory;
            if (t.r != 0)
                m->Delete();
        }
    }
    if (t.r != 0)
        return t.r;
    // Called for both directions despite its name; the stream's mode decides.
    return palette != nullptr ? palette->WriteCustomColors(stream) : SkipCustomColours(stream);
}

void V_PrefUnits::Reset()
{
    V_PrefSection::Reset();
    unit = static_cast<int16_t>(gDefaultUnit);
    metres = gDefaultUnitMetres;
    customScale = 1.0;
    customScaleFixed = kFixedOne;
    further = 1.0;
    CopyText(name, "Custom Name");
    CopyText(abbreviation, "cu");
    flagWord = 1;
}

int32_t V_PrefUnits::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.V16(unit);
    t.V16(flagWord);
    t.V64(metres);
    t.V64(customScale);
    t.V64(further);
    t.Field(name, kFieldCString);
    t.Field(abbreviation, kFieldCString);
    if (t.Reading()) {
        // Unit numbers run from 0 to 12; any other becomes 0.
        if (unit < 0 || unit > 12)
            unit = 0;
        // Every length of the world is scaled by these: a zero, negative or not-a-number
        // value from a damaged file would wreck it.
        if (!std::isfinite(metres) || metres <= 0)
            metres = 0.0254;
        if (!std::isfinite(customScale) || customScale <= 0)
            customScale = 1.0;
        // The 16.16 copy is not stored but derived again after reading: a scale of 2.5 gives
        // 163840. The cap is needed because converting a double beyond the int32 range is
        // undefined; it applies to scales of about 32768 and up.
        const double fixed = customScale * kFixedOne;
        customScaleFixed = fixed >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(fixed);
    }
    return t.r;
}

void V_PrefWindows::Reset()
{
    V_PrefSection::Reset();
    // Has to come before the layout: it also creates the array on first use, and AddPlacement
    // silently drops placements while there is none.
    ClearPlacements();
    SetDefaultLayout();
}

void V_PrefWindows::Destroy()
{
    if (placements != nullptr)
        placements->Destroy();
    placements = nullptr;
    V_PrefSection::Destroy();
}

void V_PrefWindows::ClearPlacements()
{
    if (placements == nullptr) {
        placements = NewObject<V_TypedArray<V_Placement>>();
        if (placements != nullptr && placements->InitItems(0, 4) != 0) {
            placements->Destroy();
            placements = nullptr;
        }
    }
    if (placements != nullptr)
        (void)placements->SetCount(0);
}

void V_PrefWindows::AddPlacement(const plat::Rect& rect, int32_t zoom, int32_t code)
{
    if (placements == nullptr)
        return;
    V_Placement p;
    p.rect = rect;
    p.zoom = zoom;
    p.code = static_cast<int16_t>(code);
    (void)placements->AppendItem(p);
}

void V_PrefWindows::SetDefaultLayout(int32_t paletteColumn)
{
    // Without an active frame there is nothing to measure, and the list stays as it is. With one,
    // the three placements are added to those already there, so a caller who wants only the
    // defaults clears the list first.
    V_DocFrame* frame = GetActiveDocFrame();
    if (frame == nullptr)
        return;
    plat::Rect client;
    plat::Rect status;
    frame->GetClientScreenRect(client);
    frame->StatusLineRect(status);
    AddPlacement(client, kFixedOne, 12);
    const int32_t frameW = plat::metrics::kFrame;
    const int32_t frameH = plat::metrics::kFrame;
    const int32_t caption = plat::metrics::kCaption;
    const int32_t left = client.left + kSidePanelWidth + std::max(paletteColumn, 0);
    const int32_t right = client.right;
    const int32_t top = client.top;
    // The client's bottom less the height of the status line: a client ending at 1000 with a
    // status line from 980 to 1000 gives 980.
    const int32_t bottom = status.top + client.bottom - status.bottom;
    const int32_t middle = top + (bottom - top) / 2;
    // The two windows share the space right of the side panel, one above the other. Each rectangle
    // is moved in by the frame, and its top by the caption too, so that the borders stay within
    // its half.
    AddPlacement(plat::Rect{left + frameW, top + caption + frameH, right - frameW, middle - frameH}, kFixedOne / 2, 1);
    AddPlacement(plat::Rect{left + frameW, middle + caption + frameH, right - frameW, bottom - frameH}, kFixedOne, 7);
}

void V_PrefWindows::FitToScreens()
{
    if (placements == nullptr)
        return;
    const plat::Rect screen = PresentScreen();
    const int32_t frameW = plat::metrics::kFrame;
    const int32_t frameH = plat::metrics::kFrame;
    const int32_t caption = plat::metrics::kCaption;
    for (int32_t i = 0; i < placements->Count(); ++i) {
        V_Placement p = placements->Item(i);
        plat::Rect& r = p.rect;
        // Sides are brought to at least 72 pixels first, which also repairs rectangles stored
        // inside out; the width and height below are then positive before the screen limits them.
        r.right = std::max(r.right, r.left + 72);
        r.bottom = std::max(r.bottom, r.top + 72);
        const int32_t width = std::min(r.right - r.left, screen.Width() - 2 * frameW);
        const int32_t height = std::min(r.bottom - r.top, screen.Height() - 2 * frameH - caption);
        // Leaves room for the caption and frame below the screen's top, and keeps the top at least
        // 8 pixels above the screen's bottom.
        r.top = std::min(std::max(r.top, screen.top + caption + frameH), screen.bottom - 8);
        r.bottom = r.top + height;
        // A window reaching the right edge is placed by its left side, any other by its right, and
        // at least 28 pixels stay on the screen. On a screen from 0 to 1024, a window from 1500 to
        // 1900 moves to 996..1396, and one that ends at -300 is moved to end at 28.
        if (r.right >= screen.right) {
            r.left = std::min(std::max(r.left, screen.left), screen.right - 28);
            r.right = r.left + width;
        } else {
            r.right = std::max(r.right, screen.left + 28);
            r.left = r.right - width;
        }
        (void)placements->SetItem(i, p);
    }
}

int32_t V_PrefWindows::Serialize(V_Stream& stream)
{
    // The bytes of one record in the stream: rectangle 8, pair 4, zoom 4 and code 2.
    constexpr int32_t kPlacementBytes = 8 + 4 + 4 + 2;
    constexpr int32_t kScreenBytes = 8;
    FieldTransfer t{stream};
    if (!t.Reading()) {
        int16_t count = placements != nullptr ? static_cast<int16_t>(std::min(placements->Count(), 0x7FFF)) : 0;
        t.V16(count);
        for (int32_t i = 0; i < count && t.r == 0; ++i) {
            V_Placement p = placements->Item(i);
            t.Field(&p.rect, kFieldRect);
            t.Field(p.pair, kFieldPoint);
            t.Field(&p.zoom, kFieldLong);
            t.V16(p.code);
        }
        // The screen's rectangle goes along so that the reader can tell whether the placements
        // were made for the screen it has.
        int16_t screens = 1;
        plat::Rect screen = PresentScreen();
        t.V16(screens);
        t.Field(&screen, kFieldRect);
        return t.r;
    }
    int16_t count = 0;
    t.V16(count);
    // With a count of 0 the method stops before the screen list and keeps the placements already
    // held.
    if (t.r != 0 || count == 0)
        return t.r;
    if (!CountFits(stream, count, kPlacementBytes))
        return kPrefBadCount;
    // Read into a separate list first, so a record that breaks off leaves the present placements
    // untouched.
    std::vector<V_Placement> read(static_cast<size_t>(count));
    for (V_Placement& p : read) {
        t.Field(&p.rect, kFieldRect);
        t.Field(p.pair, kFieldPoint);
        t.Field(&p.zoom, kFieldLong);
        t.V16(p.code);
    }
    if (t.r != 0)
        return t.r;
    ClearPlacements();
    for (const V_Placement& p : read) {
        if (placements != nullptr)
            (void)placements->AppendItem(p);
    }
    int16_t screens = 0;
    t.V16(screens);
    if (t.r != 0)
        return t.r;
    if (!CountFits(stream, screens, kScreenBytes))
        return kPrefBadCount;
    const plat::Rect present = PresentScreen();
    // The placements are taken as they stand only if exactly one screen was stored and it matches
    // the present one on all four sides; otherwise each is fitted.
    bool same = screens == 1;
    for (int32_t i = 0; i < screens && t.r == 0; ++i) {
        plat::Rect r;
        t.Field(&r, kFieldRect);
        same = same && r.left == present.left && r.top == present.top && r.right == present.right &&
               r.bottom == present.bottom;
    }
    if (t.r == 0 && !same)
        FitToScreens();
    return t.r;
}

void V_PrefModel::Reset()
{
    V_PrefSection::Reset();
    if (lights == nullptr) {
        lights = NewObject<V_LightList>();
        if (lights != nullptr && lights->Init() != 0) {
            lights->DeleteAll();
            lights = nullptr;
        }
    }
    if (lights != nullptr) {
        // Each light leaves the list before it is deleted, so the list does not refer to a deleted
        // light.
        while (lights->Count() > 0) {
            V_Light* l = lights->Get(0);
            lights->Remove(l);
            l->Delete();
        }
        struct Default {
            int16_t x, y, z;
            uint16_t grey;
        };
        const Default defaults[] = {{0, 0, 0, 0x6000}, {-34, -57, 247, 0x8000}, {209, 105, 104, 0x7000}, {-5, -226, -119, 0x8000}};
        for (const Default& d : defaults) {
            auto* l = NewObject<V_Light>();
            if (l == nullptr)
                break;
            l->Init();
            l->SetDirection(d.x, d.y, d.z);
            l->SetGrey(d.grey);
            // A light the list did not take still belongs to this method and is deleted here; the
            // defaults then end with the lights already added.
            if (lights->Append(l) < 0) {
                l->Delete();
                break;
            }
        }
    }
    for (int32_t i = 0; i < 3; ++i)
        triple1[i] = triple2[i] = 0;
    worldColour = RGB48{0x4D5F, 0xD83B, 0xFFF6};
    word = 0;
}

void V_PrefModel::Destroy()
{
    if (lights != nullptr)
        lights->DeleteAll();
    lights = nullptr;
    V_PrefSection::Destroy();
}

int32_t V_PrefModel::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.Field(triple1, kFieldVector);
    t.Field(triple2, kFieldAngles);
    t.Field(&worldColour, kFieldColor);
    if (t.r != 0 || lights == nullptr)
        return t.r;
    // Emptied only after the fixed fields were read without error. What the list holds afterwards
    // comes from the stream alone.
    if (t.Reading()) {
        while (lights->Count() > 0) {
            V_Light* l = lights->Get(0);
            lights->Remove(l);
            l->Delete();
        }
    }
    return lights->Serialize(stream);
}

void V_PrefTransfer::Reset()
{
    V_PrefSection::Reset();
    colourByObject = extrusions = 1;
    surfaceType = 2;
    viewDirection[0] = viewDirection[1] = 0;
    viewDirection[2] = kFixedOne;
    word1 = 1;
    lineTermination = 2;
    // The starting custom size and depth depend on the screen the program runs on, so two machines
    // can have different defaults.
    GetScreenRectLimited(customRect);
    depth = static_cast<int16_t>(GetScreenDepth());
    firstFrame = lastFrame = 0;
    formatFlag = 1;
    smoothPath = 0;
    blackFrame = 1;
    importFlags = 15;
    sizePreset = 5;
    lastFormat = 12;
    fill = 2;
    colourFlag = 1;
    includePreview = 1;
    word2 = 2;
    compression = 0;
    frameRate = 10;
    compressor = 0;
    quality = 10000;
}

int32_t V_PrefTransfer::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.V16(importFlags);
    t.Field(viewDirection, kFieldVector);
    t.V16(colourByObject);
    t.V16(extrusions);
    t.V16(surfaceType);
    t.V16(lineTermination);
    t.V16(fill);
    t.V16(blackFrame);
    t.V16(lastFormat);
    t.V16(sizePreset);
    t.Field(&customRect, kFieldRect);
    t.V16(depth);
    t.V8(formatFlag);
    t.V8(colourFlag);
    t.V16(smoothPath);
    // The last four go whatever happened before; their own failures are not reported.
    for (int16_t* v : {&includePreview, &word2, &compression, &frameRate})
        (void)stream.ReadWriteValue(v, kValueBig16);
    // Numbers above the known ones fall back to a usable value: a format of 17 becomes 12 and a
    // size preset of 10 becomes 0. The checks follow the transfer, so on writing they correct what
    // is held, not what was just written.
    if (lastFormat > 16)
        lastFormat = 12;
    if (sizePreset > 9)
        sizePreset = 0;
    // A stored custom size is held to what the export options accept, so a garden file can
    // never ask for an offscreen beyond them. Only on reading, so that what is held is
    // written as it stands; a size of none stays (the dialog asks for one before any export).
    if (t.Reading()) {
        customRect.right = std::min(customRect.right, kLargestExportSide);
        customRect.bottom = std::min(customRect.bottom, kLargestExportSide);
    }
    if (word2 > 2)
        word2 = 2;
    // Stands after the unreported transfers above, so these two limits also apply when the stream
    // ended before those values.
    if (compression > 2)
        compression = 1;
    return t.r;
}

void V_PrefSection9::Reset()
{
    V_PrefSection::Reset();
    word = 6;
    byte = 0;
}

void V_PrefConfig::Reset()
{
    V_PrefSection::Reset();
    flash = 1;
}

int32_t V_PrefConfig::Serialize(V_Stream& stream) { return stream.ReadWriteValue(&flash, kValueByte); }

int32_t V_PrefConfig::ReadRegistry()
{
    // The text "\x01" is passed as the default and serves as the mark of a missing entry.
    const std::string value = plat::GetProfileString(plat::kCurrentUserKey, "Flash", "\x01");
    // A missing entry leaves the switch as it was. Otherwise only a value starting with the digit
    // 0 turns it off: "0" gives 0, while "1" or "yes" gives 1. The result is applied in each case.
    if (value != "\x01")
        flash = value.empty() || value[0] != '0' ? 1 : 0;
    return SetFlashGraphics(flash);
}

int32_t V_PrefConfig::WriteRegistry()
{
    // Brought to 0 or 1 first, so the stored text is a single digit that ReadRegistry understands.
    flash = flash != 0 ? 1 : 0;
    // The value is rewritten only where it already is: the store's entry is never made.
    const std::string value = plat::GetProfileString(plat::kCurrentUserKey, "Flash", "\x01");
    if (value != "\x01") {
        char digit[8];
        std::snprintf(digit, sizeof digit, "%d", flash);
        (void)plat::WriteProfileString(plat::kCurrentUserKey, "Flash", digit);
    }
    return SetFlashGraphics(flash);
}

void V_PrefEnvironment::Reset()
{
    V_PrefSection::Reset();
    season = weather = 0;
}

int32_t V_PrefEnvironment::Serialize(V_Stream& stream)
{
    FieldTransfer t{stream};
    t.V16(season);
    t.V16(weather);
    // Runs on writing too, and with whatever the two fields hold even if the transfer failed.
    if (gSetGardenEnvironmentHook != nullptr)
        gSetGardenEnvironmentHook(season, weather);
    return t.r;
}

// ---- The record ----------------------------------------------------------------------------

int32_t V_Preferences::Init()
{
    // Must come before the loop below, because the sections' Reset methods take their sizes and
    // unit from it.
    SetDefaultUnit(1, 0.0254);
    editor = NewObject<V_PrefEditor>();
    navigation = NewObject<V_PrefNavigation>();
    render = NewObject<V_PrefRender>();
    defaults = NewObject<V_PrefDefaults>();
    units = NewObject<V_PrefUnits>();
    model = NewObject<V_PrefModel>();
    section9 = NewObject<V_PrefSection9>();
    windows = NewObject<V_PrefWindows>();
    transfer = NewObject<V_PrefTransfer>();
    config = NewObject<V_PrefConfig>();
    environment = NewObject<V_PrefEnvironment>();
    page = 1;
    for (int32_t id = 1; id <= 11; ++id) {
        V_PrefSection* s = GetSection(id);
        if (s == nullptr)
            return kArrayOutOfMemory;
        s->Reset();
    }
    // These three are created inside Reset, which returns nothing, so running out of memory there
    // is noticed only here.
    if (defaults->marks == nullptr || windows->placements == nullptr || model->lights == nullptr)
        return kArrayOutOfMemory;
    return 0;
}

void V_Preferences::Destroy()
{
    V_PrefSection* sections[] = {editor, navigation, render, defaults, units, model, section9, windows, transfer, config, environment};
    // Null entries are skipped, so a record whose sections could not all be created can still be
    // destroyed.
    for (V_PrefSection* s : sections) {
        if (s != nullptr)
            s->Destroy();
    }
    V_Object::Destroy();
}

// These ids number the sections independently of their order in the stream. Section 9 can be
// reached here but has no entry in SerializeForm's table, so that form does not carry its values.
V_PrefSection* V_Preferences::GetSection(int32_t id) const
{
    switch (id) {
    case 1: return editor;
    case 2: return navigation;
    case 3: return render;
    case 4: return defaults;
    case 5: return units;
    case 6: return windows;
    case 7: return model;
    case 8: return transfer;
    case 9: return section9;
    case 10: return config;
    case 11: return environment;
    default: return nullptr;
    }
}

int32_t V_Preferences::Serialize(V_Stream& stream)
{
    // The flash switch is left out of file streams; other kinds of stream carry it.
    return SerializeForm(stream, stream.GetKind() != kStreamKindFile);
}

int32_t V_Preferences::SerializeForm(V_Stream& stream, bool withConfig)
{
    struct Entry {
        uint32_t tag;
        V_PrefSection* section;
    };
    // This is the order of writing. Reading looks each chunk up by its tag, so there the order
    // does not matter.
    const Entry order[] = {
        {kTagRender, render},   {kTagNavigation, navigation}, {kTagDefaults, defaults},
        {kTagEditor, editor},   {kTagUnits, units},           {kTagTransfer, transfer},
        {kTagModel, model},     {kTagWindows, windows},       {kTagEnvironment, environment},
        {kTagConfig, config},
    };
    if (stream.Mode() == kStreamWriting) {
        int32_t r = stream.BeginChunk(kTagForm);
        if (r != 0)
            return r;
        uint32_t type = kTagPrefs;
        r = stream.ReadWriteValue(&type, kValueBig32);
        if (r == 0 && (r = stream.BeginChunk(kTagVersion)) == 0) {
            r = SerializeVersion(stream);
            // A chunk that was begun is closed even if its content failed, and the first error is
            // the one returned.
            const int32_t e = stream.EndChunk();
            r = r != 0 ? r : e;
        }
        for (const Entry& e : order) {
            if (r != 0)
                break;
            if (e.tag == kTagConfig && !withConfig)
                continue;
            r = stream.BeginChunk(e.tag);
            if (r != 0)
                break;
            r = e.section->Serialize(stream);
            const int32_t end = stream.EndChunk();
            r = r != 0 ? r : end;
        }
        const int32_t end = stream.EndChunk();
        return r != 0 ? r : end;
    }

    // A tag of 0 means no header could be read. If the stream has no error of its own to give, the
    // call reports the end of the data, so a missing record is not mistaken for success.
    const uint32_t tag = stream.ReadChunkHeader();
    if (tag == 0)
        return stream.ChunkError() != 0 ? stream.ChunkError() : kStreamBeyondEnd;
    int32_t r = 0;
    uint32_t type = 0;
    // A chunk of another kind is not an error: its content is left alone, the chunk is closed, and
    // the settings stay as they were.
    if (tag == kTagForm && (r = stream.ReadWriteValue(&type, kValueBig32)) == 0 && type == kTagPrefs) {
        stream.SetVersion(0);
        while (r == 0) {
            const uint32_t inner = stream.ReadChunkHeader();
            // The normal end of the form's chunks also arrives as 0; ChunkError tells it apart
            // from a damaged header.
            if (inner == 0) {
                r = stream.ChunkError();
                break;
            }
            if (inner == kTagVersion) {
                r = SerializeVersion(stream);
                if (r == 0 && !FormatVersionAccepted(stream.Version()))
                    r = 1;
            } else {
                // A tag not in the table matches nothing and the chunk is simply closed, so
                // unknown sections do no harm. The withConfig argument is not consulted here: a
                // config chunk that is present is read.
                for (const Entry& e : order) {
                    if (e.tag == inner) {
                        r = e.section->Serialize(stream);
                        break;
                    }
                }
            }
            const int32_t end = stream.EndChunk();
            r = r != 0 ? r : end;
        }
    }
    const int32_t end = stream.EndChunk();
    return r != 0 ? r : end;
}

int32_t V_Preferences::SerializeCompact(V_Stream& stream)
{
    FieldTransfer t{stream};
    int16_t version = 2;
    t.V16(version);
    if (t.r != 0)
        return t.r;
    // From a version above 2 only the custom colours are taken; the box, editor colours and flags
    // are not looked for.
    if (t.Reading() && version > 2)
        return defaults->palette != nullptr ? defaults->palette->WriteCustomColors(stream) : SkipCustomColours(stream);
    // The corners change places on reading; the users of the box order them per axis.
    t.Field(t.Reading() ? defaults->cornerA : defaults->cornerB, kFieldVector);
    t.Field(t.Reading() ? defaults->cornerB : defaults->cornerA, kFieldVector);
    t.Field(&editor->colours[0], kFieldColor);
    t.Field(&editor->colours[2], kFieldColor);
    t.Field(&editor->colours[1], kFieldColor);
    t.V16(defaults->sides);
    t.V16(defaults->levels);
    int16_t bits = 0;
    // The bits have their own arrangement, apart from that of the editor's flags: flags 0x21 with
    // grid 1 become 0x01, 0x04 and 0x20, which is 0x25.
    if (!t.Reading()) {
        const int32_t f = editor->flags;
        bits = static_cast<int16_t>(((f & 0x20) ? 0x01 : 0) | ((f & 0x02) ? 0x02 : 0) | ((f & 0x01) ? 0x04 : 0) |
                                    ((f & 0x04) ? 0x08 : 0) | (editor->grid == 1 ? 0x20 : 0));
    }
    t.V16(bits);
    // Of these bits only the grid is taken back. The flags return to their defaults whatever the
    // stream says.
    if (t.Reading() && t.r == 0) {
        editor->grid = (bits & 0x20) != 0 ? 1 : 2;
        editor->flags = kEditorDefaultFlags;
    }
    // Version 1 has no such word, so reading it leaves the two export switches unchanged.
    if (version > 1) {
        int16_t exportBits = 0;
        if (!t.Reading())
            exportBits = static_cast<int16_t>((transfer->colourByObject != 0 ? 1 : 0) | (transfer->extrusions != 0 ? 2 : 0));
        t.V16(exportBits);
        if (t.Reading() && t.r == 0) {
            transfer->colourByObject = (exportBits & 1) != 0 ? 1 : 0;
            transfer->extrusions = (exportBits & 2) != 0 ? 1 : 0;
        }
    }
    if (t.r != 0)
        return t.r;
    return defaults->palette != nullptr ? defaults->palette->WriteCustomColors(stream) : SkipCustomColours(stream);
}

std::string V_Preferences::DefaultsFilePath()
{
    std::string folder = plat::WindowsFolder();
    // An empty path tells ReadWriteDefaultsFile to keep the defaults in memory.
    if (folder.empty())
        return {};
    if (folder.back() != '/')
        folder += '/';
    return folder + "MORVEX/3DFolium.INI";
}

namespace {

// The defaults of a session without a configuration folder: kept here, not on disk.
std::string g_sessionDefaults;

}  // namespace

// Without a configuration folder the defaults are kept in memory for the session.
int32_t V_Preferences::ReadWriteDefaultsFile(int32_t mode)
{
    const std::string path = DefaultsFilePath();
    // Without a configuration folder the defaults live in memory for the session.
    const bool inMemory = path.empty();
    int32_t r = 0;
    if (mode == kDefaultsWrite) {
        if (!inMemory) {
            const std::string folder = path.substr(0, path.rfind('/'));
            if (plat::IsFolder(folder) != 1 && plat::MakeFolderPath(folder) != 0)
                r = -1;
        }
        V_Stream memory(kStreamWriting);
        if (r == 0)
            r = SerializeForm(memory, false);
        int32_t length = 0;
        memory.GetLength(&length);
        std::string bytes(static_cast<size_t>(length), '\0');
        // The form was written into a memory stream; switching that stream to reading lets the
        // finished bytes be copied out from position 0.
        if (r == 0 && length > 0) {
            memory.SetMode(kStreamReading);
            r = memory.ReadWriteAt(bytes.data(), length, 0);
        }
        // The previous defaults stay whole until the new ones are safely on disk.
        if (r == 0 && inMemory)
            g_sessionDefaults = std::move(bytes);
        else if (r == 0 && plat::ReplaceFileContents(path, bytes) != 0)
            r = -1;
        // Done even if the file could not be written, so the drawing switch still takes effect;
        // its result does not change the answer.
        const int32_t w = config->WriteRegistry();
        (void)w;
    } else if (mode == kDefaultsRead) {
        std::string bytes;
        if (inMemory) {
            // Nothing saved yet in this session counts as a failed read, the same answer as a
            // missing file.
            bytes = g_sessionDefaults;
            if (bytes.empty())
                r = -1;
        } else {
            std::FILE* f = plat::FileExists(path) ? plat::FileOpen(path, "rb") : nullptr;
            if (f == nullptr) {
                r = -1;
            } else {
                char chunk[4096];
                size_t n = 0;
                // Stops at about 64 MB, so an oversized file cannot fill the memory and the length
                // below fits an int32.
                while ((n = plat::FileRead(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < (1u << 26))
                    bytes.append(chunk, n);
                if (std::ferror(f))
                    r = -1;
                std::fclose(f);
            }
        }
        if (r == 0) {
            // The bytes are first put into the stream in writing mode; then it is switched to
            // reading and rewound so that SerializeForm starts at the first chunk.
            V_Stream memory(kStreamWriting);
            r = memory.ReadWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
            if (r == 0) {
                memory.SetMode(kStreamReading);
                memory.SetPosition(0);
                r = SerializeForm(memory, false);
            }
        }
        // The drawing switch (SetFlashGraphics: the Walk View's textures and the previews
        // follow it) is set from the settings whether or not there were defaults to read.
        (void)config->ReadRegistry();
    } else {
        r = -1;
    }
    return r;
}

void GetExportSizePreset(int32_t preset, int32_t& width, int32_t& height, void* window)
{
    struct Size {
        int32_t preset, w, h;
    };
    // Presets 3 and 7 share one size. Numbers 4 and 5 are absent because they are measured below.
    static constexpr Size kSizes[] = {{1, 512, 342}, {2, 512, 384}, {3, 640, 480}, {7, 640, 480},
                                      {6, 320, 200}, {8, 800, 600}, {9, 1024, 768}};
    for (const Size& s : kSizes) {
        if (s.preset == preset) {
            width = s.w;
            height = s.h;
            return;
        }
    }
    // From here on, a null window, an unknown preset or a failed measurement returns with width
    // and height untouched, so the caller has to give them usable values beforehand. Preset 4
    // needs a window too, although it measures the screen.
    if (window == nullptr)
        return;
    plat::Rect r;
    if (preset == 4) {
        GetScreenRect(r);
    } else if (preset == 5) {
        if (!plat::GetClientRect(static_cast<plat::HWND>(window), &r))
            return;
    } else {
        return;
    }
    width = r.Width();
    height = r.Height();
}

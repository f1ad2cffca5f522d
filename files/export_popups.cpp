// The export option panels' drop-down lists and the compressor size check.
#include "files/export_popups.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "document/preferences.h"
#include "files/avi_writer.h"
#include "framework/alert.h"
#include "framework/display.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"
#include "plat/controls.h"
#include "plat/message.h"
#include "plat/video_compressors.h"

namespace {

// Translates between the 1-based item numbers of the drop-down lists and the values the export
// options use, mostly through tables in item order, so the texts a FillList adds and the matching
// table or switch must change together. The size list turns its item into a width and height and
// writes them into two edit fields, which are also its source for a custom size. The compressor
// list maps its items through a usable flag kept with each entry. Choosing a size in V_SizePopup
// first runs the compressor check, which may rebuild that list, and then fills the fields.
constexpr int32_t kFixedOne = 0x10000;  // 1 in 16.16

// The vectors of the view items, in item order.
constexpr int32_t kViewVectors[6][3] = {
    {0, 0, kFixedOne}, {0, 0, -kFixedOne}, {0, -kFixedOne, 0}, {0, kFixedOne, 0}, {-kFixedOne, 0, 0}, {kFixedOne, 0, 0},
};

// Size presets of the size items, in item order; the last, Custom, is 0.
constexpr int32_t kSizePresets[7] = {6, 7, 8, 9, 4, 5, 0};

// A field's number as "%ld" reads it; 0 for an empty field or one that does not parse.
int32_t FieldNumber(V_EditItem* field)
{
    if (field == nullptr)
        return 0;
    // One byte more than the text, for the terminating zero.
    std::vector<char> text(static_cast<size_t>(field->GetTextLength()) + 1, '\0');
    field->GetText(text.data());
    long value = 0;
    // Leading digits are enough: "12abc" reads as 12, while "abc" reads as 0.
    if (std::sscanf(text.data(), "%ld", &value) != 1)
        return 0;
    // Where long has 64 bits, a number outside the 32-bit range counts as 0 instead of being cut
    // to its low bits.
    if (value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<int32_t>(value);
}

void SetFieldNumber(V_EditItem* field, int32_t value)
{
    if (field == nullptr)
        return;
    // Room for the longest number, -2147483648: 11 characters and the zero.
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    field->SetText(text);
}

constexpr const char* kDriverRejectsSize =
    "The %s driver does not support this size.  Try a different size, or a different compression.";

}  // namespace

// ---- View ---------------------------------------------------------------------------------

void V_ViewPopup::FillList()
{
    for (const char* text : {"Top", "Bottom", "Front", "Back", "Left", "Right"})
        AddString(text);
}

void V_ViewPopup::SelectViewVector(int32_t x, int32_t y, int32_t z)
{
    // The inverse of kViewVectors for vectors along an axis. A slanted vector is reduced to one
    // axis: (0, 5, -3) selects item 4, "Back", which GetViewVector gives back as (0, 0x10000, 0).
    if (x != 0)
        SetValue(x > 0 ? 6 : 5);
    else if (y != 0)
        SetValue(y > 0 ? 4 : 3);
    else
        SetValue(z > 0 ? 1 : 2);
}

void V_ViewPopup::GetViewVector(int32_t out[3])
{
    const int32_t item = GetValue();
    for (int32_t i = 0; i < 3; ++i)
        out[i] = item >= 1 && item <= 6 ? kViewVectors[item - 1][i] : 0;
}

// ---- Fill ---------------------------------------------------------------------------------

void V_FillPopup::FillList()
{
    for (const char* text : {"None", "Object", "White"})
        AddString(text);
}

void V_FillPopup::SelectFill(int32_t fill)
{
    // Fill values equal item numbers, so no table is needed; GetFill relies on the same order of
    // texts.
    if (fill >= 1 && fill <= 3)
        SetValue(fill);
}

int32_t V_FillPopup::GetFill()
{
    const int32_t item = GetValue();
    return item >= 1 && item <= 3 ? item : 0;
}

// ---- Depth --------------------------------------------------------------------------------

void V_DepthPopup::FillList()
{
    AddString("B & W");
    // Texts are left off at the end only, so "B & W" is item 1 in either case.
    if (GetScreenDepth() == 0)
        return;
    for (const char* text : {"4", "16", "256", "Thousands", "Millions"})
        AddString(text);
}

void V_DepthPopup::SelectDepth(int32_t bits)
{
    // The inverse of kBits in GetDepth: 16 selects item 5, and kBits[4] gives 16 back. A stored 0
    // comes back as 1.
    switch (bits) {
    case 0:
    case 1: SetValue(1); break;
    case 2: SetValue(2); break;
    case 4: SetValue(3); break;
    case 8: SetValue(4); break;
    case 16: SetValue(5); break;
    case 32: SetValue(6); break;
    default: break;
    }
}

int32_t V_DepthPopup::GetDepth()
{
    constexpr int32_t kBits[6] = {1, 2, 4, 8, 16, 32};
    const int32_t item = GetValue();
    return item >= 1 && item <= 6 ? kBits[item - 1] : 0;
}

void V_DepthPopup24::FillList()
{
    AddString("B & W");
    if (GetScreenDepth() == 0)
        return;
    for (const char* text : {"16", "256", "Millions"})
        AddString(text);
}

void V_DepthPopup24::SelectDepth(int32_t bits)
{
    // Some depths change on the way through the list: 16 falls to item 3, "256", and is read back
    // as 8; 24 selects item 4 and is read back as 32.
    if (bits >= 0 && bits <= 2)
        SetValue(1);
    else if (bits == 4)
        SetValue(2);
    else if (bits == 24 || bits == 32)
        SetValue(4);
    else
        SetValue(3);
}

int32_t V_DepthPopup24::GetDepth()
{
    switch (GetValue()) {
    case 1: return 1;
    case 2: return 4;
    case 4: return 32;
    default: return 8;
    }
}

// ---- Size ---------------------------------------------------------------------------------

void V_SizePopupMovie::FillList()
{
    for (const char* text : {"320x200", "640x480", "800x600", "1024x768", "Screen", "Window", "Custom"})
        AddString(text);
}

void V_SizePopupMovie::SetSizeFields(V_EditItem* width, V_EditItem* height)
{
    widthField = width;
    heightField = height;
}

int32_t V_SizePopupMovie::GetPreset(int32_t& width, int32_t& height)
{
    const int32_t item = GetValue();
    // "Custom" and no selection both give 0 and so share the path that reads the fields; item 5,
    // "Screen", gives preset 4.
    const int32_t preset = item >= 1 && item <= 7 ? kSizePresets[item - 1] : 0;
    if (preset == 0) {
        width = FieldNumber(widthField);
        height = FieldNumber(heightField);
        return 0;
    }
    GetExportSizePreset(preset, width, height, view);
    return preset;
}

void V_SizePopupMovie::SelectPreset(int32_t preset)
{
    // Preset 9 sits at index 3 and selects item 4; 0 is found at index 6 and selects item 7,
    // "Custom".
    for (int32_t i = 0; i < 7; ++i)
        if (kSizePresets[i] == preset) {
            SetValue(i + 1);
            return;
        }
}

void V_SizePopupMovie::FillSizeFields()
{
    // "Custom" leaves the fields as typed; "Window" without a window keeps their numbers.
    int32_t width = FieldNumber(widthField), height = FieldNumber(heightField);
    if (GetPreset(width, height) == 0)
        return;
    SetFieldNumber(widthField, width);
    SetFieldNumber(heightField, height);
}

void V_SizePopupMovie::Clicked()
{
    // The fields are filled before the base class handles the click, so code reached from there
    // finds the new size in them.
    FillSizeFields();
    V_ComboItem::Clicked();
}

void V_SizePopup::Clicked()
{
    if (codecPopup != nullptr) {
        // The new size is worked out in locals, because the fields hold the old one until
        // V_SizePopupMovie::Clicked writes them below.
        int32_t width = FieldNumber(widthField), height = FieldNumber(heightField);
        (void)GetPreset(width, height);
        codecPopup->CheckSize(plat::Rect{0, 0, width, height}, 24);
    }
    V_SizePopupMovie::Clicked();
}

// ---- Compressor ---------------------------------------------------------------------------

void V_CodecPopup::Init()
{
    V_ComboItem::Init();
    compressors = NewObject<V_Array>();
    // A null array stands for an empty list: CompressorCount gives 0, UsableIndex gives -1 and
    // FillList adds nothing but "No compression".
    if (compressors != nullptr && compressors->Init(0, sizeof(V_CompressorEntry), 4) != 0) {
        compressors->Destroy();
        compressors = nullptr;
    }
    (void)ListCompressors(compressors, plat::ICTYPE_VIDEO);
}

void V_CodecPopup::Destroy()
{
    if (compressors != nullptr)
        compressors->Destroy();
    compressors = nullptr;
    V_ComboItem::Destroy();
}

int32_t V_CodecPopup::CompressorCount() const { return compressors != nullptr ? compressors->Count() : 0; }

int32_t V_CodecPopup::UsableIndex(int32_t n) const
{
    if (compressors == nullptr || n < 1)
        return -1;
    V_ArrayLock lock(*compressors);
    const auto* entries = static_cast<const V_CompressorEntry*>(lock.Data());
    // n counts down on usable entries alone. With the flags 1, 0, 1 and n = 2, the answer is index
    // 2.
    for (int32_t i = 0; entries != nullptr && i < compressors->Count(); ++i)
        if (entries[i].usable != 0 && --n == 0)
            return i;
    return -1;
}

void V_CodecPopup::FillList()
{
    AddString("No compression");
    const int32_t count = CompressorCount();
    for (int32_t i = 0; i < count; ++i) {
        V_CompressorEntry entry{};
        {
            // The entry is copied out, so that the lock is released before the description is
            // fetched and before the array is locked again to change the flag.
            V_ArrayLock lock(*compressors);
            const auto* entries = static_cast<const V_CompressorEntry*>(lock.Data());
            if (entries == nullptr)
                return;
            entry = entries[i];
        }
        // Unusable entries get no item, which is why an item number has to go through UsableIndex
        // and is no index itself.
        if (entry.usable == 0)
            continue;
        char description[256];
        // A description that cannot be had would shift every later item off its
        // compressor: such a compressor is left out and counted unusable.
        if (CompressorDescription(&entry, description, sizeof description) != 0) {
            V_ArrayLock lock(*compressors);
            static_cast<V_CompressorEntry*>(lock.Data())[i].usable = 0;
            continue;
        }
        AddString(description);
    }
}

uint32_t V_CodecPopup::GetHandler()
{
    // Item 1 is "No compression", so item 2 is the first usable compressor. Items 1 and 0 pass 0
    // and -1, which UsableIndex answers with -1.
    const int32_t at = UsableIndex(GetValue() - 1);
    if (at < 0)
        return 0;
    V_ArrayLock lock(*compressors);
    return static_cast<const V_CompressorEntry*>(lock.Data())[at].info.fccHandler;
}

int32_t V_CodecPopup::GetQuality()
{
    const int32_t at = UsableIndex(GetValue() - 1);
    if (at < 0)
        return -1;
    V_CompressorEntry entry{};
    {
        V_ArrayLock lock(*compressors);
        entry = static_cast<const V_CompressorEntry*>(lock.Data())[at];
    }
    return CompressorDefaultQuality(&entry);
}

int32_t V_CodecPopup::SelectHandler(uint32_t handler)
{
    // Item 1, "No compression", is the answer unless a usable match is found below.
    int32_t item = 1;
    if (handler != 0 && compressors != nullptr) {
        int32_t usable = 0;
        V_CompressorEntry found{};
        bool rejected = false;
        {
            V_ArrayLock lock(*compressors);
            const auto* entries = static_cast<const V_CompressorEntry*>(lock.Data());
            for (int32_t i = 0; entries != nullptr && i < compressors->Count(); ++i) {
                // Counting before the comparison includes the match itself: with the flags 1, 0, 1
                // a match on the third entry gives usable = 2 and item 3.
                if (entries[i].usable != 0)
                    ++usable;
                if (entries[i].info.fccHandler != handler)
                    continue;
                if (entries[i].usable != 0)
                    item = usable + 1;
                else {
                    found = entries[i];
                    rejected = true;
                }
                break;
            }
        }
        // The alert waits until the lock on the array is gone.
        if (rejected) {
            char description[256] = "?";
            (void)CompressorDescription(&found, description, sizeof description);
            // The 128 extra bytes hold the fixed part of the message, so the longest description
            // still fits.
            char message[sizeof description + 128];
            std::snprintf(message, sizeof message, kDriverRejectsSize, description);
            (void)Alert(message);
        }
    }
    SetValue(item);
    return item;
}

void V_CodecPopup::CheckSize(const plat::Rect& rect, int32_t bits)
{
    // Read before the check, which can change the usable flags and with them the meaning of item
    // numbers: if the first of two usable compressors drops out, the second moves from item 3 to
    // item 2. The code finds it again.
    const uint32_t handler = GetHandler();
    if (CheckCompressorsForSize(compressors, rect, bits) != 1)
        return;
    if (control != nullptr) {
        // FillList appends, so the old texts must go first.
        plat::SendMessage(control, plat::CB_RESETCONTENT, 0, 0);
        FillList();
    }
    (void)SelectHandler(handler);
}

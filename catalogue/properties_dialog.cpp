// The Object Properties dialog, its pages, and the report choice dialog.
#include "catalogue/properties_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "catalogue/plant_link.h"
#include "editors/editors_hooks.h"
#include "framework/controls_items.h"
#include "framework/dialog.h"
#include "framework/display.h"
#include "framework/fixed.h"
#include "framework/item_list.h"
#include "scene/object3d.h"
#include "scene/transform.h"

namespace {

// Builds and runs two modal dialogs, one for an object's properties and one for the choice of
// plants in the report. RunFor picks a page by whether the object has a plant link, sizes the
// window from it, and lets it build its items, load the link's values and, after OK only, store
// them. The report choice has no page and works directly on its caller's two flags. Both share the
// OK and Cancel layout and the centring. Lengths are converted at the edge of the dialog: the link
// holds metres, positions are in inches, and the user sees feet.
constexpr int32_t kButtonWidth = 61;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kButtonGap = 20;
constexpr int32_t kButtonBottomMargin = 13;
// Room to spare: a 16.16 coordinate stays within 32768 inches, about 2730.7 feet, so the three
// lines take fewer than 40 characters.
constexpr int32_t kCentreCapacity = 128;

// OK (default, focused) and Cancel laid out for a page of that size.
void AddOkCancel(V_DialogPane* dialog, int32_t width, int32_t height)
{
    auto* ok = AddButtonItem<V_PushButton>(dialog, PropertiesButtonRect(width, height, true), "OK", kControlIdOk);
    if (ok != nullptr) {
        ok->SetResult(kPropertiesOk);
        ok->SetDefault(1);
    }
    if (auto* cancel = AddButtonItem<V_PushButton>(dialog, PropertiesButtonRect(width, height, false), "Cancel",
                                               kControlIdCancel);
        cancel != nullptr)
        cancel->SetResult(kPropertiesCancel);
    dialog->SetFocusItem(ok);
}

// The dialog's client rectangle on the screen: centred both ways.
plat::Rect CentredOnScreen(int32_t width, int32_t height)
{
    plat::Rect screen{};
    GetScreenRect(screen);
    plat::Rect r{};
    // A dialog of 210 x 230 on a screen of 1024 x 768 gets left 512 - 105 = 407 and top 384 - 115
    // = 269. Right and bottom are counted from these, so halving an odd size does not change the
    // dialog's size.
    r.left = (screen.right - screen.left) / 2 - width / 2;
    r.top = (screen.bottom - screen.top) / 2 - height / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

// The field's text as a finite number, or false. Blanks around the number are allowed,
// anything else after it is not: "abc", "", "1e999" and "nan" all keep the old value.
bool ReadNumber(V_EditItem* field, double& out)
{
    if (field == nullptr)
        return false;
    // GetText is given no capacity, so the buffer must be sized from the field's current length,
    // plus one for the closing zero.
    std::vector<char> text(static_cast<size_t>(field->GetTextLength()) + 1, '\0');
    field->GetText(text.data());
    char* end = nullptr;
    const double v = std::strtod(text.data(), &end);
    // strtod leaves end at the start when it found no number, as for an empty field.
    if (end == text.data())
        return false;
    // strtod skips blanks before the number by itself; those after it have to be skipped here.
    while (*end == ' ' || *end == '\t')
        ++end;
    // "5 ft" stops at the f and is refused. The finite test is needed as well, because strtod
    // accepts "nan" and "inf" and turns "1e999" into infinity.
    if (*end != '\0' || !std::isfinite(v))
        return false;
    // Written only on success, so a caller's variable is untouched by a refused text.
    out = v;
    return true;
}

// The format must take exactly one double. Text beyond 63 characters is cut, and an item that
// could not be made is passed over.
void SetNumber(V_TextItem* item, const char* format, double v)
{
    if (item == nullptr)
        return;
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    item->SetText(text);
}

}  // namespace

plat::Rect PropertiesButtonRect(int32_t pageWidth, int32_t pageHeight, bool ok)
{
    // On a page of 210 x 230 the pair is 2 * 61 + 20 = 142 wide, so OK starts at (210 - 142) / 2 =
    // 34 and Cancel at 34 + 81 = 115. Both run from 189 down to 217.
    const int32_t left = (pageWidth - (2 * kButtonWidth + kButtonGap)) / 2 + (ok ? 0 : kButtonWidth + kButtonGap);
    const int32_t bottom = pageHeight - kButtonBottomMargin;
    return plat::Rect{left, bottom - kButtonHeight, left + kButtonWidth, bottom};
}

void FormatObjectCentre(const V_Object3D* object, char* out, int32_t capacity)
{
    // With no buffer or no room nothing is written, not even a closing zero.
    if (out == nullptr || capacity <= 0)
        return;
    // An object that has no transform yet has no position to show and reads the same as no object.
    if (object == nullptr || object->localTransform == nullptr) {
        std::snprintf(out, static_cast<size_t>(capacity), "No poly yet");
        return;
    }
    // The position is in inches (16.16); the dialog speaks feet.
    const V_Vector3& p = object->localTransform->Position();
    // An x of 18 inches reads "x = 1.5'". A buffer that is too small gets a shortened text, still
    // closed with a zero.
    std::snprintf(out, static_cast<size_t>(capacity), "x = %.1lf'\ny = %.1lf'\nz = %.1lf'", FixedToDouble(p.x) / 12.0,
                  FixedToDouble(p.y) / 12.0, FixedToDouble(p.z) / 12.0);
}

// ---- Pages ----------------------------------------------------------------------------------

void V_PropertiesPage::Init() {}

void V_PropertiesPage::Destroy()
{
    // The items are the dialog's.
    title = nullptr;
    dialog = nullptr;
    V_Object::Destroy();
}

void V_PropertiesPage::GetSize(plat::Rect& out) { out = plat::Rect{0, 0, 100, 100}; }

void V_PropertiesPage::Build(V_PropertiesDialog* d)
{
    dialog = d;
    if (d == nullptr)
        return;
    if (const char* text = TitleText(); text != nullptr)
        title = AddTextItem(d, {20, 15, 190, 35}, text);
    plat::Rect size{};
    // GetSize is virtual, so the buttons are laid out for the derived page's size although this
    // code is in the base class.
    GetSize(size);
    AddOkCancel(d, size.right - size.left, size.bottom - size.top);
}

// Load and Store do nothing here, so a page without values to edit need not override them; the
// dialog calls Load on its page even when there is no link.
void V_PropertiesPage::Load(CPlantLink*) {}
void V_PropertiesPage::Store(CPlantLink*) {}

void V_GeometryPropertiesPage::GetSize(plat::Rect& out) { out = plat::Rect{0, 0, 200, 140}; }

void V_PlantPropertiesPage::Destroy()
{
    age = height = nullptr;
    width = nullptr;
    existing = nullptr;
    V_PropertiesPage::Destroy();
}

void V_PlantPropertiesPage::GetSize(plat::Rect& out) { out = plat::Rect{0, 0, 210, 230}; }

void V_PlantPropertiesPage::Build(V_PropertiesDialog* d)
{
    // The base builds the title and the two buttons first. Its early return for a null dialog does
    // not end this method, hence the second test below.
    V_PropertiesPage::Build(d);
    if (d == nullptr)
        return;
    (void)AddTextItem(d, {20, 85, 125, 100}, "Age:");
    age = AddEditItem(d, {125, 80, 170, 100}, "0");
    (void)AddTextItem(d, {175, 85, 200, 100}, "years");
    (void)AddTextItem(d, {20, 110, 125, 125}, "Height:");
    height = AddEditItem(d, {125, 105, 170, 125}, "0");
    (void)AddTextItem(d, {175, 110, 200, 125}, "feet");
    (void)AddTextItem(d, {20, 135, 125, 150}, "Width:");
    width = AddTextItem(d, {130, 135, 170, 150}, "0");
    (void)AddTextItem(d, {175, 135, 200, 150}, "feet");
    existing = AddButtonItem<V_CheckBoxItem>(d, {20, 155, 190, 175}, "Currently existing plant", kControlIdDefault);
    // The fields take the keyboard in turn, the age first and selected.
    if (V_ItemList* items = d->GetItems(); items != nullptr) {
        // The order of these two calls is the tab order; a field that could not be made is left
        // out.
        if (age != nullptr)
            (void)items->AddToTabOrder(age);
        if (height != nullptr)
            (void)items->AddToTabOrder(height);
    }
}

void V_PlantPropertiesPage::Load(CPlantLink* link)
{
    if (link == nullptr)
        return;
    double a = 0, h = 0, w = 0;
    int16_t flag = 0;
    link->GetValues(a, h, w, flag);
    if (title != nullptr) {
        // A plant the catalogue does not know keeps the placeholder.
        const std::vector<char> name = link->GetCommonName();
        // Both an empty vector and one holding only the closing zero count as no name.
        if (!name.empty() && name[0] != '\0')
            title->SetText(name.data());
    }
    // Age is shown as held, in years; height and width go from metres to feet, so 1.5 metres reads
    // 4.9.
    SetNumber(age, "%.2lf", a);
    SetNumber(height, "%.1lf", h * kFeetPerMetre);
    SetNumber(width, "%.1lf", w * kFeetPerMetre);
    if (existing != nullptr)
        existing->SetValue(flag != 0 ? 1 : 0);
}

void V_PlantPropertiesPage::Store(CPlantLink* link)
{
    if (link == nullptr)
        return;
    // Starts from the link's present values, because SetValues takes them all at once and a field
    // that is missing or refused must hand back what was there.
    double a = 0, h = 0, w = 0;
    int16_t flag = 0;
    link->GetValues(a, h, w, flag);
    // A field that is not a number keeps what the link holds.
    double typedAge = 0, typedFeet = 0;
    if (ReadNumber(age, typedAge))
        a = typedAge;
    // Back from feet to metres: 10 typed gives 3.048.
    if (ReadNumber(height, typedFeet))
        h = typedFeet * kMetresPerFoot;
    if (existing != nullptr)
        flag = existing->GetValue() != 0 ? 1 : 0;
    // The width is for display only: w is filled because GetValues returns it, and -1.0 is passed
    // in its place.
    link->SetValues(a, h, -1.0, flag);
}

// ---- The Object Properties dialog -----------------------------------------------------------

int32_t V_PropertiesDialog::Run(V_Object* owner, V_Object3D* object)
{
    auto* dialog = NewObject<V_PropertiesDialog>();
    // 0 is neither kPropertiesOk nor kPropertiesCancel, so a caller can tell a dialog that was
    // never made from one that was cancelled.
    if (dialog == nullptr)
        return 0;
    return dialog->RunFor(owner, object);
}

int32_t V_PropertiesDialog::RunFor(V_Object* owner, V_Object3D* object)
{
    ownerObject = owner;
    // Stays null for a missing object as well as for one that is no plant; both get the geometry
    // page.
    CPlantLink* link = object != nullptr ? object->plantLink : nullptr;
    if (link != nullptr)
        page = NewObject<V_PlantPropertiesPage>();
    else
        page = NewObject<V_GeometryPropertiesPage>();
    // The size used if no page could be made; it equals the geometry page's.
    plat::Rect size{0, 0, 200, 140};
    if (page != nullptr) {
        page->Init();
        page->GetSize(size);
    }
    // The page has to exist and give its size before this, since the window is opened at its final
    // size.
    Open(CentredOnScreen(size.right - size.left, size.bottom - size.top));
    SetTitle("Object Properties");
    if (page != nullptr)
        page->Build(this);
    else
        AddOkCancel(this, size.right - size.left, size.bottom - size.top);
    (void)AddTextItem(this, {20, 35, 125, 55}, "Center of object:");
    char text[kCentreCapacity];
    FormatObjectCentre(object, text, kCentreCapacity);
    centre = AddTextItem(this, {125, 35, 190, 75}, text);
    // Must follow Build, which makes the items that Load fills.
    if (page != nullptr)
        page->Load(link);
    fillBackground = 1;
    Show();
    // A loop ended by a quit request chose nothing: that reads as Cancel.
    result = kPropertiesCancel;
    const int32_t answer = RunModal();
    // Store reads the page's fields, so it has to run before Destroy clears the pointers to them
    // and before the dialog that owns the items is closed.
    if (answer == kPropertiesOk && page != nullptr && link != nullptr)
        page->Store(link);
    if (page != nullptr)
        page->Destroy();
    // Cleared before Close so that Page() and CentreText() no longer hand out what is going away.
    // The answer is kept in a local, and no member is used after Close.
    page = nullptr;
    centre = nullptr;
    Close();
    return answer;
}

// ---- The report choice ----------------------------------------------------------------------

int32_t V_ReportChoiceDialog::Run(int32_t& newWanted, int32_t& existingWanted)
{
    auto* dialog = NewObject<V_ReportChoiceDialog>();
    // The report pane goes on only for kPropertiesOk, so a dialog that could not be made ends the
    // report just as Cancel does.
    if (dialog == nullptr)
        return 0;
    constexpr int32_t kWidth = 250;
    constexpr int32_t kHeight = 140;
    dialog->Open(CentredOnScreen(kWidth, kHeight));
    dialog->SetTitle("Yardora Report");
    (void)AddTextItem(dialog, {20, 15, 290, 35}, "Please pick what you want printed:");
    auto* existingBox = AddButtonItem<V_CheckBoxItem>(dialog, {30, 40, 290, 60}, "Existing Plants", kControlIdDefault);
    auto* newBox = AddButtonItem<V_CheckBoxItem>(dialog, {30, 60, 290, 80}, "New Plants", kControlIdDefault);
    // The boxes open with the caller's flags, any value other than 0 counting as ticked.
    if (existingBox != nullptr)
        existingBox->SetValue(existingWanted != 0 ? 1 : 0);
    if (newBox != nullptr)
        newBox->SetValue(newWanted != 0 ? 1 : 0);
    AddOkCancel(dialog, kWidth, kHeight);
    dialog->fillBackground = 1;
    dialog->Show();
    // Set before the loop, as in RunFor, so that a loop ended without a button reads as Cancel.
    dialog->result = kPropertiesCancel;
    const int32_t answer = dialog->RunModal();
    // Only OK takes the boxes: Cancel's result is not 0 either.
    if (answer == kPropertiesOk) {
        // A box that could not be made counts as not ticked. Leaving both unticked is accepted and
        // gives two zeros. The boxes are read before Close, while the dialog still holds them.
        existingWanted = existingBox != nullptr && existingBox->GetValue() != 0 ? 1 : 0;
        newWanted = newBox != nullptr && newBox->GetValue() != 0 ? 1 : 0;
    }
    dialog->Close();
    return answer;
}

// ---- Installation ---------------------------------------------------------------------------

void InstallPropertiesDialog()
{
    // The answer is dropped because the hook's caller needs nothing from it: after OK the values
    // are already in the plant link.
    gOpenObjectPropertiesHook = [](V_Object* window, V_Object3D* object) {
        (void)V_PropertiesDialog::Run(window, object);
    };
}

// The settings dialog and its two pages.
#include "files/preferences_dialog.h"

#include <cstdio>
#include <string>

#include "catalogue/plant_link.h"
#include "document/controller.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_window.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "editors/design_document.h"
#include "framework/controls_items.h"
#include "framework/port.h"
#include "framework/v_item.h"
#include "framework/v_stream.h"

namespace {

// Runs a modal settings dialog on a working copy of a document's preferences, so that what the
// user picks on a page reaches the document's own record only on OK. RunOn makes the copy, builds
// one page and loops over RunModal, and Handle decides after each turn whether to apply, reload or
// leave. The page carries values between controls and record: Build has to run before Load, which
// sets the items Build made, and Store reads them back. The years are kept in the page and not in
// the record, so they go to the plant list separately after an OK.
constexpr const char* kGeneralTitle = "Yardora Plantwright Preferences";
constexpr const char* kEnvironmentTitle = "Time And Environment Editor";
constexpr int32_t kSeasons = 4;
constexpr int32_t kWeatherBoxHeight = 20;
// Flags of the record the general page edits.
constexpr int32_t kNavigationCollision = 0x08;
// Has the same value as the collision flag but belongs to another field: this bit sits in the
// render section's mode, the other in the navigation section's flags.
constexpr int32_t kRenderModeBlackWhite = 0x08;
constexpr int32_t kPrintColoursBlackWhite = 2;
constexpr int32_t kPrintColoursColour = 4;

V_PushButton* AddPush(V_DialogPane* dialog, const plat::Rect& r, const char* title, int32_t id, int32_t result)
{
    V_PushButton* button = AddButtonItem<V_PushButton>(dialog, r, title, id);
    if (button != nullptr)
        button->SetResult(result);
    return button;
}

// A missing item counts as unticked, and a nonzero value becomes exactly 1, so Store can compare
// the answer directly with a flag reduced to 0 or 1.
int32_t Checked(V_ButtonItem* item) { return item != nullptr && item->GetValue() != 0 ? 1 : 0; }
void Check(V_ButtonItem* item, bool on)
{
    if (item != nullptr)
        item->SetValue(on ? 1 : 0);
}

// "Flash Graphics" stays greyed while flash graphics are not available, whatever
// activates the dialog's items.
class V_FlashCheckBox : public V_CheckBoxItem {
public:
    void SetOwner(V_Pane* pane) override
    {
        V_CheckBoxItem::SetOwner(pane);
        // Goes through the override below, so the 1 turns into 0 while flash graphics are
        // unavailable and the box is grey as soon as it has an owner.
        Activate(1);
    }
    void Activate(int32_t flag) override { V_CheckBoxItem::Activate(IsFlashGraphicsAvailable() != 0 ? flag : 0); }
};

// The weather names, in weather order; the list's entries count from 1.
class V_WeatherCombo : public V_ComboItem {
public:
    void FillList() override
    {
        // The table ends with a null pointer. The order of adding matters: Load selects weather +
        // 1 and Store subtracts 1 again, so a skipped or sorted entry would shift the stored
        // weather.
        for (const char* const* name = GetWeatherNames(); *name != nullptr; ++name)
            AddString(*name);
    }
};

}  // namespace

// Serialize works in the direction of the stream's mode, so the same call first writes the source
// and then, with the stream switched to reading and put back at 0, fills the destination. Each
// step runs only if those before it returned 0. A null record on either side gives -1.
int32_t CopyPreferences(V_Preferences* from, V_Preferences* to)
{
    if (from == nullptr || to == nullptr)
        return -1;
    V_Stream memory(kStreamWriting);
    int32_t r = from->Serialize(memory);
    if (r == 0)
        r = memory.SetMode(kStreamReading);
    if (r == 0)
        r = memory.SetPosition(0);
    if (r == 0)
        r = to->Serialize(memory);
    return r;
}

// ---- Pages ----------------------------------------------------------------------------------

void V_PrefPage::Init() {}
void V_PrefPage::Destroy() { V_Object::Destroy(); }
void V_PrefPage::Build(V_PreferencesDialog* d) { dialog = d; }
void V_PrefPage::Load(V_Preferences*) {}
void V_PrefPage::Store(V_Preferences*) {}

void V_PrefGeneralPage::Destroy()
{
    // The items are the dialog's.
    dithering = snapToGrid = flashGraphics = blackWhite = collision = nullptr;
    V_PrefPage::Destroy();
}

void V_PrefGeneralPage::Build(V_PreferencesDialog* d)
{
    V_PrefPage::Build(d);
    dithering = AddButtonItem<V_CheckBoxItem>(d, {60, 28, 140, 44}, "Dithering", kControlIdDefault);
    snapToGrid = AddButtonItem<V_CheckBoxItem>(d, {60, 48, 161, 68}, "Snap to Grid", kControlIdDefault);
    // Held through a plain check box pointer; the virtual Activate of the derived class still
    // decides whether the box is grey.
    flashGraphics = AddButtonItem<V_FlashCheckBox>(d, {60, 72, 170, 90}, "Flash Graphics", kControlIdDefault);
    blackWhite = AddButtonItem<V_CheckBoxItem>(d, {181, 28, 300, 44}, "B&&W Print Mode", kControlIdDefault);
    collision = AddButtonItem<V_CheckBoxItem>(d, {181, 48, 324, 68}, "Collision Detection", kControlIdDefault);
}

void V_PrefGeneralPage::Load(V_Preferences* record)
{
    if (record == nullptr)
        return;
    // A stored flash setting alone does not tick the box. With flash 1 in the record but flash
    // graphics unavailable, the box shows unticked and the refresh byte is set.
    const bool flash = IsFlashGraphicsAvailable() != 0 && record->Config()->flash != 0;
    Check(flashGraphics, flash);
    if (!flash)
        record->Render()->refresh = 1;
    const V_PrefRender* render = record->Render();
    Check(dithering, render->dithering != 0);
    Check(snapToGrid, (record->Editor()->flags & kEditorSnapToGrid) != 0);
    // Both fields have to agree: print colours of 4 with blackWhite at 1 still show an unticked
    // box. Store derives the old state by the same test, so loading and storing without a click
    // finds no difference.
    Check(blackWhite, render->printColours == kPrintColoursBlackWhite && render->blackWhite != 0);
    Check(collision, (record->Navigation()->flags & kNavigationCollision) != 0);
}

void V_PrefGeneralPage::Store(V_Preferences* record)
{
    if (record == nullptr)
        return;
    V_PrefConfig* config = record->Config();
    const int32_t flash = Checked(flashGraphics);
    // While flash graphics are unavailable the box is unticked whatever the record says. Testing
    // availability first keeps that forced state from overwriting the stored choice.
    if (IsFlashGraphicsAvailable() != 0 && flash != (config->flash != 0 ? 1 : 0)) {
        config->flash = static_cast<uint8_t>(flash);
        config->SetChange(1);
    }
    V_PrefRender* render = record->Render();
    if (IsFlashGraphicsAvailable() == 0 || flash == 0)
        render->refresh = 1;
    V_PrefEditor* editor = record->Editor();
    if (Checked(snapToGrid) != ((editor->flags & kEditorSnapToGrid) != 0 ? 1 : 0)) {
        // Flipping is enough because this runs only when the bit and the box differ, and it leaves
        // the other bits alone. The collision flag below works the same way: flags of 0x0B with
        // the box unticked become 0x03.
        editor->flags ^= kEditorSnapToGrid;
        editor->SetChange(1);
    }
    V_PrefNavigation* navigation = record->Navigation();
    if (Checked(collision) != ((navigation->flags & kNavigationCollision) != 0 ? 1 : 0)) {
        navigation->flags ^= kNavigationCollision;
        navigation->SetChange(1);
    }
    const int32_t bw = Checked(blackWhite);
    const int32_t wasBw = render->printColours == kPrintColoursBlackWhite && render->blackWhite != 0 ? 1 : 0;
    const int32_t dither = Checked(dithering);
    if (bw != wasBw || dither != (render->dithering != 0 ? 1 : 0)) {
        // The three print fields are written together so that the pair Load tests and the mode bit
        // cannot disagree. Dithering shares the section and its change mark, hence the single test
        // above for both.
        if (bw != 0) {
            render->blackWhite = 1;
            render->printColours = kPrintColoursBlackWhite;
            render->mode |= kRenderModeBlackWhite;
        } else {
            render->blackWhite = 0;
            render->printColours = kPrintColoursColour;
            render->mode &= ~kRenderModeBlackWhite;
        }
        render->dithering = static_cast<uint8_t>(dither);
        render->SetChange(1);
    }
}

void V_PrefEnvironmentPage::Destroy()
{
    for (V_RadioButtonItem*& season : seasons)
        season = nullptr;
    yearsText = nullptr;
    weather = nullptr;
    // Points into the working copy, which RunOn has already destroyed by the time it destroys the
    // page, so it may only be dropped here, not read.
    stored = nullptr;
    V_PrefPage::Destroy();
}

void V_PrefEnvironmentPage::Build(V_PreferencesDialog* d)
{
    V_PrefPage::Build(d);
    (void)AddTextItem(d, {15, 7, 100, 32}, "Season");
    // One array is shared by the four season buttons. If it cannot be made or set up, the buttons
    // are still built, just without a group.
    auto* group = NewObject<V_TypedArray<V_ButtonItem*>>();
    if (group != nullptr && group->InitItems(0, 4) != 0) {
        group->Destroy();
        group = nullptr;
    }
    static const char* const names[kSeasons] = {"Spring", "Summer", "Fall", "Winter"};
    for (int32_t i = 0; i < kSeasons; ++i) {
        // Rows are 20 apart and 19 high: Spring spans 25 to 44 and Winter, with i at 3, spans 85
        // to 104.
        const plat::Rect r{25, 25 + 20 * i, 100, 44 + 20 * i};
        seasons[i] = AddButtonItem<V_RadioButtonItem>(d, r, names[i], kControlIdDefault);
        if (seasons[i] != nullptr && group != nullptr)
            seasons[i]->SetGroup(group);
    }
    // A group no button joined is the page's to free.
    if (group != nullptr && group->Count() == 0)
        group->Destroy();
    yearsText = AddTextItem(d, {150, 7, 300, 32}, "");
    struct Step {
        plat::Rect r;
        const char* title;
        int32_t step;
    };
    static const Step steps[] = {{{144, 28, 200, 53}, "Forward", kYearStepForward},
                                 {{202, 28, 261, 53}, "Present", kYearStepPresent},
                                 {{263, 28, 330, 53}, "Backward", kYearStepBackward}};
    for (const Step& s : steps)
        if (V_YearButton* b = AddButtonItem<V_YearButton>(d, s.r, s.title, kControlIdDefault); b != nullptr) {
            b->step = s.step;
            // The button reaches the years through this pointer alone. RunOn destroys the page
            // only after the modal loop has ended, so the pointer holds for clicks made during the
            // loop.
            b->page = this;
        }
    (void)AddTextItem(d, {150, 75, 300, 87}, "Current Weather");
    // The closed box only: the list drops to its own height when opened (the rectangle's
    // bottom at 185 would be the list's), so the box keeps one line's height.
    weather = AddButtonItem<V_WeatherCombo>(d, {150, 92, 330, 92 + kWeatherBoxHeight}, "", kControlIdDefault);
    // Sets the years to 0 and replaces the empty text given above. It has to follow the creation
    // of yearsText, since the refresh does nothing while that is null.
    StepYears(kYearStepPresent);
}

void V_PrefEnvironmentPage::StepYears(int32_t step)
{
    // Present has the value 2 and is tested first, so it is never added as a step. From 98,
    // Forward gives 99; another Forward would give 100, is refused, and the years stay at 99.
    if (step == kYearStepPresent)
        years = 0;
    else if ((step == kYearStepForward || step == kYearStepBackward) && years + step >= -kPrefYearsLimit &&
             years + step <= kPrefYearsLimit)
        years += step;
    RefreshYearsText();
}

void V_PrefEnvironmentPage::RefreshYearsText()
{
    if (yearsText == nullptr)
        return;
    char text[100];
    // The sign picks the wording and n supplies the number: -1 reads "1 year ago" and 5 reads "5
    // years from now". StepYears keeps the value within the limit, so negating it cannot overflow.
    const int32_t n = years < 0 ? -years : years;
    if (years == 0)
        std::snprintf(text, sizeof text, "The present");
    else if (years > 0)
        std::snprintf(text, sizeof text, n == 1 ? "%d year from now" : "%d years from now", n);
    else
        std::snprintf(text, sizeof text, n == 1 ? "%d year ago" : "%d years ago", n);
    yearsText->SetText(text);
}

void V_PrefEnvironmentPage::Load(V_Preferences* record)
{
    if (record == nullptr)
        return;
    const V_PrefEnvironment* environment = record->Environment();
    // Each button is set on or off, so a reload also clears the earlier choice. A season outside 0
    // to 3 leaves all four unticked.
    for (int32_t i = 0; i < kSeasons; ++i)
        Check(seasons[i], environment->season == i);
    if (weather != nullptr)
        weather->SetValue(environment->weather + 1);
    // Load does not touch the years, so Get Defaults changes the season and the weather but keeps
    // the years already stepped to.
    RefreshYearsText();
}

void V_PrefEnvironmentPage::Store(V_Preferences* record)
{
    if (record == nullptr)
        return;
    V_PrefEnvironment* environment = record->Environment();
    // Kept even when no value changes, because RunOn takes the season and weather from here after
    // an OK.
    stored = environment;
    const int32_t season = environment->season;
    // The range is checked before the season is used as an index. If the stored season's own
    // button is still ticked, nothing is written and no change mark is set. With season 1 stored
    // and only Winter ticked, the loop below stores 3; with no button ticked, the old season
    // stays.
    const bool storedTicked = season >= 0 && season < kSeasons && Checked(seasons[season]) != 0;
    if (!storedTicked) {
        for (int32_t i = 0; i < kSeasons; ++i)
            if (Checked(seasons[i]) != 0) {
                environment->season = static_cast<int16_t>(i);
                environment->SetChange(1);
                break;
            }
    }
    const int32_t selection = weather != nullptr ? weather->GetValue() : 0;
    // Entry 3 is stored as weather 2. A selection of 0, which also stands for a missing list,
    // leaves the stored weather as it was.
    if (selection >= 1 && selection <= kWeatherCount)
        environment->weather = static_cast<int16_t>(selection - 1);
    RefreshYearsText();
}

void V_YearButton::Clicked()
{
    // Not a push that ends the dialog: the years change and the dialog shows them.
    if (page != nullptr)
        page->StepYears(step);
    if (GetOwner() != nullptr)
        GetOwner()->Invalidate();
}

// ---- The dialog -----------------------------------------------------------------------------

int32_t V_PreferencesDialog::Run(V_Controller* document, int32_t page)
{
    V_Preferences* record = document != nullptr ? document->GetPreferences() : nullptr;
    if (record == nullptr)
        return kPrefResultCancel;
    auto* dialog = NewObject<V_PreferencesDialog>();
    if (dialog == nullptr)
        return kPrefResultCancel;
    // RunOn ends the dialog itself, by Destroy when it cannot start and by Close otherwise, so the
    // pointer is not to be used after this call.
    return dialog->RunOn(document, record, page);
}

int32_t V_PreferencesDialog::RunOn(V_Controller* document, V_Preferences* record, int32_t requested)
{
    (void)record->Config()->ReadRegistry();
    copy = NewObject<V_Preferences>();
    // The checks run left to right, so Init comes before the copy is filled. The dialog is not
    // open yet at this point, which is why failure leads to Destroy and not Close.
    if (copy == nullptr || copy->Init() != 0 || CopyPreferences(record, copy) != 0) {
        if (copy != nullptr)
            copy->Destroy();
        copy = nullptr;
        Destroy();
        return kPrefResultCancel;
    }
    plat::Rect r{};
    (void)PlaceDialogRect(r, kPrefDialogWidth, kPrefDialogHeight, 0);
    Open(r);
    SetTitle(kGeneralTitle);
    previousKind = pageKind;
    pageKind = requested == kPrefPageEnvironment ? kPrefPageEnvironment : kPrefPageGeneral;
    if (pageKind == kPrefPageEnvironment) {
        SetTitle(kEnvironmentTitle);
        page = NewObject<V_PrefEnvironmentPage>();
    } else {
        page = NewObject<V_PrefGeneralPage>();
    }
    // The time-and-environment page has no "Save as Default".
    if (pageKind != kPrefPageEnvironment)
        saveAsDefault = AddButtonItem<V_CheckBoxItem>(this, {60, 140, 200, 160}, "Save as Default", kPrefIdSaveAsDefault);
    (void)AddPush(this, {15, 194, 105, 222}, "Get Defaults", kPrefIdGetDefaults, kPrefResultGetDefaults);
    (void)AddPush(this, {153, 194, 233, 222}, "Cancel", kControlIdCancel, kPrefResultCancel);
    V_PushButton* ok = AddPush(this, {245, 194, 325, 222}, "OK", kControlIdOk, kPrefResultOk);
    if (ok != nullptr)
        ok->SetDefault(1);
    SetFocusItem(ok);
    if (page != nullptr) {
        page->Init();
        page->Build(this);
        page->Load(copy);
    }
    fillBackground = 1;
    Show();
    int32_t answer = kPrefResultCancel;
    // When Handle returns false, the next turn runs with the same page and working copy, so
    // choices made so far survive Get Defaults or a redraw, apart from what the defaults replace.
    for (;;) {
        // A loop ended by a quit request chose nothing: that reads as Cancel.
        result = kPrefResultCancel;
        answer = RunModal();
        if (Handle(answer, document, record))
            break;
    }
    // The page's class was chosen from pageKind above, so pageKind stands in for a type check
    // before the cast.
    if (answer == kPrefResultOk && pageKind == kPrefPageEnvironment) {
        auto* environmentPage = static_cast<V_PrefEnvironmentPage*>(page);
        if (const V_PrefEnvironment* e = environmentPage->StoredEnvironment(); e != nullptr) {
            // The years grow this document's plants, not those of the other open gardens.
            gPlantList.ApplyEnvironment(document, e->season, environmentPage->Years(), e->weather);
        }
    }
    // Has to come after the plant list was updated, because the stored environment read there is a
    // section of this copy.
    copy->Destroy();
    copy = nullptr;
    if (page != nullptr)
        page->Destroy();
    page = nullptr;
    saveAsDefault = nullptr;
    Close();
    // The answer is a local variable, so returning it reads no member after Close.
    return answer;
}

bool V_PreferencesDialog::Handle(int32_t answer, V_Controller* document, V_Preferences* record)
{
    switch (answer) {
    case kPrefResultOk: {
        if (page != nullptr)
            page->Store(copy);
        // Called while the record still holds the old settings. Moved below the copy, the old and
        // new settings would already be the same.
        document->SettingsChanged(copy, 0);
        // The windows told of the change read the document's record: it holds the new
        // settings before they hear of them, or they would apply the old ones again.
        (void)CopyPreferences(copy, record);
        document->Notify(document, kNotifyModelEdit, kCodePreferenceToggled, 0);
        (void)record->Config()->WriteRegistry();
        // The box is made only for the general page; on the environment page the pointer is null
        // and no defaults file is written.
        if (saveAsDefault != nullptr && saveAsDefault->GetValue() != 0) {
            if (page != nullptr)
                page->Store(copy);
            // Only a design document adds its placements to the copy. The copy then goes into the
            // record a second time, because the defaults file is written from the record.
            if (auto* design = dynamic_cast<V_DesignDocument*>(document); design != nullptr)
                design->SavePlacements(copy);
            (void)CopyPreferences(copy, record);
            if (record->ReadWriteDefaultsFile(kDefaultsWrite) != 0) {
                // The settings are applied all the same; the user learns the defaults
                // were not kept.
                const std::string path = V_Preferences::DefaultsFilePath();
                // Keeps what follows the last slash, so "a/b.dat" gives "b.dat". Without a slash,
                // rfind returns npos, adding 1 wraps to 0, and the whole path is used.
                const std::string name = path.substr(path.rfind('/') + 1);
                char message[512];
                std::snprintf(message, sizeof message, "Error in saving file \"%s.\"", name.c_str());
                DocumentAlert(message);
            }
        }
        return true;
    }
    case kPrefResultGetDefaults: {
        // This temporary record only fills the controls. The working copy takes the values when OK
        // stores the page, so Cancel after Get Defaults still discards them. If Init fails, the
        // controls stay as they are.
        auto* defaults = NewObject<V_Preferences>();
        if (defaults != nullptr && defaults->Init() == 0 && page != nullptr)
            page->Load(defaults);
        if (defaults != nullptr)
            defaults->Destroy();
        Invalidate();
        return false;
    }
    case kPrefResultRedraw:
        Invalidate();
        return false;
    case kPrefResultCancel:
        return true;
    // A result with no case of its own keeps the dialog open.
    default:
        return false;
    }
}

// ---- Installation ---------------------------------------------------------------------------

void InstallPreferencesDialog()
{
    gDocumentFrameHooks.showPreferences = [](V_DocWindow* frame, int32_t environment) {
        V_SceneDocument* model = frame != nullptr ? frame->Model() : nullptr;
        if (model == nullptr)
            return;
        const V_Preferences* record = model->GetPreferences();
        // A nonzero environment argument forces the environment page. Otherwise the record's flag
        // word is passed as the page number: 6 also opens the environment page, and any other
        // value the general one.
        const int32_t page = environment != 0 ? kPrefPageEnvironment
                                              : (record != nullptr ? record->FlagWord() : kPrefPageGeneral);
        (void)V_PreferencesDialog::Run(model, page);
    };
    // A window without a delegate is itself passed as the controller; Run then returns Cancel if
    // it has no preferences record.
    gEditPartMakers.runPreferences = [](V_EditWindow* window, int32_t page) {
        if (window == nullptr)
            return;
        // The window's document holds the record and tells every window of the change.
        V_Controller* document = window->GetDelegate();
        (void)V_PreferencesDialog::Run(document != nullptr ? document : window, page);
    };
}

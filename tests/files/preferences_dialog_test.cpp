// The settings dialog on the headless backend: each box of the general page loads and
// stores its field, OK applies and broadcasts once, Get Defaults and Cancel change nothing,
// "Save as Default" writes defaults that read back (and says so when it cannot), and the
// time-and-environment page counts years, stores season and weather and grows the garden
// on OK only.
#include "files/preferences_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "catalogue/plant_link.h"
#include "document/controller.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "framework/port.h"
#include "framework/v_stream.h"
#include "plat/config.h"
#include "plat/msgbox.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/scoped_env.h"

using namespace dialog_testing;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A document that records what it is told.
class SpyDocument : public V_Controller {
public:
    // Hands out whatever record points at now, so FreshRecord can swap in another object between
    // two runs of the dialog.
    V_Preferences* GetPreferences() override { return record; }
    void SettingsChanged(V_Preferences* p, int32_t force) override
    {
        ++settingsChanged;
        lastForce = force;
        // Copied while the call lasts, so the tests see the marks as they stood at the broadcast,
        // whatever happens to them afterwards. The order must match enum Mark, whose values index
        // this vector.
        marks = {p->Editor()->GetChange(), p->Navigation()->GetChange(), p->Render()->GetChange(),
                 p->Config()->GetChange()};
        refresh = p->Render()->refresh;
    }
    // Keeps the type and code of each notification and drops the sender and the last argument. The
    // dithering is read from the document's own record, so a notification sent before that record
    // is updated leaves the old value in ditheringHeard.
    void Notify(void*, int32_t type, int32_t code, int32_t) override
    {
        notes.push_back({type, code});
        // What a window told of the change reads.
        ditheringHeard = record->Render()->dithering;
    }

    V_Preferences* record = nullptr;
    int32_t settingsChanged = 0;
    // Starts at -1 so that a broadcast with force 0 can be told from no broadcast at all.
    int32_t lastForce = -1;
    int32_t refresh = -1;  // the applied settings' refresh byte (no transfer keeps it)
    int32_t ditheringHeard = -1;
    std::vector<int32_t> marks;  // editor, navigation, rendering, configuration
    std::vector<std::vector<int32_t>> notes;
};
// Positions in SpyDocument::marks. A case that expects no section to be marked uses -1, which
// matches none of them.
enum Mark { kEditorMark, kNavigationMark, kRenderMark, kConfigMark };

// Serialises a record into a memory stream, then turns the stream round and reads it back from
// offset 0. Comparing two such results covers every field the form writes, without naming them one
// by one.
Bytes RecordBytes(V_Preferences* p)
{
    V_Stream s(kStreamWriting);
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
    // function that returns Bytes.
    EXPECT_EQ(p->SerializeForm(s, true), 0);
    int32_t length = 0;
    (void)s.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    if (length > 0) {
        EXPECT_EQ(s.ReadWriteAt(out.data(), length, 0), 0);
    }
    return out;
}

// Null when no dialog is up, and also when the front one is of another class, because the cast
// fails.
V_PreferencesDialog* Front() { return dynamic_cast<V_PreferencesDialog*>(FrontDialog()); }

// The front dialog's item of that title (check box, radio or push button).
V_ButtonItem* Button(const char* title)
{
    V_DialogPane* d = FrontDialog();
    V_ItemList* items = d != nullptr ? d->GetItems() : nullptr;
    // The first item with exactly this title wins. Titles are compared as stored, so the print
    // mode box must be asked for as "B&&W Print Mode", with both ampersands.
    for (int32_t i = 0; items != nullptr && i < items->Count(); ++i)
        if (auto* b = dynamic_cast<V_ButtonItem*>(items->Item(i)); b != nullptr && std::strcmp(b->Title(), title) == 0)
            return b;
    // Null is a usable answer: some tests call this to show that a button is absent from a page.
    return nullptr;
}

// A missing button fails the test and gives -1, which differs from the 0 and 1 the tests compare
// with, so the caller can carry on without touching a null pointer.
int32_t ValueOf(const char* title)
{
    V_ButtonItem* b = Button(title);
    EXPECT_NE(b, nullptr) << title;
    return b != nullptr ? b->GetValue() : -1;
}

// Presses the item directly through Clicked(). The ASSERT leaves just this helper, so after a
// missing button the calling step still goes on to its next line.
void Click(const char* title)
{
    V_ButtonItem* b = Button(title);
    ASSERT_NE(b, nullptr) << title;
    b->Clicked();
}

class PreferencesDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The process id keeps test processes that run side by side in separate folders. A folder
        // left by an earlier process with the same id is removed before use.
        config = fs::temp_directory_path() / ("yd_prefs_dialog_" + std::to_string(::getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        // Set before the preferences record is created, so that settings looked up through the XDG
        // convention come from the empty temporary folder and not from the user's own.
        configHome.Set("XDG_CONFIG_HOME", config.c_str());
        // Both flash settings are global to the process and the tests change them, so they are
        // saved here and put back in TearDown.
        savedDirect = gDirectDrawingAvailable;
        savedFlash = GetFlashGraphics();
        document = NewObject<SpyDocument>();
        document->record = NewObject<V_Preferences>();
        ASSERT_EQ(document->record->Init(), 0);
        // The lambda captures nothing and reaches the list through the static Alerts(). That list
        // outlives each test, hence the clear() that follows.
        gDocumentAlertHook = [](const char* m) { Alerts().emplace_back(m); };
        Alerts().clear();
    }
    void TearDown() override
    {
        gDocumentAlertHook = nullptr;
        // The record is reached through the document, so it has to be destroyed first.
        document->record->Destroy();
        document->Destroy();
        gDirectDrawingAvailable = savedDirect;
        (void)SetFlashGraphics(savedFlash);
        // The plant list is global and the environment test leaves it at season 2. This is the
        // same pair that test starts from.
        gPlantList.SetEnvironment(0, 3);
        configHome.Restore();
        fs::remove_all(config);
        DialogTest::TearDown();
    }
    // The document's record back to the built-in defaults.
    void FreshRecord()
    {
        // Destroys the old object before making the new one, so a reference to the record taken
        // earlier dangles after this call. Take it again from document->record.
        document->record->Destroy();
        document->record = NewObject<V_Preferences>();
        ASSERT_EQ(document->record->Init(), 0);
    }
    static std::vector<std::string>& Alerts()
    {
        static std::vector<std::string> alerts;
        return alerts;
    }

    SpyDocument* document = nullptr;
    fs::path config;
    ScopedEnv configHome;
    int32_t savedDirect = 0;
    int32_t savedFlash = 0;
};

// ---- The general page ---------------------------------------------------------------------

TEST_F(PreferencesDialogTest, EachBoxLoadsAndStoresItsField)
{
    // One row is one full run of the dialog: before prepares the record, shown and enabled
    // describe the box as loaded, and after checks the record once OK has been pressed.
    struct Case {
        const char* what;
        const char* box;
        bool flashAvailable;
        std::function<void(V_Preferences&)> before;
        int32_t shown;   // the box as the page loads it
        bool enabled;
        std::function<void(const V_Preferences&)> after;  // once clicked and OK
        int32_t mark;    // the section marked changed, -1 none
    };
    // The flag rows carry neighbouring bits that must survive. Snap moves bit 0x20 alone, so 0x23
    // becomes 0x03 and back; collision moves bit 0x08, so 0x01 becomes 0x09 and back.
    const Case cases[] = {
        {"dithering on", "Dithering", false, [](V_Preferences& p) { p.Render()->dithering = 0; }, 0, true,
         [](const V_Preferences& p) { EXPECT_EQ(p.Render()->dithering, 1); }, kRenderMark},
        {"dithering off", "Dithering", false, [](V_Preferences& p) { p.Render()->dithering = 1; }, 1, true,
         [](const V_Preferences& p) { EXPECT_EQ(p.Render()->dithering, 0); }, kRenderMark},
        {"snap off", "Snap to Grid", false, [](V_Preferences& p) { p.Editor()->flags = 0x23; }, 1, true,
         [](const V_Preferences& p) { EXPECT_EQ(p.Editor()->flags, 0x03); }, kEditorMark},
        {"snap on", "Snap to Grid", false, [](V_Preferences& p) { p.Editor()->flags = 0x03; }, 0, true,
         [](const V_Preferences& p) { EXPECT_EQ(p.Editor()->flags, 0x23); }, kEditorMark},
        {"collision on", "Collision Detection", false, [](V_Preferences& p) { p.Navigation()->flags = 0x01; }, 0,
         true, [](const V_Preferences& p) { EXPECT_EQ(p.Navigation()->flags, 0x09); }, kNavigationMark},
        {"collision off", "Collision Detection", false, [](V_Preferences& p) { p.Navigation()->flags = 0x09; }, 1,
         true, [](const V_Preferences& p) { EXPECT_EQ(p.Navigation()->flags, 0x01); }, kNavigationMark},
        {"black and white on", "B&&W Print Mode", false,
         [](V_Preferences& p) {
             // Three fields move together for this one box: printColours goes from 4 to 2,
             // blackWhite from 0 to 1, and mode gains bit 0x08, from 0x01 to 0x09.
             p.Render()->printColours = 4;
             p.Render()->blackWhite = 0;
             p.Render()->mode = 0x01;
         },
         0, true,
         [](const V_Preferences& p) {
             EXPECT_EQ(p.Render()->blackWhite, 1);
             EXPECT_EQ(p.Render()->printColours, 2);
             EXPECT_EQ(p.Render()->mode, 0x09);
         },
         kRenderMark},
        {"black and white off", "B&&W Print Mode", false,
         [](V_Preferences& p) {
             p.Render()->printColours = 2;
             p.Render()->blackWhite = 1;
             p.Render()->mode = 0x09;
         },
         1, true,
         [](const V_Preferences& p) {
             EXPECT_EQ(p.Render()->blackWhite, 0);
             EXPECT_EQ(p.Render()->printColours, 4);
             EXPECT_EQ(p.Render()->mode, 0x01);
         },
         kRenderMark},
        // The byte alone, with colour printing, is no black-and-white mode.
        {"black and white byte without its colours", "B&&W Print Mode", false,
         [](V_Preferences& p) {
             // The box loads as off here, so the click turns the mode on: printColours becomes 2
             // and mode 0x09, just as when the byte starts at 0.
             p.Render()->printColours = 4;
             p.Render()->blackWhite = 1;
             p.Render()->mode = 0x01;
         },
         0, true,
         [](const V_Preferences& p) {
             EXPECT_EQ(p.Render()->printColours, 2);
             EXPECT_EQ(p.Render()->mode, 0x09);
         },
         kRenderMark},
        {"flash on", "Flash Graphics", true, [](V_Preferences& p) { p.Config()->flash = 0; }, 0, true,
         [](const V_Preferences& p) { EXPECT_EQ(p.Config()->flash, 1); }, kConfigMark},
        {"flash off", "Flash Graphics", true, [](V_Preferences& p) { p.Config()->flash = 1; }, 1, true,
         [](const V_Preferences& p) {
             EXPECT_EQ(p.Config()->flash, 0);
         },
         kConfigMark},
        // Not available: shown off and greyed, and the stored byte stays as it was.
        {"flash not available", "Flash Graphics", false,
         [](V_Preferences& p) { p.Config()->flash = 1; },
         0, false,
         [](const V_Preferences& p) {
             // The box shows 0 while the record holds 1. The loop does not click a greyed box, so
             // OK alone must not write the shown 0 back.
             EXPECT_EQ(p.Config()->flash, 1);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each row, so neither fields nor change marks from the previous row can
        // satisfy or spoil this one.
        FreshRecord();
        c.before(*document->record);
        gDirectDrawingAvailable = c.flashAvailable ? 1 : 0;
        document->settingsChanged = 0;
        document->marks.clear();
        // Queued before Run because Run does not return until the dialog is answered; the step
        // does its work while the dialog is up. Capturing by reference is fine, as the step runs
        // inside this iteration.
        Then([&] {
            V_PreferencesDialog* d = Front();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->PageKind(), kPrefPageGeneral);
            EXPECT_STREQ(d->Title(), "Yardora Plantwright Preferences");
            V_ButtonItem* box = Button(c.box);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetValue(), c.shown);
            ASSERT_NE(box->control, nullptr);
            EXPECT_EQ(plat::IsWindowEnabled(box->control), c.enabled);
            if (c.enabled)
                box->Clicked();
            ClickControl(plat::IDOK);
        });
        ASSERT_EQ(V_PreferencesDialog::Run(document, kPrefPageGeneral), kPrefResultOk);
        c.after(*document->record);
        // Exactly one broadcast for every row, including the greyed flash box where OK changes
        // nothing.
        ASSERT_EQ(document->settingsChanged, 1);
        ASSERT_EQ(document->marks.size(), 4u);
        // Each section must be marked if and only if it is the expected one, so a stray extra mark
        // fails as well. With mark -1 all four must be unmarked.
        for (int32_t m = 0; m < 4; ++m)
            EXPECT_EQ(document->marks[static_cast<size_t>(m)] == 1, m == c.mark) << "section " << m;
        // Without flash graphics on, the applied settings ask for a full refresh.
        const bool flashOn = c.flashAvailable && document->record->Config()->flash != 0;
        // Judged by the record after OK. "flash on" starts at 0 but ends at 1 and skips this
        // check; "flash not available" holds 1 yet still needs the refresh, because availability
        // is 0.
        if (!flashOn) {
            EXPECT_EQ(document->refresh, 1);
        }
    }
}

TEST_F(PreferencesDialogTest, GetDefaultsThenCancelLeavesTheRecordAsItWas)
{
    V_Preferences& p = *document->record;
    p.Render()->dithering = 0;
    p.Editor()->flags = 0x03;
    p.Navigation()->flags |= 0x08;
    p.Render()->printColours = 2;
    p.Render()->blackWhite = 1;
    // Taken after the edits above, so it is the edited record, not a default one, that has to come
    // back unchanged.
    const Bytes before = RecordBytes(&p);
    // The expected values come from a separate, freshly initialised record, so the test follows
    // the built-in defaults if they change.
    auto* defaults = NewObject<V_Preferences>();
    ASSERT_EQ(defaults->Init(), 0);
    // Reduced to 0 or 1 to compare with what a check box reports; the masked snap flag on the next
    // line needs this too.
    const int32_t defaultDither = defaults->Render()->dithering != 0 ? 1 : 0;
    const int32_t defaultSnap = (defaults->Editor()->flags & kEditorSnapToGrid) != 0 ? 1 : 0;
    defaults->Destroy();
    // If the default were 0 like the record, the page would show the same dithering before and
    // after Get Defaults and the check would prove nothing.
    ASSERT_NE(defaultDither, 0) << "the case needs a record unlike the defaults";
    Then([&] {
        EXPECT_EQ(ValueOf("Dithering"), 0);
        EXPECT_EQ(ValueOf("Snap to Grid"), 0);
        EXPECT_EQ(ValueOf("B&&W Print Mode"), 1);
        Click("Get Defaults");
        // Queued from inside the running step, so it runs as a later step, after the click on Get
        // Defaults, with the same dialog still open. Cancel is pressed there and not here.
        Then([&] {
            // Still open, the page showing the built-in defaults.
            ASSERT_NE(Front(), nullptr);
            EXPECT_EQ(ValueOf("Dithering"), defaultDither);
            EXPECT_EQ(ValueOf("Snap to Grid"), defaultSnap);
            ClickControl(plat::IDCANCEL);
        });
    });
    EXPECT_EQ(V_PreferencesDialog::Run(document, kPrefPageGeneral), kPrefResultCancel);
    EXPECT_EQ(RecordBytes(&p), before);
    EXPECT_EQ(document->settingsChanged, 0);
    EXPECT_TRUE(document->notes.empty());
}

TEST_F(PreferencesDialogTest, OkAppliesBroadcastsOnceAndWritesTheFlashValue)
{
    // Without this the flash box would be greyed and could not be turned on.
    gDirectDrawingAvailable = 1;
    document->record->Config()->flash = 0;
    document->record->Render()->dithering = 0;
    // The value is rewritten only where it already is.
    ASSERT_TRUE(plat::WriteProfileString(plat::kCurrentUserKey, "Flash", "0"));
    Then([] {
        Click("Flash Graphics");
        Click("Dithering");
        ClickControl(plat::IDOK);
    });
    ASSERT_EQ(V_PreferencesDialog::Run(document, kPrefPageGeneral), kPrefResultOk);
    EXPECT_EQ(document->settingsChanged, 1);
    EXPECT_EQ(document->lastForce, 0);
    // Two boxes were changed, yet the list must hold a single entry: one notification per OK, not
    // one per changed field.
    EXPECT_EQ(document->notes, (std::vector<std::vector<int32_t>>{{kNotifyModelEdit, kCodePreferenceToggled}}));
    EXPECT_EQ(document->ditheringHeard, 1) << "the windows told of the change read the old record";
    EXPECT_EQ(document->record->Config()->flash, 1);
    // The "?" is the fallback for a missing value, so a lost entry shows up differently from one
    // still holding "0".
    EXPECT_EQ(plat::GetProfileString(plat::kCurrentUserKey, "Flash", "?"), "1");
    EXPECT_EQ(GetFlashGraphics(), 1);
    EXPECT_FALSE(fs::exists(V_Preferences::DefaultsFilePath())) << "no defaults without \"Save as Default\"";
}

TEST_F(PreferencesDialogTest, SaveAsDefaultWritesDefaultsThatReadBackAndSaysWhenItCannot)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "written");
        Alerts().clear();
        document->settingsChanged = 0;
        const fs::path path = V_Preferences::DefaultsFilePath();
        ASSERT_FALSE(path.empty());
        // Clears the defaults' folder for both rounds. The first then shows that saving creates
        // the folder itself, and the second can put a plain file at that path.
        fs::remove_all(path.parent_path());
        if (blocked) {
            // A file where the defaults' folder should be.
            fs::create_directories(path.parent_path().parent_path());
            // A plain file in the folder's place makes the write fail for the superuser too, which
            // taking away permissions would not.
            std::FILE* f = std::fopen(path.parent_path().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        // Needed in each round: the first one ends with 1, and a click from there would give 0 and
        // fail the check for 1 below.
        document->record->Render()->dithering = 0;
        Then([] {
            Click("Dithering");
            Click("Save as Default");
            ClickControl(plat::IDOK);
        });
        ASSERT_EQ(V_PreferencesDialog::Run(document, kPrefPageGeneral), kPrefResultOk);
        // Applied either way.
        EXPECT_EQ(document->settingsChanged, 1);
        EXPECT_EQ(document->record->Render()->dithering, 1);
        if (blocked) {
            EXPECT_EQ(Alerts(), std::vector<std::string>{"Error in saving file \"3DFolium.INI.\""});
            fs::remove(path.parent_path());
            continue;
        }
        EXPECT_TRUE(Alerts().empty());
        // The file is read into a new record, which is then serialised the same way as the
        // document's. Equal bytes mean that every field in the form survived the trip through the
        // file.
        auto* read = NewObject<V_Preferences>();
        ASSERT_EQ(read->Init(), 0);
        ASSERT_EQ(read->ReadWriteDefaultsFile(kDefaultsRead), 0);
        V_Stream a(kStreamWriting), b(kStreamWriting);
        ASSERT_EQ(read->SerializeForm(a, false), 0);
        ASSERT_EQ(document->record->SerializeForm(b, false), 0);
        int32_t la = 0, lb = 0;
        (void)a.GetLength(&la);
        (void)b.GetLength(&lb);
        Bytes ba(static_cast<size_t>(la)), bb(static_cast<size_t>(lb));
        (void)a.SetMode(kStreamReading);
        (void)b.SetMode(kStreamReading);
        ASSERT_EQ(a.ReadWriteAt(ba.data(), la, 0), 0);
        ASSERT_EQ(b.ReadWriteAt(bb.data(), lb, 0), 0);
        EXPECT_EQ(ba, bb);
        EXPECT_EQ(read->Render()->dithering, 1);
        read->Destroy();
    }
}

// ---- The time-and-environment page --------------------------------------------------------

TEST_F(PreferencesDialogTest, EnvironmentPageCountsYearsAndGrowsTheGardenOnOkOnly)
{
    // A plant of the garden, five years old, and one of another open garden; without the
    // catalogue growing only counts.
    auto plantIn = [](V_Object* owner) {
        // Each plant gets a scene of its own, attached to the given owner before the root object
        // is made. The owner is what tells the two gardens apart when the years are applied.
        auto* scene = NewObject<V_Scene>();
        scene->Attach(owner);
        V_Object3D* object = scene->CreateRoot();
        object->Init(scene);
        return object;
    };
    V_Object* otherDocument = NewObject<V_Object>();
    V_Object3D* plant = plantIn(document);
    V_Object3D* otherPlant = plantIn(otherDocument);
    // The third argument gives the starting age, as the ASSERT on Age() below confirms. The links
    // are held by unique_ptr so that they can be released before their plants.
    auto link = std::make_unique<CPlantLink>(1u, 0.0, 5.0, 1.0, 1.0, int16_t{0}, plant);
    auto otherLink = std::make_unique<CPlantLink>(1u, 0.0, 5.0, 1.0, 1.0, int16_t{0}, otherPlant);
    ASSERT_DOUBLE_EQ(link->Age(), 5.0);
    gPlantList.SetEnvironment(0, 3);
    document->record->Environment()->season = 1;
    document->record->Environment()->weather = 4;
    struct Years {
        const char* what;
        std::vector<const char*> presses;
        int32_t years;
        const char* text;
    };
    // Every row starts from a click on Present, so the counts do not add up across rows. The texts
    // cover the singular on both sides of zero: "1 year from now" and "1 year ago".
    const Years table[] = {
        {"one Forward", {"Forward"}, 1, "1 year from now"},
        {"one Backward", {"Backward"}, -1, "1 year ago"},
        {"two Forwards", {"Forward", "Forward"}, 2, "2 years from now"},
        {"Present", {"Forward", "Present"}, 0, "The present"},
    };
    Then([&] {
        V_PreferencesDialog* d = Front();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->PageKind(), kPrefPageEnvironment);
        EXPECT_STREQ(d->Title(), "Time And Environment Editor");
        EXPECT_EQ(Button("Save as Default"), nullptr);
        EXPECT_EQ(d->SaveAsDefault(), nullptr);
        auto* page = dynamic_cast<V_PrefEnvironmentPage*>(d->Page());
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->yearsText->Text(), "The present");
        // The record's season and weather, loaded.
        EXPECT_EQ(ValueOf("Summer"), 1);
        EXPECT_EQ(ValueOf("Spring"), 0);
        // The weather control counts from 1 and the record from 0: the stored 4 shows as 5, and
        // the 4 set further down is stored as 3.
        EXPECT_EQ(page->weather->GetValue(), 5);
        for (const Years& y : table) {
            SCOPED_TRACE(y.what);
            Click("Present");
            for (const char* press : y.presses)
                Click(press);
            EXPECT_EQ(page->Years(), y.years);
            EXPECT_STREQ(page->yearsText->Text(), y.text);
        }
        Click("Present");
        // One press more than the limit: the hundredth Forward must leave the count at 99.
        for (int i = 0; i < 100; ++i)
            Click("Forward");
        EXPECT_EQ(page->Years(), 99);
        EXPECT_STREQ(page->yearsText->Text(), "99 years from now");
        // 99 less 197 is -98, one short of the lower limit. The next press reaches -99 and the one
        // after it must change nothing.
        for (int i = 0; i < 197; ++i)
            Click("Backward");
        EXPECT_EQ(page->Years(), -98);
        Click("Backward");
        EXPECT_EQ(page->Years(), -99);
        EXPECT_STREQ(page->yearsText->Text(), "99 years ago");
        Click("Backward");
        EXPECT_EQ(page->Years(), -99);
        // Fall, sunny, three years on.
        Click("Present");
        for (int i = 0; i < 3; ++i)
            Click("Forward");
        EXPECT_STREQ(page->yearsText->Text(), "3 years from now");
        // The seasons act as a radio group, so choosing Fall has to clear Summer. Fall is stored
        // as 2.
        Click("Fall");
        EXPECT_EQ(ValueOf("Summer"), 0);
        page->weather->SetValue(4);
        ClickControl(plat::IDOK);
    });
    ASSERT_EQ(V_PreferencesDialog::Run(document, kPrefPageEnvironment), kPrefResultOk);
    EXPECT_EQ(document->record->Environment()->season, 2);
    EXPECT_EQ(document->record->Environment()->weather, 3);
    EXPECT_EQ(gPlantList.Season(), 2);
    EXPECT_EQ(gPlantList.Weather(), 3);
    // Five years plus the three presses of Forward. Growing twice would give 11.
    EXPECT_DOUBLE_EQ(link->Age(), 8.0) << "grown by the years once";
    EXPECT_DOUBLE_EQ(otherLink->Age(), 5.0) << "another garden's plant does not grow";

    // Cancel grows nothing and keeps the environment.
    Then([] {
        Click("Winter");
        Click("Backward");
        ClickControl(plat::IDCANCEL);
    });
    // Had this been applied, the season would have left 2 and the age would have moved from 8.
    EXPECT_EQ(V_PreferencesDialog::Run(document, kPrefPageEnvironment), kPrefResultCancel);
    EXPECT_EQ(document->record->Environment()->season, 2);
    EXPECT_EQ(gPlantList.Season(), 2);
    EXPECT_DOUBLE_EQ(link->Age(), 8.0);
    // The links were built on pointers to the plants, so they go first.
    link.reset();
    otherLink.reset();
    for (V_Object3D* o : {plant, otherPlant}) {
        // The scene is fetched before its object is destroyed, since the object cannot be read
        // afterwards.
        V_Scene* scene = o->scene;
        o->Destroy();
        scene->Destroy();
    }
    otherDocument->Destroy();
}

// Every page but the environment's opens the general page.
TEST_F(PreferencesDialogTest, AnyOtherPageOpensTheGeneralPage)
{
    for (const int32_t page : {0, 1, 4, 7, 99}) {
        SCOPED_TRACE(page);
        int32_t kind = 0;
        Then([&] {
            // Noted in the step and compared after Run, when the dialog is closed. A missing or
            // different dialog gives -1, which fails that comparison.
            kind = Front() != nullptr ? Front()->PageKind() : -1;
            EXPECT_NE(Button("Save as Default"), nullptr);
            ClickControl(plat::IDCANCEL);
        });
        EXPECT_EQ(V_PreferencesDialog::Run(document, page), kPrefResultCancel);
        EXPECT_EQ(kind, kPrefPageGeneral);
    }
}

// The pictures of the dialogs. The Xvfb script compares the real screen with those whose
// look does not hang on the garden's settings: the buttons of both pages as they open, and
// the years' text after three Forwards.
TEST_F(PreferencesDialogTest, GoldenPictures)
{
    // Fixed for all shots, because a greyed flash box would look different from an enabled one.
    gDirectDrawingAvailable = 0;
    struct Shot {
        int32_t page;
        int32_t forwards;
        plat::Rect area;
        const char* file;
    };
    const Shot shots[] = {
        {kPrefPageGeneral, 0, {56, 24, 326, 92}, "preferences_general.ppm"},
        {kPrefPageGeneral, 0, {15, 138, 326, 224}, "preferences_buttons.ppm"},
        {kPrefPageEnvironment, 0, {15, 5, 101, 105}, "preferences_seasons.ppm"},
        {kPrefPageEnvironment, 0, {140, 5, 332, 56}, "preferences_years.ppm"},
        {kPrefPageEnvironment, 0, {15, 190, 326, 224}, "preferences_env_buttons.ppm"},
        {kPrefPageEnvironment, 3, {148, 5, 302, 27}, "preferences_years_3.ppm"},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        // The pictures show the boxes as loaded, so each shot starts from the built-in defaults.
        FreshRecord();
        Then([&] {
            for (int32_t i = 0; i < s.forwards; ++i)
                Click("Forward");
            // Painted after the presses of Forward, so that the years' text in the picture is the
            // new one.
            PaintFront();
            ExpectGolden(FrontDialogPane(), s.area, s.file);
            ClickControl(plat::IDCANCEL);
        });
        (void)V_PreferencesDialog::Run(document, s.page);
    }
}

}  // namespace

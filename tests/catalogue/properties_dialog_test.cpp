// The Object Properties dialog on the headless backend, for a plant of a small catalogue
// and for a plain object: the centre in feet, the plant's values in and out (metres shown
// as feet), what Cancel and unreadable fields leave alone, the page without an object;
// the report choice's defaults, OK and Cancel; and pictures of both dialogs.
#include "catalogue/properties_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "catalogue_test_support.h"
#include "document/document_hooks.h"
#include "editors/editors_hooks.h"
#include "framework/item_list.h"
#include "plat/config.h"
#include "plat/msgbox.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/scene/garden_fixture.h"
#include "tests/scoped_env.h"

using namespace catalogue_test;
using namespace dialog_testing;
using namespace scene_test;

namespace {

// Opens the object properties and the report choice as a user would and checks what they show and
// what they leave behind. Each dialog's Run returns only once the dialog is answered, so a test
// first queues a step with Then; that step runs while the dialog is in front, inspects it, types
// or clicks, and ends it with OK or Cancel. The fixture supplies a catalogue, a private profile, a
// fake document and a scene, in which tests place a poplar with a plant link or a bare box.
// Results are compared after Run returns, through the link's values, the caller's variables or
// item lists noted during the step.
constexpr uint32_t kPoplar = 1;  // "Tall Poplar" of the catalogue's good plants

// The front dialog's button item of that title (check boxes and push buttons).
V_ButtonItem* Button(const char* title)
{
    // Gives null when no dialog is open or no title matches; the first match wins. Many callers
    // use the result unchecked, so a renamed button crashes the test instead of failing an
    // expectation.
    V_DialogPane* d = FrontDialog();
    V_ItemList* items = d != nullptr ? d->GetItems() : nullptr;
    for (int32_t i = 0; items != nullptr && i < items->Count(); ++i)
        if (auto* b = dynamic_cast<V_ButtonItem*>(items->Item(i)); b != nullptr && std::string(b->Title()) == title)
            return b;
    return nullptr;
}

// The front dialog's client size.
plat::Rect ClientSize()
{
    // Stays all zero without a front dialog, which then fails the size comparison in the caller.
    plat::Rect r{};
    if (V_Window* w = FrontDialogWindow())
        plat::GetClientRect(w->GetHwnd(), &r);
    return r;
}

std::string EditText(V_EditItem* e)
{
    // Tells a missing field from an empty one, which gives an empty string.
    if (e == nullptr)
        return "?";
    // GetText is not told the buffer's size, so the buffer is measured first: "6.6" needs three
    // characters and a terminator.
    std::vector<char> text(static_cast<size_t>(e->GetTextLength()) + 1, '\0');
    e->GetText(text.data());
    return text.data();
}

// Order matters in both directions: the catalogue file and the profile entry naming it must exist
// before the content database is opened, and the scene must be gone before the services and the
// catalogue are taken away.
class PropertiesDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        // Redirected before the profile is written below, so that the catalogue's path lands in a
        // scratch folder and not in the user's own settings.
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        OdbClearRegistry();
        InstallPlantServices();
        WriteCatalogue(dir.File("content.db"), GoodPlants());
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, dir.File("content.db").c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        InstallFakeDocument();
        FakeCalls().clear();
        // Three rendered layers numbered 0 to 2; the boxes of these tests go on the first.
        for (int16_t i = 0; i < 3; ++i)
            FakeLayers().push_back(std::make_unique<FakeLayer>(FakeLayer{kLayerRendered, i, RGB48{}}));
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        root = static_cast<V_GardenObject*>(scene->root);
    }
    void TearDown() override
    {
        // Done while the layers, the plant services and the catalogue that the objects were built
        // with are still there.
        scene->Destroy();  // the objects delete their links
        FakeLayers().clear();
        // Empty service tables and null hooks keep the next test from calling into this one's
        // fakes.
        InstallDocumentServices(V_DocumentServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gSetGardenEnvironmentHook = nullptr;
        gAttachPlantLinkHook = nullptr;
        gPlantList.SetEnvironment(0, 3);
        ClosePlantCatalogue();
        DestroyTextureLibrary();
        OdbClearRegistry();
        configHome.Restore();
        DialogTest::TearDown();
    }
    V_GardenObject* Box(const char* name)
    {
        return NamedBox(V_BoxRecord{root, nullptr, scene, AsLayer(FakeLayers()[0].get())}, name, 0, 0, 0, 39, 39, 39);
    }
    // A poplar of that age and height at (x, y, z) inches.
    V_Object3D* Poplar(double age, double height, int16_t existing, int32_t x, int32_t y, int32_t z)
    {
        // The group needs something in it, so it gets a box; the plant link hangs on the group,
        // which is the object handed to the dialog.
        V_GardenObject* box = Box("poplar box");
        V_Object3D* plant = NamedGroup(scene, root, "poplar", {box});
        // The plant owns the link, so no test deletes it. The height is set afterwards from the
        // age and height asked for; the width follows from that, which is why tests read it from
        // the link and do not assume the 1.0 passed here.
        plant->plantLink = new CPlantLink(kPoplar, 0, age, 1.0, 1.0, existing, plant);
        plant->plantLink->SetHeight(age, height);
        // Positions are 16.16 fixed point: 120 inches become 120 x 65536 = 7864320.
        plant->SetPosition(x << 16, y << 16, z << 16);
        return plant;
    }
    static V_PropertiesDialog* Front() { return dynamic_cast<V_PropertiesDialog*>(FrontDialog()); }
    // Null both when another dialog is in front and when the properties dialog shows its geometry
    // page, so a null result also tells the two pages apart.
    static V_PlantPropertiesPage* PlantPage()
    {
        return Front() != nullptr ? dynamic_cast<V_PlantPropertiesPage*>(Front()->Page()) : nullptr;
    }

    ScratchFolder dir;
    ScratchFolder config;
    ScopedEnv configHome;
    V_DesignWorldFactory* scene = nullptr;
    V_GardenObject* root = nullptr;
};

// Equality is exact on the doubles. That catches a value that went through the display and back:
// 2.0 m is shown as 6.6 feet, which would return as 2.01168 m.
struct LinkValues {
    double age, height, width;
    int16_t existing;
    bool operator==(const LinkValues&) const = default;
};
LinkValues ValuesOf(const CPlantLink* link)
{
    LinkValues v{};
    link->GetValues(v.age, v.height, v.width, v.existing);
    return v;
}

TEST_F(PropertiesDialogTest, PlantPageShowsFeetAndStoresMetres)
{
    V_Object3D* plant = Poplar(5.0, 2.0, 0, 120, -30, 0);
    CPlantLink* link = plant->plantLink;
    ASSERT_NEAR(link->Height(), 2.0, 1e-9);
    const double widthBefore = link->Width();
    char width[32];
    // The expected text is worked out from the link, in feet with one decimal, so the test does
    // not fix the poplar's proportions.
    std::snprintf(width, sizeof width, "%.1lf", widthBefore * kFeetPerMetre);
    // Capturing by reference is sound because the step runs inside Run below, while these locals
    // are alive.
    Then([&] {
        V_PropertiesDialog* d = Front();
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->Title(), "Object Properties");
        EXPECT_EQ(ClientSize(), (plat::Rect{0, 0, 210, 230}));
        V_PlantPropertiesPage* page = PlantPage();
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->title->Text(), "Tall Poplar");
        // Inches divided by 12: 120 gives 10.0 and -30 gives -2.5.
        EXPECT_STREQ(d->CentreText()->Text(), "x = 10.0'\ny = -2.5'\nz = 0.0'");
        EXPECT_EQ(EditText(page->age), "5.00");
        // 2.0 m is 6.56 feet, rounded to one decimal; the age keeps two.
        EXPECT_EQ(EditText(page->height), "6.6");
        EXPECT_STREQ(page->width->Text(), width);
        EXPECT_EQ(page->existing->GetValue(), 0);
        // The fields take the keyboard in turn, the age first; OK is the default button.
        EXPECT_EQ(d->GetItems()->TabCount(), 2);
        V_ButtonItem* ok = Button("OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(d->focusItem, ok);
        // The buttons are 61 wide with a gap of 20, 142 in all, centred in the client width: (210
        // - 142) / 2 = 34. Their top is 41 above the bottom edge, 230 - 41 = 189. The other two
        // dialogs follow the same sums.
        EXPECT_EQ(ok->bounds, (plat::Rect{34, 189, 95, 217}));
        EXPECT_EQ(Button("Cancel")->bounds, (plat::Rect{115, 189, 176, 217}));
        // Typed in feet: 10 x 0.3048 gives the 3.048 m expected after Run.
        page->height->SetText("10");
        page->width->SetText("99");  // not a field: never read back
        Button("Currently existing plant")->Clicked();
        ClickControl(plat::IDOK);
    });
    EXPECT_EQ(V_PropertiesDialog::Run(nullptr, plant), kPropertiesOk);
    EXPECT_NEAR(link->Height(), 3.048, 1e-12);
    EXPECT_DOUBLE_EQ(link->Age(), 5.0);
    EXPECT_EQ(link->Existing(), 1);
    // The width follows the new height in proportion; the typed 99 is not read.
    EXPECT_NEAR(link->Width(), widthBefore * 3.048 / 2.0, 1e-9);
}

// Cancel stores nothing, whatever was typed; OK with fields that are not finite numbers
// keeps those values of the link.
TEST_F(PropertiesDialogTest, CancelAndUnreadableFieldsKeepTheLink)
{
    // Existing is 1 here, unlike the default of a zeroed LinkValues, so a lost flag would show.
    V_Object3D* plant = Poplar(5.0, 2.0, 1, 0, 0, 0);
    CPlantLink* link = plant->plantLink;
    const LinkValues before = ValuesOf(link);
    struct Case {
        const char* what;
        const char* age;
        const char* height;
        int32_t button;
    };
    // Every row must leave the link as it was, which lets them share one plant. A number followed
    // by letters is refused as a whole, so "7 years" does not become 7, and "1e999" is too large
    // for a double and counts as infinite.
    const Case cases[] = {
        {"Cancel", "9", "10", plat::IDCANCEL},
        {"letters", "abc", "abc", plat::IDOK},
        {"empty", "", "", plat::IDOK},
        {"number then letters", "7 years", "12ft", plat::IDOK},
        {"infinite", "1e999", "inf", plat::IDOK},
        {"not a number", "nan", "-nan", plat::IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Then([&] {
            V_PlantPropertiesPage* page = PlantPage();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->existing->GetValue(), 1);
            page->age->SetText(c.age);
            page->height->SetText(c.height);
            ClickControl(c.button);
        });
        // Unreadable fields do not stop the dialog from closing: OK still answers OK.
        const int32_t expected = c.button == plat::IDOK ? kPropertiesOk : kPropertiesCancel;
        EXPECT_EQ(V_PropertiesDialog::Run(nullptr, plant), expected);
        EXPECT_EQ(ValuesOf(link), before);
    }
    // One readable field is taken, the other kept.
    Then([] {
        PlantPage()->age->SetText("abc");
        // Spaces around the number are accepted. The fields are judged one by one, so the bad age
        // does not hold back the height.
        PlantPage()->height->SetText(" 10 ");
        ClickControl(plat::IDOK);
    });
    EXPECT_EQ(V_PropertiesDialog::Run(nullptr, plant), kPropertiesOk);
    EXPECT_DOUBLE_EQ(link->Age(), before.age);
    EXPECT_NEAR(link->Height(), 3.048, 1e-12);
}

// A plain object, and no object at all, get the geometry page: its title, the centre and
// the two buttons, nothing else.
TEST_F(PropertiesDialogTest, GeometryPageForPlainObjectsAndForNone)
{
    V_GardenObject* box = Box("bed");
    // In feet these are -6 / 12 = -0.5, 18 / 12 = 1.5 and 30 / 12 = 2.5.
    box->SetPosition(-6 << 16, 18 << 16, 30 << 16);
    struct Case {
        const char* what;
        V_Object3D* object;
        const char* centre;
    };
    const Case cases[] = {
        {"plain object", box, "x = -0.5'\ny = 1.5'\nz = 2.5'"},
        {"no object", nullptr, "No poly yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled in by the step, since the dialog can no longer be inspected once Run has
        // returned.
        std::vector<ItemShot> shot;
        plat::Rect size{};
        bool geometry = false;
        Then([&] {
            shot = Shoot(FrontDialog());
            size = ClientSize();
            geometry = Front() != nullptr && dynamic_cast<V_GeometryPropertiesPage*>(Front()->Page()) != nullptr;
            ClickControl(plat::IDOK);
        });
        EXPECT_EQ(V_PropertiesDialog::Run(nullptr, c.object), kPropertiesOk);
        EXPECT_TRUE(geometry);
        EXPECT_EQ(size, (plat::Rect{0, 0, 200, 140}));
        // The whole item list is compared, so an extra item fails as surely as a missing one. With
        // a client width of 200 the buttons start at (200 - 142) / 2 = 29.
        const std::vector<ItemShot> expected = Sorted({
            {'T', {20, 15, 190, 35}, "Geometry Object", 0, 0},
            {'T', {20, 35, 125, 55}, "Center of object:", 0, 0},
            {'T', {125, 35, 190, 75}, c.centre, 0, 0},
            {'B', {29, 99, 90, 127}, "OK", kPropertiesOk, kControlIdOk},
            {'B', {110, 99, 171, 127}, "Cancel", kPropertiesCancel, kControlIdCancel},
        });
        EXPECT_EQ(shot, expected);
    }
}

TEST_F(PropertiesDialogTest, InstalledHookOpensTheDialogForTheObject)
{
    // Cleared first, so that the check below proves the install call set it.
    gOpenObjectPropertiesHook = nullptr;
    InstallPropertiesDialog();
    ASSERT_NE(gOpenObjectPropertiesHook, nullptr);
    V_Object3D* plant = Poplar(5.0, 2.0, 0, 0, 0, 0);
    std::string title;
    // The hook returns no answer, so the title seen by the step is the evidence. Without a plant
    // page the step still clicks Cancel and notes a text that fails the comparison.
    Then([&] {
        title = PlantPage() != nullptr ? PlantPage()->title->Text() : "no plant page";
        ClickControl(plat::IDCANCEL);
    });
    gOpenObjectPropertiesHook(window, plant);
    EXPECT_EQ(title, "Tall Poplar");
    gOpenObjectPropertiesHook = nullptr;
}

TEST_F(PropertiesDialogTest, ReportChoiceDefaultsOkAndCancel)
{
    struct Case {
        const char* what;
        std::vector<const char*> clicks;
        int32_t button;
        int32_t newAfter, existingAfter;
    };
    // Each click toggles a box, starting from new on and existing off. Clicking both gives 0 and 1
    // after OK; the same clicks followed by Cancel leave 1 and 0.
    const Case cases[] = {
        {"OK as it opens", {}, plat::IDOK, 1, 0},
        {"both", {"Existing Plants"}, plat::IDOK, 1, 1},
        {"existing only", {"Existing Plants", "New Plants"}, plat::IDOK, 0, 1},
        {"Cancel", {"Existing Plants", "New Plants"}, plat::IDCANCEL, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passed to Run as both the boxes' starting state and the place for the result, so they
        // are set afresh for each case.
        int32_t newWanted = 1, existingWanted = 0;  // the report's defaults
        std::vector<ItemShot> shot;
        std::string title;
        plat::Rect size{};
        // Start at -1, a value neither box is expected to show, so a step that never ran cannot
        // pass.
        int32_t newShown = -1, existingShown = -1;
        Then([&] {
            title = FrontDialog() != nullptr ? FrontDialog()->Title() : "";
            shot = Shoot(FrontDialog());
            size = ClientSize();
            newShown = Button("New Plants")->GetValue();
            existingShown = Button("Existing Plants")->GetValue();
            for (const char* box : c.clicks)
                Button(box)->Clicked();
            ClickControl(c.button);
        });
        const int32_t answer = V_ReportChoiceDialog::Run(newWanted, existingWanted);
        EXPECT_EQ(answer, c.button == plat::IDOK ? kPropertiesOk : kPropertiesCancel);
        EXPECT_EQ(title, "Yardora Report");
        EXPECT_EQ(size, (plat::Rect{0, 0, 250, 140}));
        EXPECT_EQ(newShown, 1);
        EXPECT_EQ(existingShown, 0);
        EXPECT_EQ(newWanted, c.newAfter);
        EXPECT_EQ(existingWanted, c.existingAfter);
        // The two '?' rows are the check boxes, listed without title or value; those are covered
        // by the lookups by title in the step above.
        const std::vector<ItemShot> expected = Sorted({
            {'T', {20, 15, 290, 35}, "Please pick what you want printed:", 0, 0},
            {'?', {30, 40, 290, 60}, "", 0, 0},
            {'?', {30, 60, 290, 80}, "", 0, 0},
            {'B', {54, 99, 115, 127}, "OK", kPropertiesOk, kControlIdOk},
            {'B', {135, 99, 196, 127}, "Cancel", kPropertiesCancel, kControlIdCancel},
        });
        EXPECT_EQ(shot, expected);
    }
}

// Pictures of both dialogs as they open (no object: the geometry page's look does not
// hang on the catalogue).
TEST_F(PropertiesDialogTest, GoldenPictures)
{
    Then([] {
        // Painted before the comparison, so that the pane holds the dialog as it opens, before any
        // click.
        PaintFront();
        ExpectGolden(FrontDialogPane(), plat::Rect{0, 0, 200, 140}, "object_properties.ppm");
        ClickControl(plat::IDCANCEL);
    });
    (void)V_PropertiesDialog::Run(nullptr, nullptr);
    // Run needs variables to refer to; their values decide which boxes the picture shows ticked.
    int32_t newWanted = 1, existingWanted = 0;
    Then([] {
        PaintFront();
        ExpectGolden(FrontDialogPane(), plat::Rect{0, 0, 250, 140}, "report_choice.ppm");
        ClickControl(plat::IDCANCEL);
    });
    (void)V_ReportChoiceDialog::Run(newWanted, existingWanted);
}

}  // namespace

// The Lighting Model editor on the headless screen, opened by a real design document on its
// world: opening from the views' hook, new lights and row clicks, the light matrix and the
// light directions both ways, the light clip (its bytes, paste of whole lights only, damaged
// clips), Apply, Revert, the close question, the colour button and the colour pick, the
// trackball turning the light rather than the shape, and the Light menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/edit_window.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/light_pane.h"
#include "editors/lighting_window.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/list_pane.h"
#include "framework/popup.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/message.h"
#include "plat/metrics.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/editors/scripted_palette.h"
#include "tests/framework/pane_test_support.h"
#include "views/views_hooks.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;

// What the close question was asked, and what it answers.
struct Asked {
    int32_t count = 0;
    std::string message, second, first;
    int32_t answer = 0;
};
Asked g_asked;

int32_t FakeQuestion(const char* message, const char* second, const char* first, int32_t)
{
    ++g_asked.count;
    g_asked.message = message;
    g_asked.second = second;
    g_asked.first = first;
    return g_asked.answer;
}

// The colour pick: answers `colour` when `choose`, counts the asks and whether an ask came
// while one was open.
struct Picked {
    int32_t count = 0;
    int32_t choose = 1;
    RGB48 colour{};
    RGB48 offered{};
    V_LightListPane* pane = nullptr;
};
Picked g_picked;

int32_t FakePicker(V_Pane*, int32_t, int32_t, RGB48& colour)
{
    ++g_picked.count;
    g_picked.offered = colour;
    // A second hold while the first is open must be ignored.
    if (g_picked.pane != nullptr)
        g_picked.pane->PickColor(10, 5);
    if (g_picked.choose == 0)
        return 0;
    colour = g_picked.colour;
    return 1;
}

Bytes Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    const int32_t mode = s.Mode();
    (void)s.SetMode(kStreamReading);
    if (length > 0) {
        EXPECT_EQ(s.ReadWriteAt(out.data(), length, 0), 0);
    }
    (void)s.SetMode(mode);
    return out;
}

void Load(V_Stream& s, const Bytes& bytes)
{
    (void)s.SetMode(kStreamWriting);
    ASSERT_EQ(s.SetLength(0), 0);
    (void)s.SetPosition(0);
    Bytes copy = bytes;
    if (!copy.empty()) {
        ASSERT_EQ(s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    }
}

void PutWord(Bytes& b, uint32_t w)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(w >> shift));
}

struct LightValues {
    V_Direction16 direction;
    RGB48 color;
    int16_t intensity;
    int16_t on;
    friend bool operator==(const LightValues&, const LightValues&) = default;
};
LightValues ValuesOf(const V_Light* l) { return {l->direction, l->color, l->intensity, l->on}; }

// The program's own colour pick (the palette pop-up), kept before the fixture fakes it.
int32_t (*const g_palettePicker)(V_Pane*, int32_t, int32_t, RGB48&) = gLightColourPicker;

class LightingWindowTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_lighting_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        if (gClipboardStream == nullptr) {
            gClipboardStream = NewObject<V_Stream>(kStreamWriting);
            ownClipboard = true;
        }
        g_asked = Asked{};
        g_picked = Picked{};
        gLightApplyQuestion = FakeQuestion;
        gLightColourPicker = FakePicker;
        ScriptedPalette::Install();

        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(design, doc));
        ASSERT_NE(design_testing::OpenTopView(doc), nullptr);
        world = doc->GetRoot();
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        design->model = nullptr;
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        gActiveViewKindHook = nullptr;
        gFindOrOpenViewHook = nullptr;
        gMakeColorPaletteHook = nullptr;
        gLightColourPicker = g_palettePicker;
        if (ownClipboard) {
            gClipboardStream->Destroy();
            gClipboardStream = nullptr;
        }
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

public:
    V_LightingWindow* Find() const
    {
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_LightingWindow*>(doc->WindowAt(i)); w != nullptr)
                return w;
        return nullptr;
    }
    // Opens the editor as the Walk View and the edit panes' 'ELIT' do.
    V_LightingWindow* Open()
    {
        EXPECT_NE(gFindOrOpenViewHook, nullptr);
        if (gFindOrOpenViewHook != nullptr)
            gFindOrOpenViewHook(doc, world, 0, nullptr, V_Vector3{}, kKindLightingModel, 0);
        Run();
        V_LightingWindow* w = Find();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Closes the editor as its window's close box does.
    void Close(V_LightingWindow* w)
    {
        V_Window* window = w->GetWindow(kKindLightingModel);
        ASSERT_NE(window, nullptr);
        (void)doc->ViewEvent(window, kViewClosed);
        Run();
        EXPECT_EQ(Find(), nullptr);
    }
    V_Light* Working(V_LightingWindow* w, int32_t i) const { return w->lightPane->WorkingLights()->Get(i); }
    int32_t WorkingCount(V_LightingWindow* w) const { return w->lightPane->WorkingLights()->Count(); }
    int32_t WorldCount() const { return world->lights != nullptr ? world->lights->Count() : 0; }
    // A light row selected as a click on its swatch selects it.
    void ClickRow(V_LightingWindow* w, int32_t row, int32_t x)
    {
        w->listPane->SelectAndDraw(row);
        w->listPane->GetSelected()->Click(x, 0, 0);
    }
    void AddLights(V_LightingWindow* w, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            w->Notify(nullptr, kNotifyListAdd, kCodeLights, 0);
    }

    ScratchConfigHome configHome;
    fs::path folder;
    ForwardingFrame* design = nullptr;
    V_DesignDocument* doc = nullptr;
    V_Object3D* world = nullptr;
    bool ownClipboard = false;
};

TEST_F(LightingWindowTest, TheViewsHookOpensOneEditorOnTheWorldWithItsPartsInPlace)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsSubject(world));
    EXPECT_EQ(w->EditsObject(world), 1);
    EXPECT_STREQ(w->Title(), "Light");
    // The light pane fills the window the editor took over; the list, the subject row and
    // the colour button are in the tools palette, stacked in that order.
    V_Window* window = w->GetWindow(kKindLightingModel);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(w->lightPane->GetWindow(), window);
    V_Window* palette = w->GetWindow(1011);
    ASSERT_NE(palette, nullptr);
    for (V_Pane* p : {static_cast<V_Pane*>(w->subjectPane), w->colorBar, static_cast<V_Pane*>(w->listPane)})
        EXPECT_EQ(p->GetWindow(), palette);
    EXPECT_EQ(w->subjectPane->frameRect.bottom - w->subjectPane->frameRect.top, 20);
    EXPECT_EQ(w->colorBar->frameRect.top, w->subjectPane->frameRect.bottom);
    EXPECT_EQ(w->colorBar->frameRect.bottom - w->colorBar->frameRect.top, 15);
    EXPECT_EQ(w->listPane->frameRect.top, w->colorBar->frameRect.bottom);
    EXPECT_EQ(w->subjectPane->IsSelected(), 1);
    EXPECT_EQ(w->IsChanged(), 0);
    EXPECT_EQ(w->currentLight, -1);

    // Asking again finds the open editor; the lit test shape is drawn.
    gFindOrOpenViewHook(doc, world, 0, nullptr, V_Vector3{}, kKindLightingModel, 0);
    Run();
    int32_t editors = 0;
    for (int32_t i = 0; i < doc->WindowCount(); ++i)
        editors += dynamic_cast<V_LightingWindow*>(doc->WindowAt(i)) != nullptr ? 1 : 0;
    EXPECT_EQ(editors, 1);
    w->lightPane->Draw(kUpdateFull);
    EXPECT_GT(Inked(GrabPane(w->lightPane)), 100);
    Close(w);
    EXPECT_EQ(g_asked.count, 0);
}

TEST_F(LightingWindowTest, NewLightIsAGreyLightAlongZAndRowClicksSwitchAndTurnItMarkingTheWindowChanged)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    const int32_t before = WorkingCount(w);
    AddLights(w, 1);
    ASSERT_EQ(WorkingCount(w), before + 1);
    V_Light* made = Working(w, before);
    EXPECT_EQ(ValuesOf(made), (LightValues{{0, 0, 256}, GreyColor(0x8000), 256, 1}));
    EXPECT_EQ(w->listPane->selectedRow, before);
    EXPECT_EQ(w->lightPane->SelectedLight(), made);
    EXPECT_EQ(w->subjectPane->IsSelected(), 0);
    EXPECT_EQ(w->IsChanged(), 1);

    struct Case {
        const char* what;
        int32_t x;
        V_Direction16 startDirection;
        int16_t startOn;
        V_Direction16 direction;
        int16_t on;
        int32_t changed;
    };
    // Ambient lights, except where the kind changes to directional: selecting a directional
    // light marks the window through the pane's redraw, which would hide a missing mark.
    const Case cases[] = {
        {"on column switches an ambient light off", 5, {0, 0, 0}, 1, {0, 0, 0}, 0, 1},
        {"on column switches it on", 5, {0, 0, 0}, 0, {0, 0, 0}, 1, 1},
        {"kind column: directional becomes ambient", 20, {10, 20, 30}, 1, {0, 0, 0}, 1, 1},
        // The click gives (0, 0, 255); the pane's redraw reads the rod back in whole units.
        {"kind column: ambient becomes directional", 20, {0, 0, 0}, 1, {0, 0, 256}, 1, 1},
        {"swatch of an ambient light only selects", 40, {0, 0, 0}, 1, {0, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->Notify(nullptr, kNotifyLightRow, kLightRowSubject, 0);
        made->direction = c.startDirection;
        made->on = c.startOn;
        w->SetChanged(0);
        ClickRow(w, before, c.x);
        EXPECT_EQ(made->direction, c.direction);
        EXPECT_EQ(made->on, c.on);
        EXPECT_EQ(w->IsChanged(), c.changed);
        EXPECT_EQ(w->lightPane->SelectedLight(), made);
    }
    // The row alone: an ambient light turned directional points along (0, 0, 255).
    {
        auto* alone = NewObject<V_Light>();
        alone->Init();
        alone->ClearDirection();
        auto* row = NewObject<V_LightListItem>();
        row->Init(alone);
        row->Click(20, 0, 0);
        EXPECT_EQ(alone->direction, (V_Direction16{0, 0, 255}));
        row->Click(20, 0, 0);
        EXPECT_TRUE(alone->IsAmbient());
        row->Destroy();
        alone->Delete();
    }
    // An ambient light selected: no rod, the trackball turns the shape, the background is
    // the light's colour.
    made->ClearDirection();
    made->SetColor(RGB48{0x1000, 0x2000, 0x3000});
    ClickRow(w, before, 40);
    EXPECT_FALSE(w->lightPane->TurnsLight());
    EXPECT_EQ(w->lightPane->glyphVisible, 0);
    EXPECT_EQ(w->lightPane->background, (RGB48{0x1000, 0x2000, 0x3000}));
    w->SetChanged(0);
    w->lightPane->Draw(kUpdateFull);
    EXPECT_EQ(w->IsChanged(), 0);
    // A negative intensity counts as no light.
    made->SetDirection(0, 0, 256);
    made->SetIntensity(-1);
    ClickRow(w, before, 40);
    EXPECT_EQ(w->lightPane->SelectedLight(), nullptr);
    EXPECT_EQ(w->lightPane->background, kColorWhite);
    Close(w);
}

// The shape is lit by the listed lights: a light switched off with a click on its row's first
// column darkens the shape's faces, and with every light off they are black.
TEST_F(LightingWindowTest, SwitchingALightOffDarkensTheTestShape)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // An ambient light of its own, so that every face is lit whatever the subject's lights.
    AddLights(w, 1);
    V_Light* ambient = w->listPane->SelectedLight();
    ASSERT_NE(ambient, nullptr);
    ambient->ClearDirection();
    w->Notify(nullptr, kNotifyLightRow, kLightRowSubject, 0);
    w->GetWindow(1011)->Show();
    Run();
    V_LightPane* pane = w->lightPane;
    // The summed brightness of the middle of the pane, which the shape covers whichever way
    // it is turned (the pane's background is white, so a white shape would add the most).
    auto shapeBrightness = [&] {
        pane->Draw(kUpdateFull);
        const std::vector<uint32_t> pixels = GrabPane(pane);
        const int32_t width = pane->localBounds.right, height = pane->localBounds.bottom;
        int64_t sum = 0;
        for (int32_t y = height / 2 - 8; y <= height / 2 + 8; ++y)
            for (int32_t x = width / 2 - 8; x <= width / 2 + 8; ++x) {
                const uint32_t c = pixels[static_cast<size_t>(y * width + x)];
                sum += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
            }
        return sum;
    };
    V_LightList* lights = pane->WorkingLights();
    ASSERT_NE(lights, nullptr);
    int64_t before = shapeBrightness();
    int32_t switched = 0;
    for (int32_t i = 0; i < lights->Count(); ++i) {
        if (lights->Get(i)->on == 0)
            continue;
        SCOPED_TRACE(i);
        w->listPane->SelectAndDraw(i);
        plat::Rect r{};
        w->listPane->GetSelected()->GetRect(r);
        const plat::Point onColumn = At(w->listPane, 5, r.top + 6);
        plat::test::AdvanceClock(1000);
        plat::test::MouseDown(onColumn);
        Run();
        plat::test::MouseUp(onColumn);
        Run();
        ASSERT_EQ(lights->Get(i)->on, 0);
        ++switched;
        const int64_t after = shapeBrightness();
        // A light facing away from every face seen adds nothing; the ambient one always does.
        if (lights->Get(i) == ambient)
            EXPECT_LT(after, before);
        else
            EXPECT_LE(after, before);
        before = after;
    }
    EXPECT_GE(switched, 1);
    // No light left on: the faces are black, only their outlines and letters remain.
    EXPECT_EQ(before, 0);
    w->SetChanged(0);
    Close(w);
}

// The "Subject" cell lies inside the palette, and its label inside the cell: no letter is cut
// at the palette's edge.
TEST_F(LightingWindowTest, TheSubjectLabelFitsItsCellInsideThePalette)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    w->GetWindow(1011)->Show();
    Run();
    // Not selected: black letters on the grey face, the cell framed in black.
    w->subjectPane->SetSelected(0);
    w->subjectPane->Draw(kUpdateFull);
    const std::vector<uint32_t> pixels = GrabPane(w->subjectPane);
    const int32_t width = w->subjectPane->localBounds.right;
    ASSERT_GT(width, 0);
    auto black = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * width + x)] == 0; };
    // Rows 3 to 16 lie inside the cell: a column black in all of them is the cell's frame.
    std::vector<int32_t> frame;
    int32_t inkLeft = width, inkRight = -1;
    for (int32_t x = 0; x < width; ++x) {
        int32_t dark = 0;
        for (int32_t y = 3; y <= 16; ++y)
            dark += black(x, y) ? 1 : 0;
        if (dark == 14) {
            frame.push_back(x);
        } else if (dark > 0) {
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
        }
    }
    ASSERT_EQ(frame.size(), 2U) << "the cell's two sides within the palette " << width << " wide";
    EXPECT_GE(inkRight - inkLeft, 20);
    EXPECT_GT(inkLeft, frame[0] + 1);
    EXPECT_LT(inkRight, frame[1] - 1);
    w->subjectPane->SetSelected(1);
    Close(w);
}

TEST_F(LightingWindowTest, ALightDirectionGoesOntoTheLightMatrixAndComesBackThroughTheSubjectMatrix)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 1);
    V_Light* light = w->listPane->SelectedLight();
    ASSERT_NE(light, nullptr);
    V_LightPane* pane = w->lightPane;
    using M = std::array<int32_t, 9>;
    constexpr int32_t k = 16384;
    struct Case {
        const char* what;
        M subject;
        V_Direction16 direction;
        std::array<int32_t, 3> row;
    };
    const Case cases[] = {
        {"identity, along z", {k, 0, 0, 0, k, 0, 0, 0, k}, {0, 0, 256}, {0, 0, k}},
        {"identity, along x", {k, 0, 0, 0, k, 0, 0, 0, k}, {256, 0, 0}, {k, 0, 0}},
        {"a quarter turn about z", {0, k, 0, -k, 0, 0, 0, 0, k}, {256, 0, 0}, {0, k, 0}},
        {"a quarter turn about x", {k, 0, 0, 0, 0, k, 0, -k, 0}, {0, 0, 256}, {0, -k, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SetMatrix(c.subject);
        light->direction = c.direction;
        pane->SetLight(light);
        EXPECT_TRUE(pane->TurnsLight());
        EXPECT_EQ(pane->glyphVisible, 1);
        EXPECT_EQ((std::array<int32_t, 3>{pane->lightMatrix.m[0], pane->lightMatrix.m[1], pane->lightMatrix.m[2]}),
                  c.row);
        light->direction = V_Direction16{};
        pane->SyncLightFromTrackball();
        EXPECT_EQ(light->direction, c.direction);
    }
    Close(w);
}

TEST_F(LightingWindowTest, DraggingWithADirectionalLightTurnsTheLightAndLeavesTheShape)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 1);
    V_Light* light = w->listPane->SelectedLight();
    ASSERT_NE(light, nullptr);
    V_LightPane* pane = w->lightPane;
    std::array<int32_t, 9> shape{};
    pane->GetMatrix(shape);
    const V_Direction16 before = light->direction;
    const int32_t cx = pane->localBounds.right / 2, cy = pane->localBounds.bottom / 2;
    plat::test::MouseDown(At(pane, cx, cy));
    Run();
    for (int32_t i = 1; i <= 6; ++i) {
        plat::test::MouseMoveTo(At(pane, cx, cy + 8 * i));
        Tick();
    }
    plat::test::MouseUp(At(pane, cx, cy + 48));
    Run();
    std::array<int32_t, 9> after{};
    pane->GetMatrix(after);
    EXPECT_EQ(after, shape);
    EXPECT_NE(light->direction, before);
    EXPECT_FALSE(light->IsAmbient());

    // With the subject row chosen the same drag turns the shape.
    w->Notify(nullptr, kNotifyLightRow, kLightRowSubject, 0);
    const V_Direction16 kept = light->direction;
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(At(pane, cx, cy));
    Run();
    for (int32_t i = 1; i <= 6; ++i) {
        plat::test::MouseMoveTo(At(pane, cx + 8 * i, cy));
        Tick();
    }
    plat::test::MouseUp(At(pane, cx + 48, cy));
    Run();
    pane->GetMatrix(after);
    EXPECT_NE(after, shape);
    EXPECT_EQ(light->direction, kept);

    // 'MOMN' twice leaves the momentum as it was.
    const int32_t coast = pane->coast;
    EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("MOMN")), 0), 1);
    EXPECT_NE(pane->coast, coast);
    EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("MOMN")), 0), 1);
    EXPECT_EQ(pane->coast, coast);
    Close(w);
}

TEST_F(LightingWindowTest, TheLightClipHoldsTheMarkerVersionAndOneLightWithItsSwitch)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 1);
    V_Light* light = w->listPane->SelectedLight();
    ASSERT_NE(light, nullptr);
    light->SetDirection(-256, 128, 64);
    light->SetColor(RGB48{0x1234, 0x5678, 0x9ABC});
    light->SetOn(0);
    EXPECT_EQ(w->listPane->DoCommand(static_cast<int32_t>(FourCC("COPY")), 0), 1);

    // The body as the light writes it.
    auto* alone = NewObject<V_Stream>(kStreamWriting);
    ASSERT_EQ(light->Serialize(*alone), 0);
    const Bytes body = Contents(*alone);
    alone->Destroy();
    ASSERT_EQ(body.size(), 22u);

    Bytes expected;
    PutWord(expected, FourCC("LGHT"));
    PutWord(expected, static_cast<uint32_t>(kFormatVersion));
    PutWord(expected, FourCC("LGHT"));
    PutWord(expected, 22);
    expected.insert(expected.end(), body.begin(), body.end());
    PutWord(expected, FourCC("ELGT"));
    PutWord(expected, 2);
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(Contents(*gClipboardStream), expected);

    // Without a selected row only the marker and the version are written.
    w->listPane->SelectAndDraw(-1);
    EXPECT_EQ(w->listPane->DoCommand(static_cast<int32_t>(FourCC("COPY")), 0), 1);
    EXPECT_EQ(Contents(*gClipboardStream), Bytes(expected.begin(), expected.begin() + 8));
    const int32_t count = WorkingCount(w);
    EXPECT_EQ(w->listPane->DoCommand(static_cast<int32_t>(FourCC("PAST")), 0), 1);
    EXPECT_EQ(WorkingCount(w), count);
    Close(w);
}

TEST_F(LightingWindowTest, CopyAndPasteAddAnIdenticalLightAndWriteTheLightsToTheSubject)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 2);
    V_Light* light = w->listPane->SelectedLight();
    light->SetDirection(-256, 0, 0);
    light->SetColor(RGB48{0xFF00, 0x1000, 0});  // a light keeps a channel's high byte
    light->SetIntensity(300);
    light->SetOn(0);
    const int32_t before = WorkingCount(w);
    for (uint32_t command : {FourCC("COPY"), FourCC("PAST"), FourCC("DUPL")}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(w->listPane->DoCommand(static_cast<int32_t>(command), 0), 1);
    }
    ASSERT_EQ(WorkingCount(w), before + 2);
    for (int32_t i : {before, before + 1})
        EXPECT_EQ(ValuesOf(Working(w, i)), ValuesOf(light));
    // The pasted light is the selected one, and the subject has the lights now.
    EXPECT_EQ(w->listPane->SelectedLight(), Working(w, before + 1));
    ASSERT_EQ(WorldCount(), before + 2);
    EXPECT_EQ(ValuesOf(world->lights->Get(before + 1)), ValuesOf(light));
    EXPECT_NE(world->lights->Get(before + 1), Working(w, before + 1));

    // Cut takes the light out and leaves it on the clipboard; Delete clears another.
    EXPECT_EQ(w->listPane->DoCommand(static_cast<int32_t>(FourCC("CUTT")), 0), 1);
    EXPECT_EQ(WorkingCount(w), before + 1);
    EXPECT_EQ(w->listPane->KeyDown(46, 0), 1);
    EXPECT_EQ(WorkingCount(w), before);
    EXPECT_EQ(w->listPane->KeyDown(46, kMouseHeld), 0);
    EXPECT_EQ(WorkingCount(w), before);
    EXPECT_EQ(w->listPane->RowCount(), before);
    Close(w);
}

TEST_F(LightingWindowTest, ADamagedOrForeignClipAddsWholeLightsOrNone)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 1);
    V_Light* light = w->listPane->SelectedLight();
    light->SetDirection(0, 0, -256);
    light->SetOn(0);
    ASSERT_EQ(w->listPane->DoCommand(static_cast<int32_t>(FourCC("COPY")), 0), 1);
    const Bytes clip = Contents(*gClipboardStream);
    const LightValues original = ValuesOf(light);

    // Every cut of the clip: the light comes whole (with its switch) or not at all.
    for (size_t n = 0; n < clip.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        Load(*gClipboardStream, Bytes(clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(n)));
        const int32_t before = WorkingCount(w);
        (void)w->listPane->DoCommand(static_cast<int32_t>(FourCC("PAST")), 0);
        const int32_t added = WorkingCount(w) - before;
        // Ending right after the light's chunk is a clip without the switch: the light
        // itself is whole.
        EXPECT_EQ(added, n >= 38 ? added : 0);
        EXPECT_LE(added, 1);
        if (added == 1) {
            EXPECT_EQ(Working(w, WorkingCount(w) - 1)->direction, original.direction);
        }
        EXPECT_EQ(w->listPane->RowCount(), WorkingCount(w));
    }

    Bytes lightChunk(clip.begin() + 8, clip.begin() + 8 + 8 + 22);
    Bytes switchOff(clip.begin() + 8 + 8 + 22, clip.end());
    Bytes header(clip.begin(), clip.begin() + 8);
    const auto with = [&](std::initializer_list<Bytes> parts) {
        Bytes b = header;
        for (const Bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    Bytes hugeChunk;
    PutWord(hugeChunk, FourCC("LGHT"));
    PutWord(hugeChunk, 65535);
    Bytes unknown;
    PutWord(unknown, FourCC("ZZZZ"));
    PutWord(unknown, 2);
    unknown.push_back(7);
    unknown.push_back(7);
    Bytes foreign = clip;
    foreign[0] = 'P';
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t added;
        int16_t lastOn;
    };
    const Case cases[] = {
        {"whole clip", clip, 1, 0},
        {"a switch before any light is passed over", with({switchOff, lightChunk}), 1, 1},
        {"an unknown chunk is passed over", with({unknown, lightChunk, switchOff}), 1, 0},
        {"two lights", with({lightChunk, switchOff, lightChunk}), 2, 1},
        {"a second light cut short drops both", with({lightChunk, switchOff, Bytes(lightChunk.begin(), lightChunk.end() - 3)}), 0, 0},
        {"a chunk longer than the data", with({lightChunk, hugeChunk}), 0, 0},
        {"another editor's clip", foreign, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(*gClipboardStream, c.bytes);
        const int32_t before = WorkingCount(w);
        (void)w->listPane->DoCommand(static_cast<int32_t>(FourCC("PAST")), 0);
        ASSERT_EQ(WorkingCount(w) - before, c.added);
        EXPECT_EQ(w->listPane->RowCount(), WorkingCount(w));
        for (int32_t i = before; i < WorkingCount(w); ++i) {
            LightValues v = ValuesOf(Working(w, i));
            EXPECT_EQ(v.direction, original.direction);
            EXPECT_EQ(v.color, original.color);
        }
        if (c.added > 0) {
            EXPECT_EQ(Working(w, WorkingCount(w) - 1)->on, c.lastOn);
        }
    }
    Close(w);
}

TEST_F(LightingWindowTest, ApplyWritesTheSubjectAndRevertTakesAFreshCopy)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    const int32_t start = WorkingCount(w);
    AddLights(w, 2);
    EXPECT_EQ(WorldCount(), start);
    EXPECT_EQ(w->lightPane->DoCommand(static_cast<int32_t>(FourCC("APLI")), 0), 1);
    EXPECT_EQ(w->IsChanged(), 0);
    ASSERT_EQ(WorldCount(), start + 2);
    EXPECT_NE(world->lights->Get(start), Working(w, start));

    // Edits after the apply, then Revert: the subject's lights again, nothing changed.
    AddLights(w, 1);
    Working(w, 0)->SetColor(RGB48{1, 2, 3});
    EXPECT_EQ(w->lightPane->DoCommand(static_cast<int32_t>(FourCC("RVRT")), 0), 1);
    EXPECT_EQ(w->IsChanged(), 0);
    ASSERT_EQ(WorkingCount(w), start + 2);
    EXPECT_EQ(w->listPane->RowCount(), start + 2);
    EXPECT_EQ(ValuesOf(Working(w, 0)), ValuesOf(world->lights->Get(0)));
    EXPECT_EQ(w->subjectPane->IsSelected(), 1);
    EXPECT_EQ(w->lightPane->SelectedLight(), nullptr);

    // Delete Light through the pane's command, then through the menu's words.
    w->listPane->SelectAndDraw(0);
    EXPECT_EQ(w->lightPane->DoCommand(static_cast<int32_t>(FourCC("RLIT")), 0), 1);
    EXPECT_EQ(WorkingCount(w), start + 1);
    EXPECT_EQ(w->IsChanged(), 1);
    EXPECT_EQ(w->lightPane->DoCommand(static_cast<int32_t>(FourCC("ALIT")), 0), 1);
    EXPECT_EQ(WorkingCount(w), start + 2);
    EXPECT_EQ(w->lightPane->DoCommand(static_cast<int32_t>(FourCC("XXXX")), 0), 0);
    // Delete without a selection deletes nothing.
    w->listPane->SelectAndDraw(-1);
    EXPECT_EQ(w->listPane->DeleteLight(), 1);
    EXPECT_EQ(WorkingCount(w), start + 2);
    g_asked.answer = 0;
    Close(w);
}

TEST_F(LightingWindowTest, ClosingAsksOnlyAfterChangesAndApplyAnswersByWritingTheSubject)
{
    struct Case {
        const char* what;
        void (*touch)(LightingWindowTest&, V_LightingWindow*);
        int32_t asks;
    };
    const Case cases[] = {
        {"untouched", [](LightingWindowTest&, V_LightingWindow*) {}, 0},
        {"a directional light selected", [](LightingWindowTest& t, V_LightingWindow* w) {
             t.AddLights(w, 1);
             (void)w->lightPane->DoCommand(static_cast<int32_t>(FourCC("APLI")), 0);
             t.ClickRow(w, t.WorkingCount(w) - 1, 40);
             w->lightPane->Draw(kUpdateFull);
         }, 1},
        {"an ambient light switched", [](LightingWindowTest& t, V_LightingWindow* w) {
             t.AddLights(w, 1);
             w->Notify(nullptr, kNotifyLightRow, kLightRowSubject, 0);
             const int32_t last = t.WorkingCount(w) - 1;
             t.Working(w, last)->ClearDirection();
             (void)w->lightPane->DoCommand(static_cast<int32_t>(FourCC("APLI")), 0);
             t.ClickRow(w, last, 5);
         }, 1},
        {"applied, then closed", [](LightingWindowTest& t, V_LightingWindow* w) {
             t.AddLights(w, 1);
             (void)w->lightPane->DoCommand(static_cast<int32_t>(FourCC("APLI")), 0);
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_LightingWindow* w = Open();
        ASSERT_NE(w, nullptr);
        c.touch(*this, w);
        g_asked = Asked{};
        Close(w);
        EXPECT_EQ(g_asked.count, c.asks);
        if (c.asks > 0) {
            EXPECT_EQ(g_asked.message, "Apply changes to Lighting Model?");
            EXPECT_EQ(g_asked.first, "Apply");
            EXPECT_EQ(g_asked.second, "Cancel");
        }
    }
    // "Apply" writes the working copy to the subject on the way out; "Cancel" does not.
    for (int32_t answer : {0, 1}) {
        SCOPED_TRACE(answer);
        V_LightingWindow* w = Open();
        ASSERT_NE(w, nullptr);
        const int32_t before = WorldCount();
        AddLights(w, 1);
        g_asked = Asked{};
        g_asked.answer = answer;
        Close(w);
        EXPECT_EQ(g_asked.count, 1);
        EXPECT_EQ(WorldCount(), before + answer);
    }
}

// The editor's subject inside a group that the Design window deletes: the editor closes
// with it (its subject may be freed with the undo step), and, the subject being gone, it
// asks nothing about changes that have nowhere left to go.
TEST_F(LightingWindowTest, DeletingTheGroupThatHoldsTheSubjectClosesTheEditorWithoutAsking)
{
    // Objects tell their document when they leave the world, as in the program.
    InstallLayerSceneServices([](V_Scene* scene, V_Object3D* object, int32_t code) {
        if (auto* document = dynamic_cast<V_Controller*>(scene != nullptr ? scene->owner : nullptr))
            (void)document->ObjectChanged(object, code);
    });
    V_DesignWindow* plan = nullptr;
    for (int32_t i = 0; i < doc->WindowCount() && plan == nullptr; ++i)
        plan = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i));
    ASSERT_NE(plan, nullptr);
    V_DesignPane* pane = plan->Pane();
    ASSERT_NE(pane, nullptr);
    const V_BoxRecord record{world, plan, doc->GetScene(), nullptr};
    V_GardenObject* lamp = NewGardenBox(record, 10, 10, 10, 0, 5, 0, 0x80004000u, 0x2000, 0);
    V_GardenObject* post = NewGardenBox(record, 10, 10, 10, 30, 5, 0, 0x80004000u, 0x2000, 0);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(post, nullptr);
    AnnounceNewObject(record, 0, lamp, 0);
    AnnounceNewObject(record, 0, post, 0);
    pane->Select(lamp, 1);
    pane->Select(post, 0);
    pane->GroupOrUngroup(1);
    ASSERT_EQ(pane->selection->Count(), 1);
    V_Object3D* group = pane->selection->Item(0);
    ASSERT_TRUE(group->IsGroup());
    ASSERT_EQ(lamp->parent, group);

    gFindOrOpenViewHook(doc, lamp, 0, nullptr, V_Vector3{}, kKindLightingModel, 0);
    Run();
    V_LightingWindow* w = Find();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsSubject(lamp));
    AddLights(w, 1);
    ASSERT_EQ(w->IsChanged(), 1);
    g_asked = Asked{};
    g_asked.answer = 1;

    EXPECT_EQ(pane->ClipCommand(FourCC("CLER"), 0), 0);
    Run();
    EXPECT_EQ(group->parent, nullptr);
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(g_asked.count, 0);
    // The step holding the group goes, and the lamp with it.
    (void)BeginUndo(kUndoNone);
    Run();
}

TEST_F(LightingWindowTest, TheColourButtonColoursTheSubjectAndAHeldPressColoursTheLight)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 1);
    V_Light* light = w->listPane->SelectedLight();
    const int32_t index = w->listPane->selectedRow;
    const RGB48 lightColour = light->color;
    const RGB48 chosen{0x2000, 0xC000, 0x4000};
    w->SetColorBarColour(chosen);
    w->Notify(w->colorBar, kNotifyModelEdit, kCodeColourPicked, 0);
    EXPECT_EQ(world->outsideColor, chosen);
    EXPECT_EQ(world->insideColor, chosen);
    EXPECT_EQ(light->color, lightColour);
    EXPECT_EQ(w->subjectPane->IsSelected(), 1);
    EXPECT_EQ(w->listPane->GetSelected(), nullptr);
    EXPECT_EQ(w->lightPane->SelectedLight(), nullptr);

    // A held press on the list: the selected light's colour is offered and the chosen one
    // taken; a second hold while the pop-up is open is ignored; no choice changes nothing.
    w->listPane->SelectAndDraw(index);
    w->SetChanged(0);
    g_picked.colour = RGB48{0x0100, 0x0200, 0x0300};
    g_picked.pane = w->listPane;
    w->listPane->PickColor(10, 5);
    EXPECT_EQ(g_picked.count, 1);
    EXPECT_EQ(g_picked.offered, lightColour);
    EXPECT_EQ(light->color, (RGB48{0x0100, 0x0200, 0x0300}));
    EXPECT_EQ(w->IsChanged(), 1);
    g_picked.pane = nullptr;
    g_picked.choose = 0;
    w->SetChanged(0);
    w->listPane->PickColor(10, 5);
    EXPECT_EQ(light->color, (RGB48{0x0100, 0x0200, 0x0300}));
    EXPECT_EQ(w->IsChanged(), 0);
    // Through the list's own hold: pressed and held past the delay on a row.
    g_picked = Picked{};
    g_picked.colour = RGB48{0x0400, 0x0500, 0x0600};
    w->GetWindow(1011)->Show();
    Run();
    plat::Rect r{};
    w->listPane->GetSelected()->GetRect(r);
    const plat::Point row = At(w->listPane, 40, r.top + 6);
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(row);
    Run();
    Tick(static_cast<int32_t>(gHoverDelayTicks) + 3);
    plat::test::MouseUp(row);
    Run();
    EXPECT_EQ(g_picked.count, 1);
    EXPECT_EQ(light->color, (RGB48{0x0400, 0x0500, 0x0600}));
    g_asked.answer = 0;
    Close(w);
}

TEST_F(LightingWindowTest, AHeldRowPopsUpTheColourPaletteBesideThePointAndTakesTheReleasedCell)
{
    gLightColourPicker = g_palettePicker;
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    AddLights(w, 2);
    V_Light* light = w->listPane->SelectedLight();
    ASSERT_NE(light, nullptr);
    const RGB48 before = light->color;
    auto* palette = dynamic_cast<ScriptedPalette*>(doc->GetPreferences()->Defaults()->palette);
    ASSERT_NE(palette, nullptr);
    w->GetWindow(1011)->Show();
    Run();
    plat::Rect r{};
    w->listPane->GetSelected()->GetRect(r);
    const plat::Point row = At(w->listPane, 40, r.top + 6);

    // Pressed and held on the row: the palette pops up with the light's colour. The held
    // point is 5 pixels right of the press; the palette stands 4 pixels above it (less its
    // 1-pixel inset), right of the 30 x 12 rectangle around it. (Its window is placed out
    // by a dialog frame, which a pop-up window does not draw.)
    const int32_t column = 5, cellRow = 7;
    RGB48 offered{};
    palette->script = [&] {
        offered = palette->current;
        const plat::Rect cell = palette->SpectrumCellRect(column, cellRow);
        plat::test::MouseMoveTo(At(palette, cell.left + 3, cell.top + 3));
        plat::test::MouseUp(At(palette, cell.left + 3, cell.top + 3));
    };
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(row);
    Run();
    Tick(static_cast<int32_t>(gHoverDelayTicks) + 3);
    Run();
    ASSERT_GE(palette->shown, 1) << "no palette popped up";
    EXPECT_EQ(palette->GetHwnd(), nullptr) << "the pop-up is over";
    EXPECT_EQ(offered, before);
    const plat::Point held{row.x + 5, row.y};
    const int32_t frameX = plat::GetSystemMetrics(plat::SM_CXDLGFRAME);
    const int32_t frameY = plat::GetSystemMetrics(plat::SM_CYDLGFRAME);
    EXPECT_EQ(palette->shownAt.left + frameX, held.x + 15 + 1);
    EXPECT_EQ(palette->shownAt.top + frameY, held.y - 4 - 1);
    const RGB48 chosen = palette->GetSpectrumColor(column, cellRow);
    EXPECT_EQ(light->color, chosen);
    EXPECT_EQ(palette->GetRecentColor(), chosen);
    EXPECT_EQ(w->listPane->SelectedLight(), light);

    // Held again and let go outside the palette: a press there ends it with nothing chosen.
    palette->script = [&] {
        const plat::Point away = At(palette, -200, -20);
        plat::test::MouseMoveTo(away);
        plat::test::MouseUp(away);
        plat::test::MouseDown(away);
        plat::test::MouseUp(away);
    };
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(row);
    Run();
    Tick(static_cast<int32_t>(gHoverDelayTicks) + 3);
    Run();
    EXPECT_EQ(palette->script, nullptr) << "the palette did not pop up again";
    EXPECT_EQ(light->color, chosen);
    EXPECT_EQ(palette->GetRecentColor(), chosen);
    g_asked.answer = 0;
    Close(w);
}

TEST_F(LightingWindowTest, TheListShowsLightsItDoesNotOwn)
{
    // Two lists shown in turn: the list pane lets each go untouched, and its rows with it.
    V_LightList* lists[2] = {NewObject<V_LightList>(), NewObject<V_LightList>()};
    for (V_LightList* list : lists) {
        ASSERT_EQ(list->Init(), 0);
        for (int32_t i = 0; i < 2; ++i) {
            auto* light = NewObject<V_Light>();
            light->Init();
            ASSERT_GE(list->Append(light), 0);
        }
    }
    auto* pane = NewObject<V_LightListPane>();
    pane->Init(0);
    pane->SetLights(lists[0], nullptr);
    EXPECT_EQ(pane->RowCount(), 2);
    EXPECT_EQ(pane->selectedRow, -1);
    pane->SetLights(lists[1], nullptr);
    EXPECT_EQ(pane->RowCount(), 2);
    EXPECT_EQ(lists[0]->Count(), 2);
    lists[0]->Get(1)->SetOn(0);  // still alive: ASan would stop here otherwise
    pane->NewLight();
    EXPECT_EQ(lists[1]->Count(), 3);
    EXPECT_EQ(pane->selectedRow, 2);
    EXPECT_EQ(pane->DeleteLight(), 1);
    EXPECT_EQ(lists[1]->Count(), 2);
    EXPECT_EQ(pane->selectedRow, 1);
    pane->Destroy();
    for (V_LightList* list : lists) {
        EXPECT_EQ(list->Count(), 2);
        list->DeleteAll();
    }
}

TEST_F(LightingWindowTest, TogglesLockTheTrackballAndADoubleClickOnTheShapeApplies)
{
    V_LightingWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->toggleGroup, nullptr);
    EXPECT_EQ(w->popupPane->GetButtonGroup(), w->toggleGroup);
    // The first toggle (4) released: the pane's matrices turn about two axes only.
    w->toggleGroup->SetButtonState(0, kButtonUp);
    w->toggleGroup->Click(0, 0);
    EXPECT_EQ(w->toggleGroup->GetFlags(), 3);
    EXPECT_EQ(w->lightPane->matrix.GetFlags(), 3);
    EXPECT_EQ(w->lightPane->lightMatrix.GetFlags(), 3);

    // A double click on the shape turns the face to the viewer and applies the lights.
    AddLights(w, 1);
    const int32_t working = WorkingCount(w);
    ASSERT_NE(WorldCount(), working);
    V_LightPane* pane = w->lightPane;
    const plat::Point centre = At(pane, pane->localBounds.right / 2, pane->localBounds.bottom / 2);
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(centre);
    plat::test::MouseUp(centre);
    plat::test::MouseDown(centre);
    plat::test::MouseUp(centre);
    Run();
    EXPECT_EQ(WorldCount(), working);
    EXPECT_EQ(w->IsChanged(), 1);

    // A press on the "Subject" row chooses the subject: no light, the shape under the ball.
    EXPECT_EQ(w->subjectPane->IsSelected(), 0);
    plat::test::AdvanceClock(1000);
    w->GetWindow(1011)->Show();
    Run();
    plat::test::MouseDown(At(w->subjectPane, 30, 10));
    plat::test::MouseUp(At(w->subjectPane, 30, 10));
    Run();
    EXPECT_EQ(w->subjectPane->IsSelected(), 1);
    EXPECT_EQ(w->lightPane->SelectedLight(), nullptr);
    EXPECT_FALSE(w->lightPane->TurnsLight());
    g_asked.answer = 0;
    Close(w);
}

TEST_F(LightingWindowTest, TheLightMenuPostsItsFourCommandsInOrder)
{
    auto* menu = NewObject<V_LightMenu>();
    ASSERT_EQ(menu->Build(nullptr), 0);
    EXPECT_STREQ(menu->Title(), "Light");
    EXPECT_EQ(menu->Order(), 3);
    ASSERT_EQ(menu->ItemCount(), 5);
    const char* texts[] = {"Apply Changes", "Revert", "", "New Light", "Delete Light"};
    const uint32_t words[] = {FourCC("APLI"), FourCC("RVRT"), 0, FourCC("ALIT"), FourCC("RLIT")};
    for (int32_t n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_STREQ(menu->ItemRecord(n)->text, texts[n - 1]);
        EXPECT_EQ(menu->ItemRecord(n)->kind, n == 3 ? kMenuItemSeparator : kMenuItemCommand);
        EXPECT_EQ(LightMenuCommand(n), words[n - 1]);
    }
    menu->DoCommand(4, 0);
    plat::MSG m;
    std::vector<uint32_t> posted;
    while (plat::PeekMessage(&m, design->FrameWindow(), kAppNotification, kAppNotification, plat::PM_REMOVE))
        posted.push_back(static_cast<uint32_t>(m.lParam));
    EXPECT_NE(std::find(posted.begin(), posted.end(), FourCC("ALIT")), posted.end());
    menu->Destroy();
}

}  // namespace

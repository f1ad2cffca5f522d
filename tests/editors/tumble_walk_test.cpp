// What the Tumble Editor's colours mean in the Walk View: a box coloured through the canvas
// with the outside button shows the colour to a walker outside it and not to one inside it,
// and the inside button the other way round.
#include <gtest/gtest.h>

#include "document/edit_actions.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/tumble_edit_pane.h"
#include "scene/garden_object.h"
#include "tests/views/walk_scene_fixture.h"

namespace {

using namespace walk_test;

constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRed = 0xFF0000;

class SideHost : public V_TumbleHost {
public:
    int32_t GetSide() override { return side; }
    int32_t side = 1;
};

class TumbleWalkTest : public WalkSceneTest {
protected:
    // A grey garden box from (-40, 0, 10) to (40, 20, 60), its faces showing the box's colour.
    V_GardenObject* GardenBox()
    {
        V_GardenObject* o = NewGardenObject();
        o->Init(scene);
        const std::vector<V_Point2> square = {{F(-40), F(-10)}, {F(-40), F(10)}, {F(40), F(10)}, {F(40), F(-10)}};
        o->MakeShape(3, kShapePrism, square.data(), 4, F(60), F(10));
        o->SetPosition(0, F(10), 0);
        o->SetColor(Rgb(kGrey), 0xFFFF, kSideBoth);
        root->AddChild(o);
        return o;
    }
    uint32_t CentreSeenFrom(int16_t y)
    {
        NextStamp(scene->frameStamp);
        const Picture p = Frame(kWalkOptions, 0, y, 35);
        return p.At(80, 60);
    }
};

TEST_F(TumbleWalkTest, TheOutsideButtonColoursWhatAWalkerOutsideSees)
{
    StartAt(32);
    RegisterEditActions();
    RegisterSurfaceActions();
    struct Case {
        const char* what;
        int32_t side;
        uint32_t outside, inside;  // the centre's colour from y -200 and from within the box
    };
    const Case cases[] = {
        {"outside (icon 97)", kSideOutside, kRed, kGrey},
        {"inside (icon 99)", kSideInside, kGrey, kRed},
        {"both (icon 98)", kSideBoth, kRed, kRed},
    };
    // With no face selected the colour goes to the box; with faces selected, to each
    // face's surface: the walker sees the same either way.
    for (const bool faces : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(faces ? "every face selected" : "no face selected");
        V_GardenObject* box = GardenBox();
        SideHost host;
        host.side = c.side;
        auto* pane = NewObject<V_TumbleEditPane>();
        pane->Init(0);
        pane->SetSubject(box);
        pane->SetControllers(nullptr, nullptr, &host);
        if (faces)
            pane->SelectAll(1);
        ASSERT_EQ(pane->SelectedFaceCount() > 0, faces);
        pane->SetColor(Rgb(kRed));
        EXPECT_EQ(CentreSeenFrom(-200), c.outside);
        EXPECT_EQ(CentreSeenFrom(5), c.inside);
        pane->Destroy();
        ExitUndo();
        // The walker's cell lies in the box: a new walker for the next one.
        observer->Destroy();
        observer = nullptr;
        root->RemoveChild(box);
        box->Destroy();
    }
}

}  // namespace

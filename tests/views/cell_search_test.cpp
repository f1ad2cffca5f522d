// The observer's cell: the piece that holds the eye, found by climbing out of pieces that
// no longer hold it strictly and descending into the contained pieces that do, passing
// over hidden objects and billboard slabs, with the pieces the eye touches kept aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene/convex.h"
#include "tests/scene/shape_fixture.h"
#include "views/observer.h"

namespace {

class CellSearchTest : public scene_test::ShapeFixture {
protected:
    void SetUp() override
    {
        ShapeFixture::SetUp();
        // A room; a cupboard inside it; a group in the room holding a crate; a hidden box
        // and a billboard slab in the room too.
        room = Box(-100, -100, 0, 100, 100, 100);
        Adopt(root, room);
        cupboard = Box(-20, -20, 0, 20, 20, 50);
        Adopt(room, cupboard);
        group = New();
        group->MakeGroup();
        Adopt(room, group);
        crate = Box(50, 50, 0, 80, 80, 30);
        Adopt(group, crate);
        hidden = Box(-80, 50, 0, -50, 80, 30);
        Adopt(room, hidden);
        hidden->notRendered = 1;
        slab = Box(-80, -80, 0, -50, -50, 30);
        Adopt(room, slab);
        slab->classCode = kClassBillboardSlab;
        observer = NewObject<V_Observer>();
        ASSERT_EQ(observer->Init(scene), 0);
    }
    void TearDown() override
    {
        observer->Destroy();
        ShapeFixture::TearDown();
    }
    std::vector<V_Piece*> Boundary() const
    {
        std::vector<V_Piece*> out;
        for (int32_t i = 0; i < observer->boundaryPieces->Count(); ++i)
            out.push_back(observer->boundaryPieces->Item(i));
        return out;
    }
    static V_Piece* P(V_Object3D* o) { return o->PieceAt(0); }

public:  // named by the step table
    V_Object3D* room = nullptr;
    V_Object3D* cupboard = nullptr;
    V_Object3D* group = nullptr;
    V_Object3D* crate = nullptr;
    V_Object3D* hidden = nullptr;
    V_Object3D* slab = nullptr;
    V_Observer* observer = nullptr;
};

TEST_F(CellSearchTest, ClimbsAndDescendsToThePieceThatHoldsTheEye)
{
    struct Step {
        const char* name;
        int16_t x, y, z;
        V_Object3D* CellSearchTest::* cell;  // null member: the root
    };
    const Step steps[] = {
        {"outside everything", 0, -500, 50, nullptr},
        {"into the room", 0, -50, 50, &CellSearchTest::room},
        {"two levels down from the root at once", 0, 0, 25, &CellSearchTest::cupboard},
        {"straight from the cupboard out of everything", 0, 500, 25, nullptr},
        {"from the root into the cupboard", 0, 10, 10, &CellSearchTest::cupboard},
        {"cupboard to room: one level up", 0, -60, 25, &CellSearchTest::room},
        {"into the crate through its group", 60, 60, 10, &CellSearchTest::crate},
        {"out of the crate past the group into the room", 60, 10, 10, &CellSearchTest::room},
        {"a hidden object is never the cell", -60, 60, 10, &CellSearchTest::room},
        {"nor a billboard slab", -60, -60, 10, &CellSearchTest::room},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        observer->SetPosition(s.x, s.y, s.z);
        EXPECT_EQ(observer->cell, s.cell != nullptr ? P(this->*s.cell) : P(root));
    }
}

TEST_F(CellSearchTest, ThePiecesTheEyeTouchesAreKeptUnlessHiddenOrBillboards)
{
    // On the cupboard's front face: not strictly inside it, so the room is the cell and the
    // cupboard is a boundary piece (drawn from inside as well).
    observer->SetPosition(0, -20, 25);
    EXPECT_EQ(observer->cell, P(room));
    EXPECT_EQ(Boundary(), std::vector<V_Piece*>{P(cupboard)});

    // On the faces of the hidden box and of the slab: neither is kept.
    observer->SetPosition(-50, 60, 10);
    EXPECT_EQ(observer->cell, P(room));
    EXPECT_TRUE(Boundary().empty());
    observer->SetPosition(-50, -60, 10);
    EXPECT_EQ(observer->cell, P(room));
    EXPECT_TRUE(Boundary().empty());

    // Strictly inside again: the list is emptied.
    observer->SetPosition(0, 0, 25);
    EXPECT_EQ(observer->cell, P(cupboard));
    EXPECT_TRUE(Boundary().empty());
}

TEST_F(CellSearchTest, HidingTheCellClimbsOutOfItOnTheNextSearch)
{
    observer->SetPosition(0, 0, 25);
    ASSERT_EQ(observer->cell, P(cupboard));
    cupboard->notRendered = 1;
    observer->AttachWorld();  // the scene changed: search from the root again
    EXPECT_EQ(observer->cell, P(room));
    cupboard->notRendered = 0;
    observer->FindCurrentCell();  // from the room down again
    EXPECT_EQ(observer->cell, P(cupboard));
    cupboard->notRendered = 1;
    observer->FindCurrentCell();  // the climb leaves a hidden cell
    EXPECT_EQ(observer->cell, P(room));
}

// A plant's own shapes (a canopy standing for the plant while billboards are off) are
// shown or hidden by the walk's billboard switch alone, and their hidden flag is only
// written once a frame reaches them. A plant just pasted or read is reached by no frame
// yet: the search must judge it by the switch as the frame will, not by the flag it came
// with, or the eye standing in the canopy takes it as its cell and sees its black inside.
TEST_F(CellSearchTest, APlantsCanopyIsTheCellOnlyWhileBillboardsAreOffWhateverItsFlagSays)
{
    V_Object3D* plant = New();
    plant->MakeGroup();
    Adopt(room, plant);
    V_Object3D* canopy = Box(-80, 20, 20, -40, 60, 80);
    Adopt(plant, canopy);
    canopy->classCode = kClassBillboardChild;
    struct Case {
        const char* name;
        bool billboards;
        uint16_t flag;  // as the last frame that reached the canopy left it (0: none did)
        V_Object3D* CellSearchTest::* cell;
    };
    const Case cases[] = {
        {"billboards on, never drawn", true, 0, &CellSearchTest::room},
        {"billboards on, drawn", true, 1, &CellSearchTest::room},
        {"billboards off, last drawn with them on", false, 1, nullptr},
        {"billboards off, drawn", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer->SetOptions(c.billboards ? kOptFill | kOptTextures : kOptFill);
        canopy->notRendered = c.flag;
        // From outside, from the root as after an edit, and from the canopy's room.
        for (int32_t way = 0; way < 3; ++way) {
            SCOPED_TRACE(way);
            observer->SetPosition(0, -500, 50);
            observer->SetPosition(-60, 40, 50);
            if (way == 1)
                observer->AttachWorld();
            if (way == 2) {
                observer->SetPosition(0, -50, 50);
                observer->SetPosition(-60, 40, 50);
            }
            EXPECT_EQ(observer->cell, c.cell != nullptr ? P(this->*c.cell) : P(canopy));
            EXPECT_EQ(canopy->notRendered, c.flag) << "the search wrote the flag";
        }
        // On its face: kept aside only while it is shown.
        observer->SetPosition(-80, 40, 50);
        EXPECT_EQ(Boundary().empty(), c.billboards);
    }
}

}  // namespace

// Design edit actions through real undo groups on a small garden held by a scene
// document: the document's 'ROOT' and 'TXTB' chunks are written before the apply, after
// it, after the undo and after the redo; the undo must give back the first bytes and the
// redo the second, case by case over the factory's codes. Then the objects a group holds
// outside the world, and refused edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/edit_actions.h"
#include "document/undo.h"
#include "scene/plane.h"
#include "scene/texture.h"
#include "tests/document/undo_document.h"
#include "tests/scene/object_io_fixture.h"

using namespace scene_test;
using undo_test::Add;
using undo_test::DocumentChunks;
using undo_test::ExpectUndoRedo;
using undo_test::FirstDifference;
using undo_test::GardenDocument;

namespace {

// The garden: a bed holding a pot, a shed, a group of two boxes, and a tall box turned
// into an ellipsoid. Names are what the cases pick objects by.
struct Garden {
    V_GardenObject* bed = nullptr;
    V_GardenObject* pot = nullptr;
    V_GardenObject* shed = nullptr;
    V_GardenObject* group = nullptr;
    V_GardenObject* left = nullptr;
    V_GardenObject* right = nullptr;
    V_GardenObject* egg = nullptr;
    V_GardenObject* cut = nullptr;  // a box sliced by `plane`
    V_SlicePlane* plane = nullptr;
    V_Texture* stone = nullptr;  // in the document's texture table
    V_Texture* moss = nullptr;
    V_Scene* scene = nullptr;  // for objects a case makes
};

struct Case {
    const char* name;
    // Records the edit into the group (AddAction, setters, AddTarget).
    std::function<void(V_UndoGroup&, Garden&)> record;
    // Changes made to the garden before the edit (a hidden object, a locked layer...).
    std::function<void(Garden&)> prepare = nullptr;
    bool changes = true;  // whether the apply must change the bytes
    // What must hold after the apply, beyond the bytes (where an object went).
    std::function<void(Garden&)> check = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

V_Vector3 P(double x, double y, double z) { return V_Vector3{F(x), F(y), F(z)}; }

class DocumentGarden : public undo_test::DocumentFixture {
protected:
    // The document's chunks, then per object in tree order what the file does not hold:
    // the own lock byte and the render flag. (Selection is not compared: showing an object
    // again selects it.)
    Bytes World()
    {
        Bytes b = DocumentChunks(*doc);
        AppendState(root, b);
        return b;
    }
    static void AppendState(V_Object3D* o, Bytes& b)
    {
        auto* g = static_cast<V_GardenObject*>(o);
        b.push_back(g->lockBits);
        b.push_back(static_cast<uint8_t>(g->notRendered));
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            AppendState(o->Child(i), b);
    }
};

class EditActions : public DocumentGarden, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        DocumentGarden::SetUp();
        RegisterEditActions();
        w.scene = scene;
        w.stone = NewTexture("Stone");
        w.moss = NewTexture("Moss");
        w.bed = Box("bed", 0, 0, 0, 60, 60, 20);
        w.pot = Box("pot", 10, 10, 5, 5, 5, 5);
        w.pot->parent->RemoveChild(w.pot);
        w.bed->AddChild(w.pot);
        w.shed = Box("shed", 100, 0, 0, 10, 10, 10);
        w.left = Box("left", 200, 0, 0);
        w.right = Box("right", 230, 0, 0);
        w.group = Group("group", {w.left, w.right});
        w.egg = Box("egg", 300, 0, 0, 20, 20, 30);
        w.egg->SetShapeKind(kShapeEllipsoid, 6);
        w.cut = Box("cut", 400, 0, 0, 20, 20, 20);
        w.plane = static_cast<V_SlicePlane*>(w.cut->NewPlane());
        w.plane->Init(F(1), 0, 0, F(-405));
        w.plane->SetExtent(F(-10), F(-10), F(10), F(10));
        w.cut->AddSlicePlane(w.plane);
    }

    Garden w;
};

TEST_P(EditActions, UndoGivesTheFirstBytesAndRedoTheSecond)
{
    const Case& c = GetParam();
    if (c.prepare)
        c.prepare(w);
    const Bytes before = World();
    V_UndoGroup* g = BeginUndo(kUndoObjects);
    c.record(*g, w);
    ExpectUndoRedo(*g, before, [this] { return World(); }, c.changes, [&c, this] {
        if (c.check)
            c.check(w);
    });
}

void Move(V_UndoGroup& g, V_GardenObject* o, int32_t mode)
{
    auto* a = Add<V_TransformAction>(g, 1);
    a->SetMode(mode);
    a->SetValues(P(0, 0, 0), P(4.5, -3, 0));
    g.AddTarget(o, nullptr);
}

void Transform(V_UndoGroup& g, V_GardenObject* o, int32_t code, int32_t extra, const V_Vector3& a1,
               const V_Vector3& a2)
{
    auto* a = Add<V_TransformAction>(g, code);
    a->SetExtra(extra);
    a->SetValues(a1, a2);
    g.AddTarget(o, nullptr);
}

void ShapeKind(V_UndoGroup& g, V_GardenObject* o, int32_t kind, int32_t conversion)
{
    Add<V_ShapeKindAction>(g, 13)->SetParams(-1, kind, conversion);
    g.AddTarget(o, nullptr);
}

std::vector<uint8_t> Block(int n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

void Texture(V_UndoGroup& g, V_GardenObject* o, V_Texture* texture, int32_t side)
{
    Add<V_TextureAction>(g, 49)->SetTextures(texture, side);
    g.AddTarget(o, nullptr);
}

const Case kCases[] = {
    {"texture_outside", [](V_UndoGroup& g, Garden& w) { Texture(g, w.shed, w.stone, 0); }},
    {"texture_taken_away", [](V_UndoGroup& g, Garden& w) { Texture(g, w.shed, nullptr, 0); },
     [](Garden& w) { w.shed->ApplyTexture(w.stone, 0); }},
    // Outside and inside hold different textures: the undo gives each side its own back.
    {"texture_both_over_different_sides", [](V_UndoGroup& g, Garden& w) { Texture(g, w.shed, w.stone, 1); },
     [](Garden& w) {
         w.shed->ApplyTexture(w.stone, 0);
         w.shed->ApplyTexture(w.moss, 2);
     }},
    {"move_mode1_children_follow", [](V_UndoGroup& g, Garden& w) { Move(g, w.bed, 1); }},
    {"move_mode0_children_stay", [](V_UndoGroup& g, Garden& w) { Move(g, w.bed, 0); }},
    {"move_group", [](V_UndoGroup& g, Garden& w) { Move(g, w.group, 1); }},
    {"insert_after_2", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 6, 2, P(0, 0, 0), P(112, 4, 0)); }},
    {"delete_point_2", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 7, 2, P(0, 0, 0), P(0, 0, 0)); }},
    {"drag_point", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 9, 1, P(0, 0, 0), P(2, 1, 0)); }},
    {"drag_handle", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 8, 0, P(0, 0, 0), P(0, 3, 0)); }},
    {"shift_end_1", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 11, 0, P(0, 0, 0), P(0, 0, 2)); }},
    {"shift_end_2", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 18, 0, P(0, 0, 0), P(0, 0, 3)); }},
    {"move_origin", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 17, 0, P(0, 0, 0), P(2, 2, 0)); }},
    {"end_centres", [](V_UndoGroup& g, Garden& w) { Transform(g, w.shed, 25, 0, P(105, 5, 1), P(105, 5, 14)); }},
    {"scale_2_2_1",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_ScaleAction>(g, 30)->SetParams(P(2, 2, 1), P(100, 0, 0));
         g.AddTarget(w.shed, nullptr);
     }},
    {"set_scale_31",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_ScaleAction>(g, 31)->SetParams(P(1.5, 0.75, 2), P(0, 0, 0));
         g.AddTarget(w.shed, nullptr);
     }},
    {"rotate_rounding",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_RotateAction>(g, 2)->SetParams(P(103, 7, 0), V_Vector3{0, 0, 0x4D2F});
         g.AddTarget(w.shed, nullptr);
     }},
    {"set_angles_20",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_RotateAction>(g, 20)->SetParams(P(0, 0, 0), V_Vector3{0, 0, F(0.4)});
         g.AddTarget(w.shed, nullptr);
     }},
    {"end_offsets",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_EndOffsetsAction>(g, 29)->SetOffsets(F(1), 0, F(-2), F(1));
         g.AddTarget(w.shed, nullptr);
     }},
    {"colour_both_over_different_sides",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_ColorAction>(g, 3)->SetColors(RGB48{0, 0xFFFF, 0}, 0xFFFF, 1);
         g.AddTarget(w.shed, nullptr);
     },
     [](Garden& w) {
         w.shed->SetColor(RGB48{0xFFFF, 0, 0}, 0xFFFF, 0);
         w.shed->SetColor(RGB48{0, 0, 0xFFFF}, 0xFFFF, 2);
     }},
    {"colour_word",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_ColorAction>(g, 3)->SetColors(RGB48{0x1000, 0x2000, 0x3000}, 0x0012, 0);
         g.AddTarget(w.pot, nullptr);
     }},
    {"remove_from_group",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_AddObjectsAction>(g, 5);
         g.AddTarget(w.left, nullptr);
     }},
    {"remove_with_children_mode0",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_AddObjectsAction>(g, 5)->SetMode(0);
         g.AddTarget(w.bed, nullptr);
     }},
    {"kind_5_conversion_4", [](V_UndoGroup& g, Garden& w) { ShapeKind(g, w.egg, -1, 4); }},
    {"kind_4_conversion_3",
     [](V_UndoGroup& g, Garden& w) { ShapeKind(g, w.egg, -1, 3); },
     [](Garden& w) { w.egg->SetShapeKind(kShapeDome, 6); }},
    {"kind_3_conversion_4",
     [](V_UndoGroup& g, Garden& w) { ShapeKind(g, w.egg, -1, 4); },
     [](Garden& w) { w.egg->SetShapeKind(kShapeDoubleCone, 1); }},
    {"kind_aim_1", [](V_UndoGroup& g, Garden& w) { ShapeKind(g, w.egg, 1, -1); }},
    {"kind_aim_2_on_3_stays",
     [](V_UndoGroup& g, Garden& w) { ShapeKind(g, w.egg, 2, -1); },
     [](Garden& w) { w.egg->SetShapeKind(kShapeDoubleCone, 1); }, false},
    {"hide", [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 15); g.AddTarget(w.shed, nullptr); }},
    {"hide_hidden",
     [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 15); g.AddTarget(w.shed, nullptr); },
     [](Garden& w) { w.shed->SetLockByte(2); }, false},
    {"show_hidden",
     [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 26); g.AddTarget(w.shed, nullptr); },
     [](Garden& w) { w.shed->SetLockByte(3); }},
    {"lock_in_locked_layer",
     [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 41); g.AddTarget(w.shed, nullptr); },
     [](Garden&) { FakeLayers()[0]->flags |= kLayerLocked; }},
    {"unlock", [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 42); g.AddTarget(w.pot, nullptr); }},
    {"render_off", [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 45); g.AddTarget(w.group, nullptr); }},
    {"render_on",
     [](V_UndoGroup& g, Garden& w) { Add<V_ObjectFlagsAction>(g, 46); g.AddTarget(w.shed, nullptr); },
     [](Garden& w) { w.shed->SetRenderHidden(1); }},
    // A new object added under the bed; after the redo the world holds it and frees it.
    {"add_new_object",
     [](V_UndoGroup& g, Garden& w) {
         V_GardenObject* fresh = NewGardenObject();
         fresh->Init(w.scene);
         const V_Point2 square[4] = {{0, 0}, {0, F(4)}, {F(4), F(4)}, {F(4), 0}};
         fresh->MakeShape(3, kShapePrism, square, 4, F(0), F(4));
         Add<V_AddObjectsAction>(g, 4)->SetSecondTarget(w.bed);
         g.AddTarget(fresh, nullptr);
     },
     nullptr, true, [](Garden& w) { EXPECT_EQ(w.bed->ChildCount(), 2); }},
    {"outline_style",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_OutlineStyleAction>(g, 22)->SetValue(3);
         g.AddTarget(w.shed, nullptr);
     }},
    {"flip_ends", [](V_UndoGroup& g, Garden& w) { Add<V_FlipEndsAction>(g, 27)->SetValue(-1); g.AddTarget(w.egg, nullptr); }},
    // A move whose second target is another owner: the shed leaves the world root for the
    // bed and comes back to its place among the root's children.
    {"move_into_second_target",
     [](V_UndoGroup& g, Garden& w) {
         auto* a = Add<V_TransformAction>(g, 1);
         a->SetValues(P(0, 0, 0), P(-80, 20, 0));
         a->SetSecondTarget(w.bed);
         g.AddTarget(w.shed, nullptr);
     },
     nullptr, true, [](Garden& w) { EXPECT_EQ(w.shed->parent, w.bed); }},
    // The shed stands inside the bed without belonging to it; code 23 hands it to the bed,
    // where settling keeps it, and the undo gives it back to the root at its place.
    {"owner_into_bed",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_OwnerAction>(g, 23)->SetSecondTarget(w.bed);
         g.AddTarget(w.shed, nullptr);
     },
     [](Garden& w) { w.shed->MoveBy(P(-80, 20, 0)); }, true, [](Garden& w) { EXPECT_EQ(w.shed->parent, w.bed); }},
    {"owner_into_group",
     [](V_UndoGroup& g, Garden& w) {
         auto* a = Add<V_OwnerAction>(g, 23);
         a->SetSecondTarget(w.group);
         g.AddTarget(w.shed, nullptr);
     }},
    {"name_0_bytes",
     [](V_UndoGroup& g, Garden& w) {
         EXPECT_EQ(Add<V_ObjectDataAction>(g, 35)->SetBlock(nullptr, 0), 0);
         g.AddTarget(w.shed, nullptr);
     }},
    {"name_255_bytes",
     [](V_UndoGroup& g, Garden& w) {
         const std::vector<uint8_t> b = Block(255);
         EXPECT_EQ(Add<V_ObjectDataAction>(g, 35)->SetBlock(b.data(), 255), 0);
         g.AddTarget(w.shed, nullptr);
     }},
    // No name array at all: the undo takes the given name away again, not leaving it empty.
    {"name_where_there_was_none",
     [](V_UndoGroup& g, Garden& w) {
         const std::vector<uint8_t> b = Block(3);
         EXPECT_EQ(Add<V_ObjectDataAction>(g, 35)->SetBlock(b.data(), 3), 0);
         g.AddTarget(w.shed, nullptr);
     },
     [](Garden& w) {
         w.shed->name->Destroy();
         w.shed->name = nullptr;
     }},
    {"data_255_bytes",
     [](V_UndoGroup& g, Garden& w) {
         const std::vector<uint8_t> b = Block(255);
         EXPECT_EQ(Add<V_ObjectDataAction>(g, 36)->SetBlock(b.data(), 255), 0);
         g.AddTarget(w.pot, nullptr);
     }},
    {"outline_6_points",
     [](V_UndoGroup& g, Garden& w) { Add<V_SegmentsAction>(g, 47)->SetValue(6); g.AddTarget(w.shed, nullptr); }},
    {"segments_9",
     [](V_UndoGroup& g, Garden& w) { Add<V_SegmentsAction>(g, 48)->SetValue(9); g.AddTarget(w.egg, nullptr); }},
    {"link_faces_of_touching_boxes",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_FaceLinkAction>(g, 12)->SetLink(1, w.right, 3);
         g.AddTarget(w.left, nullptr);
     }},
    {"slice_remove",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_SliceAction>(g, 40)->SetSlicePlane(w.plane);
         g.AddTarget(w.cut, nullptr);
     }},
    // The plane taken from the middle of the list comes back at its place.
    {"slice_remove_middle",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_SliceAction>(g, 40)->SetSlicePlane(w.plane);
         g.AddTarget(w.cut, nullptr);
     },
     [](Garden& w) {
         for (int i = 0; i < 2; ++i) {
             auto* p = static_cast<V_SlicePlane*>(w.cut->NewPlane());
             p->Init(0, F(1), 0, F(-3 - i));
             p->SetExtent(F(-10), F(-10), F(10), F(10));
             if (i == 0)
                 w.cut->InsertSlicePlane(p, 0);
             else
                 w.cut->AddSlicePlane(p);
         }
     }},
    {"slice_change",
     [](V_UndoGroup& g, Garden& w) {
         auto* a = Add<V_SliceAction>(g, 37);
         a->SetSlicePlane(w.plane);
         a->SetPlane(F(1), F(0.25), 0, F(-408));
         a->SetExtent(V_Point2{F(-5), F(-5)}, V_Point2{F(5), F(6)});
         a->SetReferencePoint(V_Vector3{0, F(0.25), 0});
         g.AddTarget(w.cut, nullptr);
     }},
    // A slice with a second target: the box joins the bed after the change (settling hands
    // it back to the root, as it does not fit in the bed) and the undo takes both steps
    // back before the change.
    {"slice_change_into_second_target",
     [](V_UndoGroup& g, Garden& w) {
         auto* a = Add<V_SliceAction>(g, 37);
         a->SetSlicePlane(w.plane);
         a->SetPlane(F(1), F(0.25), 0, F(-408));
         a->SetExtent(V_Point2{F(-5), F(-5)}, V_Point2{F(5), F(6)});
         a->SetSecondTarget(w.bed);
         g.AddTarget(w.cut, nullptr);
     }},
    {"slice_flip",
     [](V_UndoGroup& g, Garden& w) {
         auto* a = Add<V_SliceAction>(g, 38);
         a->SetSlicePlane(w.plane);
         a->SetPlane(w.plane->a, w.plane->b, w.plane->c, w.plane->d);
         g.AddTarget(w.cut, nullptr);
     }},
    {"slice_add_new",
     [](V_UndoGroup& g, Garden& w) {
         auto* a = Add<V_SliceAction>(g, 39);
         a->SetPlane(0, F(1), 0, F(-3));
         a->SetExtent(V_Point2{F(-8), F(-8)}, V_Point2{F(8), F(8)});
         g.AddTarget(w.cut, nullptr);
     }},
    {"two_targets_in_order",
     [](V_UndoGroup& g, Garden& w) {
         Add<V_TransformAction>(g, 1)->SetValues(P(0, 0, 0), P(0, 7, 0));
         Add<V_ColorAction>(g, 3)->SetColors(RGB48{0x8000, 0x8000, 0}, 0xFFFF, 1);
         g.AddTarget(w.shed, nullptr);
         g.AddTarget(w.egg, nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Codes, EditActions, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- Ownership and refusals -------------------------------------------------------------------

class OwnedEdits : public DocumentGarden {
protected:
    void SetUp() override
    {
        DocumentGarden::SetUp();
        RegisterEditActions();
        shed = Box("shed", 100, 0, 0, 10, 10, 10);
        left = Box("left", 200, 0, 0);
        right = Box("right", 230, 0, 0);
        group = Group("group", {left, right});
    }
    // Records and applies the removal of `o`; answers the group.
    V_UndoGroup* Remove(V_GardenObject* o)
    {
        V_UndoGroup* g = BeginUndo(kUndoObjects);
        Add<V_AddObjectsAction>(*g, 5);
        EXPECT_NE(g->AddTarget(o, nullptr), nullptr);
        EXPECT_EQ(g->Apply(), 0);
        return g;
    }

    V_GardenObject* shed = nullptr;
    V_GardenObject* left = nullptr;
    V_GardenObject* right = nullptr;
    V_GardenObject* group = nullptr;
};

TEST_F(OwnedEdits, ARemovedObjectIsFreedOnlyWhileOut)
{
    // Removed and released: the group frees it (ASan reports a leak otherwise, and a
    // second free if the scene still held it).
    (void)Remove(left);
    EXPECT_EQ(group->ChildCount(), 1);
    EXPECT_EQ(left->parent, nullptr);
    ExitUndo();

    // Removed, undone (back in its group at its place), released: nothing is freed, and
    // the scene's teardown frees it once.
    V_UndoGroup* g = Remove(right);
    g->Reverse();
    ASSERT_EQ(g->Apply(), 0);
    ASSERT_EQ(right->parent, group);
    ExitUndo();
    EXPECT_EQ(right->parent, group);
    EXPECT_EQ(Name(group->Child(0)), "right");

    // A group holding only its template frees nothing.
    g = BeginUndo(kUndoObjects);
    Add<V_AddObjectsAction>(*g, 5);
    ExitUndo();
    EXPECT_EQ(Name(shed), "shed");
}

TEST_F(OwnedEdits, AnAddedObjectUndoneIsFreedWithItsGroup)
{
    V_GardenObject* fresh = NewGardenObject();
    fresh->Init(scene);
    const std::vector<V_Point2> square{{0, 0}, {0, F(4)}, {F(4), F(4)}, {F(4), 0}};
    fresh->MakeShape(3, kShapePrism, square.data(), 4, F(0), F(4));
    V_UndoGroup* g = BeginUndo(kUndoObjects);
    Add<V_AddObjectsAction>(*g, 4)->SetSecondTarget(root);
    ASSERT_NE(g->AddTarget(fresh, nullptr), nullptr);
    ASSERT_EQ(g->Apply(), 0);
    EXPECT_EQ(fresh->parent, root);
    g->Reverse();
    ASSERT_EQ(g->Apply(), 0);
    EXPECT_EQ(fresh->parent, nullptr);
    ExitUndo();  // frees `fresh`; LeakSanitizer would report it otherwise
}

TEST_F(OwnedEdits, RefusedEditsLeaveTheWorldUnchanged)
{
    struct Refused {
        const char* name;
        std::function<void(V_UndoGroup&, V_GardenObject*)> record;
    } const cases[] = {
        {"scale_by_zero", [](V_UndoGroup& g, V_GardenObject*) { Add<V_ScaleAction>(g, 30)->SetParams(P(2, 0, 1), P(0, 0, 0)); }},
        {"outline_of_two", [](V_UndoGroup& g, V_GardenObject*) { Add<V_SegmentsAction>(g, 47)->SetValue(2); }},
        // The second action fails after the first moved the shed: the move is taken back.
        {"second_action_fails",
         [](V_UndoGroup& g, V_GardenObject*) {
             Add<V_TransformAction>(g, 1)->SetValues(P(0, 0, 0), P(3, 0, 0));
             Add<V_ScaleAction>(g, 30)->SetParams(P(0, 1, 1), P(0, 0, 0));
         }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = World();
        V_UndoGroup* g = BeginUndo(kUndoObjects);
        c.record(*g, shed);
        ASSERT_NE(g->AddTarget(shed, nullptr), nullptr);
        EXPECT_NE(g->Apply(), 0);
        EXPECT_EQ(CurrentUndo(), nullptr);  // the failed group is dropped
        EXPECT_EQ(FirstDifference(World(), before), -1);
    }
}

// Hiding or locking deselects the object; showing or unlocking selects it, and so does the
// undo of a hide or lock (it is the show or unlock); a removed object comes back selected.
TEST_F(OwnedEdits, HideLockAndRemoveDeselectAndTheirUndoSelects)
{
    struct Step {
        int32_t code;
        uint8_t lockBefore;
        int16_t afterApply, afterUndo;
    } const steps[] = {{15, 0, 0, 8}, {26, 2, 8, 0}, {41, 0, 0, 8}, {42, 1, 8, 0}, {5, 0, 0, 8}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.code);
        shed->SetLockByte(st.lockBefore);
        shed->SetHitPart(4);  // neither answer, so every step must set it
        V_UndoGroup* g = BeginUndo(kUndoObjects);
        ASSERT_NE(g->AddAction(st.code), nullptr);
        ASSERT_NE(g->AddTarget(shed, nullptr), nullptr);
        ASSERT_EQ(g->Apply(), 0);
        EXPECT_EQ(shed->GetHitPart(), st.afterApply);
        g->Reverse();
        ASSERT_EQ(g->Apply(), 0);
        EXPECT_EQ(shed->GetHitPart(), st.afterUndo);
        EXPECT_EQ(shed->lockBits, st.lockBefore);
        ExitUndo();
    }
}

TEST_F(OwnedEdits, TheFactoryMakesExactlyTheObjectCodes)
{
    const std::vector<int32_t> codes{1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 15, 17, 18, 20, 22, 23, 25,
                                     26, 27, 29, 30, 31, 35, 36, 37, 38, 39, 40, 41, 42, 45, 46, 47, 48, 49};
    V_UndoGroup* g = BeginUndo(kUndoObjects);
    for (int32_t code = 1; code <= kUndoMaxCode; ++code) {
        SCOPED_TRACE(code);
        const bool listed = std::find(codes.begin(), codes.end(), code) != codes.end();
        EXPECT_EQ(g->AddAction(code) != nullptr, listed);
    }
}

TEST_F(OwnedEdits, WriteGivesModeCodeExtraAndDomain)
{
    V_UndoGroup* g = BeginUndo(kUndoObjects);
    auto* a = Add<V_TransformAction>(*g, 6);
    a->SetMode(0);
    a->SetExtra(-2);
    V_Stream stream(kStreamWriting);
    ASSERT_EQ(a->Write(stream), 0);
    EXPECT_EQ(Contents(stream), (Bytes{0, 0, 0, 6, 0xFF, 0xFE, 0, 1}));
}

}  // namespace

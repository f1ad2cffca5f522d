// Settling never nests objects deeper than the reader takes, and the writer refuses a world
// that holds such a chain: every garden saved opens again, holding every object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/polygon_pipeline.h"
#include "tests/scene/object_io_fixture.h"

using namespace scene_test;

namespace {

class NestingLimitTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        InitPolygonPipeline();
    }
    void TearDown() override
    {
        for (V_Scene* s : scenes)
            s->Destroy();
        ExitPolygonPipeline();
        GardenFixture::TearDown();
    }
    // Settled into its container (the face links an edit makes after that change no place).
    static void Settle(V_GardenObject* o) { o->UpdateContainer(); }
    // The world written and read into a scene of its own: the read's result, and the objects
    // it holds (groups counted).
    int32_t RoundTrip(int32_t& objects)
    {
        V_Stream out(kStreamWriting);
        const int32_t written = WriteModel(scene, out);
        if (written != 0)
            return written;
        V_DesignWorldFactory* copy = NewDesignScene();
        scenes.push_back(copy);
        ReadStream in(Contents(out));
        const int32_t r = ReadModel(copy, in);
        objects = copy->root->CountObjects(1);
        return r;
    }
    // A plant: a trunk and a crown grouped, with the billboard slab the plant is drawn on.
    V_GardenObject* Plant()
    {
        V_GardenObject* trunk = Box("trunk", 20, 30, 20, 6, 6, 40);
        V_GardenObject* crown = Box("crown", 20, 30, 50, 30, 24, 20);
        V_GardenObject* plant = Group("plant", {trunk, crown});
        plant->AddBillboard();
        return plant;
    }
    static V_Object3D* SlabOf(V_Object3D* plant)
    {
        for (int32_t i = 0; i < plant->ChildCount(); ++i)
            if (plant->Child(i)->classCode == kClassBillboardSlab)
                return plant->Child(i);
        return nullptr;
    }
    // The objects a file keeps: every one but the slabs, which are made again on reading.
    static int32_t Kept(const V_Object3D* o)
    {
        int32_t n = o->classCode == kClassBillboardSlab ? 0 : 1;
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            n += Kept(o->Child(i));
        return n;
    }
    std::vector<V_Scene*> scenes;
};

// A small box (or a group holding one) pasted again and again onto the copy before it:
// each copy lies inside the last one, and settles into it until the chain reaches the depth
// the reader takes; the copies after that settle beside the deepest, where they lie.
TEST_F(NestingLimitTest, RepeatedPasteOntoTheLastCopyStaysReadable)
{
    struct Case {
        const char* what;
        int32_t copies;
        bool grouped;
        int32_t levels;  // of the world once settled
    };
    const Case cases[] = {
        {"boxes up to the limit nest as ever", kMaxChildDepth, false, kMaxChildDepth},
        {"boxes past the limit", kMaxChildDepth + 40, false, kMaxChildDepth},
        {"groups of one box past the limit", kMaxChildDepth / 2 + 20, true, kMaxChildDepth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root->DestroyChildren();
        for (int32_t i = 0; i < c.copies; ++i) {
            V_GardenObject* copy = Box("copy", 0, 0, 5);
            if (c.grouped)
                copy = Group("group", {copy});
            Settle(copy);
            const V_Box16 place = copy->worldBox;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(copy->worldBox.min[k], place.min[k]);
                ASSERT_EQ(copy->worldBox.max[k], place.max[k]);
            }
            ASSERT_LE(root->LevelsBelow(), kMaxChildDepth) << "copy " << i;
        }
        EXPECT_EQ(root->LevelsBelow(), c.levels);
        const int32_t objects = root->CountObjects(1);
        EXPECT_EQ(objects, 1 + c.copies * (c.grouped ? 2 : 1));
        int32_t read = 0;
        EXPECT_EQ(RoundTrip(read), 0);
        EXPECT_EQ(read, objects);
    }
}

// A large box laid around a chain as deep as a file holds does not take the chain in: the
// chain's end would go one level past the limit.
TEST_F(NestingLimitTest, ContainerLaidAroundADeepChainLeavesItBeside)
{
    V_GardenObject* top = nullptr;
    for (int32_t i = 0; i < kMaxChildDepth; ++i) {
        V_GardenObject* box = Box("link", 0, 0, 5);
        Settle(box);
        if (top == nullptr)
            top = box;
    }
    ASSERT_EQ(root->LevelsBelow(), kMaxChildDepth);
    V_GardenObject* shallow = Box("shallow", 100, 100, 5);  // one level of its own
    V_GardenObject* around = Box("around", 50, 50, 20, 200, 200, 40);
    Settle(around);
    EXPECT_EQ(top->parent, root);
    EXPECT_EQ(shallow->parent, around);  // what fits is still taken in
    EXPECT_EQ(root->LevelsBelow(), kMaxChildDepth);
    int32_t read = 0;
    EXPECT_EQ(RoundTrip(read), 0);
    EXPECT_EQ(read, root->CountObjects(1));
}

// A world nested past the limit by other means is not written: the writer answers the error
// the reader would, rather than bytes no reader takes.
TEST_F(NestingLimitTest, WriterRefusesWhatTheReaderWouldRefuse)
{
    for (const int32_t depth : {kMaxChildDepth, kMaxChildDepth + 1}) {
        SCOPED_TRACE(depth);
        root->DestroyChildren();
        V_Object3D* last = root;
        for (int32_t i = 0; i < depth; ++i) {
            V_GardenObject* box = Box("link", 0, 0, 5);
            root->RemoveChild(box);
            last->AddChild(box);
            last = box;
        }
        ASSERT_EQ(root->LevelsBelow(), depth);
        EXPECT_EQ(last->Depth(), depth);
        EXPECT_EQ(last->FitsUnder(*last->parent), depth <= kMaxChildDepth);
        V_Stream out(kStreamWriting);
        EXPECT_EQ(WriteModel(scene, out), depth <= kMaxChildDepth ? 0 : kSceneTooDeep);
        int32_t read = 0;
        if (depth <= kMaxChildDepth) {
            EXPECT_EQ(RoundTrip(read), 0);
            EXPECT_EQ(read, depth + 1);
        } else {
            // A refused write leaves the writer ready for the next one.
            root->Child(0)->DestroyChildren();
            EXPECT_EQ(RoundTrip(read), 0);
            EXPECT_EQ(read, 2);
        }
    }
}

// A plant's slab is never written, so nothing settles inside it: a small box within the
// slab but clear of the plant's members, or a plant pasted onto the same place as another
// (its slab on the first one's), stays beside the plant, whichever settles first, and the
// saved garden holds every object.
TEST_F(NestingLimitTest, NothingSettlesInsideAPlantsSlab)
{
    for (const bool plantFirst : {true, false}) {
        for (const bool secondIsPlant : {false, true}) {
            SCOPED_TRACE(std::string(plantFirst ? "plant first" : "plant last") +
                         (secondIsPlant ? ", a second plant" : ", a box"));
            root->DestroyChildren();
            V_GardenObject* plant = nullptr;
            V_GardenObject* other = nullptr;
            const auto makePlant = [&] {
                plant = Plant();
                Settle(plant);
            };
            if (plantFirst)
                makePlant();
            if (secondIsPlant) {
                other = Plant();
            } else {
                // Within the slab (placed as the plant's would be), beside the trunk and
                // under the crown.
                V_GardenObject* probe = Plant();
                const V_Box16 slab = SlabOf(probe)->worldBox;
                probe->Delete();
                other = Box("box", slab.max[0] - 3, (slab.min[1] + slab.max[1]) / 2, slab.min[2] + 2, 1, 1, 1);
            }
            Settle(other);
            if (!plantFirst)
                makePlant();
            const V_Object3D* slab = SlabOf(plant);
            ASSERT_NE(slab, nullptr);
            if (!secondIsPlant) {
                for (int k = 0; k < 3; ++k) {
                    ASSERT_GT(other->worldBox.min[k], slab->worldBox.min[k]) << "axis " << k;
                    ASSERT_LT(other->worldBox.max[k], slab->worldBox.max[k]) << "axis " << k;
                }
            }
            EXPECT_EQ(slab->ChildCount(), 0);
            if (secondIsPlant) {
                ASSERT_NE(SlabOf(other), nullptr);
                EXPECT_EQ(SlabOf(other)->ChildCount(), 0);
            }
            int32_t read = 0;
            EXPECT_EQ(RoundTrip(read), 0);
            EXPECT_EQ(read, Kept(root));
        }
    }
}

}  // namespace

// Settling never nests objects deeper than the reader takes, and the writer refuses a world
// that holds such a chain: every garden saved opens again, holding every object.
#include <gtest/gtest.h>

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

}  // namespace

// A whole garden pasted over the walker, in the planted sample opened on the headless
// screen with its Top View and Walk View: where a pasted plant stands round the eye, the
// Walk View shows the garden (the plant's card close up), as it does once the walker has
// moved, not the black inside of the plant's canopy, which no frame has reached yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "framework/file_dialog.h"
#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/sample_garden_fixture.h"
#include "tests/framework/pane_test_support.h"
#include "views/observer.h"
#include "views/scene_observer.h"
#include "views/walk_pane.h"

namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<uint32_t>;

int32_t Dark(const Pixels& pixels)
{
    int32_t n = 0;
    for (const uint32_t c : pixels)
        n += ((c >> 16) & 0xFF) < 24 && ((c >> 8) & 0xFF) < 24 && (c & 0xFF) < 24 ? 1 : 0;
    return n;
}

// The largest canopy among the pasted plants (a plant's own shape, shown while billboards
// are off), or null.
V_Piece* LargestCanopy(const V_TypedArray<V_Object3D*>& pasted)
{
    V_Piece* best = nullptr;
    int64_t bestArea = 0;
    for (int32_t i = 0; i < pasted.Count(); ++i) {
        V_Object3D* plant = pasted.Item(i);
        for (int32_t c = 0; plant->IsGroup() && c < plant->ChildCount(); ++c) {
            V_Object3D* canopy = plant->Child(c);
            if (canopy->classCode != kClassBillboardChild || canopy->PieceCount() == 0)
                continue;
            const V_Box16& b = canopy->PieceAt(0)->worldBox;
            const int64_t area = int64_t(b.max[0] - b.min[0]) * (b.max[1] - b.min[1]);
            if (area > bestArea) {
                bestArea = area;
                best = canopy->PieceAt(0);
            }
        }
    }
    return best;
}

class PasteOverWalkerTest : public SampleGardenTest {
protected:
    void SetUp() override
    {
        StartWithSample("yd_paste_walker_", "planted.rur", "PLANTED.RUR");
        gClipboardStream = &clipboard;
    }
    void TearDown() override
    {
        SampleGardenTest::TearDown();
        gClipboardStream = nullptr;
    }

    V_Stream clipboard{kStreamWriting};
};

TEST_F(PasteOverWalkerTest, APlantPastedRoundTheEyeShowsItsCardNotTheInsideOfItsCanopy)
{
    V_DesignDocument* doc = OpenCopy();
    ASSERT_NE(doc, nullptr);
    V_DesignPane* pane = nullptr;
    V_WalkPane* walk = nullptr;
    for (int32_t i = 0; i < doc->WindowCount(); ++i) {
        if (auto* p = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i)); p != nullptr)
            pane = p->Pane();
        else if (doc->WindowAt(i)->GetKind() == kKindWalkWindow)
            walk = FindWalkPane(doc->WindowAt(i)->GetWindow(kKindWalkWindow));
    }
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(walk, nullptr);
    const V_SceneObserver* eye = doc->GetObserver();
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(eye->Option(kOptTextures)) << "the Walk View draws plants as their cards";

    // Select All, Copy, and a Paste under the pointer in the middle of the Top View, to
    // learn where the largest pasted canopy lands; Undo takes the copy away again.
    pane->SelectAll(1);
    ASSERT_EQ(pane->ClipCommand(FourCC("COPY"), 0), 0);
    const plat::Point pointer = At(pane, pane->localBounds.right / 2, pane->localBounds.bottom / 2);
    plat::test::MouseMoveTo(pointer);
    Run();
    ASSERT_EQ(pane->ClipCommand(FourCC("PAST"), 0), 0);
    Run();
    const V_Piece* canopy = LargestCanopy(*pane->selection);
    ASSERT_NE(canopy, nullptr) << "no plant pasted";
    const V_Box16 box = canopy->worldBox;
    const V_Point16 inside{static_cast<int16_t>((box.min[0] + box.max[0]) / 2),
                           static_cast<int16_t>((box.min[1] + box.max[1]) / 2),
                           static_cast<int16_t>((box.min[2] + box.max[2]) / 2)};
    ASSERT_EQ(canopy->ClassifyPoint(inside), kPointInside);
    ASSERT_EQ(pane->ClipCommand(FourCC("UNDO"), 0), 0);
    Run();

    // The walker goes where that canopy will stand, and the Walk View draws the garden there.
    Fixed position[3] = {};
    Fixed angles[3] = {};
    doc->GetObserverPose(position, angles);
    position[0] = IntToFixed(inside.x);
    position[1] = IntToFixed(inside.y);
    position[2] = IntToFixed(inside.z);
    doc->MoveObserverEverywhere(position, angles);
    doc->Notify(nullptr, kNotifyRefresh, kCodeWorldObjects, 0);
    Run();
    const int32_t darkBefore = Dark(GrabPane(walk));
    const int32_t area = walk->localBounds.right * walk->localBounds.bottom;
    ASSERT_LT(darkBefore, area / 4) << "the Walk View is dark before the paste";

    // The same Paste again: the same canopy, made afresh, now stands round the eye.
    plat::test::MouseMoveTo(pointer);
    Run();
    ASSERT_EQ(pane->ClipCommand(FourCC("PAST"), 0), 0);
    Run();
    const V_Piece* again = LargestCanopy(*pane->selection);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->worldBox, box) << "the second Paste put the copy elsewhere";
    EXPECT_NE(eye->cell, again) << "the eye took the canopy for its cell";
    const int32_t darkAfter = Dark(GrabPane(walk));
    EXPECT_LT(darkAfter, area / 4) << darkAfter << " of " << area << " pixels of the Walk View are black";
}

}  // namespace

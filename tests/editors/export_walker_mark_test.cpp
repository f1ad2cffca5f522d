// The walker's mark in the Top View around a movie export, in the sample garden opened on
// the headless screen with its Top View and Walk View. The export walks the walker through
// the recorded viewpoints; whatever makes the Top View paint meanwhile (an alert that covered
// it, a window dragged over it) paints the mark where the export's frame is. Once the export
// is over, however it ended, the Top View must show the walker where he stands, and so must
// it after his next step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/notifications.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "framework/alert.h"
#include "framework/v_stream.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"
#include "tests/editors/sample_garden_fixture.h"
#include "tests/framework/dialog_test_support.h"
#include "views/design_observer.h"
#include "views/scene_observer.h"

namespace export_walker_mark {

// How the test writer's export ends.
enum class Ending { kWritten, kFailed, kCancelled };

struct WriterScript {
    Ending ending = Ending::kWritten;
    int32_t eventFrame = 0;          // the frame at which the Top View is painted
    V_DesignPane* topView = nullptr;
    int32_t framesSent = 0;
    int32_t alertsShown = 0;
};
inline WriterScript g_script;

// The Top View is painted whole while the walker is away, as when a window that covered it
// goes and the progress step drains the queue.
void PaintTopViewNow()
{
    plat::InvalidateRect(g_script.topView->GetHwnd(), nullptr, true);
    plat::UpdateWindow(g_script.topView->GetHwnd());
}

// Sends the walker through the frames as a real writer does and, at the script's frame,
// lets the Top View paint: mid-way through a movie that is written, under the alert that
// tells of a failure (dismissed with Return), or as the user cancels.
class ScriptedMovieWriter : public V_MovieWriter {
public:
    int32_t WriteFrames(V_Pane*, V_SceneObserver* observer) override
    {
        if (status != 0)
            return status;
        for (int32_t i = 0; i < observer->ViewpointCount() && status == 0; ++i) {
            (void)observer->GoToViewpoint(i);
            ++g_script.framesSent;
            if (i != g_script.eventFrame)
                continue;
            switch (g_script.ending) {
            case Ending::kWritten:
                PaintTopViewNow();
                break;
            case Ending::kFailed:
                dialog_testing::Then([] {
                    ++g_script.alertsShown;
                    dialog_testing::Key(plat::VK_RETURN);
                });
                (void)Alert("Error in saving file.");
                // What the alert covered is painted again.
                PaintTopViewNow();
                (void)Fail(-1);
                break;
            case Ending::kCancelled:
                PaintTopViewNow();
                (void)Fail(1);
                break;
            }
        }
        return status;
    }
    int32_t End() override { return status; }

protected:
    ~ScriptedMovieWriter() override = default;
};

class ExportWalkerMarkTest : public SampleGardenTest {
protected:
    void SetUp() override
    {
        StartWithSample("yd_export_mark_", "garden.rur", "GARDEN.RUR");
        plat::WNDCLASS wc;
        wc.lpfnWndProc = dialog_testing::DriverProc;
        wc.lpszClassName = "ExportMarkDriver";
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        dialog_testing::g_driver = plat::CreateWindowEx(0, "ExportMarkDriver", "", plat::WS_POPUP, 0, 0, 1, 1,
                                                        nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dialog_testing::g_driver, nullptr);
        dialog_testing::g_steps.clear();
        g_script = WriterScript{};
        gMakeAviWriterHook = []() -> V_MovieWriter* { return NewObject<ScriptedMovieWriter>(); };
    }
    void TearDown() override
    {
        gMakeAviWriterHook = nullptr;
        EXPECT_TRUE(dialog_testing::g_steps.empty()) << "steps left over: no alert came";
        dialog_testing::g_steps.clear();
        plat::DestroyWindow(dialog_testing::g_driver);
        dialog_testing::g_driver = nullptr;
        SampleGardenTest::TearDown();
    }
    // Opens the sample and finds its Top View, its Walk View's window and the walker.
    void Open()
    {
        doc = OpenCopy();
        ASSERT_NE(doc, nullptr);
        for (int32_t i = 0; i < doc->WindowCount(); ++i) {
            if (auto* d = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i)); d != nullptr)
                topView = d->Pane();
            else if (auto* w = dynamic_cast<V_WalkWindow*>(doc->WindowAt(i)); w != nullptr)
                walkWindow = w;
        }
        ASSERT_NE(topView, nullptr);
        ASSERT_NE(walkWindow, nullptr);
        walker = dynamic_cast<V_DesignObserver*>(doc->GetObserver());
        ASSERT_NE(walker, nullptr);
    }
    // The walker's mark, pane pixels.
    PlanPoint Mark() const { return walker->PlaceInView(*topView->planView, walker->position); }
    [[nodiscard]] bool MarkInView(const PlanPoint& p) const
    {
        return p.x > 10 && p.y > 10 && p.x < topView->localBounds.right - 30 && p.y < topView->localBounds.bottom - 30;
    }
    // The Top View as it shows now, and whether a whole redraw leaves it so.
    ::testing::AssertionResult ShowsAsDrawnAfresh()
    {
        Run();
        const auto shown = GrabPane(topView);
        topView->Draw(kUpdateFull);
        const auto fresh = GrabPane(topView);
        int32_t differ = 0;
        for (size_t i = 0; i < shown.size() && i < fresh.size(); ++i)
            differ += shown[i] != fresh[i] ? 1 : 0;
        if (differ == 0 && shown.size() == fresh.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << differ << " pixels of the Top View differ from a whole redraw";
    }
    // One step of the Walk View's forward button: the move and the window told of it.
    void StepForward()
    {
        walker->Shift(0, 60, 0, 0, 0, 0, false);
        walkWindow->Notify(nullptr, kNotifyViewOnly, kCodeObserverMoved, 0);
        Run();
    }

    V_DesignDocument* doc = nullptr;
    V_DesignPane* topView = nullptr;
    V_WalkWindow* walkWindow = nullptr;
    V_DesignObserver* walker = nullptr;
};

TEST_F(ExportWalkerMarkTest, TheTopViewShowsTheWalkerWhereHeStandsAfterEveryEndOfAMovieExport)
{
    Open();
    if (HasFatalFailure())
        return;
    const V_Vector3 home = walker->position;
    const V_Vector3 homeAngles = walker->angles;

    // A walk recorded straight ahead, each frame's mark well clear of the walker's.
    walker->SetRecordMode(1, 1);
    for (int32_t k = 1; k <= 4; ++k) {
        plat::test::AdvanceClock(100);
        walker->SetPose(home.x, home.y + IntToFixed(150 * k), home.z, homeAngles.x, homeAngles.y, homeAngles.z);
    }
    walker->SetRecordMode(0, 0);
    ASSERT_EQ(walker->ViewpointCount(), 4);

    V_PrefTransfer* options = doc->GetPreferences()->Transfer();
    options->firstFrame = 0;
    options->lastFrame = 3;
    options->smoothPath = 0;
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, 80, 60};

    struct Case {
        const char* what;
        Ending ending;
        int32_t eventFrame;
        int32_t answer;
        int32_t framesSent;
    };
    const Case cases[] = {
        {"written, the Top View painted mid-way", Ending::kWritten, 2, 0, 4},
        {"failed at the first frame, under its alert", Ending::kFailed, 0, -1, 1},
        {"failed at a later frame, under its alert", Ending::kFailed, 2, -1, 3},
        {"cancelled", Ending::kCancelled, 1, 1, 2},
    };
    // Each ending is looked at twice: right after the export, and after one step of the
    // walker that followed it (a whole redraw between would hide what the step left).
    for (const Case& c : cases) {
        for (const bool step : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (step ? ", then one step" : ", right after"));
            // The walker back home, his mark drawn there.
            const Fixed position[3] = {home.x, home.y, home.z};
            const Fixed angles[3] = {homeAngles.x, homeAngles.y, homeAngles.z};
            doc->MoveObserverEverywhere(position, angles);
            doc->Notify(nullptr, kNotifyRefresh, kCodeObserverMoved, 0);
            ASSERT_TRUE(ShowsAsDrawnAfresh());
            const PlanPoint markHome = Mark();
            ASSERT_TRUE(MarkInView(markHome)) << markHome.x << ", " << markHome.y;

            g_script = WriterScript{c.ending, c.eventFrame, topView};
            V_Stream out(kStreamWriting);
            EXPECT_EQ(walkWindow->Export(reinterpret_cast<intptr_t>(&out), kExportAvi), c.answer);
            EXPECT_EQ(g_script.framesSent, c.framesSent);
            EXPECT_EQ(g_script.alertsShown, c.ending == Ending::kFailed ? 1 : 0);
            const PlanPoint markAway =
                walker->PlaceInView(*topView->planView, walker->ViewpointAt(c.eventFrame)->position);
            ASSERT_GT(std::abs(markAway.y - markHome.y), 20) << "the frame's mark overlaps the walker's";
            ASSERT_TRUE(MarkInView(markAway)) << markAway.x << ", " << markAway.y;

            EXPECT_EQ(walker->position, home);
            EXPECT_EQ(walker->angles, homeAngles);
            // The pose before the last change is the one shown: the export came back to it.
            EXPECT_EQ(walker->previousPosition, home);
            EXPECT_EQ(walker->previousAngles, homeAngles);
            if (step) {
                StepForward();
                EXPECT_FALSE(walker->position == home);
            }
            EXPECT_TRUE(ShowsAsDrawnAfresh());
        }
    }
}

}  // namespace export_walker_mark

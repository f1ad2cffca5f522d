// The settings dialog reached as the user reaches it in a garden's frame: the Edit menu's
// Preferences... and Environment... (the frame's ShowPreferences) and the plan pane's
// object-defaults command, which keeps the preferences' flag word and the colour bar's
// colour whatever the dialog's answer.
#include <gtest/gtest.h>

#include <cstdint>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_window.h"
#include "document/layers.h"
#include "document/preferences.h"
#include "editors/design_document.h"
#include "files/doc_commands.h"
#include "files/preferences_dialog.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
#include "plat/msgbox.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "tests/document/document_frames.h"
#include "tests/framework/dialog_test_support.h"

using namespace dialog_testing;

namespace {

// Runs the dialog steps on top of real document frames. It does not derive from DialogTest, so it
// creates and removes the driver window and clears the step queue itself.
class PreferencesInTheFrame : public document_frames::DocumentFramesTest {
protected:
    PreferencesInTheFrame() : DocumentFramesTest("yd_prefs_frame_") {}

    void Started() override
    {
        InstallLayerSceneServices();
        InstallDesignDocumentHooks();
        InstallDocumentCommands();
        InstallPreferencesDialog();
        plat::WNDCLASS wc;
        wc.lpfnWndProc = DriverProc;
        wc.lpszClassName = "PreferencesTestDriver";
        // The class must be registered before CreateWindowEx can find it by name. The 1 by 1 popup
        // exists for its window procedure, not to be seen.
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        g_driver = plat::CreateWindowEx(0, "PreferencesTestDriver", "", plat::WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        nullptr, nullptr);
        ASSERT_NE(g_driver, nullptr);
        g_steps.clear();
    }
    void RemoveHooks() override
    {
        // Checked before the queue is cleared: a step still waiting means that an expected dialog
        // never opened, which could otherwise pass unnoticed.
        EXPECT_TRUE(g_steps.empty()) << "steps left over: a dialog never showed";
        g_steps.clear();
        plat::DestroyWindow(g_driver);
        g_driver = nullptr;
        // These hooks are global to the process, so they are emptied here to keep later tests from
        // calling what this fixture installed.
        gEditPartMakers.runPreferences = nullptr;
        gMakeDesignDocumentHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }
    // The first open document, or null when none is open or the first is of another window class.
    static V_DesignDocWindow* Current()
    {
        return gDocumentList->Count() > 0 ? dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(0)) : nullptr;
    }
};

V_PreferencesDialog* Front() { return dynamic_cast<V_PreferencesDialog*>(FrontDialog()); }

TEST_F(PreferencesInTheFrame, TheEditMenuOpensEachPage)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    V_DesignDocWindow* frame = Current();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(gDocumentFrameHooks.showPreferences, nullptr);
    // The argument of ShowPreferences picks the page: 1 gives the environment page and 0 the
    // general one.
    struct Case {
        int32_t environment;
        int32_t page;
        const char* title;
    } cases[] = {{1, kPrefPageEnvironment, "Time And Environment Editor"},
                 {0, kPrefPageGeneral, "Yardora Plantwright Preferences"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Page and title are copied out while the dialog is up, since it is gone once
        // ShowPreferences returns. The -1 stays if no dialog appeared.
        int32_t page = -1;
        std::string title;
        Then([&] {
            if (V_PreferencesDialog* d = Front(); d != nullptr) {
                page = d->PageKind();
                title = d->Title();
            }
            ClickControl(plat::IDCANCEL);
        });
        frame->ShowPreferences(c.environment);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(title, c.title);
    }
}

TEST_F(PreferencesInTheFrame, DefaultsFromThePlanPaneKeepTheFlagWordAndTheColour)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    auto* model = dynamic_cast<V_DesignDocument*>(Current()->Model());
    ASSERT_NE(model, nullptr);
    model->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, DoubleToFixed(1.0), nullptr, kViewTop);
    // Lets the messages from opening the view run out before its window is looked for.
    plat::test::RunUntilIdle();
    // The loop has no break, so with several edit windows the last one in the model's list is
    // taken.
    V_EditWindow* plan = nullptr;
    for (int32_t i = 0; i < model->WindowCount(); ++i)
        if (auto* w = dynamic_cast<V_EditWindow*>(model->WindowAt(i)); w != nullptr)
            plan = w;
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(plan->editPane, nullptr);
    V_Preferences* record = model->GetPreferences();
    ASSERT_NE(record, nullptr);
    // A recognisable value, set before the command so that any rewrite of the flag word shows.
    record->SetFlagWord(0x55);
    const RGB48 colour = plan->GetCurrentColor();
    // OK and Cancel run on the same window and record, so the second round also starts from what
    // the first one left.
    for (const int32_t answer : {plat::IDOK, plat::IDCANCEL}) {
        SCOPED_TRACE(answer);
        int32_t page = -1;
        Then([&] {
            page = Front() != nullptr ? Front()->PageKind() : -1;
            ClickControl(answer);
        });
        // The command must answer 1 for Cancel as well: the result says it was handled, not that
        // anything was applied.
        EXPECT_EQ(plan->editPane->DoCommand(static_cast<int32_t>(FourCC("DEFL")), 0), 1);
        EXPECT_EQ(page, kPrefPageGeneral);
        // The pointer itself is compared: the dialog may change the record's contents, but the
        // model has to keep the same object.
        EXPECT_EQ(model->GetPreferences(), record);
        EXPECT_EQ(record->FlagWord(), 0x55);
        EXPECT_EQ(plan->GetCurrentColor(), colour);
    }
}

}  // namespace

// Shared fixture for the tests of windows, document frames and the message loop: a
// headless screen, the program's window classes, the document list, and fake panes that
// record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/message_loop.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/window.h"

namespace frame_testing {

// Frames made by the fixture get a status line only when a test asks: its pane is a real
// pane, which the fake pane hooks below would not serve.
inline bool g_withStatusLine = false;

// The title of every save prompt a test frame asked (a closed frame is gone, its prompts
// stay here), and what the test frames answer without the real dialogs.
inline std::vector<std::string> g_prompts;
inline int32_t g_promptAnswer = kSaveNo;

// A document whose notifications, modification state and saving a test controls.
class TestFrame : public V_DocFrame {
public:
    void CreateStatusLine() override
    {
        if (g_withStatusLine)
            V_DocFrame::CreateStatusLine();
    }
    void Notify(int32_t code, int32_t argument) override
    {
        notified.push_back(code);
        V_DocFrame::Notify(code, argument);
    }
    void SetStatusText(const char* text) override
    {
        statusTexts.emplace_back(text != nullptr ? text : "(null)");
        V_DocFrame::SetStatusText(text);
    }
    // Alerts and save prompts are recorded and answered here, unless a test asks for the
    // program's own dialogs (realDialogs), which then need posted input to answer.
    void ShowAlert(const char* message) override
    {
        alerts.emplace_back(message != nullptr ? message : "(null)");
        if (realDialogs)
            V_DocFrame::ShowAlert(message);
    }
    int32_t ShowSavePrompt(const char* documentTitle) override
    {
        g_prompts.emplace_back(documentTitle);
        return realDialogs ? V_DocFrame::ShowSavePrompt(documentTitle) : g_promptAnswer;
    }
    int32_t IsModified() override { return modified; }
    int32_t Save(int32_t kind) override
    {
        saves.push_back(kind);
        return saveResult;
    }
    std::vector<int32_t> notified;
    std::vector<int32_t> saves;
    std::vector<std::string> statusTexts;  // every text shown on the frame's status line
    std::vector<std::string> alerts;       // every alert shown through the frame
    bool realDialogs = false;
    int32_t modified = 0;
    int32_t saveResult = 0;
};

// A pane that records the keys and commands it is offered and takes them or not.
// NewFakePane makes one; the window it is placed in destroys it, the fixture destroys
// those left unplaced.
class FakePane;
inline std::vector<FakePane*> g_fakePanes;  // alive
inline std::vector<std::pair<int32_t, int32_t>> g_paneCommands;  // (pane id, code)
inline std::vector<std::pair<int32_t, int32_t>> g_paneKeys;      // (pane id, key)

class FakePane : public V_Pane {
public:
    int32_t DoCommand(int32_t code, int32_t) override
    {
        g_paneCommands.emplace_back(id, code);
        return takes;
    }
    int32_t KeyDown(int32_t key, int32_t) override
    {
        g_paneKeys.emplace_back(id, key);
        return takes;
    }
    void Destroy() override
    {
        std::erase(g_fakePanes, this);
        V_Pane::Destroy();
    }
    int32_t id = 0;
    int32_t takes = 0;

protected:
    ~FakePane() override = default;
};

inline FakePane& NewFakePane(int32_t id, int32_t takes)
{
    auto* p = NewObject<FakePane>();
    p->Init(0);
    p->id = id;
    p->takes = takes;
    g_fakePanes.push_back(p);
    return *p;
}

inline V_Pane* AsPane(FakePane* p) { return p; }

// Destroys the fake panes no window holds (those a window holds die with it).
inline void DestroyUnplacedFakePanes()
{
    const std::vector<FakePane*> panes = g_fakePanes;
    for (FakePane* p : panes)
        if (p->GetWindow() == nullptr)
            p->Destroy();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = {1024, 768};
        o.screenDepth = screenDepth;
        ASSERT_TRUE(plat::Startup(o));
        const std::pair<const char*, plat::WNDPROC> classes[] = {
            {kDocFrameClassName, DocProc}, {kWindowClassName, WindowProc}, {kWindoidClassName, WindoidProc}};
        for (const auto& [name, proc] : classes) {
            plat::WNDCLASS wc;
            wc.lpfnWndProc = proc;
            wc.cbWndExtra = 4;
            wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(static_cast<intptr_t>(13));
            wc.lpszClassName = name;
            ASSERT_NE(plat::RegisterClass(&wc), 0);
        }
        gDocumentList = NewObject<V_TypedArray<V_DocFrame*>>();
        ASSERT_EQ(gDocumentList->InitItems(0, 4), 0);
        gUntitledCounter = -1;
        SetShowCommand(plat::SW_SHOW);
        g_paneCommands.clear();
        g_paneKeys.clear();
        g_prompts.clear();
        g_promptAnswer = kSaveNo;
    }

    void TearDown() override
    {
        DestroyUnplacedFakePanes();
        while (gDocumentList != nullptr && gDocumentList->Count() > 0) {
            V_DocFrame* f = gDocumentList->Item(0);
            f->Destroy();
            f->Free();
        }
        if (gApplicationFrame != nullptr) {
            gApplicationFrame->Destroy();
            gApplicationFrame->Free();
            gApplicationFrame = nullptr;
        }
        if (gDocumentList != nullptr)
            gDocumentList->Destroy();
        gDocumentList = nullptr;
        gEmbedded = 0;
        g_withStatusLine = false;
        SetFrontFrame(nullptr);
        SetActiveDocFrame(nullptr);
        plat::Shutdown();
    }

    // Bits per pixel the program is told the screen has; set before SetUp.
    int32_t screenDepth = 32;

    TestFrame* NewFrame()
    {
        auto* f = NewObject<TestFrame>();
        EXPECT_EQ(f->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
        f->RestoreParkedPosition();
        plat::test::RunUntilIdle();
        return f;
    }

    // An MDI child of the active frame with one fake pane.
    V_Window* NewChild(TestFrame* frame, FakePane* pane, const char* title = "View",
                       int32_t closeKind = kCloseHide)
    {
        auto* w = NewObject<V_Window>();
        w->Create(plat::Rect{10, 10, 210, 160}, title, 50, 40, 600, 500, 0, 0,
                  kWindowCaption | kWindowSizable | kWindowSysMenu, closeKind);
        EXPECT_EQ(frame->AddWindow(w), 0);
        if (pane != nullptr) {
            EXPECT_EQ(w->AddPane(AsPane(pane)), 0);
        }
        w->Show();
        plat::test::RunUntilIdle();
        return w;
    }
};

}  // namespace frame_testing

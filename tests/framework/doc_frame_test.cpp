// Document frames: titles, placement, closing with the save prompt, quitting with several
// documents, and handing the frame window over from the application frame.
#include "framework/doc_frame.h"

#include "frame_testing.h"
#include "framework/v_file_stream.h"
#include "plat/mdi.h"
#include "plat/metrics.h"

namespace {

using namespace frame_testing;

// Checks document frames through the globals they share: every test starts with a registered
// application frame without a window, and the frames under test are counted in gDocumentList,
// which leaves that one out. Titles, placement and window ownership are read back from the frame
// and its platform window. The closing tests set g_promptAnswer beforehand, since the save prompt
// is answered from it, and then look at the list, the prompts and the message queue. The file drop
// tests instead send input through the message loop and collect what gOpenDocumentFileHook
// receives.
class DocFrames : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeApplicationFrame(kFrameWithoutWindow);
    }
    // The frame that stays outside the document list, as start-up makes it.
    static TestFrame* MakeApplicationFrame(int32_t mode)
    {
        // A test may call this again after SetUp, so a frame still registered is destroyed and
        // freed before its successor is made. After a completed quit the pointer is already null
        // and there is nothing to remove.
        if (gApplicationFrame != nullptr) {
            gApplicationFrame->Destroy();
            gApplicationFrame->Free();
            gApplicationFrame = nullptr;
        }
        auto* app = NewObject<TestFrame>();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(app->Init(kStartUntitled, nullptr, mode), 1);
        RegisterApplicationFrame(app);
        return app;
    }
    static bool QuitPosted()
    {
        // Taking the message off the queue matters where cases run in a loop: a WM_QUIT left from
        // one case would make a later refused close look like a quit.
        plat::MSG m;
        return plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE);
    }
};

TEST_F(DocFrames, TitlesAreNumberedByTheUntitledCounter)
{
    // A counter of -1 gives the plain title and stays put. From 1 on it advances by one per frame,
    // and the number shows only from 2: counter 1 gives "Untitled" and becomes 2, counter 7 gives
    // "Untitled 7" and becomes 8.
    struct Case {
        int32_t counter;
        const char* title;
        int32_t after;
    } cases[] = {{-1, "Untitled", -1}, {1, "Untitled", 2}, {2, "Untitled 2", 3}, {7, "Untitled 7", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        gUntitledCounter = c.counter;
        auto* f = NewObject<TestFrame>();
        ASSERT_EQ(f->Init(kStartUntitled, nullptr, kFrameWithoutWindow), 1);
        EXPECT_STREQ(f->Title(), c.title);
        EXPECT_EQ(f->IsUntitled(), 1);
        EXPECT_EQ(gUntitledCounter, c.after);
        f->Destroy();
        f->Free();
    }
    // The counter is global, so it is put back to the value that does not number titles.
    gUntitledCounter = -1;
}

TEST_F(DocFrames, TheCaptionIsThePrefixAndTheTitle)
{
    TestFrame* f = NewFrame();
    char caption[300];
    f->SetTitle("Plan");
    plat::GetWindowText(f->FrameWindow(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Plan");
    EXPECT_EQ(f->IsUntitled(), 0);
    f->SetTitlePrefix("Yardowri");
    // The title is set again before the caption is read, so the test does not require a new prefix
    // alone to refresh the caption.
    f->SetTitle("Plan");
    plat::GetWindowText(f->FrameWindow(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Yardowri - Plan");
    f->SetTitle(f->Title());  // its own title passes through unharmed
    EXPECT_STREQ(f->Title(), "Plan");
}

TEST_F(DocFrames, ANarrowScreenGivesAFrameInsetByThreePixels)
{
    // The screen size is a start-up option, so the platform layer is restarted with the small
    // screen. The frame class is then registered again before NewFrame creates a window of it.
    plat::Shutdown();
    plat::StartupOptions o;
    o.backend = plat::BackendChoice::Headless;
    o.screenSize = {640, 480};
    ASSERT_TRUE(plat::Startup(o));
    plat::WNDCLASS wc;
    wc.lpfnWndProc = DocProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = kDocFrameClassName;
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    TestFrame* f = NewFrame();
    plat::Rect r{};
    plat::GetWindowRect(f->FrameWindow(), &r);
    // Three pixels off each side of 640 by 480: the right edge is 640 - 3 = 637 and the bottom 480
    // - 3 = 477.
    EXPECT_EQ(r, (plat::Rect{3, 3, 637, 477}));
}

TEST_F(DocFrames, ANewFrameIsParkedUntilItsFirstWindowComes)
{
    auto* f = NewObject<TestFrame>();
    ASSERT_EQ(f->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    EXPECT_EQ(f->IsParked(), 1);
    plat::Rect client{};
    f->GetClientScreenRect(client);  // the real place, not the parking place
    EXPECT_LT(client.left, 0x4000);
    // Adding the first child is what ends the parking. The window then stands at its real place,
    // 800 wide (912 - 112) and 600 high (620 - 20).
    FakePane& pane = NewFakePane(1, 0);
    NewChild(f, &pane);
    EXPECT_EQ(f->IsParked(), 0);
    plat::Rect r{};
    plat::GetWindowRect(f->FrameWindow(), &r);
    EXPECT_EQ(r, (plat::Rect{112, 20, 912, 620}));
}

// Started maximised (as the program starts), the frame fills the screen at once, keeps
// filling it whatever place a document asks for it, and follows the screen's size.
TEST_F(DocFrames, AFrameShownMaximisedFillsTheScreenAndFollowsIt)
{
    const int32_t shown = GetShowCommand();
    SetShowCommand(plat::SW_SHOWMAXIMIZED);
    auto* f = NewObject<TestFrame>();
    ASSERT_EQ(f->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    // Only Init needs to see the maximised command. The global is restored at once, and the later
    // checks show that the frame stays maximised without it.
    SetShowCommand(shown);
    const auto fills = [&](int32_t width, int32_t height) {
        plat::Rect r{};
        plat::GetWindowRect(f->FrameWindow(), &r);
        // A maximised window hangs its border outside the screen on all four sides. With an edge
        // of 4 on an 800 by 600 screen the expected rectangle is {-4, -4, 804, 604}.
        const int32_t edge = plat::GetSystemMetrics(plat::SM_CXFRAME);
        return plat::IsZoomed(f->FrameWindow()) && r == plat::Rect{-edge, -edge, width + edge, height + edge};
    };
    EXPECT_EQ(f->IsParked(), 0);
    const int32_t width = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    const int32_t height = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    EXPECT_TRUE(fills(width, height));
    f->SetClientScreenRect(100, 100, 500, 400);
    EXPECT_TRUE(fills(width, height));
    plat::InputEvent resize;
    resize.kind = plat::InputKind::Resize;
    resize.size = {width - 300, height - 200};
    // The resize is only queued here; the frame follows it once the loop has run.
    plat::test::PostInput(resize);
    plat::test::RunUntilIdle();
    EXPECT_TRUE(fills(width - 300, height - 200));
}

TEST_F(DocFrames, ClosingTheOnlyDocumentAsksAndQuits)
{
    struct Case {
        int32_t modified;
        int32_t answer;
        int32_t saveResult;
        bool closed;
        std::vector<int32_t> saves;
    } cases[] = {
        {0, kSaveCancel, 0, true, {}},      // not modified: no prompt at all
        {1, kSaveNo, 0, true, {}},
        {1, kSaveYes, 0, true, {2}},       // untitled: Save As
        {1, kSaveYes, -2, false, {2}},     // the save was cancelled: stays open
        {1, kSaveCancel, 0, false, {}},
    };
    for (const Case& c : cases) {
        // The last digit is the modified flag. Both kSaveYes rows get the same trace number, so
        // tell them apart by the expected result.
        SCOPED_TRACE(c.answer * 10 + c.modified);
        g_prompts.clear();
        MakeApplicationFrame(kFrameWithoutWindow);  // quitting took the last one away
        TestFrame* f = NewFrame();
        f->modified = c.modified;
        f->saveResult = c.saveResult;
        g_promptAnswer = c.answer;
        // The handle is fetched before the close, because an accepted close frees the frame and f
        // must not be used to ask for it afterwards.
        plat::HWND window = f->FrameWindow();
        plat::SendMessage(window, plat::WM_CLOSE, 0, 0);
        EXPECT_EQ(g_prompts.size(), c.modified ? 1u : 0u);
        EXPECT_EQ(plat::IsWindow(window), !c.closed);
        EXPECT_EQ(gDocumentList->Count(), c.closed ? 0 : 1);
        EXPECT_EQ(QuitPosted(), c.closed);
        if (!c.closed) {
            // Only a frame that refused to close can still be read. It is then removed by hand, so
            // that the next case again finds its own document alone in the list.
            EXPECT_EQ(f->saves, c.saves);
            f->Destroy();
            f->Free();
        }
    }
}

TEST_F(DocFrames, TheAskingFrameClosesEvenWhenAnotherRefuses)
{
    TestFrame* first = NewFrame();
    TestFrame* second = NewFrame();
    ASSERT_EQ(gDocumentList->Count(), 2);
    second->modified = 1;
    // The first frame is unmodified and the second answers cancel. The quit as a whole fails with
    // 0 and posts no WM_QUIT, yet the list shrinks from 2 to 1 because the asking frame has gone;
    // its pointer is dead after the call.
    g_promptAnswer = kSaveCancel;
    EXPECT_EQ(first->QuitApplication(), 0);  // frees first
    ASSERT_EQ(gDocumentList->Count(), 1);
    EXPECT_EQ(gDocumentList->Item(0), second);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(DocFrames, QuittingWithEveryoneAgreeingClosesAllAndQuits)
{
    TestFrame* first = NewFrame();
    NewFrame();
    auto* hidden = NewObject<TestFrame>();  // a frame without window (a library sub-window)
    ASSERT_EQ(hidden->Init(kStartUntitled, nullptr, kFrameWithoutWindow), 1);
    // Frames without a window count as documents too, so all three must go before the quit
    // succeeds. The application frame is not among them and is checked separately.
    ASSERT_EQ(gDocumentList->Count(), 3);
    EXPECT_EQ(first->QuitApplication(), 1);
    EXPECT_EQ(gDocumentList->Count(), 0);
    EXPECT_EQ(gApplicationFrame, nullptr);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(DocFrames, TheFrameWindowPassesFromTheApplicationFrameToTheNextDocument)
{
    TestFrame* app = MakeApplicationFrame(kFrameWithWindow);
    plat::HWND window = app->FrameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetMainDocFrame(), app);
    auto* doc = NewObject<TestFrame>();
    ASSERT_EQ(doc->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    // The document takes over the existing window instead of creating a second one, and the
    // application frame is left with none.
    EXPECT_EQ(doc->FrameWindow(), window);
    EXPECT_EQ(app->FrameWindow(), nullptr);
    // The window's extra data at offset 0 holds the frame that owns it, so the handover has to
    // change this pointer as well as the two frames.
    EXPECT_EQ(reinterpret_cast<V_DocFrame*>(plat::GetWindowLongPtr(window, 0)), doc);
    EXPECT_EQ(gFrontFrameWindow, window);
    EXPECT_EQ(GetMainDocFrame(), doc);
}

TEST_F(DocFrames, AFailedOpenDestroysTheFrame)
{
    struct Refusing : TestFrame {
        int32_t Open(int32_t, V_FileStream*) override { return 0; }
    };
    auto* f = NewObject<Refusing>();
    EXPECT_EQ(f->Init(kStartUntitled, nullptr, kFrameWithWindow), 0);
    EXPECT_EQ(f->FrameWindow(), nullptr);
    EXPECT_EQ(gDocumentList->Count(), 0);
    // The failed Init has already removed the window and the list entry, so only Free is left to
    // do.
    f->Free();
}

}  // namespace

namespace {

using namespace frame_testing;

// Filled by the hooks of both drop tests with file name and start code; each test clears it first
// because it outlives them.
std::vector<std::pair<std::string, int32_t>> g_opened;

using DroppedFiles = FrameTest;

TEST_F(DroppedFiles, EachDroppedFileIsOpenedInOrderAsANamedDocument)
{
    g_opened.clear();
    // Stands in for opening a document: it notes the name without its folder, so "/tmp/one.rur"
    // becomes "one.rur", and then destroys the stream it was handed.
    gOpenDocumentFileHook = [](V_FileStream* file, int32_t code) {
        g_opened.emplace_back(file->GetFileName(), code);
        file->Destroy();
    };
    gMaxNameLength = gMaxSuffixLength = 255;
    TestFrame* frame = NewFrame();
    plat::Rect r{};
    plat::GetWindowRect(frame->FrameWindow(), &r);
    plat::SendMessage(frame->FrameWindow(), plat::WM_SYSCOMMAND, plat::SC_MINIMIZE, 0);
    plat::test::RunUntilIdle();
    plat::InputEvent drop;
    drop.kind = plat::InputKind::DropFiles;
    // The third path is 5 + 2000 + 4 = 2009 characters long. It must be passed over without
    // stopping the file after it, so four files dropped give three opened.
    drop.files = {"/tmp/one.rur", "/tmp/two.rur", "/tmp/" + std::string(2000, 'x') + ".rur", "/tmp/three.rur"};
    plat::GetWindowRect(frame->FrameWindow(), &r);  // wherever the minimised frame is now
    drop.pos = {r.left + 5, r.top + 5};
    plat::test::PostInput(drop);
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_opened, (std::vector<std::pair<std::string, int32_t>>{
                            {"one.rur", kStartNamedFile}, {"two.rur", kStartNamedFile}, {"three.rur", kStartNamedFile}}));
    EXPECT_FALSE(plat::IsIconic(frame->FrameWindow()));  // restored to show the documents
    // The hook is global and would otherwise stay in place for later tests.
    gOpenDocumentFileHook = nullptr;
}

TEST_F(DroppedFiles, WindowsThatDoNotAcceptDropsGetNone)
{
    g_opened.clear();
    // The hook is installed although it must stay silent: without it an empty list would prove
    // nothing.
    gOpenDocumentFileHook = [](V_FileStream* file, int32_t code) {
        g_opened.emplace_back(file->GetFileName(), code);
        file->Destroy();
    };
    plat::InputEvent drop;
    drop.kind = plat::InputKind::DropFiles;
    drop.files = {"/tmp/one.rur"};
    drop.pos = {5, 5};  // the desktop
    plat::test::PostInput(drop);
    plat::test::RunUntilIdle();
    EXPECT_TRUE(g_opened.empty());
    gOpenDocumentFileHook = nullptr;
}

}  // namespace

// The SDL backend against a real X server: what it shows and what input it reports.
// These cases need an X server of their own to type into and photograph, so they run only
// under tests/platform/xvfb/run_xvfb_tests.sh, which starts Xvfb and sets YD_XVFB_TEST=1.
#include "plat/backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plat {

bool X11ErrorHandlerIsOurs();  // backend_sdl_x11.cpp: the X error handler in place is the backend's

namespace {

bool OnOwnXServer()
{
    const char* flag = std::getenv("YD_XVFB_TEST");
    const char* display = std::getenv("DISPLAY");
    return flag && std::string(flag) == "1" && display && *display;
}

// Runs a shell command and returns what it printed.
std::string Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// A screenshot of one X window as 0xRRGGBB values.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
    [[nodiscard]] uint32_t At(int x, int y) const
    {
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

Shot Photograph(const std::string& windowId)
{
    Shot shot;
    const std::string ppm = Shell("timeout 20 import -window " + windowId + " -depth 8 ppm:-");
    int maxValue = 0;
    int headerLength = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &shot.width, &shot.height, &maxValue,
                    &headerLength) != 3 ||
        maxValue != 255)
        return {};
    const size_t start = static_cast<size_t>(headerLength) + 1;  // one whitespace byte
    const size_t count = static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height);
    if (ppm.size() < start + count * 3) return {};
    shot.rgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + start + i * 3);
        shot.rgb[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return shot;
}

// With no display to reach, SDL itself would carry on with a driver that shows nothing;
// the backend must refuse instead, so that the caller can fall back to headless.
TEST(SdlBackendWithoutDisplay, AnUnreachableDisplayGivesNoBackend)
{
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay ? oldDisplay : "";
    setenv("DISPLAY", ":9999", 1);
    setenv("SDL_VIDEODRIVER", "x11,offscreen", 1);
    EXPECT_EQ(CreateSdlBackend(), nullptr);
    unsetenv("SDL_VIDEODRIVER");
    if (oldDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
    // A later backend is not blocked by the refused one.
    if (OnOwnXServer()) {
        EXPECT_NE(CreateSdlBackend(), nullptr);
    }
}

class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OnOwnXServer()) GTEST_SKIP() << "needs the Xvfb run (tests/platform/xvfb)";
        m_backend = CreateSdlBackend();
        ASSERT_TRUE(m_backend);
        ASSERT_TRUE(m_backend->Start({320, 200}));
        // Look for the mapped window a few times, letting the backend handle its events
        // in between.
        for (int attempt = 0; attempt < 50 && m_windowId.empty(); ++attempt) {
            Drain(100);
            m_windowId = Shell("timeout 5 xdotool search --onlyvisible --limit 1 --name "
                               "'^Yardowri$' 2>/dev/null");
            while (!m_windowId.empty() && m_windowId.back() == '\n') m_windowId.pop_back();
        }
        ASSERT_FALSE(m_windowId.empty()) << Shell("xwininfo -root -tree");
        Drain();
        m_seen.clear();
    }

    // Input the backend reports until a quiet moment; also kept in m_seen.
    std::vector<InputEvent> Drain(int quietMs = 150)
    {
        std::vector<InputEvent> all;
        for (;;) {
            const size_t before = all.size();
            m_backend->WaitEvents(quietMs, all);
            if (all.size() == before) break;
        }
        m_seen.insert(m_seen.end(), all.begin(), all.end());
        return all;
    }

    // Waits (up to about three seconds) until `count` events of `kind` have come, then
    // for a quiet moment; everything reported is kept in m_seen.
    std::vector<InputEvent> Collect(InputKind kind, size_t count)
    {
        // Bounded by time, not by rounds: unrelated events (exposes, focus) end a wait
        // early, and a loaded machine may take seconds to pass an X request on.
        std::vector<InputEvent> wanted;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wanted.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::vector<InputEvent> all;
            m_backend->WaitEvents(50, all);
            for (auto& e : all)
                if (e.kind == kind) wanted.push_back(e);
            m_seen.insert(m_seen.end(), all.begin(), all.end());
        }
        Drain();
        return wanted;
    }

    void Focus() { Shell("timeout 10 xdotool windowfocus --sync " + m_windowId); }

    std::unique_ptr<Backend> m_backend;
    std::string m_windowId;
    std::vector<InputEvent> m_seen;
};

TEST_F(SdlBackend, OnlyOneLivesAtATime)
{
    EXPECT_EQ(CreateSdlBackend(), nullptr);
    EXPECT_STREQ(m_backend->Name(), "sdl");
}

// SDL puts back the X error handler it found when it started just before it closes the
// display, where an error from a request racing the window's destruction can still come:
// the handler it puts back must be ours, which ignores such errors, not Xlib's default,
// which ends the program.
TEST_F(SdlBackend, ShutDownLeavesOurXErrorHandlerInPlace)
{
    EXPECT_TRUE(X11ErrorHandlerIsOurs());
    m_backend.reset();
    EXPECT_TRUE(X11ErrorHandlerIsOurs());
}

TEST_F(SdlBackend, PresentShowsTheDirtyPartInTheRightColours)
{
    // Left half red, right half blue, in the screen's B, G, R, X byte order.
    std::vector<uint32_t> pixels(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[static_cast<size_t>(y * 320 + x)] = x < 160 ? 0x00FF0000u : 0x000000FFu;
    Framebuffer fb{pixels.data(), 320, 200, 320 * 4};
    m_backend->Present(fb, {0, 0, 320, 200});
    // Then only a green square in the middle: the rest must stay as it was.
    for (int y = 90; y < 110; ++y)
        for (int x = 150; x < 170; ++x) pixels[static_cast<size_t>(y * 320 + x)] = 0x0000FF00u;
    std::fill(pixels.begin(), pixels.begin() + 320, 0x00FFFFFFu);  // changed, not presented
    m_backend->Present(fb, {150, 90, 170, 110});
    Drain(50);

    const Shot shot = Photograph(m_windowId);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    struct Probe {
        int x, y;
        uint32_t rgb;
    };
    const Probe probes[] = {
        {0, 1, 0xFF0000},    {159, 199, 0xFF0000}, {160, 199, 0x0000FF}, {319, 1, 0x0000FF},
        {150, 90, 0x00FF00}, {169, 109, 0x00FF00}, {149, 90, 0xFF0000},  {170, 109, 0x0000FF},
        {150, 110, 0xFF0000}, {10, 0, 0xFF0000},  {300, 0, 0x0000FF},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        EXPECT_EQ(shot.At(p.x, p.y), p.rgb);
    }
}

TEST_F(SdlBackend, KeysBecomeTheProgramsVirtualKeyCodes)
{
    struct Case {
        const char* xkey;
        int32_t vk;
    };
    const Case cases[] = {
        {"a", 'A'},         {"z", 'Z'},           {"m", 'M'},          {"0", '0'},
        {"9", '9'},         {"BackSpace", 8},     {"Tab", 9},          {"Return", 13},
        {"Escape", 27},     {"space", 32},        {"Left", 37},        {"Up", 38},
        {"Right", 39},      {"Down", 40},         {"Delete", 46},      {"F1", 112},
        {"F4", 115},        {"F12", 123},         {"semicolon", 186},  {"equal", 187},
        {"comma", 188},     {"minus", 189},       {"period", 190},     {"slash", 191},
        {"grave", 192},     {"bracketleft", 219}, {"backslash", 220},  {"bracketright", 221},
        {"apostrophe", 222}, {"Shift_L", 16},     {"Control_L", 17},   {"Alt_L", 18},        {"Home", 36},        {"End", 35},
        {"Prior", 33},      {"Next", 34},         {"Insert", 45},
    };
    Focus();
    std::string command = "xdotool key --delay 5";
    for (const Case& c : cases) command += std::string(" ") + c.xkey;
    Shell(command);
    const std::size_t n = std::size(cases);
    const auto downs = Collect(InputKind::KeyDown, n);
    ASSERT_EQ(downs.size(), n);
    std::vector<int32_t> upKeys;
    for (const auto& e : m_seen)
        if (e.kind == InputKind::KeyUp) upKeys.push_back(e.key);
    ASSERT_EQ(upKeys.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].xkey);
        EXPECT_EQ(downs[i].key, cases[i].vk);
        EXPECT_EQ(upKeys[i], cases[i].vk);
        EXPECT_FALSE(downs[i].repeat);
    }
}

TEST_F(SdlBackend, AltF4ArrivesAsKeysForTheCoreToTurnIntoAClose)
{
    Focus();
    Shell("xdotool key alt+F4");
    std::vector<InputEvent> got = Collect(InputKind::KeyDown, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].key, 18);
    EXPECT_EQ(got[1].key, 115);
    for (const auto& e : m_seen) EXPECT_NE(e.kind, InputKind::Quit);
}

TEST_F(SdlBackend, KeysHeldWhenTheKeyboardGoesElsewhereAreLetGo)
{
    Focus();
    Shell("xdotool keydown Shift_L");
    ASSERT_EQ(Collect(InputKind::KeyDown, 1).size(), 1u);
    m_seen.clear();
    // The keyboard moves to the root window while Shift is still down...
    Shell("timeout 10 xdotool windowfocus --sync $(xwininfo -root | awk '/Window id:/ {print $4}')");
    const auto ups = Collect(InputKind::KeyUp, 1);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].key, 16);
    EXPECT_TRUE(ups[0].letGo) << "marked as let go, not released by the user";
    // ...and its real release, which the program never hears of, changes nothing.
    m_seen.clear();
    Shell("xdotool keyup Shift_L");
    Focus();
    Drain();
    for (const auto& e : m_seen) EXPECT_NE(e.kind, InputKind::KeyUp);
}

TEST_F(SdlBackend, TypedCharactersComeAsText)
{
    Focus();
    Shell("xdotool type --delay 5 'aZ7;'");
    std::string text;
    for (const auto& e : Collect(InputKind::Text, 4)) text += e.text;
    EXPECT_EQ(text, "aZ7;");
}

TEST_F(SdlBackend, ButtonsAndWheelCarryNumbersAndPositions)
{
    Focus();
    Shell("xdotool mousemove --window " + m_windowId + " 40 30 click 1 click 3 click 2");
    const auto downs = Collect(InputKind::ButtonDown, 3);
    ASSERT_EQ(downs.size(), 3u);
    const int32_t expected[3] = {1, 2, 3};  // left, right, middle
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(downs[i].button, expected[i]);
        EXPECT_EQ(downs[i].pos, (Point{40, 30}));
    }
    Drain();
    Shell("xdotool mousemove --window " + m_windowId + " 100 60 click 4 click 5");
    const auto wheels = Collect(InputKind::Wheel, 2);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].wheelDelta, 1);  // away from the user
    EXPECT_EQ(wheels[1].wheelDelta, -1);
    EXPECT_EQ(wheels[0].pos, (Point{100, 60}));
}

TEST_F(SdlBackend, MovesReportTheLatestPosition)
{
    Shell("xdotool mousemove --window " + m_windowId + " 12 34");
    const auto moves = Collect(InputKind::MouseMove, 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().pos, (Point{12, 34}));
}

TEST_F(SdlBackend, ResizingTheRealWindowReportsTheNewSizeAndPresentFollows)
{
    Shell("xdotool windowsize " + m_windowId + " 400 240");
    const auto resizes = Collect(InputKind::Resize, 1);
    ASSERT_GE(resizes.size(), 1u);
    EXPECT_EQ(resizes[0].size, (Size{400, 240}));
    std::vector<uint32_t> pixels(400 * 240, 0x00123456u);
    m_backend->Present({pixels.data(), 400, 240, 400 * 4}, {0, 0, 400, 240});
    Drain(50);
    const Shot shot = Photograph(m_windowId);
    ASSERT_EQ(shot.width, 400);
    EXPECT_EQ(shot.At(399, 239), 0x123456u);
    // A present larger than the window is clipped to it, not written past the surface.
    std::vector<uint32_t> big(800 * 600, 0x00ABCDEFu);
    m_backend->Present({big.data(), 800, 600, 800 * 4}, {0, 0, 800, 600});
    Drain(50);
    EXPECT_EQ(Photograph(m_windowId).At(399, 239), 0xABCDEFu);
}

TEST_F(SdlBackend, ClosingTheRealWindowIsAQuitAndLeavesTheWindowOpen)
{
    const char* closer = std::getenv("YD_X_CLOSE");
    if (!closer || !*closer) GTEST_SKIP() << "YD_X_CLOSE names no close helper";
    Shell(std::string(closer) + " " + m_windowId);
    const auto quits = Collect(InputKind::Quit, 1);
    ASSERT_EQ(quits.size(), 1u);  // one request, reported once
    // Whether to close is the program's decision (save prompts): the window stays.
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Yardowri$'"), m_windowId + "\n");
}

TEST_F(SdlBackend, ClipboardTextRoundTrips)
{
    const std::string text = "Gr\xC3\xBCn \xE2\x9C\x93 line\nnext";
    m_backend->SetClipboardText(text);
    EXPECT_EQ(m_backend->ClipboardText(), text);
}

TEST_F(SdlBackend, CursorShapesCanBeSetRepeatedly)
{
    for (CursorShape s : {CursorShape::Arrow, CursorShape::IBeam, CursorShape::Cross,
                          CursorShape::Wait, CursorShape::Arrow})
        m_backend->SetCursor(s);
    std::vector<uint32_t> image(32 * 32, 0xFF000000u);
    for (int round = 0; round < 3; ++round) {
        image[static_cast<size_t>(round)] = 0xFFFFFFFFu;  // a new image each round
        m_backend->SetCursor(CursorShape::Custom, image.data(), {32, 32}, {3, 4});
        m_backend->SetCursor(CursorShape::Custom, image.data(), {32, 32}, {3, 4});
    }
    m_backend->SetCursor(CursorShape::Custom, nullptr, {}, {});  // falls back to the arrow
    SUCCEED();
}

TEST_F(SdlBackend, WakeFromAnotherThreadEndsAnEndlessWait)
{
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_backend->Wake();
    });
    std::vector<InputEvent> out;
    const auto start = std::chrono::steady_clock::now();
    m_backend->WaitEvents(-1, out);
    const auto waited = std::chrono::steady_clock::now() - start;
    waker.join();
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    for (const auto& e : out) EXPECT_NE(e.kind, InputKind::Quit);
}

}  // namespace
}  // namespace plat

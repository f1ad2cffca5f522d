// Which backend the layer starts on from YD_BACKEND and the display variables, and what
// it says on stderr. Each case runs in a child process: the environment is its own, and
// the note about running headless is printed once per process.
#include "plat/backend.h"
#include "plat/window.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace plat {

namespace {

struct Outcome {
    int code = -1;       // 0 refused, 1 headless, 2 sdl (twice in a row when asked)
    std::string errors;  // what went to stderr
};

// Sets the variables (null: unset), starts the layer `starts` times in a row and reports.
Outcome StartWith(const char* backend, const char* display, const char* wayland, int starts = 1)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        test::ForgetHeadlessNote();
        const auto set = [](const char* name, const char* value) {
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("YD_BACKEND", backend);
        set("DISPLAY", display);
        set("WAYLAND_DISPLAY", wayland);
        int code = 0;
        for (int i = 0; i < starts; ++i) {
            if (!Startup()) _exit(0);
            code = std::string(GetBackendName()) == "headless" ? 1 : 2;
            Shutdown();
        }
        _exit(code);
    }
    close(fds[1]);
    Outcome out;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.errors.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

size_t Lines(const std::string& s)
{
    size_t n = 0;
    for (char c : s) n += c == '\n' ? 1 : 0;
    return n;
}

TEST(BackendChoice, HeadlessOnlyWhenAskedOrWithoutADisplayAndRefusedChoicesSayWhy)
{
    struct Case {
        const char* name;
        const char* backend;
        const char* display;
        const char* wayland;
        int code;
        const char* says;  // within the one line on stderr
    };
    const Case cases[] = {
        {"asked for", "headless", ":9999", nullptr, 1, "YD_BACKEND=headless; running without a window"},
        {"no display", nullptr, nullptr, nullptr, 1, "no display is set"},
        {"empty values count as unset", "", "", "", 1, "no display is set"},
        {"unknown backend", "vulkan", nullptr, nullptr, 0, "unknown YD_BACKEND value \"vulkan\""},
        {"unknown backend, display there", "Headless", ":9999", nullptr, 0, "unknown YD_BACKEND value"},
        {"sdl without a display", "sdl", nullptr, nullptr, 0, "YD_BACKEND=sdl, but no display is set"},
        {"a display that cannot be opened", nullptr, ":9999", nullptr, 0, "cannot open the display \":9999\""},
        {"the same, asked for sdl", "sdl", ":9999", nullptr, 0, "cannot open the display \":9999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = StartWith(c.backend, c.display, c.wayland);
        EXPECT_EQ(o.code, c.code);
        EXPECT_NE(o.errors.find(c.says), std::string::npos) << o.errors;
        EXPECT_EQ(Lines(o.errors), 1u) << o.errors;
    }
}

TEST(BackendChoice, TheHeadlessNoteComesOncePerProcess)
{
    const Outcome o = StartWith(nullptr, nullptr, nullptr, 3);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(Lines(o.errors), 1u) << o.errors;
}

TEST(BackendChoice, AWindowFitsTheDisplaysUsableArea)
{
    struct Case {
        Size asked;
        Rect usable, expected;
    };
    const Case cases[] = {
        {{1280, 800}, {0, 0, 1920, 1080}, {320, 140, 1600, 940}},  // room: centred
        {{1280, 800}, {0, 0, 800, 600}, {0, 0, 800, 600}},         // a small display
        {{1280, 800}, {0, 28, 1024, 768}, {0, 28, 1024, 768}},     // below a panel
        {{1280, 800}, {64, 0, 1344, 800}, {64, 0, 1344, 800}},     // beside a panel
        {{640, 480}, {100, 50, 1380, 850}, {420, 210, 1060, 690}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usable.Width());
        EXPECT_EQ(FitWindowToArea(c.asked, c.usable), c.expected);
    }
}

}  // namespace

}  // namespace plat

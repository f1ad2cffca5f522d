// What the fuzz entries share: invariant checks and a scratch folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "framework/port.h"
#include "framework/screens.h"
#include "plat/window.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

void StartHeadlessScreen()
{
    static const bool started = [] {
        if (!plat::IsStarted()) {
            plat::StartupOptions options;
            options.backend = plat::BackendChoice::Headless;
            options.screenSize = {640, 480};
            options.screenDepth = 32;
            Require(plat::Startup(options), "the headless screen starts");
            gGraphicsCaps.canBitBlt = true;
            gDirectDrawingAvailable = 0;
            BuildScreenList();
        }
        return true;
    }();
    (void)started;
}

const char* ScratchFolder()
{
    // A plain array: it must outlive the exit handler that removes the folder.
    static char folder[4096] = {};
    static const bool made = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "yd_fuzz_XXXXXX").string();
        Require(templ.size() + 2 < sizeof folder && ::mkdtemp(templ.data()) != nullptr,
                "a scratch folder can be made");
        templ.push_back('/');
        templ.copy(folder, templ.size());
        // Left behind by a crash only; a normal end removes it.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)made;
    return folder;
}

}  // namespace fuzz

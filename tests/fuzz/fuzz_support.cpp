// What the fuzz entries share: invariant checks, a scratch folder and memory streams.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_stream.h"
#include "plat/window.h"
#include "scene/object3d.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

// The condition is evaluated in every build, unlike one inside assert under NDEBUG, so callers may
// put calls with side effects in it. The abort runs no exit handlers.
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
        // A screen that is already started is kept as it is: its graphics caps, drawing flag and
        // screen list are not touched.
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
    // The static initialiser runs once per process, so every input shares one folder and file
    // names in it are reused from run to run.
    static const bool made = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "yd_fuzz_XXXXXX").string();
        // The 2 keeps room for the slash added below and the closing NUL. mkdtemp replaces the X
        // characters in place, so templ holds the real name afterwards.
        Require(templ.size() + 2 < sizeof folder && ::mkdtemp(templ.data()) != nullptr,
                "a scratch folder can be made");
        templ.push_back('/');
        // std::string::copy writes no terminator; the zeroed array supplies it.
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

void LoadStream(V_Stream& s, const uint8_t* data, size_t size)
{
    if (size > 0)
        (void)s.ReadWrite(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
}

int32_t CountKeptObjects(const V_Object3D& root)
{
    // A billboard slab adds nothing itself, but its children are still visited: a root with one
    // slab that holds one plain object counts 2.
    int32_t n = root.classCode == kClassBillboardSlab ? 0 : 1;
    for (int32_t i = 0; i < root.ChildCount(); ++i)
        n += CountKeptObjects(*root.Child(i));
    return n;
}

std::vector<uint8_t> StreamBytes(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    // A length that could not be read stays 0 and gives an empty vector. The stream is left in
    // reading mode.
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    if (length > 0)
        (void)s.ReadWriteAt(bytes.data(), length, 0);
    return bytes;
}

}  // namespace fuzz

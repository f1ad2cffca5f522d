// The application globals and their helpers.
#include "framework/app_init.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/msgbox.h"

plat::HINSTANCE gAppInstance = nullptr;
int32_t gShowCommand = 0;
int32_t gAppRunning = 0;
int32_t gMailAvailable = 0;
int32_t gEmbedded = 0;
int32_t gHideProgress = 0;
int32_t gOleAvailable = 0;
int64_t gTotalMemory = 0;
int32_t gSoundsEnabled = 1;
int32_t gMemoryState = 0;
plat::HWND gFrontFrameWindow = nullptr;
plat::HWND gFrontMdiClient = nullptr;
V_TypedArray<V_DocFrame*>* gDocumentList = nullptr;

plat::HINSTANCE GetAppInstance() { return gAppInstance; }
void SetAppInstance(plat::HINSTANCE instance) { gAppInstance = instance; }
int32_t GetShowCommand() { return gShowCommand; }
void SetShowCommand(int32_t value) { gShowCommand = value; }
int32_t IsAppRunning() { return gAppRunning; }
plat::HWND GetFrontFrameWindow() { return gFrontFrameWindow; }


namespace {

// Sums the named /proc/meminfo fields (kB) into bytes; 0 when the file cannot be read.
int64_t MemInfoBytes(const char* first, const char* second)
{
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr)
        return 0;
    int64_t total = 0;
    const size_t firstLength = std::strlen(first);
    const size_t secondLength = std::strlen(second);
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // "Name:   123 kB": only the two wanted names are converted.
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr)
            continue;
        const auto length = static_cast<size_t>(colon - line);
        if (!(length == firstLength && std::strncmp(line, first, length) == 0) &&
            !(length == secondLength && std::strncmp(line, second, length) == 0))
            continue;
        char* end = nullptr;
        const long long kb = std::strtoll(colon + 1, &end, 10);
        if (end != colon + 1 && kb >= 0 && kb < (1LL << 40))
            total += static_cast<int64_t>(kb) * 1024;
    }
    std::fclose(f);
    return total;
}

}  // namespace

int64_t GetTotalMemory() { return MemInfoBytes("MemTotal", "SwapTotal"); }
namespace {
int64_t gAvailableMemoryForTests = -1;
}  // namespace

int64_t GetAvailableMemory()
{
    if (gAvailableMemoryForTests >= 0)
        return gAvailableMemoryForTests;
    // Long work steps its progress (and with it the memory gauge) thousands of times a
    // second; the system's figure is read again at most every 100 ms.
    static int64_t lastBytes = 0;
    static std::chrono::steady_clock::time_point lastRead{};
    static bool read = false;
    const auto now = std::chrono::steady_clock::now();
    if (!read || now - lastRead >= std::chrono::milliseconds(100)) {
        lastBytes = MemInfoBytes("MemAvailable", "SwapFree");
        lastRead = now;
        read = true;
    }
    return lastBytes;
}
void SetAvailableMemoryForTests(int64_t bytes) { gAvailableMemoryForTests = bytes; }

int32_t MemoryPercent(int64_t part, int64_t whole)
{
    if (whole <= 0 || part <= 0)
        return 0;
    if (part >= whole)
        return 100;
    // 0 < part < whole here; the product is taken in 128 bits so no size overflows it.
    const auto percent = static_cast<int64_t>(static_cast<__int128>(part) * 100 / whole);
    return static_cast<int32_t>(percent);
}

int32_t GetMemoryState() { return 0; }
void NoteAllocation(void*) {}

void ShowApplicationError()
{
    plat::MessageBox(gFrontFrameWindow, "Application Error", "Yardowri", plat::MB_OK);
}

void Beep(int32_t kind)
{
    if (gSoundsEnabled != 0 && kind != 0 && kind != 2)
        plat::MessageBeep(static_cast<uint32_t>(-1));
}

void CToPascalString(char* buffer)
{
    const size_t n = std::strlen(buffer);
    std::memmove(buffer + 1, buffer, n);
    buffer[0] = static_cast<char>(static_cast<uint8_t>(n & 0xFF));
}

void PascalToCString(char* buffer)
{
    const size_t n = static_cast<uint8_t>(buffer[0]);
    std::memmove(buffer, buffer + 1, n);
    buffer[n] = '\0';
}

// The OLE clipboard, its picture on the desktop clipboard, and the drag loop.
#include "ole_internal.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/message.h"
#include "window_internal.h"

#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Holds one clipboard object for the process, passes its picture to the desktop as PNG, and runs
// the modal loop of a drag. OleSetClipboard swaps the held object and, when the window system is
// up, asks it for a bitmap, encodes that and gives it to the backend. OleFlushClipboard swaps the
// object for a transfer object filled from it, so the data can outlive its source. OleUninitialize
// and ForgetClipboardObject rely on that flush.
extern char** environ;

namespace plat {

namespace {

// Owns one reference, or is null when the clipboard is empty. Code that replaces it takes the new
// reference first and releases the old object last.
IDataObject* g_clipboard = nullptr;

// The non-client mouse messages (moves, presses and releases over frames and captions).
constexpr uint32_t kNonClientMouseFirst = 0x00A0, kNonClientMouseLast = 0x00AD;

// ---- PNG in memory -------------------------------------------------------------------------
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Without a flush function libpng falls back to its default, which would treat the io pointer as a
// FILE.
void FlushNothing(png_structp) {}

// libpng reports errors by jumping back here; only trivial locals live in this frame.
bool WritePng(png_structp png, png_infop info, std::vector<uint8_t>* out, int32_t width, int32_t height,
              png_bytep* rows)
{
    // An error in a libpng call below comes back here with a nonzero value; the false makes
    // EncodeBitmapPng drop the partial output.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

std::string FindOnPath(const char* command)
{
    const char* path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that an empty last entry still gets its round: for "/bin:" start becomes
    // 5, equal to the size, and the entry means the current directory.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + command;
        struct stat st{};
        // Directories can carry the execute bit too, so the access check alone is not enough.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Writes all of bytes to fd with SIGPIPE held back, so a reader that went away is an error
// here and not the end of the program.
bool WriteAllQuietly(int fd, const std::vector<uint8_t>& bytes)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocks the signal for this thread only; writing to a closed pipe then fails with EPIPE and
    // leaves SIGPIPE pending.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        // A pipe may take part of the data: after 65536 of 100000 bytes, the next write asks for
        // the remaining 34464.
        done += static_cast<size_t>(n);
    }
    if (!ok) {
        // Take the SIGPIPE this write raised before the mask is lifted.
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

// The picture a data object offers as a bitmap, as PNG; empty when it offers none.
std::vector<uint8_t> OfferedPng(IDataObject* data)
{
    FORMATETC f{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    // Only a GDI handle is asked for, so an object with nothing but text fails here and no picture
    // is sent.
    if (data == nullptr || data->GetData(&f, &medium) != S_OK) return {};
    std::vector<uint8_t> png = medium.tymed == TYMED_GDI ? EncodeBitmapPng(medium.hBitmap) : std::vector<uint8_t>{};
    ReleaseStgMedium(&medium);
    return png;
}

// A 32-bit section with the bitmap's pixels, owned by the caller; null when it cannot be read.
HBITMAP CopyBitmap(HBITMAP bitmap)
{
    BITMAP bm{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height means rows from the top down. The section and GetDIBits share this header,
    // so their layouts match.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return nullptr;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy != nullptr &&
        GetDIBits(dc, bitmap, 0, static_cast<unsigned>(bm.bmHeight), bits, &info, DIB_RGB_COLORS) != bm.bmHeight) {
        DeleteObject(copy);
        copy = nullptr;
    }
    DeleteDC(dc);
    return copy;
}

// COM gives an object a single IUnknown pointer, while its other interfaces may have other
// addresses. The result is for comparison only: its reference is already given back. An object
// that refuses the query stands for itself.
IUnknown* Identity(IUnknown* object)
{
    IUnknown* self = nullptr;
    if (object == nullptr || object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)) != S_OK)
        return object;
    self->Release();
    return self;
}

}  // namespace

// Reads 32-bit pixels, packs them to RGB and has libpng write them to memory. A null or unreadable
// bitmap, a side over 32768 and a libpng error all give an empty vector, which callers take as no
// picture.
std::vector<uint8_t> EncodeBitmapPng(HBITMAP bitmap)
{
    BITMAP bm{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidth > 32768 || bm.bmHeight > 32768)
        return {};
    const int32_t width = bm.bmWidth, height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return {};
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<unsigned>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (rows != height) return {};
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // A pixel is 0x00RRGGBB as a number, so 0x00112233 becomes 0x11, 0x22, 0x33. The top byte
        // is dropped, so transparency is not kept.
        rgb[i * 3 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    // With a width of 10, row 2 begins at byte 60. The pointers aim into rgb, which must not be
    // resized while libpng uses them.
    for (int32_t y = 0; y < height; ++y)
        rowPointers[static_cast<size_t>(y)] = &rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return {};
    png_infop pngInfo = png_create_info_struct(png);
    if (pngInfo == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::vector<uint8_t> out;
    const bool ok = WritePng(png, pngInfo, &out, width, height, rowPointers.data());
    png_destroy_write_struct(&png, &pngInfo);
    if (!ok) out.clear();
    return out;
}

bool SendPngToXclip(const std::vector<uint8_t>& png)
{
    if (png.empty()) return false;
    const std::string command = FindOnPath("xclip");
    if (command.empty()) return false;
    int fds[2];
    // Close-on-exec keeps the write end out of xclip, which would otherwise hold its own input
    // open and not see it end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // xclip stays behind to serve the selection; it must not hold our output open.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string args[] = {command, "-selection", "clipboard", "-t", "image/png", "-i"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(),
                    nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return false;
    }
    // The parent has already closed its read end, so if xclip dies early the write fails and does
    // not block on a full pipe.
    const bool written = WriteAllQuietly(fds[1], png);
    ::close(fds[1]);
    // The write end has to be closed before this wait: xclip reads to the end of its input, and
    // both sides would wait for each other.
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return written && waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

HRESULT OleInitialize(void*) { return S_OK; }

void OleUninitialize()
{
    if (g_clipboard != nullptr) OleFlushClipboard();
}

HRESULT OleSetClipboard(IDataObject* data)
{
    // Taken before the old reference is released, so setting the object already held does not
    // destroy it.
    if (data != nullptr) data->AddRef();
    IDataObject* old = g_clipboard;
    g_clipboard = data;
    if (old != nullptr) old->Release();
    if (data != nullptr && g_wm.started && g_wm.backend) {
        const std::vector<uint8_t> png = OfferedPng(data);
        if (!png.empty()) g_wm.backend->SetClipboardPng(png);
    }
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = g_clipboard;
    if (g_clipboard == nullptr) return E_FAIL;
    g_clipboard->AddRef();
    return S_OK;
}

// A format that cannot be fetched, copied or stored is left out and the rest go on. Failing to
// create the transfer object leaves the old object in place.
HRESULT OleFlushClipboard()
{
    if (g_clipboard == nullptr) return S_OK;
    // The copy takes every format the object offers now, so the object itself may go.
    IDataObject* copy = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TransferObject, nullptr, CLSCTX_INPROC_SERVER, IID_IDataObject,
                                  reinterpret_cast<void**>(&copy));
    if (FAILED(hr)) return hr;
    IEnumFORMATETC* formats = nullptr;
    if (g_clipboard->EnumFormatEtc(DATADIR_GET, &formats) == S_OK && formats != nullptr) {
        FORMATETC f{};
        uint32_t got = 0;
        while (formats->Next(1, &f, &got) == S_OK && got == 1) {
            STGMEDIUM medium{};
            if (g_clipboard->GetData(&f, &medium) != S_OK) continue;
            // SetData wants both tymed values equal: an offer of TYMED_HGLOBAL | TYMED_ISTREAM (1
            // | 4 = 5) that arrives as global memory is stored as 1.
            f.tymed = medium.tymed;
            if (medium.pUnkForRelease != nullptr && medium.tymed != TYMED_HGLOBAL && medium.tymed != TYMED_ISTREAM &&
                medium.tymed != TYMED_ISTORAGE) {
                // A handle lent by its owner: a bitmap can be copied, anything else is left out.
                HBITMAP own = medium.tymed == TYMED_GDI ? CopyBitmap(medium.hBitmap)
                                                        : nullptr;
                // Comes after the copy, since the lender may destroy its handle now. It also
                // clears pUnkForRelease, so the refilled medium is owned outright.
                ReleaseStgMedium(&medium);
                if (own == nullptr) continue;
                medium.tymed = TYMED_GDI;
                medium.hBitmap = own;
            }
            // The 1 hands the medium over on success; on failure it is still ours to free.
            if (copy->SetData(&f, &medium, 1) != S_OK) ReleaseStgMedium(&medium);
        }
        formats->Release();
    }
    IDataObject* old = g_clipboard;
    g_clipboard = copy;
    old->Release();
    return S_OK;
}

// Compares plain pointers, so after a flush the object that was set is no longer current.
HRESULT OleIsCurrentClipboard(IDataObject* data)
{
    return data != nullptr && data == g_clipboard ? S_OK : S_FALSE;
}

// The caller may name the held object by another interface, hence Identity on both sides. The
// flush keeps the data and lets the object go.
void ForgetClipboardObject(IUnknown* object)
{
    if (g_clipboard != nullptr && Identity(g_clipboard) == Identity(object)) OleFlushClipboard();
}

// Each round drains the messages, asks the source whether to go on, gives feedback and sleeps
// until the next message.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t, uint32_t* effect)
{
    // Set before the argument check, so the caller reads DROPEFFECT_NONE on errors too; nothing
    // later changes it.
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    if (data == nullptr || source == nullptr || effect == nullptr) return E_INVALIDARG;
    // Messages dispatched below can run code that releases these objects, so the loop holds its
    // own references.
    data->AddRef();
    source->AddRef();
    HRESULT answer = S_OK;
    for (;;) {
        bool escape = false;
        bool quit = false;
        int32_t quitCode = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int32_t>(msg.wParam);
                break;
            }
            // Keys and the mouse belong to the drag while it lasts.
            if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
                if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
                continue;
            }
            if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                (msg.message >= kNonClientMouseFirst && msg.message <= kNonClientMouseLast))
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (quit) {
            // The quit message was taken off the queue above, so it is posted again for the
            // program's outer loop.
            PostQuitMessage(quitCode);
            answer = DRAGDROP_S_CANCEL;
            break;
        }
        // GetKeyState is negative while a key is down. The left button with Control gives 1 | 8 =
        // 9.
        uint32_t keys = 0;
        if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
        if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
        if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
        if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
        const HRESULT hr = source->QueryContinueDrag(escape ? 1 : 0, keys);
        if (hr == DRAGDROP_S_DROP || hr == DRAGDROP_S_CANCEL || FAILED(hr)) {
            // Nothing here accepts a drop, so a drop ends as a cancel would.
            answer = FAILED(hr) ? hr : DRAGDROP_S_CANCEL;
            if (hr == DRAGDROP_S_DROP) answer = DRAGDROP_S_DROP;
            break;
        }
        source->GiveFeedback(DROPEFFECT_NONE);
        WaitMessage();
    }
    source->Release();
    data->Release();
    return answer;
}

namespace test {
std::vector<uint8_t> DesktopClipboardPng()
{
    if (!g_wm.started || !g_wm.backend) return {};
    return g_wm.backend->ClipboardPng();
}
}  // namespace test

}  // namespace plat

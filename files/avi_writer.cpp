// AVI movies through the platform's AVI file layer and video compressors.
#include "files/avi_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/load_failure.h"
#include "document/preferences.h"
#include "framework/alert.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/offscreen_section.h"
#include "framework/port.h"
#include "framework/progress.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"
#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "views/scene_observer.h"

namespace {

// Used by Init for a quality below 0 or above 10000; the limits themselves are kept, so 0 stays 0
// and 10000 stays 10000.
constexpr int32_t kQualityWhenOutOfRange = 5000;

void ShowFramesRemaining(int32_t n)
{
    // The fixed text takes 18 characters and a 32-bit number at most 11, so with the ending zero
    // 48 bytes always suffice.
    char text[48];
    std::snprintf(text, sizeof text, "Frames Remaining: %ld", static_cast<long>(n));
    SetProgressSubText(text);
}

}  // namespace

// ---- The file ------------------------------------------------------------------------------

namespace {

// The message, then the system's reason on a line of its own when there is one.
std::string WithReason(const char* message, int error)
{
    // With an error the text reads like "An error occurred while opening the file.", a line break,
    // then "No such file or directory."; error 0 leaves the message alone.
    std::string text = message;
    if (error != 0)
        text += std::string("\n") + std::strerror(error) + ".";
    return text;
}

}  // namespace

int32_t V_AviFile::Init(int32_t dialogKind, uint32_t fileType, uint32_t creator, std::string_view filter,
                        std::string_view title)
{
    (void)V_FileStream::Init(dialogKind, fileType, creator, filter, title);
    status = 0;
    return 0;
}

int32_t V_AviFile::Open(int32_t mode)
{
    // Closing here also balances the earlier AVIFileInit before another one is made below.
    if (handle != nullptr)
        (void)Close();  // a second open must not lose the first handle
    std::string path = Folder();
    path += GetName();
    if (Extension()[0] != '\0') {
        path += '.';
        path += Extension();
    }
    const std::string host = plat::ResolvePath(path);
    // Each AVIFileInit is paired with one AVIFileExit: in the failure branch below when the open
    // fails, otherwise in Close.
    plat::AVIFileInit();
    const uint32_t how = mode == 1 ? plat::OF_WRITE | plat::OF_CREATE : plat::OF_READ;
    // Cleared so that a reason left by some earlier call is not shown as the cause of this
    // failure.
    errno = 0;
    // The empty name is tested first, so the AVI layer is not asked to open a bare folder; errno
    // is then still 0 and the alert carries no reason.
    if (GetName().empty() || plat::AVIFileOpen(&handle, host.c_str(), how, nullptr) != plat::AVIERR_OK) {
        const int error = errno;
        // A null handle marks the file as closed: a later Close returns early and does not call
        // AVIFileExit a second time.
        handle = nullptr;
        plat::AVIFileExit();
        (void)Alert(WithReason(kAviOpenMessage, error).c_str());
        status = -1;
        return status;
    }
    (void)SetPosition(0);
    return status;
}

int32_t V_AviFile::Close()
{
    // Nothing is open, so there is no AVIFileExit owed either; this makes a repeated Close, or
    // Destroy after Close, harmless.
    if (handle == nullptr)
        return status;
    errno = 0;
    const int32_t released = plat::AVIFileRelease(handle);
    // EIO stands in when the release failed without setting errno, so that a failed finish does
    // not leave a reason of 0.
    if (released != 0)
        systemError = errno != 0 ? errno : EIO;
    handle = nullptr;
    // An earlier failure is kept: with status -1 a successful release does not turn it back to 0.
    if (status == 0)
        status = released;
    plat::AVIFileExit();
    return status;
}

int32_t V_AviFile::Discard()
{
    // The handle is only marked here; Close still has to release it and balance AVIFileInit, so
    // the discard must come first.
    if (handle != nullptr)
        plat::AVIFileDiscard(handle);
    return Close();
}

void V_AviFile::Destroy()
{
    (void)Close();
    V_FileStream::Destroy();
}

// ---- The writer ----------------------------------------------------------------------------

int32_t V_AviWriter::Init(V_PrefTransfer* options, V_Stream* stream)
{
    if (status != 0)
        return status;
    // The cast gives null for a null stream or one of another class; that is caught below,
    // together with a file that has no handle.
    file = dynamic_cast<V_AviFile*>(stream);
    bitsPerPixel = 24;
    keyFrameEvery = 7;
    if (options == nullptr)
        return Fail(-1);
    rate = options->frameRate;
    handler = static_cast<uint32_t>(options->compressor);
    quality = options->quality < 0 || options->quality > 10000 ? kQualityWhenOutOfRange : options->quality;
    // Refused here because the rate is later cast to unsigned for the stream's dwRate, where -1
    // would become a huge rate.
    if (rate <= 0) {
        (void)Alert(kAviRateMessage);
        return Fail(-1);
    }
    // A file that did not open has already said so; without its handle there is nothing
    // to make a stream in.
    if (file == nullptr || file->Handle() == nullptr)
        return Fail(-1);
    plainStream = compressedStream = target = nullptr;
    imageSize = 0;
    frameIndex = 0;
    return 0;
}

void V_AviWriter::Destroy()
{
    // Covers an export that stopped before End. Both End and this method null what they release,
    // so calling one after the other does not dispose the offscreen twice.
    if (offscreen != nullptr)
        offscreen->Dispose();
    offscreen = nullptr;
    ReleaseStreams();
    GlobalFree(frameBuffer);
    frameBuffer = nullptr;
    file = nullptr;
    V_MovieWriter::Destroy();
}

int32_t V_AviWriter::Begin(const plat::Rect& rect, int32_t depth, int32_t frames)
{
    (void)depth;
    if (status != 0)
        return status;
    bounds = rect;
    frameCount = frames;
    bitsPerPixel = 24;
    // Widened before subtracting: a rectangle from -2000000000 to 2000000000 would overflow 32
    // bits.
    const int64_t width = int64_t{rect.right} - rect.left;
    const int64_t height = int64_t{rect.bottom} - rect.top;
    // In 64 bits, and before anything is made: a frame too big for the file's 32-bit
    // sizes is refused without trying to draw it.
    imageSize = (24 * width + 31) / 32 * 4 * height;
    // The header counts towards the limit as well, which is what lets WriteFrame cast imageSize to
    // 32 bits. A reversed or empty rectangle fails the tests on width and height.
    if (width < 1 || height < 1 || imageSize + int64_t{sizeof(plat::BITMAPINFOHEADER)} > INT32_MAX) {
        (void)Alert(kAviMemoryMessage);
        return Fail(-1);
    }
    offscreen = NewObject<V_Offscreen>();
    if (offscreen == nullptr || offscreen->Create(rect, -1, nullptr) != 0) {
        if (offscreen != nullptr)
            offscreen->Dispose();
        offscreen = nullptr;
        (void)Alert(kAviMemoryMessage);
        return Fail(-1);
    }
    // A picture port: the pane draws the frame alone, without its bars and overlays.
    (void)offscreen->SetKind(kPortPicture);
    frameBuffer = static_cast<uint8_t*>(
        GlobalAllocZeroed(static_cast<size_t>(imageSize) + sizeof(plat::BITMAPINFOHEADER)));
    // The offscreen made above stays in its field on this failure; End or Destroy disposes it.
    if (frameBuffer == nullptr) {
        (void)Alert(kAviMemoryMessage);
        return Fail(-1);
    }
    // The buffer starts with the header and the pixels follow directly, so both the fetch and the
    // write skip sizeof(BITMAPINFOHEADER). A positive height means the rows run from the bottom
    // up.
    auto* header = reinterpret_cast<plat::BITMAPINFOHEADER*>(frameBuffer);
    header->biSize = sizeof(plat::BITMAPINFOHEADER);
    header->biWidth = static_cast<int32_t>(width);
    header->biHeight = static_cast<int32_t>(height);
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = plat::BI_RGB;
    return 0;
}

bool V_AviWriter::FetchFrame()
{
    // Either is null before Begin succeeds and again after End.
    if (offscreen == nullptr || frameBuffer == nullptr)
        return false;
    auto* header = reinterpret_cast<plat::BITMAPINFOHEADER*>(frameBuffer);
    // Held until the function returns, so it covers the whole pixel fetch; when it could not be
    // taken, nothing is read.
    V_SectionOut out(*offscreen);
    if (!out.Taken())
        return false;
    // A 24-bit header has no colour table; the fetch writes none after it.
    const int got = plat::GetDIBits(out.DC(), offscreen->GetBitmap(), 0, static_cast<unsigned>(header->biHeight),
                                    frameBuffer + sizeof(plat::BITMAPINFOHEADER),
                                    reinterpret_cast<plat::BITMAPINFO*>(header), plat::DIB_RGB_COLORS);
    // GetDIBits answers the number of rows copied, so a partial fetch counts as a failure just
    // like 0.
    return got == header->biHeight;
}

int32_t V_AviWriter::WriteFrames(V_Pane* pane, V_SceneObserver* observer)
{
    if (status != 0)
        return status;
    if (pane == nullptr || observer == nullptr || offscreen == nullptr)
        return Fail(-1);
    // For 3 frames the text counts 3, 2, 1, 0 while the progress position goes 0, 1, 2, 3.
    ShowFramesRemaining(frameCount);
    (void)observer->GoToViewpoint(0);
    if (const int32_t drawn = pane->DrawInto(offscreen); drawn != 0)
        (void)Fail(drawn);
    // The stream is made only after viewpoint 0 is drawn, because CreateStream fetches that
    // picture to complete the format header.
    if (status == 0)
        CreateStream();
    SetProgressPosition(0);
    (void)StepProgress(0);
    if (status == 0)
        (void)WriteFrame(offscreen);
    // Viewpoint 0 is already written, so the loop starts at 1. Any failure sets the status and
    // ends it, yet the progress and stream clean-up below still run.
    for (int32_t i = 1; i < frameCount && status == 0; ++i) {
        ShowFramesRemaining(frameCount - i);
        (void)observer->GoToViewpoint(i);
        if (const int32_t drawn = pane->DrawInto(offscreen); drawn != 0)
            (void)Fail(drawn);
        if (status == 0)
            (void)WriteFrame(offscreen);
        SetProgressPosition(i);
        if (status == 0) {
            // A nonzero answer becomes the status, which ends the loop at its next test; the
            // frames already written stay in the stream.
            if (const int32_t cancelled = StepProgress(0); cancelled != 0)
                (void)Fail(cancelled);
        }
    }
    ShowFramesRemaining(0);
    SetProgressPosition(frameCount);
    (void)StepProgress(0);
    // The streams must go before the caller closes the file; that close is what finishes the
    // movie.
    ReleaseStreams();
    return status;
}

void V_AviWriter::CreateStream()
{
    if (status != 0 || file == nullptr || file->Handle() == nullptr)
        return (void)Fail(-1);
    const int64_t width = int64_t{bounds.right} - bounds.left;
    const int64_t height = int64_t{bounds.bottom} - bounds.top;
    plat::AVISTREAMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.fccType = plat::streamtypeVIDEO;
    info.fccHandler = 0;
    info.dwScale = 1;
    info.dwRate = static_cast<uint32_t>(rate);  // frames per second = rate / 1
    info.dwSuggestedBufferSize = static_cast<uint32_t>((24 * width * height + 7) / 8);
    info.rcFrame = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    int32_t code = plat::AVIFileCreateStream(file->Handle(), &plainStream, &info);
    if (code != plat::AVIERR_OK) {
        plainStream = nullptr;
        ReportError(code);
        return (void)Fail(-1);
    }
    // Frames go to the plain stream unless a compressor takes its place below; WriteFrame needs
    // only this pointer and does not care which one it is.
    target = plainStream;
    if (handler != 0) {
        plat::AVICOMPRESSOPTIONS options;
        std::memset(&options, 0, sizeof options);
        options.fccType = plat::streamtypeVIDEO;
        options.fccHandler = handler;
        options.dwKeyFrameEvery = static_cast<uint32_t>(keyFrameEvery);
        options.dwQuality = static_cast<uint32_t>(quality);
        options.dwFlags = plat::AVICOMPRESSF_VALID;
        // The compressed stream is built on top of the plain one, which therefore has to stay open
        // as long as it does.
        code = plat::AVIMakeCompressedStream(&compressedStream, plainStream, &options, nullptr);
        if (code != plat::AVIERR_OK) {
            compressedStream = nullptr;
            ReportError(code);
            // The plain stream exists already and is released here, leaving target null, so no
            // frame can be written uncompressed by mistake.
            ReleaseStreams();
            return (void)Fail(-1);
        }
        target = compressedStream;
    }
    // The fetch completes the header (image size) before it becomes the format.
    (void)FetchFrame();
    // The format is that of the frames handed in, uncompressed 24-bit, even when target compresses
    // them. The header alone is enough, as there is no colour table.
    code = plat::AVIStreamSetFormat(target, 0, frameBuffer, sizeof(plat::BITMAPINFOHEADER));
    if (code != plat::AVIERR_OK) {
        (void)Fail(-1);
        ReportError(code);
        ReleaseStreams();
    }
}

int32_t V_AviWriter::WriteFrame(V_Port* port)
{
    (void)port;  // the frame is always the writer's own offscreen
    if (status != 0)
        return status;
    // CreateStream leaves target null when it fails, and the buffer is null outside Begin and End.
    if (target == nullptr || frameBuffer == nullptr)
        return Fail(-1);
    const uint32_t flags = frameIndex % keyFrameEvery == 0 ? plat::AVIIF_KEYFRAME : 0;
    if (!FetchFrame()) {
        (void)Alert(kAviInterrogateMessage);
        return Fail(-1);  // the picture is unknown: it is not written
    }
    // One sample at position frameIndex, pixels only; the stream already has the header from
    // AVIStreamSetFormat.
    const int32_t code =
        plat::AVIStreamWrite(target, frameIndex, 1, frameBuffer + sizeof(plat::BITMAPINFOHEADER),
                             static_cast<int32_t>(imageSize), flags, nullptr, nullptr);
    if (code != plat::AVIERR_OK) {
        ReportError(code);
        return Fail(-1);
    }
    // Advanced only after a successful write, so sample numbers have no gaps and the key frame
    // spacing stays even.
    ++frameIndex;
    return 0;
}

int32_t V_AviWriter::End()
{
    // The streams are not touched here: WriteFrames has released them, and Destroy does so for an
    // export that never got that far.
    if (offscreen != nullptr)
        offscreen->Dispose();
    offscreen = nullptr;
    GlobalFree(frameBuffer);
    frameBuffer = nullptr;
    return status;
}

void V_AviWriter::ReleaseStreams()
{
    // The compressed stream goes first, since it feeds the plain one. target is only a second
    // pointer to one of them and is not released itself.
    if (compressedStream != nullptr)
        (void)plat::AVIStreamRelease(compressedStream);
    if (plainStream != nullptr)
        (void)plat::AVIStreamRelease(plainStream);
    compressedStream = plainStream = target = nullptr;
}

void V_AviWriter::ReportError(int32_t code) const
{
    if (code == 0)
        return;
    // Stands for any code not singled out below.
    const char* text = kAviUnexpectedMessage;
    if (code == plat::AVIERR_MEMORY)
        text = handler != 0 ? kAviMemoryCompressingMessage : kAviMemoryMessage;
    else if (code == plat::AVIERR_READONLY)
        text = kAviReadOnlyMessage;
    // The file refused the frames: the system says why (a full disk, most often).
    const int error = code == plat::AVIERR_FILEWRITE && file != nullptr ? plat::AVIFileError(file->Handle()) : 0;
    if (error != 0) {
        (void)Alert(LoadFailureText("Error in saving file \"%s.\"", file->GetFileName(), std::strerror(error)).c_str());
        return;
    }
    (void)Alert(text);
}

V_MovieWriter* MakeAviWriter() { return NewObject<V_AviWriter>(); }

// ---- Compressors ---------------------------------------------------------------------------

int32_t ListCompressors(V_Array* list, uint32_t type)
{
    if (list == nullptr)
        return 0;
    (void)list->SetCount(0);
    plat::ICINFO found;
    for (uint32_t i = 0; plat::ICInfo(type, i, &found); ++i) {
        plat::HIC hic = plat::ICOpen(found.fccType, found.fccHandler, plat::ICMODE_QUERY);
        if (hic == nullptr)
            continue;
        // Zeroed so that whatever the driver does not fill in reads as 0 or as an empty text.
        V_CompressorEntry entry;
        std::memset(&entry, 0, sizeof entry);
        (void)plat::ICGetInfo(hic, &entry.info, sizeof entry.info);
        (void)plat::ICClose(hic);
        // Only a starting value, meaning the compressor opened; CheckCompressorsForSize replaces
        // it with a real answer for a frame size.
        entry.usable = 1;
        if (list->Append(&entry) < 0)
            break;
    }
    return list->Count();
}

int32_t CheckCompressorsForSize(V_Array* list, const plat::Rect& rect, int32_t bits)
{
    if (list == nullptr)
        return 0;
    // Palette sizes: 1 bit gives 2 colours, 4 give 16, 8 give 256. Other depths, such as 24, have
    // no table and need only the header.
    const int32_t colours = bits == 1 || bits == 4 || bits == 8 ? 1 << bits : 0;
    auto* header = static_cast<plat::BITMAPINFOHEADER*>(
        GlobalAllocZeroed(sizeof(plat::BITMAPINFOHEADER) + sizeof(plat::RGBQUAD) * static_cast<size_t>(colours)));
    if (header == nullptr)
        return -1;
    header->biSize = sizeof(plat::BITMAPINFOHEADER);
    header->biWidth = rect.right - rect.left;
    header->biHeight = rect.bottom - rect.top;
    header->biPlanes = 1;
    header->biBitCount = static_cast<uint16_t>(bits);
    header->biCompression = plat::BI_RGB;

    int32_t changed = 0;
    // The entries are changed in place through this pointer, so the lock has to last for the whole
    // loop.
    V_ArrayLock lock(*list);
    auto* entries = static_cast<V_CompressorEntry*>(lock.Data());
    for (int32_t i = 0; entries != nullptr && i < list->Count(); ++i) {
        V_CompressorEntry& e = entries[i];
        plat::HIC hic = plat::ICOpen(e.info.fccType, e.info.fccHandler, plat::ICMODE_QUERY);
        int32_t usable = 0;
        if (hic != nullptr && e.info.fccType == plat::ICTYPE_VIDEO) {
            // The last argument would be an output format; 0 asks only whether the compressor
            // accepts this input.
            usable = plat::ICSendMessage(hic, plat::ICM_COMPRESS_QUERY, reinterpret_cast<uintptr_t>(header), 0) ==
                             plat::ICERR_OK
                         ? 1
                         : 0;
            if (usable != e.usable)
                changed = 1;
        } else {
            // Counted even if the flag was already 0, so a list with such an entry answers 1 on
            // every call.
            changed = 1;
        }
        if (hic != nullptr)
            (void)plat::ICClose(hic);
        e.usable = usable;
    }
    GlobalFree(header);
    return changed;
}

int32_t CompressorDefaultQuality(const V_CompressorEntry* entry)
{
    if (entry == nullptr)
        return -1;
    plat::HIC hic = plat::ICOpen(entry->info.fccType, entry->info.fccHandler, plat::ICMODE_QUERY);
    if (hic == nullptr)
        return -1;
    int32_t result = -1;
    // Only a video compressor that declares quality support is asked; for the others the result
    // stays -1.
    if (entry->info.fccType == plat::ICTYPE_VIDEO && (entry->info.dwFlags & plat::VIDCF_QUALITY) != 0) {
        uint32_t value = 0;
        if (plat::ICSendMessage(hic, plat::ICM_GETDEFAULTQUALITY, reinterpret_cast<uintptr_t>(&value), 0) ==
                plat::ICERR_OK &&
            value <= 10000)
            result = static_cast<int32_t>(value);
    }
    (void)plat::ICClose(hic);
    return result;
}

int32_t CompressorDescription(const V_CompressorEntry* entry, char* buffer, int32_t size)
{
    if (entry == nullptr || buffer == nullptr || size <= 0)
        return -1;
    const char16_t* text = entry->info.szDescription;
    // The length of the array in characters, which bounds the loop if the description has no
    // ending zero.
    constexpr int32_t kCapacity = sizeof entry->info.szDescription / sizeof(char16_t);
    int32_t n = 0;
    for (int32_t i = 0; i < kCapacity && text[i] != 0; ++i) {
        // Keeps one byte for the ending zero: with size 4, "abc" fits, while "abcd" answers -1 at
        // its fourth character and leaves the buffer unterminated.
        if (n + 1 >= size)
            return -1;
        const int32_t byte = plat::UnicodeToCodePage(text[i]);  // a lone surrogate half has no byte
        buffer[n++] = static_cast<char>(byte < 0 ? '?' : byte);
    }
    buffer[n] = '\0';
    return 0;
}

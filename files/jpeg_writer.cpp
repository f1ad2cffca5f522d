// The JPEG writer: libjpeg-turbo's compressor fed row by row from an offscreen, its bytes
// sent to the program's stream by a destination manager of our own.
#include "files/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "framework/alert.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/bitmap.h"

struct JpegErrorBlock {
    jpeg_error_mgr manager;  // first: the library's err pointer is the block's address
    std::jmp_buf jump;
};

namespace {

constexpr const char* kJpegMemoryMessage = "There is not enough memory allocated to complete this operation.";
constexpr const char* kJpegInterrogateMessage = "Cannot interrogate the driver for bitmap data.  Cannot write bitmap %s";

// The library's buffered output, emptied into the stream.
constexpr size_t kDestinationBytes = 4096;

struct StreamDestination {
    jpeg_destination_mgr manager;  // first, as the library sees it
    V_Stream* stream;
    JOCTET* buffer;
};

// Writes `count` bytes; anything short of all of them (no progress included) is the
// library's file write error.
void Flush(j_compress_ptr info, size_t count)
{
    auto* dest = reinterpret_cast<StreamDestination*>(info->dest);
    if (count == 0)
        return;
    if (JpegStreamWrite(dest->stream, dest->buffer, static_cast<int32_t>(count)) != static_cast<int32_t>(count))
        ERREXIT(info, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<StreamDestination*>(info->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kDestinationBytes));
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kDestinationBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<StreamDestination*>(info->dest);
    Flush(info, kDestinationBytes);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kDestinationBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<StreamDestination*>(info->dest);
    Flush(info, kDestinationBytes - dest->manager.free_in_buffer);
}

// The library's standard destination writes to a C runtime file; this one writes to the
// program's stream. Its memory comes from the compressor's own pool.
void JpegStreamDestination(j_compress_ptr info, V_Stream* stream)
{
    if (info->dest == nullptr)
        info->dest = static_cast<jpeg_destination_mgr*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(StreamDestination)));
    auto* dest = reinterpret_cast<StreamDestination*>(info->dest);
    dest->manager.init_destination = InitDestination;
    dest->manager.empty_output_buffer = EmptyOutputBuffer;
    dest->manager.term_destination = TermDestination;
    dest->stream = stream;
    dest->buffer = nullptr;
}

void OutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    JpegShowMessage(text);
}

}  // namespace

// ---- The library's blocks ----------------------------------------------------------------

JpegErrorBlock* JpegNewErrorManager() { return static_cast<JpegErrorBlock*>(GlobalAllocZeroed(sizeof(JpegErrorBlock))); }

jpeg_compress_struct* JpegNewCompressStruct(JpegErrorBlock* errors)
{
    if (errors == nullptr)
        return nullptr;
    auto* info = static_cast<jpeg_compress_struct*>(GlobalAllocZeroed(sizeof(jpeg_compress_struct)));
    if (info == nullptr)
        return nullptr;
    // Zeroed, so that a creation that fails before the library clears it still leaves
    // an object jpeg_destroy_compress can take.
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = JpegErrorExit;
    errors->manager.output_message = OutputMessage;
    return info;
}

int32_t JpegCreateCompress(jpeg_compress_struct* info, int32_t width, int32_t height)
{
    if (info == nullptr)
        return 0;
    jpeg_create_compress(info);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    return 1;
}

void JpegFreeErrorManager(JpegErrorBlock* errors) { GlobalFree(errors); }

void JpegFreeCompressStruct(jpeg_compress_struct* info) { GlobalFree(info); }

void JpegErrorExit(jpeg_common_struct* info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrorBlock*>(info->err)->jump, 1);
}

void JpegShowMessage(const char* text) { (void)Alert(text); }

int32_t JpegStreamWrite(V_Stream* stream, const void* buffer, int32_t count)
{
    if (stream == nullptr || buffer == nullptr)
        return -1;
    const int32_t before = stream->Position();
    const int32_t result = stream->ReadWrite(const_cast<void*>(buffer), count);
    if (result < 0)
        return result;
    return stream->Position() - before;
}

std::jmp_buf& JpegJumpBuffer(JpegErrorBlock* errors) { return errors->jump; }

// ---- The writer ----------------------------------------------------------------------------

void V_JpegWriter::Init(V_Stream* output, V_Offscreen* source)
{
    stream = output;
    offscreen = source;
    resolution[0] = 72;
    resolution[1] = 72;
    resolution[2] = 1;
    resolution[3] = 1;
}

void V_JpegWriter::Free() { Destroy(); }

void V_JpegWriter::Destroy()
{
    ReleaseRows();
    stream = nullptr;
    offscreen = nullptr;
    V_StillWriter::Destroy();
}

// Every local is plain data: the library's error exit jumps back into this function from
// anywhere below the jump point, and what it leaves held is released by ReleaseRows.
int32_t V_JpegWriter::Write(int32_t depth, int32_t grey, int32_t compress)
{
    (void)depth, (void)grey, (void)compress;
    if (stream == nullptr || offscreen == nullptr)
        return -1;
    plat::Rect bounds;
    offscreen->GetBounds(bounds);
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;

    JpegErrorBlock* errors = JpegNewErrorManager();
    jpeg_compress_struct* info = JpegNewCompressStruct(errors);
    if (info == nullptr) {
        JpegFreeErrorManager(errors);
        return -1;
    }
    // Changed after the jump point and read after a jump: volatile keeps them in memory.
    volatile int32_t result = 0;
    volatile bool created = false;
    if (setjmp(JpegJumpBuffer(errors)) == 0) {
        // The flag is set before the call: a failure inside it leaves an object the
        // library can still destroy (its creation zeroes it first).
        created = true;
        (void)JpegCreateCompress(info, width, height);
        JpegStreamDestination(info, stream);
        jpeg_set_defaults(info);
        jpeg_start_compress(info, TRUE);
        if (WriteRows(info) == 0)
            jpeg_finish_compress(info);
        else
            result = -1;  // abandoned: finishing would only add the library's complaint
    } else {
        result = -1;
    }
    ReleaseRows();
    if (created)
        jpeg_destroy_compress(info);
    JpegFreeCompressStruct(info);
    JpegFreeErrorManager(errors);
    return result;
}

int32_t V_JpegWriter::WriteRows(jpeg_compress_struct* info)
{
    plat::Rect bounds;
    offscreen->GetBounds(bounds);
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    SetProgressRange(height);

    const size_t pitch = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    row = static_cast<uint8_t*>(GlobalAllocZeroed(pitch));
    if (row == nullptr) {
        (void)Alert(kJpegMemoryMessage);
        return -1;
    }
    // Header and its one-entry colour table (unused at 24 bits).
    union {
        plat::BITMAPINFO info;
        uint8_t bytes[sizeof(plat::BITMAPINFOHEADER) + sizeof(plat::RGBQUAD)];
    } header;
    std::memset(&header, 0, sizeof header);
    header.info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
    header.info.bmiHeader.biWidth = width;
    header.info.bmiHeader.biHeight = height;  // bottom-up: scanline height - 1 is the top
    header.info.bmiHeader.biPlanes = 1;
    header.info.bmiHeader.biBitCount = 24;
    header.info.bmiHeader.biCompression = plat::BI_RGB;

    // The bitmap comes out of its context while rows are read (the stock 1 x 1 bitmap
    // stands in).
    plat::Rect unused;
    rowsDC = offscreen->AcquireDC(unused);
    (void)offscreen->BeginDraw();
    drawing = 1;
    if (rowsDC != nullptr && offscreen->GetBitmap() != nullptr)
        heldBitmap = plat::SelectObject(rowsDC, plat::CreateBitmap(0, 0, 1, 1, nullptr));

    for (int32_t y = height - 1; y >= 0; --y) {
        const int got = heldBitmap != nullptr ? plat::GetDIBits(rowsDC, offscreen->GetBitmap(), static_cast<unsigned>(y),
                                                                1, row, &header.info, plat::DIB_RGB_COLORS)
                                              : 0;
        if (got != 1) {
            std::string text = kJpegInterrogateMessage;
            std::string name;
            if (stream->GetKind() == kStreamKindFile)
                name = static_cast<V_FileStream*>(stream)->GetFileName();
            text.replace(text.find("%s"), 2, name);
            ReleaseRows();
            (void)Alert(text.c_str());
            return -1;
        }
        // The fetched row holds blue, green, red; the library is given red, green, blue.
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + 3 * static_cast<size_t>(x);
            const uint8_t blue = p[0];
            p[0] = p[2];
            p[2] = blue;
        }
        JSAMPROW line = row;
        (void)jpeg_write_scanlines(info, &line, 1);
    }
    ReleaseRows();
    return 0;
}

void V_JpegWriter::ReleaseRows()
{
    if (heldBitmap != nullptr)
        plat::SelectObject(rowsDC, heldBitmap);
    heldBitmap = nullptr;
    if (drawing != 0 && offscreen != nullptr) {
        offscreen->EndDraw();
        offscreen->ReleaseDC(rowsDC);
    }
    drawing = 0;
    rowsDC = nullptr;
    GlobalFree(row);
    row = nullptr;
}

V_StillWriter* MakeJpegWriter(V_Stream* file, V_Offscreen* source)
{
    auto* writer = NewObject<V_JpegWriter>();
    if (writer != nullptr)
        writer->Init(file, source);
    return writer;
}

// Baseline JPEG pictures from an offscreen, through libjpeg-turbo: always 24-bit colour at
// the library's default settings (quality 75, YCbCr with its default sampling).
//
// The library reports errors by a jump out of whatever call failed: the jump lands in
// V_JpegWriter::Write, whose locals are plain data; what must be released after a jump
// (the row buffer, the offscreen's context) is held by the writer itself.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "framework/bmp_codec.h"
#include "plat/gdi.h"

class V_Offscreen;
class V_Stream;
struct jpeg_compress_struct;
struct jpeg_common_struct;
struct jpeg_error_mgr;

// The error block: the library's error manager followed by the jump buffer its error
// exit returns to.
struct JpegErrorBlock;

// Use: NewObject<V_JpegWriter>(), Init(stream, offscreen), Write, Free (or Destroy).
// Neither the stream nor the offscreen is owned; the picture goes to the stream from its
// position on.
class V_JpegWriter : public V_StillWriter {
public:
    // Binds both; the resolution record becomes 72, 72, 1, 1.
    void Init(V_Stream* output, V_Offscreen* source);
    // Forgets the stream and the offscreen and frees the writer.
    void Free();
    void Destroy() override;

    // The arguments are ignored: the picture is always 24-bit colour. 0, or -1 after the
    // message of what failed (none when memory for the library's blocks is short).
    // Whatever reached the stream stays there.
    [[nodiscard]] int32_t Write(int32_t depth, int32_t grey, int32_t compress) override;

    [[nodiscard]] const int32_t* Resolution() const { return resolution; }

protected:
    // Hands every row of the offscreen, top row first, to the library as red, green,
    // blue. 0, or -1 after its message (no memory for the row, a row that cannot be
    // fetched); the compression must then be abandoned.
    int32_t WriteRows(jpeg_compress_struct* info);
    // Puts back what WriteRows took (its row, the offscreen's context and bitmap); also
    // after the library jumped out of it.
    void ReleaseRows();

    V_Stream* stream = nullptr;        // not owned
    V_Offscreen* offscreen = nullptr;  // not owned
    int32_t resolution[4] = {0, 0, 0, 0};
    // Held by WriteRows while it runs.
    uint8_t* row = nullptr;
    plat::HDC rowsDC = nullptr;
    plat::HGDIOBJ heldBitmap = nullptr;
    int32_t drawing = 0;
};

// Null when memory is short.
[[nodiscard]] JpegErrorBlock* JpegNewErrorManager();
// Null for a null block or when memory is short. The new object's error manager is the
// block's, set up by the library and exiting through JpegErrorExit.
[[nodiscard]] jpeg_compress_struct* JpegNewCompressStruct(JpegErrorBlock* errors);
// Creates the library's compressor in `info` for a width x height RGB picture. 0 for a
// null object, else 1. May take the error exit.
int32_t JpegCreateCompress(jpeg_compress_struct* info, int32_t width, int32_t height);
// Both accept null.
void JpegFreeErrorManager(JpegErrorBlock* errors);
void JpegFreeCompressStruct(jpeg_compress_struct* info);
// The library's error exit: shows its message (output_message, which ends in
// JpegShowMessage), then jumps back to the block's jump buffer with 1. Never returns.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* info);
// The library's message output: the text in an OK alert.
void JpegShowMessage(const char* text);
// Writes count bytes to the stream: the bytes by which its position advanced, the
// stream's negative result, or -1 for a null stream or buffer.
[[nodiscard]] int32_t JpegStreamWrite(V_Stream* stream, const void* buffer, int32_t count);
// The library's jump buffer inside a block (for Write's jump point).
[[nodiscard]] std::jmp_buf& JpegJumpBuffer(JpegErrorBlock* errors);

// The writer the still exports make (installed as their hook): bound to the stream and
// the offscreen.
[[nodiscard]] V_StillWriter* MakeJpegWriter(V_Stream* file, V_Offscreen* source);

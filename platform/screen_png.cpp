// Writing the virtual screen as a PNG, for debugging and test failure reports.
#include "plat/file_layer.h"
#include "plat/screen.h"
#include "plat/window.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace plat {

namespace {
// libpng's output goes through the file layer; a short write is an error it reports.
void WriteThroughLayer(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (FileWrite(data, 1, length, file) != length)
        png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

// libpng reports errors by jumping back here; only trivial locals live in this frame.
bool WriteRows(png_structp png, png_infop info, FILE* raw, const Framebuffer& fb, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, raw, WriteThroughLayer, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(fb.width), static_cast<png_uint_32>(fb.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}
}  // namespace

bool SaveScreenPng(const std::string& path)
{
    const Framebuffer& fb = ScreenBuffer();
    if (fb.pixels == nullptr || fb.width <= 0 || fb.height <= 0) return false;
    // A new picture replaces an old one only when whole.
    FileReplacement file;
    if (file.Begin(path) != 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Rows are converted before the jump point so nothing with a destructor is live
    // across libpng's error return.
    std::vector<uint8_t> rgb(static_cast<size_t>(fb.width) * static_cast<size_t>(fb.height) * 3);
    for (int32_t y = 0; y < fb.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(fb.pixels) +
                                                            static_cast<size_t>(y) * static_cast<size_t>(fb.pitchBytes));
        uint8_t* out = &rgb[static_cast<size_t>(y) * static_cast<size_t>(fb.width) * 3];
        for (int32_t x = 0; x < fb.width; ++x) {
            out[x * 3 + 0] = static_cast<uint8_t>(row[x] >> 16);
            out[x * 3 + 1] = static_cast<uint8_t>(row[x] >> 8);
            out[x * 3 + 2] = static_cast<uint8_t>(row[x]);
        }
    }
    std::vector<png_bytep> rows(static_cast<size_t>(fb.height));
    for (int32_t y = 0; y < fb.height; ++y)
        rows[static_cast<size_t>(y)] = &rgb[static_cast<size_t>(y) * static_cast<size_t>(fb.width) * 3];
    const bool ok = WriteRows(png, info, file.File(), fb, rows.data());
    png_destroy_write_struct(&png, &info);
    return ok && file.Commit() == 0;
}

}  // namespace plat

// V_Pixmap: an offscreen without any GDI object. A zero-filled block of one byte per pixel
// holding colour-cube indices (framework/app_palette.h) with its own row table, read and
// written through the offscreen's virtual pixel and stream operations, so every copy,
// resampling and stored-image routine of V_Offscreen works on it unchanged. Texture images
// and the animated splash keep their pixels in pixmaps.
//
// Geometry: rows of the width rounded up to a multiple of 4 bytes, top row first; at least
// 1 x 1 pixels of block. A pixmap has no context: copies to and from it go through the
// resampling loop.
#pragma once

#include <cstdint>

#include "framework/offscreen.h"

class V_Pixmap : public V_Offscreen {
public:
    // A pixmap of the rectangle (bounds 0, 0, width, height) at `depth` bits (8 in every
    // use; one byte per pixel whatever the depth). 0, or -1 when the block cannot be had
    // (the previous block is gone then).
    [[nodiscard]] int32_t Create(const plat::Rect& rect, int32_t depth);
    // Create(rect, 8); the depth and colour table are not used.
    [[nodiscard]] int32_t Recreate(const plat::Rect& rect, int32_t depth,
                                   V_ColorList* table) override;
    // An 8-bit pixmap of the source's bounds holding the source's pixels one to one.
    // 0 or the error of Create.
    [[nodiscard]] int32_t CreateFromPort(V_Offscreen* source);
    void Dispose() override;

    [[nodiscard]] int32_t GetDepth() override { return depth; }
    void GetBounds(plat::Rect& out) override { out = bounds; }
    plat::HDC AcquireDC(plat::Rect& out) override;
    void ReleaseDC(plat::HDC) override {}
    int32_t BeginDraw() override { return Lock(); }
    void EndDraw() override { Unlock(); }

    [[nodiscard]] int32_t GetRowBytes() override { return rowBytes; }
    // The cube colour of the byte at (x, y); black outside the bounds.
    [[nodiscard]] RGB48 GetPixel(int32_t x, int32_t y) override;
    // The byte becomes the cube index of the colour; nothing outside the bounds.
    void SetPixel(int32_t x, int32_t y, const RGB48& color) override;
    [[nodiscard]] V_PixelLayout PixelLayout() override;
    [[nodiscard]] uint8_t** GetRowTable() override { return rowTable; }
    void ReleaseRowTable() override {}
    [[nodiscard]] uint8_t* GetBits() override { return pixelBlock; }
    [[nodiscard]] int32_t SerializeColorTable(V_Stream& stream, V_ColorList* table,
                                              int32_t depth) override;
    [[nodiscard]] int32_t SerializePixels(V_Stream& stream, V_ColorList* table,
                                          int32_t byteCount, int32_t rowBytes,
                                          int32_t firstRow, int32_t rowCount, int32_t flag,
                                          int32_t depth) override;
    // Count the drawing level; nothing else happens at any level.
    int32_t Lock() override { ++drawLevel; return 0; }
    void Unlock() override { --drawLevel; }
};

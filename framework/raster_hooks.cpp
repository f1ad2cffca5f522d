// The raster seam: the fill routine pair of the current target, the per-format registry
// the rasteriser fills at start-up, and the destination values of the current target.
#include "framework/raster_hooks.h"

// Holds the state that whoever sets the raster target shares with the code that draws into it.
// Registered routine pairs wait in a private table indexed by format; RasterFormatFor turns a
// pixel geometry into that index, and RasterRoutinesFor reads the pair back. Nothing here copies a
// pair into the two fill pointers, so registering alone leaves them unchanged.
FillPolygonInRegionProc gFillPolygonInRegion = nullptr;
FillPolygonProc gFillPolygon = nullptr;

int32_t gRasterWidth = 0;
int32_t gRasterHeight = 0;
int32_t gRasterRowBytes = 0;
uint8_t* gRasterBits = nullptr;
int32_t gRasterPlanes = 0;
int32_t gRasterBitsPerPixel = 0;
int32_t gRasterExtra[3] = {0, 0, 0};
int32_t gRasterPixelAccess = 0;
V_Array* gRasterRowArray = nullptr;
uint8_t** gRasterRowTable = nullptr;

namespace {

// Static storage starts every pair as null, so a format without registration reads back as two
// null pointers.
RasterRoutinePair sRoutines[kRasterFormatCount];

}  // namespace

void RegisterRasterRoutines(RasterFormat format, const RasterRoutinePair& pair)
{
    sRoutines[static_cast<int32_t>(format)] = pair;
}

// Answers a copy: a later registration does not change a pair already fetched.
RasterRoutinePair RasterRoutinesFor(RasterFormat format)
{
    return sRoutines[static_cast<int32_t>(format)];
}

int32_t CheckRasterRoutines(void (*report)(const char* name, const char* installer))
{
    // By RasterFormat's values.
    static const char* const kNames[kRasterFormatCount] = {
        "RasterRoutines(Planar4)", "RasterRoutines(Packed4)", "RasterRoutines(Bits8)",
        "RasterRoutines(Bits16)",  "RasterRoutines(Bits24)",  "RasterRoutines(Bits32)",
    };
    int32_t missing = 0;
    for (int32_t i = 0; i < kRasterFormatCount; ++i) {
        // A pair with just one routine set counts as missing too.
        if (sRoutines[i].inRegion != nullptr && sRoutines[i].plain != nullptr)
            continue;
        ++missing;
        if (report != nullptr)
            report(kNames[i], "the span rasteriser");
    }
    return missing;
}

bool RasterFormatFor(int32_t planes, int32_t bitsPerPixel, RasterFormat& out)
{
    switch (planes * bitsPerPixel) {
    case 4:
        out = planes == 4 ? RasterFormat::Planar4 : RasterFormat::Packed4;
        // The product 4 also arises from 2 planes of 2 bits: that answers false although out was
        // already written, so use out only after true.
        return planes == 4 || planes == 1;
    case 8: out = RasterFormat::Bits8; return true;
    case 16: out = RasterFormat::Bits16; return true;
    case 24: out = RasterFormat::Bits24; return true;
    case 32: out = RasterFormat::Bits32; return true;
    default: return false;
    }
}

// Drops the pointers without freeing anything; the fill pointers and the registry keep their
// values.
void ClearRasterDestination()
{
    gRasterWidth = 0;
    gRasterHeight = 0;
    gRasterRowBytes = 0;
    gRasterBits = nullptr;
    gRasterPlanes = 0;
    gRasterBitsPerPixel = 0;
    gRasterExtra[0] = gRasterExtra[1] = gRasterExtra[2] = 0;
    gRasterPixelAccess = 0;
    gRasterRowArray = nullptr;
    gRasterRowTable = nullptr;
}


// Running counts of the span writers, for benchmarks: a frame's figure is the difference
// across it. One add per span, cheap enough to leave in.
#pragma once

#include <cstdint>

// Pixels of solid, stippled and textured spans written since start-up (a stippled span
// counts its whole length; lines are not counted). Defined in span_raster.cpp.
extern int64_t gRasterSpanPixels;

// Running counts of the span writers, for benchmarks: a frame's figure is the difference
// across it. One add per span, cheap enough to leave in.
#pragma once

#include <cstdint>

// Pixels of solid, stippled and textured spans written since start-up (a stippled span
// counts its whole length; lines are not counted). Defined in span_raster.cpp.
extern int64_t gRasterSpanPixels;

// Filled polygons the drawing entries answered without drawing because their box lies
// outside the region's clip box (raster/polygon_pipeline.cpp), since start-up. Defined in
// polygon_pipeline.cpp.
extern int64_t gRasterPolygonsMissed;

// A benchmark's record of the spans written (row and column of the target, pixels), to
// time the plainest writing of the same pixels. Spans past `capacity` are counted only.
struct V_SpanRecord {
    int32_t row;
    int32_t x;
    int32_t count;
};
struct V_SpanLog {
    V_SpanRecord* records = nullptr;
    int64_t capacity = 0;
    int64_t count = 0;
};
// Null (the program's case): nothing is recorded. Defined in span_raster.cpp.
extern V_SpanLog* gRasterSpanLog;

inline void NoteSpanIn(V_SpanLog& log, int32_t row, int32_t x, int32_t count)
{
    if (log.count < log.capacity)
        log.records[log.count] = V_SpanRecord{row, x, count};
    ++log.count;
}

inline void NoteSpan(int32_t row, int32_t x, int32_t count)
{
    if (V_SpanLog* log = gRasterSpanLog)
        NoteSpanIn(*log, row, x, count);
}

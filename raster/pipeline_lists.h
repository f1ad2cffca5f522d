// The polygon pipeline's scratch lists: the process-wide V_Array lists that carry vertex
// data between its stages (preparation, clipping, the GDI path, picking), and the small
// records they hold. Every list is reused: a preparation or clip overwrites its output
// list, so a result is valid only until the next call that writes the same list. Lists
// only grow; their users check every growth.
//
// The lists exist between MakePipelineLists and FreePipelineLists, which the pipeline's
// start-up and exit call (raster/polygon_pipeline.h); null before and after.
#pragma once

#include <cstdint>
#include <span>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"
#include "raster/projected_vertex.h"

class V_ClipRegion;

// A texture pair: u, v in texels, 16.16.
struct TexturePair {
    Fixed u = 0;
    Fixed v = 0;
    friend constexpr bool operator==(const TexturePair&, const TexturePair&) = default;
};

// The vertex colour record of textured polygons is the 3-D pipeline's projected vertex
// (raster/projected_vertex.h), carried through as it stands.
using V_ColorRecord = V_ProjectedVertex;

using V_PointList = V_TypedArray<Point2>;
using V_TexturePairList = V_TypedArray<TexturePair>;
using V_ColorRecordList = V_TypedArray<V_ColorRecord>;
using V_EdgeFlagList = V_TypedArray<uint8_t>;
using V_VertexList = V_TypedArray<Point3>;

// ---- Scratch lists ---------------------------------------------------------------------------
extern V_PointList* gPipelinePoints;      // device points of the preparation routines
extern V_TexturePairList* gPipelineUVs;   // flipped texture pairs
extern V_ColorRecordList* gPipelineColors;  // colour records of textured polygons
extern V_PointList* gRectPoints;          // count 4, locked: corners of a rectangle region
extern V_PointList* gOutlinePoints;       // closed outline of the GDI path and the pick test
extern V_PointList* gViewClipA;           // ping-pong buffers of the integer view clip
extern V_PointList* gViewClipB;
extern V_PointList* gViewClipResult;      // its result
extern V_PointList* gClipPointsA;         // locked: 16.16 polygon clip / textured pairs
extern V_PointList* gClipPointsB;
extern V_EdgeFlagList* gClipFlagsA;       // locked: edge flags of the polygon clip
extern V_EdgeFlagList* gClipFlagsB;
extern V_VertexList* gClipVertsA;         // locked: vertices of the textured clip
extern V_VertexList* gClipVertsB;
// The unbounded region of drawing without a narrower one (plan views, projectors); made
// and deleted by the pipeline's start-up and exit, not by the two calls below.
extern V_ClipRegion* gDefaultClipRegion;

// Makes the lists above that do not exist yet (the locked ones locked); frees them all.
void MakePipelineLists();
void FreePipelineLists();

// Makes one list unless it exists (count elements, grow step, created locked or not), or
// frees it (unlocking a locked one); a list that cannot be made stays null. Also for the
// lists that are made on first use.
template <class List>
inline void MakeScratchList(List*& list, int32_t count, int32_t growStep, bool locked)
{
    if (list != nullptr)
        return;
    auto* made = NewObject<List>();
    if (made == nullptr)
        return;
    if (made->InitItems(count, growStep) != 0) {
        made->Destroy();
        return;
    }
    if (locked)
        (void)made->Lock();
    list = made;
}

template <class List>
inline void FreeScratchList(List*& list, bool locked)
{
    if (list == nullptr)
        return;
    if (locked)
        list->Unlock();
    list->Destroy();
    list = nullptr;
}

// Application start-up and shut-down: one more locked 8-byte point list, the rasteriser's.
void InitRasterScratch();
void ExitRasterScratch();
extern V_PointList* gRasterScratchPoints;

// The elements of a point list as a span; valid while nothing grows the list.
[[nodiscard]] inline std::span<const Point2> PointsOf(const V_Array* list)
{
    if (list == nullptr || list->Data() == nullptr || list->ElementSize() != static_cast<int32_t>(sizeof(Point2)))
        return {};
    return {static_cast<const Point2*>(list->Data()), static_cast<size_t>(list->Count())};
}

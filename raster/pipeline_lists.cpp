// The polygon pipeline's scratch lists.
#include "raster/pipeline_lists.h"

// Owns the pointers to the shared scratch lists and makes or frees them in two independent pairs
// of calls. Every pointer starts null, and that null is the only record of whether a list exists:
// making skips a list already there, freeing skips one that is not. No call reports failure, so a
// list's user has to test its pointer.
V_PointList* gPipelinePoints = nullptr;
V_TexturePairList* gPipelineUVs = nullptr;
V_ColorRecordList* gPipelineColors = nullptr;
V_PointList* gRectPoints = nullptr;
V_PointList* gOutlinePoints = nullptr;
V_PointList* gViewClipA = nullptr;
V_PointList* gViewClipB = nullptr;
V_PointList* gViewClipResult = nullptr;
V_PointList* gClipPointsA = nullptr;
V_PointList* gClipPointsB = nullptr;
V_EdgeFlagList* gClipFlagsA = nullptr;
V_EdgeFlagList* gClipFlagsB = nullptr;
V_VertexList* gClipVertsA = nullptr;
V_VertexList* gClipVertsB = nullptr;
V_ClipRegion* gDefaultClipRegion = nullptr;
V_PointList* gRasterScratchPoints = nullptr;

// In the pipeline's start-up order; the locked ones are unlocked, resized
// and relocked by the clippers when they must grow.
void MakePipelineLists()
{
    // A list that cannot be made does not stop the later ones, and a repeated call retries just
    // those still null.
    MakeScratchList(gViewClipResult, 0, 8, false);
    MakeScratchList(gClipPointsA, 0, 8, true);
    MakeScratchList(gClipPointsB, 0, 8, true);
    MakeScratchList(gClipFlagsA, 0, 8, true);
    MakeScratchList(gClipFlagsB, 0, 8, true);
    MakeScratchList(gClipVertsA, 0, 8, true);
    MakeScratchList(gClipVertsB, 0, 8, true);
    // Starts with four elements, one per corner, where the others start at 0.
    MakeScratchList(gRectPoints, 4, 8, true);
    MakeScratchList(gPipelinePoints, 0, 8, false);
    MakeScratchList(gPipelineUVs, 0, 8, false);
    MakeScratchList(gPipelineColors, 0, 8, false);
    MakeScratchList(gViewClipA, 0, 8, false);
    MakeScratchList(gViewClipB, 0, 8, false);
    MakeScratchList(gOutlinePoints, 0, 8, false);
}

void FreePipelineLists()
{
    // Each flag must equal the one given in MakePipelineLists, so that Unlock runs exactly for the
    // lists that were locked.
    FreeScratchList(gViewClipResult, false);
    FreeScratchList(gClipPointsA, true);
    FreeScratchList(gClipPointsB, true);
    FreeScratchList(gClipFlagsA, true);
    FreeScratchList(gClipFlagsB, true);
    FreeScratchList(gClipVertsA, true);
    FreeScratchList(gClipVertsB, true);
    FreeScratchList(gRectPoints, true);
    FreeScratchList(gPipelinePoints, false);
    FreeScratchList(gPipelineUVs, false);
    FreeScratchList(gPipelineColors, false);
    FreeScratchList(gViewClipA, false);
    FreeScratchList(gViewClipB, false);
    FreeScratchList(gOutlinePoints, false);
}

void InitRasterScratch() { MakeScratchList(gRasterScratchPoints, 0, 8, true); }

// Resets the pointer to null, so InitRasterScratch can make the list again.
void ExitRasterScratch() { FreeScratchList(gRasterScratchPoints, true); }

// Where a walk-view frame's time goes, for the walk view's benchmark (bench/views): the
// traversal times its stages into the record gWalkFrameStats points at. Null, the
// program's case, times nothing (one test per stage).
#pragma once

#include <chrono>
#include <cstdint>

struct V_WalkFrameStats {
    int64_t turnNs = 0;       // billboards turned to the eye (the scene's SetAngles)
    int64_t transformNs = 0;  // view transform and projection of the pieces that pass the sphere test
    int64_t setupNs = 0;      // face set-up: facing and clipping against the view planes
    int64_t rasterNs = 0;     // raster calls: clipping to the region, spans and textures
    int64_t piecesTested = 0;  // sphere tests
    int64_t piecesShown = 0;   // pieces that passed them with faces left to draw
    int64_t rasterCalls = 0;   // polygons handed to raster/
};

// Set by the benchmark around the frames it breaks down; read and cleared by it alone.
extern V_WalkFrameStats* gWalkFrameStats;

// Adds the time of its scope to one field of gWalkFrameStats, when that is set.
class V_WalkStageTimer {
public:
    explicit V_WalkStageTimer(int64_t V_WalkFrameStats::*field)
        : field_(gWalkFrameStats != nullptr ? field : nullptr)
    {
        if (field_ != nullptr)
            start_ = std::chrono::steady_clock::now();
    }
    ~V_WalkStageTimer()
    {
        if (field_ != nullptr && gWalkFrameStats != nullptr)
            gWalkFrameStats->*field_ +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }
    V_WalkStageTimer(const V_WalkStageTimer&) = delete;
    V_WalkStageTimer& operator=(const V_WalkStageTimer&) = delete;

private:
    int64_t V_WalkFrameStats::*field_;
    std::chrono::steady_clock::time_point start_{};
};

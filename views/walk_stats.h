// Where a walk-view frame's time goes, for the walk view's benchmark (bench/views): the
// traversal times its stages into the record gWalkFrameStats points at. Null, the
// program's case, times nothing (one test per stage).
#pragma once

#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

struct V_WalkFrameStats {
    int64_t turnNs = 0;       // billboards turned to the eye (TurnAboutVertical)
    int64_t transformNs = 0;  // view transform and projection of the pieces that pass the sphere test
    int64_t setupNs = 0;      // face set-up: facing and clipping against the view planes
    int64_t rasterNs = 0;     // raster calls: clipping to the region, spans and textures
    int64_t piecesTested = 0;  // sphere tests
    int64_t piecesShown = 0;   // pieces that passed them with faces left to draw
    int64_t rasterCalls = 0;   // polygons handed to raster/
    int64_t facesFlat = 0;     // plain faces passed over: all their points on one screen row or column
    int64_t piecesMissed = 0;  // shown pieces passed over in a list drawn through a region their bounds miss
    int64_t piecesOffView = 0;  // pieces the sphere let through, left out before set-up: their box lies beyond the view
    int64_t piecesFromRecord = 0;  // pieces shown whose faces were set up from their render records
    int64_t piecesFromListed = 0;  // pieces drawn plain from their list's records, the piece left unread
    int64_t cardsFromRecords = 0;  // cards their list's records left out unread (hidden kind, or beyond the view)
};

// Set by the benchmark around the frames it breaks down; read and cleared by it alone.
extern V_WalkFrameStats* gWalkFrameStats;

// The stage clock: a frame times some 20,000 stages, one per polygon handed to raster/,
// and what reading the clock costs lands between the stages, in the traversal's share.
// The processor's time-stamp counter reads in a few nanoseconds where the system clock
// takes tens; elsewhere the steady clock in nanoseconds.
[[nodiscard]] inline int64_t WalkStageTicks()
{
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<int64_t>(__rdtsc());
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}
// Nanoseconds per tick, measured against the steady clock on the first call (some 20 ms).
[[nodiscard]] double WalkStageNsPerTick();

// Adds the time of its scope to one field of gWalkFrameStats, when that is set.
class V_WalkStageTimer {
public:
    explicit V_WalkStageTimer(int64_t V_WalkFrameStats::*field)
        : field_(gWalkFrameStats != nullptr ? field : nullptr)
    {
        if (field_ != nullptr) {
            nsPerTick_ = WalkStageNsPerTick();
            start_ = WalkStageTicks();
        }
    }
    ~V_WalkStageTimer()
    {
        if (field_ != nullptr && gWalkFrameStats != nullptr)
            gWalkFrameStats->*field_ += static_cast<int64_t>(static_cast<double>(WalkStageTicks() - start_) * nsPerTick_);
    }
    V_WalkStageTimer(const V_WalkStageTimer&) = delete;
    V_WalkStageTimer& operator=(const V_WalkStageTimer&) = delete;

private:
    int64_t V_WalkFrameStats::*field_;
    double nsPerTick_ = 1.0;
    int64_t start_ = 0;
};

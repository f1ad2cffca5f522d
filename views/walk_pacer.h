// V_WalkPacer: turns a held navigation control into motion by the clock, so that walking
// looks the same whether a frame takes 3 ms or 100 ms.
//
// A stretch of motion begins with a press (Begin) or, for hover steering, with the first
// step after a pause. Each Step takes the time since the previous one and the drive (which
// way and how hard each axis is pushed) and answers whole world units and whole 256ths of a
// turn, keeping the fractions for the next step; so the sum over a stretch depends on its
// length only, not on how it was cut into frames.
//
// The laws, for a drive factor f of 1 (the walk pane's zones and the navigation bar scale
// them):
//   - translation: a stretch starts with one pace (2.5 ft, times f when f < 1), then walks
//     at 4.5 ft/s for 1.5 s, then speeds up by 4 ft/s each second; never above 25 ft/s;
//   - rotation: 60 degrees a second; never above 180 degrees a second.
// Feet become world units through the units per foot that the caller gives (the world's
// own unit; an inch-unit world has 12).
#pragma once

#include <cstdint>

// How hard each axis is pushed; signs give the direction. 0 leaves an axis still.
struct V_WalkDrive {
    double forward = 0, side = 0, up = 0;
    double yaw = 0, pitch = 0, roll = 0;
    [[nodiscard]] bool Still() const
    {
        return forward == 0 && side == 0 && up == 0 && yaw == 0 && pitch == 0 && roll == 0;
    }
};

// One step: world-axis translation in whole units, turns in whole 256ths.
struct V_WalkStep {
    int32_t dx = 0, dy = 0, dz = 0;
    int32_t yaw = 0, pitch = 0, roll = 0;
    [[nodiscard]] bool Still() const { return dx == 0 && dy == 0 && dz == 0 && yaw == 0 && pitch == 0 && roll == 0; }
};

inline constexpr double kWalkPaceFeet = 2.5;
inline constexpr double kWalkFeetPerSecond = 4.5;
inline constexpr double kWalkSteadySeconds = 1.5;
inline constexpr double kWalkSpeedUpPerSecond = 4.0;
inline constexpr double kWalkTopFeetPerSecond = 25.0;
inline constexpr double kTurnDegreesPerSecond = 60.0;
inline constexpr double kTurnTopDegreesPerSecond = 180.0;

// Feet walked from the start of a stretch to `seconds`, without the first pace, for
// factor f >= 0.
[[nodiscard]] double WalkFeetAfter(double seconds, double f);

class V_WalkPacer {
public:
    // A stretch starts now: the next Step measures from nowMs and adds the first pace.
    void Begin(uint32_t nowMs);
    // The stretch ends: the next Step (or Begin) starts another.
    void End() { running_ = false; }
    [[nodiscard]] bool Running() const { return running_; }

    // The motion for the time since the last step. yaw256 is the observer's heading (forward
    // at heading 0 is +y, a quarter turn is -x), unitsPerFoot the world's scale. Without a
    // running stretch, one starts now. With maxGapMs > 0 a pause longer than that also
    // starts one (hover steering has no press to begin with). A still drive ends the
    // stretch: the next push starts again at a walk, with its pace.
    V_WalkStep Step(uint32_t nowMs, const V_WalkDrive& drive, int32_t yaw256, double unitsPerFoot,
                    uint32_t maxGapMs = 0);

private:
    bool running_ = false;
    bool paced_ = false;
    uint32_t startMs_ = 0;
    uint32_t lastMs_ = 0;
    // The fractions not yet taken: world units and 256ths.
    double x_ = 0, y_ = 0, z_ = 0, yaw_ = 0, pitch_ = 0, roll_ = 0;
};

class V_Observer;

// World units per foot for a unit of `metresPerUnit` (inches when it is not positive).
[[nodiscard]] double UnitsPerFoot(double metresPerUnit);
// The same for the world the observer walks (inches without one).
[[nodiscard]] double UnitsPerFootOf(const V_Observer* observer);

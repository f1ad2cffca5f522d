// The walk's laws of motion by the clock.
#include "views/walk_pacer.h"

#include <algorithm>
#include <cmath>

#include "scene/object3d.h"
#include "scene/scene.h"
#include "views/observer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFootMetres = 0.3048;
constexpr double kInchMetres = 0.0254;

// Whole parts out of an accumulator, the fraction kept (toward zero, so both directions
// behave alike).
int32_t TakeWhole(double& pending)
{
    // A sum of many small steps may fall a hair short of the whole it stands for.
    constexpr double kSlack = 1e-6;
    const double whole = std::trunc(pending + (pending < 0 ? -kSlack : kSlack));
    pending -= whole;
    return static_cast<int32_t>(whole);
}

// Signed distance for a signed factor.
double Signed(double magnitude, double factor) { return factor < 0 ? -magnitude : magnitude; }

}  // namespace

double UnitsPerFoot(double metresPerUnit)
{
    return kFootMetres / (metresPerUnit > 0 ? metresPerUnit : kInchMetres);
}

double UnitsPerFootOf(const V_Observer* observer)
{
    const V_Scene* scene = observer != nullptr ? observer->scene : nullptr;
    return UnitsPerFoot(scene != nullptr && scene->root != nullptr ? scene->root->UnitSizeMetres() : 0.0);
}

double WalkFeetAfter(double seconds, double f)
{
    if (seconds <= 0 || f <= 0)
        return 0;
    // The steady walk.
    const double steady = std::min(seconds, kWalkSteadySeconds);
    double feet = std::min(kWalkTopFeetPerSecond, f * kWalkFeetPerSecond) * steady;
    if (seconds <= kWalkSteadySeconds)
        return feet;
    // Speeding up: f (4.5 + 4 tau) until the top speed, then the top speed.
    const double after = seconds - kWalkSteadySeconds;
    const double start = f * kWalkFeetPerSecond;
    if (start >= kWalkTopFeetPerSecond)
        return feet + kWalkTopFeetPerSecond * after;
    const double toTop = (kWalkTopFeetPerSecond / f - kWalkFeetPerSecond) / kWalkSpeedUpPerSecond;
    const double rising = std::min(after, toTop);
    feet += f * (kWalkFeetPerSecond * rising + 0.5 * kWalkSpeedUpPerSecond * rising * rising);
    if (after > toTop)
        feet += kWalkTopFeetPerSecond * (after - toTop);
    return feet;
}

void V_WalkPacer::Begin(uint32_t nowMs)
{
    running_ = true;
    paced_ = false;
    startMs_ = lastMs_ = nowMs;
    x_ = y_ = z_ = yaw_ = pitch_ = roll_ = 0;
}

V_WalkStep V_WalkPacer::Step(uint32_t nowMs, const V_WalkDrive& drive, int32_t yaw256, double unitsPerFoot,
                             uint32_t maxGapMs)
{
    if (drive.Still()) {
        // Standing still ends the stretch; the clock keeps its place for a press's next step.
        if (running_)
            Begin(nowMs);
        paced_ = false;
        return V_WalkStep{};
    }
    if (!running_ || (maxGapMs > 0 && nowMs - lastMs_ > maxGapMs))
        Begin(nowMs);
    const double t0 = (lastMs_ - startMs_) / 1000.0;
    const double t1 = (nowMs - startMs_) / 1000.0;
    lastMs_ = nowMs;

    // Feet along each axis for this step.
    auto feet = [&](double factor) {
        const double f = std::abs(factor);
        double d = WalkFeetAfter(t1, f) - WalkFeetAfter(t0, f);
        if (!paced_ && f > 0)
            d += kWalkPaceFeet * std::min(f, 1.0);
        return Signed(d, factor);
    };
    const double forward = feet(drive.forward) * unitsPerFoot;
    const double side = feet(drive.side) * unitsPerFoot;
    const double up = feet(drive.up) * unitsPerFoot;
    if (drive.forward != 0 || drive.side != 0 || drive.up != 0)
        paced_ = true;

    auto turn = [&](double factor) {
        const double degreesPerSecond = std::min(kTurnTopDegreesPerSecond, std::abs(factor) * kTurnDegreesPerSecond);
        return Signed(degreesPerSecond * (t1 - t0) * 256.0 / 360.0, factor);
    };
    // Forward at heading 0 is +y; a quarter turn (64) faces -x; sideways is to the right.
    // The step goes the way the walker faces halfway through it (the turn's fraction not
    // yet taken counts), so a walk that turns draws the same curve in big and small steps.
    const double turnYaw = turn(drive.yaw);
    const double heading = (yaw256 + yaw_ + turnYaw / 2) * 2.0 * kPi / 256.0;
    const double s = std::sin(heading);
    const double c = std::cos(heading);
    x_ += -forward * s + side * c;
    y_ += forward * c + side * s;
    z_ += up;
    yaw_ += turnYaw;
    pitch_ += turn(drive.pitch);
    roll_ += turn(drive.roll);

    V_WalkStep step;
    step.dx = TakeWhole(x_);
    step.dy = TakeWhole(y_);
    step.dz = TakeWhole(z_);
    step.yaw = TakeWhole(yaw_);
    step.pitch = TakeWhole(pitch_);
    step.roll = TakeWhole(roll_);
    return step;
}

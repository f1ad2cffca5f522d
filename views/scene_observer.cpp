// The scene observer: the 16.16 pose beside the base's whole units, recording and playing
// viewpoints, the orbit of the navigation bar and the observer record.
#include "views/scene_observer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "framework/app_init.h"
#include "framework/list_item.h"
#include "framework/message_loop.h"
#include "framework/v_stream.h"
#include "plat/clock.h"
#include "plat/message.h"
#include "plat/window.h"
#include "scene/scene_results.h"
#include "views/views_hooks.h"

void (*gObserverBeepHook)(int32_t kind) = Beep;

namespace {

// Pi and 128.0 in 16.16: the factors of the record's angle conversion. Frozen: a change
// shifts every stored angle.
constexpr Fixed kRecordPi = 205887;
constexpr Fixed kRecordHalfTurn = 8388608;
// 1609 / 65536 approximates 2 pi / 256: GetPose's radians.
constexpr Fixed kTurnStepRadians = 1609;

constexpr int32_t kRecordVersion = 1;
constexpr int32_t kRecordHeaderBytes = 32;
constexpr int32_t kViewpointBytes = 24;

// The notification of a moved observer (type 5, code 1015).
constexpr int32_t kNotifyRedraw = 5;
constexpr int32_t kNotifyObserverMoved = 1015;

// Kinds of PollInput that end play and orbit: keys and mouse buttons.
constexpr int32_t kStopInput = 1 | 4;

// Frames a second of play and orbit when the document names no rate.
constexpr int32_t kDefaultPlayRate = 10;

// The longest sleep between looks at the input while a frame waits for its time.
constexpr uint32_t kFrameWaitSliceMs = 10;

// A whole key stroke or click waits, as PollInput tells it. PollInput looks only at input
// that came since the queue was last looked at, and painting a frame looks at the queue:
// what is waiting is asked for as well.
bool StopInputWaiting()
{
    return PollInput(kStopInput) != 0 || StrokeWaiting(kStopInput) != 0;
}

// Brings the display up to date: the paints that wait (the place a menu left, the views
// the last pose changed) are done now, and the screen shows them.
void PresentFrame()
{
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, plat::WM_PAINT, plat::WM_PAINT, plat::PM_REMOVE))
        plat::DispatchMessage(&m);
    plat::FlushScreen();
}

void PutBig32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}
void PutBig16(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    p[1] = static_cast<uint8_t>(v);
}
int32_t GetBig32(const uint8_t* p)
{
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}
int16_t GetBig16(const uint8_t* p)
{
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

// A position and angles (1/256 turn) as typed fields 107 and 108, the angles in radians.
void EncodePose(uint8_t* p, const V_Vector3& position, const V_Vector3& angles)
{
    PutBig32(p + 0, position.x);
    PutBig32(p + 4, position.y);
    PutBig32(p + 8, position.z);
    PutBig32(p + 12, TurnToRadians(angles.x));
    PutBig32(p + 16, TurnToRadians(angles.y));
    PutBig32(p + 20, TurnToRadians(angles.z));
}
// The angles come back in 1/256 turn, not yet rounded.
void DecodePose(const uint8_t* p, V_Vector3& position, V_Vector3& angles)
{
    position = V_Vector3{GetBig32(p + 0), GetBig32(p + 4), GetBig32(p + 8)};
    angles = V_Vector3{RadiansToTurn(GetBig32(p + 12)), RadiansToTurn(GetBig32(p + 16)),
                       RadiansToTurn(GetBig32(p + 20))};
}
// Whole units modulo 256, as the observer keeps its own: a stored angle of any size comes
// back as the turn it stands for, and survives the next save.
V_Vector3 RoundedAngles(const V_Vector3& a)
{
    auto turn = [](Fixed v) { return IntToFixed(FixedRound(v) & 255); };
    return V_Vector3{turn(a.x), turn(a.y), turn(a.z)};
}

// A transfer's answer as the record's: a short read is a body that ends early.
int32_t RecordResult(int32_t transfer)
{
    return transfer == kStreamShortRead ? kSceneBadBody : transfer;
}

V_ViewpointList* NewViewpointList()
{
    return NewEmptyList<V_ViewpointList>();
}

// Destroys every record of the list and empties it.
void FreeViewpoints(V_ViewpointList& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.Item(i)->Delete();
    (void)list.SetCount(0);
}

int16_t ClampAxis(double v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(v), -32768, 32767));
}

}  // namespace

Fixed TurnToRadians(Fixed turn)
{
    return gFixedDiv(gFixedMul(turn, kRecordPi), kRecordHalfTurn);
}

Fixed RadiansToTurn(Fixed radians)
{
    return gFixedDiv(gFixedMul(radians, kRecordHalfTurn), kRecordPi);
}

Fixed RoundFixedHalfUp(Fixed v)
{
    return IntToFixed(FixedRound(v));
}

// ---- V_Viewpoint -----------------------------------------------------------------------------

int32_t V_Viewpoint::Serialize(V_Stream& stream)
{
    std::array<uint8_t, kViewpointBytes> bytes{};
    if (stream.Mode() == kStreamWriting) {
        EncodePose(bytes.data(), position, angles);
        return stream.ReadWrite(bytes.data(), kViewpointBytes);
    }
    const int32_t result = stream.ReadWrite(bytes.data(), kViewpointBytes);
    if (result != 0)
        return RecordResult(result);
    V_Vector3 readAngles;
    DecodePose(bytes.data(), position, readAngles);
    angles = RoundedAngles(readAngles);
    return 0;
}

void V_Viewpoint::Clear()
{
    position = V_Vector3{};
    angles = V_Vector3{};
}

void V_Viewpoint::Set(Fixed px, Fixed py, Fixed pz, Fixed aRoll, Fixed aPitch, Fixed aYaw)
{
    position = V_Vector3{px, py, pz};
    angles = V_Vector3{aRoll, aPitch, aYaw};
}

void V_Viewpoint::Get(V_Vector3& outPosition, V_Vector3& outAngles) const
{
    outPosition = position;
    outAngles = angles;
}

void V_Viewpoint::CopyFrom(const V_Viewpoint& other)
{
    position = other.position;
    angles = other.angles;
}

// ---- V_SceneObserver: life -------------------------------------------------------------------

int32_t V_SceneObserver::Init(V_Scene* newScene)
{
    document = nullptr;
    recordMode = 0;
    viewpointIndex = 0;
    position = previousPosition = angles = previousAngles = V_Vector3{};
    const int32_t result = V_Observer::Init(newScene);
    if (result != 0)
        return result;
    viewpoints = NewViewpointList();
    return viewpoints != nullptr ? 0 : kArrayOutOfMemory;
}

void V_SceneObserver::Destroy()
{
    if (viewpoints != nullptr) {
        ClearViewpoints();
        viewpoints->Destroy();
        viewpoints = nullptr;
    }
    V_Observer::Destroy();
}

// ---- Pose ---------------------------------------------------------------------------------------

void V_SceneObserver::TakeBasePose()
{
    position = V_Vector3{IntToFixed(x), IntToFixed(y), IntToFixed(z)};
    angles = V_Vector3{IntToFixed(roll), IntToFixed(pitch), IntToFixed(yaw)};
}

void V_SceneObserver::SetPosition(int16_t newX, int16_t newY, int16_t newZ)
{
    previousPosition = position;
    position = V_Vector3{IntToFixed(newX), IntToFixed(newY), IntToFixed(newZ)};
    V_Observer::SetPosition(newX, newY, newZ);
}

void V_SceneObserver::SetPositionFixed(Fixed fx, Fixed fy, Fixed fz)
{
    SetPosition(static_cast<int16_t>(FixedRound(fx)), static_cast<int16_t>(FixedRound(fy)),
                static_cast<int16_t>(FixedRound(fz)));
}

void V_SceneObserver::SetAngles(int32_t newRoll, int32_t newPitch, int32_t newYaw)
{
    previousAngles = angles;
    // Kept modulo 256 like the base's, so the 16.16 copy never drifts from the pose drawn.
    angles = V_Vector3{IntToFixed(newRoll & 255), IntToFixed(newPitch & 255), IntToFixed(newYaw & 255)};
    V_Observer::SetAngles(newRoll, newPitch, newYaw);
}

void V_SceneObserver::SetAnglesRounded(Fixed aRoll, Fixed aPitch, Fixed aYaw)
{
    SetAngles(FixedRound(aRoll), FixedRound(aPitch), FixedRound(aYaw));
}

void V_SceneObserver::Level()
{
    previousAngles = angles;
    previousPosition = position;
    V_Observer::Level();
    angles = V_Vector3{IntToFixed(roll), IntToFixed(pitch), IntToFixed(yaw)};
}

void V_SceneObserver::Move(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw, int32_t turnPitch,
                           int32_t turnRoll)
{
    previousPosition = position;
    previousAngles = angles;
    V_Observer::Move(forward, sideways, up, turnYaw, turnPitch, turnRoll);
    TakeBasePose();
    RecordChange();
}

void V_SceneObserver::MoveWithCollision(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw,
                                        int32_t turnPitch, int32_t turnRoll)
{
    previousPosition = position;
    previousAngles = angles;
    V_Observer::MoveWithCollision(forward, sideways, up, turnYaw, turnPitch, turnRoll);
    TakeBasePose();
    RecordChange();
}

void V_SceneObserver::Shift(int32_t dx, int32_t dy, int32_t dz, int32_t turnYaw, int32_t turnPitch,
                            int32_t turnRoll, bool collide)
{
    previousPosition = position;
    previousAngles = angles;
    V_Observer::Shift(dx, dy, dz, turnYaw, turnPitch, turnRoll, collide);
    TakeBasePose();
    RecordChange();
}

void V_SceneObserver::SetPose(Fixed px, Fixed py, Fixed pz, Fixed aRoll, Fixed aPitch, Fixed aYaw)
{
    SetPositionFixed(px, py, pz);
    SetAnglesRounded(aRoll, aPitch, aYaw);
    RecordChange();
}

void V_SceneObserver::GetPose(V_Vector3& outPosition, V_Vector3& outAngles) const
{
    outPosition = position;
    outAngles = V_Vector3{gFixedMul(angles.x, kTurnStepRadians), gFixedMul(angles.y, kTurnStepRadians),
                          gFixedMul(angles.z, kTurnStepRadians)};
}

void V_SceneObserver::NotifyMoved()
{
    ControllerNotify(document, nullptr, kNotifyRedraw, kNotifyObserverMoved, 0);
}

// ---- Viewpoints --------------------------------------------------------------------------------

void V_SceneObserver::RecordViewpoint()
{
    if (viewpoints == nullptr || viewpoints->Count() >= kMaxViewpoints)
        return;
    auto* v = NewObject<V_Viewpoint>();
    if (v == nullptr)
        return;
    v->Clear();
    v->Set(position.x, position.y, position.z, angles.x, angles.y, angles.z);
    if (viewpoints->Append(&v) < 0)
        v->Delete();
}

void V_SceneObserver::RecordChange()
{
    if (recordMode == 0 || viewpoints == nullptr)
        return;
    const uint32_t now = plat::GetTickCount();
    if (recordFrames == 0 || viewpoints->Count() == 0) {
        recordStartMs = now;
        recordFrameMs = PlayFrameMs();
        RecordViewpoint();
        recordFrames = 1;
        return;
    }
    // A clock set back (it does not go back by itself) counts as no time.
    const int32_t elapsed = std::max<int32_t>(static_cast<int32_t>(now - recordStartMs), 0);
    const int32_t frame = elapsed / static_cast<int32_t>(std::max<uint32_t>(recordFrameMs, 1));
    if (frame < recordFrames) {
        // This moment's frame is the last one kept: it shows the pose its time ended with.
        V_Viewpoint* last = ViewpointAt(viewpoints->Count() - 1);
        last->Set(position.x, position.y, position.z, angles.x, angles.y, angles.z);
        return;
    }
    // The frames that passed without a change show the pose that held through them. A
    // full list takes no more, so a long pause costs no more than the list can hold.
    while (recordFrames < frame && viewpoints->Count() < kMaxViewpoints) {
        auto* held = NewObject<V_Viewpoint>();
        if (held == nullptr)
            break;
        held->Set(previousPosition.x, previousPosition.y, previousPosition.z, previousAngles.x, previousAngles.y,
                  previousAngles.z);
        if (viewpoints->Append(&held) < 0) {
            held->Delete();
            break;
        }
        ++recordFrames;
    }
    RecordViewpoint();
    recordFrames = frame + 1;
}

void V_SceneObserver::SetRecordMode(int32_t mode, int32_t clear)
{
    if (mode != 0 && recordMode == 0)
        recordFrames = 0;
    recordMode = static_cast<int16_t>(mode);
    if (clear == 1)
        ClearViewpoints();
}

void V_SceneObserver::ClearViewpoints()
{
    if (viewpoints != nullptr)
        FreeViewpoints(*viewpoints);
    recordFrames = 0;
}

int32_t V_SceneObserver::GoToViewpoint(int32_t n)
{
    const int32_t count = ViewpointCount();
    if (count == 0) {
        gObserverBeepHook(1);
        return 1;
    }
    int32_t answer = 0;
    const int32_t index = std::clamp(n, 0, count - 1);
    if (index != n)
        answer = 1;
    viewpointIndex = static_cast<int16_t>(index);
    const V_Viewpoint& v = *ViewpointAt(index);
    SetPose(v.position.x, v.position.y, v.position.z, v.angles.x, v.angles.y, v.angles.z);
    SetAnglesFixed(v.angles.x, v.angles.y, v.angles.z);
    if (answer == 1)
        gObserverBeepHook(1);
    return answer;
}

uint32_t V_SceneObserver::PlayFrameMs() const
{
    const int32_t rate = gPlayFrameRateHook != nullptr ? gPlayFrameRateHook(document) : 0;
    return 1000u / static_cast<uint32_t>(rate > 0 ? rate : kDefaultPlayRate);
}

bool V_SceneObserver::ShowFrameAndWait(uint32_t& due, uint32_t frameMs)
{
    NotifyMoved();
    PresentFrame();
    // Each pose stays on the screen for its frame's time, as in the exported movie; the
    // input is watched meanwhile. A frame that took longer to draw is not made up for.
    due += frameMs;
    for (;;) {
        if (StopInputWaiting())
            return false;
        const uint32_t now = plat::GetTickCount();
        if (static_cast<int32_t>(due - now) <= 0) {
            if (static_cast<int32_t>(now - due) > static_cast<int32_t>(frameMs))
                due = now;
            return true;
        }
        plat::Sleep(std::min(due - now, kFrameWaitSliceMs));
    }
}

void V_SceneObserver::PlayViewpoints()
{
    if (ViewpointCount() == 0)
        return;
    if (viewpointIndex >= ViewpointCount())
        viewpointIndex = 0;
    // The command came from a menu or a button: what they leave behind is painted first.
    PresentFrame();
    const uint32_t frameMs = PlayFrameMs();
    uint32_t due = plat::GetTickCount();
    for (;;) {
        // The count is read again each pass: nothing in the loop changes it, but a
        // notified controller might.
        for (int32_t i = viewpointIndex; i < ViewpointCount(); ++i) {
            viewpointIndex = static_cast<int16_t>(i);
            const V_Viewpoint& v = *ViewpointAt(i);
            SetPose(v.position.x, v.position.y, v.position.z, v.angles.x, v.angles.y, v.angles.z);
            if (!ShowFrameAndWait(due, frameMs))
                return;
        }
        viewpointIndex = 0;
        if (ViewpointCount() == 0)
            return;
    }
}

void V_SceneObserver::Orbit(int32_t step, int32_t elevation)
{
    OrbitAbout(0, 0, 0, step, elevation);
}

void V_SceneObserver::OrbitAbout(double cx, double cy, double cz, int32_t step, int32_t elevation)
{
    const int32_t stepAngle = step * 256 / 360;
    const int32_t orbitPitch = elevation * 256 / 360;
    int32_t heading = yaw;
    const double r = std::hypot(x - cx, y - cy);
    const double tilt = 2.0 * M_PI - orbitPitch * 2.0 * M_PI / 256.0;
    const auto orbitZ = static_cast<int16_t>(
        std::clamp<int64_t>(static_cast<int64_t>(std::clamp(cz + r * std::tan(tilt), -1e9, 1e9)), 1, 32767));
    PresentFrame();
    const uint32_t frameMs = PlayFrameMs();
    uint32_t due = plat::GetTickCount();
    for (;;) {
        heading = (heading + stepAngle) & 255;
        const double theta = heading * 2.0 * M_PI / 256.0 + 3.0 * M_PI / 2.0;
        // SetPosition and SetAngles record nothing: an orbit leaves the viewpoints alone.
        SetPosition(ClampAxis(cx + r * std::cos(theta)), ClampAxis(cy + r * std::sin(theta)), orbitZ);
        SetAngles(roll, orbitPitch, heading);
        if (!ShowFrameAndWait(due, frameMs))
            return;
    }
}

void V_SceneObserver::CopyViewpointRange(V_ViewpointList& list, int32_t first, int32_t last) const
{
    const int32_t count = ViewpointCount();
    if (count == 0)
        return;
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    const int32_t stepBy = first > last ? -1 : 1;
    for (int32_t i = first;; i += stepBy) {
        auto* copy = NewObject<V_Viewpoint>();
        if (copy == nullptr)
            return;
        copy->CopyFrom(*ViewpointAt(i));
        if (list.Append(&copy) < 0) {
            copy->Delete();
            return;
        }
        if (i == last)
            break;
    }
}

// ---- The observer record ---------------------------------------------------------------------

int32_t V_SceneObserver::Serialize(V_Stream& stream)
{
    std::array<uint8_t, kRecordHeaderBytes> header{};
    if (stream.Mode() == kStreamWriting) {
        PutBig16(header.data(), kRecordVersion);
        EncodePose(header.data() + 2, position, angles);
        PutBig16(header.data() + 26, focalLength);
        PutBig16(header.data() + 28, filmWidth);
        PutBig16(header.data() + 30, ViewpointCount());
        int32_t result = stream.ReadWrite(header.data(), kRecordHeaderBytes);
        for (int32_t i = 0; result == 0 && i < ViewpointCount(); ++i)
            result = ViewpointAt(i)->Serialize(stream);
        return result;
    }

    // Reading: the version alone first, so that a later version is skipped untouched.
    int32_t result = stream.ReadWrite(header.data(), 2);
    if (result != 0)
        return RecordResult(result);
    if (GetBig16(header.data()) >= 2)
        return 0;
    result = stream.ReadWrite(header.data() + 2, kRecordHeaderBytes - 2);
    if (result != 0)
        return RecordResult(result);
    const int32_t count = GetBig16(header.data() + 30);
    if (count < 0)
        return kSceneBadBody;
    // The whole list is read before anything is applied: a record cut short changes nothing.
    std::vector<uint8_t> entries(static_cast<size_t>(count) * kViewpointBytes);
    if (count > 0) {
        result = stream.ReadWrite(entries.data(), count * kViewpointBytes);
        if (result != 0)
            return RecordResult(result);
    }
    auto* fresh = NewViewpointList();
    if (fresh == nullptr)
        return kArrayOutOfMemory;
    for (int32_t i = 0; i < count; ++i) {
        auto* v = NewObject<V_Viewpoint>();
        if (v == nullptr || fresh->Append(&v) < 0) {
            if (v != nullptr)
                v->Delete();
            FreeViewpoints(*fresh);
            fresh->Destroy();
            return kArrayOutOfMemory;
        }
        V_Vector3 readAngles;
        DecodePose(entries.data() + static_cast<size_t>(i) * kViewpointBytes, v->position, readAngles);
        v->angles = RoundedAngles(readAngles);
    }

    V_Vector3 readPosition;
    V_Vector3 readAngles;
    DecodePose(header.data() + 2, readPosition, readAngles);
    position = readPosition;
    angles = readAngles;
    // Through SetLens so the divide tables follow; a value <= 0 keeps the lens.
    SetLens(GetBig16(header.data() + 26), GetBig16(header.data() + 28));
    SetPositionFixed(readPosition.x, readPosition.y, readPosition.z);
    SetAnglesRounded(readAngles.x, readAngles.y, readAngles.z);
    if (viewpoints != nullptr) {
        ClearViewpoints();
        viewpoints->Destroy();
    }
    viewpoints = fresh;
    recordFrames = 0;
    return 0;
}

// V_SceneObserver: the observer a scene document owns and the walk view, the navigation
// bar and the plan views move. Beside V_Observer's whole-unit pose it keeps a 16.16 copy of
// the pose, the pose before the last change and the recorded viewpoints: while recording,
// Move, MoveWithCollision, Shift and SetPose record the pose; SetPosition, SetAngles, Level
// and Orbit never do.
//
// A recording keeps one viewpoint per frame of the movie, by the clock, so that play and the
// movie export, which show one viewpoint per frame at the export's frame rate, go at the pace
// the walk was walked however fast the walk view drew it: the first change of a recording
// starts its clock and is frame 0; a later change falls in frame (time since then) / (frame
// time) and replaces the pose of that frame when it has one, or first fills the frames that
// passed without a change with the pose that held through them. The frame time is the
// export's when the recording starts. A list holds at most kMaxViewpoints, what the observer
// record can count.
//
// The observer record (the body of a document's 'VPRF' chunk), big-endian:
//   0   2        version, 1 (a record of version 2 or more is skipped whole)
//   2   12       position x, y, z, 16.16 (typed field 107)
//   14  12       roll, pitch, yaw in radians, 16.16 (typed field 108)
//   26  2        focal length, int16
//   28  2        film width, int16
//   30  2        viewpoint count n, int16
//   32  24 x n   per viewpoint: position (107), angles in radians (108)
// An angle a (1/256 turn, 16.16) is stored as FixedDiv(FixedMul(a, pi), 128.0) with pi the
// 16.16 value 205887: a quarter turn (64) is 00 01 92 1F. Reading turns it back and rounds
// it to whole units, halves up, modulo 256, so a save and a read give back the angle saved
// (the conversion alone reads a hair low and would shift it at every save).
//
// Play and orbit are modal: they run inside the current command and end when a key or a
// mouse button is waiting (PollInput kinds 1 and 4), tested after each frame.
//
// Life: NewObject<V_SceneObserver>(), Init(scene), ..., Destroy (frees the viewpoints).
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/vector3.h"
#include "views/observer.h"

class V_Controller;
class V_Stream;

// The beep of kind 1 that a refused GoToViewpoint sounds (framework Beep); tests replace it.
extern void (*gObserverBeepHook)(int32_t kind);

// A recorded pose: position (16.16 world units) and angles (16.16, 1/256 turn; roll,
// pitch, yaw). 28 bytes in the design; zero-filled when made.
class V_Viewpoint : public V_Object {
public:
    // The 24-byte viewpoint entry of the observer record: position (107), then the angles
    // in radians (108). Reading rounds the angles to whole units. Answers 0, a stream's
    // negative code, or kSceneBadBody for an entry that ends early (nothing stored).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    void Clear();
    void Set(Fixed px, Fixed py, Fixed pz, Fixed aRoll, Fixed aPitch, Fixed aYaw);
    void Get(V_Vector3& outPosition, V_Vector3& outAngles) const;
    void CopyFrom(const V_Viewpoint& other);
    // Frees the record.
    void Delete() { Destroy(); }

    V_Vector3 position{};
    V_Vector3 angles{};  // x roll, y pitch, z yaw

protected:
    ~V_Viewpoint() override = default;
};
// The list type of recorded viewpoints: pointers, element size 4 in the design, grow step 4.
using V_ViewpointList = V_TypedArray<V_Viewpoint*>;

// The most viewpoints a list holds: the observer record counts them in 16 bits, signed.
inline constexpr int32_t kMaxViewpoints = 32767;

class V_SceneObserver : public V_Observer {
public:
    // ---- Virtual operations, in slot order -------------------------------------------------
    // The observer record (see the top). Writing answers 0 or the stream's code. Reading:
    // version 2 or more: 0, nothing changes. Otherwise the whole record is read and
    // checked first; a record that ends early or holds a negative count answers
    // kSceneBadBody (a stream's negative code passes through) and changes nothing. A lens
    // value <= 0 keeps the current lens.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // 0, or kArrayOutOfMemory (Destroy is then safe).
    [[nodiscard]] int32_t Init(V_Scene* newScene) override;
    void Destroy() override;
    void SetPosition(int16_t newX, int16_t newY, int16_t newZ) override;
    void SetPositionFixed(Fixed fx, Fixed fy, Fixed fz) override;
    void SetAngles(int32_t newRoll, int32_t newPitch, int32_t newYaw) override;
    void Level() override;
    void Move(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw, int32_t turnPitch,
              int32_t turnRoll) override;
    void MoveWithCollision(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw, int32_t turnPitch,
                           int32_t turnRoll) override;
    // The base's world-axis step, kept as the pose and recorded as Move records.
    void Shift(int32_t dx, int32_t dy, int32_t dz, int32_t turnYaw, int32_t turnPitch, int32_t turnRoll,
               bool collide);
    // Circles the vertical axis through the origin at the current horizontal distance,
    // `step` degrees a frame, looking down at `elevation` degrees (the bar: 5, 345), until
    // input waits. x, y are clamped to 16 bits and z to 1..32767, as Move clamps.
    void Orbit(int32_t step, int32_t elevation) override;
    // The same round the vertical axis through (cx, cy), looking down at (cx, cy, cz): the
    // eye stays at its horizontal distance from the axis and rises to see the point at
    // `elevation`. Orbit is OrbitAbout(0, 0, 0, ...).
    void OrbitAbout(double cx, double cy, double cz, int32_t step, int32_t elevation);

    // ---- Pose -----------------------------------------------------------------------------
    // Whole units, rounded half up, then records when recording.
    void SetPose(Fixed px, Fixed py, Fixed pz, Fixed aRoll, Fixed aPitch, Fixed aYaw);
    // The 16.16 position, and the angles in radians (FixedMul(angle, 1609)).
    void GetPose(V_Vector3& outPosition, V_Vector3& outAngles) const;
    // The angles in radians (16.16), each divided by 128/pi (design_observer.cpp).
    void GetAngles(V_Vector3& out) const;
    // 16.16 angles rounded half up, then SetAngles.
    void SetAnglesRounded(Fixed aRoll, Fixed aPitch, Fixed aYaw);
    // The controller told of pose changes during play and orbit (notification 5, 1015).
    void SetDocument(V_Controller* controller) { document = controller; }

    // ---- Viewpoints -----------------------------------------------------------------------
    // Appends the current pose (nothing once the list holds kMaxViewpoints).
    void RecordViewpoint();
    // clear = 1 also empties the list. Starting a recording (mode 1) starts its clock again
    // at its first change.
    void SetRecordMode(int32_t mode, int32_t clear);
    void ClearViewpoints();
    // 0 when viewpoint n was reached as asked; 1 (with a beep) for an empty list, which
    // leaves the pose, or for an index clamped to the list.
    int32_t GoToViewpoint(int32_t n);
    // Plays the list from viewpointIndex in a loop until a key or button waits, one pose a
    // frame at framesPerSecond, each shown on the screen before the next.
    void PlayViewpoints();
    // Appends copies of viewpoints first..last (clamped; backward when first > last) to
    // `list`, which owns them. Nothing for an empty observer list.
    void CopyViewpointRange(V_ViewpointList& list, int32_t first, int32_t last) const;
    [[nodiscard]] int32_t ViewpointCount() const { return viewpoints != nullptr ? viewpoints->Count() : 0; }
    [[nodiscard]] V_Viewpoint* ViewpointAt(int32_t i) const { return viewpoints->Item(i); }

    // Fields after V_Observer's, in the design's order.
    V_Controller* document = nullptr;
    V_ViewpointList* viewpoints = nullptr;  // owned, with its records
    V_Vector3 position{};
    V_Vector3 previousPosition{};
    V_Vector3 angles{};          // x roll, y pitch, z yaw (1/256 turn, 16.16)
    V_Vector3 previousAngles{};
    int16_t recordMode = 0;
    int16_t viewpointIndex = 0;

protected:
    ~V_SceneObserver() override = default;
    // A change of pose while recording: kept by the clock (see the top). Nothing when not
    // recording.
    void RecordChange();

private:
    // The recording's clock: when its frame 0 was, the time of a frame, and how many of its
    // frames the list holds (0: no change recorded yet).
    uint32_t recordStartMs = 0;
    uint32_t recordFrameMs = 0;
    int32_t recordFrames = 0;

    // position and angles from the base's whole-unit pose.
    void TakeBasePose();
    void NotifyMoved();
    // Play's and orbit's frame: tells the views, shows the screen, waits until `due` plus
    // one frame of frameMs (moved on). False when a key or button waits: the loop stops.
    bool ShowFrameAndWait(uint32_t& due, uint32_t frameMs);
    // The time of one frame of play and orbit: the movie export's frame rate.
    [[nodiscard]] uint32_t PlayFrameMs() const;
};

// Angle conversions of the observer record (16.16): 1/256 turn to radians and back.
[[nodiscard]] Fixed TurnToRadians(Fixed turn);
[[nodiscard]] Fixed RadiansToTurn(Fixed radians);
// 16.16 rounded to whole units, halves up, kept in 16.16.
[[nodiscard]] Fixed RoundFixedHalfUp(Fixed v);

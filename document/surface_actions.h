// Undoable edits of surfaces and their features (domain 2) and of the ruler markers
// (domain 4). Each Apply performs its change and keeps what takes it back; Invert turns
// the action into its own inverse, so a group applied, reversed and applied again leaves
// the document as it was before the first apply.
//
// RegisterSurfaceActions fills the factory table of the undo groups with these classes
// (start-up calls it; calling it again is harmless).
#pragma once

#include <cstdint>
#include <vector>

#include "document/undo.h"
#include "document/undo_bytes.h"
#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "scene/vector3.h"

class V_GardenFeature;
class V_GardenSurface;
class V_RulerMark;
class V_Texture;

void RegisterSurfaceActions();

// ---- Domain 2: surfaces and their features ------------------------------------------------

// A surface's colour overrides, their flags and its colour word, kept by the colour
// actions on a surface side: a change can set an override flag, which only putting the
// whole state back takes away. `taken` is 0 until the first Apply; every later Apply
// swaps the surface's state with the kept one.
struct SurfaceColors {
    uint16_t taken = 0;
    uint16_t colorFlags = 0;
    RGB48 outside{};
    RGB48 inside{};
    uint16_t word = 0;
};

// The base: the surface and the feature (null for actions on the surface's own side),
// set together by AddTarget. Actions that need a feature answer -1 without one.
class V_SurfaceAction : public V_Action {
public:
    void Init() override;
    // Flips between the recorded and the inverse form, then InvertValues.
    [[nodiscard]] int32_t Invert() final;

    void SetTargets(void* surface, void* feature) override
    {
        target_ = surface;
        second_ = feature;
    }
    void GetTargets(V_GardenSurface*& surface, V_GardenFeature*& feature) const
    {
        surface = Surface();
        feature = Feature();
    }

protected:
    [[nodiscard]] V_GardenSurface* Surface() const { return static_cast<V_GardenSurface*>(target_); }
    [[nodiscard]] V_GardenFeature* Feature() const { return static_cast<V_GardenFeature*>(second_); }
    [[nodiscard]] virtual int32_t InvertValues() { return 0; }
    template <class T>
    T* CloneAs() const
    {
        T* copy = NewAction<T>();
        if (copy != nullptr) {
            *copy = *static_cast<const T*>(this);
            static_cast<V_SurfaceAction*>(copy)->ForgetOwned();
        }
        return copy;
    }
    virtual void ForgetOwned() {}

    bool reversed_ = false;  // the inverse form
};

// What a feature's shape edit overwrites: its placement and outline points. The inverse
// runs the opposite operation and then puts these back (16.16 turns and scales round).
class V_FeatureSnapshot {
public:
    void Take(const V_GardenFeature& feature);
    void Restore(V_GardenFeature& feature) const;

private:
    V_Vector3 position_{}, angles_{}, scale_{}, shear_{};
    std::vector<V_Point2> outline_;
    bool taken_ = false;
};

// 1 move, 6 insert, 7 delete, 8 drag handle, 9 drag point; other codes (17) answer -1.
class V_FeatureOutlineAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureOutlineAction>(); }
    void SetPoints(const V_Point2& oldPoint, const V_Point2& newPoint)
    {
        old_ = oldPoint;
        new_ = newPoint;
    }

protected:
    [[nodiscard]] int32_t InvertValues() override;
    // The change by code; -1 for codes the class does not handle.
    [[nodiscard]] virtual int32_t ApplyByCode(V_GardenFeature& feature);

    V_Point2 old_{};
    V_Point2 new_{};
    V_FeatureSnapshot before_{};
};

// 2 turns by the angle about the old point (face coordinates) as the Surface Editor shows
// the face: through the owner object's world scale and shear, so a feature of a stretched
// object turns as seen on it and is not skewed; 20 sets the angle.
class V_FeatureRotateAction : public V_FeatureOutlineAction {
public:
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureRotateAction>(); }
    void SetParams(Fixed savedAngle, Fixed angle)
    {
        saved_ = savedAngle;
        angle_ = angle;
    }

protected:
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] int32_t ApplyByCode(V_GardenFeature& feature) override;

private:
    Fixed saved_ = 0;
    Fixed angle_ = 0;
};

// 30 scales by two factors about the centre; 31 sets the scale and shear. A factor of 0
// is refused (-1) before anything changes.
class V_FeatureScaleAction : public V_FeatureOutlineAction {
public:
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureScaleAction>(); }
    void SetParams(Fixed sx, Fixed sy, const V_Point2& centre)
    {
        sx_ = sx;
        sy_ = sy;
        centre_ = centre;
    }

protected:
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] int32_t ApplyByCode(V_GardenFeature& feature) override;

private:
    Fixed sx_ = 0, sy_ = 0;
    V_Point2 centre_{};
};

// 3: the feature's colour (keeping its word), or the surface side's, swapped.
class V_FeatureColorAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureColorAction>(); }
    void SetColor(const RGB48& colour, int32_t side)
    {
        colour_ = colour;
        side_ = static_cast<int16_t>(side);
    }

private:
    RGB48 colour_{};
    int16_t side_ = 0;
    // On a surface side: the colours the last Apply replaced (see SurfaceColors).
    SurfaceColors held_{};
};

// 32: the colour word of the feature, or of the surface, swapped.
class V_FeatureColorWordAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureColorWordAction>(); }
    void SetValue(uint16_t word) { word_ = word; }

private:
    uint16_t word_ = 0;
    SurfaceColors held_{};
};

// 49: the texture of the feature swapped; or on the surface's side (0, 2, or 1 for both)
// the first apply sets it and keeps the surface's whole texture state (both overrides and
// their flags), which every later apply swaps with the surface's.
class V_FeatureTextureAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureTextureAction>(); }
    void SetTexture(V_Texture* texture, int32_t side)
    {
        texture_ = texture;
        side_ = static_cast<int16_t>(side);
    }

private:
    V_Texture* texture_ = nullptr;
    int16_t side_ = 0;
    V_Texture* keptOutside_ = nullptr;  // the surface's state before the last apply
    V_Texture* keptInside_ = nullptr;
    uint16_t keptFlags_ = 0;
    bool taken_ = false;
};

// 34: the feature moves to the stored side, at the end of its list; the inverse puts it
// back at its former place.
class V_FeatureSideAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureSideAction>(); }
    void SetValue(int32_t side) { side_ = static_cast<int16_t>(side); }

protected:
    int16_t side_ = 0;
    int32_t place_ = -1;  // the feature's index in the side it left
};

// 4 adds the feature to the stored side, 5 removes it; inverses. A removed feature is
// held by the action and destroyed by Release while it is out.
class V_AddFeatureAction : public V_FeatureSideAction {
public:
    void Release() override;
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_AddFeatureAction>(); }

protected:
    [[nodiscard]] int32_t InvertValues() override;
    void ForgetOwned() override { holds_ = false; }

private:
    bool holds_ = false;
};

// 33: the feature moves by the stored number of places in its side's list (clamped at the
// ends); the inverse returns it to its previous index.
class V_FeatureOrderAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureOrderAction>(); }
    void SetDelta(int32_t places) { delta_ = places; }

private:
    int32_t delta_ = 0;
    int32_t previous_ = -1;
};

// 15 hide, 26 show, 41 lock, 42 unlock (the previous flag byte put back exactly by the
// inverse); 45 and 46 the mark.
class V_FeatureFlagsAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureFlagsAction>(); }

protected:
    [[nodiscard]] int32_t InvertValues() override;

private:
    uint8_t previousFlags_ = 0;
    uint16_t previousMark_ = 0;
};

// 22: the outline style swapped with the feature's.
class V_FeatureOutlineStyleAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureOutlineStyleAction>(); }
    void SetValue(int32_t style) { style_ = static_cast<int16_t>(style); }

private:
    int16_t style_ = 0;
};

// 35 name, 36 data: the action's bytes swapped with the feature's name or data (an absent
// array comes back absent).
class V_FeatureDataAction : public V_BytesAction<V_SurfaceAction> {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneWithBytes<V_FeatureDataAction>(); }
};

// 47: the outline laid out as a circle of the stored count of points (at least 3, else
// refused); the replaced outline comes back exactly.
class V_FeatureSegmentsAction : public V_SurfaceAction {
public:
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FeatureSegmentsAction>(); }
    void SetValue(int32_t count) { count_ = static_cast<int16_t>(count); }

private:
    int16_t count_ = 0;
    std::vector<V_Point2> replaced_;
};

// ---- Domain 4: ruler markers --------------------------------------------------------------

// 21 moves the marker by `value` (16.16): which 1 its position, 2 its end, 3 both, other
// values nothing; inverse negates the value. 43 appends the marker to the list, 44 finds
// it there and removes it; they invert to each other. A 43 that undoes a 44 puts the
// marker back at the place the 44 took it from, so undo gives the list its old order.
// Apply answers 0 for every code.
// Ownership: after a 44 took its marker out of the list the action holds it; Release
// frees a marker only then (and only when the list does not hold it again), so a
// template, a recorded 44 never applied and a marker back in the list are never freed.
class V_RulerAction : public V_Action {
public:
    void Init() override;
    void Release() override;
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] int32_t Invert() override;
    [[nodiscard]] V_Action* Clone() override;
    // Domain 4 targets the marker; the second pointer is ignored.
    void SetTargets(void* target, void* second) override;

    void SetMarkerList(V_TypedArray<V_RulerMark*>* list) { markerList_ = list; }
    void SetMarker(V_RulerMark* marker) { target_ = marker; }
    [[nodiscard]] V_RulerMark* GetMarker() const { return static_cast<V_RulerMark*>(target_); }
    void SetValue(int32_t value) { value_ = value; }
    [[nodiscard]] int32_t GetValue() const { return value_; }
    // which: 1 position, 2 end, 3 both; axis and tag are kept for the ruler pane.
    void SetWhich(int32_t which, int32_t axis, int32_t tag)
    {
        which_ = static_cast<uint8_t>(which);
        axis_ = static_cast<uint8_t>(axis);
        tag_ = tag;
    }
    [[nodiscard]] int32_t GetWhich() const { return which_; }
    [[nodiscard]] int32_t GetAxis() const { return axis_; }
    [[nodiscard]] int32_t GetTag() const { return tag_; }

private:
    V_TypedArray<V_RulerMark*>* markerList_ = nullptr;  // the edit window's, not owned
    int32_t value_ = 0;                                 // 16.16
    int32_t tag_ = 0;
    uint8_t which_ = 0;
    uint8_t axis_ = 0;
    bool holdsMarker_ = false;  // this action's apply took the marker out (never cloned)
    int32_t takenFrom_ = -1;    // the list index a 44 removed the marker at; -1 none
};

// Garden surfaces and features: plan outlines of features, editor outlines and points,
// feature hit tests and rubber-band selection.
#include "scene/garden_surface.h"

#include "framework/offscreen.h"
#include "framework/plane_geometry.h"
#include "scene/object3d.h"
#include "scene/plan_outline.h"
#include "scene/scene_arrays.h"
#include "scene/scene_services.h"
#include "scene/transform.h"

namespace {

// The surface editor's outline operations (scene/scene_services.h).
const V_FeatureOutlineServices& Outline() { return FeatureOutlineServices(); }

// The presence of create stands for the editor's outline service as a whole. Entries such as
// destroy, getPlanView and the draw calls may still be null and are tested where they are used.
bool HaveOutlines() { return Outline().create != nullptr; }

// The empty-box start values of the bounds below.
constexpr V_Point2 kEmptyMin{gFixedMaxCoord, gFixedMaxCoord};
constexpr V_Point2 kEmptyMax{gFixedMinCoord, gFixedMinCoord};

// The four tests are independent, with no else, because the first point has to set both ends of
// the empty box: after (5, 7) alone, min and max are both (5, 7).
void Widen(V_Point2& min, V_Point2& max, const V_Point2& p)
{
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
}

V_TypedArray<V_Point2>* MakePoints()
{
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    // InitItems reports failure with a non-zero result. The half-made array is then destroyed and
    // null returned, so an owner of editPoints must be ready to find it null.
    if (points != nullptr && points->InitItems(0, 4) != 0) {
        points->Destroy();
        return nullptr;
    }
    return points;
}

// Maps face points (x, y) through F⁻¹ S F: S holds only the object's world scale and
// shear, F the face frame without its position. So the editor sees the face as it looks
// on the scaled and sheared object, in the face's own flat coordinates.
class EditorMapping {
public:
    // If either allocation fails, nothing is set up and Ok() returns false. Map dereferences both
    // transforms, so callers must test Ok() first. A null object or frame leaves the matching
    // transform as Init made it.
    EditorMapping(const V_Object3D* object, const V_Transform* frame)
    {
        s_ = NewObject<V_Transform>();
        f_ = NewObject<V_Transform>();
        if (s_ == nullptr || f_ == nullptr)
            return;
        s_->Init();
        f_->Init();
        if (object != nullptr && object->worldTransform != nullptr) {
            s_->SetScale(object->worldTransform->ScaleFactors());
            s_->SetShear(object->worldTransform->ShearFactors());
        }
        if (frame != nullptr)
            frame->CopyTo(*f_);
        // The position has to go, or S would scale it too and shift the result. With a frame at x
        // = 10, no rotation and scale 2, the point 3 would come out as (3 + 10) * 2 - 10 = 16
        // instead of 6.
        f_->SetPosition(V_Vector3{});
    }
    // Each pointer is tested alone, because the constructor may have obtained only one of the two.
    ~EditorMapping()
    {
        if (s_ != nullptr)
            s_->Destroy();
        if (f_ != nullptr)
            f_->Destroy();
    }
    // A copy would hold the same two transforms and destroy them a second time.
    EditorMapping(const EditorMapping&) = delete;
    EditorMapping& operator=(const EditorMapping&) = delete;
    [[nodiscard]] bool Ok() const { return s_ != nullptr && f_ != nullptr; }
    [[nodiscard]] V_Point2 Map(const V_Point2& p) const
    {
        // The point enters at depth 0, is turned into the object's axes, scaled there and turned
        // back; any depth that shear adds is dropped. If the face's x runs along the object's z
        // and the scale is (1, 1, 2), then (3, 4) becomes (6, 4), which scaling x and y directly
        // would miss.
        const V_Vector3 q = f_->ApplyInverse(s_->Apply(f_->Apply(V_Vector3{p.x, p.y, 0})));
        return V_Point2{q.x, q.y};
    }

private:
    V_Transform* s_ = nullptr;
    V_Transform* f_ = nullptr;
};

// Visits side 0, then 1, then 2, each in list order. The visitor must not add or remove features,
// since the index would then skip or repeat entries.
template <class F>
void ForEachFeature(const V_Surface& surface, F&& visit)
{
    for (int32_t side = 0; side < 3; ++side)
        for (int32_t i = 0; i < surface.FeatureCount(side); ++i)
            visit(static_cast<V_GardenFeature*>(surface.FeatureAt(side, i)));
}

}  // namespace

// ---- V_GardenSurface -----------------------------------------------------------------------------

void V_GardenSurface::AddFeature(V_Feature* feature, int32_t side)
{
    // The base class does the insertion and may refuse it. The owner test that follows tells
    // whether the feature really belongs to this surface before it gets an outline.
    V_Surface::AddFeature(feature, side);
    if (editOutline != nullptr && feature != nullptr && feature->owner == this) {
        auto* garden = static_cast<V_GardenFeature*>(feature);
        // The feature takes the view of the surface's own outline, so both are edited in the same
        // one. If the feature already has an outline, this call changes nothing, and only the side
        // and the points are renewed below.
        garden->CreateOutline(Outline().getPlanView != nullptr ? Outline().getPlanView(editOutline) : nullptr);
        garden->SetOutlineSide(side);
        // The new outline has no points of its own until they are mapped: without them a
        // feature pasted into an open editor would neither show nor answer a hit.
        garden->UpdateOutline(1);
    }
}

// The static_casts to V_GardenFeature throughout this class rely on the lists holding this type,
// so a feature of another class must not be put on a garden surface.
V_Feature* V_GardenSurface::NewFeature() { return NewObject<V_GardenFeature>(); }

void V_GardenSurface::Destroy()
{
    // Comes before the base teardown because the features' outlines are reached through the
    // surface's lists.
    DestroyOutline();
    V_Surface::Destroy();
}

void V_GardenSurface::CreateOutline(V_PlanView* view)
{
    if (!HaveOutlines())
        return;
    // Calling this again is harmless: an existing outline stays and keeps its first view, even if
    // another is passed, while features without an outline still get one. The points start empty
    // and are filled by UpdateOutline.
    if (editOutline == nullptr) {
        editOutline = Outline().create();
        if (editOutline == nullptr)
            return;
        Outline().setSurface(editOutline, this);
        Outline().setPlanView(editOutline, view);
    }
    if (editPoints == nullptr)
        editPoints = MakePoints();
    ForEachFeature(*this, [view](V_GardenFeature* f) { f->CreateOutline(view); });
}

void V_GardenSurface::DestroyOutline()
{
    if (editOutline != nullptr && Outline().destroy != nullptr)
        Outline().destroy(editOutline);
    // Cleared even when there is no destroy entry, since a non-null editOutline is what the other
    // methods take as a sign that the editor is open.
    editOutline = nullptr;
    DestroyArray(editPoints);
    ForEachFeature(*this, [](V_GardenFeature* f) { f->DestroyOutline(); });
}

void V_GardenSurface::UpdateOutline(int32_t mode)
{
    if (editOutline != nullptr && editPoints != nullptr) {
        // Without mapping points the count is 0, which empties editPoints instead of leaving an
        // earlier shape in it.
        const int32_t n = mappingPoints != nullptr ? mappingPoints->Count() : 0;
        EditorMapping mapping(owner, faceFrame);
        if (mapping.Ok() && editPoints->SetCount(n) == 0) {
            for (int32_t i = 0; i < n; ++i)
                (void)editPoints->SetItem(i, mapping.Map(mappingPoints->Item(i)));
        }
        Outline().setDirty(editOutline, mode);
    }
    // Runs even when the surface has no editor outline, because the features also pass the mode on
    // to their plan outlines.
    ForEachFeature(*this, [mode](V_GardenFeature* f) { f->UpdateOutline(mode); });
}

void V_GardenSurface::InvalidatePlanOutlines(int32_t viewIndex)
{
    ForEachFeature(*this, [viewIndex](V_GardenFeature* f) {
        // A feature need not have an outline for this view, so a null result is simply passed
        // over.
        if (V_PlanOutline* outline = f != nullptr ? f->GetPlanOutline(viewIndex) : nullptr; outline != nullptr)
            outline->SetUpdateState(1);
    });
}

void V_GardenSurface::DrawTextured()
{
    if (editOutline != nullptr && Outline().drawTextured != nullptr)
        Outline().drawTextured(editOutline, 0);
    // Features follow the surface so that they are painted on top of it.
    ForEachFeature(*this, [](V_GardenFeature* f) { f->DrawTextured(); });
}

void V_GardenSurface::DrawOutlineHandles()
{
    if (editOutline != nullptr && Outline().drawHandles != nullptr)
        Outline().drawHandles(editOutline);
}

V_GardenSurface* V_GardenSurface::HitTestOutline(const V_Point2& point, int32_t hitFlags, int32_t editFlag)
{
    if (editOutline == nullptr || !HaveOutlines())
        return nullptr;
    // Any kind of hit counts, whether inside, on an edge or on a vertex.
    return Outline().hitTest(editOutline, point, hitFlags, editFlag) != kOutlineHitOutside ? this : nullptr;
}

// Picks the side list that goes with the current view: 2 when the surface is seen from outside,
// otherwise 0, also when no view is known. Side 1 is not returned here; the callers add it
// themselves, so its features take part in both views.
int32_t V_GardenSurface::ShownSide() const
{
    if (editOutline == nullptr || Outline().getPlanView == nullptr)
        return 0;
    const V_PlanView* view = Outline().getPlanView(editOutline);
    return view != nullptr && view->GetViewKind() == kViewSurfaceOutside ? 2 : 0;
}

V_GardenFeature* V_GardenSurface::FindFeatureAt(const V_Point2& point, V_Point2& out, int32_t hitFlags,
                                                int32_t editFlag, int32_t mode)
{
    // Later features are drawn over earlier ones, so the search runs backwards.
    for (const int32_t side : {ShownSide(), 1}) {
        for (int32_t i = FeatureCount(side) - 1; i >= 0; --i) {
            auto* feature = static_cast<V_GardenFeature*>(FeatureAt(side, i));
            // A miss leaves out untouched, so the caller's value reaches the next feature
            // unchanged.
            if (V_GardenFeature* hit = feature->HitTest(point, out, hitFlags, editFlag, mode); hit != nullptr)
                return hit;
        }
    }
    return nullptr;
}

void V_GardenSurface::CollectFeatures(V_TypedArray<V_GardenFeature*>& list)
{
    // Side 1 comes first here and last in FindFeatureAt, which makes this order the exact reverse
    // of the hit search.
    for (const int32_t side : {1, ShownSide()}) {
        for (int32_t i = 0; i < FeatureCount(side); ++i) {
            auto* feature = static_cast<V_GardenFeature*>(FeatureAt(side, i));
            // Any flag at all excludes the feature, which is stricter than kFeatureHitPlain, where
            // only the locked and hidden bits count.
            if (feature->GetFlags() != 0)
                continue;
            // Marks the feature as hit in its body, so that no vertex or edge from an earlier hit
            // test stays current.
            feature->SetOutlineHitKind(kOutlineHitInside);
            if (list.AppendItem(feature) < 0)
                return;
        }
    }
}

// Features are appended to the list, which is not cleared first. The return value concerns only
// the surface's own outline and says nothing about how many features were found.
int32_t V_GardenSurface::SelectFeaturesInRect(V_TypedArray<V_GardenFeature*>& list, const PlanRect& rect,
                                              int32_t mode)
{
    for (const int32_t side : {1, ShownSide()}) {
        for (int32_t i = 0; i < FeatureCount(side); ++i) {
            auto* feature = static_cast<V_GardenFeature*>(FeatureAt(side, i));
            if (feature->IntersectsRect(rect, mode) == 0)
                continue;
            feature->SetOutlineHitKind(kOutlineHitInside);
            if (list.AppendItem(feature) < 0)
                break;
        }
    }
    if (editOutline == nullptr || !HaveOutlines())
        return 0;
    return Outline().intersectsRect(editOutline, rect);
}

void V_GardenSurface::GetOutlineBounds(V_Point2& min, V_Point2& max) const
{
    // With no mapping points, or if the transform cannot be allocated, the box stays empty with
    // min greater than max. Callers have to recognise that state.
    min = kEmptyMin;
    max = kEmptyMax;
    auto* t = NewObject<V_Transform>();
    if (t == nullptr)
        return;
    t->Init();
    // Only scale and shear are taken over, so the bounds do not depend on where the object stands.
    if (owner != nullptr && owner->worldTransform != nullptr) {
        const V_Point2 s = owner->worldTransform->GetScale2D();
        t->SetScale2D(s.x, s.y);
        t->SetShear2D(owner->worldTransform->GetShear2D());
    }
    const int32_t n = mappingPoints != nullptr ? mappingPoints->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const V_Point2 p = mappingPoints->Item(i);
        Widen(min, max, t->Apply2D(p.x, p.y));
    }
    t->Destroy();
}

void V_GardenSurface::GetEditBounds(PlanRect& rect) const
{
    V_Point2 min;
    V_Point2 max;
    GetOutlineBounds(min, max);
    ForEachFeature(*this, [&](V_GardenFeature* f) {
        V_Point2 fmin;
        V_Point2 fmax;
        f->GetPlanBounds(fmin, fmax);
        // An empty feature box must be skipped: its min holds the largest coordinate, and widening
        // by it would stretch the result to the limits. Testing x is enough because Widen sets
        // both axes together.
        if (fmin.x <= fmax.x) {
            Widen(min, max, fmin);
            Widen(min, max, fmax);
        }
    });
    // The y values go in with the larger one first, so the rectangle runs from (min.x, max.y) to
    // (max.x, min.y).
    rect = PlanRect{FixedFloor(min.x), FixedFloor(max.y), FixedFloor(max.x), FixedFloor(min.y)};
}

// With all non-zero, bits is ignored and the mark is reset through SetMarked. Otherwise only the
// given bits are cleared: flags 7 with bits 2 leaves 5.
void V_GardenSurface::ClearFeatureMarks(uint8_t bits, int32_t all)
{
    ForEachFeature(*this, [bits, all](V_GardenFeature* f) {
        if (all != 0)
            f->SetMarked(0);
        else
            f->SetFlags(static_cast<uint8_t>(f->GetFlags() & ~bits));
    });
}

void V_GardenSurface::MoveFeatureToSide(V_Feature* feature, int32_t side)
{
    // A negative side means the feature is not on this surface, and it is then left alone.
    const int32_t from = FindFeatureSide(feature);
    if (from < 0)
        return;
    RemoveFeature(feature, from);
    // This is the override above, so with the editor open the feature's outline also learns its
    // new side and gets fresh points.
    AddFeature(feature, side);
    // A feature the surface could not take back is not left without an owner.
    if (feature->owner != this)
        feature->Destroy();
}

int32_t V_GardenSurface::MoveFeatureInList(V_Feature* feature, int32_t places)
{
    return MoveFeature(feature, places, FindFeatureSide(feature));
}

// ---- V_GardenFeature -----------------------------------------------------------------------------

void V_GardenFeature::Init()
{
    planOutlines = NewObject<V_TypedArray<V_PlanOutline*>>();
    // Failure is not reported; the other methods test planOutlines for null and go without plan
    // outlines.
    if (planOutlines != nullptr && planOutlines->InitItems(0, 4) != 0)
        DestroyArray(planOutlines);
    editOutline = nullptr;
    editPoints = nullptr;
    layer = nullptr;
    picture = nullptr;
    V_Feature::Init();
}

void V_GardenFeature::Destroy()
{
    if (planOutlines != nullptr) {
        // The array holds only pointers, so each outline has to be deleted before the array goes.
        for (int32_t i = 0; i < planOutlines->Count(); ++i)
            if (V_PlanOutline* o = planOutlines->Item(i); o != nullptr)
                o->Delete();
        DestroyArray(planOutlines);
    }
    // The editor outline belongs to the surface editor, but a feature dying with its
    // outline must not leave it pointing here.
    DestroyOutline();
    if (picture != nullptr) {
        picture->Dispose();
        picture = nullptr;
    }
    V_Feature::Destroy();
}

void V_GardenFeature::BuildOutline(V_PlanOutline& outline) const
{
    // Features have no axis: no index list; their symbols use the projected points.
    outline.Build(worldPoints, 0, 0, PointCount(), 1, 0, 0, 0);
}

void V_GardenFeature::Update()
{
    // The base update runs first so that the outlines are built from worldPoints as it leaves
    // them.
    V_Feature::Update();
    if (planOutlines != nullptr)
        for (int32_t i = 0; i < planOutlines->Count(); ++i)
            if (V_PlanOutline* o = planOutlines->Item(i); o != nullptr)
                BuildOutline(*o);
    UpdateOutline(1);
}

V_PlanOutline* V_GardenFeature::GetPlanOutline(int32_t viewIndex) const
{
    return ViewOutline(planOutlines, viewIndex);
}

// Only the outline for this view is built; those of other views are not touched.
void V_GardenFeature::AddPlanView(V_PlanView* view)
{
    // A record already there is kept: replacing it would lose it.
    if (V_PlanOutline* outline = MakeViewOutline(planOutlines, view); outline != nullptr)
        BuildOutline(*outline);
}

void V_GardenFeature::RemovePlanView(V_PlanView* view)
{
    if (view == nullptr)
        return;
    DropViewOutline(planOutlines, view->GetIndex());
}

void V_GardenFeature::UpdateOutline(int32_t mode)
{
    if (planOutlines != nullptr)
        for (int32_t i = 0; i < planOutlines->Count(); ++i)
            if (V_PlanOutline* o = planOutlines->Item(i); o != nullptr)
                o->SetUpdateState(static_cast<int16_t>(mode));
    // The owner is needed because both the object's transform and the face frame are reached
    // through it. A feature on no surface only has its plan outlines marked.
    if (editOutline == nullptr || owner == nullptr || editPoints == nullptr)
        return;
    EditorMapping mapping(owner->owner, owner->faceFrame);
    const int32_t n = PointCount();
    if (mapping.Ok() && editPoints->SetCount(n) == 0) {
        for (int32_t i = 0; i < n; ++i) {
            const V_Point2 p = outline->Item(i);
            // Two steps: placement carries the feature's own point onto the face, then the mapping
            // applies the object's scale and shear. With a placement that shifts by (10, 0) and a
            // scale of 2 along the face's x, (2, 3) becomes (12, 3) and then (24, 3).
            const V_Point2 onFace = placement != nullptr ? placement->Apply2D(p.x, p.y) : p;
            (void)editPoints->SetItem(i, mapping.Map(onFace));
        }
    }
    Outline().setDirty(editOutline, mode);
}

void V_GardenFeature::CreateOutline(V_PlanView* view)
{
    // An existing outline is kept with its view and points, which lets the surface call this for
    // all its features at any time.
    if (editOutline != nullptr || !HaveOutlines())
        return;
    editOutline = Outline().create();
    if (editOutline == nullptr)
        return;
    Outline().setFeature(editOutline, this);
    Outline().setPlanView(editOutline, view);
    if (editPoints == nullptr)
        editPoints = MakePoints();
}

void V_GardenFeature::DestroyOutline()
{
    if (editOutline != nullptr && Outline().destroy != nullptr)
        Outline().destroy(editOutline);
    editOutline = nullptr;
    DestroyArray(editPoints);
}

void V_GardenFeature::SetOutlineHitKind(int32_t kind)
{
    if (editOutline != nullptr && HaveOutlines())
        Outline().setHitKind(editOutline, kind);
}

int32_t V_GardenFeature::GetOutlineHitKind() const
{
    return editOutline != nullptr && HaveOutlines() ? Outline().getHitKind(editOutline) : 0;
}

void V_GardenFeature::SetOutlineSide(int32_t side)
{
    if (editOutline != nullptr && HaveOutlines())
        Outline().setSide(editOutline, side);
}

int32_t V_GardenFeature::GetOutlineVertex() const
{
    // Returns -1 without an outline, since 0 is a valid vertex index.
    return editOutline != nullptr && HaveOutlines() ? Outline().getHitIndex(editOutline) : -1;
}

void V_GardenFeature::DrawTextured()
{
    if ((flags & kFeatureHidden) == 0 && editOutline != nullptr && Outline().drawTextured != nullptr)
        Outline().drawTextured(editOutline, flags & kFeatureLocked);
}

void V_GardenFeature::DrawOutlineHandles()
{
    if (editOutline != nullptr && Outline().drawHandles != nullptr)
        Outline().drawHandles(editOutline);
}

void V_GardenFeature::DrawScaledOutline(const PlanPoint& anchor, Fixed sx, Fixed sy)
{
    if (editOutline != nullptr && Outline().drawScaled != nullptr)
        Outline().drawScaled(editOutline, anchor, sx, sy);
}

// Returns 0 when there is no outline or no such service, otherwise what the service reports.
int32_t V_GardenFeature::DrawVertexDrag(const PlanPoint& pointer)
{
    if (editOutline == nullptr || Outline().drawPointEdges == nullptr)
        return 0;
    return Outline().drawPointEdges(editOutline, pointer);
}

int32_t V_GardenFeature::DrawDragOutline(const PlanPoint& press, const PlanPoint& pointer, Fixed angle,
                                         int32_t dragFlags)
{
    if (editOutline == nullptr || Outline().drawDrag == nullptr)
        return 0;
    return Outline().drawDrag(editOutline, press, pointer, angle, dragFlags);
}

void V_GardenFeature::DrawRotatedOutline(const PlanPoint& centre, Fixed angle)
{
    if (editOutline != nullptr && Outline().drawRotated != nullptr)
        Outline().drawRotated(editOutline, centre, angle);
}

// Measures the mapped editor points, so it is only as recent as the last UpdateOutline and stays
// empty while no editor outline exists.
void V_GardenFeature::GetPlanBounds(V_Point2& min, V_Point2& max) const
{
    min = kEmptyMin;
    max = kEmptyMax;
    const int32_t n = editPoints != nullptr ? editPoints->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        Widen(min, max, editPoints->Item(i));
}

// Works from the feature's own outline and needs no open editor. Object scale is left out: a
// feature 3 wide on an object scaled by 2 measures 3 here but 6 in GetPlanBounds.
void V_GardenFeature::GetFaceBounds(V_Point2& min, V_Point2& max) const
{
    min = kEmptyMin;
    max = kEmptyMax;
    for (int32_t i = 0; i < PointCount(); ++i) {
        const V_Point2 p = outline->Item(i);
        Widen(min, max, placement != nullptr ? placement->Apply2D(p.x, p.y) : p);
    }
}

// A feature that is both locked and hidden is admitted by either of those modes but not by the
// plain one. Unknown modes admit everything.
bool V_GardenFeature::ModeAdmits(int32_t mode) const
{
    switch (mode) {
    case kFeatureHitLocked: return (flags & kFeatureLocked) != 0;
    case kFeatureHitHidden: return (flags & kFeatureHidden) != 0;
    case kFeatureHitPlain: return (flags & (kFeatureLocked | kFeatureHidden)) == 0;
    default: return true;
    }
}

int32_t V_GardenFeature::IntersectsRect(const PlanRect& rect, int32_t mode)
{
    if (!ModeAdmits(mode) || editOutline == nullptr || !HaveOutlines())
        return 0;
    return Outline().intersectsRect(editOutline, rect);
}

// The parameter out is read as well as written: for an edge hit it must already hold the pointer
// position in the view's shown coordinates. It is changed only for vertex and edge hits with a
// usable index.
V_GardenFeature* V_GardenFeature::HitTest(const V_Point2& point, V_Point2& out, int32_t hitFlags, int32_t editFlag,
                                          int32_t mode)
{
    if (!ModeAdmits(mode) || editOutline == nullptr || !HaveOutlines())
        return nullptr;
    const int32_t kind = Outline().hitTest(editOutline, point, hitFlags, editFlag);
    if (kind == kOutlineHitInside)
        return this;
    if (kind != kOutlineHitVertex && kind != kOutlineHitEdge)
        return nullptr;
    const int32_t n = editPoints != nullptr ? editPoints->Count() : 0;
    // The index is the one stored by the hitTest call above, so it must be read after that call
    // and before another one on this outline.
    const int32_t i = GetOutlineVertex();
    // The hit still counts when the index does not fit the points, but out keeps the caller's
    // value.
    if (i < 0 || i >= n)
        return this;
    const V_PlanView* view = Outline().getPlanView != nullptr ? Outline().getPlanView(editOutline) : nullptr;
    auto shown = [view](const V_Point2& p) { return view != nullptr ? view->MapDepth(p.x, p.y) : p; };
    const V_Point2 p = shown(editPoints->Item(i));
    if (kind == kOutlineHitVertex) {
        out = p;
        return this;
    }
    // The last edge closes the outline: with 4 points, edge 3 runs from point 3 back to point 0.
    const V_Point2 q = shown(editPoints->Item(i + 1 < n ? i + 1 : 0));
    // The result is the way from out to the edge, not the foot itself, hence the additions. For
    // out (3, 2) and an edge from (0, 0) to (10, 0) it is (0, -2), and out becomes (3, 0).
    const Point2 offset = FootOfPerpendicularFixed(out.x, out.y, p.x, p.y, q.x, q.y);
    out.x += offset.x;
    out.y += offset.y;
    return this;
}

// The plan outline cache: building the index list, the whole-unit box and projection.
#include "scene/plan_outline.h"

#include <algorithm>

#include "framework/cursor_kinds.h"

// Turns an object's world vertices into a cache, one per view, of outline points and bounds in
// pixels. Build picks the vertices that form the outline (a ring, a profile or a box) as an index
// list, and Project maps the vertices and sets the bounds. Project reads the shapeMode that Build
// chose, so Build comes first; updateState is 1 until a projection is finished. The free functions
// keep the outlines in a list by view index, with null for a view that has none.
int32_t V_PlanOutline::Init()
{
    indexList = NewObject<V_TypedArray<uint16_t>>();
    pointList = NewObject<V_TypedArray<PlanPoint>>();
    if (indexList == nullptr || pointList == nullptr || indexList->InitItems(0, 4) != 0 ||
        pointList->InitItems(0, 4) != 0)
        return kArrayOutOfMemory;
    updateState = 1;
    shapeMode = kOutlineModeRing;
    return 0;
}

// Either list may be null here, as after an Init that ran out of memory.
void V_PlanOutline::Destroy()
{
    if (indexList != nullptr)
        indexList->Destroy();
    if (pointList != nullptr)
        pointList->Destroy();
    indexList = nullptr;
    pointList = nullptr;
    V_Object::Destroy();
}

// Replaces the whole list. Indexes are stored in 16 bits, so values must lie in 0 to 65535, and a
// failed append leaves the list shorter than count.
void V_PlanOutline::SetIndices(const int32_t* values, int32_t count)
{
    if (indexList == nullptr || indexList->SetCount(0) != 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (indexList->AppendItem(static_cast<uint16_t>(values[i])) < 0)
            return;
}

// Gives the view coordinate that measures the profile's width; Build compares vertices by it to
// find the two outermost.
Fixed V_PlanOutline::ProfileCoordinate(const V_Vector3& vertex, int32_t axis, int16_t viewKind)
{
    const V_Vector3 m = V_PlanView::MapPointInKind(viewKind, kMapWorldToView, vertex);
    if (axis == 1)
        return m.y;
    if (axis == 3)
        return m.x;
    return (viewKind == kViewTop || viewKind == kViewBottom) ? m.x : m.y;
}

void V_PlanOutline::Build(const V_TypedArray<V_Vector3>* vertices, int32_t boxOnly, int32_t axis, int32_t n,
                          int32_t shapeKind, int32_t segments, Fixed bottomHeight, Fixed topHeight)
{
    if (indexList == nullptr || planView == nullptr)
        return;
    const bool inverted = topHeight < bottomHeight;
    const int32_t m = vertices != nullptr ? vertices->Count() : 0;
    if (boxOnly != 0) {
        // These indexes lie just past the vertices, where Project appends the four box corners:
        // with 8 vertices they are 8, 9, 10 and 11.
        const int32_t box[4] = {m, m + 1, m + 2, m + 3};
        SetIndices(box, 4);
        shapeMode = kOutlineModeBox;
        return;
    }
    const int32_t face = planView->FaceForAxis(axis);
    if (face < 1 || face > 6 || n <= 0)
        return;
    // Start of the last ring when a single vertex comes before the rings: 3 segments with n = 8
    // give 2 * 8 + 1 = 17. Below, s becomes the start of the ring the profile is taken from.
    const int32_t lastRing = (segments - 1) * n + 1;
    int32_t s = 0;
    if (shapeKind == 2 || shapeKind == 4)
        s = inverted ? lastRing : 0;
    else if (shapeKind == 3 || shapeKind == 5)
        s = lastRing;

    // The index list never holds more than n entries here (a ring or four corners).
    int32_t values[4] = {0, 0, 0, 0};
    if (face == 1 || face == 2) {
        shapeMode = kOutlineModeRing;
        if (indexList->SetCount(0) != 0)
            return;
        for (int32_t k = 0; k < n; ++k) {
            int32_t index = 0;
            if (shapeKind >= 2 && shapeKind <= 5)
                index = face == 1 ? s + k : (shapeKind == 3 ? n - k : s + n - 1 - k);
            else
                index = face == 1 ? k : 2 * n - 1 - k;
            if (indexList->AppendItem(static_cast<uint16_t>(index)) < 0)
                return;
        }
        return;
    }

    shapeMode = kOutlineModeProfile;
    if (vertices == nullptr)
        return;
    int32_t lo = s;
    int32_t hi = s;
    Fixed loValue = 0;
    Fixed hiValue = 0;
    const int32_t end = std::min(s + n, m);
    for (int32_t k = s; k < end; ++k) {
        const Fixed value = ProfileCoordinate(vertices->Item(k), axis, planView->GetViewKind());
        // A later vertex replaces only on a strictly smaller or larger value.
        if (k == s || value < loValue) {
            lo = k;
            loValue = value;
        }
        if (k == s || value > hiValue) {
            hi = k;
            hiValue = value;
        }
    }
    int32_t count = 4;
    switch (shapeKind) {
    case 2:
        values[0] = hi, values[1] = lo, values[2] = inverted ? 0 : n;
        count = 3;
        break;
    case 3:
    case 5:
        values[0] = 0, values[1] = lo, values[2] = m - 1, values[3] = hi;
        break;
    case 4:
        values[0] = hi, values[1] = lo, values[2] = inverted ? 0 : m - 1;
        count = 3;
        break;
    default:
        // Corners 0 and 1 lie on the first ring, 2 and 3 on the second, so edges 0 and 2 are the
        // ends, as HitTestParts expects. With n = 4 and coordinates 10, 10, 50, 50, lo is 0 and hi
        // is 2, which gives 2, 0, 4, 6.
        values[0] = hi, values[1] = lo, values[2] = lo + n, values[3] = hi + n;
        break;
    }
    SetIndices(values, count);
}

void V_PlanOutline::UpdateBounds(const V_Point16& low, const V_Point16& high)
{
    if (planView == nullptr)
        return;
    const V_Point16 a = planView->MapPackedPoint(kMapWorldToView, low);
    const V_Point16 b = planView->MapPackedPoint(kMapWorldToView, high);
    // The box is kept in the view's units. Mapping can reverse an axis, so the two corners are
    // sorted again here.
    worldBox.left = std::min(a.x, b.x) - 1;
    worldBox.right = std::max(a.x, b.x) + 1;
    worldBox.top = std::max(a.y, b.y) - 1;
    worldBox.bottom = std::min(a.y, b.y) + 1;
}

void V_PlanOutline::Project(const PlanDrawInfo& info)
{
    if (pointList == nullptr || planView == nullptr)
        return;
    SetCursorKind(kCursorBusy);
    const int32_t n = info.vertices != nullptr ? info.vertices->Count() : 0;
    if (pointList->SetCount(n + (shapeMode == kOutlineModeBox ? 4 : 0)) != 0)
        return;
    auto* points = static_cast<PlanPoint*>(pointList->Data());
    bool started = false;
    auto extend = [&](const PlanPoint& p) {
        if (!started) {
            minH = maxH = p.x;
            minV = maxV = p.y;
            started = true;
            return;
        }
        minH = std::min(minH, p.x);
        maxH = std::max(maxH, p.x);
        minV = std::min(minV, p.y);
        maxV = std::max(maxV, p.y);
    };
    if (n > 0) {
        const auto* vertices = static_cast<const V_Vector3*>(info.vertices->Data());
        for (int32_t i = 0; i < n; ++i) {
            points[i] = planView->WorldToPixelPair(vertices[i]);
            extend(points[i]);
        }
    }
    if (shapeMode == kOutlineModeBox) {
        const PlanPoint a = planView->WorldToPixelPair(ShortPointToFixed(info.boxMin));
        const PlanPoint b = planView->WorldToPixelPair(ShortPointToFixed(info.boxMax));
        extend(a);
        extend(b);
        // The corners go round the box, so neighbouring indexes make its sides and not its
        // diagonals.
        points[n] = PlanPoint{a.x, a.y};
        points[n + 1] = PlanPoint{a.x, b.y};
        points[n + 2] = PlanPoint{b.x, b.y};
        points[n + 3] = PlanPoint{b.x, a.y};
    }
    if (!started)
        minH = maxH = minV = maxV = 0;
    centre = PlanPoint{minH + (maxH - minH) / 2, minV + (maxV - minV) / 2};
    viewAngle = static_cast<int16_t>(planView->ViewAngleDegrees(info.rotation));
    // This rim lets the corner test in HitTestParts reach its full range: a corner at 200 takes
    // points up to 203, and the bounds then end at 204 or beyond.
    minH -= 4;
    minV -= 4;
    maxH += 4;
    maxV += 4;
    updateState = 0;
}

// ---- Per-view outline lists ----------------------------------------------------------

V_PlanOutline* ViewOutline(const V_TypedArray<V_PlanOutline*>* outlines, int32_t viewIndex)
{
    if (outlines == nullptr || viewIndex < 0 || viewIndex >= outlines->Count())
        return nullptr;
    return outlines->Item(viewIndex);
}

// Answers nullptr when the view already has an outline, as well as on failure, so an existing one
// must be fetched with ViewOutline. The list is padded with nulls up to the index: view 3 in an
// empty list makes four slots.
V_PlanOutline* MakeViewOutline(V_TypedArray<V_PlanOutline*>* outlines, V_PlanView* view)
{
    if (outlines == nullptr || view == nullptr || view->GetIndex() < 0)
        return nullptr;
    const int32_t index = view->GetIndex();
    while (outlines->Count() <= index)
        if (outlines->AppendItem(nullptr) < 0)
            return nullptr;
    if (outlines->Item(index) != nullptr)
        return nullptr;
    auto* outline = NewObject<V_PlanOutline>();
    if (outline == nullptr)
        return nullptr;
    if (outline->Init() != 0) {
        outline->Delete();
        return nullptr;
    }
    outline->SetPlanView(view);
    (void)outlines->SetItem(index, outline);
    return outline;
}

// The slot stays, set to null, because the other views' outlines are found by their position in
// the list.
void DropViewOutline(V_TypedArray<V_PlanOutline*>* outlines, int32_t viewIndex)
{
    if (V_PlanOutline* o = ViewOutline(outlines, viewIndex); o != nullptr) {
        o->Delete();
        (void)outlines->SetItem(viewIndex, nullptr);
    }
}

// Features: life cycle, outline and placement edits, the derived point lists, bounds,
// colour and lighting, name and data, and the 'FEAT' body.
#include "scene/feature.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "framework/cursor_kinds.h"
#include "framework/plane_geometry.h"
#include "framework/progress.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene_arrays.h"
#include "scene/scene_io.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"

namespace {

// Out-of-range values stick at the nearest limit, so 40000 gives 32767. ExtendBounds relies on
// this for box corners and Serialize for the stored point count.
int16_t ClampToInt16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// ---- Life cycle ----------------------------------------------------------------------------

void V_Feature::Init()
{
    owner = nullptr;
    // The feature stays shapeless until MakePolygon or ReadOutline turns it into a polygon.
    kind = kFeatureShapeless;
    name = nullptr;
    data = nullptr;
    texture = nullptr;
    outsideShade = nullptr;
    insideShade = nullptr;
    mark = 0;
    subtype = 0;
    color = kColorBlack;
    colorWord = 0;
    outsideLit = kColorBlack;
    insideLit = kColorBlack;
    texCoords = MakeRecordArray(8, 8);
    frameTexCoords = MakeRecordArray(8, 8);
    screenCache = MakeRecordArray(14, 8);
    outline = MakeArray<V_Point2>(4);
    // The allocation can fail and leave this null, which is why the edits and queries below test
    // placement before using it.
    placement = NewObject<V_Transform>();
    if (placement != nullptr)
        placement->Init();
    facePoints = MakeArray<V_Vector3>(8);
    worldPoints = MakeArray<V_Vector3>(8);
    faceCache = MakeRecordArray(16, 8);
    clipStamp = 0;
    clipResult = 0;
    covered[0] = nullptr;
    covered[1] = nullptr;
    // Nothing covers a feature yet.
    uncovered[0] = 1;
    uncovered[1] = 1;
}

// Releases the arrays and the placement, which belong to the feature. The texture is only
// referenced, so it is told to drop this feature as a user instead of being destroyed. The shade
// pointers lead into the shared gShadeTables and need no release. The base class Destroy comes
// last, once the members are done with.
void V_Feature::Destroy()
{
    DestroyArray(name);
    DestroyArray(data);
    DestroyArray(outline);
    DestroyArray(facePoints);
    DestroyArray(worldPoints);
    DestroyArray(faceCache);
    if (placement != nullptr) {
        placement->Destroy();
        placement = nullptr;
    }
    DestroyArray(screenCache);
    DestroyArray(texCoords);
    DestroyArray(frameTexCoords);
    if (texture != nullptr)
        texture->RemoveFeatureUser(this);
    texture = nullptr;
    DestroyArray(covered[0]);
    DestroyArray(covered[1]);
    V_Object::Destroy();
}

// ---- Derived data ----------------------------------------------------------------------------

void V_Feature::Update()
{
    // Stored outlines always have the orientation the winding test reports as 1.
    if (outline != nullptr && outline->Count() >= 3 && OutlineNeedsReversal(*outline))
        outline->Reverse();
    // The order from here on matters. ComputeFacePoints reads the outline after any reversal
    // above, and ComputeWorldPoints transforms the face points just made. Swapping those two would
    // leave the world points one edit behind. The outline and placement are the source data; both
    // point lists can be rebuilt from them at any time.
    PlaceTexture();
    ComputeFacePoints();
    ComputeWorldPoints();
    if (owner != nullptr && owner->owner != nullptr)
        owner->owner->RecomputePieceBounds();
    RecomputeCoverage();
}

// Takes each outline point through two steps: the placement scales, turns and shifts it in two
// dimensions, then the owner's face frame carries it into three. If an input is missing or the
// list can't be resized, the function returns before writing any point.
void V_Feature::ComputeFacePoints()
{
    if (owner == nullptr || outline == nullptr || facePoints == nullptr || placement == nullptr ||
        owner->faceFrame == nullptr)
        return;
    const int32_t n = outline->Count();
    if (facePoints->SetCount(n) != 0)
        return;
    const auto* in = static_cast<const V_Point2*>(outline->Data());
    auto* out = static_cast<V_Vector3*>(facePoints->Data());
    for (int32_t i = 0; i < n; ++i) {
        const V_Point2 flat = placement->Apply2D(in[i].x, in[i].y);
        // The zero third coordinate puts the point in the face frame's own plane.
        out[i] = owner->faceFrame->Apply(V_Vector3{flat.x, flat.y, 0});
    }
    // A mirrored placement turns the outline round; the face points keep facing out.
    const V_Point2 scale = placement->GetScale2D();
    // Only one negative factor mirrors. A scale of (-1, 1) flips the winding and needs the
    // reversal, while (-1, -1) is a half turn and keeps it.
    if ((scale.x < 0) != (scale.y < 0))
        facePoints->Reverse();
}

// Carries the face points through the object's world transform, so the face points must be current
// first. It does so only for an object made of a single piece with no piece list; for any other
// object the world points are left untouched.
void V_Feature::ComputeWorldPoints()
{
    if (owner == nullptr || facePoints == nullptr || worldPoints == nullptr)
        return;
    V_Object3D* object = owner->owner;
    if (object == nullptr || object->pieceList != nullptr || object->singlePiece == nullptr ||
        object->worldTransform == nullptr)
        return;
    const int32_t n = facePoints->Count();
    if (worldPoints->SetCount(n) != 0)
        return;
    const auto* in = static_cast<const V_Vector3*>(facePoints->Data());
    auto* out = static_cast<V_Vector3*>(worldPoints->Data());
    for (int32_t i = 0; i < n; ++i)
        out[i] = object->worldTransform->Apply(in[i]);
    // This is separate from the reversal for a mirrored placement. When both the placement and the
    // piece are mirrored, the two reversals cancel and the world points run in outline order
    // again.
    if (object->singlePiece->mirrored != 0)
        worldPoints->Reverse();
}

// ---- Shape and placement ---------------------------------------------------------------------

void V_Feature::MakePolygon(const V_TypedArray<V_Point2>& points, Fixed x, Fixed y)
{
    kind = kFeaturePolygon;
    subtype = kOutlineFree;
    if (outline != nullptr)
        (void)points.CopyTo(*outline);
    if (placement != nullptr)
        placement->SetPosition2D(x, y);
    color = kColorBlack;
    colorWord = kColorWordNone;
    Update();
}

// An index equal to the point count is allowed and adds the point at the end; anything beyond is
// ignored. The point is in outline coordinates, before the placement applies. Update may reverse
// the stored outline, so indices a caller holds may name other points afterwards.
void V_Feature::InsertOutlinePoint(int32_t index, const V_Point2& point)
{
    if (outline == nullptr || index < 0 || index > outline->Count())
        return;
    (void)outline->InsertItem(index, point);
    Update();
}

// A triangle refuses to lose a point, because IsPolygon needs more than two.
void V_Feature::DeleteOutlinePoint(int32_t index)
{
    if (outline == nullptr || index < 0 || index >= outline->Count() || outline->Count() <= 3)
        return;
    (void)outline->Remove(index);
    Update();
}

// The offset is added to the stored outline, before the placement. With a placement scale of 2, a
// dx of 1 therefore moves the point by 2 on the face.
void V_Feature::MovePoint(int32_t index, Fixed dx, Fixed dy)
{
    if (outline == nullptr || index < 0 || index >= outline->Count())
        return;
    auto* p = static_cast<V_Point2*>(outline->Data());
    p[index] = V_Point2{FixedAdd(p[index].x, dx), FixedAdd(p[index].y, dy)};
    Update();
}

// Edge number index runs from that point to the next one, and both ends move by the same offset.
void V_Feature::MoveEdge(int32_t index, Fixed dx, Fixed dy)
{
    if (outline == nullptr || index < 0 || index >= outline->Count())
        return;
    auto* p = static_cast<V_Point2*>(outline->Data());
    // The last edge wraps round to the start: with 4 points, edge 3 joins points 3 and 0.
    const int32_t next = (index + 1) % outline->Count();
    p[index] = V_Point2{FixedAdd(p[index].x, dx), FixedAdd(p[index].y, dy)};
    // In an outline of one point the next point is the point itself, and without this test it
    // would move twice.
    if (next != index)
        p[next] = V_Point2{FixedAdd(p[next].x, dx), FixedAdd(p[next].y, dy)};
    Update();
}

// Moves the placement and leaves the outline points alone, as do the rotate, angle and scale edits
// that follow. Update then rebuilds the derived points from the changed placement.
void V_Feature::Translate2D(Fixed dx, Fixed dy)
{
    if (placement != nullptr)
        placement->Translate2D(dx, dy);
    Update();
}

void V_Feature::Rotate2DAbout(Fixed angle, Fixed x, Fixed y)
{
    if (placement != nullptr)
        placement->Rotate2DAbout(angle, x, y);
    Update();
}

void V_Feature::SetAngle(Fixed angle)
{
    if (placement != nullptr)
        placement->SetAngleZ(angle);
    Update();
}

void V_Feature::Scale2DAbout(Fixed sx, Fixed sy, Fixed x, Fixed y)
{
    if (placement != nullptr)
        placement->Scale2DAbout(sx, sy, x, y);
    Update();
}

void V_Feature::SetScale2D(Fixed sx, Fixed sy)
{
    if (placement != nullptr)
        placement->SetScale2D(sx, sy);
    Update();
}

// Resizes the stored outline and the placement's position, leaving the placement's own scale as it
// is. With a plain placement, an outline x of 3 at position 10 lands at 13; a factor of 2 gives 6
// at 20, so 26. Unlike the edits above it does not call Update, so the face and world points keep
// their old values until Update runs.
void V_Feature::ScaleBy(Fixed factor)
{
    if (outline != nullptr) {
        auto* p = static_cast<V_Point2*>(outline->Data());
        for (int32_t i = 0; i < outline->Count(); ++i)
            p[i] = V_Point2{gFixedMul(p[i].x, factor), gFixedMul(p[i].y, factor)};
    }
    if (placement != nullptr) {
        const V_Vector3& at = placement->Position();
        placement->SetPosition(V_Vector3{gFixedMul(at.x, factor), gFixedMul(at.y, factor), at.z});
    }
}

// ---- Queries -----------------------------------------------------------------------------------

bool V_Feature::IsPolygon() const
{
    // The kind alone is not enough, since ReadOutline sets it before reading and accepts counts
    // below three.
    return kind == kFeaturePolygon && PointCount() > 2;
}

bool V_Feature::IsScaled() const
{
    return placement != nullptr && placement->HasScale();
}

bool V_Feature::IsRotated() const
{
    return placement != nullptr && placement->HasRotation();
}

// Only ever widens the box, so the caller must give it starting limits. Any value of which other
// than kFeatureFacePoints selects the world points. An empty list leaves the box unchanged.
void V_Feature::ExtendBounds(V_Box16& box, int32_t which) const
{
    const V_TypedArray<V_Vector3>* list = which == kFeatureFacePoints ? facePoints : worldPoints;
    if (list == nullptr)
        return;
    const auto* p = static_cast<const V_Vector3*>(list->Data());
    for (int32_t i = 0; i < list->Count(); ++i) {
        const Fixed c[3] = {p[i].x, p[i].y, p[i].z};
        for (int k = 0; k < 3; ++k) {
            const int32_t lo = FixedFloor(c[k]);
            // The low 16 bits are the fraction, so the upper limit rounds up only when there is
            // one. 2.25 gives 2 and 3, exactly 2 gives 2 and 2, and -1.5 gives -2 and -1. The
            // whole-number box therefore encloses the point.
            const int32_t hi = lo + ((c[k] & 0xFFFF) != 0 ? 1 : 0);
            box.min[k] = std::min(box.min[k], ClampToInt16(lo));
            box.max[k] = std::max(box.max[k], ClampToInt16(hi));
        }
    }
}

// ---- Colour and lighting ---------------------------------------------------------------------

void V_Feature::SetColor(const RGB48& newColor, uint16_t newColorWord)
{
    color = newColor;
    colorWord = newColorWord;
    // Colour words from kColorWordSpecial upwards do not trigger a coverage pass here. Shading is
    // recomputed for all of them, because the stored colour is an input to it.
    if (newColorWord < kColorWordSpecial)
        RecomputeCoverage();
    RecomputeShading();
}

// Lights both sides of the feature with the normal of the face it lies on, since it has none of
// its own. A feature without an owner, an object or a matching face polygon keeps its previous lit
// colours and shade tables.
void V_Feature::RecomputeShading()
{
    SetCursorKind(kCursorBusy);
    if (owner == nullptr || owner->owner == nullptr)
        return;
    const V_Object3D* object = owner->owner;
    const int32_t face = owner->FaceIndex();
    const V_PiecePolygon* shown = face >= 0 ? object->GetPiecePolygon(face) : nullptr;
    if (shown == nullptr)
        return;
    // The feature's one colour is passed for both sides. In the result, entry 0 is the outside and
    // entry 1 the inside.
    const V_FaceShade shade = ShadeFaceSides(object->FindLights(), object->FindInsideLights(), color, color, shown->worldNormal, kShadeLevels);
    outsideLit = shade.lit[0];
    insideLit = shade.lit[1];
    // The clamp keeps the index between 0 and kShadeLevels - 1, whatever level the lighting
    // returns.
    outsideShade = &gShadeTables[std::clamp(shade.level[0], 0, kShadeLevels - 1)];
    insideShade = &gShadeTables[std::clamp(shade.level[1], 0, kShadeLevels - 1)];
}

// ---- Name and data ---------------------------------------------------------------------------

void V_Feature::SetName(const uint8_t* bytes, int32_t length)
{
    SetArrayBytes(name, bytes, length);
}

void V_Feature::SetData(const uint8_t* bytes, int32_t length)
{
    SetArrayBytes(data, bytes, length);
}

bool V_Feature::IsDoorOrGate() const
{
    if (name == nullptr || name->Count() == 0 || name->Data() == nullptr)
        return false;
    // The name is a counted run of bytes, so the view takes its length from the array and needs no
    // terminator. The whole name must match; one that merely begins with either word does not.
    const std::string_view text(static_cast<const char*>(name->Data()), static_cast<size_t>(name->Count()));
    return text == kFeatureNameDoor || text == kFeatureNameGate;
}

// ---- Stored form ---------------------------------------------------------------------------------

int32_t V_Feature::Serialize(V_Stream& stream)
{
    // One function handles both directions. Writing emits the chunks in a fixed order and stops at
    // the first nonzero result; reading goes by tag, so it does not depend on that order.
    if (stream.Mode() == kStreamWriting) {
        const auto chunk = [&stream](uint32_t tag, auto&& body) { return SceneWriteChunk(stream, tag, body); };
        int32_t r = 0;
        if (name != nullptr && (r = SceneWriteBytes(stream, kChunkFeatureName, name)) != 0)
            return r;
        if (data != nullptr && (r = SceneWriteBytes(stream, kChunkFeatureData, data)) != 0)
            return r;
        r = chunk(kChunkFeatureColor, [&] { return SceneTransferColor(stream, color, colorWord); });
        if (r != 0)
            return r;
        if (colorWord < kColorWordSpecial)
            RecomputeCoverage();
        if (texture != nullptr && (r = chunk(kChunkFeatureTexture, [&] { return SerializeTexture(stream); })) != 0)
            return r;
        r = chunk(kChunkFeaturePolygon, [&] {
            int16_t style = subtype;
            const int32_t n = PointCount();
            // The loop below uses this clamped count, so the stored number and the points that
            // follow it agree. An outline of 40000 points would store 32767 and write just the
            // first 32767.
            int16_t count = ClampToInt16(n);
            if (const int32_t w = stream.ReadWriteValue(&style, kValueBig16); w != 0)
                return w;
            if (const int32_t w = stream.ReadWriteValue(&count, kValueBig16); w != 0)
                return w;
            auto* p = outline != nullptr ? static_cast<V_Point2*>(outline->Data()) : nullptr;
            for (int32_t i = 0; i < count; ++i) {
                Fixed pair[2] = {p[i].x, p[i].y};
                if (const int32_t w = SerializeTypedField(stream, pair, kFieldLongPair); w != 0)
                    return w;
            }
            return 0;
        });
        if (r != 0)
            return r;
        // Without a placement the chunk is still written, with nothing in its body.
        return chunk(kChunkFeaturePosition, [&] { return placement != nullptr ? placement->SerializePosition2D(stream) : 0; });
    }

    // Reading fills in the outline and placement but does not call Update, so the face and world
    // points still have to be built once the feature has an owner. An unknown tag returns 0 and is
    // not treated as an error.
    const int32_t result = SceneReadChunks(stream, [&](uint32_t tag) {
        switch (tag) {
        case kChunkFeatureName: return SceneReadBytes(stream, name);
        case kChunkFeatureData: return SceneReadBytes(stream, data);
        case kChunkFeatureColor:
            // A body that ends early keeps the defaults.
            (void)SceneTransferColor(stream, color, colorWord);
            if (colorWord < kColorWordSpecial)
                RecomputeCoverage();
            return 0;
        case kChunkFeatureTexture: return SerializeTexture(stream);
        case kChunkFeaturePolygon: return ReadOutline(stream);
        case kChunkFeaturePosition:
            // The result is dropped, so a failed position read does not fail the whole feature.
            if (placement != nullptr)
                (void)placement->SerializePosition2D(stream);
            return 0;
        default: return 0;
        }
    });
    if (result != 0)
        return result;
    // Progress is neither moved nor polled while icons are being built. Otherwise a nonzero step
    // result ends the load as cancelled, even though this feature was read in full.
    if (gBuildingIcons == 0) {
        SetProgressPosition(stream.Position());
        if (StepProgress(0) != 0)
            return kLoadCancelled;
    }
    return 0;
}

// Reads the style, the point count and then the points, matching the order Serialize writes them.
int32_t V_Feature::ReadOutline(V_Stream& stream)
{
    kind = kFeaturePolygon;
    int16_t style = 0;
    int16_t count = 0;
    if (const int32_t r = stream.ReadWriteValue(&style, kValueBig16); r != 0)
        return SceneCountedRead(r);
    SetSubtype(style);
    if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
        return SceneCountedRead(r);
    // The count is checked against what the chunk holds before anything is sized.
    constexpr int32_t kPointBytes = 8;
    // The product is formed in 64 bits and compared with the bytes left: 100 points need 800, so
    // 799 left is a bad body. A negative count is refused before it can reach SetCount.
    if (count < 0 || int64_t{count} * kPointBytes > SceneBytesLeft(stream))
        return kSceneBadBody;
    if (outline == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = outline->SetCount(count); r != 0)
        return r;
    // The pointer is fetched after SetCount because resizing may move the storage.
    auto* p = static_cast<V_Point2*>(outline->Data());
    for (int32_t i = 0; i < count; ++i) {
        Fixed pair[2] = {0, 0};
        if (const int32_t r = SerializeTypedField(stream, pair, kFieldLongPair); r != 0)
            return SceneCountedRead(r);
        p[i] = V_Point2{pair[0], pair[1]};
    }
    return 0;
}

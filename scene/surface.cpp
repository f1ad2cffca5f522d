// The surface record: life cycle, the face frame and mapping points, piece-polygon
// registration and the colour overrides.
#include "scene/scene_arrays.h"
#include "scene/surface.h"

#include <cmath>

#include "scene/object3d.h"
#include "scene/texture.h"
#include "scene/transform.h"

namespace {

// pi in 16.16 radians, as the face frame of a face looking straight down is turned.
constexpr Fixed kFixedPi = 205887;

bool IsRealColorWord(uint16_t word)
{
    return word < kColorWordSpecial;
}

uint64_t sCarryingChanges = 0;

}  // namespace

uint64_t V_Surface::CarryingChanges()
{
    return sCarryingChanges;
}

void V_Surface::NoteCarryingChange()
{
    ++sCarryingChanges;
}

// ---- Life cycle ----------------------------------------------------------------------------

int32_t V_Surface::Init(V_Object3D* newOwner)
{
    owner = newOwner;
    for (auto*& list : relations)
        list = nullptr;
    flags = 0;
    outsideColor = kColorBlack;
    insideColor = kColorBlack;
    colorWord = 0;
    mappingPoints = nullptr;
    outsideTexture = nullptr;
    insideTexture = nullptr;
    mappingPointsStamp = 0;
    for (int i = 0; i < 2; ++i) {
        texCoords[i] = nullptr;
        fittedValues[i] = 0;
        frameTexCoords[i] = nullptr;
        overlaps[i] = nullptr;
        uncovered[i] = 1;
    }
    for (auto*& list : features)
        list = nullptr;
    polygons = nullptr;
    polygon = nullptr;
    overlapSplit = 0;
    hostObject = nullptr;
    anchorObject = nullptr;
    for (int16_t& n : contentCounts)
        n = 0;
    faceFrame = &keptFrame;
    faceFrame->Init();
    SyncColors();
    return 0;
}

void V_Surface::Destroy()
{
    V_CoverBatch::Forget(this);
    for (auto*& list : relations)
        DestroyArray(list);
    faceFrame = nullptr;  // the frame goes with the record
    DestroyArray(mappingPoints);
    for (auto*& list : texCoords)
        DestroyArray(list);
    for (auto*& list : frameTexCoords)
        DestroyArray(list);
    // The surface leaves the user lists of its overrides (one entry per side).
    if (outsideTexture != nullptr)
        outsideTexture->RemoveSurfaceUser(this);
    if (insideTexture != nullptr)
        insideTexture->RemoveSurfaceUser(this);
    outsideTexture = nullptr;
    insideTexture = nullptr;
    DestroyFeatures();
    ClearPolygons();
    for (auto*& list : overlaps)
        DestroyArray(list);
    V_Object::Destroy();
}

int32_t V_Surface::FaceIndex() const
{
    if (owner == nullptr || owner->surfaces == nullptr)
        return -1;
    const int32_t index = owner->surfaces->FindItem(const_cast<V_Surface*>(this));
    return index >= 0 ? index : -1;
}

// ---- Face frame and mapping points ---------------------------------------------------------

void V_Surface::SetFaceGeometry(const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                                const V_TypedArray<V_Vector3>* vertices)
{
    PlaceFaceFrame(normal, indexes, vertices);
    ComputeMappingPoints(indexes, vertices);
    UpdateFeatureGeometry();
    RecomputeTexturePlacement();
}

void V_Surface::PlaceFaceFrame(const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                               const V_TypedArray<V_Vector3>* vertices)
{
    if (faceFrame != nullptr)
        PlaceFrame(*faceFrame, normal, indexes, vertices);
}

namespace {

// The turn of a face frame: a reset transform turned so its z axis runs along `normal`.
void TurnFrame(V_Transform& frame, const V_Direction16& normal)
{
    frame.Reset();
    const V_Vector3 centre{};
    const double nx = normal.x, ny = normal.y, nz = normal.z;
    if (normal.x != 0 || normal.y != 0) {
        const double tilt = std::atan2(std::sqrt(nx * nx + ny * ny), nz);
        const double heading = std::atan2(nx, -ny);
        frame.RotateAbout(0, DoubleToFixed(tilt), 0, centre);
        frame.RotateAbout(0, 0, DoubleToFixed(heading), centre);
    } else if (normal.z < 0) {
        frame.RotateAbout(kFixedPi, 0, 0, centre);
    }
}

// The turn depends on the normal alone, and the faces of a garden share a few normals
// (a read maps every textured face at its end): turns are kept by normal, one per slot.
struct KeptTurn {
    V_Direction16 normal{};
    bool made = false;
    V_Transform turn;
};

const V_Transform& TurnForNormal(const V_Direction16& normal)
{
    constexpr uint32_t kSlotBits = 7;
    thread_local KeptTurn kept[1u << kSlotBits];
    // Mixed into the top bits: the common normals are multiples of 256 in one axis, which
    // a plain sum modulo a power of two would put in one slot.
    const uint32_t mixed = static_cast<uint32_t>(static_cast<uint16_t>(normal.x)) * 0x9E3779B1u ^
                           static_cast<uint32_t>(static_cast<uint16_t>(normal.y)) * 0x85EBCA77u ^
                           static_cast<uint32_t>(static_cast<uint16_t>(normal.z)) * 0xC2B2AE3Du;
    const uint32_t slot = mixed >> (32 - kSlotBits);
    KeptTurn& entry = kept[slot];
    if (!entry.made || entry.normal != normal) {
        TurnFrame(entry.turn, normal);
        entry.normal = normal;
        entry.made = true;
    }
    return entry.turn;
}

}  // namespace

void V_Surface::PlaceFrame(V_Transform& frame, const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                           const V_TypedArray<V_Vector3>* vertices)
{
    V_Vector3 origin{};
    if (indexes != nullptr && vertices != nullptr && indexes->Count() > 0) {
        const uint16_t first = indexes->Item(0);
        if (first < vertices->Count())
            origin = vertices->Item(first);
    }
    TurnForNormal(normal).CopyTo(frame);
    frame.Translate(origin.x, origin.y, origin.z);
}

void V_Surface::ComputeMappingPoints(const V_TypedArray<uint16_t>* indexes, const V_TypedArray<V_Vector3>* vertices)
{
    if (mappingPoints == nullptr)
        mappingPoints = keptMappingPoints.TakeOrMake(4);
    if (mappingPoints == nullptr || faceFrame == nullptr)
        return;
    // Lists fitted from the points before tell by this that they must be fitted again.
    mappingPointsStamp = NextMappingStamp();
    Fixed minX = 0, minY = 0;
    if (!OutlineInFrame(*faceFrame, indexes, vertices, *mappingPoints, minX, minY))
        return;
    // The frame's origin moves to the outline's corner, so frame and points agree.
    V_Transform corner;
    corner.Init();
    corner.Translate(minX, minY, 0);
    corner.ToParent(*faceFrame);
    corner.CopyTo(*faceFrame);
}

bool V_Surface::OutlineInFrame(const V_Transform& frame, const V_TypedArray<uint16_t>* indexes,
                               const V_TypedArray<V_Vector3>* vertices, V_Array& points, Fixed& minX, Fixed& minY)
{
    (void)points.SetCount(0);
    if (indexes == nullptr || vertices == nullptr)
        return false;
    bool first = true;
    // Read straight from the lists' elements; the points list is another array, so
    // appending to it moves neither.
    const int32_t indexCount = indexes->Count();
    const int32_t vertexCount = vertices->Count();
    const auto* indexData = static_cast<const uint16_t*>(indexes->Data());
    const auto* vertexData = static_cast<const V_Vector3*>(vertices->Data());
    for (int32_t i = 0; i < indexCount; ++i) {
        const uint16_t index = indexData[i];
        if (index >= vertexCount)
            continue;
        const V_Vector3 p = frame.ApplyInverse(vertexData[index]);
        const V_Point2 point{p.x, p.y};
        if (points.Append(&point) < 0)
            return false;
        if (first || p.x < minX)
            minX = p.x;
        if (first || p.y < minY)
            minY = p.y;
        first = false;
    }
    auto* shifted = static_cast<V_Point2*>(points.Data());
    for (int32_t i = 0; i < points.Count(); ++i)
        shifted[i] = V_Point2{FixedSub(shifted[i].x, minX), FixedSub(shifted[i].y, minY)};
    return true;
}

// ---- Piece polygons --------------------------------------------------------------------------

void V_Surface::AddPolygon(V_PiecePolygon* shownBy)
{
    if (shownBy == nullptr)
        return;
    if (polygon != nullptr) {
        if (polygons == nullptr)
            polygons = MakeArray<V_PiecePolygon*>(4);
        if (polygons == nullptr || polygons->AppendItem(polygon) < 0)
            return;  // without memory the face keeps showing through its first polygon
        polygon = nullptr;
    }
    if (polygons != nullptr)
        (void)polygons->AppendItem(shownBy);
    else
        polygon = shownBy;
}

void V_Surface::RemovePolygon(V_PiecePolygon* shownBy)
{
    if (polygon == shownBy)
        polygon = nullptr;
    if (polygons != nullptr) {
        const int32_t index = polygons->FindItem(shownBy);
        if (index >= 0)
            (void)polygons->Remove(index);
    }
}

void V_Surface::ClearPolygons()
{
    if (polygons != nullptr)
        DestroyArray(polygons);
    else
        polygon = nullptr;
    polygon = nullptr;
}

V_PiecePolygon* V_Surface::FirstPolygon() const
{
    if (polygon != nullptr)
        return polygon;
    if (polygons != nullptr && polygons->Count() > 0)
        return polygons->Item(0);
    return nullptr;
}

// ---- Content and colours ---------------------------------------------------------------------

int32_t V_Surface::SideHasContent(int32_t side) const
{
    if (side >= 0 && side <= 2 && features[side] != nullptr)
        return 1;
    if ((flags & kSurfaceAnyColor) != 0)
        return (side == kSideBoth && IsRealColorWord(colorWord)) ? 1 : 0;
    const uint16_t ownerWord = owner != nullptr ? owner->GetColorWord() : 0;
    return IsRealColorWord(ownerWord) ? 1 : 0;
}

void V_Surface::SetSideColor(const RGB48& color, uint16_t newColorWord, int32_t side)
{
    // The related faces count what each side shows. Every side whose content the change
    // turns on or off is reported, not only side 1: a first override replaces the
    // owner's colour, which counted for all three sides, and counts reported but never
    // taken back would outlive the links.
    int32_t before[3];
    for (int32_t s = 0; s < 3; ++s)
        before[s] = SideHasContent(s);
    const bool wasReal = IsRealColorWord(colorWord);
    if (side == kSideBoth || IsRealColorWord(newColorWord)) {
        outsideColor = color;
        insideColor = color;
        flags |= kSurfaceOutsideColor | kSurfaceInsideColor;
    } else if (side == kSideInside) {
        outsideColor = color;
        flags |= kSurfaceOutsideColor;
    } else if (side == kSideOutside) {
        insideColor = color;
        flags |= kSurfaceInsideColor;
    }
    colorWord = newColorWord;
    SyncColors();
    for (int32_t s = 0; s < 3; ++s) {
        if (const int32_t delta = SideHasContent(s) - before[s]; delta != 0)
            AdjustOverlapCounts(s, delta);
    }
    // A face without a real colour counts as uncovered whatever lies on it, and one that
    // gains a colour is tested again.
    if (wasReal != IsRealColorWord(colorWord)) {
        TestUncovered(0);
        TestUncovered(1);
    }
    ShadeFacePolygon();
}

V_Surface::ColorState V_Surface::GetColorState() const
{
    return ColorState{static_cast<uint16_t>(flags & kSurfaceAnyColor), outsideColor, insideColor, colorWord};
}

void V_Surface::RestoreColorState(const ColorState& state)
{
    int32_t before[3];
    for (int32_t s = 0; s < 3; ++s)
        before[s] = SideHasContent(s);
    const bool wasReal = IsRealColorWord(colorWord);
    flags = static_cast<uint16_t>((flags & ~kSurfaceAnyColor) | (state.colorFlags & kSurfaceAnyColor));
    outsideColor = state.outside;
    insideColor = state.inside;
    colorWord = state.word;
    for (int32_t s = 0; s < 3; ++s) {
        if (const int32_t delta = SideHasContent(s) - before[s]; delta != 0)
            AdjustOverlapCounts(s, delta);
    }
    if (wasReal != IsRealColorWord(colorWord)) {
        TestUncovered(0);
        TestUncovered(1);
    }
    ShadeFacePolygon();
}

void V_Surface::GetSideColor(int32_t side, RGB48& out) const
{
    const int32_t s = side == kSideBoth ? kSideOutside : side;
    if (s == kSideInside && (flags & kSurfaceOutsideColor) != 0)
        out = outsideColor;
    else if (s == kSideOutside && (flags & kSurfaceInsideColor) != 0)
        out = insideColor;
    else if (owner != nullptr)
        owner->GetColor(out, s == kSideOutside ? 1 : 0);
    else
        out = kColorBlack;
}

uint16_t V_Surface::GetColorWord() const
{
    if ((flags & kSurfaceAnyColor) != 0 || owner == nullptr)
        return colorWord;
    return owner->GetColorWord();
}

void V_Surface::SyncColors()
{
    if (owner == nullptr || !IsRealColorWord(owner->GetColorWord()))
        return;
    const uint16_t sides = flags & (kSurfaceOutsideColor | kSurfaceInsideColor);
    if (sides == kSurfaceOutsideColor) {
        insideColor = outsideColor;
        flags |= kSurfaceInsideColor;
    } else if (sides == kSurfaceInsideColor) {
        outsideColor = insideColor;
        flags |= kSurfaceOutsideColor;
    }
}

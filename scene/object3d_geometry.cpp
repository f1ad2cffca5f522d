// Building an object's geometry from its definition: vertices of shapes and meshes, the
// face numbering, the convex piece and its polygons, world data, bounds, surfaces per
// face, and the piece links (neighbours, separating planes) with the owner.
//
// Vertex order of a shape: the high end first. A prism has the high end's ring then the
// low end's. A swept shape stores a half running towards the high end apex first (its
// rings from the apex inwards), then the base ring, then a half running towards the low
// end (rings outwards, apex last). Faces follow the vertex order: first end, bands, last
// end, then the slicing planes' caps; the numbering is a file contract.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "framework/cursor_kinds.h"
#include "framework/plane_geometry.h"
#include "scene/object3d.h"
#include "scene/convex.h"
#include "scene/partner_index.h"
#include "scene/plane.h"
#include "scene/read_depth.h"
#include "scene/scene_arrays.h"
#include "scene/surface.h"
#include "scene/transform.h"

namespace {

// Segments a dome or ellipsoid may have: beyond this the vertex and face counts stop
// being plausible, and 0 or fewer would divide by zero.
constexpr int32_t kMaxSegments = 256;
// Vertex indexes are 16-bit.
constexpr int64_t kMaxVertices = 0x10000;

Fixed Lerp(Fixed from, int64_t step, int32_t i)
{
    return static_cast<Fixed>(int64_t{from} + step * i);
}

}  // namespace

// ---- Update paths ----------------------------------------------------------------------------

void V_Object3D::Rebuild()
{
    UnlinkPiecesFromOwner();
    BuildGeometry();
    for (int32_t i = 0; i < PieceCount(); ++i) {
        PieceAt(i)->ApplySlices();
        PieceAt(i)->DropDegeneratePolygons();
    }
    UpdateWorldGeometry();
    UpdateFaceMappings();
    LinkPiecesToOwner();
    for (int32_t i = 0; i < ChildCount(); ++i)
        AddPieceNeighbours(this, Child(i));
    RecomputeBoxesUpward();
}

void V_Object3D::Update()
{
    // A billboard's turn moves no vertex in model space: its faces keep their geometry
    // and texture fits. Its children, if any, move in full.
    const bool turn = turning != 0;
    turning = 0;
    // A turn leaves its planes owed when it can: the frame's depth order makes those it
    // draws. Any other change first makes every owed plane, so that what it clears and
    // makes again starts from the planes of turns made in full.
    const bool owed = turn && OweTurnPlanes();
    if (!turn)
        MakeAllOwedTurnPlanes();
    if (turn) {
        const V_TurnScope scope;
        if (!owed)
            ClearPlanesWithOwner();
        UpdateWorldGeometry();
    } else {
        ClearPlanesWithOwner();
        UpdateWorldGeometry();
        UpdateFaceMappings();
    }
    if (!owed) {
        PlanesMadeInFull();
        if (!turn || !ComputeTurnPlanes())
            ComputePlanesWithOwner();
    }
    {
        const std::optional<OwedHold> hold = turn ? std::optional<OwedHold>(std::in_place) : std::nullopt;
        for (int32_t i = 0; i < ChildCount(); ++i)
            Child(i)->Update();
    }
    RecomputeBoxesUpward();
}

void V_Object3D::UpdateWorldGeometry()
{
    NoteBusy();
    if (localTransform == nullptr || worldTransform == nullptr)
        return;
    localTransform->CopyTo(*worldTransform);
    if (parent != nullptr && parent->worldTransform != nullptr)
        worldTransform->ToParent(*parent->worldTransform);
    if (modelVertices == nullptr || worldVertices == nullptr)
        return;
    const int32_t n = modelVertices->Count();
    if (worldVertices->SetCount(n) != 0)
        return;
    const auto* model = static_cast<const V_Vector3*>(modelVertices->Data());
    auto* world = static_cast<V_Vector3*>(worldVertices->Data());
    worldTransform->ApplyToAll(model, world, n);
    worldBox = EmptyBox16();
    for (int32_t i = 0; i < PieceCount(); ++i) {
        V_Piece* piece = PieceAt(i);
        piece->Transform();
        piece->ComputeBounds(kWorldBox);
        piece->ExtendBox(worldBox, kWorldBox);
    }
    V_PartnerIndex::GeometryChanged(this);
}

void V_Object3D::UpdateFaceMappings()
{
    if (surfaces != nullptr) {
        for (int32_t face = 0; face < surfaces->Count(); ++face) {
            V_Surface* surface = surfaces->Item(face);
            V_PiecePolygon* polygon = surface != nullptr ? GetPiecePolygon(face) : nullptr;
            if (polygon != nullptr)
                surface->SetFaceGeometry(polygon->modelNormal, polygon->indexes, modelVertices);
        }
    }
    for (int32_t i = 0; i < PieceCount(); ++i)
        PieceAt(i)->ClearMappingCache();
    RecomputeTextureMapping();
}


void V_Object3D::ComputeGroupBounds()
{
    worldBox = EmptyBox16();
    for (int32_t i = 0; i < ChildCount(); ++i)
        UnionBox16(worldBox, Child(i)->worldBox);
}

void V_Object3D::RecomputeBoxesUpward()
{
    if (IsGroup())
        ComputeGroupBounds();
    if (parent != nullptr && parent->IsGroup())
        parent->ComputeGroupBounds();
}

void V_Object3D::RecomputePieceBounds()
{
    modelBox = EmptyBox16();
    for (int32_t i = 0; i < PieceCount(); ++i) {
        PieceAt(i)->ComputeBounds(kModelBox);
        PieceAt(i)->ExtendBox(modelBox, kModelBox);
    }
    worldBox = EmptyBox16();
    for (int32_t i = 0; i < PieceCount(); ++i) {
        PieceAt(i)->Transform();
        PieceAt(i)->ComputeBounds(kWorldBox);
        PieceAt(i)->ExtendBox(worldBox, kWorldBox);
    }
    V_PartnerIndex::GeometryChanged(this);
}

// ---- Counts and face numbers -----------------------------------------------------------------

int32_t V_Object3D::EffectiveSegments() const
{
    if (!IsShape())
        return 0;
    if (shapeKind >= kShapePrism && shapeKind <= kShapeDoubleCone)
        return 1;
    if (shapeKind == kShapeDome || shapeKind == kShapeEllipsoid)
        return (segments >= 1 && segments <= kMaxSegments) ? segments : 0;
    return 0;
}

int32_t V_Object3D::EndCapCount() const
{
    if (!IsShape())
        return -1;
    switch (shapeKind) {
    case kShapePrism: return 2;
    case kShapeCone:
    case kShapeDome: return 1;
    default: return 0;
    }
}

int32_t V_Object3D::SideFacesPerPoint() const
{
    if (!IsShape())
        return -1;
    const bool isDouble = shapeKind == kShapeDoubleCone || shapeKind == kShapeEllipsoid;
    return EffectiveSegments() * (isDouble ? 2 : 1);
}

int32_t V_Object3D::SideFaceCount() const
{
    if (!IsShape())
        return -1;
    const int32_t n = outline != nullptr ? outline->Count() : 0;
    return n * SideFacesPerPoint();
}

int32_t V_Object3D::OwnFaceCount() const
{
    if (kind == kObjectWorldRoot || IsGroup())
        return 0;
    if (IsShape())
        return SideFaceCount() + EndCapCount();
    if (IsMesh())
        return meshPolygons != nullptr ? meshPolygons->Count() : 0;
    return -1;
}

int32_t V_Object3D::SlicePlaneCount() const
{
    if (IsEmpty())
        return -1;
    return slicePlanes != nullptr ? slicePlanes->Count() : 0;
}

int32_t V_Object3D::FaceCount() const
{
    const int32_t own = OwnFaceCount();
    if (own < 0)
        return -1;
    return own + SlicePlaneCount();
}

int32_t V_Object3D::EndCapFaceIndex(int32_t end) const
{
    const int32_t caps = EndCapCount();
    const bool end1High = end1Height > end2Height;
    if (end > 0)
        return (caps == 2 || (caps == 1 && !end1High)) ? 0 : -1;
    return (caps == 2 || (caps == 1 && end1High)) ? OwnFaceCount() - 1 : -1;
}

int32_t V_Object3D::SideFaceIndex(int32_t point, int32_t step) const
{
    if (!IsShape())
        return -1;
    const int32_t n = outline != nullptr ? outline->Count() : 0;
    return (EndCapFaceIndex(1) >= 0 ? 1 : 0) + point + step * n;
}

int32_t V_Object3D::SliceCapFaceIndex(int32_t i) const
{
    if (IsRootOrEmpty())
        return -1;
    return OwnFaceCount() + i;
}

void V_Object3D::GetFaceNormal(V_Vector3& out, int32_t face) const
{
    out = V_Vector3{};
    if (IsRootOrEmpty() || face < 0)
        return;
    const int32_t own = OwnFaceCount();
    if (face >= own) {
        if (slicePlanes != nullptr && face - own < slicePlanes->Count()) {
            if (const V_Plane* plane = slicePlanes->Item(face - own); plane != nullptr)
                plane->GetNegatedNormal(out);
        }
        return;
    }
    if (!IsShape())
        return;
    // The cap faces as EndCapFaceIndex numbers them, from the counts taken once: every
    // polygon of every shape built asks here.
    const int32_t caps = EndCapCount();
    const bool end1High = end1Height > end2Height;
    const int32_t highCap = (caps == 2 || (caps == 1 && !end1High)) ? 0 : -1;
    const int32_t lowCap = (caps == 2 || (caps == 1 && end1High)) ? own - 1 : -1;
    if (face == highCap) {
        out = ShapeToObjectAxes(0, 0, gFixedOne);
        return;
    }
    if (face == lowCap) {
        out = ShapeToObjectAxes(0, 0, -gFixedOne);
        return;
    }
    // Side faces of a plain upright prism: the outline edge's normal; others (oblique,
    // flat or swept) take the polygon's own cross product.
    if (shapeKind != kShapePrism || HasEndOffsets() || FixedRound(end1Height) == FixedRound(end2Height))
        return;
    const int32_t n = outline != nullptr ? outline->Count() : 0;
    const int32_t b = face - (highCap >= 0 ? 1 : 0);  // SideFaceIndex(0, 0)
    if (n < 3 || b < 0 || b >= n)
        return;
    const auto* p = static_cast<const V_Point2*>(outline->Data());
    const V_Point2& prev = p[(b + n - 1) % n];
    const V_Point2& cur = p[b];
    out = ShapeToObjectAxes(FixedSub(prev.y, cur.y), FixedSub(cur.x, prev.x), 0);
}

// ---- Surfaces --------------------------------------------------------------------------------

int32_t V_Object3D::EnsureSurfaceSlots(int32_t n)
{
    if (n < 0)
        return kArrayOutOfRange;
    if (surfaces == nullptr) {
        // Made with its slots at once (null, as the block is zero-filled), in the list's
        // own block: every object another stands on or overlaps has the list, and a block
        // for its slots was one more to make and free for each (a face added later grows
        // them into a block of their own).
        surfaces = MakeArrayWithRoom<V_Surface*>(n, std::max(n, 1), 4);
    }
    if (surfaces == nullptr)
        return kArrayOutOfMemory;
    const int32_t old = surfaces->Count();
    for (int32_t i = n; i < old; ++i) {
        if (V_Surface* s = surfaces->Item(i); s != nullptr) {
            s->RemoveRelations(nullptr, nullptr, -1);
            s->Destroy();
        }
    }
    if (const int32_t r = surfaces->SetCount(n); r != 0)
        return r;
    for (int32_t i = old; i < n; ++i)
        (void)surfaces->SetItem(i, nullptr);
    return 0;
}

V_Surface* V_Object3D::FindSurface(int32_t face) const
{
    if (IsRootOrEmpty() || surfaces == nullptr || face < 0 || face >= FaceCount() || face >= surfaces->Count())
        return nullptr;
    return surfaces->Item(face);
}

V_Surface* V_Object3D::GetSurface(int32_t face)
{
    if (IsRootOrEmpty() || face < 0 || face >= FaceCount())
        return nullptr;
    if (surfaces == nullptr || surfaces->Count() < FaceCount()) {
        if (EnsureSurfaceSlots(FaceCount()) != 0)
            return nullptr;
    }
    if (V_Surface* found = surfaces->Item(face); found != nullptr)
        return found;
    V_Surface* surface = NewSurface();
    if (surface == nullptr)
        return nullptr;
    if (surface->Init(this) != 0 || surfaces->SetItem(face, surface) != 0) {
        surface->Destroy();
        return nullptr;
    }
    if (V_PiecePolygon* polygon = GetPiecePolygon(face); polygon != nullptr) {
        polygon->SetSurface(surface);
        surface->AddPolygon(polygon);
        surface->SetFaceGeometry(polygon->modelNormal, polygon->indexes, modelVertices);
    }
    return surface;
}

V_TypedArray<V_Plane*>* V_Object3D::GetOrCreateSlicePlanes()
{
    if (slicePlanes == nullptr)
        slicePlanes = MakeArray<V_Plane*>(4);
    return slicePlanes;
}

V_PiecePolygon* V_Object3D::GetPiecePolygon(int32_t face) const
{
    if (face < 0 || face >= FaceCount())
        return nullptr;
    for (int32_t i = 0; i < PieceCount(); ++i) {
        if (V_PiecePolygon* polygon = PieceAt(i)->FindPolygon(face); polygon != nullptr)
            return polygon;
    }
    return nullptr;
}

// ---- Validity ----------------------------------------------------------------------------------

int64_t V_Object3D::ShapeVertexCount() const
{
    const int64_t n = outline != nullptr ? outline->Count() : 0;
    const int64_t s = EffectiveSegments();
    switch (shapeKind) {
    case kShapePrism: return 2 * n;
    case kShapeCone:
    case kShapeDome: return s * n + 1;
    case kShapeDoubleCone:
    case kShapeEllipsoid: return (2 * s - 1) * n + 2;
    default: return 0;
    }
}

int32_t V_Object3D::HasValidGeometry() const
{
    if (kind == kObjectWorldRoot || IsGroup())
        return 1;
    if (IsMesh()) {
        if (meshVertices == nullptr || meshPolygons == nullptr || meshPolygons->Count() == 0)
            return 0;
        const int32_t vertexCount = meshVertices->Count();
        for (int32_t i = 0; i < meshPolygons->Count(); ++i) {
            const V_TypedArray<uint16_t>* list = meshPolygons->Item(i);
            if (list == nullptr || list->Count() < 3)
                return 0;
            const auto* idx = static_cast<const uint16_t*>(list->Data());
            for (int32_t k = 0; k < list->Count(); ++k) {
                if (idx[k] >= vertexCount)
                    return 0;
            }
        }
        return 1;
    }
    if (IsShape()) {
        if (axis < 1 || axis > 3 || shapeKind < kShapePrism || shapeKind > kShapeEllipsoid)
            return 0;
        if (outline == nullptr || outline->Count() <= 2 || EffectiveSegments() == 0)
            return 0;
        return ShapeVertexCount() <= kMaxVertices ? 1 : 0;
    }
    return 0;
}

// ---- Builders ------------------------------------------------------------------------------------

void V_Object3D::BuildGeometry()
{
    DestroyPieces();
    ForgetSurfacePolygons();
    if (modelVertices != nullptr)
        (void)modelVertices->SetCount(0);
    if (kind == kObjectWorldRoot) {
        auto* piece = NewObject<V_Piece>();
        if (piece == nullptr)
            return;
        if (piece->Init(this) != 0) {
            piece->Destroy();
            return;
        }
        AddPiece(piece);
        return;
    }
    if (modelVertices == nullptr || HasValidGeometry() == 0 || !(IsShape() || IsMesh()))
        return;
    if (IsShape()) {
        // Every outline is wound the way the test reports as 1, so side faces face out.
        if (OutlineNeedsReversal(*outline))
            outline->Reverse();
        // Room for every vertex at once: each ring would otherwise take a larger block.
        const auto vertexCount = static_cast<int32_t>(ShapeVertexCount());
        (void)modelVertices->Reserve(vertexCount);
        RingLayout layout;
        const bool built = shapeKind == kShapePrism ? BuildPrismVertices(layout) : BuildSweptVertices(layout);
        if (built)
            BuildShapeFaces(layout);
        return;
    }
    // Mesh.
    if (modelVertices->SetCount(meshVertices->Count()) != 0)
        return;
    if (meshVertices->Count() > 0)
        std::memcpy(modelVertices->Data(), meshVertices->Data(),
                    static_cast<size_t>(meshVertices->Count()) * sizeof(V_Vector3));
    auto* piece = NewObject<V_Piece>();
    if (piece == nullptr)
        return;
    if (piece->Init(this, meshPolygons->Count()) != 0) {
        piece->Destroy();
        return;
    }
    AddPiece(piece);
    size_t recordBytes = 0;
    for (int32_t i = 0; i < meshPolygons->Count(); ++i)
        recordBytes += V_PiecePolygon::RecordBytes(meshPolygons->Item(i)->Count());
    piece->ReservePolygonRecords(recordBytes);
    for (int32_t i = 0; i < meshPolygons->Count(); ++i) {
        const V_TypedArray<uint16_t>* list = meshPolygons->Item(i);
        (void)piece->AddPolygon(static_cast<const uint16_t*>(list->Data()), list->Count(), i, FindSurface(i));
    }
    piece->ComputeBounds(kModelBox);
    modelBox = EmptyBox16();
    piece->ExtendBox(modelBox, kModelBox);
}

bool V_Object3D::BuildRing(Fixed scale, Fixed offsetX, Fixed offsetY, Fixed height)
{
    const int32_t n = outline->Count();
    const int32_t first = modelVertices->Count();
    if (modelVertices->SetCount(first + n) != 0)
        return false;
    const auto* p = static_cast<const V_Point2*>(outline->Data());
    auto* out = static_cast<V_Vector3*>(modelVertices->Data()) + first;
    for (int32_t i = 0; i < n; ++i) {
        const Fixed a = FixedAdd(gFixedMul(p[i].x, scale), offsetX);
        const Fixed b = FixedAdd(gFixedMul(p[i].y, scale), offsetY);
        out[i] = ShapeToObjectAxes(a, b, height);
    }
    return true;
}

bool V_Object3D::BuildPrismVertices(RingLayout& layout)
{
    const bool end1High = end1Height > end2Height;
    const Fixed highHeight = end1High ? end1Height : end2Height;
    const Fixed lowHeight = end1High ? end2Height : end1Height;
    const V_Point2& highOffset = end1High ? end1Offset : end2Offset;
    const V_Point2& lowOffset = end1High ? end2Offset : end1Offset;
    if (!BuildRing(gFixedOne, highOffset.x, highOffset.y, highHeight) ||
        !BuildRing(gFixedOne, lowOffset.x, lowOffset.y, lowHeight))
        return false;
    layout = RingLayout{outline->Count(), 1, true, true};
    return true;
}

bool V_Object3D::BuildSweptVertices(RingLayout& layout)
{
    const int32_t steps = EffectiveSegments();
    const bool isDouble = shapeKind == kShapeDoubleCone || shapeKind == kShapeEllipsoid;
    const bool end1High = end1Height > end2Height;
    // Base ring: end 2 for a single half, midway for a double shape (in 64 bits: the mean
    // of two far heights must not wrap).
    const Fixed baseHeight =
        isDouble ? static_cast<Fixed>((int64_t{end1Height} + end2Height) / 2) : end2Height;
    const V_Point2 baseOffset =
        isDouble ? V_Point2{static_cast<Fixed>((int64_t{end1Offset.x} + end2Offset.x) / 2),
                            static_cast<Fixed>((int64_t{end1Offset.y} + end2Offset.y) / 2)}
                 : end2Offset;
    const auto appendApex = [this](const V_Point2& offset, Fixed height) {
        return modelVertices->AppendItem(ShapeToObjectAxes(offset.x, offset.y, height)) >= 0;
    };
    // Ring i (1 to S - 1) of the half ending in the apex (offset, height).
    const auto ring = [&](const V_Point2& apexOffset, Fixed apexHeight, int32_t i) {
        const int64_t heightStep = (int64_t{apexHeight} - baseHeight) / steps;
        const int64_t xStep = (int64_t{apexOffset.x} - baseOffset.x) / steps;
        const int64_t yStep = (int64_t{apexOffset.y} - baseOffset.y) / steps;
        const Fixed height = Lerp(baseHeight, heightStep, i);
        // Equal heights would divide by zero: the rings then follow their number.
        const double t = apexHeight != baseHeight
                             ? (double(height) - baseHeight) / (double(apexHeight) - baseHeight)
                             : double(i) / steps;
        const double scale = std::sqrt(std::max(0.0, 1.0 - t * t));
        return BuildRing(DoubleToFixed(scale), Lerp(baseOffset.x, xStep, i), Lerp(baseOffset.y, yStep, i), height);
    };
    const Fixed highHeight = end1High ? end1Height : end2Height;
    const Fixed lowHeight = end1High ? end2Height : end1Height;
    const V_Point2 highOffset = end1High ? end1Offset : end2Offset;
    const V_Point2 lowOffset = end1High ? end2Offset : end1Offset;
    const bool halfToHigh = isDouble || end1High;
    const bool halfToLow = isDouble || !end1High;
    // A single half always runs towards end 1.
    const V_Point2 towardsHighOffset = isDouble ? highOffset : end1Offset;
    const Fixed towardsHighHeight = isDouble ? highHeight : end1Height;
    const V_Point2 towardsLowOffset = isDouble ? lowOffset : end1Offset;
    const Fixed towardsLowHeight = isDouble ? lowHeight : end1Height;
    if (halfToHigh) {
        if (!appendApex(towardsHighOffset, towardsHighHeight))
            return false;
        for (int32_t i = steps - 1; i >= 1; --i) {
            if (!ring(towardsHighOffset, towardsHighHeight, i))
                return false;
        }
    }
    if (!BuildRing(gFixedOne, baseOffset.x, baseOffset.y, baseHeight))
        return false;
    if (halfToLow) {
        for (int32_t i = 1; i <= steps - 1; ++i) {
            if (!ring(towardsLowOffset, towardsLowHeight, i))
                return false;
        }
        if (!appendApex(towardsLowOffset, towardsLowHeight))
            return false;
    }
    layout = RingLayout{outline->Count(), isDouble ? 2 * steps - 2 : steps - 1, !halfToHigh, !halfToLow};
    return true;
}

void V_Object3D::BuildShapeFaces(const RingLayout& layout)
{
    auto* piece = NewObject<V_Piece>();
    if (piece == nullptr)
        return;
    // Room for every face at once: the list grows by a few entries at a time otherwise,
    // which turns a large outline's build quadratic.
    if (piece->Init(this, OwnFaceCount()) != 0) {
        piece->Destroy();
        return;
    }
    AddPiece(piece);
    const int32_t n = layout.pointsPerRing;
    // Every face's record in one block: closed ends take n indexes, open ends n triangles.
    const auto ends = [&](bool closed) {
        return closed ? V_PiecePolygon::RecordBytes(n) : static_cast<size_t>(n) * V_PiecePolygon::RecordBytes(3);
    };
    piece->ReservePolygonRecords(static_cast<size_t>(layout.bands) * static_cast<size_t>(n) *
                                     V_PiecePolygon::RecordBytes(4) +
                                 ends(layout.firstClosed) + ends(layout.lastClosed));
    int32_t face = 0;
    // One list for every face: the caps take n indexes, every other face 3 or 4.
    std::vector<uint16_t> list;
    list.reserve(static_cast<size_t>(std::max(n, 4)));
    bool allKept = true;
    const auto emit = [&]() {
        if (piece->AddPolygon(list.data(), static_cast<int32_t>(list.size()), face, FindSurface(face)) != 0)
            allKept = false;
        ++face;
    };
    const auto u16 = [](int32_t v) { return static_cast<uint16_t>(v); };
    int32_t ringStart = 0;
    if (layout.firstClosed) {
        list.clear();
        for (int32_t i = 0; i < n; ++i)
            list.push_back(u16(i));
        emit();
    } else {
        ringStart = 1;
        for (int32_t b = 0; b < n; ++b) {
            list = {0, u16(1 + (b + n - 1) % n), u16(1 + b)};
            emit();
        }
    }
    for (int32_t band = 0; band < layout.bands; ++band) {
        const int32_t r = ringStart + band * n;
        for (int32_t b = 0; b < n; ++b) {
            const int32_t prev = (b + n - 1) % n;
            list = {u16(r + b), u16(r + prev), u16(r + n + prev), u16(r + n + b)};
            emit();
        }
    }
    const int32_t r = ringStart + layout.bands * n;
    if (layout.lastClosed) {
        list.clear();
        for (int32_t i = n - 1; i >= 0; --i)
            list.push_back(u16(r + i));
        emit();
    } else {
        for (int32_t b = 0; b < n; ++b) {
            list = {u16(r + b), u16(r + (b + n - 1) % n), u16(r + n)};
            emit();
        }
    }
    // The faces name every ring vertex and apex.
    piece->namesEveryVertex = allKept && PieceCount() == 1 ? 1 : 0;
    piece->ComputeBounds(kModelBox);
    modelBox = EmptyBox16();
    piece->ExtendBox(modelBox, kModelBox);
}

// ---- Pieces ------------------------------------------------------------------------------------

int32_t V_Object3D::PieceCount() const
{
    if (pieceList != nullptr)
        return pieceList->Count();
    return singlePiece != nullptr ? 1 : 0;
}

V_Piece* V_Object3D::PieceAt(int32_t i) const
{
    if (pieceList != nullptr)
        return pieceList->Item(i);
    return singlePiece;
}

namespace {
// Pieces are made and destroyed with their objects' geometry; an index naming them is
// stale from then on.
uint64_t sPieceChanges = 0;
}  // namespace

void V_Object3D::AddPiece(V_Piece* piece)
{
    ++sPieceChanges;
    if (pieceList == nullptr && singlePiece == nullptr) {
        singlePiece = piece;
        return;
    }
    if (pieceList == nullptr) {
        pieceList = MakeArray<V_Piece*>(4);
        if (pieceList == nullptr || pieceList->AppendItem(singlePiece) < 0) {
            DestroyArray(pieceList);
            piece->Destroy();
            return;
        }
        singlePiece = nullptr;
    }
    if (pieceList->AppendItem(piece) < 0)
        piece->Destroy();
}

void V_Object3D::AskForParts() const
{
    for (int32_t i = 0; i < SurfaceSlotCount(); ++i)
        if (const V_Surface* s = surfaces->Item(i); s != nullptr)
            AskForBytes(s, sizeof(V_Surface));
    for (int32_t i = 0; i < PieceCount(); ++i) {
        if (const V_Piece* piece = PieceAt(i); piece != nullptr) {
            AskForBytes(piece, sizeof(V_Piece));
            if (piece->polygonBlock != nullptr)
                __builtin_prefetch(piece->polygonBlock);
        }
    }
}

void V_Object3D::DestroyPieces()
{
    ++sPieceChanges;
    V_PartnerIndex::Forget(this);
    const bool ending = WorldEnding();
    for (int32_t i = 0; i < PieceCount(); ++i) {
        V_Piece* piece = PieceAt(i);
        // A twin lead hands its records to its heir as it leaves: records naming partners
        // already gone must be dropped first. In a world going as a whole its twins go too
        // and take nothing over.
        if (ending) {
            piece->LeaveTwinsWithWorld();
            piece->DropSeparatingPlanes();
        }
        piece->ClearSeparatingPlanes();
        piece->Destroy();
    }
    DestroyArray(pieceList);
    singlePiece = nullptr;
}

void V_Object3D::ForgetSurfacePolygons()
{
    if (surfaces == nullptr)
        return;
    for (int32_t i = 0; i < surfaces->Count(); ++i) {
        if (V_Surface* s = surfaces->Item(i); s != nullptr)
            s->ClearPolygons();
    }
}

namespace {

// PropagateColors' walk: an empty object stops it.
template <class Visit>
void ForEachShaded(V_Object3D& o, const Visit& visit)
{
    if (o.IsEmpty())
        return;
    visit(o);
    for (int32_t i = 0; i < o.ChildCount(); ++i)
        ForEachShaded(*o.Child(i), visit);
}

bool CarriesLights(V_Object3D& o)
{
    bool found = false;
    ForEachShaded(o, [&found](V_Object3D& x) { found = found || x.lights != nullptr; });
    return found;
}

// The moved object is where it was lit as before: its faces keep their shading, and what
// shading them again would have noted is noted (render records made again, twins compared).
void EndShadeHeld(V_Object3D& o)
{
    ForEachShaded(o, [](V_Object3D& x) {
        x.shadeHeld = 0;
        for (int32_t i = 0; i < x.PieceCount(); ++i)
            x.PieceAt(i)->NoteRenderChange();
    });
}

}  // namespace

bool V_Object3D::moveKeepsShading = true;

void V_Object3D::MoveChildren(const V_TypedArray<V_Object3D*>& objects, V_Object3D& to)
{
    // Shading a face reads its colours, its world normal (a move between parents keeps
    // both) and the first light lists up from its object and from its parent: under `to`
    // those are this object's lists, unless a moved object brings lists of its own. Out
    // of the world in between, a moved object without lists is shaded unlit, which is
    // what the twin test on its arrival compares (shadeHeld).
    bool keep = moveKeepsShading && &to != this && !SceneShadingDeferred() && !IsEmpty() && !to.IsEmpty() &&
                children != nullptr && FindLights() == to.FindLights();
    for (int32_t i = 0; keep && i < objects.Count(); ++i) {
        V_Object3D* child = objects.Item(i);
        keep = child == nullptr || child->parent != this || !CarriesLights(*child);
    }
    if (!keep) {
        RemoveChildren(objects);
        to.AddChildren(objects);
        return;
    }
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* child = objects.Item(i);
        if (child != nullptr && child->parent == this) {
            ReleaseChild(child, &objects, false);
            ForEachShaded(*child, [](V_Object3D& x) { x.shadeHeld = 1; });
        }
    }
    if (IsGroup())
        ComputeGroupBounds();
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* child = objects.Item(i);
        if (child == nullptr || child == &to || child->parent != nullptr || child->IsEmpty())
            continue;
        const bool held = child->shadeHeld != 0;
        to.AdoptChild(child, !held);
        if (held && child->parent == &to)
            EndShadeHeld(*child);
    }
    if (to.IsGroup())
        to.ComputeGroupBounds();
    // One that found no room stays out of the world, shaded as released.
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* child = objects.Item(i);
        if (child != nullptr && child->parent == nullptr && child->shadeHeld != 0) {
            EndShadeHeld(*child);
            child->PropagateColors();
        }
    }
}

void V_Object3D::ShadePieces()
{
    for (int32_t i = 0; i < PieceCount(); ++i)
        PieceAt(i)->ComputeShading();
}

bool V_Object3D::HasSkyMark() const
{
    return PieceCount() > 0 && PieceAt(0)->documentFlag != 0;
}

void V_Object3D::AddPieceNeighbours(V_Object3D* owner, V_Object3D* object)
{
    if (object->IsGroup()) {
        for (int32_t i = 0; i < object->ChildCount(); ++i)
            AddPieceNeighbours(owner, object->Child(i));
        return;
    }
    for (int32_t i = 0; i < owner->PieceCount(); ++i)
        owner->PieceAt(i)->AddNeighbours(object);
}

void V_Object3D::RemovePieceNeighbours(V_Object3D* owner, V_Object3D* object)
{
    if (object->IsGroup()) {
        for (int32_t i = 0; i < object->ChildCount(); ++i)
            RemovePieceNeighbours(owner, object->Child(i));
        return;
    }
    for (int32_t i = 0; i < owner->PieceCount(); ++i) {
        for (int32_t k = 0; k < object->PieceCount(); ++k)
            owner->PieceAt(i)->RemoveNeighbour(object->PieceAt(k));
    }
}

void V_Object3D::SeparatingPlanesBetween(V_Object3D* object, V_Object3D* other)
{
    std::vector<V_Object3D*> mine, theirs;
    CollectLeaves(object, mine);
    CollectLeaves(other, theirs);
    for (V_Object3D* a : mine) {
        for (V_Object3D* b : theirs)
            PlanesBetweenLeaves(a, b);
    }
}

void V_Object3D::PlanesBetweenLeaves(V_Object3D* a, V_Object3D* b)
{
    if (a == b)
        return;
    for (int32_t i = 0; i < a->PieceCount(); ++i) {
        for (int32_t k = 0; k < b->PieceCount(); ++k)
            ComputeSeparatingPlane(a->PieceAt(i), b->PieceAt(k));
    }
}

void V_Object3D::PlanesBetweenLeaves(V_Object3D* a, V_Object3D* b, std::vector<V_PlaneMemo>& memos)
{
    if (a == b)
        return;
    if (memos.size() < static_cast<size_t>(a->PieceCount()))
        memos.resize(static_cast<size_t>(a->PieceCount()));
    for (int32_t i = 0; i < a->PieceCount(); ++i) {
        for (int32_t k = 0; k < b->PieceCount(); ++k)
            ComputeSeparatingPlane(a->PieceAt(i), b->PieceAt(k), memos[static_cast<size_t>(i)]);
    }
}

void V_Object3D::ComputeSeparatingPlanes(V_Object3D* owner, V_Object3D* object)
{
    if (V_PlaneBatch::Note(owner, object) || V_PartnerIndex::ComputePlanes(owner, object))
        return;
    // Called for every object added under the owner, so it runs once per sibling pair of
    // a whole world being read: the leaves are gathered once here, the pairs themselves
    // allocate nothing.
    std::vector<V_Object3D*> moved, all;
    CollectLeaves(object, moved);
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), all);
    // Pairs inside the moved set are computed once, from their first member: the moved
    // leaves sorted by address, each with its place in `moved`.
    std::vector<std::pair<V_Object3D*, size_t>> places;
    if (moved.size() > 1) {
        places.reserve(moved.size());
        for (size_t i = 0; i < moved.size(); ++i)
            places.emplace_back(moved[i], i);
        std::sort(places.begin(), places.end());
    }
    const auto placeOf = [&](V_Object3D* o) {
        const auto at = std::lower_bound(places.begin(), places.end(), std::pair<V_Object3D*, size_t>{o, 0});
        return at != places.end() && at->first == o ? at->second : moved.size();
    };
    std::vector<V_PlaneMemo> memos;
    for (size_t i = 0; i < moved.size(); ++i) {
        for (V_Object3D* other : all)
            TwinUpWith(moved[i], other);
        memos.clear();
        for (V_Object3D* other : all) {
            if (other == moved[i] || (!places.empty() && placeOf(other) < i))
                continue;
            PlanesBetweenLeaves(moved[i], other, memos);
        }
    }
}

void V_Object3D::ClearSeparatingPlanesOf(V_Object3D* owner, V_Object3D* object)
{
    if (object->IsGroup()) {
        for (int32_t i = 0; i < object->ChildCount(); ++i)
            ClearSeparatingPlanesOf(owner, object->Child(i));
        return;
    }
    object->ClearSeparatingPlanes();
}

void V_Object3D::ClearSeparatingPlanes()
{
    for (int32_t i = 0; i < PieceCount(); ++i)
        PieceAt(i)->ClearSeparatingPlanes();
}

namespace {
uint64_t sWorldChanges = 0;
}  // namespace

uint64_t V_Object3D::WorldChanges()
{
    // A twin is drawn with its lead and meets no one: which pieces are drawn and meet
    // changes with the twins too.
    return sWorldChanges + TwinChanges();
}

void V_Object3D::UnlinkPiecesFromOwner()
{
    ++sWorldChanges;
    V_Object3D* owner = FindOwner();
    if (owner != nullptr) {
        V_PartnerIndex::Unlinked(owner, this);
        // The owner and every partner go with the world (DestroyWorld): DestroyPieces
        // drops the records.
        if (WorldEnding())
            return;
        MakeAllOwedTurnPlanes();
        ClearSeparatingPlanesOf(owner, this);
        RemovePieceNeighbours(owner, this);
    }
}

void V_Object3D::LinkPiecesToOwner()
{
    ++sWorldChanges;
    // What a twin holds may part from what its lead holds.
    NoteTwinLooksChanged();
    V_Object3D* owner = FindOwner();
    if (owner != nullptr) {
        MakeAllOwedTurnPlanes();
        V_PartnerIndex::Linked(owner, this);
        AddPieceNeighbours(owner, this);
        ComputeSeparatingPlanes(owner, this);
    }
}

void V_Object3D::ClearPlanesWithOwner()
{
    if (V_Object3D* owner = FindOwner(); owner != nullptr)
        ClearSeparatingPlanesOf(owner, this);
}

void V_Object3D::ComputePlanesWithOwner()
{
    if (V_Object3D* owner = FindOwner(); owner != nullptr)
        ComputeSeparatingPlanes(owner, this);
}

// ---- Containment -----------------------------------------------------------------------------

int32_t V_Object3D::ClassifyPoint(const V_Point16& p) const
{
    if (IsEmpty())
        return kPointOutside;
    if (kind == kObjectWorldRoot)
        return kPointInside;
    int32_t answer = kPointOutside;
    for (int32_t i = 0; i < PieceCount(); ++i) {
        answer = PieceAt(i)->ClassifyPoint(p);
        if (answer == kPointInside)
            return answer;
    }
    return answer;
}

namespace {

// True when ClassifyPoint would answer kPointOutside from the piece's box alone.
bool BoxRulesOut(const V_Piece& piece, const V_Point16& p)
{
    const V_Box16& box = piece.worldBox;
    return piece.object->kind != kObjectWorldRoot &&
           (p.x < box.min[0] || p.x > box.max[0] || p.y < box.min[1] || p.y > box.max[1] || p.z < box.min[2] ||
            p.z > box.max[2]);
}

// The walker's cell is looked for at every step among every object of the garden. For an
// object with many children the pieces searched are kept, in the order of the search,
// with their boxes side by side, while no object joins, leaves or is rebuilt and no box
// changes: a step then reads one short list instead of every object. A billboard's box
// changes as it turns without any of that, so its pieces are read live.
struct CellBound {
    V_Box16 box;
    V_Piece* piece = nullptr;
    bool live = false;
};

struct CellIndex {
    const V_Object3D* object = nullptr;
    uint64_t worldChanges = 0;
    uint64_t boundsChanges = 0;
    uint64_t pieceChanges = 0;
    std::vector<CellBound> bounds;
};

constexpr int32_t kIndexedChildren = 32;
constexpr size_t kCellIndexes = 4;
CellIndex sCellIndexes[kCellIndexes];
size_t sNextCellIndex = 0;

void GatherCellBounds(const V_Object3D& object, std::vector<CellBound>& out)
{
    for (int32_t i = 0; i < object.ChildCount(); ++i) {
        const V_Object3D* child = object.Child(i);
        if (child->IsGroup()) {
            GatherCellBounds(*child, out);
            continue;
        }
        const bool live = child->classCode == kClassBillboardSlab;
        for (int32_t k = 0; k < child->PieceCount(); ++k) {
            V_Piece* piece = child->PieceAt(k);
            out.push_back(CellBound{piece->worldBox, piece, live || piece->object->kind == kObjectWorldRoot});
        }
    }
}

// The current index of `object`, or null when none can be made.
const CellIndex* CellIndexOf(const V_Object3D& object)
{
    CellIndex* index = nullptr;
    for (CellIndex& kept : sCellIndexes) {
        if (kept.object == &object) {
            if (kept.worldChanges == V_Object3D::WorldChanges() && kept.boundsChanges == WorldBoundsChanges() &&
                kept.pieceChanges == sPieceChanges)
                return &kept;
            index = &kept;
            break;
        }
    }
    if (index == nullptr) {
        index = &sCellIndexes[sNextCellIndex];
        sNextCellIndex = (sNextCellIndex + 1) % kCellIndexes;
    }
    index->object = nullptr;
    index->bounds.clear();
    try {
        GatherCellBounds(object, index->bounds);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    index->object = &object;
    index->worldChanges = V_Object3D::WorldChanges();
    index->boundsChanges = WorldBoundsChanges();
    index->pieceChanges = sPieceChanges;
    return index;
}

bool Outside(const V_Box16& box, const V_Point16& p)
{
    return p.x < box.min[0] || p.x > box.max[0] || p.y < box.min[1] || p.y > box.max[1] || p.z < box.min[2] ||
           p.z > box.max[2];
}

}  // namespace

bool V_Object3D::indexCellSearch = true;

V_Piece* V_Object3D::FindPieceContaining(const V_Point16& p, V_TypedArray<V_Piece*>* boundary) const
{
    // Whether `piece` holds p; a piece p lies on the boundary of joins `boundary`.
    auto holds = [&](V_Piece* piece) {
        if (BoxRulesOut(*piece, p))
            return false;
        const int32_t answer = piece->ClassifyPoint(p);
        if (answer == kPointOnBoundary && boundary != nullptr)
            (void)boundary->AppendItem(piece);
        return answer == kPointInside;
    };
    if (indexCellSearch && ChildCount() >= kIndexedChildren) {
        if (const CellIndex* index = CellIndexOf(*this); index != nullptr) {
            for (const CellBound& bound : index->bounds) {
                if (!bound.live && Outside(bound.box, p))
                    continue;
                if (holds(bound.piece))
                    return bound.piece;
            }
            return nullptr;
        }
    }
    for (int32_t i = 0; i < ChildCount(); ++i) {
        V_Object3D* child = Child(i);
        if (child->IsGroup()) {
            if (V_Piece* found = child->FindPieceContaining(p, boundary); found != nullptr)
                return found;
            continue;
        }
        for (int32_t k = 0; k < child->PieceCount(); ++k) {
            if (V_Piece* piece = child->PieceAt(k); holds(piece))
                return piece;
        }
    }
    return nullptr;
}

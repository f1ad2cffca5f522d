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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/cursor_kinds.h"
#include "framework/global_memory.h"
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
    if (turn) {
        const V_TurnScope scope;
        ClearPlanesWithOwner();
        UpdateWorldGeometry();
    } else {
        ClearPlanesWithOwner();
        UpdateWorldGeometry();
        UpdateFaceMappings();
    }
    if (!turn || !ComputeTurnPlanes())
        ComputePlanesWithOwner();
    for (int32_t i = 0; i < ChildCount(); ++i)
        Child(i)->Update();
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
        // Made with its slots at once (null, as the block is zero-filled): made empty, the
        // list of a first linked face was grown at once into a second block.
        surfaces = NewObject<V_TypedArray<V_Surface*>>();
        if (surfaces != nullptr && surfaces->InitItems(n, 4) != 0)
            DestroyArray(surfaces);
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

void V_Object3D::DestroyPieces()
{
    ++sPieceChanges;
    V_PartnerIndex::Forget(this);
    for (int32_t i = 0; i < PieceCount(); ++i) {
        V_Piece* piece = PieceAt(i);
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
    for (size_t i = 0; i < moved.size(); ++i) {
        for (V_Object3D* other : all) {
            if (other == moved[i] || (!places.empty() && placeOf(other) < i))
                continue;
            PlanesBetweenLeaves(moved[i], other);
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
    return sWorldChanges;
}

void V_Object3D::UnlinkPiecesFromOwner()
{
    ++sWorldChanges;
    V_Object3D* owner = FindOwner();
    if (owner != nullptr) {
        V_PartnerIndex::Unlinked(owner, this);
        ClearSeparatingPlanesOf(owner, this);
        RemovePieceNeighbours(owner, this);
    }
}

void V_Object3D::LinkPiecesToOwner()
{
    ++sWorldChanges;
    V_Object3D* owner = FindOwner();
    if (owner != nullptr) {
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

// ---- Plane batches ---------------------------------------------------------------------------

namespace {

// When an object was linked under the batch's owner: the link's number (leaves linked
// before the batch have none) and the object's place among the leaves linked with it;
// `gathered`: where the face planes of its pieces, gathered when it was linked, start in
// the batch's list (-1: none).
struct LinkNote {
    int64_t link = -1;
    int32_t place = 0;
    int32_t gathered = -1;
    int32_t pieceCount = 0;
};

// One piece's face planes as gathered when its object was linked: places in the batch's
// faces and vertices.
struct GatheredPiece {
    const V_Piece* piece;
    size_t faces;
    size_t faceCount;
    size_t vertices;
    size_t vertexCount;
};

// Face planes gathered while the batch is open. An object is linked right after its world
// geometry was made (Rebuild, Update and adopting all link last), while its polygons are
// still in the cache; gathered at the close, the same polygons come back from memory one
// pointer at a time, and for a whole world that was a fifth of reading it. Every change of
// world geometry links the object again, and the last link's gathering holds.
struct GatheredPlanes {
    std::vector<V_FaceStart> faces;
    std::vector<V_NamedVertex> vertices;
    std::vector<GatheredPiece> pieces;
    std::vector<int32_t> uses;  // scratch
};

struct NoteEntry {
    const V_Object3D* leaf;
    LinkNote note;  // a forgetting's holds the next link's number and place -1
    bool forgotten;  // the leaf was destroyed: no note, whatever came before
};

// The batch's own lists take their memory from the global allocator, so a failure there
// can be made on demand (GlobalMemoryFailAt) like any other; a failure throws
// std::bad_alloc, which Note and Forget catch.
template <typename T>
struct BatchAllocator {
    using value_type = T;
    BatchAllocator() = default;
    template <typename U>
    BatchAllocator(const BatchAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void* block = GlobalAllocZeroed(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { GlobalFree(block); }
    template <typename U>
    friend bool operator==(const BatchAllocator&, const BatchAllocator<U>&) noexcept { return true; }
};

template <typename T>
using BatchList = std::vector<T, BatchAllocator<T>>;

struct PlaneBatchState {
    int64_t links = 0;
    // Owners in the order their first link came; a leaf has one owner, so one map of
    // notes serves them all.
    BatchList<V_Object3D*> owners;
    std::unordered_set<const V_Object3D*, std::hash<const V_Object3D*>, std::equal_to<>,
                       BatchAllocator<const V_Object3D*>>
        ownerSet;
    // Notes and forgettings in the order they came; closing the batch keeps each leaf's
    // last one (a forgetting drops the leaf's note). Appending is far cheaper than keeping
    // a map of many thousand leaves up to date while a large world is read.
    BatchList<NoteEntry> entries;
    GatheredPlanes gathered;
    // The leaves of the object being noted: kept between links, so noting allocates
    // only while the lists grow.
    std::vector<V_Object3D*> moved;
    const V_PlaneBatch* closer = nullptr;  // the batch object that opened this state
};

PlaneBatchState* sPlaneBatch = nullptr;

// One pair that linking one by one would have passed to ComputeSeparatingPlane, with the
// order it would have done so in: by the later link, the first leaf's place in it, the
// second leaf's place among the owner's leaves, then the pieces' indexes.
struct PendingPair {
    int64_t link;
    int32_t place;
    int32_t secondLeaf;
    int32_t firstPiece;
    int32_t secondPiece;
    int32_t first;   // ids: places in MakeBatchedPlanes' piece list
    int32_t second;

    [[nodiscard]] auto Key() const { return std::tie(link, place, secondLeaf, firstPiece, secondPiece); }
};

// A piece's reach along x: pieces whose spans do not overlap are farther apart than their
// radii, which ComputeSeparatingPlane gives no plane.
struct Span {
    int32_t lo;
    int32_t hi;
    int32_t leaf;
    int32_t piece;
    int32_t id;
    int32_t strip;  // the strip of y its reach begins in (YStrips)
    // The piece's sphere, copied: the sweep tests many pairs per piece, and reading the
    // pieces themselves for each would miss the cache every time.
    V_Point16 centre;
    int16_t radius;

    [[nodiscard]] int32_t YLow() const { return int32_t{centre.y} - radius; }
    [[nodiscard]] int32_t YHigh() const { return int32_t{centre.y} + radius; }
};

// Spans (sorted by their start along x) spread over strips of y, each strip's in the same
// order. Swept along x alone, a garden of many rows meets every row's pieces at each x,
// and the candidates a piece meets grow with the rows; within a strip a few rows at most
// lie beside each piece. A piece lies in every strip its reach along y crosses: the
// strips are about twice the median piece's width, and no more than one for every eight
// pieces (one strip when they all lie in one).
class YStrips {
public:
    explicit YStrips(const std::vector<Span>& spans)
    {
        if (spans.empty())
            return;
        int64_t low = spans.front().YLow(), high = spans.front().YHigh();
        std::vector<int32_t> widths;
        widths.reserve(spans.size());
        for (const Span& span : spans) {
            low = std::min<int64_t>(low, span.YLow());
            high = std::max<int64_t>(high, span.YHigh());
            widths.push_back(span.hi - span.lo);
        }
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
        const int64_t height = std::max<int64_t>(2 * int64_t{widths[widths.size() / 2]}, 1);
        const int64_t most = std::max<int64_t>(static_cast<int64_t>(spans.size() / 8), 1);
        count_ = static_cast<int32_t>(std::clamp<int64_t>((high - low) / height + 1, 1, std::min<int64_t>(most, 4096)));
        low_ = low;
        // Strips as wide as the whole reach split by their count, rounded up: the last
        // one ends at or past the highest reach.
        height_ = std::max<int64_t>((high - low + count_) / count_, 1);
        starts_.assign(static_cast<size_t>(count_) + 1, 0);
        for (const Span& span : spans) {
            for (int32_t s = Of(span.YLow()); s <= Of(span.YHigh()); ++s)
                ++starts_[static_cast<size_t>(s) + 1];
        }
        for (size_t s = 1; s < starts_.size(); ++s)
            starts_[s] += starts_[s - 1];
        members_.resize(starts_.back());
        std::vector<size_t> next(starts_.begin(), starts_.end() - 1);
        for (const Span& span : spans) {
            Span copy = span;
            copy.strip = Of(span.YLow());
            for (int32_t s = copy.strip; s <= Of(span.YHigh()); ++s)
                members_[next[static_cast<size_t>(s)]++] = copy;
        }
    }

    [[nodiscard]] int32_t Count() const { return count_; }
    [[nodiscard]] size_t Entries() const { return members_.size(); }
    [[nodiscard]] int32_t Of(int64_t y) const
    {
        return static_cast<int32_t>(std::clamp<int64_t>((y - low_) / height_, 0, count_ - 1));
    }
    [[nodiscard]] std::span<const Span> Members(int32_t strip) const
    {
        const size_t first = starts_[static_cast<size_t>(strip)];
        return {members_.data() + first, starts_[static_cast<size_t>(strip) + 1] - first};
    }

private:
    int32_t count_ = 0;
    int64_t low_ = 0;
    int64_t height_ = 1;
    std::vector<size_t> starts_;
    std::vector<Span> members_;
};

// The note of each noted leaf, sorted by the leaf's address.
using SortedNotes = std::span<const NoteEntry>;

// Keeps the last entry of each leaf in `entries`, unless that is a forgetting, sorted by
// the leaf's address. Sorted in place by the order the entries came in as well (a
// forgetting's key comes after every note made before it): a stable sort would take a
// buffer as large as the list, and a copy of the notes kept another, both fresh memory
// the system hands over a page at a time once a large world is read.
SortedNotes LastNotes(BatchList<NoteEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const NoteEntry& a, const NoteEntry& b) {
        if (a.leaf != b.leaf)
            return std::less<>()(a.leaf, b.leaf);
        return std::tie(a.note.link, a.note.place) < std::tie(b.note.link, b.note.place);
    });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].leaf == entries[i].leaf)
            continue;  // a later entry for the same leaf holds
        if (!entries[i].forgotten)
            entries[kept++] = entries[i];
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    return entries;
}

// The face planes of `leaf`'s pieces appended to `g`; -1 (and `g` as it was) when
// memory ran out.
int32_t GatherLeaf(const V_Object3D* leaf, GatheredPlanes& g)
{
    const size_t pieces = g.pieces.size(), faces = g.faces.size(), vertices = g.vertices.size();
    if (pieces + static_cast<size_t>(leaf->PieceCount()) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return -1;
    try {
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* piece = leaf->PieceAt(k);
            const size_t f = g.faces.size(), v = g.vertices.size();
            GatherFacePlanes(*piece, g.faces, g.vertices, g.uses);
            g.pieces.push_back(GatheredPiece{piece, f, g.faces.size() - f, v, g.vertices.size() - v});
        }
    } catch (const std::bad_alloc&) {
        g.pieces.resize(pieces);
        g.faces.resize(faces);
        g.vertices.resize(vertices);
        return -1;
    }
    return static_cast<int32_t>(pieces);
}

// True when `leaf` is `object` or lies inside it.
bool LiesIn(const V_Object3D* leaf, const V_Object3D* object)
{
    for (const V_Object3D* o = leaf; o != nullptr; o = o->parent) {
        if (o == object)
            return true;
    }
    return false;
}

// The steps shown while a batch closes: each owner's planes take a stretch of the share
// as long as its weight, the square of its children (the pairs that can meet grow so),
// is of all the owners' weights.
struct BatchSteps {
    const V_ReadEndShare* share = nullptr;  // null: nothing is shown
    double total = 0.0;                     // the owners' weights
    double before = 0.0;                    // the weights of the owners done

    static double Weight(const V_Object3D* owner)
    {
        const double children = std::max(owner->ChildCount(), 1);
        return children * children;
    }
};

// `linking`: an object being linked that makes its own planes once the batch is closed;
// its leaves are left out, as if it had not come yet. 0, or kLoadCancelled when the user
// cancelled at one of its steps (the planes not yet made are left out).
int32_t MakeBatchedPlanes(V_Object3D* owner, const SortedNotes& notes, const GatheredPlanes& early,
                          const V_Object3D* linking, BatchSteps& steps)
{
    std::vector<V_Object3D*> leaves;
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), leaves);
    if (linking != nullptr)
        std::erase_if(leaves, [linking](const V_Object3D* leaf) { return LiesIn(leaf, linking); });
    std::vector<LinkNote> linked(leaves.size());
    bool any = false;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const auto found = std::lower_bound(notes.begin(), notes.end(), leaves[i], [](const NoteEntry& note, const V_Object3D* leaf) {
            return std::less<>()(note.leaf, leaf);
        });
        if (found != notes.end() && found->leaf == leaves[i]) {
            linked[i] = found->note;
            any = true;
        }
    }
    // The sweep takes the first third of this owner's stretch, making the planes the rest.
    const double weight = BatchSteps::Weight(owner);
    const V_ReadEndShare mine =
        steps.share != nullptr ? steps.share->Stretch(steps.before, weight, steps.total) : V_ReadEndShare{};
    steps.before += weight;
    const auto step = [&steps](const V_ReadEndShare& stretch, size_t done, size_t total) {
        return steps.share != nullptr ? stretch.Step(static_cast<int64_t>(done), static_cast<int64_t>(total)) : 0;
    };
    const V_ReadEndShare sweeping = mine.Stretch(0, 1, 3), making = mine.Stretch(1, 2, 3);
    if (!any)
        return 0;
    std::vector<Span> spans;
    std::vector<Span> unbounded;  // a negative radius: no span can rule it out
    std::vector<V_Piece*> pieces;
    std::vector<std::pair<int32_t, int32_t>> placeOf;  // of each piece: its leaf, its index there
    // A leaf has a piece at least: grown by doubling instead, each list of a large world
    // would be copied over and over into fresh memory.
    spans.reserve(leaves.size());
    pieces.reserve(leaves.size());
    placeOf.reserve(leaves.size());
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (int32_t k = 0; k < leaves[i]->PieceCount(); ++k) {
            V_Piece* p = leaves[i]->PieceAt(k);
            const Span span{p->worldCentre.x - p->radius, p->worldCentre.x + p->radius, static_cast<int32_t>(i), k,
                            static_cast<int32_t>(pieces.size()), 0, p->worldCentre, p->radius};
            pieces.push_back(p);
            placeOf.emplace_back(static_cast<int32_t>(i), k);
            (p->radius < 0 ? unbounded : spans).push_back(span);
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });

    // Separate objects meet a few neighbours each (a garden on beds, 2.6 pairs a piece):
    // room for four a piece is made at once, as growing by doubling from nothing would copy
    // a large world's list into fresh memory again and again. Beyond that it doubles.
    std::vector<PendingPair> pairs;
    pairs.reserve(4 * (spans.size() + unbounded.size()));
    const auto consider = [&](const Span& a, const Span& b) {
        if (a.leaf == b.leaf)
            return;
        // Spheres that do not meet get no plane (ComputeSeparatingPlane's own test, in the
        // same 64-bit arithmetic).
        const int64_t dx = int64_t{a.centre.x} - b.centre.x;
        const int64_t dy = int64_t{a.centre.y} - b.centre.y;
        const int64_t dz = int64_t{a.centre.z} - b.centre.z;
        const int64_t radiusSum = int64_t{a.radius} + b.radius;
        if (radiusSum * radiusSum <= dx * dx + dy * dy + dz * dz)
            return;
        const LinkNote& na = linked[static_cast<size_t>(a.leaf)];
        const LinkNote& nb = linked[static_cast<size_t>(b.leaf)];
        if (na.link < 0 && nb.link < 0)
            return;  // both linked before the batch: their planes exist
        // The later link computed the pair, its own leaf first; within one link the leaf
        // placed first.
        const bool aFirst = na.link != nb.link ? na.link > nb.link : na.place < nb.place;
        const Span& f = aFirst ? a : b;
        const Span& s = aFirst ? b : a;
        const LinkNote& nf = aFirst ? na : nb;
        pairs.push_back(PendingPair{nf.link, nf.place, s.leaf, f.piece, s.piece, f.id, s.id});
    };
    // The order pairs are found in does not matter (they are sorted below): spans that
    // ended are dropped by moving the last one into their place, in the same pass. Each
    // strip is swept on its own, a pair only in the strip where the lower of its pieces'
    // y reaches begins (a pair whose reaches along y do not meet gets no plane either).
    const YStrips strips(spans);
    std::vector<Span> active;
    size_t swept = 0;
    for (int32_t strip = 0; strip < strips.Count(); ++strip) {
        active.clear();
        for (const Span& span : strips.Members(strip)) {
            if (swept++ % 256 == 0) {
                if (const int32_t r = step(sweeping, swept, strips.Entries()); r != 0)
                    return r;
            }
            for (size_t i = 0; i < active.size();) {
                if (active[i].hi <= span.lo) {
                    active[i] = active.back();
                    active.pop_back();
                    continue;
                }
                // Strips follow y in order: the strip of the higher start is the
                // higher of the two starts' strips.
                if (std::max(active[i].strip, span.strip) == strip)
                    consider(active[i], span);
                ++i;
            }
            active.push_back(span);
        }
    }
    for (size_t u = 0; u < unbounded.size(); ++u) {
        for (const Span& span : spans)
            consider(unbounded[u], span);
        for (size_t v = u + 1; v < unbounded.size(); ++v)
            consider(unbounded[u], unbounded[v]);
    }
    std::sort(pairs.begin(), pairs.end(), [](const PendingPair& a, const PendingPair& b) { return a.Key() < b.Key(); });

    // A piece meets several others: its faces and vertices are taken once, when its first
    // pair comes (planes made so far change no piece's geometry): those gathered when its
    // object was linked, else gathered now (leaves linked before the batch, or linked
    // without memory to gather).
    struct Gathered {
        size_t faces = 0, faceCount = 0, vertices = 0, vertexCount = 0;
        bool done = false;
        bool early = false;  // in `early`, else in the lists below
    };
    std::vector<Gathered> gathered(pieces.size());
    std::vector<V_FaceStart> faces;
    std::vector<V_NamedVertex> vertices;
    std::vector<int32_t> uses;
    const auto gather = [&](int32_t id) {
        Gathered& g = gathered[static_cast<size_t>(id)];
        if (g.done)
            return;
        g.done = true;
        const V_Piece* p = pieces[static_cast<size_t>(id)];
        const auto [leaf, k] = placeOf[static_cast<size_t>(id)];
        const LinkNote& note = linked[static_cast<size_t>(leaf)];
        if (note.gathered >= 0 && k < note.pieceCount) {
            const GatheredPiece& e = early.pieces[static_cast<size_t>(note.gathered + k)];
            if (e.piece == p) {
                g = Gathered{e.faces, e.faceCount, e.vertices, e.vertexCount, true, true};
                return;
            }
        }
        g.faces = faces.size();
        g.vertices = vertices.size();
        GatherFacePlanes(*p, faces, vertices, uses);
        g.faceCount = faces.size() - g.faces;
        g.vertexCount = vertices.size() - g.vertices;
    };
    const auto set = [&](int32_t id) {
        const Gathered& g = gathered[static_cast<size_t>(id)];
        const V_FaceStart* f = g.early ? early.faces.data() : faces.data();
        const V_NamedVertex* v = g.early ? early.vertices.data() : vertices.data();
        return V_FacePlaneSet{std::span<const V_FaceStart>(f + g.faces, g.faceCount),
                              std::span<const V_NamedVertex>(v + g.vertices, g.vertexCount),
                              pieces[static_cast<size_t>(id)]->worldCentre};
    };
    for (size_t at = 0; at < pairs.size(); ++at) {
        if (at % 4096 == 0) {
            if (const int32_t r = step(making, at, pairs.size()); r != 0)
                return r;
        }
        const PendingPair& pair = pairs[at];
        gather(pair.first);
        gather(pair.second);
        ComputeSeparatingPlane(pieces[static_cast<size_t>(pair.first)], pieces[static_cast<size_t>(pair.second)],
                               set(pair.first), set(pair.second));
    }
    return step(making, pairs.size(), pairs.size());
}

// Room for `more` items past the end, growing by doubling (reserve alone grows to the
// exact size, and a list grown by every link would be copied by every link).
template <typename List>
void RoomFor(List& list, size_t more)
{
    if (list.capacity() - list.size() < more)
        list.reserve(std::max(list.size() + more, 2 * list.capacity()));
}

// Makes the planes of every link `batch` noted, then frees it. Planes order pieces in
// depth; without memory to find them the walk view draws in its depth order alone, as
// for objects that have none.
// `linking` as for MakeBatchedPlanes; `share` null: nothing is shown. 0, or kLoadCancelled
// when the user cancelled at a step (the planes not yet made are left out).
int32_t CloseBatch(PlaneBatchState* batch, const V_Object3D* linking, const V_ReadEndShare* share = nullptr)
{
    int32_t r = 0;
    try {
        const SortedNotes notes = LastNotes(batch->entries);
        BatchSteps steps{share};
        for (const V_Object3D* owner : batch->owners)
            steps.total += BatchSteps::Weight(owner);
        for (size_t i = 0; i < batch->owners.size() && r == 0; ++i)
            r = MakeBatchedPlanes(batch->owners[i], notes, batch->gathered, linking, steps);
    } catch (const std::bad_alloc&) {
    }
    delete batch;
    return r;
}

}  // namespace

void ExpectPlaneBatchBytes(int64_t bytes)
{
    if (sPlaneBatch == nullptr || bytes <= 0 || !sPlaneBatch->gathered.faces.empty())
        return;
    // A box written takes some 700 bytes for its 6 faces, 8 corners and one piece; a
    // file of shapes of many sides takes fewer a face. Room a little past that costs
    // nothing where it is not written to.
    const auto room = [bytes](int64_t per) { return static_cast<size_t>(std::min<int64_t>(bytes / per, 1 << 24)); };
    GatheredPlanes& g = sPlaneBatch->gathered;
    try {
        g.faces.reserve(room(64));
        g.vertices.reserve(room(48));
        g.pieces.reserve(room(256));
    } catch (const std::bad_alloc&) {
    }
}

bool V_PlaneBatch::enabled = true;

V_PlaneBatch::V_PlaneBatch(V_Object3D* owner)
{
    if (!enabled || sPlaneBatch != nullptr || owner == nullptr)
        return;
    sPlaneBatch = new (std::nothrow) PlaneBatchState;
    if (sPlaneBatch == nullptr)
        return;  // without memory for the notes, every link makes its planes at once
    sPlaneBatch->closer = this;
    open_ = true;
}

V_PlaneBatch::~V_PlaneBatch()
{
    // A batch that ran out of memory closed early (Note); one opened after it is not ours.
    if (!open_ || sPlaneBatch == nullptr || sPlaneBatch->closer != this)
        return;
    PlaneBatchState* batch = sPlaneBatch;
    sPlaneBatch = nullptr;
    (void)CloseBatch(batch, nullptr);
}

int32_t V_PlaneBatch::Close(const V_ReadEndShare& share)
{
    if (!open_ || sPlaneBatch == nullptr || sPlaneBatch->closer != this)
        return 0;
    PlaneBatchState* batch = sPlaneBatch;
    sPlaneBatch = nullptr;
    return CloseBatch(batch, nullptr, &share);
}

void V_PlaneBatch::Forget(const V_Object3D* object)
{
    if (sPlaneBatch != nullptr) {
        try {
            // Keyed after every note made so far and before any made later (LastNotes).
            sPlaneBatch->entries.push_back(NoteEntry{object, LinkNote{sPlaneBatch->links, -1, -1, 0}, true});
        } catch (const std::bad_alloc&) {
            // The stale note stays; a later object at the same address is noted when it
            // is linked, and that later note is the one kept.
        }
        if (sPlaneBatch->ownerSet.erase(object) != 0)
            std::erase(sPlaneBatch->owners, object);
    }
}

bool V_PlaneBatch::Note(V_Object3D* owner, V_Object3D* object)
{
    if (sPlaneBatch == nullptr)
        return false;
    PlaneBatchState& batch = *sPlaneBatch;
    // Room for the whole link first: a link noted in part would lose planes, or make some
    // twice once the batch closed.
    try {
        batch.moved.clear();
        CollectLeaves(object, batch.moved);
        RoomFor(batch.entries, batch.moved.size());
        RoomFor(batch.owners, 1);
        if (batch.ownerSet.insert(owner).second)
            batch.owners.push_back(owner);
    } catch (const std::bad_alloc&) {
        // Every link from here on makes its planes at once. The links noted so far make
        // theirs now, before this one (which pairs with all its siblings itself): the
        // order linking one by one makes them in.
        sPlaneBatch = nullptr;
        (void)CloseBatch(&batch, object);
        return false;
    }
    const int64_t link = batch.links++;
    for (size_t i = 0; i < batch.moved.size(); ++i) {
        V_Object3D* leaf = batch.moved[i];
        const int32_t gathered = GatherLeaf(leaf, batch.gathered);
        batch.entries.push_back(
            NoteEntry{leaf, LinkNote{link, static_cast<int32_t>(i), gathered, gathered >= 0 ? leaf->PieceCount() : 0},
                      false});
    }
    return true;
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

// ---- Billboard turns -------------------------------------------------------------------------

// A billboard turns to the eye in every frame of a walk, and each turn makes its separating
// planes again. The leaves it can meet at any turn are found once and kept while no object
// joins, leaves or is rebuilt (WorldChanges) and no piece's bounds change other than by a
// turn (WorldBoundsChanges); a turn then tries only those, in the owner's leaf order, so
// the records come out as a walk over every leaf would make them.
struct V_Object3D::TurnPartners {
    const V_Object3D* owner = nullptr;
    uint64_t worldChanges = 0;
    uint64_t boundsChanges = 0;
    std::vector<V_Object3D*> leaves;
};

namespace {

// A sphere in whole units, its centre and radius widened to 64 bits.
struct Reach {
    int64_t x = 0, y = 0, z = 0, radius = 0;
};

bool Meets(const Reach& a, const Reach& b)
{
    const int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const int64_t sum = a.radius + b.radius;
    return sum >= 0 && sum * sum > dx * dx + dy * dy + dz * dz;
}

Reach PieceReach(const V_Piece& piece)
{
    return Reach{piece.worldCentre.x, piece.worldCentre.y, piece.worldCentre.z, std::abs(int64_t{piece.radius})};
}

// Where a billboard's pieces can lie at any turn about its vertical axis. The turn is the
// object's own, before its parent's transform: a vertex keeps its distance from the axis
// point up to the parent's scale ratio. The pieces' spheres come from the boxes of their
// vertices, whose centres and half diagonals each lie within sqrt(3) times the vertices'
// reach: twice that bounds every sphere a turn can give. False when no bound is known (a
// sheared parent, a flat scale, no vertices).
bool TurnReach(const V_Object3D& object, Reach& out)
{
    const V_Transform* world = object.worldTransform;
    if (world == nullptr || object.worldVertices == nullptr || object.worldVertices->Count() == 0)
        return false;
    double ratio = 1.0;
    if (const V_Object3D* parent = object.parent; parent != nullptr && parent->worldTransform != nullptr) {
        const V_Transform& p = *parent->worldTransform;
        if (p.HasShear())
            return false;
        const V_Vector3& s = p.ScaleFactors();
        const double a[3] = {std::abs(FixedToDouble(s.x)), std::abs(FixedToDouble(s.y)), std::abs(FixedToDouble(s.z))};
        const double least = std::min({a[0], a[1], a[2]});
        if (!(least > 0.0))
            return false;
        ratio = std::max({a[0], a[1], a[2]}) / least;
    }
    const V_Vector3& axis = world->Position();
    const double px = FixedToDouble(axis.x), py = FixedToDouble(axis.y), pz = FixedToDouble(axis.z);
    const auto* v = static_cast<const V_Vector3*>(object.worldVertices->Data());
    double reach = 0.0;
    for (int32_t i = 0; i < object.worldVertices->Count(); ++i) {
        const double dx = FixedToDouble(v[i].x) - px, dy = FixedToDouble(v[i].y) - py, dz = FixedToDouble(v[i].z) - pz;
        reach = std::max(reach, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    const double radius = std::ceil(2.0 * std::sqrt(3.0) * ratio * reach) + 4.0;
    if (!std::isfinite(radius) || radius > 1.0e9)
        return false;
    out = Reach{std::llround(px), std::llround(py), std::llround(pz), static_cast<int64_t>(radius)};
    return true;
}

int64_t sTurnPartnerSearches = 0;
int64_t sTurnsMade = 0;
int64_t sTurnWorldBuilds = 0;

bool Turns(const V_Object3D& object)
{
    return object.classCode == kClassBillboardSlab && !object.IsGroup();
}

// Where every leaf of one owner can lie: a turning billboard by its turn's reach, any other
// leaf by its pieces' spheres. Made once per owner while the world and its bounds stand,
// and shared by all its billboards, so finding one billboard's partners looks at the
// spheres near it instead of collecting and measuring every leaf again.
struct ReachSphere {
    Reach reach;
    int32_t leaf = 0;  // place among the owner's leaves
};

struct TurnWorld {
    const V_Object3D* owner = nullptr;
    uint64_t worldChanges = 0;
    uint64_t boundsChanges = 0;
    std::vector<V_Object3D*> leaves;
    // Spheres up to `reach` in radius, by x; the few larger ones (lawns, the greenhouse)
    // would widen every search window and are tested apart.
    std::vector<ReachSphere> narrow;
    std::vector<ReachSphere> wide;
    int64_t reach = 0;
    std::vector<int32_t> found;
};

// A few owners at once (a garden and the worlds of other open windows); a stale entry is
// made again in place, keeping its storage.
constexpr size_t kTurnWorlds = 4;
TurnWorld sTurnWorlds[kTurnWorlds];
size_t sNextTurnWorld = 0;

void BuildTurnWorld(TurnWorld& world, V_Object3D* owner)
{
    ++sTurnWorldBuilds;
    world.owner = nullptr;
    world.leaves.clear();
    world.narrow.clear();
    world.wide.clear();
    world.reach = 0;
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), world.leaves);
    std::vector<ReachSphere> all;
    for (size_t i = 0; i < world.leaves.size(); ++i) {
        const V_Object3D& leaf = *world.leaves[i];
        const auto place = static_cast<int32_t>(i);
        Reach turn;
        if (Turns(leaf) && TurnReach(leaf, turn)) {
            all.push_back(ReachSphere{turn, place});
        } else {
            for (int32_t k = 0; k < leaf.PieceCount(); ++k)
                all.push_back(ReachSphere{PieceReach(*leaf.PieceAt(k)), place});
        }
    }
    std::vector<int64_t> sizes;
    sizes.reserve(all.size());
    for (const ReachSphere& s : all)
        sizes.push_back(s.reach.radius);
    int64_t limit = 0;
    if (!sizes.empty()) {
        const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), middle, sizes.end());
        limit = std::max<int64_t>(*middle, 1) * 4;
    }
    for (const ReachSphere& s : all) {
        if (s.reach.radius <= limit) {
            world.narrow.push_back(s);
            world.reach = std::max(world.reach, s.reach.radius);
        } else {
            world.wide.push_back(s);
        }
    }
    std::sort(world.narrow.begin(), world.narrow.end(),
              [](const ReachSphere& a, const ReachSphere& b) { return a.reach.x < b.reach.x; });
    world.owner = owner;
    world.worldChanges = V_Object3D::WorldChanges();
    world.boundsChanges = WorldBoundsChanges();
}

// The current reach index of `owner`, made now when missing or stale. Throws bad_alloc.
TurnWorld& TurnWorldOf(V_Object3D* owner)
{
    for (TurnWorld& world : sTurnWorlds) {
        if (world.owner == owner) {
            if (world.worldChanges != V_Object3D::WorldChanges() || world.boundsChanges != WorldBoundsChanges())
                BuildTurnWorld(world, owner);
            return world;
        }
    }
    TurnWorld& world = sTurnWorlds[sNextTurnWorld];
    sNextTurnWorld = (sNextTurnWorld + 1) % kTurnWorlds;
    BuildTurnWorld(world, owner);
    return world;
}

// The leaves of `world` other than `self` whose spheres meet `mine`, in leaf order.
void FindTurnPartners(TurnWorld& world, const V_Object3D* self, const Reach& mine, std::vector<V_Object3D*>& out)
{
    std::vector<int32_t>& found = world.found;
    found.clear();
    const auto consider = [&](const ReachSphere& s) {
        if (Meets(mine, s.reach) && world.leaves[static_cast<size_t>(s.leaf)] != self)
            found.push_back(s.leaf);
    };
    // Spheres that meet are closer along x than the sum of their radii.
    const int64_t window = mine.radius + world.reach;
    const auto first = std::lower_bound(world.narrow.begin(), world.narrow.end(), mine.x - window,
                                        [](const ReachSphere& s, int64_t v) { return s.reach.x < v; });
    for (auto it = first; it != world.narrow.end() && it->reach.x <= mine.x + window; ++it)
        consider(*it);
    for (const ReachSphere& s : world.wide)
        consider(s);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.clear();
    for (const int32_t place : found)
        out.push_back(world.leaves[static_cast<size_t>(place)]);
}

}  // namespace

void V_Object3D::TurnAboutVertical(Fixed az)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    // The card faces the eye from where the eye stands, whichever way it looks: while the
    // walker turns in place, or stands still, every card already faces the asked way, and
    // turning it again would remake the same geometry and separating planes. In a garden of
    // thousands of plants that was most of each frame of a turn.
    const V_Vector3 asked{0, 0, az};
    if (localTransform->Angles() == asked)
        return;
    ++sTurnsMade;
    localTransform->SetAngles(asked);
    turning = 1;
    Update();
    turning = 0;
}

bool V_Object3D::keepTurnPartners = true;

bool V_Object3D::ComputeTurnPlanes()
{
    if (sPlaneBatch != nullptr)
        return false;
    const std::vector<V_Object3D*>* leaves = TurnPartnerLeaves();
    if (leaves == nullptr)
        return false;
    // Over the pieces' kept face planes: the partners keep theirs from frame to frame, and
    // this billboard gathers its own once for the turn instead of once for each partner.
    for (V_Object3D* leaf : *leaves) {
        if (leaf == this)
            continue;
        for (int32_t i = 0; i < PieceCount(); ++i) {
            for (int32_t k = 0; k < leaf->PieceCount(); ++k)
                ComputeSeparatingPlaneKept(PieceAt(i), leaf->PieceAt(k));
        }
    }
    return true;
}

const std::vector<V_Object3D*>* V_Object3D::TurnPartnerLeaves()
{
    if (!keepTurnPartners || !Turns(*this))
        return nullptr;
    V_Object3D* owner = FindOwner();
    if (owner == nullptr)
        return nullptr;
    TurnPartners* kept = turnPartners;
    const bool current = kept != nullptr && kept->owner == owner && kept->worldChanges == sWorldChanges &&
                         kept->boundsChanges == WorldBoundsChanges();
    if (!current) {
        Reach mine;
        if (!TurnReach(*this, mine))
            return nullptr;
        ++sTurnPartnerSearches;
        try {
            if (kept == nullptr)
                kept = turnPartners = new TurnPartners;
            kept->owner = nullptr;
            FindTurnPartners(TurnWorldOf(owner), this, mine, kept->leaves);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        kept->owner = owner;
        kept->worldChanges = sWorldChanges;
        kept->boundsChanges = WorldBoundsChanges();
    }
    return &kept->leaves;
}

void V_Object3D::ForgetTurnPartners()
{
    delete turnPartners;
    turnPartners = nullptr;
}

int64_t V_Object3D::TurnPartnerSearches()
{
    return sTurnPartnerSearches;
}

int64_t V_Object3D::TurnsMade()
{
    return sTurnsMade;
}

int64_t V_Object3D::TurnWorldBuilds()
{
    return sTurnWorldBuilds;
}

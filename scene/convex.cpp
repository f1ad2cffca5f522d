// Convex pieces and their polygons: building, cutting by slicing planes, transforming,
// bounds, shading and point classification (their separating planes are in
// separating_planes.cpp).
#include "scene/convex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "framework/cursor_kinds.h"
#include "framework/global_memory.h"
#include "scene/convex_lists.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/read_depth.h"
#include "scene/scene_arrays.h"
#include "scene/surface.h"
#include "scene/transform.h"

namespace {

// The extreme coordinates of a set of corners, to be rounded into a 16-bit box once.
// Flooring, rounding up and the 16-bit clamp all keep order, so the rounded box of the
// corners is the rounding of their extremes (every model and world box of a read garden
// is made this way, so corners are not rounded one by one).
struct CornerExtremes {
    Fixed lowest[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    Fixed highest[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    bool any = false;

    void Add(const V_Vector3& p)
    {
        lowest[0] = std::min(lowest[0], p.x);
        lowest[1] = std::min(lowest[1], p.y);
        lowest[2] = std::min(lowest[2], p.z);
        highest[0] = std::max(highest[0], p.x);
        highest[1] = std::max(highest[1], p.y);
        highest[2] = std::max(highest[2], p.z);
        any = true;
    }

    // The corners a polygon's index list names; indexes past the vertex list are skipped.
    void AddIndexed(const V_Vector3* v, uint32_t vertexCount, const uint16_t* idx, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            if (idx[i] < vertexCount)
                Add(v[idx[i]]);
        }
    }

    void WidenRounded(V_Box16& box) const
    {
        if (!any)
            return;
        for (int k = 0; k < 3; ++k) {
            const int32_t lo = FixedFloor(lowest[k]);
            const int32_t hi = FixedFloor(highest[k]) + ((highest[k] & 0xFFFF) != 0 ? 1 : 0);
            box.min[k] = std::min(box.min[k], Clamp16(lo));
            box.max[k] = std::max(box.max[k], Clamp16(hi));
        }
    }
};

}  // namespace

// ---- Free helpers --------------------------------------------------------------------------

namespace {

V_Direction16 NormalizeOnce(int32_t x, int32_t y, int32_t z)
{
    // Halving x first, then y, then z, as the stored normals were made.
    while (std::abs(static_cast<int64_t>(x)) > 0x3FFF) { x >>= 1; y >>= 1; z >>= 1; }
    while (std::abs(static_cast<int64_t>(y)) > 0x3FFF) { x >>= 1; y >>= 1; z >>= 1; }
    while (std::abs(static_cast<int64_t>(z)) > 0x3FFF) { x >>= 1; y >>= 1; z >>= 1; }
    const int32_t len = IntSqrt(x * x + y * y + z * z);
    if (len == 0)
        return V_Direction16{};
    return V_Direction16{static_cast<int16_t>(x * 256 / len), static_cast<int16_t>(y * 256 / len),
                         static_cast<int16_t>(z * 256 / len)};
}

// A normalized direction, kept with the vector it came from.
struct KeptDirection {
    int32_t v[3] = {0, 0, 0};
    V_Direction16 d{};
};

}  // namespace

V_Direction16 Normalize256(int32_t x, int32_t y, int32_t z)
{
    // Every polygon's model and world normals go through here while a garden is read, and
    // most repeat (faces of objects alike, objects turned alike): kept by a mixed hash of
    // the vector, one per slot, they skip the halvings, the root and three divisions.
    constexpr uint32_t kSlotBits = 9;
    thread_local KeptDirection kept[1u << kSlotBits];
    const uint32_t mixed = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^
                           static_cast<uint32_t>(z) * 0xC2B2AE3Du;
    KeptDirection& entry = kept[mixed >> (32 - kSlotBits)];
    if (entry.v[0] != x || entry.v[1] != y || entry.v[2] != z) {
        entry.v[0] = x;
        entry.v[1] = y;
        entry.v[2] = z;
        entry.d = NormalizeOnce(x, y, z);
    }
    return entry.d;
}

V_Vector3 InterpolatePoint(const V_Vector3& a, const V_Vector3& b, double dA, double dB)
{
    const double t = (dA - dB) != 0.0 ? dA / (dA - dB) : 0.0;
    const auto lerp = [t](Fixed p, Fixed q) {
        const double pa = p / 65536.0, qb = q / 65536.0;
        return DoubleToFixed(pa + (qb - pa) * t);
    };
    return V_Vector3{lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
}

int32_t V_DepthSortedPieces::Compare(const void* a, const void* b)
{
    V_Piece* pa = nullptr;
    V_Piece* pb = nullptr;
    std::memcpy(&pa, a, sizeof pa);
    std::memcpy(&pb, b, sizeof pb);
    // (second key - first key) >> 6: differences below one world unit (64 view units)
    // count as equal in one direction only, which keeps nearly equal pieces from swapping
    // between frames. Not antisymmetric: V_Array::Sort stays in bounds with it, std::sort
    // need not.
    const int64_t diff = int64_t{pb->screenMin[1]} - pa->screenMin[1];
    return static_cast<int32_t>(std::clamp<int64_t>(diff >> 6, INT32_MIN, INT32_MAX));
}

void V_DepthSortedPieces::Destroy()
{
    DestroyArray(listedBounds);
    DestroyArray(neighbourSpheres);
    V_TypedArray<V_Piece*>::Destroy();
}

// ---- Piece polygons --------------------------------------------------------------------------

void V_PolygonIndexList::Destroy()
{
    ReleaseElements();
}

namespace {

// Whole grow steps of 4, as the separate array would have been sized.
int32_t InlineIndexCapacity(int32_t indexCount)
{
    return (std::clamp(indexCount, 0, 0x10000) + 3) & ~3;
}

}  // namespace

size_t V_PiecePolygon::RecordBytes(int32_t indexCount)
{
    // Whole cache lines keep the next record's frame lines on lines of their own; a face of
    // up to kFrameLineIndexes corners takes no more than its frame lines end at.
    static_assert(alignof(V_PiecePolygon) <= kRecordAlignment && kFrameLinesOffset % kRecordAlignment == 0);
    static_assert(sizeof(V_PiecePolygon) + kFrameLineIndexes * sizeof(uint16_t) <= kFrameLinesOffset + 128,
                  "a face's frame fields and its first indexes fit the record's two frame lines");
    const size_t bytes =
        sizeof(V_PiecePolygon) + static_cast<size_t>(InlineIndexCapacity(indexCount)) * sizeof(uint16_t);
    return (bytes + kRecordAlignment - 1) & ~(kRecordAlignment - 1);
}

V_PiecePolygon* V_PiecePolygon::PlaceAt(void* record, int32_t indexCapacity)
{
    auto* polygon = ::new (record) V_PiecePolygon();
    polygon->inlineCapacity = InlineIndexCapacity(indexCapacity);
    return polygon;
}

V_PiecePolygon* V_PiecePolygon::Make(int32_t indexCapacity)
{
    void* block = GlobalAllocZeroedAligned(RecordBytes(indexCapacity), kRecordAlignment);
    return block != nullptr ? PlaceAt(block, indexCapacity) : nullptr;
}

int32_t V_PiecePolygon::Init(V_Piece* owner, V_Surface* faceSurface, int32_t face, const uint16_t* list,
                             int32_t count)
{
    NoteBusy();
    piece = owner;
    SetSurface(faceSurface);
    faceIndex = static_cast<int16_t>(face);
    // The clipped list is the walk view's, made there the first time the polygon is
    // clipped: a read makes tens of thousands of polygons, most never clipped.
    if (inlineCapacity > 0 && count <= inlineCapacity) {
        if (const int32_t r = ownIndexes.InitOver(this + 1, inlineCapacity, 0, static_cast<int32_t>(sizeof(uint16_t)), 4); r != 0)
            return r;
        indexes = &ownIndexes;
    } else {
        indexes = MakeArray<uint16_t>(4);
    }
    if (indexes == nullptr)
        return kArrayOutOfMemory;
    if (count < 3 || list == nullptr)
        return -1;
    const int32_t vertexCount = VertexCount(piece->object->modelVertices);
    for (int32_t i = 0; i < count; ++i) {
        if (list[i] >= vertexCount)
            return -1;
    }
    if (const int32_t r = indexes->SetCount(count); r != 0)
        return r;
    std::memcpy(indexes->Data(), list, static_cast<size_t>(count) * sizeof(uint16_t));
    return ComputeModelNormal();
}

void V_PiecePolygon::Destroy()
{
    if (indexes != &ownIndexes)
        DestroyArray(indexes);
    indexes = nullptr;
    ownIndexes.Destroy();
    DestroyArray(clipIndexes);
    visibleIndexes = nullptr;
    ClearMappingCache();
    if (inPieceBlock != 0) {
        this->~V_PiecePolygon();
        return;
    }
    V_Object::Destroy();
}

namespace {

// Mapping-point lists let go of are kept for the next ones made: a billboard's turn to the
// eye forgets its faces' lists and makes them again, in every frame of a walk. At most
// kKeptMappingLists are kept; never freed, reachable until the program ends.
constexpr size_t kKeptMappingLists = 256;
constexpr int32_t kMappingPointBytes = 8;
constexpr int32_t kMappingPointGrowStep = 4;

std::vector<V_Array*>* KeptMappingLists()
{
    static std::vector<V_Array*>* kept = [] {
        auto* made = new (std::nothrow) std::vector<V_Array*>();
        if (made != nullptr) {
            try {
                made->reserve(kKeptMappingLists);
            } catch (const std::bad_alloc&) {
            }
        }
        return made;
    }();
    return kept;
}

bool KeepableMappingList(const V_Array& list)
{
    return list.ElementSize() == kMappingPointBytes && list.GrowStep() == kMappingPointGrowStep &&
           list.LockCount() == 0 && !list.BlockLent();
}

}  // namespace

V_Array* NewMappingPointList()
{
    std::vector<V_Array*>* kept = KeptMappingLists();
    if (kept != nullptr && !kept->empty()) {
        V_Array* list = kept->back();
        kept->pop_back();
        if (list->SetCount(0) == 0)
            return list;
        list->Destroy();
    }
    auto* list = NewObject<V_Array>();
    if (list == nullptr)
        return nullptr;
    if (list->Init(0, kMappingPointBytes, kMappingPointGrowStep) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

void ReleaseMappingPointList(V_Array*& list)
{
    if (list == nullptr)
        return;
    std::vector<V_Array*>* kept = KeptMappingLists();
    if (kept != nullptr && kept->size() < kept->capacity() && KeepableMappingList(*list))
        kept->push_back(list);
    else
        list->Destroy();
    list = nullptr;
}

void V_PiecePolygon::ClearMappingCache()
{
    fittedValues[0] = fittedValues[1] = 0;
    ReleaseMappingPointList(mappingPoints);
    for (auto*& list : texCoords)
        DestroyArray(list);
    for (auto*& list : frameTexCoords)
        DestroyArray(list);
}

int32_t V_PiecePolygon::ComputeModelNormal()
{
    const V_Object3D* object = piece->object;
    V_Vector3 faceNormal{};
    object->GetFaceNormal(faceNormal, faceIndex);
    if (faceNormal != V_Vector3{}) {
        modelNormal = Normalize256(faceNormal.x, faceNormal.y, faceNormal.z);
        return 0;
    }
    const int32_t n = IndexCount();
    const uint16_t* list = Indexes();
    const V_Vector3* v = Vertices(object->modelVertices);
    if (n < 3 || v == nullptr)
        return -1;
    const V_Vector3& p = v[list[0]];
    const V_Vector3& q = v[list[(n + 2) >> 2]];
    const V_Vector3& r = v[list[(n + 1) >> 1]];
    const double a[3] = {double(p.x) - q.x, double(p.y) - q.y, double(p.z) - q.z};
    const double b[3] = {double(r.x) - q.x, double(r.y) - q.y, double(r.z) - q.z};
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (len == 0.0 || !std::isfinite(len))
        return -1;
    const auto scaled = [len](double x) { return static_cast<int32_t>(std::trunc(x * 32767.0 / len)); };
    modelNormal = Normalize256(scaled(c[0]), scaled(c[1]), scaled(c[2]));
    return 0;
}

void V_PiecePolygon::ComputeWorldNormal(const V_Transform* scaleT, const V_Transform* shearT,
                                        const V_Transform* rotationT)
{
    // The steps of the 16.16 transforms with 64-bit values: a normal of length 256 through
    // a reciprocal scale of up to 32768.0 and a shear of up to 32768.0 passes 32 bits. The
    // products round as gFixedMul's do, so where 32 bits suffice the result is the same.
    // Bounds: below 2^39 after the scale, 2^56 after the shear, 2^59 after three turns.
    int64_t n[3] = {int64_t{modelNormal.x} * 65536, int64_t{modelNormal.y} * 65536, int64_t{modelNormal.z} * 65536};
    if (scaleT != nullptr) {
        const V_Vector3& s = scaleT->ScaleFactors();
        n[0] = FixedMulWide(n[0], s.x);
        n[1] = FixedMulWide(n[1], s.y);
        n[2] = FixedMulWide(n[2], s.z);
    }
    if (shearT != nullptr) {
        // A stored shear's inverse term fits in 32 bits (the reader refuses others); one
        // made by editing that does not is held at the 32-bit bounds.
        const V_Vector3& h = shearT->ShearFactors();
        const int64_t term = std::clamp<int64_t>(ShearInverseTerm(h), INT32_MIN, INT32_MAX);
        n[2] = n[2] - (FixedMulWide(n[1], h.z) + FixedMulWide(n[0], term));
        n[1] = n[1] - FixedMulWide(n[0], h.x);
    }
    if (rotationT != nullptr) {
        // Apply's turns: about z, then x, then y, each from the cached sine and cosine.
        const V_Vector3& a = rotationT->Angles();
        const V_Vector3& sn = rotationT->AngleSines();
        const V_Vector3& cs = rotationT->AngleCosines();
        const auto turn = [](int64_t& x, int64_t& y, Fixed s, Fixed c) {
            const int64_t nx = FixedMulWide(x, c) - FixedMulWide(y, s);
            const int64_t ny = FixedMulWide(x, s) + FixedMulWide(y, c);
            x = nx;
            y = ny;
        };
        if (a.z != 0)
            turn(n[0], n[1], sn.z, cs.z);
        if (a.y != 0)
            turn(n[1], n[2], sn.y, cs.y);
        if (a.x != 0)
            turn(n[2], n[0], sn.x, cs.x);
    }
    // Normalize256 halves all three until each fits 14 bits; halving first to 32 bits
    // is the same sequence of halvings.
    while (n[0] != static_cast<int32_t>(n[0]) || n[1] != static_cast<int32_t>(n[1]) ||
           n[2] != static_cast<int32_t>(n[2])) {
        for (int64_t& v : n)
            v >>= 1;
    }
    worldNormal = Normalize256(static_cast<int32_t>(n[0]), static_cast<int32_t>(n[1]), static_cast<int32_t>(n[2]));
    if (piece != nullptr)
        piece->NoteRenderChange();
}

void V_PiecePolygon::SetSurface(V_Surface* faceSurface)
{
    // What the piece's faces carry goes with the surfaces they lie on, and the walk keeps
    // that answer until something carried changes.
    if (surface != faceSurface)
        V_Surface::NoteCarryingChange();
    surface = faceSurface;
    if (piece != nullptr)
        piece->NoteRenderChange();
}

void V_PiecePolygon::Update(const V_Transform* scaleT, const V_Transform* shearT,
                            const V_Transform* rotationT, bool reverse, const V_TakenLights* lights)
{
    ComputeWorldNormal(scaleT, shearT, rotationT);
    if (!SceneShadingDeferred()) {
        if (lights != nullptr)
            ComputeShading(*lights);
        else
            ComputeShading();
    }
    if (reverse && indexes != nullptr)
        indexes->Reverse();
}

void V_PiecePolygon::ComputeShading()
{
    const V_Object3D* object = piece->object;
    ShadeWith(nullptr, object->FindLights(), object->FindInsideLights());
}

void V_PiecePolygon::ComputeShading(const V_TakenLights& lights)
{
    ShadeWith(&lights, nullptr, nullptr);
}

namespace {
int64_t sFacesShaded = 0;
}  // namespace

int64_t FacesShaded() { return sFacesShaded; }

void V_PiecePolygon::ShadeWith(const V_TakenLights* lights, const V_LightList* outsideLights,
                               const V_LightList* insideLights)
{
    NoteBusy();
    ++sFacesShaded;
    const V_Object3D* object = piece->object;
    if (surface != nullptr) {
        surface->GetSideColor(kSideInside, color[0]);
        surface->GetSideColor(kSideOutside, color[1]);
        colorWord = surface->GetColorWord();
    } else {
        object->GetColor(color[0], 0);
        object->GetColor(color[1], 1);
        colorWord = object->GetColorWord();
    }
    const V_FaceShade shade =
        lights != nullptr ? lights->Shade(color[0], color[1], worldNormal, kShadeLevels)
                          : ShadeFaceSides(outsideLights, insideLights, color[0], color[1], worldNormal, kShadeLevels);
    litColor[0] = shade.lit[0];
    litColor[1] = shade.lit[1];
    if (piece != nullptr)
        piece->NoteRenderChange();
    if (surface != nullptr)
        surface->UpdateFeatures();
    for (int side = 0; side < 2; ++side)
        shadeEntry[side] = &gShadeTables[std::clamp(shade.level[side], 0, kShadeLevels - 1)];
}

void V_PiecePolygon::ExtendBox(V_Box16& box, int32_t which) const
{
    const V_Object3D* object = piece->object;
    const V_TypedArray<V_Vector3>* list = which == kModelBox ? object->modelVertices : object->worldVertices;
    CornerExtremes corners;
    corners.AddIndexed(Vertices(list), static_cast<uint32_t>(VertexCount(list)), Indexes(), IndexCount());
    corners.WidenRounded(box);
    // Features laid on the face may reach beyond it.
    if (surface != nullptr)
        surface->ExtendBoxByFeatures(box, which);
}

int32_t V_PiecePolygon::FindOrAddVertex(const V_Vector3& p)
{
    V_TypedArray<V_Vector3>* list = piece->object->modelVertices;
    if (list == nullptr)
        return -1;
    const V_Vector3* v = Vertices(list);
    const int32_t n = list->Count();
    for (int32_t i = 0; i < n; ++i) {
        if (v[i] == p)
            return i;
    }
    if (n > 0xFFFF || list->AppendItem(p) < 0)
        return -1;
    return n;
}

int32_t V_PiecePolygon::SplitByPlane(const std::vector<double>& distances, std::vector<uint32_t>& cutEdges)
{
    NoteBusy();
    const int32_t n = IndexCount();
    if (n == 0)
        return 0;
    std::vector<uint16_t> kept;
    kept.reserve(static_cast<size_t>(n) + 2);
    // A crossing at a vertex gives the vertex itself: it is kept once, so polygons cut
    // through their corners carry no repeated corners.
    const auto keep = [&kept](uint16_t index) {
        if (kept.empty() || kept.back() != index)
            kept.push_back(index);
    };
    int32_t exitIndex = -1;
    int32_t entryIndex = -1;
    bool lostVertex = false;
    const auto vertexAt = [this](uint16_t index) {
        return static_cast<const V_Vector3*>(piece->object->modelVertices->Data())[index];
    };
    for (int32_t i = 0; i <= n; ++i) {
        // Indexes are read fresh each step: FindOrAddVertex may move the vertex block.
        const uint16_t cur = Indexes()[i % n];
        const uint16_t prev = Indexes()[(i + n - 1) % n];
        const double dc = distances[cur];
        const double dp = distances[prev];
        if (dc >= 0 && (i == 0 || dp >= 0)) {
            if (i < n)
                keep(cur);
        } else if (dc >= 0) {  // entering
            const V_Vector3 point = InterpolatePoint(vertexAt(cur), vertexAt(prev), dc, dp);
            entryIndex = FindOrAddVertex(point);
            if (entryIndex < 0) {
                lostVertex = true;
                break;
            }
            keep(static_cast<uint16_t>(entryIndex));
            if (i < n)
                keep(cur);
            if (exitIndex >= 0 && exitIndex != entryIndex)
                cutEdges.push_back(static_cast<uint32_t>(exitIndex) << 16 | static_cast<uint32_t>(entryIndex));
        } else if (i > 0 && dp >= 0) {  // leaving
            const V_Vector3 point = InterpolatePoint(vertexAt(prev), vertexAt(cur), dp, dc);
            exitIndex = FindOrAddVertex(point);
            if (exitIndex < 0) {
                lostVertex = true;
                break;
            }
            keep(static_cast<uint16_t>(exitIndex));
            if (entryIndex >= 0 && exitIndex != entryIndex)
                cutEdges.push_back(static_cast<uint32_t>(exitIndex) << 16 | static_cast<uint32_t>(entryIndex));
        }
    }
    if (lostVertex)
        kept.clear();
    if (kept.size() > 1 && kept.front() == kept.back())
        kept.pop_back();
    if (indexes->SetCount(static_cast<int32_t>(kept.size())) != 0)
        return 0;
    if (!kept.empty())
        std::memcpy(indexes->Data(), kept.data(), kept.size() * sizeof(uint16_t));
    if (kept.size() < 3)
        return 0;
    std::vector<uint16_t> distinct = kept;
    std::sort(distinct.begin(), distinct.end());
    return std::unique(distinct.begin(), distinct.end()) - distinct.begin() >= 3 ? 1 : 0;
}

// ---- Pieces ----------------------------------------------------------------------------------

int32_t V_Piece::Init(V_Object3D* owner, int32_t polygonRoom)
{
    object = owner;
    neighbours = nullptr;
    documentFlag = 0;
    modelBox = V_Box16{};
    worldBox = V_Box16{};
    radius = 0;
    mirrored = 0;
    separatingPlanes = nullptr;
    depthSorted = nullptr;
    // Sized for the polygons to come at once, as a list grown to that count would be:
    // growing it from the first block would take and copy a second one.
    polygons = NewObject<V_TypedArray<V_PiecePolygon*>>();
    if (polygons == nullptr)
        return kArrayOutOfMemory;
    if (polygonRoom > 4 && polygons->InitItems(polygonRoom, 4) == 0) {
        (void)polygons->SetCount(0);
        return 0;
    }
    if (polygons->InitItems(0, 4) != 0) {
        polygons->Destroy();
        polygons = nullptr;
        return kArrayOutOfMemory;
    }
    return 0;
}

void V_Piece::Destroy()
{
    // A lead's twins go on with its planes; a twin leaves its lead's list.
    LeaveTwins();
    DestroyArray(neighbours);
    if (polygons != nullptr) {
        for (int32_t i = 0; i < polygons->Count(); ++i)
            polygons->Item(i)->Destroy();
        DestroyArray(polygons);
    }
    DestroyArray(separatingPlanes);
    DestroyArray(depthSorted);
    delete keptFacePlanes;
    keptFacePlanes = nullptr;
    GlobalFree(polygonBlock);
    polygonBlock = nullptr;
    GlobalFree(renderRecord);
    renderRecord = nullptr;
    V_Object::Destroy();
}

void V_Piece::ReservePolygonRecords(size_t bytes)
{
    if (polygonBlock != nullptr || bytes == 0)
        return;
    polygonBlock = static_cast<uint8_t*>(GlobalAllocZeroedAligned(bytes, V_PiecePolygon::kRecordAlignment));
    polygonBlockBytes = polygonBlock != nullptr ? bytes : 0;
    polygonBlockUsed = 0;
    polygonRecordBytes = 0;
}

namespace {
uint64_t sWorldBoundsChanges = 0;
int32_t sTurnScopes = 0;
uint64_t sGeometryStamps = 0;
}  // namespace

void V_Piece::AddNeighbours(const V_Object3D* neighbour)
{
    if (neighbours == nullptr)
        neighbours = MakeArray<V_Piece*>(4);
    if (depthSorted == nullptr) {
        depthSorted = NewObject<V_DepthSortedPieces>();
        if (depthSorted != nullptr && depthSorted->InitItems(0, 4) != 0)
            DestroyArray(depthSorted);
    }
    if (neighbours == nullptr)
        return;
    for (int32_t i = 0; i < neighbour->PieceCount(); ++i)
        (void)neighbours->AppendItem(neighbour->PieceAt(i));
}

void V_Piece::RemoveNeighbour(const V_Piece* neighbour)
{
    if (neighbours == nullptr || neighbours->Data() == nullptr)
        return;
    // An owner of thousands (the garden's root) loses a child each time a pasted object
    // settles into what holds it: the list is read as plain pointers, four at a time, and
    // only a hit calls Remove (which moves the later ones down in the same block).
    V_Piece* const* items = static_cast<V_Piece* const*>(neighbours->Data());
    int32_t i = neighbours->Count();
    while (i >= 4) {
        if (items[i - 1] != neighbour && items[i - 2] != neighbour && items[i - 3] != neighbour &&
            items[i - 4] != neighbour) {
            i -= 4;
            continue;
        }
        for (const int32_t end = i - 4; i > end; --i)
            if (items[i - 1] == neighbour)
                (void)neighbours->Remove(i - 1);
    }
    for (; i > 0; --i)
        if (items[i - 1] == neighbour)
            (void)neighbours->Remove(i - 1);
}

bool V_Piece::AddSeparatingPlane(V_Piece* other, const V_Point16& point, const V_Direction16& normal)
{
    sharedPlanesState = kPlanesStale;
    if (separatingPlanes == nullptr)
        separatingPlanes = MakeArray<V_SeparatingPlane>(4);
    if (separatingPlanes == nullptr)
        return false;
    // A turning billboard adds its records again every frame, into room its list has had
    // since the first: written in place, without Append's copy of a run-time size.
    const int32_t n = separatingPlanes->Count();
    // A copy pasted onto a stack of copies that are no twins holds a record with each, a
    // list growing by four records at a time to hundreds: the room is made as every
    // growth makes it, but not zeroed first (each record shown is written here, and the
    // list shows no room unwritten otherwise), and resized where it lies when it can be.
    const int32_t capacity = separatingPlanes->Capacity();
    if (n == capacity) {
        const int32_t more = capacity >= kArrayGeometricFrom ? std::max(4, capacity / 2) : 4;
        if (separatingPlanes->ReserveUnzeroed(capacity + more) != 0)
            return false;
    }
    if (separatingPlanes->SetCount(n + 1) != 0)
        return false;
    static_cast<V_SeparatingPlane*>(separatingPlanes->Data())[n] = V_SeparatingPlane{other, point, normal};
    return true;
}

void V_Piece::ReserveSeparatingPlanes(int32_t more)
{
    if (more <= 0)
        return;
    if (separatingPlanes == nullptr)
        separatingPlanes = MakeArray<V_SeparatingPlane>(4);
    if (separatingPlanes == nullptr)
        return;
    const int64_t wanted = int64_t{separatingPlanes->Count()} + more;
    if (wanted > separatingPlanes->Capacity() && wanted <= INT32_MAX)
        (void)separatingPlanes->ReserveUnzeroed(static_cast<int32_t>(wanted));
}

void V_Piece::RemoveSeparatingPlane(const V_Piece* other)
{
    if (separatingPlanes == nullptr)
        return;
    const auto* records = static_cast<const V_SeparatingPlane*>(separatingPlanes->Data());
    const int32_t n = separatingPlanes->Count();
    for (int32_t i = 0; i < n; ++i) {
        if (records[i].other == other) {
            RemoveSeparatingPlaneAt(i);
            return;
        }
    }
}

void V_Piece::RemoveSeparatingPlaneAt(int32_t index)
{
    if (separatingPlanes == nullptr || index < 0 || index >= separatingPlanes->Count())
        return;
    sharedPlanesState = kPlanesStale;
    auto* records = static_cast<V_SeparatingPlane*>(separatingPlanes->Data());
    const int32_t last = separatingPlanes->Count() - 1;
    // The partner's record of the plane stays, as a record of one side alone.
    if (V_SeparatingPlane* theirs = MirrorOf(records[index], index); theirs != nullptr)
        theirs->mirror = -1;
    if (index == last) {
        (void)separatingPlanes->Remove(last);
        return;
    }
    if (sTurnScopes > 0) {
        // A billboard drops its records every frame: the last record takes the place.
        records[index] = records[last];
        if (V_SeparatingPlane* theirs = MirrorOf(records[index], last); theirs != nullptr)
            theirs->mirror = index;
        (void)separatingPlanes->Remove(last);
        return;
    }
    // Otherwise the order stays as linking one object after another leaves it (a plane
    // batch makes the same lists), and each record after the place moves down one.
    (void)separatingPlanes->Remove(index);
    records = static_cast<V_SeparatingPlane*>(separatingPlanes->Data());
    for (int32_t k = index; k < last; ++k) {
        if (V_SeparatingPlane* theirs = MirrorOf(records[k], k + 1); theirs != nullptr)
            theirs->mirror = k;
    }
}

V_SeparatingPlane* V_Piece::MirrorOf(const V_SeparatingPlane& record, int32_t at) const
{
    const V_Piece* other = record.other;
    if (other == nullptr || other->separatingPlanes == nullptr || record.mirror < 0 ||
        record.mirror >= other->separatingPlanes->Count())
        return nullptr;
    auto* theirs = static_cast<V_SeparatingPlane*>(other->separatingPlanes->Data()) + record.mirror;
    return theirs->other == this && theirs->mirror == at ? theirs : nullptr;
}

void V_Piece::ClearSeparatingPlanes()
{
    // A piece whose planes go is changing: it stays neither a twin nor a lead, but for a
    // card turning to the eye, which its twins follow.
    if (sTurnScopes == 0) {
        LeaveTwins();
        NoteTwinLooksChanged();
    }
    if (separatingPlanes == nullptr)
        return;
    // Each partner's record is taken out where this piece's record says it is; a record
    // made one side alone is searched for. The list is read afresh each time: a partner's
    // removal moves its last record, whose mirror may lie in this list.
    for (int32_t i = 0; i < separatingPlanes->Count(); ++i) {
        const V_SeparatingPlane record = separatingPlanes->Item(i);
        if (record.other == nullptr)
            continue;
        if (MirrorOf(record, i) != nullptr)
            record.other->RemoveSeparatingPlaneAt(record.mirror);
        else
            record.other->RemoveSeparatingPlane(this);
    }
    (void)separatingPlanes->SetCount(0);
    sharedPlanesState = kPlanesStale;
}

void V_Piece::DropSeparatingPlanes()
{
    if (separatingPlanes != nullptr)
        (void)separatingPlanes->SetCount(0);
    sharedPlanesState = kPlanesStale;
}

const V_SharedPlanes* V_Piece::SharedPlanes()
{
    if (sharedPlanesState == kPlanesStale) {
        sharedPlanesState = kPlanesDiffer;
        const int32_t n = SeparatingPlaneCount();
        if (n == 0 || separatingPlanes->Data() == nullptr)
            return nullptr;
        const auto* records = static_cast<const V_SeparatingPlane*>(separatingPlanes->Data());
        V_SharedPlanes shared;
        shared.normal = records[0].normal;
        shared.box = EmptyBox16();
        shared.most = INT64_MIN;
        for (int32_t i = 0; i < n; ++i) {
            const V_SeparatingPlane& r = records[i];
            if (r.normal != shared.normal)
                return nullptr;
            const V_Point16& p = r.point;
            UnionBox16(shared.box, V_Box16{{p.x, p.y, p.z}, {p.x, p.y, p.z}});
            const int64_t along = int64_t{r.normal.x} * p.x + int64_t{r.normal.y} * p.y + int64_t{r.normal.z} * p.z;
            shared.most = std::max(shared.most, along);
        }
        sharedPlanes = shared;
        sharedPlanesState = kPlanesShared;
    }
    return sharedPlanesState == kPlanesShared ? &sharedPlanes : nullptr;
}

const V_SeparatingPlane* V_Piece::FindSeparatingPlane(const V_Piece* other) const
{
    if (separatingPlanes == nullptr)
        return nullptr;
    const auto* records = static_cast<const V_SeparatingPlane*>(separatingPlanes->Data());
    for (int32_t i = 0; i < separatingPlanes->Count(); ++i) {
        if (records[i].other == other)
            return &records[i];
    }
    return nullptr;
}

int32_t V_Piece::AddPolygon(const uint16_t* list, int32_t count, int32_t face, V_Surface* faceSurface)
{
    NotePolygonChange();
    V_PiecePolygon* polygon = nullptr;
    const size_t recordBytes = V_PiecePolygon::RecordBytes(count);
    uint8_t* record = nullptr;
    if (polygonBlock != nullptr && polygonBlockBytes - polygonBlockUsed >= recordBytes) {
        record = polygonBlock + polygonBlockUsed;
        polygonRecordBytes = polygonBlockUsed == 0 || polygonRecordBytes == recordBytes ? static_cast<uint32_t>(recordBytes) : 0;
        polygonBlockUsed += recordBytes;
        polygon = V_PiecePolygon::PlaceAt(record, count);
        polygon->inPieceBlock = 1;
    } else {
        polygon = V_PiecePolygon::Make(count);
    }
    if (polygon == nullptr)
        return kArrayOutOfMemory;
    // A refused polygon gives its room back, zero-filled again for the next one.
    const auto drop = [&] {
        polygon->Destroy();
        if (record != nullptr) {
            std::memset(record, 0, recordBytes);
            polygonBlockUsed -= recordBytes;
        }
    };
    if (const int32_t r = polygon->Init(this, faceSurface, face, list, count); r != 0) {
        drop();
        return r;
    }
    if (const int32_t r = polygons->AppendItem(polygon); r < 0) {
        drop();
        return r;
    }
    if (faceSurface != nullptr)
        faceSurface->AddPolygon(polygon);
    return 0;
}

void V_Piece::PlaneDistances(const V_Plane& plane, std::vector<double>& out) const
{
    const V_Vector3* v = Vertices(object->modelVertices);
    const int32_t n = VertexCount(object->modelVertices);
    const double a = plane.a / 65536.0, b = plane.b / 65536.0, c = plane.c / 65536.0, d = plane.d / 65536.0;
    out.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = v[i].x / 65536.0 * a + v[i].y / 65536.0 * b + v[i].z / 65536.0 * c + d;
}

void V_Piece::ApplySlices()
{
    if (object->slicePlanes == nullptr)
        return;
    NotePolygonChange();
    // Cut-off corners stay among the vertices, named by no polygon.
    namesEveryVertex = 0;
    std::vector<double> distances;
    std::vector<uint32_t> cutEdges;
    std::vector<uint16_t> cap;
    for (int32_t p = 0; p < object->slicePlanes->Count(); ++p) {
        const V_Plane* plane = object->slicePlanes->Item(p);
        if (plane == nullptr)
            continue;
        PlaneDistances(*plane, distances);
        cutEdges.clear();
        for (int32_t i = 0; i < polygons->Count();) {
            V_PiecePolygon* polygon = polygons->Item(i);
            // New crossing points append model vertices: give them their distances.
            distances.resize(static_cast<size_t>(VertexCount(object->modelVertices)), 0.0);
            if (polygon->SplitByPlane(distances, cutEdges) == 0) {
                if (polygon->surface != nullptr)
                    polygon->surface->RemovePolygon(polygon);
                polygon->Destroy();
                (void)polygons->Remove(i);
            } else {
                ++i;
            }
        }
        if (cutEdges.empty())
            continue;
        // Chain the cut edges by shared vertices. Degenerate geometry can leave an exit
        // without a matching entry, or a loop that misses the start: then no cap is
        // added and the cut polygons stay as they are.
        cap.clear();
        const uint16_t start = static_cast<uint16_t>(cutEdges[0] & 0xFFFF);
        uint16_t v = start;
        size_t current = 0;
        bool closed = false;
        for (size_t step = 0; step < cutEdges.size(); ++step) {
            cap.push_back(v);
            v = static_cast<uint16_t>(cutEdges[current] >> 16);
            if (v == start) {
                closed = true;
                break;
            }
            const auto next = std::find_if(cutEdges.begin(), cutEdges.end(),
                                           [v](uint32_t e) { return (e & 0xFFFF) == v; });
            if (next == cutEdges.end())
                break;
            current = static_cast<size_t>(next - cutEdges.begin());
        }
        if (!closed)
            continue;
        const int32_t face = object->SliceCapFaceIndex(p);
        (void)AddPolygon(cap.data(), static_cast<int32_t>(cap.size()), face, object->FindSurface(face));
    }
}

void V_Piece::DropDegeneratePolygons()
{
    NotePolygonChange();
    for (int32_t i = polygons->Count() - 1; i >= 0; --i) {
        V_PiecePolygon* polygon = polygons->Item(i);
        if (polygon->modelNormal.x == 0 && polygon->modelNormal.y == 0 && polygon->modelNormal.z == 0) {
            namesEveryVertex = 0;
            if (polygon->surface != nullptr)
                polygon->surface->RemovePolygon(polygon);
            polygon->Destroy();
            (void)polygons->Remove(i);
        }
    }
}

void V_Piece::Transform()
{
    NoteGeometryChange();
    const V_Transform* world = object->worldTransform;
    if (world == nullptr)
        return;
    const V_Vector3& s = world->ScaleFactors();
    const V_Vector3& h = world->ShearFactors();
    const int negatives = (s.x < 0) + (s.y < 0) + (s.z < 0);
    const uint8_t nowMirrored = (negatives & 1) != 0 ? 1 : 0;
    const bool reverse = nowMirrored != mirrored;
    mirrored = nowMirrored;
    if (reverse)
        NotePolygonChange();
    V_Transform scaleT, shearT, rotationT;
    const bool hasScale = world->HasScale();
    const bool hasShear = world->HasShear();
    const bool hasRotation = world->HasRotation();
    if (hasScale) {
        scaleT.Init();
        scaleT.SetScale(V_Vector3{gFixedDiv(gFixedOne, s.x), gFixedDiv(gFixedOne, s.y), gFixedDiv(gFixedOne, s.z)});
    }
    if (hasShear) {
        shearT.Init();
        shearT.SetShear(h);
    }
    if (hasRotation) {
        rotationT.Init();
        rotationT.SetAnglesOf(*world);
    }
    const auto update = [&](const V_TakenLights* lights) {
        for (int32_t i = 0; i < polygons->Count(); ++i)
            polygons->Item(i)->Update(hasScale ? &scaleT : nullptr, hasShear ? &shearT : nullptr,
                                      hasRotation ? &rotationT : nullptr, reverse, lights);
    };
    if (SceneShadingDeferred()) {
        update(nullptr);
        return;
    }
    // A billboard turning to the eye comes here every frame: its polygons share the lists
    // lighting them, so their lights are taken once for all (as ComputeShading does).
    const V_TakenLights lights(object->FindLights(), object->FindInsideLights());
    update(&lights);
}

void V_Piece::NoteGeometryChange()
{
    geometryStamp = ++sGeometryStamps;
    alikeAs = nullptr;  // the note held for the geometry it was made at
    NoteRenderChange();
}

size_t V_PieceRenderRecord::DrawOffsetFor(int32_t faces, int32_t vertices)
{
    const size_t bytes = sizeof(V_PieceRenderRecord) + static_cast<size_t>(faces) * sizeof(V_RenderFaceSetup) +
                         static_cast<size_t>(vertices) * sizeof(V_Vector3);
    return (bytes + 63) & ~size_t{63};
}

size_t V_PieceRenderRecord::BytesFor(int32_t faces, int32_t vertices, int32_t indexes)
{
    const size_t bytes = DrawOffsetFor(faces, vertices) + static_cast<size_t>(faces) * sizeof(V_RenderFace) +
                         static_cast<size_t>(indexes) * sizeof(uint16_t);
    return (bytes + 63) & ~size_t{63};
}

bool V_PieceRenderRecord::SurfacesCarryNothing() const
{
    for (int32_t i = 0; i < surfaceCount; ++i) {
        if (!surfaces[i]->CarriesNothing())
            return false;
    }
    return true;
}

const V_PieceRenderRecord* V_Piece::MakeRenderRecord(bool mayAllocate)
{
    if (renderRecord != nullptr && renderRecord->stale == 0)
        return renderRecord;
    if ((renderState & kRecordRefused) != 0)
        return nullptr;
    const auto refuse = [this]() -> const V_PieceRenderRecord* {
        renderState = static_cast<uint8_t>(renderState | kRecordRefused);
        return nullptr;
    };
    const int32_t count = PolygonCount();
    if (count == 0 || count > V_PieceRenderRecord::kRenderFacesMost || polygons->Data() == nullptr)
        return refuse();
    const auto* const* list = static_cast<const V_PiecePolygon* const*>(polygons->Data());
    V_Surface* surfaces[V_PieceRenderRecord::kRenderSurfacesMost] = {};
    int32_t surfaceCount = 0;
    int32_t indexTotal = 0;
    uint8_t faceWithoutSurface = 0;
    for (int32_t i = 0; i < count; ++i) {
        const V_PiecePolygon* g = list[i];
        // Only plain faces with corners: any other goes to the face renderers, which read
        // the polygon, or is never drawn.
        if (g == nullptr || g->colorWord < 0xF000 || g->IndexCount() == 0 || g->IndexCount() > UINT8_MAX)
            return refuse();
        indexTotal += g->IndexCount();
        if (g->surface == nullptr) {
            faceWithoutSurface = 1;
            continue;
        }
        if (std::find(surfaces, surfaces + surfaceCount, g->surface) != surfaces + surfaceCount)
            continue;
        if (surfaceCount == V_PieceRenderRecord::kRenderSurfacesMost)
            return refuse();
        surfaces[surfaceCount++] = g->surface;
    }
    if (indexTotal > UINT16_MAX)
        return refuse();
    // The world vertices of an object of one piece, when few: a box's eight fill what is
    // left of the set-up's lines.
    constexpr int32_t kMostVertices = 32;
    const bool ownsObject = object->PieceCount() == 1;
    const int32_t worldCount = object->worldVertices != nullptr ? object->worldVertices->Count() : 0;
    const int32_t vertexCount = ownsObject && worldCount <= kMostVertices ? worldCount : 0;
    const size_t bytes = V_PieceRenderRecord::BytesFor(count, vertexCount, indexTotal);
    if (renderRecord != nullptr && size_t{renderRecord->lines} * 64 != bytes) {
        if (!mayAllocate)
            return nullptr;
        GlobalFree(renderRecord);
        renderRecord = nullptr;
    }
    if (renderRecord == nullptr) {
        if (!mayAllocate)
            return nullptr;
        renderRecord = static_cast<V_PieceRenderRecord*>(GlobalAllocZeroedAligned(bytes, 64));
        if (renderRecord == nullptr)
            return nullptr;
    }
    V_PieceRenderRecord& r = *renderRecord;
    r.stale = 0;
    r.faceCount = static_cast<uint8_t>(count);
    r.surfaceCount = static_cast<uint8_t>(surfaceCount);
    r.flags = static_cast<uint8_t>((faceWithoutSurface != 0 ? V_PieceRenderRecord::kFaceWithoutSurface : 0) |
                                   (ownsObject ? V_PieceRenderRecord::kOwnsObject : 0));
    r.vertexCount = static_cast<uint16_t>(vertexCount);
    r.drawOffset = static_cast<uint16_t>(V_PieceRenderRecord::DrawOffsetFor(count, vertexCount));
    r.lines = static_cast<uint16_t>(bytes / 64);
    std::copy(std::begin(surfaces), std::end(surfaces), r.surfaces);
    auto* block = reinterpret_cast<uint8_t*>(&r);
    auto* setups = reinterpret_cast<V_RenderFaceSetup*>(block + sizeof(V_PieceRenderRecord));
    if (vertexCount > 0)
        std::memcpy(setups + count, object->worldVertices->Data(), static_cast<size_t>(vertexCount) * sizeof(V_Vector3));
    auto* faces = reinterpret_cast<V_RenderFace*>(block + r.drawOffset);
    auto* indexes = reinterpret_cast<uint16_t*>(faces + count);
    uint16_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        const V_PiecePolygon& g = *list[i];
        setups[i] = V_RenderFaceSetup{g.worldNormal, g.Indexes()[0]};
        V_RenderFace f;
        f.color[0] = g.color[0];
        f.color[1] = g.color[1];
        f.litColor[0] = g.litColor[0];
        f.litColor[1] = g.litColor[1];
        f.colorWord = g.colorWord;
        f.faceIndex = g.faceIndex;
        f.firstIndex = at;
        f.indexCount = static_cast<uint8_t>(g.IndexCount());
        f.surfaceSlot = V_PieceRenderRecord::kNoRenderSurface;
        if (g.surface != nullptr)
            f.surfaceSlot = static_cast<uint8_t>(std::find(surfaces, surfaces + surfaceCount, g.surface) - surfaces);
        std::memcpy(indexes + at, g.Indexes(), size_t{f.indexCount} * sizeof(uint16_t));
        at = static_cast<uint16_t>(at + f.indexCount);
        faces[i] = f;
    }
    return renderRecord;
}

void V_Piece::NotePolygonChange()
{
    NoteGeometryChange();
    polygonStamp = geometryStamp;
    V_Surface::NoteCarryingChange();
}

uint64_t WorldBoundsChanges()
{
    return sWorldBoundsChanges;
}

bool InTurnScope()
{
    return sTurnScopes > 0;
}

V_TurnScope::V_TurnScope()
{
    ++sTurnScopes;
}

V_TurnScope::~V_TurnScope()
{
    --sTurnScopes;
}

void V_Piece::ComputeBounds(int32_t which)
{
    if (which != kModelBox && sTurnScopes == 0)
        ++sWorldBoundsChanges;
    // The world vertices are written just before the world box is taken of them.
    if (which != kModelBox)
        NoteGeometryChange();
    // The box of every polygon's corners, as V_PiecePolygon::ExtendBox widens it polygon by
    // polygon, with the extremes of all corners rounded once for the piece.
    const V_TypedArray<V_Vector3>* list = which == kModelBox ? object->modelVertices : object->worldVertices;
    const V_Vector3* v = Vertices(list);
    const uint32_t vertexCount = static_cast<uint32_t>(VertexCount(list));
    CornerExtremes corners;
    V_Box16 box = EmptyBox16();
    const int32_t polygonCount = polygons->Count();
    const auto* items = static_cast<V_PiecePolygon* const*>(polygons->Data());
    if (namesEveryVertex != 0 && polygonCount > 0) {
        // Each vertex once, instead of once for every face meeting there.
        for (uint32_t i = 0; i < vertexCount; ++i)
            corners.Add(v[i]);
    }
    for (int32_t i = 0; i < polygonCount; ++i) {
        const V_PiecePolygon* polygon = items[i];
        if (namesEveryVertex == 0)
            corners.AddIndexed(v, vertexCount, polygon->Indexes(), polygon->IndexCount());
        // Features laid on a face may reach beyond it.
        if (polygon->surface != nullptr)
            polygon->surface->ExtendBoxByFeatures(box, which);
    }
    corners.WidenRounded(box);
    V_Point16 centre{static_cast<int16_t>((box.min[0] + box.max[0]) >> 1),
                     static_cast<int16_t>((box.min[1] + box.max[1]) >> 1),
                     static_cast<int16_t>((box.min[2] + box.max[2]) >> 1)};
    if (which == kModelBox) {
        modelBox = box;
        modelCentre = centre;
        return;
    }
    if (polygons->Count() == 0) {
        worldBox = V_Box16{};
        worldCentre = V_Point16{};
        radius = 0;
        return;
    }
    const double dx = box.max[0] - centre.x, dy = box.max[1] - centre.y, dz = box.max[2] - centre.z;
    radius = Clamp16(static_cast<int64_t>(std::ceil(std::sqrt(dx * dx + dy * dy + dz * dz))));
    worldBox = box;
    worldCentre = centre;
}

void V_Piece::ExtendBox(V_Box16& box, int32_t which) const
{
    UnionBox16(box, which == kModelBox ? modelBox : worldBox);
}

V_PiecePolygon* V_Piece::FindPolygon(int32_t face) const
{
    // Linking a large world's faces asks here once for each object, which has long left
    // the cache: asked for together, its polygons arrive at once, not one wait each.
    for (int32_t i = 0; i < PolygonCount(); ++i)
        __builtin_prefetch(&Polygon(i)->faceIndex);
    for (int32_t i = 0; i < PolygonCount(); ++i) {
        if (Polygon(i)->faceIndex == face)
            return Polygon(i);
    }
    return nullptr;
}

void V_Piece::ComputeShading()
{
    // Every polygon of a piece is lit by the same lists, which shading does not change:
    // their lights are taken once.
    const V_TakenLights lights(object->FindLights(), object->FindInsideLights());
    for (int32_t i = 0; i < PolygonCount(); ++i)
        Polygon(i)->ComputeShading(lights);
}

void V_Piece::ClearMappingCache()
{
    for (int32_t i = 0; i < PolygonCount(); ++i)
        Polygon(i)->ClearMappingCache();
}

int32_t V_Piece::ClassifyPoint(const V_Point16& p) const
{
    if (object->kind == kObjectWorldRoot)
        return kPointInside;
    const int16_t c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        if (c[k] < worldBox.min[k] || c[k] > worldBox.max[k])
            return kPointOutside;
    }
    // In 64 bits: far points of large pieces must not wrap back inside the sphere.
    const int64_t sx = int64_t{p.x} - worldCentre.x, sy = int64_t{p.y} - worldCentre.y,
                  sz = int64_t{p.z} - worldCentre.z;
    if (sx * sx + sy * sy + sz * sz > int64_t{radius} * radius)
        return kPointOutside;
    if (PolygonCount() == 0)
        return kPointOutside;
    const V_Vector3* world = Vertices(object->worldVertices);
    const int32_t worldCount = VertexCount(object->worldVertices);
    bool onBoundary = false;
    for (int32_t i = 0; i < PolygonCount(); ++i) {
        const V_PiecePolygon* polygon = Polygon(i);
        if (polygon->IndexCount() == 0 || polygon->Indexes()[0] >= worldCount)
            continue;
        const V_Vector3& w = world[polygon->Indexes()[0]];
        const int32_t dx = RoundToUnits(w.x) - p.x, dy = RoundToUnits(w.y) - p.y, dz = RoundToUnits(w.z) - p.z;
        const int64_t k = int64_t{polygon->worldNormal.x} * dx + int64_t{polygon->worldNormal.y} * dy +
                          int64_t{polygon->worldNormal.z} * dz;
        const int64_t j = (int64_t{std::abs(dx)} + std::abs(dy) + std::abs(dz)) >> 1;
        if (k < -j)
            return kPointOutside;
        if (k <= j)
            onBoundary = true;
    }
    return onBoundary ? kPointOnBoundary : kPointInside;
}

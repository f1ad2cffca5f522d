// Object chunks: the three bodies (object, group, world root) both ways, the reader's order
// rules, children with their skip list, the 'CONN' link list, and progress and cancel.
//
// Reading a body: progress (a cancel answers -2 and reads nothing); the seen mask is
// cleared; each chunk is offered to AcceptChunk: accepted tags run the body's handler
// (tags without one are skipped), refused ones go to ReadChunk; the chunk is closed
// (skipping what was not read); the first non-zero result ends the loop. Then a group's
// billboard slab is made, the object is rebuilt when no child chunk came (a child chunk
// rebuilt it already), progress again, and an object body may become the ground.
//
// Hostile data: every count is checked against the bytes the chunk holds before an array
// is sized; a short read inside a counted body is kSceneBadBody; children nest at most
// kMaxChildDepth deep; 'CONN' entries are checked against the children and their faces.
#include <algorithm>
#include <array>
#include <span>
#include <new>
#include <unordered_map>

#include "framework/progress.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/plane.h"
#include "scene/read_depth.h"
#include "scene/scene.h"
#include "scene/scene_arrays.h"
#include "scene/scene_io.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"

namespace {

// Chunk tags of the bodies. Frozen: on disk.
constexpr uint32_t kTagName = FourCC("NAME");
constexpr uint32_t kTagData = FourCC("DATA");
constexpr uint32_t kTagUnit = FourCC("UNIT");
constexpr uint32_t kTagLights = FourCC("LGHT");
constexpr uint32_t kTagColor = FourCC("COLR");
constexpr uint32_t kTagTextures = FourCC("PLTX");
constexpr uint32_t kTagOutline = FourCC("POLY");
constexpr uint32_t kTagMesh = FourCC("MESH");
constexpr uint32_t kTagSlices = FourCC("SLIC");
constexpr uint32_t kTagSurface = FourCC("SURF");
constexpr uint32_t kTagPosition = FourCC("POSN");
constexpr uint32_t kTagPlant = FourCC("PLNT");
constexpr uint32_t kTagBillboard = FourCC("BLBD");
constexpr uint32_t kTagObject = FourCC("PRSM");
constexpr uint32_t kTagGroup = FourCC("PGRP");
constexpr uint32_t kTagLinks = FourCC("CONN");
constexpr uint32_t kTagTextureId = FourCC("TXID");

// Seen-mask bits.
constexpr uint16_t kSeenGeometry = 0x1;
constexpr uint16_t kSeenLights = 0x2;
constexpr uint16_t kSeenColor = 0x4;
constexpr uint16_t kSeenSlices = 0x8;
constexpr uint16_t kSeenPosition = 0x10;
constexpr uint16_t kSeenChild = 0x20;
constexpr uint16_t kSeenName = 0x40;
constexpr uint16_t kSeenData = 0x80;
constexpr uint16_t kSeenUnit = 0x100;
constexpr uint16_t kSeenTextures = 0x200;

// Bytes of the fixed part of 'POLY' before its points, and of one entry or item.
constexpr int32_t kPointBytes = 8;
constexpr int32_t kVertexBytes = 12;
constexpr int32_t kLinkBytes = 8;
// Link entries linked together (V_Object3D::LinkBatch).
constexpr size_t kLinkBatch = 32;

// A 'CONN' entry read and checked against the children, its faces not yet.
struct PendingLink {
    V_Object3D* a;
    int16_t faceA;
    V_Object3D* b;
    int16_t faceB;
};

void LinkBatch(std::span<const PendingLink> links)
{
    // Linking a face reads its object's face counts, its surface slot and its polygons,
    // each a read that waits for memory once a world is larger than the caches (the
    // entries of a large world's list name objects read long before). Asked for a batch
    // ahead, one step of that chain at a time, the reads of the whole batch overlap.
    const auto ask = [](const void* p) { __builtin_prefetch(p); };
    for (const PendingLink& link : links) {
        for (const V_Object3D* o : {link.a, link.b}) {
            ask(&o->kind);
            ask(&o->outline);
            ask(&o->surfaces);
            ask(&o->pieceList);
        }
    }
    for (const PendingLink& link : links) {
        for (const V_Object3D* o : {link.a, link.b}) {
            for (const void* list : {static_cast<const void*>(o->outline), static_cast<const void*>(o->slicePlanes),
                                     static_cast<const void*>(o->surfaces), static_cast<const void*>(o->pieceList),
                                     static_cast<const void*>(o->singlePiece)}) {
                if (list != nullptr)
                    ask(list);
            }
        }
    }
    for (const PendingLink& link : links) {
        for (const auto& [o, face] : {std::pair{link.a, link.faceA}, std::pair{link.b, link.faceB}}) {
            if (o->surfaces != nullptr && face >= 0 && face < o->surfaces->Count()) {
                if (const V_Surface* surface = o->surfaces->Item(face); surface != nullptr)
                    ask(surface);
            }
            if (o->singlePiece != nullptr && o->singlePiece->polygons != nullptr)
                ask(o->singlePiece->polygons);
        }
    }
    // The piece's polygons up to the face's own (a built object's polygons follow its
    // faces), which finding the face's polygon reads in turn, and the model vertices its
    // surface is placed from.
    for (const PendingLink& link : links) {
        for (const V_Object3D* o : {link.a, link.b}) {
            if (o->singlePiece != nullptr && o->singlePiece->polygons != nullptr)
                ask(o->singlePiece->polygons->Data());
            ask(o->modelVertices);
        }
    }
    for (const PendingLink& link : links) {
        for (const auto& [o, face] : {std::pair{link.a, link.faceA}, std::pair{link.b, link.faceB}}) {
            if (const V_Piece* piece = o->singlePiece; piece != nullptr && piece->polygons != nullptr) {
                const int32_t reach = std::min<int32_t>(piece->PolygonCount(), face + 1);
                for (int32_t i = 0; i < reach; ++i)
                    ask(&piece->Polygon(i)->faceIndex);
            }
            if (o->modelVertices != nullptr)
                ask(o->modelVertices->Data());
        }
    }
    // The face's polygon (its guess, the polygon at the face's own place) has its index
    // list read for the first corner the surface is placed at.
    const auto guess = [](const V_Object3D* o, int32_t face) -> const V_PiecePolygon* {
        const V_Piece* piece = o->singlePiece;
        if (piece == nullptr || piece->polygons == nullptr || face < 0 || face >= piece->PolygonCount())
            return nullptr;
        return piece->Polygon(face);
    };
    for (const PendingLink& link : links) {
        for (const auto& [o, face] : {std::pair{link.a, link.faceA}, std::pair{link.b, link.faceB}})
            if (const V_PiecePolygon* polygon = guess(o, face); polygon != nullptr)
                ask(polygon->indexes);
    }
    for (const PendingLink& link : links) {
        for (const auto& [o, face] : {std::pair{link.a, link.faceA}, std::pair{link.b, link.faceB}})
            if (const V_PiecePolygon* polygon = guess(o, face); polygon != nullptr && polygon->indexes != nullptr)
                ask(polygon->indexes->Data());
    }
    for (const PendingLink& link : links) {
        // Faces outside either object's faces are ignored.
        if (link.faceA < 0 || link.faceA >= link.a->FaceCount() || link.faceB < 0 || link.faceB >= link.b->FaceCount())
            continue;
        link.a->LinkFaces(link.faceA, link.b, link.faceB);
    }
}

// How deep the child readers are nested now (one thread reads).
int32_t sChildDepth = 0;
// How deep the child writers are nested now: nothing is written that the reader refuses.
int32_t sWriteDepth = 0;

}  // namespace

bool SceneShadingDeferred() { return sChildDepth > 0; }

int32_t V_ReadEndShare::Step(int64_t done, int64_t total) const
{
    if (gBuildingIcons != 0 || total <= 0)
        return 0;
    // The tail of the bar in steps fine enough for any garden's steps to move it.
    constexpr int64_t kSteps = int64_t{1} << 24;
    const double at = from + (to - from) * static_cast<double>(std::clamp<int64_t>(done, 0, total)) /
                                 static_cast<double>(total);
    return StepProgressTail(static_cast<int64_t>(at * kSteps), kSteps) != 0 ? kLoadCancelled : 0;
}

V_ReadEndShare V_ReadEndShare::Stretch(double before, double size, double total) const
{
    if (total <= 0.0)
        return *this;
    const double width = (to - from) / total;
    return V_ReadEndShare{from + width * before, from + width * (before + size)};
}

namespace {

// Progress at a reader's start and end; skipped while gallery icons are built.
int32_t ReaderProgress(V_Stream& stream)
{
    if (gBuildingIcons != 0)
        return 0;
    SetProgressPosition(stream.Position());
    return StepProgress(0) != 0 ? kLoadCancelled : 0;
}

// Progress of a writer, after its own chunks and before its children.
int32_t WriterProgress()
{
    SetProgressPosition(GetProgressPosition() + 1);
    return StepProgress(0) != 0 ? kLoadCancelled : 0;
}

}  // namespace

// The state of one body being read.
struct V_Object3D::BodyRead {
    uint16_t seen = 0;
    V_TypedArray<int16_t>* skipped = nullptr;  // written indexes of dropped children
    int32_t firstChild = 0;                    // children held before this body
    int32_t adopted = 0;
    bool billboardRead = false;
};

// ---- Writing -------------------------------------------------------------------------------------

int32_t V_Object3D::Serialize(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting)
        return WriteBody(stream, BodyRole::Object);
    return ReadBody(stream, BodyRole::Object);
}

int32_t V_Object3D::SerializeGroup(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting)
        return WriteBody(stream, BodyRole::Group);
    return ReadBody(stream, BodyRole::Group);
}

int32_t V_Object3D::SerializeWorld(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting)
        return WriteBody(stream, BodyRole::World);
    V_PlaneBatch planes(this);
    V_CoverBatch cover;
    ExpectPlaneBatchBytes(SceneBytesLeft(stream));
    const int32_t r = ReadBody(stream, BodyRole::World);
    // What the batches make once every object is in is the read's long end: it steps the
    // progress window too, and a cancel there is the read's (the world is not kept). The
    // faces' cover tests go first, as they did when the batches closed on leaving here.
    const V_ReadEndShare end;
    const int32_t covered = cover.Close(end.Stretch(0, 1, 32));
    const int32_t planed = planes.Close(end.Stretch(1, 31, 32));
    if (r != 0)
        return r;
    // The first paste into the garden then finds its partners without indexing it whole.
    if (covered == 0 && planed == 0)
        V_PartnerIndex::Prepare(this);
    return covered != 0 ? covered : planed;
}

int32_t V_Object3D::WriteBody(V_Stream& stream, BodyRole role)
{
    // The members written below are objects of their own, far from this one in a large
    // world: asked for now, they arrive while the first chunks are written.
    for (const void* member : {static_cast<const void*>(name), static_cast<const void*>(outline),
                             static_cast<const void*>(surfaces), static_cast<const void*>(worldTransform)}) {
        if (member != nullptr)
            __builtin_prefetch(member);
    }
    int32_t r = WriteChunks(stream);
    const auto step = [&r](auto&& write) {
        if (r == 0)
            r = write();
    };
    if (role == BodyRole::Group) {
        if (plantLink != nullptr)
            step([&] { return SceneWriteChunk(stream, kTagPlant, [&] { return PlantLinkSerialize(plantLink, stream); }); });
        if (billboardTexture != nullptr)
            step([&] { return SceneWriteChunk(stream, kTagBillboard, [&] { return SerializeBillboard(stream); }); });
    }
    if (name != nullptr)
        step([&] { return SceneWriteBytes(stream, kTagName, name); });
    if (data != nullptr)
        step([&] { return SceneWriteBytes(stream, kTagData, data); });
    if (units != nullptr)
        step([&] { return SceneWriteChunk(stream, kTagUnit, [&] { return units->Serialize(stream); }); });
    if (role != BodyRole::Group) {
        if (lights != nullptr)
            step([&] { return SceneWriteChunk(stream, kTagLights, [&] { return lights->Serialize(stream); }); });
        step([&] { return SceneWriteChunk(stream, kTagColor, [&] { return SerializeColors(stream); }); });
    }
    if (role == BodyRole::Object) {
        if (IsShape())
            step([&] { return SceneWriteChunk(stream, kTagOutline, [&] { return SerializeOutline(stream); }); });
        else if (IsMesh())
            step([&] { return SceneWriteChunk(stream, kTagMesh, [&] { return SerializeMesh(stream); }); });
        if (slicePlanes != nullptr)
            step([&] { return SceneWriteChunk(stream, kTagSlices, [&] { return SerializeSlicePlanes(stream); }); });
        if (outsideTexture != nullptr || insideTexture != nullptr)
            step([&] { return SceneWriteChunk(stream, kTagTextures, [&] { return SerializeTextures(stream); }); });
        step([&] { return WriteSurfaces(stream); });
    }
    if (role != BodyRole::World)
        step([&] { return SceneWriteChunk(stream, kTagPosition, [&] { return SerializePosition(stream); }); });
    step([&] { return WriteTrailingChunks(stream); });
    step([&] { return WriterProgress(); });
    step([&] { return WriteChildren(stream); });
    return r;
}

int32_t V_Object3D::WriteChildren(V_Stream& stream)
{
    if (ChildCount() == 0)
        return 0;
    // Slabs are not written, so the indexes in 'CONN' count only the children written.
    auto* written = MakeArray<V_Object3D*>(8);
    if (written == nullptr)
        return kArrayOutOfMemory;
    bool links = false;
    int32_t r = 0;
    for (int32_t i = 0; i < ChildCount() && r == 0; ++i) {
        V_Object3D* child = Child(i);
        // Objects of a large world lie far apart in memory, and the first look at each
        // one waits for it; asking for the next while this one is written hides that.
        if (i + 1 < ChildCount()) {
            const auto* next = reinterpret_cast<const char*>(Child(i + 1));
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 128);
        }
        if (child->classCode == kClassBillboardSlab)
            continue;
        if (written->AppendItem(child) < 0) {
            r = kArrayOutOfMemory;
            break;
        }
        if (sWriteDepth >= kMaxChildDepth) {
            r = kSceneTooDeep;
            break;
        }
        ++sWriteDepth;
        if (child->IsGroup()) {
            r = SceneWriteChunk(stream, kTagGroup, [&] { return child->SerializeGroup(stream); });
        } else {
            r = SceneWriteChunk(stream, kTagObject, [&] { return child->Serialize(stream); });
            if (child->HasFaceRelations(nullptr, kRelationSiblings) || child->HasFaceRelations(nullptr, kRelationParent))
                links = true;
        }
        --sWriteDepth;
    }
    if (r == 0 && links) {
        r = SceneWriteChunk(stream, kTagLinks, [&] {
            const int32_t countAt = stream.Position();
            int16_t total = 0;
            if (const int32_t w = stream.ReadWriteValue(&total, kValueBig16); w != 0)
                return w;
            // Each sibling link names its partner's written index; the first one counts.
            std::unordered_map<const V_Object3D*, int32_t> indexes;
            const std::unordered_map<const V_Object3D*, int32_t>* lookup = nullptr;
            try {
                indexes.reserve(static_cast<size_t>(written->Count()));
                for (int32_t i = 0; i < written->Count(); ++i)
                    indexes.emplace(written->Item(i), i);
                lookup = &indexes;
            } catch (const std::bad_alloc&) {
                // Without memory for the index each link searches the written list.
            }
            for (int32_t i = 0; i < written->Count(); ++i) {
                V_Object3D* child = written->Item(i);
                if (child->IsGroup() || child->surfaces == nullptr)
                    continue;
                for (int32_t face = 0; face < child->surfaces->Count(); ++face) {
                    const V_Surface* surface = child->surfaces->Item(face);
                    if (surface == nullptr)
                        continue;
                    int32_t count = 0;
                    if (const int32_t w = surface->WriteConnections(stream, i, face, written, count, lookup); w != 0)
                        return w;
                    total = static_cast<int16_t>(total + count);
                }
            }
            // The count goes in front once every entry is out.
            const int32_t end = stream.Position();
            if (const int32_t w = stream.ReadWriteValueAt(&total, kValueBig16, countAt); w != 0)
                return w;
            return stream.SetPosition(end);
        });
    }
    written->Destroy();
    return r;
}

int32_t V_Object3D::SerializeColors(V_Stream& stream)
{
    // Code 111 keeps only the high byte of each value, the colour word's too.
    RGB48 outside = outsideColor;
    RGB48 inside = insideColor;
    uint16_t none = 0;
    uint16_t word = colorWord;
    if (stream.Mode() == kStreamWriting) {
        if (const int32_t r = SceneTransferColor(stream, outside, none); r != 0)
            return r;
        return SceneTransferColor(stream, inside, word);
    }
    // What arrives whole is kept.
    if (SceneTransferColor(stream, outside, none) != 0)
        return 0;
    outsideColor = outside;
    if (SceneTransferColor(stream, inside, word) != 0)
        return 0;
    insideColor = inside;
    colorWord = word;
    return 0;
}

int32_t V_Object3D::SerializeOutline(V_Stream& stream)
{
    const bool writing = stream.Mode() == kStreamWriting;
    if (!writing)
        kind = kObjectShape;
    uint16_t style = outlineStyle;
    uint8_t axisCode = axis;
    uint8_t shape = shapeKind;
    int16_t segmentCount = segments;
    Fixed heights[2] = {end1Height, end2Height};
    Fixed offsets[2][2] = {{end1Offset.x, end1Offset.y}, {end2Offset.x, end2Offset.y}};
    int32_t r = 0;
    const auto transfer = [&](void* value, int32_t type) {
        if (r == 0)
            r = stream.ReadWriteValue(value, type);
    };
    const auto field = [&](void* value, int32_t code) {
        if (r == 0)
            r = SerializeTypedField(stream, value, code);
    };
    transfer(&style, kValueBig16);
    transfer(&axisCode, kValueByte);
    transfer(&shape, kValueByte);
    transfer(&segmentCount, kValueBig16);
    field(&heights[0], kFieldLong);
    field(&heights[1], kFieldLong);
    field(offsets[0], kFieldLongPair);
    field(offsets[1], kFieldLongPair);
    const int32_t n = outline != nullptr ? outline->Count() : 0;
    auto count = static_cast<int16_t>(writing ? std::min<int32_t>(n, INT16_MAX) : 0);
    transfer(&count, kValueBig16);
    if (r != 0)
        return writing ? r : SceneCountedRead(r);
    if (!writing) {
        outlineStyle = style;
        axis = axisCode;
        shapeKind = shape;
        segments = segmentCount;
        end1Height = heights[0];
        end2Height = heights[1];
        end1Offset = V_Point2{offsets[0][0], offsets[0][1]};
        end2Offset = V_Point2{offsets[1][0], offsets[1][1]};
        // The count must fit the bytes the chunk holds before the outline is sized.
        if (count < 0 || int64_t{count} * kPointBytes > SceneBytesLeft(stream))
            return kSceneBadBody;
        if (outline == nullptr && (outline = MakeArray<V_Point2>(4)) == nullptr)
            return kArrayOutOfMemory;
        if (const int32_t s = outline->SetCount(count); s != 0)
            return s;
    }
    // The points as the typed field 'long pair' stores each one (two big-endian 32-bit
    // values), all in one run; a short read keeps the points that arrived whole.
    static_assert(sizeof(V_Point2) == 2 * sizeof(Fixed));
    if (count > 0) {
        V_ArrayLock lock(*outline);
        if (const int32_t t = stream.ReadWriteValues(lock.Data(), kValueBig32, 2 * count, 2); t != 0)
            return writing ? t : SceneCountedRead(t);
    }
    return 0;
}

int32_t V_Object3D::SerializeMesh(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        auto v = static_cast<int16_t>(meshVertices != nullptr ? meshVertices->Count() : 0);
        if (const int32_t r = stream.ReadWriteValue(&v, kValueBig16); r != 0)
            return r;
        // Each vertex as the typed field 'vector' stores it: three big-endian 32-bit values.
        static_assert(sizeof(V_Vector3) == 3 * sizeof(Fixed));
        if (v > 0) {
            V_ArrayLock lock(*meshVertices);
            if (const int32_t r = stream.ReadWriteValues(lock.Data(), kValueBig32, 3 * v, 3); r != 0)
                return r;
        }
        auto p = static_cast<int16_t>(meshPolygons != nullptr ? meshPolygons->Count() : 0);
        if (const int32_t r = stream.ReadWriteValue(&p, kValueBig16); r != 0)
            return r;
        for (int32_t i = 0; i < p; ++i) {
            V_TypedArray<uint16_t>* indexes = meshPolygons->Item(i);
            auto k = static_cast<int16_t>(indexes != nullptr ? indexes->Count() : 0);
            if (const int32_t r = stream.ReadWriteValue(&k, kValueBig16); r != 0)
                return r;
            if (k > 0) {
                V_ArrayLock lock(*indexes);
                if (const int32_t r = stream.ReadWriteValues(lock.Data(), kValueBig16, k); r != 0)
                    return r;
            }
        }
        return 0;
    }

    kind = kObjectMesh;
    int16_t v = 0;
    if (const int32_t r = stream.ReadWriteValue(&v, kValueBig16); r != 0)
        return SceneCountedRead(r);
    if (v < 0 || int64_t{v} * kVertexBytes > SceneBytesLeft(stream))
        return kSceneBadBody;
    auto* vertices = MakeArray<V_Vector3>(4);
    auto* polygons = MakeArray<V_TypedArray<uint16_t>*>(4);
    const auto fail = [&](int32_t code) {
        if (vertices != nullptr)
            vertices->Destroy();
        if (polygons != nullptr) {
            for (int32_t i = 0; i < polygons->Count(); ++i)
                polygons->Item(i)->Destroy();
            polygons->Destroy();
        }
        return code;
    };
    if (vertices == nullptr || polygons == nullptr)
        return fail(kArrayOutOfMemory);
    if (const int32_t r = vertices->SetCount(v); r != 0)
        return fail(r);
    if (v > 0) {
        V_ArrayLock lock(*vertices);
        if (const int32_t r = stream.ReadWriteValues(lock.Data(), kValueBig32, 3 * v, 3); r != 0)
            return fail(SceneCountedRead(r));
    }
    int16_t p = 0;
    if (const int32_t r = stream.ReadWriteValue(&p, kValueBig16); r != 0)
        return fail(SceneCountedRead(r));
    // Every polygon needs at least its 2-byte count.
    if (p < 0 || int64_t{p} * 2 > SceneBytesLeft(stream))
        return fail(kSceneBadBody);
    for (int32_t i = 0; i < p; ++i) {
        int16_t k = 0;
        if (const int32_t r = stream.ReadWriteValue(&k, kValueBig16); r != 0)
            return fail(SceneCountedRead(r));
        if (k < 0 || int64_t{k} * 2 > SceneBytesLeft(stream))
            return fail(kSceneBadBody);
        auto* indexes = MakeArray<uint16_t>(4);
        if (indexes == nullptr)
            return fail(kArrayOutOfMemory);
        if (polygons->AppendItem(indexes) < 0) {
            indexes->Destroy();
            return fail(kArrayOutOfMemory);
        }
        if (const int32_t r = indexes->SetCount(k); r != 0)
            return fail(r);
        if (k > 0) {
            V_ArrayLock lock(*indexes);
            if (const int32_t r = stream.ReadWriteValues(lock.Data(), kValueBig16, k); r != 0)
                return fail(SceneCountedRead(r));
        }
    }
    // A second 'MESH' never reaches here (the order rules refuse it), but a mesh made
    // before reading may hold arrays.
    if (meshVertices != nullptr)
        meshVertices->Destroy();
    if (meshPolygons != nullptr) {
        for (int32_t i = 0; i < meshPolygons->Count(); ++i)
            if (V_TypedArray<uint16_t>* old = meshPolygons->Item(i); old != nullptr)
                old->Destroy();
        meshPolygons->Destroy();
    }
    meshVertices = vertices;
    meshPolygons = polygons;
    return 0;
}

int32_t V_Object3D::SerializeSlicePlanes(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        auto count = static_cast<int16_t>(slicePlanes != nullptr ? slicePlanes->Count() : 0);
        if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
            return r;
        for (int32_t i = 0; i < count; ++i)
            if (const int32_t r = slicePlanes->Item(i)->Serialize(stream); r != 0)
                return r;
        return 0;
    }
    int16_t count = 0;
    if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
        return SceneCountedRead(r);
    if (count < 0 || int64_t{count} * kPlaneBodyBytes > SceneBytesLeft(stream))
        return kSceneBadBody;
    V_TypedArray<V_Plane*>* list = GetOrCreateSlicePlanes();
    if (list == nullptr)
        return kArrayOutOfMemory;
    int32_t result = 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        V_Plane* plane = NewPlane();
        if (plane == nullptr) {
            result = kArrayOutOfMemory;
            break;
        }
        plane->Init(0, 0, 0, 0);
        result = plane->Serialize(stream);
        if (result == 0 && list->AppendItem(plane) < 0)
            result = kArrayOutOfMemory;
        if (result != 0)
            plane->Destroy();
    }
    if (surfaces != nullptr && surfaces->Count() < FaceCount())
        (void)EnsureSurfaceSlots(FaceCount());
    return SceneCountedRead(result);
}

int32_t V_Object3D::WriteSurfaces(V_Stream& stream)
{
    if (surfaces == nullptr)
        return 0;
    // Each face's surface is an object of its own: ask for them all before looking at
    // the first, rather than waiting on each in turn.
    for (int32_t face = 0; face < surfaces->Count(); ++face)
        __builtin_prefetch(surfaces->Item(face));
    for (int32_t face = 0; face < surfaces->Count(); ++face) {
        V_Surface* surface = surfaces->Item(face);
        if (surface == nullptr || surface->HasContent() == 0)
            continue;
        const int32_t r = SceneWriteNumberedChunk(stream, kTagSurface, static_cast<int16_t>(face),
                                                  [&] { return surface->Serialize(stream); });
        if (r != 0)
            return r;
    }
    return 0;
}

int32_t V_Object3D::ReadSurface(V_Stream& stream)
{
    int16_t face = 0;
    if (stream.ReadWriteValue(&face, kValueBig16) != 0)
        return 0;
    const int32_t faces = FaceCount();
    if (face < 0 || face >= faces)
        return 0;
    if (surfaces == nullptr || surfaces->Count() < faces) {
        if (const int32_t r = EnsureSurfaceSlots(faces); r != 0)
            return r;
    }
    if (surfaces->Item(face) != nullptr)
        return 0;
    V_Surface* surface = NewSurface();
    if (surface == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = surface->Init(this); r != 0) {
        surface->Destroy();
        return r;
    }
    if (const int32_t r = surface->Serialize(stream); r != 0) {
        surface->Destroy();
        return r;
    }
    (void)surfaces->SetItem(face, surface);
    return 0;
}

int32_t V_Object3D::SerializePosition(V_Stream& stream)
{
    if (worldTransform == nullptr)
        return 0;
    const int32_t r = worldTransform->SerializePosition(stream);
    if (stream.Mode() != kStreamWriting && localTransform != nullptr)
        worldTransform->CopyTo(*localTransform);
    return r;
}

int32_t V_Object3D::SerializeBillboard(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        return SceneWriteChunk(stream, kTagTextureId, [&] {
            int32_t id = gTextureLibrary != nullptr ? gTextureLibrary->IdForTexture(billboardTexture) : kTextureNoId;
            return stream.ReadWriteValue(&id, kValueBig32);
        });
    }
    const int32_t r = SceneReadChunks(stream, [&](uint32_t tag) {
        if (tag != kTagTextureId)
            return 0;
        int32_t id = 0;
        const int32_t read = SceneCountedRead(stream.ReadWriteValue(&id, kValueBig32));
        if (read == 0) {
            V_Texture* texture = gTextureLibrary != nullptr ? gTextureLibrary->TextureForId(id) : nullptr;
            if (texture != billboardTexture)
                SetBillboardTexture(texture);
        }
        return read;
    });
    return r != 0 ? r : stream.ChunkError();
}

int32_t V_Object3D::ReadName(V_Stream& stream) { return SceneReadBytes(stream, name); }

int32_t V_Object3D::ReadData(V_Stream& stream) { return SceneReadBytes(stream, data); }

int32_t V_Object3D::ReadUnits(V_Stream& stream)
{
    auto* record = NewObject<V_UnitScale>();
    if (record == nullptr)
        return kArrayOutOfMemory;
    record->Init();
    if (const int32_t r = record->Serialize(stream); r != 0) {
        record->Destroy();
        return SceneCountedRead(r);
    }
    if (units != nullptr)
        units->Destroy();
    units = record;
    return 0;
}

int32_t V_Object3D::ReadLights(V_Stream& stream)
{
    auto* list = NewObject<V_LightList>();
    if (list == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = list->Init(); r != 0) {
        list->Destroy();
        return r;
    }
    if (const int32_t r = list->Serialize(stream); r != 0) {
        list->DeleteAll();
        return SceneCountedRead(r);
    }
    SetLights(list);
    PropagateColors();
    return 0;
}

int32_t V_Object3D::ReadPlantLink(V_Stream& stream)
{
    // Without the catalogue the chunk is skipped and the group stays a plain billboard.
    if (!PlantLinksInstalled())
        return 0;
    if (plantLink != nullptr) {
        PlantListDeleteLink(plantLink);
        plantLink = nullptr;
    }
    CPlantLink* link = PlantLinkNew(this);
    if (link == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = PlantLinkSerialize(link, stream); r != 0) {
        PlantListDeleteLink(link);
        return SceneCountedRead(r);
    }
    plantLink = link;
    PlantLinkRefresh(link);
    return 0;
}

// ---- Reading -------------------------------------------------------------------------------------

bool V_Object3D::AcceptChunk(uint32_t tag, uint16_t& seenMask)
{
    uint16_t bit = 0;
    switch (tag) {
    case kTagOutline:
    case kTagMesh: bit = kSeenGeometry; break;
    case kTagLights: bit = kSeenLights; break;
    case kTagColor: bit = kSeenColor; break;
    case kTagSlices: bit = kSeenSlices; break;
    case kTagPosition: bit = kSeenPosition; break;
    case kTagName: bit = kSeenName; break;
    case kTagData: bit = kSeenData; break;
    case kTagUnit: bit = kSeenUnit; break;
    case kTagTextures: bit = kSeenTextures; break;
    case kTagSurface: return (seenMask & kSeenChild) == 0;
    case kTagPlant:
    case kTagBillboard: return true;
    case kTagObject:
    case kTagGroup:
    case kTagLinks:
        // A shape's children need its outline first.
        if (kind != kObjectWorldRoot && kind != kObjectGroup && (seenMask & kSeenGeometry) == 0)
            return false;
        if ((seenMask & kSeenChild) == 0) {
            // Geometry, pieces and surfaces exist before any child is adopted.
            Rebuild();
            seenMask |= kSeenChild;
        }
        return true;
    default: return false;
    }
    const bool refused = (seenMask & (bit | kSeenChild)) != 0;
    seenMask |= bit;
    return !refused;
}

int32_t V_Object3D::ReadAccepted(V_Stream& stream, uint32_t tag, BodyRole role, BodyRead& state)
{
    const bool object = role == BodyRole::Object;
    const bool group = role == BodyRole::Group;
    const bool world = role == BodyRole::World;
    switch (tag) {
    case kTagName: return ReadName(stream);
    case kTagData: return ReadData(stream);
    case kTagUnit: return ReadUnits(stream);
    case kTagLights: return group ? 0 : ReadLights(stream);
    case kTagColor: return group ? 0 : SerializeColors(stream);
    case kTagTextures: return group ? 0 : SerializeTextures(stream);
    case kTagOutline: return object ? SerializeOutline(stream) : 0;
    case kTagMesh: return object ? SerializeMesh(stream) : 0;
    case kTagSlices: return object ? SerializeSlicePlanes(stream) : 0;
    case kTagSurface: return object ? ReadSurface(stream) : 0;
    case kTagPosition: return world ? 0 : SerializePosition(stream);
    case kTagPlant: return group ? ReadPlantLink(stream) : 0;
    case kTagBillboard:
        if (!group)
            return 0;
        state.billboardRead = true;
        return SerializeBillboard(stream);
    case kTagObject: return ReadChildChunk(stream, state, 0);
    case kTagGroup: return ReadChildChunk(stream, state, 1);
    case kTagLinks: return SerializeConnections(stream, state.skipped, state.firstChild);
    default: return 0;
    }
}

int32_t V_Object3D::ReadChildChunk(V_Stream& stream, BodyRead& state, int32_t isGroup)
{
    if (sChildDepth >= kMaxChildDepth)
        return kSceneTooDeep;
    V_Object3D* child = scene != nullptr ? scene->CreateRoot() : NewObject<V_Object3D>();
    if (child == nullptr)
        return kArrayOutOfMemory;
    child->Init(scene);
    ++sChildDepth;
    const int32_t r = isGroup != 0 ? child->SerializeGroup(stream) : child->Serialize(stream);
    --sChildDepth;
    if (r == 0 && child->HasValidGeometry() != 0) {
        AddChild(child);
        if (child->parent == this) {
            ++state.adopted;
            return 0;
        }
    }
    // The index the child had in the written list, for the link list.
    const int32_t skippedSoFar = state.skipped != nullptr ? state.skipped->Count() : 0;
    if (state.skipped == nullptr)
        state.skipped = MakeArray<int16_t>(4);
    if (state.skipped != nullptr)
        (void)state.skipped->AppendItem(static_cast<int16_t>(skippedSoFar + state.adopted));
    child->Destroy();
    return r;
}

int32_t V_Object3D::SerializeConnections(V_Stream& stream, const V_TypedArray<int16_t>* skipped, int32_t firstChild)
{
    if (stream.Mode() == kStreamWriting)
        return 0;  // WriteChildren writes the list, which needs the written children
    int16_t count = 0;
    if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
        return SceneCountedRead(r);
    if (count < 0 || int64_t{count} * kLinkBytes > SceneBytesLeft(stream))
        return kSceneBadBody;
    const int32_t n = ChildCount() - firstChild;
    const int32_t skips = skipped != nullptr ? skipped->Count() : 0;
    // The entries are read a batch at a time and linked in the order they came.
    std::array<PendingLink, kLinkBatch> batch{};
    size_t held = 0;
    for (int32_t e = 0; e < count; ++e) {
        int16_t v[4] = {0, 0, 0, 0};
        for (int16_t& value : v) {
            if (const int32_t r = stream.ReadWriteValue(&value, kValueBig16); r != 0) {
                LinkBatch(std::span(batch.data(), held));
                return SceneCountedRead(r);
            }
        }
        int32_t objectA = v[0];
        int32_t objectB = v[2];
        // Entries naming a dropped child go; the others close up over the gaps.
        bool dropped = false;
        int32_t lowerA = 0;
        int32_t lowerB = 0;
        for (int32_t s = 0; s < skips; ++s) {
            const int32_t index = skipped->Item(s);
            if (index == objectA || index == objectB)
                dropped = true;
            if (index < objectA)
                ++lowerA;
            if (index < objectB)
                ++lowerB;
        }
        if (dropped)
            continue;
        if (objectA >= 0)
            objectA -= lowerA;
        objectB -= lowerB;
        if (objectB < 0 || objectB >= n)
            continue;
        V_Object3D* b = Child(firstChild + objectB);
        V_Object3D* a = nullptr;
        if (objectA == -1)
            a = this;
        else if (objectA >= 0 && objectA < n)
            a = Child(firstChild + objectA);
        if (a == nullptr)
            continue;
        batch[held++] = PendingLink{a, v[1], b, v[3]};
        if (held == batch.size()) {
            LinkBatch(std::span(batch.data(), held));
            held = 0;
        }
    }
    LinkBatch(std::span(batch.data(), held));
    return 0;
}

int32_t V_Object3D::ReadBody(V_Stream& stream, BodyRole role)
{
    if (const int32_t r = ReaderProgress(stream); r != 0)
        return r;
    BodyRead state;
    state.firstChild = ChildCount();
    if (role == BodyRole::Group)
        kind = kObjectGroup;
    int32_t result = 0;
    while (result == 0) {
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0) {
            result = stream.ChunkError();
            break;
        }
        if (AcceptChunk(tag, state.seen))
            result = ReadAccepted(stream, tag, role, state);
        else
            result = ReadChunk(stream, tag);
        const int32_t e = stream.EndChunk();
        if (result == 0)
            result = e;
    }
    if (role == BodyRole::Group && state.billboardRead && billboardTexture != nullptr)
        AddBillboard();
    if ((state.seen & kSeenChild) == 0)
        Rebuild();
    if (state.skipped != nullptr)
        state.skipped->Destroy();
    // A reader below that answers a short read (1) met a body that ended early.
    if (result != 0)
        return SceneCountedRead(result);
    if (const int32_t r = ReaderProgress(stream); r != 0)
        return r;
    // A read object lying across the ground's reference point, below or at height 0,
    // is the ground: only in a design scene read from its file, and not while gallery icons
    // are built. A clip's objects are the designer's own, locked or not as they were copied.
    if (role == BodyRole::Object && gBuildingIcons == 0 && scene != nullptr && scene->IsDesignScene() &&
        !scene->readingClip &&
        worldBox.min[0] < 7600 && worldBox.max[0] > 7600 && worldBox.min[1] < 5400 && worldBox.max[1] > 5400 &&
        worldBox.min[2] < 0 && worldBox.max[2] <= 0) {
        PlantListSetGroundObject(this);
        if (auto* garden = dynamic_cast<V_GardenObject*>(this); garden != nullptr)
            garden->lockBits = kLockLocked;
    }
    return 0;
}

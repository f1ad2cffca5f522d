// An object's walk lists in one block: the view and screen vertex lists and each face's
// clipped index list, made together on the walk's first sizing of the object and freed
// with it, so that a drawn object gives back one block for them rather than one for each.
#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/global_memory.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene_arrays.h"

namespace {

// A list of records kept in its object's render block (MakeRenderListsTogether): Destroy
// frees only a block the list grew into, never the list itself nor the room it was lent.
class V_BlockRecordList final : public V_Array {
public:
    V_BlockRecordList() = default;
    ~V_BlockRecordList() override = default;
    void Destroy() override { ReleaseElements(); }
};

constexpr int32_t kCacheGrowStep = 8;
constexpr int32_t kClipGrowStep = 4;  // NewEmptyList's, which the clipping makes lists with

size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

int32_t RoomFor(int32_t n, int32_t step)
{
    return static_cast<int32_t>(RoundUp(static_cast<size_t>(std::max(n, 1)), static_cast<size_t>(step)));
}

}  // namespace

bool V_Object3D::packsRenderLists = true;

bool V_Object3D::MakeRenderListsTogether(int32_t viewVertices, int32_t clipExtra)
{
    if (renderLists != nullptr || faceCache != nullptr || screenCache != nullptr)
        return false;
    int32_t polygonCount = 0;
    size_t clipBytes = 0;
    for (int32_t p = 0; p < PieceCount(); ++p) {
        const V_Piece* piece = PieceAt(p);
        for (int32_t i = 0; piece != nullptr && i < piece->PolygonCount(); ++i) {
            const V_PiecePolygon* g = piece->Polygon(i);
            if (g == nullptr)
                continue;
            if (g->clipIndexes != nullptr)
                return false;
            ++polygonCount;
            clipBytes += RoundUp(static_cast<size_t>(RoomFor(g->IndexCount() + clipExtra, kClipGrowStep)) * 2, 16);
        }
    }
    // Each vertex list's record lies just before its elements, at the start of a line:
    // a frame's set-up of a piece reads the view list's record and then its first
    // elements, so the record costs no line of its own (a box's record and eight view
    // vertices fill three lines, where they mostly took four). The clipped index lists'
    // records follow, then their elements, each at 16 bytes. Unpacked, the lists' records
    // come first, then their elements.
    constexpr size_t kLine = 64;
    constexpr size_t kFaceRecord = 16;
    constexpr size_t kScreenRecord = 14;
    const int32_t vertices = RoomFor(viewVertices, kCacheGrowStep);
    const size_t listBytes = RoundUp(sizeof(V_BlockRecordList), 16);
    const size_t clipListBytes = RoundUp(sizeof(V_PolygonIndexList), 16);
    const size_t faceBytes = RoundUp(static_cast<size_t>(vertices) * kFaceRecord, 16);
    const size_t screenBytes = RoundUp(static_cast<size_t>(vertices) * kScreenRecord, 16);
    const bool packed = packsRenderLists;
    // Packed, each vertex list starts a line: the first after the view list's elements.
    const size_t total = 2 * listBytes + static_cast<size_t>(polygonCount) * clipListBytes + faceBytes +
                         screenBytes + clipBytes + (packed ? kLine : 0);
    auto* block = static_cast<uint8_t*>(packed ? GlobalAllocZeroedAligned(total, kLine) : GlobalAllocZeroed(total));
    if (block == nullptr)
        return false;
    renderLists = block;
    uint8_t* lists = block;
    uint8_t* elements = block + (packed ? 0 : 2 * listBytes + static_cast<size_t>(polygonCount) * clipListBytes);
    const auto recordList = [&](int32_t recordBytes, size_t bytes) {
        if (packed)
            lists = block + RoundUp(static_cast<size_t>(lists - block), kLine);
        auto* list = ::new (lists) V_BlockRecordList();
        lists += listBytes;
        if (packed)
            elements = lists;
        (void)list->InitOver(elements, vertices, 0, recordBytes, kCacheGrowStep);
        elements += bytes;
        if (packed)
            lists = elements;
        return list;
    };
    faceCache = recordList(static_cast<int32_t>(kFaceRecord), faceBytes);
    screenCache = recordList(static_cast<int32_t>(kScreenRecord), screenBytes);
    if (packed)
        elements = lists + static_cast<size_t>(polygonCount) * clipListBytes;
    for (int32_t p = 0; p < PieceCount(); ++p) {
        V_Piece* piece = PieceAt(p);
        for (int32_t i = 0; piece != nullptr && i < piece->PolygonCount(); ++i) {
            V_PiecePolygon* g = piece->Polygon(i);
            if (g == nullptr)
                continue;
            const int32_t room = RoomFor(g->IndexCount() + clipExtra, kClipGrowStep);
            auto* list = ::new (lists) V_PolygonIndexList();
            lists += clipListBytes;
            (void)list->InitOver(elements, room, 0, static_cast<int32_t>(sizeof(uint16_t)), kClipGrowStep);
            elements += RoundUp(static_cast<size_t>(room) * 2, 16);
            g->clipIndexes = list;
        }
    }
    return true;
}

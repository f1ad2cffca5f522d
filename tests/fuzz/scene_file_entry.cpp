// Fuzz entry: a scene file: FORM 'VMDL' holding 'ROOT', read into a fresh design scene by
// the object chunk readers; what was read is written again, read again and written a
// third time, which must give the same bytes.
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

constexpr uint32_t kModel = FourCC("VMDL");
constexpr uint32_t kRoot = FourCC("ROOT");

// Answers 0 only when a FORM of type VMDL holds a ROOT that reads and the chunks close without
// error.
int32_t ReadModel(V_Scene* scene, V_Stream& s)
{
    if (s.ReadChunkHeader() != kChunkForm)
        return -1;
    uint32_t type = 0;
    // Stays -1 if the type is wrong or no ROOT turns up, so an empty model counts as a failure.
    int32_t r = -1;
    if (s.ReadWriteValue(&type, kValueBig32) == 0 && type == kModel) {
        for (uint32_t tag = s.ReadChunkHeader(); tag != 0; tag = s.ReadChunkHeader()) {
            if (tag == kRoot)
                r = scene->root->SerializeWorld(s);
            // Closes chunks with other tags too, which is how they are skipped. Its error replaces
            // only a 0, so it does not hide an earlier failure.
            const int32_t e = s.EndChunk();
            if (r == 0)
                r = e;
        }
    }
    const int32_t e = s.EndChunk();
    return r != 0 ? r : e;
}

std::vector<uint8_t> WriteModel(V_Scene* scene)
{
    V_Stream s(kStreamWriting);
    uint32_t type = kModel;
    // The && chain fixes the byte order: the FORM header, its type, then the ROOT header.
    Require(s.BeginChunk(kChunkForm) == 0 && s.ReadWriteValue(&type, kValueBig32) == 0 && s.BeginChunk(kRoot) == 0,
            "a model frame is written to memory");
    Require(scene->root->SerializeWorld(s) == 0, "a read scene is written again");
    // The first call closes ROOT, the second the FORM around it.
    Require(s.EndChunk() == 0 && s.EndChunk() == 0, "the frame is closed");
    int32_t length = 0;
    (void)s.GetLength(&length);
    std::vector<uint8_t> out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
    if (length > 0)
        (void)s.ReadWrite(out.data(), length);
    return out;
}

// Hands back the scene even when reading failed, with the code in `result`; the caller must
// destroy it.
V_Scene* ReadInto(const uint8_t* data, size_t size, int32_t& result)
{
    auto* scene = NewObject<V_DesignWorldFactory>();
    Require(scene != nullptr, "a scene is made");
    scene->Attach(nullptr);
    V_Stream s(kStreamWriting);
    std::vector<uint8_t> copy(data, data + size);
    if (!copy.empty())
        (void)s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
    result = ReadModel(scene, s);
    return scene;
}

}  // namespace

void SceneFileEntry(const uint8_t* data, size_t size)
{
    int32_t result = 0;
    V_Scene* first = ReadInto(data, size, result);
    Require(result <= 0, "the reader answers 0 or an error");
    // A scene from a failed read is written too: whatever a damaged file leaves behind must still
    // be writable.
    const std::vector<uint8_t> once = WriteModel(first);
    first->Destroy();
    V_Scene* second = ReadInto(once.data(), once.size(), result);
    Require(result == 0, "what was written reads back");
    const std::vector<uint8_t> twice = WriteModel(second);
    second->Destroy();
    V_Scene* third = ReadInto(twice.data(), twice.size(), result);
    // Only the second and third writings are compared. The first comes from raw input, and reading
    // it back may still settle some values.
    Require(result == 0 && WriteModel(third) == twice, "a scene written twice gives the same bytes");
    third->Destroy();
    // Cleared once the scenes are gone, so the next run does not start with a ground object from a
    // destroyed one.
    PlantListSetGroundObject(nullptr);
}

}  // namespace fuzz

// Fuzz entry: the Surface Editor's clip of features read into new features of a wall's
// front face, at the object's units of 1.0 and 0.5, with a document texture list bound;
// what was taken in is laid on the face (where a paste puts it), copied again and read
// back.
#include <vector>

#include "editors/clip_stream.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

using FeatureList = V_TypedArray<V_GardenFeature*>;

// Finds the face by its world normal, which must point along negative y with x and z exactly zero,
// so a face turned even slightly does not match. Faces without a polygon are passed over; null
// means none matched.
V_GardenSurface* FrontFace(V_GardenObject& wall)
{
    for (int32_t f = 0; f < wall.FaceCount(); ++f) {
        const V_PiecePolygon* p = wall.GetPiecePolygon(f);
        if (p != nullptr && p->worldNormal.y < 0 && p->worldNormal.x == 0 && p->worldNormal.z == 0)
            return static_cast<V_GardenSurface*>(wall.GetSurface(f));
    }
    return nullptr;
}

// Adds to whatever `into` already holds, so several reads can gather in one list. A clip that does
// not open leaves the list as it was.
void ReadInto(V_GardenSurface& surface, V_TextureList* textures, double units, const uint8_t* data, size_t size,
              FeatureList& into)
{
    V_Stream s(kStreamWriting);
    LoadStream(s, data, size);
    if (OpenClip(s) != 0)
        return;
    // The list may hold features from an earlier read, so only growth counts: going from 3 to 5
    // must come with the answer 0, staying at 3 with another.
    const int32_t before = into.Count();
    const int32_t r = ReadFeatureClip(s, surface, units, true, textures, into);
    Require((r == 0) == (into.Count() > before), "the answer says whether a feature was taken in");
    for (int32_t i = 0; i < into.Count(); ++i) {
        Require(into.Item(i)->IsPolygon(), "only polygons are taken in");
        Require(into.Item(i)->owner == nullptr, "features read are on no surface yet");
    }
}

}  // namespace

void FeatureClipEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return;
    // Runs once per process; the library may already have been made by another entry that ran
    // first.
    static const bool started = [] {
        Require(gTextureLibrary != nullptr || CreateTextureLibrary() == 0, "the texture library is made");
        return true;
    }();
    (void)started;
    InstallPlantListServices(V_PlantListServices{});
    auto* scene = NewObject<V_DesignWorldFactory>();
    Require(scene != nullptr, "a scene is made");
    scene->Attach(nullptr);
    auto* textures = NewObject<V_TextureList>();
    Require(textures != nullptr && textures->InitList() == 0, "a texture list is made");
    const V_BoxRecord record{scene->root, nullptr, scene, nullptr};
    V_GardenObject* wall = NewGardenBox(record, 100, 6, 40, 0, 20, 0, 0x80004000u, 0x2000, 0);
    Require(wall != nullptr, "a wall is made");
    V_GardenSurface* surface = FrontFace(*wall);
    Require(surface != nullptr, "the wall has a front face");
    auto* read = NewObject<FeatureList>();
    Require(read != nullptr && read->InitItems(0, 4) == 0, "a list is made");

    // Both passes read the same bytes into one list, so a clip giving 3 features at each unit
    // leaves 6 to lay.
    for (const double units : {1.0, 0.5})
        ReadInto(*surface, textures, units, data, size, *read);
    // Laid on the face as a paste lays them, then copied and read back.
    for (int32_t i = 0; i < read->Count(); ++i) {
        V_GardenFeature* f = read->Item(i);
        // A feature the face did not take still has no owner, so it is destroyed here; the others
        // now belong to the face.
        surface->AddFeature(f, kSideOutside);
        if (f->owner == nullptr)
            f->Destroy();
    }
    (void)read->SetCount(0);
    // Filled again from the face because the old list could still point at features just
    // destroyed.
    for (int32_t i = 0; i < surface->FeatureCount(kSideOutside); ++i)
        (void)read->AppendItem(static_cast<V_GardenFeature*>(surface->FeatureAt(kSideOutside, i)));
    V_Stream out(kStreamWriting);
    Require(BeginClip(out, kClipFeatures) == 0, "a clip is begun in memory");
    // Runs even when nothing was laid, so an empty list must also be written without an error.
    Require(WriteFeatureClip(out, *read, nullptr, textures) >= 0, "the features are copied to memory");
    const std::vector<uint8_t> bytes = StreamBytes(out);
    // Kept now, since the list is emptied to receive the features read back.
    const int32_t copied = read->Count();
    (void)read->SetCount(0);
    ReadInto(*surface, textures, 1.0, bytes.data(), bytes.size(), *read);
    Require(read->Count() == copied, "every copied feature reads back");
    // These were never laid on a face, so nothing else would free them.
    for (int32_t i = 0; i < read->Count(); ++i)
        read->Item(i)->Destroy();
    read->Destroy();

    scene->Destroy();
    // Taken from the end until none is left, each texture parted from its remaining users before
    // it is deleted.
    while (textures->Count() > 0) {
        V_Texture* t = textures->Item(textures->Count() - 1);
        t->DetachAllUsers();
        t->Delete();
    }
    textures->Destroy();
}

}  // namespace fuzz

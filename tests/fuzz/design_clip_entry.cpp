// Fuzz entry: the Design window's clip of objects (what Paste, a gallery drop and a library
// entry hand the program) read into a design world in feet and placed as a paste places
// them, each settled into whatever contains it; then copied as the pane copies the
// selection and pasted into a fresh world. The copy must give back the same objects, the
// same number, and the same bytes when copied once more; and the world a paste leaves must
// save and open again with the same objects.
#include <vector>

#include "editors/clip_stream.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

using ObjectList = V_TypedArray<V_Object3D*>;

int32_t CountTree(const V_Object3D& o)
{
    int32_t n = 1;
    for (int32_t i = 0; i < o.ChildCount(); ++i)
        n += CountTree(*o.Child(i));
    return n;
}

// A world of its own: the scene, its texture list bound for the pass, the list of what
// was pasted, in paste order.
struct World {
    World(const V_UnitScale& units)
    {
        scene = NewObject<V_DesignWorldFactory>();
        Require(scene != nullptr, "a scene is made");
        scene->Attach(nullptr);
        textures = NewObject<V_TextureList>();
        Require(textures != nullptr && textures->InitList() == 0, "a texture list is made");
        pasted = NewObject<ObjectList>();
        Require(pasted != nullptr && pasted->InitItems(0, 4) == 0, "a list is made");
        this->units = &units;
    }
    ~World()
    {
        pasted->Destroy();
        scene->Destroy();
        while (textures->Count() > 0) {
            V_Texture* t = textures->Item(textures->Count() - 1);
            t->DetachAllUsers();
            t->Delete();
        }
        textures->Destroy();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Reads the clip's bytes and puts what read into the world: the count of objects read
    // (children included).
    int32_t Paste(const std::vector<uint8_t>& bytes)
    {
        V_Stream s(kStreamWriting);
        LoadStream(s, bytes.data(), bytes.size());
        if (OpenClip(s) != 0)
            return 0;
        gTextureLibrary->BeginDocument(nullptr, textures);
        const int32_t read = ReadObjectClip(s, *scene, units, *pasted);
        gTextureLibrary->EndDocument(nullptr);
        Require(read == pasted->Count(), "the answer counts the objects read");
        for (int32_t i = 0; i < pasted->Count(); ++i) {
            V_Object3D* o = pasted->Item(i);
            Require(o->parent == nullptr, "objects read are outside the world");
            scene->root->AddChild(o);
            if (auto* garden = dynamic_cast<V_GardenObject*>(o); garden != nullptr)
                garden->UpdateContainer();
        }
        // What a copy of the pasted objects carries is counted once they are settled: a
        // child lying outside its object is moved out into the world, and one pasted
        // object may settle inside another (the copy writes it once, inside).
        int32_t all = 0;
        for (int32_t i = 0; i < pasted->Count(); ++i)
            if (!UnderAnother(*pasted->Item(i)))
                all += CountTree(*pasted->Item(i));
        return all;
    }
    bool UnderAnother(const V_Object3D& o) const
    {
        for (const V_Object3D* up = o.parent; up != nullptr; up = up->parent)
            if (pasted->FindItem(const_cast<V_Object3D*>(up)) >= 0)
                return true;
        return false;
    }
    std::vector<uint8_t> Copy()
    {
        V_Stream out(kStreamWriting);
        Require(BeginClip(out, kClipObjects) == 0, "a clip is begun in memory");
        gTextureLibrary->BeginDocument(nullptr, textures);
        const int32_t r = WriteObjectClip(out, *pasted, units);
        gTextureLibrary->EndDocument(nullptr);
        Require(r >= 0, "the objects are copied to memory");
        return StreamBytes(out);
    }

    // Writes the world as a garden file holds it and reads that into a world of its own:
    // it must write, read back whole, and hold the same objects.
    void SaveAndReopen() const
    {
        constexpr uint32_t kRoot = FourCC("ROOT");
        V_Stream out(kStreamWriting);
        gTextureLibrary->BeginDocument(nullptr, textures);
        Require(out.BeginChunk(kRoot) == 0 && scene->root->SerializeWorld(out) == 0 && out.EndChunk() == 0,
                "the world a paste leaves saves");
        gTextureLibrary->EndDocument(nullptr);
        const std::vector<uint8_t> saved = StreamBytes(out);
        World reopened(*units);
        V_Stream in(kStreamWriting);
        LoadStream(in, saved.data(), saved.size());
        gTextureLibrary->BeginDocument(nullptr, reopened.textures);
        const bool read = in.ReadChunkHeader() == kRoot && reopened.scene->root->SerializeWorld(in) == 0;
        gTextureLibrary->EndDocument(nullptr);
        Require(read, "the saved world opens again");
        Require(CountKeptObjects(*reopened.scene->root) == CountKeptObjects(*scene->root),
                "the saved world holds the same objects");
    }

    V_DesignWorldFactory* scene = nullptr;
    V_TextureList* textures = nullptr;
    ObjectList* pasted = nullptr;
    const V_UnitScale* units = nullptr;
};

}  // namespace

void DesignClipEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return;
    static const bool started = [] {
        Require(gTextureLibrary != nullptr || CreateTextureLibrary() == 0, "the texture library is made");
        return true;
    }();
    (void)started;
    InstallPlantListServices(V_PlantListServices{});
    V_UnitScale* feet = NewObject<V_UnitScale>();
    Require(feet != nullptr, "units are made");
    feet->Set(0.3048);
    {
        World first(*feet);
        const int32_t pasted = first.Paste(std::vector<uint8_t>(data, data + size));
        first.SaveAndReopen();
        if (pasted > 0) {
            const std::vector<uint8_t> copy = first.Copy();
            World second(*feet);
            Require(second.Paste(copy) == pasted, "a copy of what pasted pastes the same number of objects");
            Require(second.Copy() == copy, "a copy of the copy's paste writes the same bytes");
        }
    }
    feet->Destroy();
}

}  // namespace fuzz

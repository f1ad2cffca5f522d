// A design scene of garden objects with fake documents: layers are small records the
// tests make, and every call the scene makes upward is recorded.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/transform.h"
#include "tests/scene/scene_test_support.h"

namespace scene_test {

// Sets up a garden scene whose document and design window are replaced by tables of small
// functions. Layer pointers given to the scene really point at these records, and only the
// installed functions turn them back to read them. Calls from the scene are written as text into
// one shared list. The fixture installs the functions and makes the layers before the scene, and
// destroys the scene before the layers, because objects keep being tied to layers while they live.
struct FakeLayer {
    uint16_t flags = kLayerRendered;
    int16_t index = 0;
    RGB48 colour{};
};

// What the fakes saw, in order ("changed 4 <object>", "notify 6 1033", ...).
inline std::vector<std::string>& FakeCalls()
{
    // One list for the whole test program, surviving from test to test, so SetUp has to clear it.
    static std::vector<std::string> calls;
    return calls;
}

inline std::vector<std::unique_ptr<FakeLayer>>& FakeLayers()
{
    // Holding the layers by pointer keeps their addresses fixed when the vector grows, which
    // matters because the scene is given those addresses.
    static std::vector<std::unique_ptr<FakeLayer>> layers;
    return layers;
}

// Valid only for pointers made by AsLayer; a real V_Layer read this way would give meaningless
// fields.
inline const FakeLayer* AsFake(const V_Layer* layer) { return reinterpret_cast<const FakeLayer*>(layer); }
inline V_Layer* AsLayer(FakeLayer* layer) { return reinterpret_cast<V_Layer*>(layer); }

inline std::string Name(const V_Object3D* object)
{
    if (object == nullptr || object->name == nullptr)
        return "?";
    // The length comes from the stored count, so the name needs no terminating zero.
    return std::string(static_cast<const char*>(object->name->Data()), static_cast<size_t>(object->name->Count()));
}

inline void InstallFakeDocument()
{
    V_DocumentServices document;
    // The service functions capture nothing; the ones that need state reach it through FakeLayers
    // and FakeCalls.
    document.layerFlags = [](const V_Layer* l) { return AsFake(l)->flags; };
    document.layerColour = [](const V_Layer* l) { return AsFake(l)->colour; };
    document.layerIndex = [](const V_Layer* l) { return AsFake(l)->index; };
    document.documentLayer = [](V_Scene*, int32_t n) -> V_Layer* {
        // The negative test comes before the conversion to size_t, which would turn -1 into a huge
        // index. Numbers outside the list give null.
        if (n < 0 || n >= static_cast<int32_t>(FakeLayers().size()))
            return nullptr;
        return AsLayer(FakeLayers()[static_cast<size_t>(n)].get());
    };
    document.objectChanged = [](V_Scene*, V_Object3D* o, int32_t code) {
        FakeCalls().push_back("changed " + std::to_string(code) + " " + Name(o));
    };
    InstallDocumentServices(document);
    V_DesignWindowServices window;
    window.getLayer = [](V_Object*, int32_t n) -> V_Layer* {
        if (n < 0 || n >= static_cast<int32_t>(FakeLayers().size()))
            return nullptr;
        return AsLayer(FakeLayers()[static_cast<size_t>(n)].get());
    };
    window.objectNotify = [](V_Object*, int32_t what, V_Object3D*, int32_t code) {
        FakeCalls().push_back("object " + std::to_string(what) + " " + std::to_string(code));
    };
    window.notify = [](V_Object*, int32_t type, int32_t code) {
        FakeCalls().push_back("notify " + std::to_string(type) + " " + std::to_string(code));
    };
    window.documentOperation = [](int32_t code, int32_t value) {
        FakeCalls().push_back("operation " + std::to_string(code) + " " + std::to_string(value));
    };
    InstallDesignWindowServices(window);
}

// A named box of whole units placed in the world under the record's root, on the first
// fake layer.
inline V_GardenObject* NamedBox(const V_BoxRecord& record, const char* name, int32_t x, int32_t y, int32_t z,
                                int32_t w, int32_t d, int32_t h)
{
    // Both coordinates share one 32-bit value, y in the high half and x in the low: x -1 and y 2
    // give 0x0002FFFF. Without the mask the sign bits of a negative x would overwrite y, and each
    // coordinate has to fit in 16 signed bits.
    V_GardenObject* box = NewGardenBox(record, w, d, h,
                                       static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                                            static_cast<uint32_t>(x & 0xFFFF)),
                                       z, 0, 0x80004000u, 0x2000, 0);
    box->SetName(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::string(name).size()));
    // Needs at least one fake layer to exist already.
    box->SetLayer(AsLayer(FakeLayers()[0].get()), 1);
    return box;
}

// A named group on the first fake layer under `root`, its members taken from where they were.
inline V_GardenObject* NamedGroup(V_DesignWorldFactory* scene, V_GardenObject* root, const char* name,
                                  std::initializer_list<V_GardenObject*> members)
{
    V_GardenObject* group = NewGardenObject();
    group->Init(scene);
    group->MakeGroup();
    group->SetName(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::string(name).size()));
    for (V_GardenObject* m : members) {
        // Each member must already have a parent, and it leaves that parent before joining the
        // group, so it is not listed under two at once.
        m->parent->RemoveChild(m);
        group->AddChild(m);
    }
    root->AddChild(group);
    group->SetLayer(AsLayer(FakeLayers()[0].get()), 1);
    return group;
}

class GardenFixture : public testing::Test {
protected:
    void SetUp() override
    {
        InstallPlantListServices(V_PlantListServices{});
        // The fakes go in before the scene is made, so calls during its construction reach them
        // too.
        InstallFakeDocument();
        // Cleared before the scene exists, so anything reported while it is built stays in the
        // list for the test.
        FakeCalls().clear();
        for (int16_t i = 0; i < 3; ++i)
            FakeLayers().push_back(std::make_unique<FakeLayer>(FakeLayer{kLayerRendered, i, RGB48{}}));
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        root = static_cast<V_GardenObject*>(scene->root);
    }
    void TearDown() override
    {
        // Objects outside the scene's tree are destroyed separately, while the scene and layers
        // still exist.
        for (V_Object3D* o : loose)
            o->Destroy();
        scene->Destroy();
        FakeLayers().clear();
        // Empty tables replace the fakes, so nothing later calls into functions whose layers are
        // gone.
        InstallDocumentServices(V_DocumentServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
    }

    // Usable only after SetUp, since it takes the root, the scene and the first layer as they are
    // at that moment.
    V_BoxRecord Record() const { return V_BoxRecord{root, nullptr, scene, AsLayer(FakeLayers()[0].get())}; }

    // A named box of whole units placed in the world under the root.
    V_GardenObject* Box(const char* name, int32_t x, int32_t y, int32_t z, int32_t w = 10, int32_t d = 10,
                        int32_t h = 10)
    {
        return NamedBox(Record(), name, x, y, z, w, d, h);
    }
    V_GardenObject* Group(const char* name, std::initializer_list<V_GardenObject*> members)
    {
        return NamedGroup(scene, root, name, members);
    }

    V_DesignWorldFactory* scene = nullptr;
    V_GardenObject* root = nullptr;
    // A test that makes an object and leaves it outside the tree adds it here to have it
    // destroyed.
    std::vector<V_Object3D*> loose;
};

}  // namespace scene_test

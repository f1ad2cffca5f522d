// The start-up check of the scene's upward hooks: each hook or service group whose
// installer has not run is named with that installer, in the header's order; one that was
// installed is not, and a half-installed group without defaults still is.
#include "scene/scene_services.h"

#include "tests/framework/hook_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hook_report;

// The main test installs one group at a time, drops its name from a copy of this list and compares
// the copy with g_reported element by element, so the order here is part of the expectation. The
// fixture empties every group before a test and again after it. The groups are process-wide state,
// so the three that the fixture saves at construction are put back at the end.
const std::vector<std::string> kAll = {
    "V_PlantListServices",    "V_PlantLinkServices", "V_DocumentServices",        "V_DesignWindowServices",
    "V_TextureIconStrip",     "gTextureAddedHook",   "V_PolygonPipelineServices", "V_FeatureOutlineServices",
};

// Every group back to its uninstalled state; the ones without defaults are put back as
// they were after the test, the others keep their defaults as at start-up.
class SceneHooks : public ::testing::Test {
protected:
    // Runs after the fixture's members are initialised, so emptying the groups here cannot lose
    // the values saved in them.
    void SetUp() override
    {
        Uninstall();
        // The list outlives a test, and names left from an earlier check would stand before this
        // test's in the comparison.
        g_reported.clear();
    }
    void TearDown() override
    {
        // Comes before the three restores: emptying the groups afterwards would wipe what they put
        // back.
        Uninstall();
        InstallPolygonPipelineServices(pipeline_);
        InstallFeatureOutlineServices(outline_);
        gTextureAddedHook = added_;
    }
    // Called between cases as well as around a test, so that each case starts with all eight
    // groups empty.
    static void Uninstall()
    {
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        InstallDocumentServices(V_DocumentServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallTextureIconStrip(V_TextureIconStrip{});
        // This one is a bare function pointer with no install function, so null is its uninstalled
        // state.
        gTextureAddedHook = nullptr;
        InstallPolygonPipelineServices(V_PolygonPipelineServices{});
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
    }
    // These initialisers run while the fixture is constructed, before SetUp, and so catch what was
    // installed when the test began.
    V_PolygonPipelineServices pipeline_ = PolygonPipelineServices();
    V_FeatureOutlineServices outline_ = FeatureOutlineServices();
    decltype(gTextureAddedHook) added_ = gTextureAddedHook;
};

// The pipeline cases need only an address to install; the test itself does not call it.
void* NoRegion() { return nullptr; }

TEST_F(SceneHooks, EachUninstalledGroupIsNamedAndAnInstalledOneIsNot)
{
    EXPECT_EQ(CheckSceneHooks(Record), static_cast<int32_t>(kAll.size()));
    EXPECT_EQ(g_reported, kAll);
    // Without a reporter the check must still return the full count.
    EXPECT_EQ(CheckSceneHooks(nullptr), static_cast<int32_t>(kAll.size()));

    struct Case {
        // Must match its entry in kAll exactly, or the erase below removes nothing and the case
        // expects all eight names.
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and each builds its
        // own record.
        void (*install)();
        bool stillReported;  // a group missing a member it cannot do without
    };
    // Two groups appear twice, first with enough members to count as installed, then with too few,
    // which must leave them named.
    const Case cases[] = {
        {"V_PlantListServices",
         [] {
             V_PlantListServices s;
             s.applySky = [] {};
             InstallPlantListServices(s);
         },
         false},
        {"V_PlantLinkServices",
         [] {
             V_PlantLinkServices s;
             s.refreshPlantLink = [](CPlantLink*) {};
             InstallPlantLinkServices(s);
         },
         false},
        {"V_DocumentServices",
         [] {
             V_DocumentServices s;
             s.objectChanged = [](V_Scene*, V_Object3D*, int32_t) {};
             InstallDocumentServices(s);
         },
         false},
        {"V_DesignWindowServices",
         [] {
             V_DesignWindowServices s;
             s.notify = [](V_Object*, int32_t, int32_t) {};
             InstallDesignWindowServices(s);
         },
         false},
        {"V_TextureIconStrip",
         [] {
             V_TextureIconStrip s;
             s.getOffscreen = []() -> V_Offscreen* { return nullptr; };
             s.addFromOffscreen = [](V_Port*, plat::Rect&, uint32_t) { return 0; };
             InstallTextureIconStrip(s);
         },
         false},
        {"V_TextureIconStrip",
         [] {
             // Only getOffscreen is set; without addFromOffscreen the group must still be named.
             V_TextureIconStrip s;
             s.getOffscreen = []() -> V_Offscreen* { return nullptr; };
             InstallTextureIconStrip(s);
         },
         true},
        {"gTextureAddedHook", [] { gTextureAddedHook = [](void*, V_Texture*) {}; }, false},
        {"V_PolygonPipelineServices",
         [] {
             V_PolygonPipelineServices s;
             s.preparePoints = [](std::span<const Point2>, int32_t, std::vector<Point2>&) {};
             s.newRegion = &NoRegion;
             s.intersectPolygon = [](void*, std::span<const Point2>) -> void* { return nullptr; };
             s.deleteRegion = [](void*) {};
             InstallPolygonPipelineServices(s);
         },
         false},
        {"V_PolygonPipelineServices",
         [] {
             // One of the four members set in the case above, which is not enough for this group.
             V_PolygonPipelineServices s;
             s.newRegion = &NoRegion;
             InstallPolygonPipelineServices(s);
         },
         true},
        {"V_FeatureOutlineServices",
         [] {
             V_FeatureOutlineServices s;
             s.create = []() -> V_FeatureOutline* { return nullptr; };
             InstallFeatureOutlineServices(s);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.stillReported ? " (half installed)" : ""));
        c.install();
        g_reported.clear();
        std::vector<std::string> expected = kAll;
        // A completed group leaves seven names expected, a half-installed one all eight.
        if (!c.stillReported)
            std::erase(expected, c.name);
        EXPECT_EQ(CheckSceneHooks(Record), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(g_reported, expected);
        // Without this the next case would also miss the group just installed, and its expected
        // list would be one name too long.
        Uninstall();
    }
    // A default-constructed record takes a group with defaults back to uninstalled.
    V_PlantListServices some;
    // Installed first, so that the empty record after it has something to replace and the full
    // count proves that it did.
    some.applySky = [] {};
    InstallPlantListServices(some);
    InstallPlantListServices(V_PlantListServices{});
    g_reported.clear();
    EXPECT_EQ(CheckSceneHooks(Record), static_cast<int32_t>(kAll.size()));
}

}  // namespace

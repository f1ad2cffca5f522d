// The start-up check of the editors' upward hooks: every hook left null is named with its
// installer, in the header's order, and an installed one is not.
#include "editors/editors_hooks.h"

#include "tests/framework/hook_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hook_report;

V_Menu* NoMenu(V_Object*, V_Controller*) { return nullptr; }
void NoLink(const char*, V_Object3D*) {}

TEST(EditorsHooks, EveryHookLeftNullIsNamedAndAnInstalledOneIsNot)
{
    const auto walk = gMakeWalkMenuHook;
    const auto design = gMakeDesignMenuHook;
    const auto paste = gAttachPlantLinkHook;
    struct Case {
        decltype(gMakeWalkMenuHook) walk;
        decltype(gMakeDesignMenuHook) design;
        decltype(gAttachPlantLinkHook) paste;
        std::vector<std::string> reported;
    };
    // The Object Properties hook is left null here (the program's start-up installs it):
    // it is always named last.
    const Case cases[] = {
        {nullptr, nullptr, nullptr,
         {"gMakeWalkMenuHook", "gMakeDesignMenuHook", "gAttachPlantLinkHook", "gOpenObjectPropertiesHook"}},
        {&NoMenu, nullptr, &NoLink, {"gMakeDesignMenuHook", "gOpenObjectPropertiesHook"}},
        {nullptr, &NoMenu, &NoLink, {"gMakeWalkMenuHook", "gOpenObjectPropertiesHook"}},
        {&NoMenu, &NoMenu, nullptr, {"gAttachPlantLinkHook", "gOpenObjectPropertiesHook"}},
        {&NoMenu, &NoMenu, &NoLink, {"gOpenObjectPropertiesHook"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reported));
        gMakeWalkMenuHook = c.walk;
        gMakeDesignMenuHook = c.design;
        gAttachPlantLinkHook = c.paste;
        g_reported.clear();
        EXPECT_EQ(CheckEditorsHooks(Record), static_cast<int32_t>(c.reported.size()));
        EXPECT_EQ(g_reported, c.reported);
        EXPECT_EQ(CheckEditorsHooks(nullptr), static_cast<int32_t>(c.reported.size()));
    }
    gMakeWalkMenuHook = walk;
    gMakeDesignMenuHook = design;
    gAttachPlantLinkHook = paste;
}

}  // namespace

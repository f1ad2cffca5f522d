// The start-up check of the documents' upward hooks: every hook left null is named once, in
// order, with the folder that should install it; an installed one is not.
#include "document/document_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the count that CheckDocumentHooks returns against the reports collected here, first with
// the hooks all null, then with one installed at a time. The list is shared between calls, so it
// is cleared before each call that passes Record.
std::vector<std::string> g_reported;

void Record(const char* name, const char* installer) { g_reported.push_back(std::string(name) + " / " + installer); }

TEST(DocumentHooks, EveryHookLeftNullIsReportedWithItsInstaller)
{
    g_reported.clear();
    // Needs the hooks still null at this point: one left installed earlier in the process would
    // lower the count below 49.
    const int32_t all = CheckDocumentHooks(Record);
    ASSERT_EQ(all, static_cast<int32_t>(g_reported.size()));
    EXPECT_EQ(all, 49);
    EXPECT_EQ(g_reported.front(), "gSetGardenEnvironmentHook / the catalogue's plant list");
    EXPECT_EQ(g_reported.back(), "gCatalogueHooks.destroyIconStrips / the catalogue's galleries");
    // Without a callback the count must stay the same.
    EXPECT_EQ(CheckDocumentHooks(nullptr), all);

    // Lambdas without captures convert to these plain function pointers, so each pair can only
    // work on the global hooks.
    struct Case {
        const char* name;
        void (*install)();
        void (*remove)();
    } cases[] = {
        {"gSetGardenEnvironmentHook", [] { gSetGardenEnvironmentHook = [](int32_t, int32_t) {}; },
         [] { gSetGardenEnvironmentHook = nullptr; }},
        {"gDocumentFrameHooks.readWriteDocument",
         [] { gDocumentFrameHooks.readWriteDocument = [](V_DocWindow*, int32_t) { return 1; }; },
         [] { gDocumentFrameHooks.readWriteDocument = nullptr; }},
        {"gMakeDesignDocumentHook", [] { gMakeDesignDocumentHook = []() -> V_SceneDocument* { return nullptr; }; },
         [] { gMakeDesignDocumentHook = nullptr; }},
        {"gMakeAviWriterHook", [] { gMakeAviWriterHook = []() -> V_MovieWriter* { return nullptr; }; },
         [] { gMakeAviWriterHook = nullptr; }},
        {"gActiveViewKindHook", [] { gActiveViewKindHook = [](V_Controller*) { return 0; }; },
         [] { gActiveViewKindHook = nullptr; }},
        {"gMakeColorPaletteHook", [] { gMakeColorPaletteHook = []() -> V_CustomColourKeeper* { return nullptr; }; },
         [] { gMakeColorPaletteHook = nullptr; }},
        {"gCatalogueHooks.open", [] { gCatalogueHooks.open = [] {}; }, [] { gCatalogueHooks.open = nullptr; }},
        {"gCatalogueHooks.loadGalleries", [] { gCatalogueHooks.loadGalleries = [] {}; },
         [] { gCatalogueHooks.loadGalleries = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.install();
        g_reported.clear();
        EXPECT_EQ(CheckDocumentHooks(Record), all - 1);
        // The " /" after the name keeps a longer hook name that merely begins with this one from
        // matching.
        for (const std::string& r : g_reported)
            EXPECT_EQ(r.find(std::string(c.name) + " /"), std::string::npos);
        // Back to null for the next case, which would otherwise count 47 instead of 48.
        c.remove();
    }
}

}  // namespace

// The design document: its parts from Init, the maker the document frames use, and the
// default layer of a new design.
#include "editors/design_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/undo.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"

namespace {

namespace fs = std::filesystem;

struct DocumentDeleter {
    void operator()(V_DesignDocument* d) const { d->Destroy(); }
};
using DocPtr = std::unique_ptr<V_DesignDocument, DocumentDeleter>;

class DesignDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("yd_designdoc_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldXdg = old != nullptr ? old : "";
        hadXdg = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        InstallPlantListServices(V_PlantListServices{});
        ASSERT_EQ(CreateTextureLibrary(), 0);
    }
    void TearDown() override
    {
        ExitUndo();
        DestroyTextureLibrary();
        gMakeDesignDocumentHook = nullptr;
        if (hadXdg)
            ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder);
    }
    static DocPtr MakeDocument()
    {
        auto* d = NewObject<V_DesignDocument>();
        EXPECT_EQ(d->Init(nullptr), 0);
        return DocPtr(d);
    }

    fs::path folder;
    std::string oldXdg;
    bool hadXdg = false;
};

TEST_F(DesignDocumentTest, InitMakesTheDesignPartsAndAnEmptyUndoGroup)
{
    DocPtr doc = MakeDocument();
    ASSERT_NE(doc->GetSelection(), nullptr);
    ASSERT_NE(doc->GetWindowNumbers(), nullptr);
    ASSERT_NE(doc->GetTraces(), nullptr);
    ASSERT_NE(doc->GetTraceRoot(), nullptr);
    EXPECT_NE(doc->GetTraceRoot(), doc->GetRoot());
    // A new design has exactly one layer, named from the object defaults.
    ASSERT_NE(doc->GetLayers(), nullptr);
    ASSERT_EQ(doc->GetLayers()->Count(), 1);
    EXPECT_STREQ(LayerAt(doc->GetLayers(), 0)->GetName(), "Unnamed");
    EXPECT_EQ(doc->IsModified(), 0);
    EXPECT_EQ(doc->GetSelectionMark(), 0);
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_TRUE(CurrentUndo()->NotesOwner(doc.get()));
    // The scene is a design scene, so objects read into it become garden objects.
    EXPECT_TRUE(doc->GetScene()->IsDesignScene());
}

TEST_F(DesignDocumentTest, TheInstalledMakerMakesDesignDocuments)
{
    InstallDesignDocumentHooks();
    ASSERT_NE(gMakeDesignDocumentHook, nullptr);
    V_SceneDocument* made = gMakeDesignDocumentHook();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<V_DesignDocument*>(made), nullptr);
    made->Destroy();
}

}  // namespace

// Opening documents by type: a new untitled document, design files, files that are not
// documents, and the current document's save prompt deciding whether it is replaced.
#include "document/app_documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"
#include "scene/texture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_alerts;
int32_t g_answer = kSaveNo;

class OpeningDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        ASSERT_TRUE(plat::Startup(o));
        plat::WNDCLASS wc;
        wc.lpfnWndProc = DocProc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = kDocFrameClassName;
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        gDocumentList = NewObject<V_TypedArray<V_DocFrame*>>();
        ASSERT_EQ(gDocumentList->InitItems(0, 4), 0);
        g_alerts.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        gSavePromptHook = [](const char*) { return g_answer; };
        gMaxNameLength = gMaxSuffixLength = 255;
        SetShowCommand(plat::SW_SHOW);
        // Start-up shows its title screen: a key ends it at once.
        gSplashShownHook = [](plat::HWND) {
            plat::test::KeyDown(plat::VK_ESCAPE);
            plat::test::KeyUp(plat::VK_ESCAPE);
        };
        InitAppSubsystems();
        gSplashShownHook = nullptr;
        folder = fs::temp_directory_path() / ("yd_docs_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        while (gDocumentList->Count() > 0) {
            V_DocFrame* f = gDocumentList->Item(0);
            f->Destroy();
            f->Free();
        }
        ShutdownAppSubsystems();
        gDocumentList->Destroy();
        gDocumentList = nullptr;
        gDocumentAlertHook = nullptr;
        gSavePromptHook = nullptr;
        plat::Shutdown();
        fs::remove_all(folder);
    }
    V_FileStream* File(const std::string& name, const std::string& bytes)
    {
        const fs::path p = folder / name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        auto* s = NewObject<V_FileStream>();
        EXPECT_EQ(s->InitFromPath(p.string()), 0);
        return s;
    }
    static V_DocFrame* Current() { return gDocumentList->Count() > 0 ? gDocumentList->Item(0) : nullptr; }
    fs::path folder;
};

// A document that says it has changes, so replacing it asks.
struct Modified : V_DocFrame {
    int32_t IsModified() override { return 1; }
};

TEST_F(OpeningDocuments, StartUpMakesTheApplicationFrameOutsideTheList)
{
    ASSERT_NE(gApplicationFrame, nullptr);
    EXPECT_EQ(gDocumentList->Count(), 0);
    EXPECT_EQ(gApplicationFrame->FrameWindow(), nullptr);
    EXPECT_EQ(gUntitledCounter, -1);
    EXPECT_EQ(GetMainDocFrame(), gApplicationFrame);
    // The texture library lives from here to the application's shut-down.
    ASSERT_NE(gTextureLibrary, nullptr);
    ShutdownAppSubsystems();
    EXPECT_EQ(gTextureLibrary, nullptr);
    InitAppSubsystems();
    EXPECT_NE(gTextureLibrary, nullptr);
}

TEST_F(OpeningDocuments, FilesOpenByTheirFormType)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string title;
        std::vector<std::string> alerts;
    } cases[] = {
        {"garden.rur", std::string("FORM\0\0\0\4VMDL", 12), "garden", {}},
        {"notes.txt", "hello there", "Untitled", {"Cannot load \"notes.txt.\""}},
        {"short.rur", "FORM", "Untitled", {"Cannot load \"short.rur.\""}},  // ends inside the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_alerts.clear();
        EXPECT_EQ(OpenDocumentFile(File(c.name, c.bytes), kStartNamedFile), 0);
        ASSERT_EQ(gDocumentList->Count(), 1);  // one document at a time
        EXPECT_EQ(Current()->Title(), c.title);
        EXPECT_EQ(g_alerts, c.alerts);
        EXPECT_NE(Current()->FrameWindow(), nullptr);
        EXPECT_EQ(Current()->IsParked(), 0);
    }
}

TEST_F(OpeningDocuments, TheCurrentDocumentsPromptDecides)
{
    auto* current = NewObject<Modified>();
    ASSERT_EQ(current->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    g_answer = kSaveCancel;
    EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), -1);
    EXPECT_EQ(Current(), current);
    g_answer = kSaveNo;
    EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    ASSERT_EQ(gDocumentList->Count(), 1);
    EXPECT_NE(Current(), current);
    EXPECT_STREQ(Current()->Title(), "Untitled");
}

}  // namespace

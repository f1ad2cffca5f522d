// Opening documents by type: design files, libraries in and out of the gallery list, files
// that are not documents, a failed read; the current document's save prompt deciding
// whether it is replaced; and saves that never lose the previous file, even when the
// writer dies halfway.
#include "document/app_documents.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "document/undo.h"
#include "tests/document/document_frames.h"
#include "framework/app_init.h"
#include "framework/controls_items.h"
#include "framework/doc_frame.h"
#include "framework/progress.h"
#include "framework/splash.h"
#include "framework/pane_input.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "framework/v_stream.h"
#include "plat/file_layer.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using document_frames::Slurp;

std::vector<std::string> g_alerts;
std::vector<std::vector<int32_t>> g_librariesOpened;

// Queues the keys that answer the next save prompt (the frame's own dialog) with `answer`:
// Return is Yes, the mnemonic N is No, Escape is Cancel.
void AnswerNextPromptWith(int32_t answer)
{
    int32_t key = plat::VK_ESCAPE;
    if (answer == kSaveYes)
        key = plat::VK_RETURN;
    else if (answer == kSaveNo)
        key = 'N';
    plat::test::KeyDown(key);
    plat::test::KeyUp(key);
}

// Takes the keys no dialog consumed; true when there were any.
bool DropQueuedKeys()
{
    bool any = false;
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_KEYLAST, plat::PM_REMOVE))
        any = true;
    return any;
}

class OpeningDocuments : public document_frames::DocumentFramesTest {
protected:
    OpeningDocuments() : DocumentFramesTest("yd_docs_") {}

    void InstallHooks() override
    {
        g_alerts.clear();
        g_librariesOpened.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        gDocumentFrameHooks.openLibraries = [](V_DocWindow*, int32_t n3, int32_t n2) {
            g_librariesOpened.push_back({n3, n2});
        };
    }
    void RemoveHooks() override
    {
        ShutdownAppSubsystems();  // harmless twice
        gGalleryLibraryIndexHook = nullptr;
    }
    fs::path Put(const std::string& name, const Bytes& bytes)
    {
        const fs::path p = folder / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // A design file whose world holds `boxes` boxes.
    static Bytes DesignFile(int32_t boxes)
    {
        auto* doc = NewObject<V_SceneDocument>();
        EXPECT_EQ(doc->Init(nullptr), 0);
        AddBoxes(*doc, boxes);
        V_Stream s(kStreamWriting);
        EXPECT_EQ(doc->Serialize(s), 0);
        int32_t length = 0;
        (void)s.GetLength(&length);
        Bytes out(static_cast<size_t>(length));
        (void)s.SetMode(kStreamReading);
        (void)s.ReadWriteAt(out.data(), length, 0);
        doc->Destroy();
        return out;
    }
    static void AddBoxes(V_SceneDocument& doc, int32_t boxes)
    {
        for (int32_t i = 0; i < boxes; ++i)
            document_frames::AddBox(doc, i);
    }
    static V_DesignDocWindow* Current()
    {
        return gDocumentList->Count() > 0 ? dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(0)) : nullptr;
    }
    static int32_t Objects() { return Current()->Model()->CountObjects(0); }
};

// The plant catalogue opens before anything of the application's own start-up and closes
// after everything of its shut-down: what they make may ask it for plants until the end.
TEST_F(OpeningDocuments, TheCatalogueOpensFirstAndClosesLast)
{
    struct Seen {
        int calls = 0;
        bool textureLibrary = true;
        bool applicationFrame = true;
    };
    static Seen opened;
    static Seen closed;
    opened = Seen{};
    closed = Seen{};
    ShutdownAppSubsystems();
    gCatalogueHooks.open = [] {
        ++opened.calls;
        opened.textureLibrary = gTextureLibrary != nullptr;
        opened.applicationFrame = gApplicationFrame != nullptr;
    };
    gCatalogueHooks.close = [] {
        ++closed.calls;
        closed.textureLibrary = gTextureLibrary != nullptr;
        closed.applicationFrame = gApplicationFrame != nullptr;
    };
    InitAppSubsystems();
    EXPECT_EQ(opened.calls, 1);
    EXPECT_FALSE(opened.textureLibrary);
    EXPECT_FALSE(opened.applicationFrame);
    EXPECT_EQ(closed.calls, 0);
    ShutdownAppSubsystems();
    EXPECT_EQ(closed.calls, 1);
    EXPECT_FALSE(closed.textureLibrary);
    EXPECT_FALSE(closed.applicationFrame);
    gCatalogueHooks = V_CatalogueHooks{};
    InitAppSubsystems();
}

// The galleries' steps of start-up and shut-down run where they must, every time: the icon
// strips before the texture library (its holders put thumbnails there), the galleries once
// the application frame and the texture library exist, then the texture strip cut down; at
// shut-down the galleries after the texture library, the strips after them, the plant
// catalogue last.
TEST_F(OpeningDocuments, TheGalleryStepsRunInStartUpAndShutDownOrder)
{
    static std::vector<std::string> calls;
    const auto note = [](const char* what) {
        calls.push_back(std::string(what) + (gTextureLibrary != nullptr ? " library" : "") +
                        (gApplicationFrame != nullptr ? " frame" : "") + (gClipboardStream != nullptr ? " clip" : ""));
    };
    static void (*record)(const char*) = nullptr;
    record = note;
    ShutdownAppSubsystems();
    calls.clear();
    gCatalogueHooks.open = [] { record("open"); };
    gCatalogueHooks.close = [] { record("close"); };
    gCatalogueHooks.createIconStrips = [] { record("strips"); };
    gCatalogueHooks.loadGalleries = [] { record("galleries"); };
    gCatalogueHooks.shrinkTextureStrip = [] { record("shrink"); };
    gCatalogueHooks.freeGalleries = [] { record("free"); };
    gCatalogueHooks.destroyIconStrips = [] { record("no strips"); };
    const std::vector<std::string> once = {
        "open", "strips", "galleries library frame clip", "shrink library frame clip", "free", "no strips", "close",
    };
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round) {
        InitAppSubsystems();
        ShutdownAppSubsystems();
        expected.insert(expected.end(), once.begin(), once.end());
    }
    EXPECT_EQ(calls, expected);
    gCatalogueHooks = V_CatalogueHooks{};
    InitAppSubsystems();
}

// Closing a design deletes the textures it brought in, each once, and empties their list:
// a texture leaves that list before it is freed (its owner is another list).
TEST_F(OpeningDocuments, ClosingADesignDeletesTheTexturesItBroughtIn)
{
    auto* owner = NewObject<V_TextureList>();
    ASSERT_EQ(owner->InitList(), 0);
    auto* brought = NewObject<V_TextureList>();
    ASSERT_EQ(brought->InitList(), 0);
    for (const char* name : {"brick", "slate"}) {
        auto* t = NewObject<V_Texture>();
        ASSERT_EQ(t->Init(owner), 0);
        t->SetName(name);
        ASSERT_GE(brought->AppendItem(t), 0);
    }
    V_TextureList* saved = gDocumentTextures;
    gDocumentTextures = brought;
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);  // closes the first
    EXPECT_EQ(brought->Count(), 0);
    EXPECT_EQ(owner->Count(), 0) << "both deleted";
    gDocumentTextures = saved;
    brought->Destroy();
    owner->Destroy();
}

// With two gardens open, the list of brought-in textures holds both gardens' textures, and
// one garden may show a texture the other brought in (a table entry of the same name takes
// the texture already there). Closing one deletes only what nothing shows any more: the
// other garden's objects keep living textures, still offered in the catalogue's list.
TEST_F(OpeningDocuments, ClosingADesignLeavesTheTexturesAnotherStillShows)
{
    auto* catalogue = NewObject<V_TextureList>();
    ASSERT_EQ(catalogue->InitList(), 0);
    auto* brought = NewObject<V_TextureList>();
    ASSERT_EQ(brought->InitList(), 0);
    std::vector<V_Texture*> made;
    for (const char* name : {"brick", "slate", "moss"}) {
        auto* t = NewObject<V_Texture>();
        ASSERT_EQ(t->Init(catalogue), 0);
        t->SetName(name);
        ASSERT_GE(brought->AppendItem(t), 0);
        made.push_back(t);
    }
    // The other garden's objects: one shows "slate" on a side, one "moss" as its billboard.
    V_Scene* other = NewObject<V_Scene>();
    other->Attach(nullptr);
    V_Object3D* wall = other->CreateRoot();
    wall->Init(other);
    wall->MakeGroup();
    wall->SetTexture(made[1], kSideInside);
    V_Object3D* plant = other->CreateRoot();
    plant->Init(other);
    plant->MakeGroup();
    plant->SetBillboardTexture(made[2]);

    V_TextureList* const savedBrought = gDocumentTextures;
    V_TextureList* const savedAll = gAllTextures;
    gDocumentTextures = brought;
    gAllTextures = catalogue;
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);  // closes the first
    // Read through the other garden's objects, as its walk view draws them.
    ASSERT_EQ(wall->outsideTexture, made[1]);
    EXPECT_STREQ(wall->outsideTexture->name, "slate");
    ASSERT_EQ(plant->billboardTexture, made[2]);
    EXPECT_STREQ(plant->billboardTexture->name, "moss");
    EXPECT_EQ(brought->Count(), 2);
    EXPECT_EQ(catalogue->Count(), 2) << "\"brick\" deleted; the two still shown stay on offer";
    EXPECT_EQ(catalogue->FindByName("brick"), nullptr);

    // Once the other garden's objects are gone too, the next close deletes them.
    wall->Destroy();
    plant->Destroy();
    other->Destroy();
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    EXPECT_EQ(brought->Count(), 0);
    EXPECT_EQ(catalogue->Count(), 0);
    gDocumentTextures = savedBrought;
    gAllTextures = savedAll;
    brought->Destroy();
    catalogue->Destroy();
}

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

// The clipboard is the program's, not a document's: a clip made with one design open is
// still there after that design was replaced, and shut-down releases it (ASan's leak check
// would catch a stream left behind).
TEST_F(OpeningDocuments, TheClipboardStreamOutlivesDocuments)
{
    ASSERT_NE(gClipboardStream, nullptr);
    EXPECT_EQ(gClipboardStream->Mode(), kStreamWriting);
    int32_t length = -1;
    (void)gClipboardStream->GetLength(&length);
    EXPECT_EQ(length, 0);

    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    uint32_t word = 0x50524d53;
    ASSERT_EQ(gClipboardStream->ReadWriteValue(&word, kValueBig32), 0);
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    (void)gClipboardStream->GetLength(&length);
    EXPECT_EQ(length, 4);

    ShutdownAppSubsystems();
    EXPECT_EQ(gClipboardStream, nullptr);
}

// The offset of the first top-level chunk of a design file tagged `tag`, and its length.
std::pair<size_t, size_t> TopChunk(const Bytes& file, const char* tag)
{
    auto get32 = [&file](size_t at) {
        return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
    };
    for (size_t at = 12; at + 8 <= file.size();) {
        const size_t length = get32(at + 4);
        if (std::string(reinterpret_cast<const char*>(&file[at]), 4) == tag)
            return {at, length};
        at += 8 + length + (length & 1);
    }
    ADD_FAILURE() << "no " << tag << " chunk";
    return {0, 0};
}

void SetBig32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST_F(OpeningDocuments, FilesOpenByTheirFormType)
{
    // What a plain start shows: the untitled garden with its ground. Every file that does
    // not open leaves the same.
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartUntitled), 0);
    const int32_t plain = Objects();
    ASSERT_GT(plain, 0) << "a new garden has its ground";

    gGalleryLibraryIndexHook = [](V_FileStream* f) { return f->GetFileName() == "shrubs.lib" ? 2 : -1; };
    Bytes library = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'V', 'C', 'L', 'P'};
    Bytes badVersion = {'F', 'O', 'R', 'M', 0, 0, 0, 16, 'V', 'M', 'D', 'L', 'V', 'E', 'R', 'S', 0, 0, 0, 4, 2, 0, 0, 0};
    // A design cut off inside its world, its form length made to fit what is left: the
    // world's chunk header claims more than there is.
    Bytes cut = DesignFile(3);
    const auto [root, rootLength] = TopChunk(cut, "ROOT");
    cut.resize(root + 8 + rootLength / 2);
    SetBig32(cut, 4, static_cast<uint32_t>(cut.size() - 8));
    const std::string cutAt = "Damaged at byte " + std::to_string(root) + ".";
    // The same cut as a full disk or a broken copy leaves it: the form keeps its length.
    // The damage is met where the world's chunk runs past the file's end.
    Bytes truncated = DesignFile(3);
    truncated.resize(root + 8 + rootLength / 2);
    // A whole design whose form claims more bytes than the file has: met at the file's end.
    Bytes longForm = DesignFile(1);
    SetBig32(longForm, 4, static_cast<uint32_t>(longForm.size()));
    const std::string longAt = "Damaged at byte " + std::to_string(longForm.size()) + ".";
    constexpr int32_t kPlain = -1;  // the objects of a plain start
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
        int32_t documents;       // open afterwards
        const char* title;
        int32_t untitled;
        int32_t objects;
        std::vector<std::string> alerts;  // "%s" stands for the file's path
        std::vector<std::vector<int32_t>> libraries;
    } cases[] = {
        {"garden.rur", DesignFile(3), 0, 1, "garden.rur", 0, 3, {}, {{0, 0}}},
        {"shrubs.lib", library, 0, 1, "Untitled", 1, 0, {}, {{2, 0}}},
        {"trees.lib", library, -1, 0, nullptr, 0, 0, {}, {}},
        {"notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'}, 0, 1, "Untitled", 1, kPlain,
         {"Cannot load \"%s.\"\nNot a garden file."}, {{0, 0}}},
        {"short.rur", Bytes{'F', 'O', 'R', 'M'}, 0, 1, "Untitled", 1, kPlain, {"Cannot load \"%s.\"\nNot a garden file."},
         {{0, 0}}},
        {"cut.rur", cut, 0, 1, "Untitled", 1, kPlain, {"Cannot load \"%s.\"\n" + cutAt}, {{0, 0}}},
        {"truncated.rur", truncated, 0, 1, "Untitled", 1, kPlain, {"Cannot load \"%s.\"\n" + cutAt}, {{0, 0}}},
        {"long.rur", longForm, 0, 1, "Untitled", 1, kPlain, {"Cannot load \"%s.\"\n" + longAt}, {{0, 0}}},
        // The frame shows its failure once and the untitled garden of a plain start takes
        // its place.
        {"future.rur", badVersion, 0, 1, "Untitled", 1, kPlain,
         {"Error in loading file \"future.rur.\"\nWritten in a format newer than this program reads."}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (gDocumentList->Count() > 0) {
            V_DocFrame* f = gDocumentList->Item(0);
            f->Destroy();
            f->Free();
        }
        g_alerts.clear();
        g_librariesOpened.clear();
        const fs::path p = Put(c.name, c.bytes);
        EXPECT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), c.result);
        ASSERT_EQ(gDocumentList->Count(), c.documents);
        std::vector<std::string> alerts;
        for (std::string a : c.alerts) {
            if (const size_t at = a.find("%s"); at != std::string::npos)
                a.replace(at, 2, p.string());
            alerts.push_back(a);
        }
        EXPECT_EQ(g_alerts, alerts);
        EXPECT_EQ(g_librariesOpened, c.libraries);
        if (c.documents == 0)
            continue;
        ASSERT_NE(Current(), nullptr);
        EXPECT_STREQ(Current()->Title(), c.title);
        EXPECT_EQ(Current()->IsUntitled(), c.untitled);
        EXPECT_EQ(Objects(), c.objects == kPlain ? plain : c.objects);
        if (c.objects == kPlain) {
            EXPECT_EQ(Current()->Model()->GetRoot()->Child(0), PlantListGetGroundObject());
        }
        EXPECT_NE(Current()->FrameWindow(), nullptr);
        EXPECT_EQ(Current()->IsParked(), 0);
    }
}

// Files that do not open, named while a design is on the screen (dropped on the frame, say):
// the design stays as it was and the alert says why.
TEST_F(OpeningDocuments, ARefusedFileLeavesTheDesignOnTheScreen)
{
    const fs::path garden = Put("garden.rur", DesignFile(2));
    const fs::path notes = Put("notes.txt", Bytes{'h', 'i'});
    fs::create_directories(folder / "beds.rur");
    struct Case {
        fs::path path;
        std::string reason;
    } cases[] = {
        {folder / "missing.rur", "No such file or directory"},
        {folder / "beds.rur", "Is a directory"},
        {notes, "Not a garden file"},
    };
    ASSERT_EQ(OpenDocumentFile(FileObject(garden), kStartNamedFile), 0);
    V_DesignDocWindow* shown = Current();
    shown->Model()->SetModified(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        g_alerts.clear();
        AnswerNextPromptWith(kSaveNo);  // taken only if the design were closed
        EXPECT_EQ(OpenDocumentFile(FileObject(c.path), kStartNamedFile), -1);
        EXPECT_TRUE(DropQueuedKeys()) << "the design was asked to close";
        ASSERT_EQ(gDocumentList->Count(), 1);
        EXPECT_EQ(Current(), shown);
        EXPECT_STREQ(Current()->Title(), "garden.rur");
        EXPECT_EQ(Objects(), 2);
        EXPECT_EQ(Current()->IsModified(), 1);
        EXPECT_EQ(g_alerts, std::vector<std::string>{"Cannot load \"" + c.path.string() + ".\"\n" + c.reason + "."});
    }
}

// A garden that passes the first look but is not read in the end, while a changed design is
// on the screen and the user said No to saving it: its read fails (a version from a newer
// program) or is cancelled on the progress window. The design stays as it was, in the same
// frame window, with its windows, its changes, its last edit to undo and the ground the
// plant list knows; the next garden that is read replaces it in that same window.
TEST_F(OpeningDocuments, AGardenNotReadLeavesTheDesignOnTheScreenAsItWas)
{
    const fs::path garden = Put("garden.rur", DesignFile(2));
    Bytes future = {'F', 'O', 'R', 'M', 0, 0, 0, 16, 'V', 'M', 'D', 'L', 'V', 'E', 'R', 'S', 0, 0, 0, 4, 2, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        bool cancel;  // on the progress window, as the read begins
        std::vector<std::string> alerts;
    } cases[] = {
        {"future.rur", future, false,
         {"Error in loading file \"future.rur.\"\nWritten in a format newer than this program reads."}},
        {"bigger.rur", DesignFile(40), true, {}},
    };
    ASSERT_EQ(OpenDocumentFile(FileObject(garden), kStartNamedFile), 0);
    V_DesignDocWindow* shown = Current();
    AddBoxes(*shown->Model(), 1);
    shown->Model()->SetModified(1);
    const plat::HWND window = shown->FrameWindow();
    ASSERT_NE(window, nullptr);
    const int32_t views = shown->Model()->WindowCount();
    ASSERT_GT(views, 0);
    const plat::HWND view = shown->Model()->FindViewWindow(kKindWalkWindow)->GetHwnd();
    V_Object3D* ground = shown->Model()->GetRoot()->Child(0);
    PlantListSetGroundObject(ground);
    V_UndoGroup* lastEdit = BeginUndo(kUndoObjects, shown->Model());
    ASSERT_NE(lastEdit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_alerts.clear();
        const fs::path p = Put(c.name, c.bytes);
        if (c.cancel) {
            // The read's steps find the window open; it shows at the first of them (after
            // the save prompt), and the user presses its Cancel.
            ASSERT_EQ(OpenProgressWindow(), 0);
            SetProgressRange(100);
            ShowProgressWindowAfter(0);
            gProgressShownHook = [](V_ProgressPane* pane) {
                plat::Rect r{};
                plat::GetWindowRect(plat::GetDlgItem(pane->GetHwnd(), kControlIdCancel), &r);
                const plat::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                plat::test::MouseMoveTo(at);
                plat::test::MouseDown(at);
                plat::test::MouseUp(at);
            };
        }
        AnswerNextPromptWith(kSaveNo);
        EXPECT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), -1);
        if (c.cancel) {
            gProgressShownHook = nullptr;
            EXPECT_NE(StepProgress(0), 0) << "the read was not cancelled";
            CloseProgressWindow();
        }
        EXPECT_FALSE(DropQueuedKeys()) << "the design was not asked to save";
        EXPECT_EQ(g_alerts, c.alerts);
        ASSERT_EQ(gDocumentList->Count(), 1);
        ASSERT_EQ(Current(), shown);
        EXPECT_STREQ(Current()->Title(), "garden.rur");
        EXPECT_EQ(Current()->IsUntitled(), 0);
        EXPECT_EQ(Objects(), 3);
        EXPECT_EQ(Current()->IsModified(), 1);
        EXPECT_EQ(Current()->FrameWindow(), window);
        char caption[300] = {};
        (void)plat::GetWindowText(window, caption, sizeof caption);
        EXPECT_STREQ(caption, "Yardora Plantwright - garden.rur");
        EXPECT_EQ(Current()->Model()->WindowCount(), views);
        EXPECT_TRUE(plat::IsWindow(view));
        EXPECT_EQ(CurrentUndo(), lastEdit);
        EXPECT_EQ(PlantListGetGroundObject(), ground);
        EXPECT_EQ(GetActiveDocFrame(), shown);
    }
    // A garden read in full takes the design's place, in the same window.
    const fs::path next = Put("next.rur", DesignFile(4));
    AnswerNextPromptWith(kSaveNo);
    EXPECT_EQ(OpenDocumentFile(FileObject(next), kStartNamedFile), 0);
    EXPECT_FALSE(DropQueuedKeys());
    ASSERT_EQ(gDocumentList->Count(), 1);
    EXPECT_STREQ(Current()->Title(), "next.rur");
    EXPECT_EQ(Objects(), 4);
    EXPECT_EQ(Current()->FrameWindow(), window);
    EXPECT_FALSE(plat::IsWindow(view));
    EXPECT_NE(CurrentUndo(), lastEdit);
}

TEST_F(OpeningDocuments, ALibraryOfTheGalleryOpensInTheDocumentThatIsOpen)
{
    gGalleryLibraryIndexHook = [](V_FileStream*) { return 4; };
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    V_DesignDocWindow* first = Current();
    g_librariesOpened.clear();
    const fs::path p = Put("lib.vcl", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'V', 'C', 'L', 'P'});
    EXPECT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), 0);
    EXPECT_EQ(Current(), first);
    EXPECT_EQ(g_librariesOpened, (std::vector<std::vector<int32_t>>{{4, 0}}));
}

TEST_F(OpeningDocuments, TheSavePromptDecidesWhetherTheCurrentDocumentGoes)
{
    const Bytes original = DesignFile(2);
    const fs::path p = Put("plot.rur", original);
    struct Case {
        const char* what;
        int32_t answer;
        bool failWrites;
        int32_t result;
        bool replaced;
        int32_t objectsInFile;  // after the prompt; 2 = the original
        std::vector<std::string> alerts;
    } cases[] = {
        {"cancel", kSaveCancel, false, -1, false, 2, {}},
        {"yes, but the save fails", kSaveYes, true, -1, false, 2,
         {"Error in saving file \"plot.rur.\"\nNo space left on device."}},
        {"no", kSaveNo, false, 0, true, 2, {}},
        {"yes", kSaveYes, false, 0, true, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (gDocumentList->Count() > 0) {
            V_DocFrame* f = gDocumentList->Item(0);
            f->Destroy();
            f->Free();
        }
        Put("plot.rur", original);
        ASSERT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), 0);
        V_DesignDocWindow* current = Current();
        ASSERT_EQ(Objects(), 2);
        AddBoxes(*current->Model(), 1);
        current->Model()->SetModified(1);
        g_alerts.clear();
        AnswerNextPromptWith(c.answer);
        {
            plat::FileFaultScope fault(1, plat::FileFault::Persistent, c.failWrites ? uint32_t{plat::kFileOpWrite} : 0u);
            EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), c.result);
        }
        EXPECT_FALSE(DropQueuedKeys()) << "the frame's prompt took the answer";
        ASSERT_EQ(gDocumentList->Count(), 1);
        EXPECT_EQ(g_alerts, c.alerts);
        // A replaced document is freed, and its successor may take its address: the new
        // one is known by its name and its empty world instead.
        if (c.replaced) {
            EXPECT_STREQ(Current()->Title(), "Untitled");
            EXPECT_EQ(Current()->IsUntitled(), 1);
            EXPECT_EQ(Objects(), 1);  // the ground alone
        } else {
            EXPECT_EQ(Current(), current);
            EXPECT_EQ(current->IsModified(), 1);
            EXPECT_STREQ(current->Title(), "plot.rur");
            EXPECT_EQ(Objects(), 3);
        }
        if (c.objectsInFile == 2)
            EXPECT_EQ(Slurp(p), original);
        else
            EXPECT_NE(Slurp(p), original);
        // Whatever happened, the file reads as a whole document.
        auto* check = NewObject<V_SceneDocument>();
        ASSERT_EQ(check->Init(nullptr), 0);
        V_FileStream* f = FileObject(p);
        ASSERT_EQ(f->Open(), 0);
        EXPECT_EQ(check->Serialize(*f), 0);
        EXPECT_EQ(check->CountObjects(0), c.objectsInFile);
        f->Destroy();
        check->Destroy();
    }
}

TEST_F(OpeningDocuments, AnUnchangedDocumentIsReplacedWithoutAPrompt)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    // The first document is told apart from its successor by a box in its world (not by
    // its address, which the successor may reuse), and left unchanged.
    AddBoxes(*Current()->Model(), 1);
    Current()->Model()->SetModified(0);
    ASSERT_EQ(Current()->IsModified(), 0);
    ASSERT_EQ(Objects(), 2);
    AnswerNextPromptWith(kSaveCancel);  // would keep it, were it asked
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    EXPECT_TRUE(DropQueuedKeys()) << "no prompt took the answer";
    ASSERT_EQ(gDocumentList->Count(), 1);
    EXPECT_STREQ(Current()->Title(), "Untitled");
    EXPECT_EQ(Current()->IsUntitled(), 1);
    // A new garden has its ground and its sky, which the root's piece keeps.
    EXPECT_NE(PlantListGetGroundObject(), nullptr);
    EXPECT_EQ(Objects(), 1);
    EXPECT_NE(PlantListGetSkyObject(), nullptr);
    EXPECT_TRUE(Current()->Model()->GetRoot()->HasSkyMark());
}

// A new garden starts in spring under a plain sky with its plants grown five years, set
// once and for that garden alone; a garden read from its file keeps the environment the
// file stored.
TEST_F(OpeningDocuments, ANewGardenAppliesItsEnvironmentOnce)
{
    static std::vector<std::vector<int32_t>> applied;  // weather, season, years
    static std::vector<V_Scene*> gardens;
    V_PlantListServices spy;
    spy.applyEnvironment = [](V_Scene* garden, int32_t weather, int32_t season, int32_t years) {
        applied.push_back({weather, season, years});
        gardens.push_back(garden);
    };
    InstallPlantListServices(spy);
    const fs::path garden = Put("garden.rur", DesignFile(2));
    const fs::path notes = Put("notes.txt", Bytes{'h', 'i'});
    struct Case {
        const char* what;
        fs::path file;  // empty: File > New
        std::vector<std::vector<int32_t>> applied;
    } cases[] = {
        {"new", {}, {{0, 0, 5}}},
        {"design file", garden, {}},
        {"not a garden: a new one instead", notes, {{0, 0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (gDocumentList->Count() > 0) {
            V_DocFrame* f = gDocumentList->Item(0);
            f->Destroy();
            f->Free();
        }
        applied.clear();
        gardens.clear();
        g_alerts.clear();
        if (c.file.empty())
            ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        else
            ASSERT_EQ(OpenDocumentFile(FileObject(c.file), kStartNamedFile), 0);
        ASSERT_EQ(gDocumentList->Count(), 1);
        EXPECT_EQ(applied, c.applied);
        // The years are the new garden's: the plants of other open gardens must not grow.
        for (V_Scene* garden : gardens)
            EXPECT_EQ(garden, Current()->Model()->GetScene());
    }
    InstallPlantListServices(V_PlantListServices{});
}

TEST_F(OpeningDocuments, FindOpenDocumentComparesNameAndExtension)
{
    const fs::path p = Put("bed.rur", DesignFile(1));
    ASSERT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), 0);
    fs::create_directories(folder / "elsewhere");
    V_FileStream* same = FileObject(folder / "elsewhere" / "bed.rur");
    V_FileStream* other = FileObject(folder / "bed.mvr");
    EXPECT_EQ(FindOpenDocument(nullptr, same), Current());
    EXPECT_EQ(FindOpenDocument(Current(), same), nullptr);
    EXPECT_EQ(FindOpenDocument(nullptr, other), nullptr);
    same->Destroy();
    other->Destroy();
}

// ---- Safe saves --------------------------------------------------------------------------------

int g_signalFd = -1;

// An object whose writing tells the parent process and then never ends.
class StopWhenWritten : public V_Object3D {
public:
    int32_t Serialize(V_Stream&) override
    {
        const char c = 'w';
        (void)::write(g_signalFd, &c, 1);
        for (;;)
            ::pause();
    }
};

TEST_F(OpeningDocuments, AFaultAnywhereInASaveLeavesThePreviousFileWhole)
{
    const Bytes original = DesignFile(4);
    const fs::path p = Put("yard.rur", original);
    ASSERT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), 0);
    V_DesignDocWindow* doc = Current();
    AddBoxes(*doc->Model(), 1);
    bool finished = false;
    for (int64_t n = 1; n < 10000 && !finished; ++n) {
        SCOPED_TRACE(n);
        doc->Model()->SetModified(1);
        int32_t r = 0;
        {
            plat::FileFaultScope fault(n, plat::FileFault::Once);
            r = doc->SaveCommand(kSaveCommandSave);
            finished = !plat::FileFaultHit();
        }
        if (!finished) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(doc->IsModified(), 1);
            ASSERT_EQ(Slurp(p), original);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(doc->IsModified(), 0);
        }
        // No temporary file is left beside it.
        int32_t files = 0;
        for (const auto& e : fs::directory_iterator(folder))
            files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1);
    }
    ASSERT_TRUE(finished);
    EXPECT_NE(Slurp(p), original);
}

TEST_F(OpeningDocuments, AWriterKilledWhileSavingLeavesThePreviousFileWhole)
{
    const Bytes original = DesignFile(3);
    const fs::path p = Put("large.rur", original);
    ASSERT_EQ(OpenDocumentFile(FileObject(p), kStartNamedFile), 0);
    V_DesignDocWindow* doc = Current();
    AddBoxes(*doc->Model(), 400);
    doc->Model()->SetModified(1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Halfway through the world the writer meets an object that says so and waits to
        // be killed.
        g_signalFd = ready[1];
        auto* stop = NewObject<StopWhenWritten>();
        stop->Init(doc->Model()->GetScene());
        const V_Point2 outline[3] = {{0, 0}, {0, 0x10000}, {0x10000, 0}};
        stop->MakeShape(3, kShapePrism, outline, 3, 0, 0x10000);
        doc->Model()->GetRoot()->AddChild(stop);
        AddBoxes(*doc->Model(), 400);
        (void)doc->SaveCommand(kSaveCommandSave);
        ::_exit(3);  // the save ended before it could be killed
    }
    ::close(ready[1]);
    char c = 0;
    const ssize_t got = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child finished the save first";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Slurp(p), original);
    // What the child left is at most its temporary file beside the document.
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path() != p && e.is_regular_file()) {
            EXPECT_NE(e.path().filename().string().find("large.rur.~"), std::string::npos) << e.path();
        }
    }
    // The document opens as it was.
    auto* check = NewObject<V_SceneDocument>();
    ASSERT_EQ(check->Init(nullptr), 0);
    V_FileStream* f = FileObject(p);
    ASSERT_EQ(f->Open(), 0);
    EXPECT_EQ(check->Serialize(*f), 0);
    EXPECT_EQ(check->CountObjects(0), 3);
    f->Destroy();
    check->Destroy();
}

}  // namespace

// The design document: its parts from Init, the maker the document frames use, its chunks
// ('CRED', 'LAYR', 'TRAC') in the file and read back, the world extent, the guard on unit
// changes, exports, notifications, and hostile files.
#include "editors/design_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "document/doc_window.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/trace_record.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/scene/scene_test_support.h"

namespace {

namespace fs = std::filesystem;
using scene_test::Bytes;
using scene_test::Contents;
using scene_test::F;
using scene_test::ReadStream;

struct DocumentDeleter {
    void operator()(V_DesignDocument* d) const { d->Destroy(); }
};
using DocPtr = std::unique_ptr<V_DesignDocument, DocumentDeleter>;

std::vector<std::string> g_alerts;

// A window controller that notes what it hears and how it is asked to export or rescale.
class SpyWindow : public V_Controller {
public:
    void HandleNotification(void* sender, int32_t type, int32_t code, int32_t) override
    {
        heard.push_back({type, code});
        lastSender = sender;
    }
    int32_t Export(intptr_t, intptr_t format) override
    {
        lastExport = static_cast<int32_t>(format);
        return 77;
    }
    int32_t ScaleChanged(double) override { return refuse; }
    int32_t EditsObject(V_Object* object) override { return object == subject ? 1 : 0; }
    std::vector<std::pair<int32_t, int32_t>> heard;
    void* lastSender = nullptr;
    int32_t lastExport = 0;
    int32_t refuse = 0;
    V_Object* subject = nullptr;
};

// The design document with spies in place of its walk windows, so that views can be
// opened without a screen.
class TestDesign : public V_DesignDocument {
public:
    V_Controller* MakeWindow() override { return NewObject<SpyWindow>(); }
    // A spy window of `kind` in the document's lists, as OpenView leaves a window.
    SpyWindow* AddSpy(int32_t kind)
    {
        auto* spy = NewObject<SpyWindow>();
        EXPECT_EQ(spy->V_Controller::Init(nullptr), 0);
        spy->SetKind(kind);
        spy->SetDelegate(this);
        auto* record = NewObject<V_ViewRecord>();
        record->Init(spy, kind);
        EXPECT_GE(records->AppendItem(record), 0);
        EXPECT_GE(windows->AppendItem(spy), 0);
        return spy;
    }
};

struct TestDeleter {
    void operator()(TestDesign* d) const { d->Destroy(); }
};
using TestPtr = std::unique_ptr<TestDesign, TestDeleter>;

class DesignDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = configHome.Enter("yd_designdoc_");
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        g_alerts.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
    }
    void TearDown() override
    {
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        gMakeDesignDocumentHook = nullptr;
        gDocumentAlertHook = nullptr;
        configHome.Leave();
    }
    static TestPtr MakeDocument()
    {
        auto* d = NewObject<TestDesign>();
        EXPECT_EQ(d->Init(nullptr), 0);
        return TestPtr(d);
    }
    // A box of w x 3 x 4 units at x = shift under the document's root.
    static V_Object3D* AddBox(V_DesignDocument& doc, Fixed shift = 0, Fixed w = F(2), V_Object3D* parent = nullptr)
    {
        V_Object3D* o = doc.GetScene()->CreateRoot();
        o->Init(doc.GetScene());
        const V_Point2 outline[4] = {{shift, 0}, {shift, F(3)}, {shift + w, F(3)}, {shift + w, 0}};
        o->MakeShape(3, kShapePrism, outline, 4, 0, F(4));
        (parent != nullptr ? parent : doc.GetRoot())->AddChild(o);
        return o;
    }
    static Bytes Write(V_SceneDocument& doc)
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(doc.Serialize(out), 0);
        return Contents(out);
    }
    static int32_t Read(V_SceneDocument& doc, const Bytes& bytes)
    {
        ReadStream in(bytes);
        return doc.Serialize(in);
    }
    // A file beside the tests (an underlay's picture).
    std::string MakeFile(const char* name)
    {
        const fs::path p = folder / name;
        std::ofstream(p) << "BM";
        return p.string();
    }
    // An underlay of the picture under the document's trace root.
    V_TraceRecord* AddTrace(V_DesignDocument& doc, const std::string& path, bool attach = true)
    {
        V_TraceRecord* t = doc.NewTraceRecord();
        EXPECT_NE(t, nullptr);
        auto* file = NewObject<V_FileStream>();
        EXPECT_EQ(file->InitFromPath(path), 0);
        t->SetFile(file);
        EXPECT_GE(doc.GetTraces()->AppendItem(t), 0);
        if (attach)
            doc.AttachTrace(t);
        return t;
    }

    ScratchConfigHome configHome;
    fs::path folder;
};

uint32_t Get32(const Bytes& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The tags directly inside the document's 'FORM', with where each chunk's body starts.
std::vector<std::pair<std::string, size_t>> TopChunks(const Bytes& file)
{
    std::vector<std::pair<std::string, size_t>> out;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        out.emplace_back(std::string(reinterpret_cast<const char*>(&file[at]), 4), at + 8);
        const uint32_t length = Get32(file, at + 4);
        at += 8 + length + (length & 1);
    }
    return out;
}

std::vector<std::string> TopTags(const Bytes& file)
{
    std::vector<std::string> tags;
    for (const auto& c : TopChunks(file))
        tags.push_back(c.first);
    return tags;
}

// The tags inside the first top-level chunk of that tag.
std::vector<std::string> SubTags(const Bytes& file, const std::string& tag)
{
    std::vector<std::string> tags;
    for (const auto& [t, at] : TopChunks(file)) {
        if (t != tag)
            continue;
        const size_t end = at + Get32(file, at - 4);
        size_t p = at;
        while (p + 8 <= end) {
            tags.emplace_back(reinterpret_cast<const char*>(&file[p]), 4);
            const uint32_t length = Get32(file, p + 4);
            p += 8 + length + (length & 1);
        }
        break;
    }
    return tags;
}

// ---- Parts ---------------------------------------------------------------------------------------

TEST_F(DesignDocumentTest, InitMakesTheDesignPartsAndAnEmptyUndoGroup)
{
    TestPtr doc = MakeDocument();
    ASSERT_NE(doc->GetSelection(), nullptr);
    ASSERT_NE(doc->GetWindowNumbers(), nullptr);
    ASSERT_NE(doc->GetTraces(), nullptr);
    ASSERT_NE(doc->GetTraceRoot(), nullptr);
    EXPECT_NE(static_cast<V_Object3D*>(doc->GetTraceRoot()), doc->GetRoot());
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
    // Objects find their layer through the document.
    EXPECT_EQ(DocumentLayers(doc.get()), doc->GetLayers());
    // A view's context carries the design's shared lists.
    V_ControllerContext* context = doc->GetContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->words[kContextTraceRoot], reinterpret_cast<intptr_t>(doc->GetTraceRoot()));
    EXPECT_EQ(context->words[kContextSelection], reinterpret_cast<intptr_t>(doc->GetSelection()));
    EXPECT_EQ(context->words[kContextLayers], reinterpret_cast<intptr_t>(doc->GetLayers()));
}

TEST_F(DesignDocumentTest, TheGlyphImagesAreMadeWithoutTakingThePanesOffscreen)
{
    auto* shared = NewObject<V_Offscreen>();
    ASSERT_EQ(shared->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    gPaneOffscreen = shared;
    {
        TestPtr doc = MakeDocument();
        for (int32_t i = 0; i < kGlyphCount; ++i) {
            ASSERT_NE(doc->GetGlyphImage(i), nullptr);
            plat::Rect r{};
            doc->GetGlyphImage(i)->GetBounds(r);
            EXPECT_EQ(r.right - r.left, 16);
            EXPECT_EQ(r.bottom - r.top, 16);
        }
        EXPECT_EQ(gPaneOffscreen, shared);
    }
    EXPECT_EQ(gPaneOffscreen, shared);
    shared->Dispose();
    EXPECT_EQ(gPaneOffscreen, nullptr);
}

TEST_F(DesignDocumentTest, SharedChildrenAreMadeOncePerIdAndTheLayerListIsEmptiedInPlace)
{
    TestPtr doc = MakeDocument();
    V_ListRows* layers = doc->GetLayers();
    // Asking for the layer list again empties the same list.
    EXPECT_EQ(doc->CreateChild(doc.get(), kChildLayers), layers);
    EXPECT_EQ(layers->Count(), 0);
    // Fresh lists for the selection and the window numbers each time they are asked for:
    // the document keeps the ones it made at Init.
    V_Object* selection = doc->CreateChild(doc.get(), kChildSelection);
    ASSERT_NE(selection, nullptr);
    EXPECT_NE(selection, doc->GetSelection());
    selection->Destroy();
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

// ---- The file ------------------------------------------------------------------------------------

TEST_F(DesignDocumentTest, ChunksComeInTheirPlacesAndLayersBeforeTheWorld)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    const Bytes file = Write(*doc);
    const std::vector<std::string> expected = {"VERS", "PREF", "CPRF", "VPRF", "LAYR", "ROOT", "TXTB"};
    EXPECT_EQ(TopTags(file), expected);

    // Credits go first, after the version.
    doc->SetCreditsText("Planted by us", 13);
    const std::vector<std::string> withCredits = {"VERS", "CRED", "PREF", "CPRF", "VPRF", "LAYR", "ROOT", "TXTB"};
    EXPECT_EQ(TopTags(Write(*doc)), withCredits);
}

TEST_F(DesignDocumentTest, TraceLayersAreLeftOutAndTheOthersNumberedWithoutGaps)
{
    TestPtr doc = MakeDocument();
    V_ListRows* layers = doc->GetLayers();
    // Unnamed, T1 (trace), B, T2 (trace), C.
    const char* names[] = {"T1", "B", "T2", "C"};
    for (const char* n : names) {
        V_Layer* l = NewLayer(n);
        if (n[0] == 'T')
            l->SetFlag(kLayerTrace, 1);
        ASSERT_GE(layers->AppendItem(l), 0);
    }
    const Bytes file = Write(*doc);
    for (const auto& [tag, at] : TopChunks(file)) {
        if (tag == "LAYR") {
            EXPECT_EQ((file[at] << 8) | file[at + 1], 3);
        }
    }
    EXPECT_EQ(LayerAt(layers, 0)->GetIndex(), 0);
    EXPECT_EQ(LayerAt(layers, 2)->GetIndex(), 1);
    EXPECT_EQ(LayerAt(layers, 4)->GetIndex(), 2);

    TestPtr back = MakeDocument();
    ASSERT_EQ(Read(*back, file), 0);
    ASSERT_EQ(back->GetLayers()->Count(), 3);
    EXPECT_STREQ(LayerAt(back->GetLayers(), 0)->GetName(), "Unnamed");
    EXPECT_STREQ(LayerAt(back->GetLayers(), 1)->GetName(), "B");
    EXPECT_STREQ(LayerAt(back->GetLayers(), 2)->GetName(), "C");
}

// Credits in every combination are written as sub-chunks in order and read back as written.
TEST_F(DesignDocumentTest, CreditsRoundTripInEveryCombination)
{
    struct Case {
        bool picture;
        const char* text;
        std::vector<std::string> subTags;
    };
    const Case cases[] = {
        {false, nullptr, {}},
        {false, "Odd", {"TEXT"}},
        {true, nullptr, {"BMAP"}},
        {true, "Designed in spring", {"BMAP", "TEXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "picture " << c.picture << " text " << (c.text != nullptr ? c.text : "none"));
        TestPtr doc = MakeDocument();
        if (c.picture) {
            auto* picture = NewObject<V_Offscreen>();
            ASSERT_EQ(picture->Create(plat::Rect{0, 0, 5, 3}, 24, nullptr), 0);
            const RGB48 red{0xFFFF, 0, 0};
            picture->SetPixel(1, 1, red);
            doc->SetCreditsPicture(picture);
        }
        if (c.text != nullptr)
            doc->SetCreditsText(c.text, static_cast<int32_t>(std::strlen(c.text)));
        const Bytes file = Write(*doc);
        EXPECT_EQ(SubTags(file, "CRED"), c.subTags);
        const std::vector<std::string> tags = TopTags(file);
        EXPECT_EQ(std::count(tags.begin(), tags.end(), "CRED"), c.subTags.empty() ? 0 : 1);

        TestPtr back = MakeDocument();
        ASSERT_EQ(Read(*back, file), 0);
        EXPECT_EQ(back->GetCreditsPicture() != nullptr, c.picture);
        if (c.picture) {
            plat::Rect r{};
            back->GetCreditsPicture()->GetBounds(r);
            EXPECT_EQ(r.right - r.left, 5);
            EXPECT_EQ(r.bottom - r.top, 3);
            EXPECT_EQ(back->GetCreditsPicture()->GetPixel(1, 1).red, 0xFFFF);
        }
        if (c.text != nullptr) {
            ASSERT_NE(back->GetCreditsText(), nullptr);
            EXPECT_EQ(std::string(static_cast<const char*>(back->GetCreditsText()->Data()),
                                  static_cast<size_t>(back->GetCreditsText()->Count())),
                      c.text);
        } else {
            EXPECT_EQ(back->GetCreditsText(), nullptr);
        }
        // The same document writes the same bytes again.
        EXPECT_EQ(Write(*back), file);
    }
}

// Builds a document file around one hand-made 'CRED' body.
Bytes WithCredits(const Bytes& good, const Bytes& credBody)
{
    Bytes out(good.begin(), good.begin() + 12);
    auto put32 = [&out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<uint8_t>(v >> s));
    };
    for (const auto& [tag, at] : TopChunks(good)) {
        const uint32_t length = Get32(good, at - 4);
        out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(at - 8),
                   good.begin() + static_cast<std::ptrdiff_t>(at + length + (length & 1)));
        if (tag == "VERS") {
            put32(FourCC("CRED"));
            put32(static_cast<uint32_t>(credBody.size()));
            out.insert(out.end(), credBody.begin(), credBody.end());
            if (credBody.size() % 2 != 0)
                out.push_back(0);
        }
    }
    const uint32_t formLength = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(formLength >> (24 - 8 * i));
    return out;
}

TEST_F(DesignDocumentTest, ATextLongerThanItsChunkIsRefusedAndTheDocumentStaysUsable)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    const Bytes good = Write(*doc);
    // 'TEXT' claims 4000 bytes inside a 'CRED' of 12.
    const Bytes body = {'T', 'E', 'X', 'T', 0, 0, 0x0F, 0xA0, 'a', 'b', 'c', 'd'};
    TestPtr back = MakeDocument();
    EXPECT_NE(Read(*back, WithCredits(good, body)), 0);
    EXPECT_EQ(back->GetCreditsText(), nullptr);
    // A failed read leaves a new, usable design: its default layer and an empty extent cube.
    ASSERT_EQ(back->GetLayers()->Count(), 1);
    AddBox(*back);
    EXPECT_EQ(TopTags(Write(*back)).size(), 7u);
}

// A credits picture whose record has a header but no rows makes no image: the garden is
// refused as it is read, text or none, and never opens holding a picture that it could not
// save again (it used to, and saving it wrote a garden that stopped reading at 'CRED').
TEST_F(DesignDocumentTest, ACreditsPictureWithoutRowsIsRefused)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    const Bytes good = Write(*doc);
    // 'BMAP' holding the 16-byte header of a 4 x 2 image at 32 bits and its empty colour
    // map, but no 'DATA'.
    const Bytes picture = {'B', 'M', 'A', 'P', 0, 0, 0, 24,  0, 4, 0, 2, 0, 32, 0, 0, 0, 0, 0, 48,
                           0,   0,   0,   96,  'C', 'M', 'A', 'P', 0, 0, 0, 0};
    const Bytes text = {'T', 'E', 'X', 'T', 0, 0, 0, 2, 'h', 'i'};
    Bytes withText = picture;
    withText.insert(withText.end(), text.begin(), text.end());
    for (const Bytes& body : {picture, withText}) {
        SCOPED_TRACE(body.size());
        TestPtr back = MakeDocument();
        EXPECT_NE(Read(*back, WithCredits(good, body)), 0);
        EXPECT_EQ(back->GetCreditsPicture(), nullptr);
    }
}

// A picture that holds no image is not written, and its failure is the save's answer even
// when the text after it is written.
TEST_F(DesignDocumentTest, ACreditsPictureThatCannotBeWrittenFailsTheSave)
{
    for (const bool withText : {false, true}) {
        SCOPED_TRACE(withText);
        TestPtr doc = MakeDocument();
        AddBox(*doc);
        doc->SetCreditsPicture(NewObject<V_Offscreen>());
        if (withText)
            doc->SetCreditsText("Planted by us", 13);
        V_Stream out(kStreamWriting);
        EXPECT_NE(doc->Serialize(out), 0);
    }
}

TEST_F(DesignDocumentTest, ACancelledCreditsReadEndsTheLoad)
{
    TestPtr doc = MakeDocument();
    doc->SetCreditsText("Planted by us", 13);
    const Bytes file = Write(*doc);
    ASSERT_EQ(OpenProgressWindow(), 0);
    ASSERT_NE(gProgressWindow, nullptr);
    gProgressWindow->result = kProgressCancelValue;
    TestPtr back = MakeDocument();
    EXPECT_EQ(Read(*back, file), kLoadCancelled);
    gProgressWindow->result = 0;
    CloseProgressWindow();
}

// ---- Underlays -------------------------------------------------------------------------------------

TEST_F(DesignDocumentTest, OnlyUnderlaysShownUnderTheDesignAreWrittenAndReadBack)
{
    TestPtr doc = MakeDocument();
    const std::string shown = MakeFile("plan.bmp");
    const std::string loose = MakeFile("other.bmp");
    V_TraceRecord* t1 = AddTrace(*doc, shown);
    V_TraceRecord* t2 = AddTrace(*doc, loose, false);
    EXPECT_EQ(t1->GetObject()->parent, static_cast<V_Object3D*>(doc->GetTraceRoot()));
    EXPECT_EQ(t2->GetObject()->parent, nullptr);
    const Bytes file = Write(*doc);
    const std::vector<std::string> tags = TopTags(file);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "TRAC"), 1);
    // 'TRAC' follows 'LAYR' and comes before the world.
    const auto layr = std::find(tags.begin(), tags.end(), "LAYR");
    ASSERT_NE(layr, tags.end());
    EXPECT_EQ(*(layr + 1), "TRAC");
    EXPECT_EQ(*(layr + 2), "ROOT");
    // (The loose underlay's object goes with the document; ASan's leak check sees it.)

    TestPtr back = MakeDocument();
    ASSERT_EQ(Read(*back, file), 0);
    ASSERT_EQ(back->GetTraces()->Count(), 1);
    V_TraceRecord* read = back->GetTraces()->Item(0);
    EXPECT_EQ(read->GetFile()->GetFileName(), "plan.bmp");
    EXPECT_EQ(read->GetObject()->parent, static_cast<V_Object3D*>(back->GetTraceRoot()));
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(DesignDocumentTest, ABadUnderlayIsDroppedWithOneAlertAndTheLoadGoesOn)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    AddTrace(*doc, MakeFile("notes.txt"));
    AddTrace(*doc, MakeFile("plan.bmp"));
    const Bytes file = Write(*doc);

    TestPtr back = MakeDocument();
    ASSERT_EQ(Read(*back, file), 0);
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0], "\"notes.txt\" does not have a valid filetype and cannot be loaded.");
    ASSERT_EQ(back->GetTraces()->Count(), 1);
    EXPECT_EQ(back->GetTraces()->Item(0)->GetFile()->GetFileName(), "plan.bmp");
    EXPECT_EQ(back->GetTraceRoot()->ChildCount(), 1);
    EXPECT_EQ(back->GetRoot()->ChildCount(), 1);
    // (ASan's leak check sees that the dropped underlay's group object was freed.)
}

// An underlay whose 'FILE' chunk is missing (renamed, or past a zero tag that ends the
// list) has no picture: it is dropped on reading, as what it would write (an empty 'FILE')
// is refused, so a design read, written and read again keeps the same underlays.
TEST_F(DesignDocumentTest, AnUnderlayWithoutItsFileIsDroppedAndTheDesignReadsTheSameAgain)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    AddTrace(*doc, MakeFile("plan.bmp"));
    const Bytes good = Write(*doc);
    size_t body = 0;
    for (const auto& [tag, at] : TopChunks(good))
        if (tag == "TRAC")
            body = at;
    ASSERT_NE(body, 0u);
    // The sub-chunks follow the 12-byte triple: 'POSN' first, then 'FILE'.
    const size_t posn = body + 12;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&good[posn]), 4), "POSN");
    const size_t fileTag = posn + 8 + Get32(good, posn + 4);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&good[fileTag]), 4), "FILE");
    struct Case {
        const char* what;
        size_t at;
        const char* tag;
    };
    for (const Case& c : {Case{"'FILE' renamed", fileTag, "XXXX"}, Case{"'POSN' zeroed", posn, "\0\0\0\0"}}) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        std::memcpy(&file[c.at], c.tag, 4);
        g_alerts.clear();
        TestPtr back = MakeDocument();
        ASSERT_EQ(Read(*back, file), 0);
        EXPECT_EQ(back->GetTraces()->Count(), 0);
        EXPECT_EQ(back->GetTraceRoot()->ChildCount(), 0);
        EXPECT_EQ(back->GetRoot()->ChildCount(), 1);
        EXPECT_TRUE(g_alerts.empty());
        const Bytes once = Write(*back);
        TestPtr again = MakeDocument();
        ASSERT_EQ(Read(*again, once), 0);
        EXPECT_EQ(Write(*again), once);
    }
}

TEST_F(DesignDocumentTest, AFileWithoutLayersGetsTheDefaultLayer)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    const Bytes good = Write(*doc);
    // The same file with its 'LAYR' chunk renamed, so no reader knows it.
    Bytes file = good;
    for (const auto& [tag, at] : TopChunks(good))
        if (tag == "LAYR")
            std::memcpy(&file[at - 8], "XXXX", 4);
    TestPtr back = MakeDocument();
    ASSERT_EQ(Read(*back, file), 0);
    ASSERT_EQ(back->GetLayers()->Count(), 1);
    EXPECT_STREQ(LayerAt(back->GetLayers(), 0)->GetName(), "Unnamed");
    EXPECT_EQ(back->GetRoot()->ChildCount(), 1);
}

// Every cut and many corruptions of a design with credits, underlays, layers and objects:
// an answer, never a crash or a leak, and a document that can still be written.
TEST_F(DesignDocumentTest, TruncatedAndCorruptedFilesLeaveAUsableDocument)
{
    TestPtr doc = MakeDocument();
    AddBox(*doc);
    AddBox(*doc, F(10));
    doc->SetCreditsText("Credits", 7);
    AddTrace(*doc, MakeFile("plan.bmp"));
    ASSERT_GE(doc->GetLayers()->AppendItem(NewLayer("Beds")), 0);
    const Bytes file = Write(*doc);
    auto check = [&](const Bytes& bytes) {
        TestPtr back = MakeDocument();
        (void)Read(*back, bytes);
        EXPECT_GE(back->GetLayers()->Count(), 1);
        V_Stream out(kStreamWriting);
        EXPECT_EQ(back->Serialize(out), 0);
    };
    // Every cut would take minutes under ASan; cuts every few bytes and at each chunk edge.
    for (size_t n = 0; n < file.size(); n += 7)
        check(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
    for (const auto& c : TopChunks(file))
        check(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.second)));
    scene_test::ForEachCorruption(file, 150, 32, check);
}

// ---- The world extent and units --------------------------------------------------------------------

TEST_F(DesignDocumentTest, WorldExtentStartsAsTheCubeAndOnlyGrows)
{
    TestPtr doc = MakeDocument();
    Fixed lo[3];
    Fixed hi[3];
    doc->GetWorldExtent(lo, hi);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lo[k], F(-300));
        EXPECT_EQ(hi[k], F(300));
    }
    // An object inside the cube changes nothing.
    V_Object3D* inside = AddBox(*doc);
    EXPECT_EQ(doc->UpdateWorldExtent(inside), 0);
    // One beyond it grows the extent on its side only.
    V_Object3D* far = AddBox(*doc, F(400), F(50));
    EXPECT_EQ(doc->UpdateWorldExtent(far), 1);
    doc->GetWorldExtent(lo, hi);
    EXPECT_EQ(hi[0] >> 16, 450);
    EXPECT_EQ(lo[0], F(-300));
    EXPECT_EQ(hi[1], F(300));
    // Moving it back does not shrink the extent.
    static_cast<V_GardenObject*>(far)->Delete();
    EXPECT_EQ(doc->UpdateWorldExtent(doc->GetRoot()), 0);
    doc->GetWorldExtent(lo, hi);
    EXPECT_EQ(hi[0] >> 16, 450);
    // Only the root and its direct children count.
    V_Object3D* group = AddBox(*doc);
    V_Object3D* deep = AddBox(*doc, F(900), F(1), group);
    EXPECT_EQ(doc->UpdateWorldExtent(deep), 0);
    AddBox(*doc, F(900), F(1));
    // An edit notification with 1002 grows it and goes on to the windows as a refresh.
    SpyWindow* spy = doc->AddSpy(kKindWalkWindow);
    doc->Notify(nullptr, kNotifyModelEdit, kCodeWorldObjects, 0);
    doc->GetWorldExtent(lo, hi);
    EXPECT_GE(hi[0] >> 16, 901);
    ASSERT_FALSE(spy->heard.empty());
    EXPECT_EQ(spy->heard.back(), std::make_pair(kNotifyRefresh, kCodeWorldObjects));
    EXPECT_EQ(doc->IsModified(), 1);
    // Without growth it stays an edit.
    doc->Notify(nullptr, kNotifyModelEdit, kCodeWorldObjects, 0);
    EXPECT_EQ(spy->heard.back(), std::make_pair(kNotifyModelEdit, kCodeWorldObjects));
}

TEST_F(DesignDocumentTest, UnitChangesThatLoseTheWorldAreRefused)
{
    struct Case {
        const char* what;
        double ratio;
        int32_t refused;
    };
    // The world spans the defaults box and a 10-unit box at x = 100.
    const Case cases[] = {
        {"twice", 2.0, 0},
        {"a bound beyond 16383", 200.0, 1},
        {"all inside -1..1", 0.0001, 1},
        {"shrunk but not inside the unit cube", 0.01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPtr doc = MakeDocument();
        V_PrefDefaults* d = doc->GetPreferences()->Defaults();
        for (int k = 0; k < 3; ++k) {
            d->cornerA[k] = F(-10);
            d->cornerB[k] = F(20);
        }
        AddBox(*doc, F(100), F(10));
        EXPECT_EQ(doc->ScaleChanged(c.ratio) != 0 ? 1 : 0, c.refused);
        if (c.refused != 0) {
            EXPECT_EQ(d->cornerB[0], F(20));
        } else {
            EXPECT_NEAR(d->cornerB[0] / 65536.0, 20 * c.ratio, 0.01);
        }
    }
    // A window that refuses leaves the box as it was.
    TestPtr doc = MakeDocument();
    doc->GetPreferences()->Defaults()->cornerB[0] = F(20);
    doc->AddSpy(kKindWalkWindow)->refuse = 1;
    EXPECT_NE(doc->ScaleChanged(2.0), 0);
    EXPECT_EQ(doc->GetPreferences()->Defaults()->cornerB[0], F(20));
}

// ---- Exports, object events, notifications ------------------------------------------------------------

// The design document hands movie formats to the walk window by number, so its names must
// be the walk window's numbers (and both headers must compile together).
static_assert(kExportAnimator == kExportFlc && kExportVideoForWindows == kExportAvi);

TEST_F(DesignDocumentTest, MoviesGoToTheWalkViewAndNowhereWithoutOne)
{
    TestPtr doc = MakeDocument();
    for (int32_t format : {kExportPics, kExportQuickTime, kExportAnimator, kExportVideoForWindows})
        EXPECT_EQ(doc->Export(0, format), -1) << format;
    SpyWindow* design = doc->AddSpy(kKindDesignWindow);
    SpyWindow* walk = doc->AddSpy(kKindWalkWindow);
    EXPECT_EQ(doc->Export(0, kExportVideoForWindows), 77);
    EXPECT_EQ(walk->lastExport, kExportVideoForWindows);
    EXPECT_EQ(design->lastExport, 0);
}

TEST_F(DesignDocumentTest, ObjectChangesReachTheWindowsShowingTheObject)
{
    TestPtr doc = MakeDocument();
    V_Object3D* box = AddBox(*doc);
    SpyWindow* design = doc->AddSpy(kKindDesignWindow);
    SpyWindow* other = doc->AddSpy(kKindTumbleEditor);
    other->subject = doc->GetRoot();
    // A change of the object: windows that show it hear it as a refresh; every design
    // window shows every object.
    doc->ObjectChanged(box, 9);
    ASSERT_FALSE(design->heard.empty());
    EXPECT_EQ(design->heard.back(), std::make_pair(kNotifyRefresh, 9));
    EXPECT_TRUE(other->heard.empty());
    EXPECT_EQ(design->lastSender, box);
}

TEST_F(DesignDocumentTest, NotificationsMarkTheDesignModified)
{
    struct Case {
        int32_t type;
        int32_t code;
        int32_t modified;
    };
    const Case cases[] = {
        {kNotifyListAdd, kCodeLayers, 1},
        {kNotifyListRemove, kCodeLayers, 1},
        {kNotifyModelEdit, kCodeLayers, 1},
        {kNotifyViewOnly, kCodeObserverMoved, 0},
        {kNotifyRefresh, kCodeWorldObjects, 0},
    };
    for (const Case& c : cases) {
        TestPtr doc = MakeDocument();
        doc->Notify(nullptr, c.type, c.code, 0);
        EXPECT_EQ(doc->IsModified(), c.modified) << c.type << "/" << c.code;
    }
}

}  // namespace

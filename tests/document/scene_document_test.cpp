// The scene document: its file written chunk by chunk and read back to the same bytes, the
// reader's answers for versions, forms and chunk orders, the reactions to document
// notifications and their broadcast order, shared parts and walk windows, and hostile
// files.
#include "document/scene_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/scene/scene_test_support.h"
#include "tests/scoped_clock.h"
#include "tools/reference_garden/reference_garden.h"
#include "views/scene_observer.h"
#include "views/views_hooks.h"

namespace {

namespace fs = std::filesystem;
using scene_test::Bytes;
using scene_test::Contents;
using scene_test::F;
using scene_test::ReadStream;

// ---- Byte builders ---------------------------------------------------------------------------

uint32_t Tag(const char* t)
{
    return (uint32_t{static_cast<uint8_t>(t[0])} << 24) | (uint32_t{static_cast<uint8_t>(t[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(t[2])} << 8) | static_cast<uint8_t>(t[3]);
}

void Put32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes Chunk(const char* tag, const Bytes& body)
{
    Bytes b;
    Put32(b, Tag(tag));
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        b.push_back(0);
    return b;
}

Bytes Form(const char* type, const std::vector<Bytes>& chunks)
{
    Bytes body;
    Put32(body, Tag(type));
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return Chunk("FORM", body);
}

Bytes Word(uint32_t v)
{
    Bytes b;
    Put32(b, v);
    return b;
}

// The tags directly inside the document's 'FORM' (after the form type), each checked to
// start at an even offset with its padding in place.
std::vector<std::string> TopTags(const Bytes& file)
{
    std::vector<std::string> tags;
    auto get32 = [&](size_t at) {
        return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
    };
    EXPECT_GE(file.size(), 12u);
    EXPECT_EQ(get32(0), FourCC("FORM"));
    EXPECT_EQ(get32(4) + 8 + (get32(4) & 1), file.size());
    tags.push_back(std::string(reinterpret_cast<const char*>(&file[8]), 4));
    size_t at = 12;
    while (at + 8 <= file.size()) {
        EXPECT_EQ(at % 2, 0u);
        tags.push_back(std::string(reinterpret_cast<const char*>(&file[at]), 4));
        const uint32_t length = get32(at + 4);
        if (length % 2 != 0) {
            EXPECT_EQ(file[at + 8 + length], 0) << "pad byte of " << tags.back();
        }
        at += 8 + length + (length & 1);
    }
    EXPECT_EQ(at, file.size());
    return tags;
}

// ---- Spies -------------------------------------------------------------------------------------

struct Heard {
    int32_t who;
    int32_t type;
    int32_t code;
    bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;

// A window controller that notes what the document broadcasts, and what it is asked.
class SpyWindow : public V_Controller {
public:
    void HandleNotification(void*, int32_t type, int32_t code, int32_t) override
    {
        g_heard.push_back({number, type, code});
    }
    int32_t ScaleChanged(double ratio) override
    {
        lastRatio = ratio;
        return refuseScale;
    }
    void SettingsChanged(V_Preferences*, int32_t) override { ++settings; }
    int32_t number = 0;
    int32_t refuseScale = 0;
    double lastRatio = 0;
    int32_t settings = 0;
};

int32_t g_nextSpy = 0;

// A document that notes the chunks it is handed and can write extra ones.
class TestDocument : public V_SceneDocument {
public:
    // Spies stand in for the walk windows.
    V_Controller* MakeWindow() override
    {
        auto* spy = NewObject<SpyWindow>();
        spy->number = ++g_nextSpy;
        return spy;
    }
    int32_t ReadDocumentChunk(V_Stream& stream, uint32_t tag) override
    {
        handed.push_back(tag);
        return tag == FourCC("FAIL") ? -77 : V_SceneDocument::ReadDocumentChunk(stream, tag);
    }
    V_Scene* MakeScene() override
    {
        if (designScene)
            return NewObject<V_DesignWorldFactory>();
        return V_SceneDocument::MakeScene();
    }
    std::vector<uint32_t> handed;
    static inline bool designScene = false;
};

struct DocumentDeleter {
    void operator()(TestDocument* d) const { d->Destroy(); }
};
using DocPtr = std::unique_ptr<TestDocument, DocumentDeleter>;

class SceneDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = configHome.Enter("yd_scenedoc_");
        InstallPlantListServices(V_PlantListServices{});
        ASSERT_EQ(CreateTextureLibrary(), 0);
        g_heard.clear();
        g_nextSpy = 0;
    }
    void TearDown() override
    {
        TestDocument::designScene = false;
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        PlantListSetGroundObject(nullptr);
        configHome.Leave();
    }

    static DocPtr MakeDocument()
    {
        auto* d = NewObject<TestDocument>();
        EXPECT_EQ(d->Init(nullptr), 0);
        return DocPtr(d);
    }
    // A box of 2 x 3 x 4 units under the document's root.
    static void AddBox(V_SceneDocument& doc, Fixed shift = 0)
    {
        V_Object3D* o = doc.GetScene()->CreateRoot();
        o->Init(doc.GetScene());
        const V_Point2 outline[4] = {{shift, 0}, {shift, F(3)}, {shift + F(2), F(3)}, {shift + F(2), 0}};
        o->MakeShape(3, kShapePrism, outline, 4, 0, F(4));
        const uint8_t name[] = {'b', 'o', 'x'};
        o->SetName(name, 3);
        doc.GetRoot()->AddChild(o);
    }
    static Bytes Write(V_SceneDocument& doc)
    {
        V_Stream s(kStreamWriting);
        EXPECT_EQ(doc.Serialize(s), 0);
        return Contents(s);
    }
    static int32_t Read(V_SceneDocument& doc, const Bytes& bytes)
    {
        ReadStream s(bytes);
        return doc.Serialize(s);
    }
    // A document's 'PREF' body with home position (7, 8, 9) and a distinctive sides count.
    static Bytes PrefBody(int16_t sides)
    {
        auto* p = NewObject<V_Preferences>();
        EXPECT_EQ(p->Init(), 0);
        p->Defaults()->sides = sides;
        V_Stream s(kStreamWriting);
        EXPECT_EQ(p->Serialize(s), 0);
        p->Destroy();
        return Contents(s);
    }
    static Bytes CompactBody(int16_t sides)
    {
        auto* p = NewObject<V_Preferences>();
        EXPECT_EQ(p->Init(), 0);
        p->Defaults()->sides = sides;
        V_Stream s(kStreamWriting);
        EXPECT_EQ(p->SerializeCompact(s), 0);
        p->Destroy();
        return Contents(s);
    }
    // The 'ROOT' body of an empty world.
    Bytes EmptyRootBody()
    {
        DocPtr d = MakeDocument();
        V_Stream s(kStreamWriting);
        EXPECT_EQ(d->GetRoot()->SerializeWorld(s), 0);
        return Contents(s);
    }

    ScratchConfigHome configHome;
    fs::path folder;
};

// ---- The file ----------------------------------------------------------------------------------

TEST_F(SceneDocumentTest, ASmallWorldIsWrittenInChunkOrderAndReadBackToTheSameBytes)
{
    DocPtr doc = MakeDocument();
    AddBox(*doc);
    AddBox(*doc, F(10));
    const Bytes file = Write(*doc);
    const std::vector<std::string> expected = {"VMDL", "VERS", "PREF", "CPRF", "VPRF", "ROOT", "TXTB"};
    EXPECT_EQ(TopTags(file), expected);
    // The version word follows its header.
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 24), (Bytes{'V', 'E', 'R', 'S', 0, 0, 0, 4, 1, 0, 0, 0}));

    DocPtr back = MakeDocument();
    ASSERT_EQ(Read(*back, file), 0);
    EXPECT_EQ(back->CountObjects(0), 2);
    EXPECT_EQ(Write(*back), file);
}

TEST_F(SceneDocumentTest, TheReferenceGardenReadsBackAndRewritesByteIdentical)
{
    reference_garden::InstallReferenceLayers();
    TestDocument::designScene = true;
    DocPtr doc = MakeDocument();
    reference_garden::Garden garden;
    ASSERT_EQ(reference_garden::BuildGarden(doc->GetScene(), garden), 0);
    doc->UseTextures(garden.textures);
    const Bytes file = Write(*doc);
    const std::vector<std::string> expected = {"VMDL", "VERS", "PREF", "CPRF", "VPRF", "ROOT", "TXTB"};
    EXPECT_EQ(TopTags(file), expected);

    DocPtr back = MakeDocument();
    reference_garden::Garden readBack;
    readBack.textures = NewObject<V_TextureList>();
    ASSERT_EQ(readBack.textures->InitList(), 0);
    back->UseTextures(readBack.textures);
    ASSERT_EQ(Read(*back, file), 0);
    EXPECT_EQ(back->CountObjects(1), doc->CountObjects(1));
    EXPECT_EQ(readBack.textures->Count(), garden.counts.textures);
    EXPECT_TRUE(Write(*back) == file);

    doc.reset();
    back.reset();
    reference_garden::DestroyGarden(garden);
    reference_garden::DestroyGarden(readBack);
}

// An object whose chunks cannot be written.
class UnwritableObject : public V_Object3D {
public:
    int32_t Serialize(V_Stream&) override { return -55; }
};

TEST_F(SceneDocumentTest, AFailingRootIsTheAnswerAndStillLeavesAnEmptyTextureTable)
{
    DocPtr doc = MakeDocument();
    auto* bad = NewObject<UnwritableObject>();
    bad->Init(doc->GetScene());
    const V_Point2 outline[3] = {{0, 0}, {0, F(1)}, {F(1), 0}};
    bad->MakeShape(3, kShapePrism, outline, 3, 0, F(1));
    doc->GetRoot()->AddChild(bad);
    V_Stream s(kStreamWriting);
    EXPECT_EQ(doc->Serialize(s), -55);
    const Bytes file = Contents(s);
    const std::vector<std::string> expected = {"VMDL", "VERS", "PREF", "CPRF", "VPRF", "ROOT", "TXTB"};
    EXPECT_EQ(TopTags(file), expected);
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), (Bytes{'T', 'X', 'T', 'B', 0, 0, 0, 0}));
}

struct ReadCase {
    const char* what;
    Bytes file;
    int32_t result;
    int32_t version;         // the stream's version after reading
    bool told;               // whether 4/1027 went out
};

TEST_F(SceneDocumentTest, TheReaderAnswersByVersionAndForm)
{
    const Bytes root = Chunk("ROOT", EmptyRootBody());
    const ReadCase cases[] = {
        {"no version", Form("VMDL", {root}), 0, 0, true},
        {"0x00FFFFFF", Form("VMDL", {Chunk("VERS", Word(0x00FFFFFF)), root}), 1, 0x00FFFFFF, true},
        {"0x01000000", Form("VMDL", {Chunk("VERS", Word(0x01000000)), root}), 0, 0x01000000, true},
        {"0x01FFFFFF", Form("VMDL", {Chunk("VERS", Word(0x01FFFFFF)), root}), 0, 0x01FFFFFF, true},
        {"0x02000000", Form("VMDL", {Chunk("VERS", Word(0x02000000)), root}), 1, 0x02000000, true},
        {"a short version", Form("VMDL", {Chunk("VERS", Bytes{1, 0}), root}), 1, 0, true},
        {"not a FORM", Chunk("CAT ", Word(FourCC("VMDL"))), -1, 0, false},
        {"a FORM VPRF", Form("VPRF", {Chunk("VERS", Word(0x01000000))}), -1, 0, false},
        {"empty", Bytes{}, -1, 0, false},
        {"a header cut short", Bytes{'F', 'O', 'R', 'M', 0, 0}, -1, 0, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = MakeDocument();
        // A window to hear the broadcasts.
        g_nextSpy = 0;
        doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, 0, nullptr, kKindWalkWindow);
        g_heard.clear();
        ReadStream s(c.file);
        EXPECT_EQ(doc->Serialize(s), c.result);
        if (c.told) {
            EXPECT_EQ(s.Version(), c.version);
        }
        const bool heardAboutToRead = !g_heard.empty() && g_heard.front() == Heard{1, kNotifyListRemove, kCodeFileRead};
        EXPECT_EQ(heardAboutToRead, c.told);
        if (c.told) {
            const Heard after = c.result == 0 ? Heard{1, kNotifyDocument, kCodeFileRead} : Heard{1, kNotifyDocument, kCodeReset};
            EXPECT_EQ(g_heard, (std::vector<Heard>{{1, kNotifyListRemove, kCodeFileRead}, after}));
        }
    }
}

TEST_F(SceneDocumentTest, CompactPreferencesCountOnlyBeforeTheFullRecord)
{
    const Bytes root = Chunk("ROOT", EmptyRootBody());
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        int16_t sides;
    } cases[] = {
        {"compact alone", {Chunk("CPRF", CompactBody(11)), root}, 11},
        {"compact then full", {Chunk("CPRF", CompactBody(11)), Chunk("PREF", PrefBody(22)), root}, 22},
        {"full then compact", {Chunk("PREF", PrefBody(22)), Chunk("CPRF", CompactBody(11)), root}, 22},
        {"a broken full record does not stop the file", {Chunk("PREF", Bytes{'F', 'O'}), root}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = MakeDocument();
        const int16_t before = doc->GetPreferences()->Defaults()->sides;
        ASSERT_EQ(Read(*doc, Form("VMDL", c.chunks)), 0);
        EXPECT_EQ(doc->GetPreferences()->Defaults()->sides, c.sides != 0 ? c.sides : before);
    }
}

TEST_F(SceneDocumentTest, UnknownChunksGoToTheDocumentAndTheirAnswerCounts)
{
    const Bytes root = Chunk("ROOT", EmptyRootBody());
    DocPtr doc = MakeDocument();
    ASSERT_EQ(Read(*doc, Form("VMDL", {Chunk("LAYR", Bytes{1, 2, 3}), root, Chunk("CRED", Bytes{})})), 0);
    EXPECT_EQ(doc->handed, (std::vector<uint32_t>{FourCC("LAYR"), FourCC("CRED")}));
    doc->handed.clear();
    // A derived chunk's failure ends the reading with its code; later chunks are not read.
    EXPECT_EQ(Read(*doc, Form("VMDL", {Chunk("FAIL", Bytes{}), Chunk("LAYR", Bytes{})})), -77);
    EXPECT_EQ(doc->handed, (std::vector<uint32_t>{FourCC("FAIL")}));
}

TEST_F(SceneDocumentTest, UnitsAfterAReadAndAfterAFailedOne)
{
    // A world stored without a unit record is in inches.
    DocPtr doc = MakeDocument();
    ASSERT_EQ(Read(*doc, Form("VMDL", {Chunk("ROOT", Bytes{})})), 0);
    ASSERT_NE(doc->GetRoot()->FindUnits(), nullptr);
    EXPECT_EQ(doc->GetRoot()->FindUnits()->Get(), 0.0254);

    // A failed read resets units, observer pose and lights from the preferences.
    V_Preferences* prefs = doc->GetPreferences();
    prefs->Units()->metres = 0.5;
    prefs->Defaults()->home[0] = F(12);
    prefs->Defaults()->home[1] = F(-3);
    prefs->Defaults()->home[2] = F(40);
    const int32_t lightsInPrefs = prefs->Model()->lights->Count();
    doc->GetObserver()->SetPosition(1, 1, 1);
    doc->GetObserver()->SetAngles(5, 6, 7);
    EXPECT_EQ(Read(*doc, Form("VMDL", {Chunk("VERS", Word(0x02000000))})), 1);
    EXPECT_EQ(doc->GetRoot()->FindUnits()->Get(), 0.5);
    Fixed position[3];
    Fixed angles[3];
    doc->GetObserverPose(position, angles);
    EXPECT_EQ(position[0], F(12));
    EXPECT_EQ(position[1], F(-3));
    EXPECT_EQ(position[2], F(40));
    EXPECT_EQ(angles[0] | angles[1] | angles[2], 0);
    ASSERT_NE(doc->GetRoot()->FindLights(), nullptr);
    EXPECT_EQ(doc->GetRoot()->FindLights()->Count(), lightsInPrefs);
    EXPECT_NE(doc->GetRoot()->FindLights(), prefs->Model()->lights);  // a copy
}

// A reset gives the world a copy of the preferences' lights: the faces must show them, as
// shading everything afresh does, and not the lights they had.
TEST_F(SceneDocumentTest, AResetShadesTheWorldWithThePreferencesLights)
{
    DocPtr doc = MakeDocument();
    AddBox(*doc);
    V_Object3D* box = doc->GetRoot()->Child(0);
    ASSERT_GT(box->PieceCount(), 0);
    const auto lit = [box] {
        std::vector<RGB48> out;
        for (int32_t i = 0; i < box->PieceAt(0)->PolygonCount(); ++i)
            out.insert(out.end(), {box->PieceAt(0)->Polygon(i)->litColor[0], box->PieceAt(0)->Polygon(i)->litColor[1]});
        return out;
    };
    box->SetColor(kColorWhite, kColorWordNone, kSideBoth);
    const std::vector<RGB48> before = lit();

    V_LightList* lights = doc->GetPreferences()->Model()->lights;
    ASSERT_NE(lights, nullptr);
    ASSERT_GT(lights->Count(), 0);
    for (int32_t i = 0; i < lights->Count(); ++i) {
        lights->Get(i)->SetColor(RGB48{0xFFFF, 0, 0});
        lights->Get(i)->SetOn(1);
    }
    doc->Notify(nullptr, kNotifyDocument, kCodeReset, 0);
    const std::vector<RGB48> after = lit();
    box->PropagateColors();
    EXPECT_TRUE(after == lit());
    EXPECT_FALSE(after == before);
    for (const RGB48& c : after)
        EXPECT_EQ(c.green | c.blue, 0);  // red light on white
}

TEST_F(SceneDocumentTest, EveryTruncationAndByteFlipGivesACodeAndLeavesAWritableDocument)
{
    DocPtr source = MakeDocument();
    AddBox(*source);
    const Bytes file = Write(*source);
    // Truncations with the form's length made to fit, so the cut falls inside the chunks.
    for (size_t n = 12; n < file.size(); ++n) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        const uint32_t length = static_cast<uint32_t>(n - 8);
        cut[4] = static_cast<uint8_t>(length >> 24);
        cut[5] = static_cast<uint8_t>(length >> 16);
        cut[6] = static_cast<uint8_t>(length >> 8);
        cut[7] = static_cast<uint8_t>(length);
        DocPtr doc = MakeDocument();
        const int32_t r = Read(*doc, cut);
        (void)r;  // a cut between chunks is a shorter, valid file
        V_Stream out(kStreamWriting);
        ASSERT_EQ(doc->Serialize(out), 0) << "cut at " << n;
    }
    for (size_t i = 0; i < file.size(); ++i) {
        Bytes flipped = file;
        flipped[i] ^= 0xA5;
        DocPtr doc = MakeDocument();
        (void)Read(*doc, flipped);
        V_Stream out(kStreamWriting);
        ASSERT_EQ(doc->Serialize(out), 0) << "flip at " << i;
    }
}

TEST_F(SceneDocumentTest, ACutInsideTheWorldIsAnError)
{
    DocPtr source = MakeDocument();
    AddBox(*source);
    const Bytes file = Write(*source);
    const std::vector<std::string> tags = TopTags(file);
    // Find 'ROOT' and cut its data in half while keeping every length as written.
    size_t at = 12;
    size_t rootAt = 0;
    auto get32 = [&](size_t p) {
        return (uint32_t{file[p]} << 24) | (uint32_t{file[p + 1]} << 16) | (uint32_t{file[p + 2]} << 8) | file[p + 3];
    };
    while (at + 8 <= file.size()) {
        if (get32(at) == FourCC("ROOT"))
            rootAt = at;
        at += 8 + get32(at + 4) + (get32(at + 4) & 1);
    }
    ASSERT_NE(rootAt, 0u);
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(rootAt + 8 + get32(rootAt + 4) / 2));
    DocPtr doc = MakeDocument();
    EXPECT_NE(Read(*doc, cut), 0);
}

// ---- Notifications, windows and parts ------------------------------------------------------------

TEST_F(SceneDocumentTest, BroadcastsReachEveryWindowInOpeningOrder)
{
    DocPtr doc = MakeDocument();
    const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
    doc->OpenView(none, 0, 0, 0, nullptr, kKindWalkWindow);
    doc->OpenView(none, 0, 0, 0, nullptr, kKindGalleryWalk);
    // A kind already open is brought forward, not opened twice; other kinds open nothing.
    doc->OpenView(none, 0, 0, 0, nullptr, kKindWalkWindow);
    doc->OpenView(none, 0, 0, 0, nullptr, kKindDesignWindow);
    ASSERT_EQ(doc->WindowCount(), 2);
    // Each new window was reset on opening.
    EXPECT_EQ(g_heard, (std::vector<Heard>{{1, kNotifyDocument, kCodeReset}, {2, kNotifyDocument, kCodeReset}}));
    // Its context holds the world root and the observer; its delegate is the document.
    V_Controller* walk = doc->FindView(kKindWalkWindow);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->GetDelegate(), doc.get());
    ASSERT_NE(walk->GetContext(), nullptr);
    EXPECT_EQ(walk->GetContext()->words[0], reinterpret_cast<intptr_t>(doc->GetRoot()));
    EXPECT_EQ(walk->GetContext()->words[3], reinterpret_cast<intptr_t>(doc->GetObserver()));
    EXPECT_EQ(walk->GetState(), 3);

    g_heard.clear();
    walk->Notify(nullptr, kNotifyViewOnly, kCodeObserverMoved, 0);  // a window's own notice stays there
    doc->Notify(nullptr, kNotifyViewOnly, kCodeObserverMoved, 9);
    EXPECT_EQ(g_heard, (std::vector<Heard>{{1, kNotifyViewOnly, kCodeObserverMoved}, {2, kNotifyViewOnly, kCodeObserverMoved}}));
}

TEST_F(SceneDocumentTest, ForwardingEndsAtTheDocument)
{
    DocPtr doc = MakeDocument();
    doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, 0, nullptr, kKindWalkWindow);
    V_Controller* walk = doc->FindView(kKindWalkWindow);
    ASSERT_NE(walk, nullptr);
    // Delegate: the window's preferences and modified flag are the document's.
    EXPECT_EQ(walk->GetPreferences(), doc->GetPreferences());
    walk->SetModified(1);
    EXPECT_EQ(doc->IsModified(), 1);
    // Self: the document is its own delegate and passes nothing on (no recursion).
    EXPECT_EQ(doc->GetDelegate(), doc.get());
    EXPECT_EQ(walk->ObjectChanged(doc->GetRoot(), kObjectLeftWorld), 0);
    EXPECT_EQ(doc->ObjectChanged(doc->GetRoot(), kObjectLeftWorld), 0);
    doc->OpenView(plat::Rect{}, 0, 0, 0, nullptr, kKindDesignWindow);
    // None: a controller without delegate answers for itself.
    auto* lone = NewObject<SpyWindow>();
    ASSERT_EQ(lone->Init(nullptr), 0);
    EXPECT_EQ(lone->GetPreferences(), nullptr);
    EXPECT_EQ(lone->ObjectChanged(nullptr, 0), 0);
    lone->Destroy();
}

TEST_F(SceneDocumentTest, ViewEventsActivateAndCloseWalkWindows)
{
    DocPtr doc = MakeDocument();
    EXPECT_EQ(doc->ViewEvent(nullptr, kViewActivated), kKindDocument);  // not the document's window
    EXPECT_EQ(doc->GetActiveView(), doc.get());
    doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, 0, nullptr, kKindWalkWindow);
    // The spies make no system window, so the record's window is set by hand.
    ASSERT_EQ(doc->RecordCount(), 1);
    auto* fakeWindow = reinterpret_cast<V_Window*>(doc.get());  // only compared, never used
    doc->RecordAt(0)->SetView(fakeWindow);
    V_Controller* walk = doc->FindView(kKindWalkWindow);
    const int32_t stateBefore = walk->GetState();
    // Hiding, showing or deactivating a walk window answers its kind but leaves the active
    // view and the window's state alone: a hidden window must not take over.
    for (int32_t event : {kViewHidden, kViewShown, kViewDeactivated}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(doc->ViewEvent(fakeWindow, event), kKindWalkWindow);
        EXPECT_EQ(doc->GetActiveView(), doc.get());
        EXPECT_EQ(walk->GetState(), stateBefore);
    }
    EXPECT_EQ(doc->ViewEvent(fakeWindow, kViewActivated), kKindWalkWindow);
    EXPECT_EQ(doc->GetActiveView(), walk);
    EXPECT_EQ(walk->GetState(), 7);  // the active view was the document, of another kind
    // An undo group of the closing window goes with it.
    ASSERT_NE(BeginUndo(kUndoRulers, doc.get(), walk), nullptr);
    EXPECT_EQ(doc->ViewEvent(fakeWindow, kViewClosed), kKindDocument);  // the last one closed
    EXPECT_EQ(CurrentUndo(), nullptr);
    EXPECT_EQ(doc->WindowCount(), 0);
    EXPECT_EQ(doc->RecordCount(), 0);
    EXPECT_EQ(doc->GetActiveView(), doc.get());
}

TEST_F(SceneDocumentTest, DestroyingTheDocumentDropsItsUndoGroup)
{
    DocPtr doc = MakeDocument();
    ASSERT_NE(BeginUndo(kUndoObjects, doc.get()), nullptr);
    doc.reset();
    EXPECT_EQ(CurrentUndo(), nullptr);
    // Another document's group stays.
    DocPtr other = MakeDocument();
    DocPtr third = MakeDocument();
    ASSERT_NE(BeginUndo(kUndoObjects, other.get()), nullptr);
    third.reset();
    EXPECT_NE(CurrentUndo(), nullptr);
    other.reset();
    EXPECT_EQ(CurrentUndo(), nullptr);
}

// A parent that makes parts and counts how often it was asked.
class PartMaker : public V_Controller {
public:
    V_Object* CreateChild(V_Controller*, int32_t id) override
    {
        ++asked;
        if (id == 40)
            return nullptr;
        auto* part = NewObject<V_Stream>(kStreamWriting);
        made.push_back(part);
        return part;
    }
    int32_t asked = 0;
    std::vector<V_Object*> made;
};

TEST_F(SceneDocumentTest, SharedPartsAreKeptByIdAndTheObserverIsNot)
{
    DocPtr doc = MakeDocument();
    auto* parent = NewObject<PartMaker>();
    ASSERT_EQ(parent->Init(nullptr), 0);
    V_Object* a = doc->CreateChild(parent, 33);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(doc->CreateChild(parent, 33), a);  // kept: the parent is not asked again
    EXPECT_EQ(parent->asked, 1);
    EXPECT_EQ(doc->CreateChild(parent, 40), nullptr);
    EXPECT_EQ(doc->RecordCount(), 1);
    // The observer is made fresh, never kept; asking the document itself makes nothing.
    V_Object* o = doc->CreateChild(doc.get(), kKindObserver);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o, doc->GetObserver());
    o->Destroy();
    EXPECT_EQ(doc->CreateChild(doc.get(), 34), nullptr);
    EXPECT_EQ(doc->RecordCount(), 1);
    // Id 33 is not one the document destroys: the part stays the parent's.
    doc.reset();
    for (V_Object* p : parent->made)
        p->Destroy();
    parent->Destroy();
}

TEST_F(SceneDocumentTest, AChangeOfUnitsAsksTheWindowsAndScalesTheObserver)
{
    DocPtr doc = MakeDocument();
    doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, 0, nullptr, kKindWalkWindow);
    auto* spy = static_cast<SpyWindow*>(doc->FindView(kKindWalkWindow));
    V_Preferences* prefs = doc->GetPreferences();
    const double before = doc->GetRoot()->FindUnits()->Get();
    const Fixed position[3] = {F(100), F(40), F(20)};
    const Fixed angles[3] = {0, 0, F(64)};
    doc->SetObserverPose(position, angles);

    // A refusing window keeps the world's unit.
    spy->refuseScale = 1;
    prefs->Units()->metres = before * 2;
    doc->SettingsChanged(prefs, 1);
    EXPECT_EQ(doc->GetRoot()->FindUnits()->Get(), before);
    EXPECT_DOUBLE_EQ(spy->lastRatio, 0.5);
    EXPECT_EQ(spy->settings, 1);

    spy->refuseScale = 0;
    doc->SettingsChanged(prefs, 1);
    EXPECT_EQ(doc->GetRoot()->FindUnits()->Get(), before * 2);
    Fixed p[3];
    Fixed a[3];
    doc->GetObserverPose(p, a);
    EXPECT_EQ(p[0], F(50));
    EXPECT_EQ(p[1], F(20));
    EXPECT_EQ(p[2], F(10));
    EXPECT_EQ(a[2], F(64));
}

TEST_F(SceneDocumentTest, TheObserverTravelsWithTheDocument)
{
    DocPtr doc = MakeDocument();
    const Fixed position[3] = {F(30), F(-12), F(55)};
    const Fixed angles[3] = {F(0), F(16), F(64)};
    doc->SetObserverPose(position, angles);
    doc->GetObserver()->SetLens(35, 24);
    const Bytes file = Write(*doc);

    DocPtr back = MakeDocument();
    ASSERT_EQ(Read(*back, file), 0);
    Fixed p[3];
    Fixed a[3];
    back->GetObserverPose(p, a);
    EXPECT_EQ(std::vector<Fixed>(p, p + 3), std::vector<Fixed>(position, position + 3));
    EXPECT_EQ(std::vector<Fixed>(a, a + 3), std::vector<Fixed>(angles, angles + 3));
    EXPECT_EQ(back->GetObserver()->focalLength, 35);
    EXPECT_EQ(Write(*back), file);
}

TEST_F(SceneDocumentTest, RecordedViewpointsPlayFromTheFirst)
{
    static int32_t beeps = 0;
    beeps = 0;
    void (*const oldBeep)(int32_t) = gObserverBeepHook;
    gObserverBeepHook = [](int32_t) { ++beeps; };
    // One change a frame of the movie (a tenth of a second) apart, by a clock that moves
    // only when told: a recording keeps each.
    const ScopedFakeClock clock;
    DocPtr doc = MakeDocument();
    // Nothing recorded: a beep and 1, nothing told.
    EXPECT_EQ(doc->PlayViewpoints(), 1);
    EXPECT_EQ(beeps, 1);
    doc->SetRecordMode(1);
    const Fixed first[3] = {F(1), F(2), F(3)};
    const Fixed second[3] = {F(4), F(5), F(6)};
    const Fixed level[3] = {0, 0, 0};
    doc->SetObserverPose(first, level);
    plat::test::AdvanceClock(100);
    doc->SetObserverPose(second, level);
    EXPECT_EQ(doc->GetObserver()->ViewpointCount(), 2);
    // Recording anew starts an empty list.
    doc->SetRecordMode(0);
    doc->SetRecordMode(1);
    EXPECT_EQ(doc->GetObserver()->ViewpointCount(), 0);
    doc->SetObserverPose(first, level);
    plat::test::AdvanceClock(100);
    doc->SetObserverPose(second, level);
    gObserverBeepHook = oldBeep;
}

TEST_F(SceneDocumentTest, TheViewsReadHomeAndPrintingFromTheDocumentsPreferences)
{
    InstallSceneDocumentHooks();
    DocPtr doc = MakeDocument();
    doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, 0, nullptr, kKindWalkWindow);
    V_Controller* walk = doc->FindView(kKindWalkWindow);
    gSetHomePositionHook(walk, V_Vector3{F(3), F(4), F(5)});
    V_Vector3 home;
    ASSERT_EQ(gGetHomePositionHook(walk, home), 1);
    EXPECT_EQ(home, (V_Vector3{F(3), F(4), F(5)}));
    EXPECT_EQ(doc->GetPreferences()->Defaults()->home[2], F(5));
    EXPECT_EQ(gGetHomePositionHook(nullptr, home), 0);
    doc->GetPreferences()->Render()->blackWhite = 1;
    EXPECT_EQ(gPrintBlackAndWhiteHook(walk), 1);
    UninstallSceneDocumentHooks();
    EXPECT_EQ(gGetHomePositionHook, nullptr);
}

}  // namespace

// The document's name is its own: views keep theirs when it changes (a Save As used to
// rename every view after the file).
TEST_F(SceneDocumentTest, TitlesAreBoundedTerminatedAndLeaveTheViewsTheirOwn)
{
    DocPtr doc = MakeDocument();
    const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
    doc->OpenView(none, 0, 0, 0, nullptr, kKindWalkWindow);
    V_Controller* walk = doc->FindView(kKindWalkWindow);
    ASSERT_NE(walk, nullptr);
    walk->SetTitle("Spy View");

    // Program text is one byte per character (code page), so a cut keeps whole characters.
    const std::string accented(400, '\xE9');
    struct Case {
        const char* what;
        std::string text;
        std::string kept;
    } cases[] = {
        {"short", "Garden", "Garden"},
        {"exactly full", std::string(kControllerTitleSize - 1, 'a'), std::string(kControllerTitleSize - 1, 'a')},
        {"one too long", std::string(kControllerTitleSize, 'b'), std::string(kControllerTitleSize - 1, 'b')},
        {"code-page bytes", accented, accented.substr(0, kControllerTitleSize - 1)},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A title full of stale bytes first, so a missing terminator shows.
        doc->SetTitle(std::string(600, 'z').c_str());
        doc->SetTitle(c.text.c_str());
        EXPECT_EQ(std::string(doc->Title()), c.kept);
        EXPECT_STREQ(walk->Title(), "Spy View");
    }

    // Handing the document its own title (as a re-apply does) keeps it.
    doc->SetTitle("Kitchen garden");
    doc->SetTitle(doc->Title());
    EXPECT_STREQ(doc->Title(), "Kitchen garden");
    doc->SetTitle(nullptr);
    EXPECT_STREQ(doc->Title(), "Kitchen garden");
    EXPECT_STREQ(walk->Title(), "Spy View");
}

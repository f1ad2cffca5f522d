// A container in the test process embedding designs: the interfaces each object answers,
// the storage states, saving into and loading from storages (also damaged ones), closing
// with each save option, the host names and the embedded menus, the verbs, the extent,
// the class factory, the file interface with long paths, and the drop source.
#include "files/ole_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/scene_document.h"
#include "document/notifications.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "files/doc_commands.h"
#include "files/embedded_menus.h"
#include "files/frame_menus.h"
#include "files/ole_services.h"
#include "files/ole_transfer.h"
#include "files/read_write_document.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/v_file_stream.h"
#include "framework/v_menu.h"
#include "plat/clock.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "plat/msgbox.h"
#include "plat/ole.h"
#include "plat/window.h"
#include "tests/document/document_frames.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using document_frames::AddBox;

// Texts from both alert hooks and from the message box observer end up in this one list, so an
// empty list means that none of these three ways was used to tell the user something.
std::vector<std::string> g_alerts;

// What the container hears: the client site's and the advise sink's calls.
struct Heard {
    int32_t saveObject = 0;
    int32_t showObject = 0;
    // OnShowWindow is split over two counters by its argument: a nonzero one counts as shown, zero
    // as hidden.
    int32_t shown = 0;
    int32_t hidden = 0;
    int32_t onSave = 0;
    int32_t onClose = 0;
    int32_t onRename = 0;
    int32_t onDataChange = 0;
};

// One object plays both roles a container has, so the test sees site calls and advise calls in the
// same Heard. The reference count starts at 0 and is real, so it equals the references others
// hold, and 0 proves that all were given back. Release deletes nothing, because the tests keep
// these objects on the stack; they must outlive every link a frame has to them.
class RecordingSite final : public plat::IOleClientSite, public plat::IAdviseSink {
public:
    explicit RecordingSite(Heard& heard) : heard(heard) {}
    plat::HRESULT QueryInterface(plat::REFIID iid, void** out) override
    {
        // The class has two IUnknown bases, so the cast has to choose one. Answering IUnknown
        // through the client site side each time keeps the object's identity the same for whoever
        // compares pointers.
        if (iid == plat::IID_IUnknown || iid == plat::IID_IOleClientSite) {
            *out = static_cast<plat::IOleClientSite*>(this);
        } else if (iid == plat::IID_IAdviseSink) {
            *out = static_cast<plat::IAdviseSink*>(this);
        } else {
            *out = nullptr;
            return plat::E_NOINTERFACE;
        }
        ++references;
        return plat::S_OK;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    // The comma operator counts the call first and then yields S_OK as the result.
    plat::HRESULT SaveObject() override { return ++heard.saveObject, plat::S_OK; }
    plat::HRESULT GetMoniker(uint32_t, uint32_t, plat::IMoniker** out) override
    {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::HRESULT GetContainer(plat::IOleContainer** out) override
    {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::HRESULT ShowObject() override { return ++heard.showObject, plat::S_OK; }
    plat::HRESULT OnShowWindow(int32_t show) override
    {
        ++(show != 0 ? heard.shown : heard.hidden);
        return plat::S_OK;
    }
    plat::HRESULT RequestNewObjectLayout() override { return plat::E_NOTIMPL; }
    void OnDataChange(plat::FORMATETC*, plat::STGMEDIUM*) override { ++heard.onDataChange; }
    void OnViewChange(uint32_t, int32_t) override {}
    void OnRename(plat::IMoniker*) override { ++heard.onRename; }
    void OnSave() override { ++heard.onSave; }
    void OnClose() override { ++heard.onClose; }

    Heard& heard;
    uint32_t references = 0;
};

// A storage in memory (released by the test).
plat::IStorage* NewStorage()
{
    plat::IStorage* s = nullptr;
    EXPECT_EQ(plat::StgCreateDocfileInMemory(plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, &s),
              plat::S_OK);
    return s;
}

// The bytes of the storage's stream "LOADSAVE" (empty when it has none).
Bytes StreamBytes(plat::IStorage* storage)
{
    plat::IStream* stream = nullptr;
    // A storage without the stream and a stream without bytes give the same empty result. Tests
    // that go on to compare bytes therefore first assert a minimum size, so that two empty results
    // cannot pass as equal documents.
    if (storage->OpenStream(u"LOADSAVE", nullptr, plat::STGM_READ, 0, &stream) != plat::S_OK)
        return {};
    Bytes out;
    uint8_t buffer[4096];
    uint32_t got = 0;
    // A read may succeed and still deliver nothing at the end of the stream, so the count is
    // checked as well as the result. A stream of 5000 bytes is collected as 4096 and then 904, and
    // the next read ends the loop.
    while (stream->Read(buffer, sizeof buffer, &got) == plat::S_OK && got > 0)
        out.insert(out.end(), buffer, buffer + got);
    stream->Release();
    return out;
}

// A storage whose stream "LOADSAVE" holds the bytes.
plat::IStorage* StorageHolding(const Bytes& bytes)
{
    plat::IStorage* storage = NewStorage();
    plat::IStream* stream = nullptr;
    EXPECT_EQ(storage->CreateStream(u"LOADSAVE", plat::STGM_CREATE | plat::STGM_READWRITE, 0, 0, &stream), plat::S_OK);
    uint32_t written = 0;
    EXPECT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), plat::S_OK);
    stream->Release();
    return storage;
}

class OleObjectsTest : public document_frames::DocumentFramesTest {
protected:
    OleObjectsTest() : DocumentFramesTest("yd_ole_objects_") {}

    void InstallHooks() override
    {
        // The views live in MDI children of the frame: their panes are real windows that
        // take posted input.
        plat::WNDCLASS wc;
        wc.style = plat::CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = kWindowClassName;
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        g_alerts.clear();
        // The lambdas capture nothing and can still reach the list, because it is a global.
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        gTransferAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_alerts.emplace_back(text);
            return 1;
        });
    }
    void Started() override
    {
        InstallLayerSceneServices();
        InstallDesignDocumentHooks();
        InstallDocumentCommands();
        InstallOleObjects();
        RegisterOleClipboardFormats();
        // The count is taken after the installers ran, so objects they may have created belong to
        // the baseline. A later count equal to this one means that a frame and all its OLE parts
        // are gone.
        liveAtStart = plat::test::LiveOleObjects();
    }
    void RemoveHooks() override
    {
        // The hooks, the services and the two flags are globals of the process, so whatever stays
        // set here would be seen by the next test.
        gTransferAlertHook = nullptr;
        plat::test::SetMessageBoxObserver(nullptr);
        gMakeDesignDocumentHook = nullptr;
        gStartDragDropHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
        gEmbedded = 0;
        gOleLoading = 0;
    }
    void TearDown() override
    {
        // Closes still waiting in the queue are dropped before the base class takes the frames
        // down, so that no such message can be handled for a frame that is already ending.
        DrainCloses();
        DocumentFramesTest::TearDown();
    }

    // A new untitled design frame. The program shows one design at a time: the frame
    // before it (left unmodified by the tests) goes.
    static V_DesignDocWindow* NewFrame()
    {
        // Opening the next design closes this one, and a modified design would ask about its
        // changes. The flag is cleared only for a design frame that has a model; the application
        // frame and other kinds of frame are passed over.
        if (V_DocFrame* main = GetMainDocFrame(); main != nullptr && main != gApplicationFrame)
            if (auto* design = dynamic_cast<V_DesignDocWindow*>(main); design != nullptr && design->Model() != nullptr)
                design->Model()->SetModified(0);
        EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        // The frame just opened is the last one in the document list. The result is null if that
        // entry is not a design frame.
        return dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1));
    }
    // The returned pointer carries a reference that the caller must release. The interface type
    // and the id must belong together, since the pointer comes back as void* and is cast without a
    // check. A frame without an object is recorded as a failure, but an interface that is refused
    // just gives null.
    template <class I>
    static I* Ask(V_DesignDocWindow* frame, const plat::IID& iid)
    {
        void* out = nullptr;
        EXPECT_NE(frame->oleObject, nullptr);
        if (frame->oleObject == nullptr || frame->oleObject->QueryInterface(iid, &out) != plat::S_OK)
            return nullptr;
        return static_cast<I*>(out);
    }
    // The frame's object with `site` as its client site and its advise sink, as a container
    // sets them up; nullptr, the failure recorded, when the object refuses either.
    static plat::IOleObject* Contained(V_DesignDocWindow* frame, RecordingSite& site)
    {
        auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
        if (ole == nullptr)
            return nullptr;
        uint32_t connection = 0;
        const plat::HRESULT sited = ole->SetClientSite(&site);
        // Advise is tried only when the site was accepted; otherwise its result repeats the first
        // failure, so both checks below report it. The connection number is not kept, which leaves
        // it to the frame's end to drop the sink.
        const plat::HRESULT advised = sited == plat::S_OK ? ole->Advise(&site, &connection) : sited;
        EXPECT_EQ(sited, plat::S_OK);
        EXPECT_EQ(advised, plat::S_OK);
        if (sited == plat::S_OK && advised == plat::S_OK)
            return ole;
        // On failure the reference from Ask is given back here, so a caller that receives null has
        // nothing to release.
        ole->Release();
        return nullptr;
    }
    // A document without boxes already counts one object, hence the subtraction: with three boxes
    // CountObjects(0) gives 4 and this gives 3.
    static int32_t Boxes(V_DesignDocWindow* frame) { return frame->Model()->CountObjects(0) - 1; }
    // WM_CLOSE messages Close posted, taken off the queue so no later loop closes a frame.
    static int32_t DrainCloses()
    {
        int32_t closes = 0;
        plat::MSG m;
        // The filter takes only WM_CLOSE, so waiting keys and a quit request stay in the queue.
        // The messages are counted and not dispatched, which is why the frame stays open and the
        // test has to end it itself.
        while (plat::PeekMessage(&m, nullptr, plat::WM_CLOSE, plat::WM_CLOSE, plat::PM_REMOVE))
            ++closes;
        return closes;
    }
    // A document with `boxes` boxes written by a frame into a fresh storage's "LOADSAVE".
    Bytes SavedBytes(int32_t boxes)
    {
        // The bytes come from a real save and not from a stored sample, so they always match the
        // format the program writes now. The frame remains open afterwards, and the next NewFrame
        // or the teardown ends it.
        V_DesignDocWindow* frame = NewFrame();
        for (int32_t i = 0; i < boxes; ++i)
            AddBox(*frame->Model(), i);
        plat::IStorage* storage = NewStorage();
        auto* persist = Ask<plat::IPersistStorage>(frame, plat::IID_IPersistStorage);
        // InitNew has to come first, since the storage part refuses Save with E_UNEXPECTED until
        // it has a storage. SaveCompleted then brings the part back from the saved state to the
        // normal one.
        EXPECT_EQ(persist->InitNew(storage), plat::S_OK);
        EXPECT_EQ(persist->Save(storage, 1), plat::S_OK);
        EXPECT_EQ(persist->SaveCompleted(nullptr), plat::S_OK);
        persist->Release();
        Bytes out = StreamBytes(storage);
        storage->Release();
        return out;
    }

    int32_t liveAtStart = 0;
};

// Each of the five pointers to the object is asked for each of the nine interfaces, which checks
// the COM rule that the answer does not depend on which part is asked.
TEST_F(OleObjectsTest, TheControllingObjectAnswersEachInterfaceWithItsPart)
{
    V_DesignDocWindow* frame = NewFrame();
    V_OleObject* object = frame->oleObject;
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* name;
        const plat::IID* iid;
        void* expected;
    };
    // The casts matter because the table stores void*: an interface's address can differ from that
    // of the object implementing it, and only the interface pointer must match. IPersist is a base
    // of both the file and the storage interface, and the storage part is the one that answers it.
    // A null entry stands for a refusal.
    const Case cases[] = {
        {"IUnknown", &plat::IID_IUnknown, static_cast<plat::IUnknown*>(object)},
        {"IPersistFile", &plat::IID_IPersistFile, static_cast<plat::IPersistFile*>(object->PersistFile())},
        {"IPersistStorage", &plat::IID_IPersistStorage, static_cast<plat::IPersistStorage*>(object->PersistStorage())},
        {"IPersist", &plat::IID_IPersist, static_cast<plat::IPersistStorage*>(object->PersistStorage())},
        {"IDataObject", &plat::IID_IDataObject, static_cast<plat::IDataObject*>(object->DataObject())},
        {"IOleObject", &plat::IID_IOleObject, static_cast<plat::IOleObject*>(object->OleObject())},
        {"IDropSource", &plat::IID_IDropSource, nullptr},
        {"IClassFactory", &plat::IID_IClassFactory, nullptr},
        {"IStream", &plat::IID_IStream, nullptr},
    };
    // Each part answers as the controlling object does and counts on it.
    plat::IUnknown* askers[] = {object, object->PersistFile(), object->PersistStorage(), object->DataObject(),
                                object->OleObject()};
    for (plat::IUnknown* asker : askers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Counts are read on the controlling object whichever part was asked, since the parts
            // share its count. Success must add exactly one and a refusal none. The out pointer
            // starts as 1, so a refusal passes only if it really writes null.
            const uint32_t before = object->References();
            void* out = reinterpret_cast<void*>(1);
            const plat::HRESULT hr = asker->QueryInterface(*c.iid, &out);
            EXPECT_EQ(hr, c.expected != nullptr ? plat::S_OK : plat::E_NOINTERFACE);
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(object->References(), before + (c.expected != nullptr ? 1 : 0));
            if (out != nullptr)
                static_cast<plat::IUnknown*>(out)->Release();
            EXPECT_EQ(object->References(), before);
        }
    }
    // The frame's end frees the object; a release to nothing frees nothing.
    EXPECT_EQ(object->Release(), 0u);
}

// The states go 0 to 1 with InitNew, 1 to 2 with Save, and 2 back to 1 with SaveCompleted.
// HandsOffStorage leads from 2 to 3, and from there SaveCompleted with a storage returns to 1. A
// call that is refused must leave the state where it was.
TEST_F(OleObjectsTest, StorageCallsFollowTheStatesAndRefuseTheRestWithUnexpected)
{
    V_DesignDocWindow* frame = NewFrame();
    Heard heard;
    RecordingSite sink(heard);
    auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
    uint32_t connection = 0;
    ASSERT_EQ(ole->Advise(&sink, &connection), plat::S_OK);
    auto* persist = Ask<plat::IPersistStorage>(frame, plat::IID_IPersistStorage);
    V_OlePersistStorage* part = frame->oleObject->PersistStorage();
    plat::IStorage* storage = NewStorage();
    plat::IStorage* other = NewStorage();
    plat::CLSID clsid{};
    struct Step {
        const char* name;
        // The call is stored as a function so that it runs at its turn in the loop. A plain result
        // in the table would be computed while the table is built, before any state could be
        // checked.
        std::function<plat::HRESULT()> call;
        plat::HRESULT expected;
        int32_t state;  // afterwards
    };
    // The order is part of the test, because each step starts from the state the one before left.
    // Save without a storage fails with E_POINTER unless the flag says that the storage in hand is
    // meant. After hands off the part holds no storage, so SaveCompleted needs one: null is
    // refused and the state stays 3.
    const Step steps[] = {
        {"class before", [&] { return persist->GetClassID(&clsid); }, plat::E_UNEXPECTED, 0},
        {"dirty before", [&] { return persist->IsDirty(); }, plat::E_UNEXPECTED, 0},
        {"save before", [&] { return persist->Save(storage, 0); }, plat::E_UNEXPECTED, 0},
        {"completed before", [&] { return persist->SaveCompleted(nullptr); }, plat::E_UNEXPECTED, 0},
        {"hands off before", [&] { return persist->HandsOffStorage(); }, plat::E_UNEXPECTED, 0},
        {"init without storage", [&] { return persist->InitNew(nullptr); }, plat::E_POINTER, 0},
        {"load without storage", [&] { return persist->Load(nullptr); }, plat::E_POINTER, 0},
        {"init", [&] { return persist->InitNew(storage); }, plat::S_OK, 1},
        {"init again", [&] { return persist->InitNew(storage); }, plat::E_UNEXPECTED, 1},
        {"load when initialised", [&] { return persist->Load(storage); }, plat::E_UNEXPECTED, 1},
        {"class", [&] { return persist->GetClassID(&clsid); }, plat::S_OK, 1},
        {"completed in normal", [&] { return persist->SaveCompleted(nullptr); }, plat::E_UNEXPECTED, 1},
        {"save without storage or flag", [&] { return persist->Save(nullptr, 0); }, plat::E_POINTER, 1},
        {"save in place", [&] { return persist->Save(nullptr, 1); }, plat::S_OK, 2},
        {"save twice", [&] { return persist->Save(nullptr, 1); }, plat::E_UNEXPECTED, 2},
        {"completed", [&] { return persist->SaveCompleted(nullptr); }, plat::S_OK, 1},
        {"save elsewhere", [&] { return persist->Save(other, 0); }, plat::S_OK, 2},
        {"hands off", [&] { return persist->HandsOffStorage(); }, plat::S_OK, 3},
        {"hands off twice", [&] { return persist->HandsOffStorage(); }, plat::E_UNEXPECTED, 3},
        {"completed without storage", [&] { return persist->SaveCompleted(nullptr); }, plat::E_UNEXPECTED, 3},
        {"completed with the new storage", [&] { return persist->SaveCompleted(other); }, plat::S_OK, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.call(), s.expected);
        EXPECT_EQ(part->State(), s.state);
    }
    // Only the step "class" can have filled this id, since the same call before InitNew was
    // refused.
    EXPECT_TRUE(clsid == DocumentClassId());
    // The storage named in the last SaveCompleted is the one the part now works with, not the one
    // from InitNew.
    EXPECT_EQ(part->Storage(), other);
    // One "saved" for each SaveCompleted that went through.
    EXPECT_EQ(heard.onSave, 2);
    // The user type went into the storages.
    plat::CLIPFORMAT format = 0;
    plat::OLECHAR* type = nullptr;
    // The type string comes back in task memory that the caller owns, so it is freed with
    // CoTaskMemFree after it has been compared.
    ASSERT_EQ(plat::ReadFmtUserTypeStg(other, &format, &type), plat::S_OK);
    EXPECT_EQ(format, ClipboardFormatId("VMDL"));
    EXPECT_EQ(std::u16string(type), u"VMDL");
    plat::CoTaskMemFree(type);
    // The sink and its counters are locals, but the frame lives on until the teardown. The
    // connection is cut here so that the frame's end does not call a sink that no longer exists.
    EXPECT_EQ(ole->Unadvise(connection), plat::S_OK);
    persist->Release();
    ole->Release();
    storage->Release();
    other->Release();
}

// The expected bytes come from another frame with the same two boxes, so the comparison also
// relies on equal designs being written as equal bytes.
TEST_F(OleObjectsTest, SavingInPlaceCutsTheStreamToTheDocumentWritten)
{
    const Bytes expected = SavedBytes(2);
    ASSERT_GT(expected.size(), 100u);
    V_DesignDocWindow* frame = NewFrame();
    AddBox(*frame->Model(), 0);
    AddBox(*frame->Model(), 1);
    // The container's stream already holds a longer older document.
    plat::IStorage* storage = StorageHolding(Bytes(expected.size() * 3, 0xEE));
    auto* persist = Ask<plat::IPersistStorage>(frame, plat::IID_IPersistStorage);
    ASSERT_EQ(persist->InitNew(storage), plat::S_OK);
    // The null storage with the flag set means the storage given to InitNew. Its old stream is
    // three times as long as the document, so without cutting it the bytes read back would end in
    // two thirds of 0xEE.
    ASSERT_EQ(persist->Save(nullptr, 1), plat::S_OK);
    EXPECT_EQ(StreamBytes(storage), expected);
    ASSERT_EQ(persist->SaveCompleted(nullptr), plat::S_OK);
    persist->Release();
    storage->Release();
}

// The round trip is judged twice: by the number of boxes after loading, and by the bytes a second
// save gives. The bytes would also show a value that was lost or changed without altering the
// number of objects.
TEST_F(OleObjectsTest, ADesignSavedIntoAStorageLoadsInASecondFrameAndSavesTheSameBytes)
{
    V_DesignDocWindow* first = NewFrame();
    plat::IStorage* initial = NewStorage();
    auto* persist = Ask<plat::IPersistStorage>(first, plat::IID_IPersistStorage);
    ASSERT_EQ(persist->InitNew(initial), plat::S_OK);
    for (int32_t i = 0; i < 3; ++i)
        AddBox(*first->Model(), i);
    first->Model()->SetModified(1);
    EXPECT_EQ(persist->IsDirty(), plat::S_OK);
    plat::IStorage* saved = NewStorage();
    ASSERT_EQ(persist->Save(saved, 0), plat::S_OK);
    // Naming the new storage makes the first frame's object let go of the initial one and continue
    // with this one. The test's own reference keeps the storage alive for the second frame.
    ASSERT_EQ(persist->SaveCompleted(saved), plat::S_OK);
    persist->Release();
    const Bytes bytes = StreamBytes(saved);
    ASSERT_GE(bytes.size(), 12u);
    // The form header is 12 bytes: four for the form's id, four for its length and four for its
    // type. The type therefore starts at offset 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 8, 4), "VMDL");

    V_DesignDocWindow* second = NewFrame();
    auto* reader = Ask<plat::IPersistStorage>(second, plat::IID_IPersistStorage);
    ASSERT_EQ(reader->Load(saved), plat::S_OK);
    EXPECT_EQ(second->oleObject->PersistStorage()->State(), kStorageNormal);
    EXPECT_EQ(Boxes(second), 3);
    plat::IStorage* again = NewStorage();
    ASSERT_EQ(reader->Save(again, 0), plat::S_OK);
    // No SaveCompleted is needed before reading, since the stream already holds the whole document
    // when Save returns.
    EXPECT_EQ(StreamBytes(again), bytes);
    reader->Release();
    initial->Release();
    saved->Release();
    again->Release();
    // The streamed text is evaluated only when the check fails, and then the list has an entry, so
    // front() is never called on an empty list.
    EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
}

TEST_F(OleObjectsTest, ADamagedStorageStreamLeavesAnEmptyUntitledDocumentAndTheStateAtZero)
{
    const Bytes good = SavedBytes(3);
    ASSERT_GT(good.size(), 200u);
    // Returns a copy of the good document with a few bytes overwritten from the given offset. It
    // does not check the range; the size asserted above covers the highest offset in use, 16 plus
    // four bytes.
    auto with = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        size_t i = at;
        for (uint8_t v : bytes)
            b[i++] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The first five entries shorten the document and the other four keep its size but spoil a
    // field: the id at 0, the form's length at 4, its type at 8, and the first chunk's length at
    // 16. Read high byte first, the two lengths are just over two thousand million, far beyond the
    // data.
    const Case cases[] = {
        {"empty", {}},
        {"a chunk header cut short", Bytes(good.begin(), good.begin() + 6)},
        {"only the form header", Bytes(good.begin(), good.begin() + 12)},
        {"cut in the middle", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"the last byte missing", Bytes(good.begin(), good.end() - 1)},
        {"another form type", with(8, {'V', 'C', 'L', 'P'})},
        {"no form at all", with(0, {'J', 'U', 'N', 'K'})},
        {"a first chunk longer than the form", with(16, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"a form longer than the stream", with(4, {0x7F, 0xFF, 0xFF, 0xF0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_alerts.clear();
        V_DesignDocWindow* frame = NewFrame();
        AddBox(*frame->Model(), 7);  // what the frame held before: gone after the failure too
        plat::IStorage* storage = StorageHolding(c.bytes);
        auto* persist = Ask<plat::IPersistStorage>(frame, plat::IID_IPersistStorage);
        // All the damaged streams give the same answer, whatever is wrong with them. The checks
        // after it make sure that the part took no storage and that no half-read document is left
        // in the frame.
        EXPECT_EQ(persist->Load(storage), plat::STG_E_READFAULT);
        EXPECT_EQ(frame->oleObject->PersistStorage()->State(), kStorageUninitialised);
        EXPECT_EQ(frame->oleObject->PersistStorage()->Storage(), nullptr);
        EXPECT_EQ(Boxes(frame), 0);
        EXPECT_EQ(frame->IsUntitled(), 1);
        EXPECT_EQ(frame->IsModified(), 0);
        // Still at the start: the container may initialise it afresh.
        plat::IStorage* fresh = NewStorage();
        EXPECT_EQ(persist->InitNew(fresh), plat::S_OK);
        persist->Release();
        storage->Release();
        fresh->Release();
        frame->Destroy();
        frame->Free();
        // The frame is ended inside the loop so that each case can be checked for leaks on its
        // own. A reader, stream or storage reference kept by the failed load would leave the count
        // above the baseline.
        EXPECT_EQ(plat::test::LiveOleObjects(), liveAtStart);
    }
    // A storage without the stream: its own answer, nothing read.
    V_DesignDocWindow* frame = NewFrame();
    plat::IStorage* bare = NewStorage();
    auto* persist = Ask<plat::IPersistStorage>(frame, plat::IID_IPersistStorage);
    // A missing stream is told apart from a damaged one: the storage's own error is passed on and
    // not turned into a read fault.
    EXPECT_EQ(persist->Load(bare), plat::STG_E_FILENOTFOUND);
    persist->Release();
    bare->Release();
}

TEST_F(OleObjectsTest, CloseSendsWhatEachSaveOptionAsksForAndThenClosesTheWindow)
{
    struct Case {
        const char* name;
        uint32_t option;
        bool modified;
        int32_t key;  // the save prompt's answer, 0 when no prompt should come
        plat::HRESULT expected;
        int32_t onSave;
        int32_t saveObject;
        int32_t closes;
    };
    // Three things are separate here: telling the advise sinks of a save, asking the site to save,
    // and posting the close. "Save if dirty" on an unmodified design still sends the first but not
    // the second, as the site is asked only for a modified document. Cancel does none of the three
    // and returns its own error.
    const Case cases[] = {
        {"prompt, modified, Yes", plat::OLECLOSE_PROMPTSAVE, true, plat::VK_RETURN, plat::S_OK, 1, 1, 1},
        {"prompt, modified, No", plat::OLECLOSE_PROMPTSAVE, true, 'N', plat::S_OK, 0, 0, 1},
        {"prompt, modified, Cancel", plat::OLECLOSE_PROMPTSAVE, true, plat::VK_ESCAPE,
         plat::OLE_E_PROMPTSAVECANCELLED, 0, 0, 0},
        {"prompt, unmodified", plat::OLECLOSE_PROMPTSAVE, false, 0, plat::S_OK, 0, 0, 1},
        {"save if dirty, modified", plat::OLECLOSE_SAVEIFDIRTY, true, 0, plat::S_OK, 1, 1, 1},
        {"save if dirty, unmodified", plat::OLECLOSE_SAVEIFDIRTY, false, 0, plat::S_OK, 1, 0, 1},
        {"no save, modified", plat::OLECLOSE_NOSAVE, true, 0, plat::S_OK, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_DesignDocWindow* frame = NewFrame();
        Heard heard;
        RecordingSite site(heard);
        plat::IOleObject* ole = Contained(frame, site);
        ASSERT_NE(ole, nullptr);
        frame->Model()->SetModified(c.modified ? 1 : 0);
        g_alerts.clear();
        // The answer is queued before Close is called, because Close returns only after its prompt
        // has been answered and the test could not press a key in between.
        if (c.key != 0) {
            plat::test::KeyDown(c.key);
            plat::test::KeyUp(c.key);
        }
        EXPECT_EQ(ole->Close(c.option), c.expected);
        EXPECT_EQ(heard.onSave, c.onSave);
        EXPECT_EQ(heard.saveObject, c.saveObject);
        EXPECT_EQ(DrainCloses(), c.closes);
        ole->Release();
        // Close with "no save" or a No leaves the choice to the container, so the flag is cleared
        // by hand before the frame is ended. That keeps changes of the test out of the frame's own
        // end.
        frame->Model()->SetModified(0);
        frame->Destroy();
        frame->Free();
        // The frame's end told the container that the window went and the object closed,
        // and let the site go.
        EXPECT_EQ(heard.hidden, 1);
        EXPECT_EQ(heard.onClose, 1);
        // SetClientSite and Advise both made the object keep the site. The test never called
        // Unadvise, so a count of 0 shows that the frame's end dropped the sink as well as the
        // client site.
        EXPECT_EQ(site.references, 0u);
    }
}

// Once the container's Close settled what happens to the changes, the close it posts ends
// the frame without asking the user again. An Escape waits behind the close as a guard:
// a second prompt would take it as Cancel and keep the frame.
TEST_F(OleObjectsTest, TheCloseThatCloseBringsAsksNothingMore)
{
    struct Case {
        const char* name;
        uint32_t option;
        int32_t key;  // the answer to Close's own prompt, 0 when it shows none
        int32_t saveObject;
    };
    const Case cases[] = {
        {"prompt, Yes", plat::OLECLOSE_PROMPTSAVE, plat::VK_RETURN, 1},
        {"prompt, No", plat::OLECLOSE_PROMPTSAVE, 'N', 0},
        {"save if dirty", plat::OLECLOSE_SAVEIFDIRTY, 0, 1},
        {"no save", plat::OLECLOSE_NOSAVE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_DesignDocWindow* frame = NewFrame();
        Heard heard;
        RecordingSite site(heard);
        plat::IOleObject* ole = Contained(frame, site);
        ASSERT_NE(ole, nullptr);
        AddBox(*frame->Model(), 0);
        frame->Model()->SetModified(1);
        if (c.key != 0) {
            plat::test::KeyDown(c.key);
            plat::test::KeyUp(c.key);
        }
        ASSERT_EQ(ole->Close(c.option), plat::S_OK);
        ole->Release();
        EXPECT_EQ(heard.saveObject, c.saveObject);
        // The guard goes in after Close has returned, so Close's own prompt cannot have used it
        // up.
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
        plat::MSG m;
        // The filter takes the close out of the queue and leaves the Escape behind it, where only
        // a prompt opened by the close could read it.
        ASSERT_TRUE(plat::PeekMessage(&m, nullptr, plat::WM_CLOSE, plat::WM_CLOSE, plat::PM_REMOVE));
        EXPECT_EQ(m.hwnd, frame->FrameWindow());
        // Dispatching runs the whole close before it returns, including any prompt. After this the
        // frame may have been freed, so the test looks for the pointer in the document list and
        // does not use the frame until it was found there.
        plat::DispatchMessage(&m);
        const bool stillOpen = gDocumentList->FindItem(frame) >= 0;
        EXPECT_FALSE(stillOpen);
        // The count is the same as before the dispatch: the close must not ask the container to
        // save a second time.
        EXPECT_EQ(heard.saveObject, c.saveObject);
        EXPECT_EQ(heard.onClose, stillOpen ? 0 : 1);
        EXPECT_EQ(site.references == 0u, !stillOpen);
        // The guard, and the end of the program the last frame's close asked for.
        while (plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_KEYLAST, plat::PM_REMOVE) ||
               plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
        }
        // Only reached with a live frame when the check above failed. Ending it here keeps one
        // failed case from disturbing the next ones.
        if (stillOpen) {
            frame->Model()->SetModified(0);
            frame->Destroy();
            frame->Free();
        }
    }
}

// An object's calls act on its own frame's window. A frame that handed its window back
// (it is closing: the window shows the program without a design now) leaves that window
// alone: it is not the object's to size, hide or close.
TEST_F(OleObjectsTest, AnObjectWithoutAWindowLeavesTheFrontWindowAlone)
{
    V_DesignDocWindow* frame = NewFrame();
    auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
    const plat::HWND window = frame->FrameWindow();
    ASSERT_NE(window, nullptr);
    plat::Rect before{};
    ASSERT_TRUE(plat::GetWindowRect(window, &before));
    // From here on the object belongs to a frame without a window, while the window itself lives
    // on for the application frame. That is the situation in which a search for "the front window"
    // would hit the wrong one.
    frame->ReleaseFrameWindow();
    ASSERT_EQ(frame->FrameWindow(), nullptr);
    ASSERT_EQ(gFrontFrameWindow, window);  // the application frame's now

    plat::SIZEL size{2540 * 3, 2540 * 2};
    EXPECT_EQ(ole->SetExtent(plat::DVASPECT_CONTENT, &size), plat::E_FAIL);
    EXPECT_EQ(ole->GetExtent(plat::DVASPECT_CONTENT, &size), plat::E_FAIL);
    // Hiding reports success even though there is nothing to hide, and Close below does the same,
    // whereas both extent calls fail. The proof is in the window: it stays visible, gets no
    // WM_CLOSE and keeps its size.
    EXPECT_EQ(ole->DoVerb(plat::OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, nullptr), plat::S_OK);
    EXPECT_TRUE(plat::IsWindowVisible(window));
    EXPECT_EQ(ole->Close(plat::OLECLOSE_NOSAVE), plat::S_OK);
    EXPECT_EQ(DrainCloses(), 0);
    plat::Rect after{};
    ASSERT_TRUE(plat::GetWindowRect(window, &after));
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    ole->Release();
    frame->Destroy();
    frame->Free();
}

// Setting a site releases the one before and takes a reference to the new one, so exactly one site
// is held at a time. The two sites share one Heard but count their references separately.
TEST_F(OleObjectsTest, TheClientSiteIsKeptWithAReferenceAndLetGoWhenReplacedByNone)
{
    V_DesignDocWindow* frame = NewFrame();
    Heard heard;
    RecordingSite first(heard), second(heard);
    auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
    plat::IOleClientSite* got = nullptr;
    // Having no site is no error: the call succeeds and gives null.
    EXPECT_EQ(ole->GetClientSite(&got), plat::S_OK);
    EXPECT_EQ(got, nullptr);
    ASSERT_EQ(ole->SetClientSite(&first), plat::S_OK);
    EXPECT_EQ(first.references, 1u);
    ASSERT_EQ(ole->SetClientSite(&second), plat::S_OK);
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(second.references, 1u);
    EXPECT_EQ(ole->GetClientSite(&got), plat::S_OK);
    EXPECT_EQ(got, &second);
    // One reference is the object's own and the other came with the pointer that GetClientSite
    // handed out, which the caller has to release.
    EXPECT_EQ(second.references, 2u);
    got->Release();
    ASSERT_EQ(ole->SetClientSite(nullptr), plat::S_OK);
    EXPECT_EQ(second.references, 0u);
    EXPECT_EQ(ole->GetClientSite(&got), plat::S_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(frame->oleClientSite, nullptr);
    ole->Release();
}

TEST_F(OleObjectsTest, HostNamesPutTheEmbeddedFileMenuInPlaceAndTheContainerSaves)
{
    for (int32_t mail : {1, 0}) {
        SCOPED_TRACE(mail);
        // The flag is set before the names, because the embedded menu is built when the host names
        // arrive and takes its items from the flag at that moment.
        gMailAvailable = mail;
        V_DesignDocWindow* frame = NewFrame();
        Heard heard;
        RecordingSite site(heard);
        auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
        ASSERT_EQ(ole->SetClientSite(&site), plat::S_OK);
        ASSERT_EQ(ole->SetHostNames(u"Writer", u"Doc1"), plat::S_OK);
        EXPECT_STREQ(frame->Title(), "VMDL in Doc1");
        EXPECT_EQ(frame->IsEmbedded(), 1);
        // Named again: still one File menu, the newer one.
        ASSERT_EQ(ole->SetHostNames(u"Writer", u"Doc2"), plat::S_OK);
        V_MenuBarList* bar = frame->MenuBarList();
        std::vector<V_EmbeddedFileMenu*> files;
        int32_t plainFiles = 0;
        // The two kinds of menu are told apart by type first and by title second, so an embedded
        // menu is never counted as a plain one. A File menu left over from before would show up in
        // plainFiles.
        for (int32_t i = 0; i < bar->Count(); ++i) {
            if (auto* m = dynamic_cast<V_EmbeddedFileMenu*>(bar->Item(i)))
                files.push_back(m);
            else if (std::strcmp(bar->Item(i)->Title(), "File") == 0)
                ++plainFiles;
        }
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(plainFiles, 0);
        V_EmbeddedFileMenu* menu = files[0];
        EXPECT_EQ(bar->Item(1), menu);  // where the File menu was
        EXPECT_EQ(menu->Document(), frame->Model());
        std::vector<std::string> items;
        // Menu items are numbered from 1 up to and including ItemCount, unlike the menus in the
        // bar, which start at 0.
        for (int32_t n = 1; n <= menu->ItemCount(); ++n)
            items.emplace_back(menu->ItemRecord(n)->text);
        // The empty texts are the dividing lines. Without mail both the "Send..." item and one
        // dividing line go, so the list shrinks from ten entries to eight. "Snapshot" is the sixth
        // entry either way, so the lookup below works for both.
        const std::vector<std::string> withMail = {"Save Copy As...", "", "Print...", "Print Setup...", "", "Snapshot",
                                                   "", "Send...", "", "Exit And Return To Doc2"};
        const std::vector<std::string> withoutMail = {"Save Copy As...", "", "Print...", "Print Setup...", "",
                                                      "Snapshot", "", "Exit And Return To Doc2"};
        EXPECT_EQ(items, mail != 0 ? withMail : withoutMail);
        // Exit is looked up by the number of items and not by a fixed position, since the last
        // item is number 10 with mail and 8 without.
        EXPECT_EQ(menu->CommandAt(menu->ItemCount()), FrameCommand::Exit);
        // The snapshots hang at "Snapshot" and serve the same document as the menu.
        auto* snapshots = dynamic_cast<V_EmbeddedExportMenu*>(menu->ItemRecord(6)->submenu);
        ASSERT_NE(snapshots, nullptr);
        EXPECT_STREQ(snapshots->Title(), "Export");
        EXPECT_EQ(snapshots->ItemCount(), 4);
        EXPECT_EQ(snapshots->Document(), frame->Model());
        // Saving now means telling the container: its data changed, it should save.
        uint32_t connection = 0;
        auto* data = Ask<plat::IDataObject>(frame, plat::IID_IDataObject);
        plat::FORMATETC any{static_cast<plat::CLIPFORMAT>(ClipboardFormatId("VMDL")), nullptr, plat::DVASPECT_CONTENT,
                            -1, plat::TYMED_HGLOBAL};
        // The site object is used here in its second role, as the sink for data changes.
        // ADVF_NODATA asks for the bare notice without the data being rendered, so the counter
        // goes up without a medium to release.
        ASSERT_EQ(data->DAdvise(&any, plat::ADVF_NODATA, &site, &connection), plat::S_OK);
        frame->Model()->SetModified(1);
        EXPECT_EQ(frame->SaveCommand(kSaveCommandSave), 0);
        EXPECT_EQ(heard.onDataChange, 1);
        EXPECT_EQ(heard.saveObject, 1);
        data->Release();
        ole->Release();
        frame->Model()->SetModified(0);
        // The frame ends inside the loop because it still has the site as its client site and data
        // sink, and that site is a local of this pass.
        frame->Destroy();
        frame->Free();
    }
    gMailAvailable = 0;
}

// The container's name shows in the program's code page (letters it lacks as '?'), whole
// in the title; in the exit item as far as the menu's 63 characters allow, a longer one
// ending in "...".
TEST_F(OleObjectsTest, TheContainerNameShowsInTheCodePageAndFitsTheExitItem)
{
    const std::u16string fits(44, u'n');     // "Exit And Return To " and 44: 63 characters
    // "Exit And Return To " takes 19 characters, so 44 remain for the name. A name of 45 keeps its
    // first 41 characters and gets three dots: 19 + 41 + 3 is 63 again.
    const std::u16string tooLong(45, u'n');
    const std::u16string accents = std::u16string(40, u'a') + u"\u00e9\u00e8\u00ea\u00eb\u00e0";
    struct Case {
        const char* name;
        std::u16string container;
        std::string title;
        std::string exitItem;
    };
    // The limit counts characters of the code page, one byte each, after the conversion. In
    // "accents past the cut" the name has 40 + 5 letters, so 41 stay and only the first accent
    // survives. The flower takes two UTF-16 units but becomes a single '?', as does half a pair
    // standing alone.
    const Case cases[] = {
        {"letters the page has and lacks", u"Jard\u00edn \u2713 \U0001F33B", "VMDL in Jard\xEDn ? ?",
         "Exit And Return To Jard\xEDn ? ?"},
        {"just fits", fits, "VMDL in " + std::string(44, 'n'), "Exit And Return To " + std::string(44, 'n')},
        {"one too many", tooLong, "VMDL in " + std::string(45, 'n'),
         "Exit And Return To " + std::string(41, 'n') + "..."},
        {"accents past the cut", accents, "VMDL in " + std::string(40, 'a') + "\xE9\xE8\xEA\xEB\xE0",
         "Exit And Return To " + std::string(40, 'a') + "\xE9..."},
        {"a lone surrogate", u"Plan \xD800", "VMDL in Plan ?", "Exit And Return To Plan ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_DesignDocWindow* frame = NewFrame();
        auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
        ASSERT_EQ(ole->SetHostNames(u"Writer", c.container.c_str()), plat::S_OK);
        EXPECT_EQ(std::string(frame->Title()), c.title);
        V_EmbeddedFileMenu* menu = frame->oleObject->embeddedFileMenu != nullptr
                                       ? dynamic_cast<V_EmbeddedFileMenu*>(frame->oleObject->embeddedFileMenu)
                                       : nullptr;
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(std::string(menu->ItemRecord(menu->ItemCount())->text), c.exitItem);
        ole->Release();
    }
}

TEST_F(OleObjectsTest, VerbsHideAndShowTheWindowAndTellTheSite)
{
    V_DesignDocWindow* frame = NewFrame();
    ASSERT_NE(frame->FrameWindow(), nullptr);
    Heard heard;
    RecordingSite site(heard);
    auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
    ASSERT_EQ(ole->SetClientSite(&site), plat::S_OK);
    struct Case {
        int32_t verb;
        plat::HRESULT expected;
        bool visible;
        int32_t embedded;
        // These are running totals over the whole table, not counts for one verb, so moving or
        // adding a row changes the numbers in all the rows after it.
        int32_t shown, hidden, showObject;  // counts so far
    };
    // The window is hidden between the three showing verbs so that each of them has something to
    // do; they all act alike. Hiding sets gEmbedded to 1 and showing sets it to 0. The unknown
    // verb 7 is reported and leaves the window, the flag and all the counts as they were.
    const Case cases[] = {
        {plat::OLEIVERB_HIDE, plat::S_OK, false, 1, 0, 1, 0},
        {plat::OLEIVERB_SHOW, plat::S_OK, true, 0, 1, 1, 1},
        {plat::OLEIVERB_HIDE, plat::S_OK, false, 1, 1, 2, 1},
        {plat::OLEIVERB_OPEN, plat::S_OK, true, 0, 2, 2, 2},
        {plat::OLEIVERB_HIDE, plat::S_OK, false, 1, 2, 3, 2},
        {plat::OLEIVERB_PRIMARY, plat::S_OK, true, 0, 3, 3, 3},
        {7, plat::OLEOBJ_S_INVALIDVERB, true, 0, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(ole->DoVerb(c.verb, nullptr, &site, 0, nullptr, nullptr), c.expected);
        EXPECT_EQ(plat::IsWindowVisible(frame->FrameWindow()), c.visible);
        EXPECT_EQ(gEmbedded, c.embedded);
        EXPECT_EQ(heard.shown, c.shown);
        EXPECT_EQ(heard.hidden, c.hidden);
        EXPECT_EQ(heard.showObject, c.showObject);
    }
    // The site is a local and the frame outlives it, so the link is taken away before the test
    // ends.
    ASSERT_EQ(ole->SetClientSite(nullptr), plat::S_OK);
    ole->Release();
}

TEST_F(OleObjectsTest, AnExtentSetInHimetricComesBackTheSame)
{
    V_DesignDocWindow* frame = NewFrame();
    auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
    // The resolution is read from the screen, so the expected size holds on any device. With 96
    // pixels per inch the window should be 6 * 96 = 576 wide and 4 * 96 = 384 high.
    plat::HDC dc = plat::GetDC(nullptr);
    const int32_t across = plat::GetDeviceCaps(dc, plat::LOGPIXELSX);
    const int32_t down = plat::GetDeviceCaps(dc, plat::LOGPIXELSY);
    plat::ReleaseDC(nullptr, dc);
    // Whole inches: the pixels are exact, so the way back is too.
    plat::SIZEL wanted{2540 * 6, 2540 * 4};
    ASSERT_EQ(ole->SetExtent(plat::DVASPECT_CONTENT, &wanted), plat::S_OK);
    plat::Rect r{};
    ASSERT_TRUE(plat::GetWindowRect(frame->FrameWindow(), &r));
    // The extent is the size of the whole window with its borders, which is why GetWindowRect is
    // used and not the client area.
    EXPECT_EQ(r.right - r.left, 6 * across);
    EXPECT_EQ(r.bottom - r.top, 4 * down);
    plat::SIZEL got{};
    ASSERT_EQ(ole->GetExtent(plat::DVASPECT_CONTENT, &got), plat::S_OK);
    EXPECT_EQ(got.cx, wanted.cx);
    EXPECT_EQ(got.cy, wanted.cy);
    // Only the content aspect has an extent; the icon and the thumbnail are refused both for
    // setting and for asking.
    EXPECT_EQ(ole->SetExtent(plat::DVASPECT_ICON, &wanted), plat::E_FAIL);
    EXPECT_EQ(ole->GetExtent(plat::DVASPECT_THUMBNAIL, &got), plat::E_FAIL);
    ole->Release();
}

// A factory can be used for one call to CreateInstance. It makes no new design but hands out the
// object of the main frame that is already there, so a fresh factory is needed after the refused
// aggregation.
TEST_F(OleObjectsTest, TheFactoryMakesOneObjectOfTheMainDesign)
{
    V_DesignDocWindow* frame = NewFrame();
    V_OleClassFactory* factory = CreateOleClassFactory();
    ASSERT_NE(factory, nullptr);
    plat::IUnknown* outer = frame->oleObject;
    void* out = reinterpret_cast<void*>(1);
    // Aggregation is refused, and it uses up the factory's one creation.
    EXPECT_EQ(factory->CreateInstance(outer, plat::IID_IOleObject, &out), plat::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    factory->Release();
    factory = CreateOleClassFactory();
    ASSERT_EQ(factory->CreateInstance(nullptr, plat::IID_IOleObject, &out), plat::S_OK);
    EXPECT_EQ(out, static_cast<plat::IOleObject*>(frame->oleObject->OleObject()));
    static_cast<plat::IUnknown*>(out)->Release();
    // The out pointer is given a value that is not null again, so that the check below shows the
    // failed call cleared it. The same was done before the aggregation attempt.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, plat::IID_IOleObject, &out), plat::E_UNEXPECTED);
    EXPECT_EQ(out, nullptr);
    factory->Release();
    // Each failure ended the server: the quit request was posted.
    plat::MSG m;
    bool quit = false;
    // The loop takes all kinds of message and throws them away until it meets the quit request.
    // The limit of 1000 ends it even if messages keep coming.
    for (int32_t i = 0; i < 1000 && !quit && plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE); ++i)
        quit = m.message == plat::WM_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(OleObjectsTest, TheFileInterfaceTakesWholePathsAndNamesAnUntitledDocumentByItsPrompt)
{
    V_DesignDocWindow* frame = NewFrame();
    auto* file = Ask<plat::IPersistFile>(frame, plat::IID_IPersistFile);
    plat::OLECHAR* name = nullptr;
    // S_FALSE means that the document has no file yet and the name is only the pattern to offer in
    // a prompt. It is still task memory that the caller must free.
    EXPECT_EQ(file->GetCurFile(&name), plat::S_FALSE);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"*.RUR");
    plat::CoTaskMemFree(name);
    // With the next task allocation failing there is no string to return. The pointer still holds
    // the address freed above, so null proves that the call cleared it and left nothing stale to
    // be freed twice.
    plat::test::FailNextTaskMemory();
    EXPECT_EQ(file->GetCurFile(&name), plat::E_FAIL);
    EXPECT_EQ(name, nullptr);

    // A path longer than 260 characters, saved and read whole.
    fs::path deep = folder;
    // Each pass adds 26 characters, the separator and a 25-letter name. A start of 40 characters
    // takes ten passes to reach 300. The length comes from many short folders, because file
    // systems limit a single name far more than a path.
    while (deep.string().size() < 300)
        deep /= "a-rather-long-folder-name";
    fs::create_directories(deep);
    const fs::path path = deep / "garden plan.rur";
    AddBox(*frame->Model(), 0);
    AddBox(*frame->Model(), 1);
    // The second argument makes the document remember the path as its own. The title, GetCurFile
    // and the registration below depend on it; a save with 0 there would only write a copy.
    ASSERT_EQ(file->Save(OleText(path.string()).c_str(), 1), plat::S_OK);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(file->GetCurFile(&name), plat::S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(TextFromOle(name), path.string());
    plat::CoTaskMemFree(name);
    // The saved file is what other programs find: a moniker of the whole path, registered.
    ASSERT_NE(frame->oleMoniker, nullptr);
    // A nonzero cookie shows that the moniker is entered in the running object table; the frame
    // needs the number to take the entry out again.
    EXPECT_NE(frame->runningObjectCookie, 0u);
    plat::OLECHAR* display = nullptr;
    ASSERT_EQ(frame->oleMoniker->GetDisplayName(nullptr, nullptr, &display), plat::S_OK);
    EXPECT_EQ(TextFromOle(display), path.string());
    plat::CoTaskMemFree(display);
    file->Release();

    V_DesignDocWindow* second = NewFrame();
    auto* reader = Ask<plat::IPersistFile>(second, plat::IID_IPersistFile);
    EXPECT_EQ(reader->IsDirty(), plat::S_FALSE);
    ASSERT_EQ(reader->Load(OleText(path.string()).c_str(), 0), plat::S_OK);
    EXPECT_EQ(Boxes(second), 2);
    // Only the last part of the path becomes the title, however long the whole path is.
    EXPECT_STREQ(second->Title(), "garden plan.rur");
    // Names the file layer cannot hold, and files that are no design, fail as reads.
    const std::string tooLong = folder.string() + "/" + std::string(5000, 'n') + ".rur";
    const fs::path notADesign = folder / "notes.rur";
    {
        std::FILE* f = std::fopen(notADesign.c_str(), "wb");
        std::fputs("hello", f);
        std::fclose(f);
    }
    // The three paths fail at different points, one being too long, one existing with the wrong
    // content and one not existing, but the container gets the same read fault for each. The trace
    // text is cut to 80 characters because the first path is over 5000 long.
    for (const std::string& bad : {tooLong, notADesign.string(), (folder / "missing.rur").string()}) {
        SCOPED_TRACE(bad.substr(0, 80));
        EXPECT_EQ(reader->Load(OleText(bad).c_str(), 0), plat::STG_E_READFAULT);
    }
    EXPECT_EQ(Boxes(second), 0) << "a failed read leaves an empty document";
    // A null name, which other programs may pass for "load again", is answered as a failed read
    // too.
    EXPECT_EQ(reader->Load(nullptr, 0), plat::STG_E_READFAULT);
    reader->Release();
}

// A copy of an embedded design, through the file interface without remember or through the
// embedded File menu's "Save Copy As...", is written whole and leaves the design's own
// file, title, modified mark and registration alone: the next save goes where the last went.
TEST_F(OleObjectsTest, ACopyOfAnEmbeddedDesignLeavesItsOwnFileAndTheNextSaveGoesThere)
{
    const fs::path own = folder / "own.rur";
    struct Case {
        const char* name;
        const char* target;
        std::function<void(V_DesignDocWindow*, plat::IPersistFile*, const fs::path&)> copy;
    };
    const Case cases[] = {
        {"file copy", "copy.rur",
         [](V_DesignDocWindow*, plat::IPersistFile* file, const fs::path& to) {
             EXPECT_EQ(file->Save(OleText(to.string()).c_str(), 0), plat::S_OK);
         }},
        {"Save Copy As... of the embedded File menu", "copy.amk",
         [](V_DesignDocWindow* frame, plat::IPersistFile*, const fs::path& to) {
             // The hook below captures nothing, so the chosen path has to live in a static that it
             // can name. It is assigned separately, because a static's initialiser would run only
             // the first time.
             static std::string chosen;
             chosen = to.string();
             gChooseDocumentFileHook = [](V_FileStream* f) -> int32_t { return f->InitFromPath(chosen) == 0 ? 0 : 1; };
             V_EmbeddedFileMenu* menu = nullptr;
             V_MenuBarList* bar = frame->MenuBarList();
             for (int32_t i = 0; i < bar->Count() && menu == nullptr; ++i)
                 menu = dynamic_cast<V_EmbeddedFileMenu*>(bar->Item(i));
             ASSERT_NE(menu, nullptr);
             ASSERT_STREQ(menu->ItemRecord(1)->text, "Save Copy As...");
             // Item 1 runs as if the user had picked it, and the hook stands in for the file
             // dialog, answering 0 once the path was accepted.
             menu->DoCommand(1, 0);
             gChooseDocumentFileHook = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_DesignDocWindow* frame = NewFrame();
        auto* ole = Ask<plat::IOleObject>(frame, plat::IID_IOleObject);
        auto* file = Ask<plat::IPersistFile>(frame, plat::IID_IPersistFile);
        ASSERT_EQ(ole->SetHostNames(u"Writer", u"Doc1"), plat::S_OK);
        ASSERT_EQ(frame->IsEmbedded(), 1);
        AddBox(*frame->Model(), 0);
        // This save, with remember set, gives the design its own file. Everything recorded next is
        // the state that the copy must not touch.
        ASSERT_EQ(file->Save(OleText(own.string()).c_str(), 1), plat::S_OK);
        const Bytes ownBefore = document_frames::Slurp(own);
        const std::string title = frame->Title();
        const std::string fileName = frame->File()->GetFileName();
        // The second box makes the design differ from its file. Without it the copy, the old file
        // and a wrongly overwritten file would all have the same bytes, and the comparisons below
        // would prove nothing.
        AddBox(*frame->Model(), 1);
        frame->Model()->SetModified(1);

        const fs::path target = folder / c.target;
        c.copy(frame, file, target);
        ASSERT_TRUE(fs::exists(target));
        EXPECT_TRUE(document_frames::Slurp(target) != ownBefore) << "the copy holds the design as it is now";
        EXPECT_TRUE(document_frames::Slurp(own) == ownBefore) << "the copy wrote the design's own file";
        EXPECT_EQ(frame->Title(), title);
        EXPECT_EQ(frame->File()->GetFileName(), fileName);
        EXPECT_EQ(frame->IsModified(), 1);
        EXPECT_EQ(file->IsDirty(), plat::S_OK);
        plat::OLECHAR* name = nullptr;
        ASSERT_EQ(file->GetCurFile(&name), plat::S_OK);
        EXPECT_EQ(TextFromOle(name), own.string());
        plat::CoTaskMemFree(name);
        ASSERT_NE(frame->oleMoniker, nullptr);
        plat::OLECHAR* display = nullptr;
        ASSERT_EQ(frame->oleMoniker->GetDisplayName(nullptr, nullptr, &display), plat::S_OK);
        EXPECT_EQ(TextFromOle(display), own.string()) << "other programs still find the design's own file";
        plat::CoTaskMemFree(display);

        // The next save writes the design's own file, not the copy.
        const Bytes copyBytes = document_frames::Slurp(target);
        // A null name means the file the document remembers. If the copy had taken its place, this
        // save would change the copy and leave the first file as it was; the two comparisons after
        // it tell these cases apart.
        ASSERT_EQ(file->Save(nullptr, 1), plat::S_OK);
        EXPECT_TRUE(document_frames::Slurp(own) != ownBefore) << "the save did not reach the design's own file";
        EXPECT_TRUE(document_frames::Slurp(target) == copyBytes) << "the save wrote the copy";
        EXPECT_EQ(frame->IsModified(), 0);
        EXPECT_TRUE(g_alerts.empty());

        file->Release();
        ole->Release();
        // Both files go before the next case, so that its check for the target cannot be satisfied
        // by an old file.
        fs::remove(own);
        fs::remove(target);
    }
}

TEST_F(OleObjectsTest, TheDropSourceCancelsOnEscapeDropsOnReleaseAndFreesItselfAtZero)
{
    V_OleDropSource* source = NewDropSource();
    ASSERT_NE(source, nullptr);
    // A new drop source starts with a count of 0, so the first holder has to add its own
    // reference. The successful QueryInterface further down makes it 2, and the two releases at
    // the end give 1 and 0.
    source->AddRef();
    struct Case {
        int32_t escape;
        uint32_t keys;
        plat::HRESULT expected;
    };
    // Escape is looked at before the buttons, so it cancels even when the button is already up.
    // Without Escape only the left button counts: as long as it is held the drag goes on, and
    // Shift or Ctrl alone do not prevent the drop.
    const Case cases[] = {
        {1, plat::MK_LBUTTON, plat::DRAGDROP_S_CANCEL},
        {1, 0, plat::DRAGDROP_S_CANCEL},
        {0, 0, plat::DRAGDROP_S_DROP},
        {0, plat::MK_SHIFT | plat::MK_CONTROL, plat::DRAGDROP_S_DROP},
        {0, plat::MK_LBUTTON | plat::MK_SHIFT, plat::S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.expected);
    EXPECT_EQ(source->GiveFeedback(plat::DROPEFFECT_COPY), plat::DRAGDROP_S_USEDEFAULTCURSORS);
    void* out = nullptr;
    EXPECT_EQ(source->QueryInterface(plat::IID_IDropSource, &out), plat::S_OK);
    EXPECT_EQ(out, static_cast<plat::IDropSource*>(source));
    EXPECT_EQ(source->QueryInterface(plat::IID_IDataObject, &out), plat::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_EQ(source->Release(), 0u);  // freed (ASan sees a leak otherwise)
}

}  // namespace

namespace {

// The plan window's pane of the frame's design, or null.
V_Pane* PlanPane(V_DesignDocWindow* frame)
{
    // Takes the first record that is marked as a design window and whose part really is one. A
    // record with the kind but another type of part is skipped and the search goes on.
    V_SceneDocument* model = frame->Model();
    for (int32_t i = 0; i < model->RecordCount(); ++i)
        if (model->RecordAt(i)->GetKind() == kKindDesignWindow)
            if (auto* window = dynamic_cast<V_DesignWindow*>(model->RecordAt(i)->GetPart()))
                return window->Pane();
    return nullptr;
}

// The hooks in the test below capture nothing, so the window they name and the number of drags
// started are kept in globals.
plat::HWND g_planWindow = nullptr;
int32_t g_dragStarts = 0;

TEST_F(OleObjectsTest, AShiftCtrlPressInThePlanWindowRunsTheDragUntilEscapeOrTheRelease)
{
    V_DesignDocWindow* frame = NewFrame();
    AddBox(*frame->Model(), 0);
    frame->Model()->SetModified(0);
    V_Pane* pane = PlanPane(frame);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetHwnd(), nullptr);
    // The frame names the plan window as the one whose Shift+Ctrl presses drag out.
    g_planWindow = pane->GetHwnd();
    g_dragStarts = 0;
    // Both hooks name the same window and the library counts as shown, so the press in the plan
    // window qualifies for a drag whichever of the two is consulted.
    gFirstShiftedWindowHook = [](V_DocFrame*) { return g_planWindow; };
    gSecondShiftedWindowHook = [](V_DocFrame*) { return g_planWindow; };
    gSecondLibraryShownHook = [](V_DocFrame*) { return 1; };
    ASSERT_NE(gStartDragDropHook, nullptr);
    static void (*real)(V_Pane*) = nullptr;
    // The pointer is assigned apart from its declaration, since a static's initialiser runs only
    // once and would keep an old hook if the test were repeated in the same process.
    real = gStartDragDropHook;
    // The replacement counts the start and then calls the real hook, so the drag loop itself still
    // runs.
    gStartDragDropHook = [](V_Pane* p) {
        ++g_dragStarts;
        real(p);
    };
    SetActiveDocFrame(frame);
    plat::Rect client{};
    plat::GetClientRect(g_planWindow, &client);
    // The middle of the client area is turned into screen coordinates, because the simulated mouse
    // works on the whole screen and not within a window.
    plat::Point at{client.right / 2, client.bottom / 2};
    plat::ClientToScreen(g_planWindow, &at);
    const int32_t objects = frame->Model()->CountObjects(0);
    const int32_t live = plat::test::LiveOleObjects();
    // There is a snapshot to drag, so each press below runs the loop (one that never
    // ended would hang here).
    plat::IDataObject* snapshot = MakeTransferDataObject();
    ASSERT_NE(snapshot, nullptr);
    snapshot->Release();
    ASSERT_EQ(plat::test::LiveOleObjects(), live);

    // Each way out: the input that ends the drag is queued behind the press, so the drag
    // loop finds it.
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"Escape", [] {
             plat::test::KeyDown(plat::VK_ESCAPE);
             plat::test::KeyUp(plat::VK_ESCAPE);
         }},
        {"release", [&at] { plat::test::MouseUp(at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::SetFocus(g_planWindow);
        plat::test::RunUntilIdle();
        // The clock moves on before each press. The second case presses at the same point as the
        // first, and without the gap the two could be taken for a double click.
        plat::test::AdvanceClock(2000);
        plat::test::KeyDown(plat::VK_SHIFT);
        plat::test::KeyDown(plat::VK_CONTROL);
        plat::test::RunUntilIdle();
        // The end is queued right behind the press, before any message is handled. The drag loop
        // runs inside the handling of the press and does not return to the test, so input sent
        // after RunUntilIdle would come too late.
        plat::test::MouseDown(at);
        c.end();
        plat::test::RunUntilIdle();
        // After Escape the button is still down and has to be let go for the next case. After the
        // release case this is a second release with nothing left to end.
        plat::test::MouseUp(at);
        plat::test::KeyUp(plat::VK_CONTROL);
        plat::test::KeyUp(plat::VK_SHIFT);
        plat::test::RunUntilIdle();
        // The counter runs on over both cases, so it must be 1 after the first and 2 after the
        // second: each press starts exactly one drag.
        EXPECT_EQ(g_dragStarts, &c == &cases[0] ? 1 : 2);
        // Nothing dropped anywhere: the design, its flag and the clipboard are as before,
        // and the snapshot the drag carried is gone.
        EXPECT_EQ(frame->Model()->CountObjects(0), objects);
        EXPECT_EQ(frame->IsModified(), 0);
        plat::IDataObject* clip = nullptr;
        // Failing to get a clipboard object shows that the drag used its own snapshot and put
        // nothing on the clipboard.
        EXPECT_EQ(plat::OleGetClipboard(&clip), plat::E_FAIL);
        EXPECT_EQ(plat::test::LiveOleObjects(), live);
    }
    // These hooks are not reset by the fixture's RemoveHooks, so the test clears them itself and
    // puts the real drag hook back.
    gFirstShiftedWindowHook = gSecondShiftedWindowHook = nullptr;
    gSecondLibraryShownHook = nullptr;
    gStartDragDropHook = real;
}

}  // namespace

namespace {

TEST_F(OleObjectsTest, TheDataPartOffersTheFirstFiveFormatsAndWritesADesignIntoAGivenStorage)
{
    V_DesignDocWindow* frame = NewFrame();
    AddBox(*frame->Model(), 0);
    AddBox(*frame->Model(), 1);
    auto* data = Ask<plat::IDataObject>(frame, plat::IID_IDataObject);
    auto id = [](const char* name) { return static_cast<plat::CLIPFORMAT>(ClipboardFormatId(name)); };
    struct Case {
        const char* name;
        plat::CLIPFORMAT format;
        uint32_t aspect;
        uint32_t tymed;
        plat::HRESULT query;
        plat::HRESULT get;
    };
    // Format, aspect and medium must all fit for an offer. A pair that is not offered gives
    // S_FALSE when queried and DV_E_FORMATETC when fetched. The metafile row is the only one where
    // the two disagree: the query succeeds, but fetching fails.
    const Case cases[] = {
        {"native", id("VMDL"), plat::DVASPECT_CONTENT, plat::TYMED_HGLOBAL, plat::S_OK, plat::S_OK},
        {"native as a stream", id("VMDL"), plat::DVASPECT_CONTENT, plat::TYMED_ISTREAM, plat::S_FALSE,
         plat::DV_E_FORMATETC},
        {"native as a thumbnail", id("VMDL"), plat::DVASPECT_THUMBNAIL, plat::TYMED_HGLOBAL, plat::S_FALSE,
         plat::DV_E_FORMATETC},
        {"embed source", id("Embed Source"), plat::DVASPECT_CONTENT, plat::TYMED_ISTORAGE, plat::S_OK, plat::S_OK},
        {"object descriptor", id("Object Descriptor"), plat::DVASPECT_CONTENT, plat::TYMED_HGLOBAL, plat::S_OK,
         plat::S_OK},
        // Offered, but there is no metafile device to draw one.
        {"metafile", plat::CF_METAFILEPICT, plat::DVASPECT_CONTENT, plat::TYMED_MFPICT, plat::S_OK,
         plat::DV_E_FORMATETC},
        {"link source (not from the object)", id("Link Source"), plat::DVASPECT_CONTENT, plat::TYMED_ISTREAM,
         plat::S_FALSE, plat::DV_E_FORMATETC},
        {"text", plat::CF_TEXT, plat::DVASPECT_CONTENT, plat::TYMED_HGLOBAL, plat::S_FALSE, plat::DV_E_FORMATETC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FORMATETC f{c.format, nullptr, c.aspect, -1, c.tymed};
        EXPECT_EQ(data->QueryGetData(&f), c.query);
        plat::STGMEDIUM medium{};
        EXPECT_EQ(data->GetData(&f, &medium), c.get);
        // Only a successful GetData leaves a medium that the caller owns, so it is released only
        // then.
        if (c.get == plat::S_OK) {
            EXPECT_EQ(medium.tymed, c.tymed);
            plat::ReleaseStgMedium(&medium);
        }
    }
    plat::FORMATETC out{};
    // The target device starts as an address that is not null, so the check below shows that the
    // call itself cleared it.
    out.ptd = reinterpret_cast<plat::DVTARGETDEVICE*>(&out);
    EXPECT_EQ(data->GetCanonicalFormatEtc(nullptr, &out), plat::DATA_S_SAMEFORMATETC);
    EXPECT_EQ(out.ptd, nullptr);
    EXPECT_EQ(data->GetCanonicalFormatEtc(nullptr, nullptr), plat::E_INVALIDARG);
    EXPECT_EQ(data->SetData(nullptr, nullptr, 0), plat::E_FAIL);

    // Into the container's own storage: only "Embed Source" on a storage.
    plat::IStorage* storage = NewStorage();
    plat::STGMEDIUM here{};
    // With GetDataHere the caller brings the medium, and the object only writes into it. This is
    // the reverse of GetData, where the object creates the medium.
    here.tymed = plat::TYMED_ISTORAGE;
    here.pstg = storage;
    plat::FORMATETC native{id("VMDL"), nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_ISTORAGE};
    EXPECT_EQ(data->GetDataHere(&native, &here), plat::STG_E_WRITEFAULT);
    plat::FORMATETC embed{id("Embed Source"), nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_ISTORAGE};
    ASSERT_EQ(data->GetDataHere(&embed, &here), plat::S_OK);
    // The medium comes back as it was given: the same storage and no object to release it through,
    // so the storage still belongs to the test.
    EXPECT_EQ(here.pstg, storage);
    EXPECT_EQ(here.pUnkForRelease, nullptr);
    plat::CLSID clsid{};
    ASSERT_EQ(plat::ReadClassStg(storage, &clsid), plat::S_OK);
    EXPECT_TRUE(clsid == DocumentClassId());
    data->Release();

    // Loading in a second frame shows that the storage holds a whole design that can be read back,
    // not only the class id checked above.
    V_DesignDocWindow* second = NewFrame();
    auto* persist = Ask<plat::IPersistStorage>(second, plat::IID_IPersistStorage);
    ASSERT_EQ(persist->Load(storage), plat::S_OK);
    EXPECT_EQ(Boxes(second), 2);
    persist->Release();
    storage->Release();
}

// A container's save that stores the object settles its changes: the object is no longer
// dirty, and the frame's close asks nothing (an Escape waits behind the close as a guard:
// a prompt would take it as Cancel and keep the frame). A copy, into a storage the object
// does not take on or a file it does not remember, leaves the changes unsaved.
TEST_F(OleObjectsTest, ASaveThatStoresTheObjectLeavesItUnmodifiedAndTheCloseAsksNothing)
{
    // Everything a case may save into or through. The four interface pointers each carry one
    // reference, which the loop gives back after the case has run.
    struct Where {
        plat::IStorage* own;
        plat::IStorage* other;
        plat::IPersistStorage* storage;
        plat::IPersistFile* file;
        fs::path path;
    };
    struct Case {
        const char* name;
        // An ASSERT inside one of these functions leaves only that function, not the test, so the
        // checks after the call still run and report the flags.
        std::function<void(Where&)> save;
        bool stillModified;
    };
    // What counts is where the object lives afterwards, not the flag given to Save. "Own storage
    // named again" passes 0 and is still settled, since it is the object's own storage. "Storage
    // saved as another" and "storage copy" start with the same Save; SaveCompleted with the other
    // storage settles the changes, and with null the object stays with its old storage and remains
    // dirty.
    const Case cases[] = {
        {"storage in place",
         [](Where& w) {
             ASSERT_EQ(w.storage->Save(nullptr, 1), plat::S_OK);
             ASSERT_EQ(w.storage->SaveCompleted(nullptr), plat::S_OK);
         },
         false},
        {"own storage named again",
         [](Where& w) {
             ASSERT_EQ(w.storage->Save(w.own, 0), plat::S_OK);
             ASSERT_EQ(w.storage->SaveCompleted(nullptr), plat::S_OK);
         },
         false},
        {"storage saved as another",
         [](Where& w) {
             ASSERT_EQ(w.storage->Save(w.other, 0), plat::S_OK);
             ASSERT_EQ(w.storage->SaveCompleted(w.other), plat::S_OK);
         },
         false},
        {"saved as another, hands off, then that storage",
         [](Where& w) {
             ASSERT_EQ(w.storage->Save(w.other, 0), plat::S_OK);
             ASSERT_EQ(w.storage->HandsOffStorage(), plat::S_OK);
             ASSERT_EQ(w.storage->SaveCompleted(w.other), plat::S_OK);
         },
         false},
        {"storage copy",
         [](Where& w) {
             ASSERT_EQ(w.storage->Save(w.other, 0), plat::S_OK);
             ASSERT_EQ(w.storage->SaveCompleted(nullptr), plat::S_OK);
         },
         true},
        {"file remembered",
         [](Where& w) { ASSERT_EQ(w.file->Save(OleText(w.path.string()).c_str(), 1), plat::S_OK); }, false},
        {"file copy",
         [](Where& w) { ASSERT_EQ(w.file->Save(OleText(w.path.string()).c_str(), 0), plat::S_OK); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_DesignDocWindow* frame = NewFrame();
        Where w{NewStorage(), NewStorage(), Ask<plat::IPersistStorage>(frame, plat::IID_IPersistStorage),
                Ask<plat::IPersistFile>(frame, plat::IID_IPersistFile), folder / "stored.rur"};
        ASSERT_EQ(w.storage->InitNew(w.own), plat::S_OK);
        AddBox(*frame->Model(), 0);
        frame->Model()->SetModified(1);
        ASSERT_EQ(w.storage->IsDirty(), plat::S_OK);
        c.save(w);
        // The frame, the storage interface and the file interface must agree, however the design
        // was saved. S_OK stands for dirty and S_FALSE for not dirty, so the two results read the
        // opposite way round from a truth value.
        EXPECT_EQ(frame->IsModified(), c.stillModified ? 1 : 0);
        EXPECT_EQ(w.storage->IsDirty(), c.stillModified ? plat::S_OK : plat::S_FALSE);
        EXPECT_EQ(w.file->IsDirty(), c.stillModified ? plat::S_OK : plat::S_FALSE);
        w.storage->Release();
        w.file->Release();
        w.own->Release();
        w.other->Release();
        // Most cases write no file; removing a path that does not exist is no error here.
        fs::remove(w.path);
        // A copy leaves real changes, and closing such a frame would rightly ask about them. These
        // cases stop here with the flag cleared, and the next NewFrame ends the frame.
        if (c.stillModified) {
            frame->Model()->SetModified(0);
            continue;
        }
        plat::PostMessage(frame->FrameWindow(), plat::WM_CLOSE, 0, 0);
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
        plat::MSG m;
        // The close is picked out by its message number, so the Escape stays in the queue for a
        // prompt that should not appear.
        ASSERT_TRUE(plat::PeekMessage(&m, nullptr, plat::WM_CLOSE, plat::WM_CLOSE, plat::PM_REMOVE));
        plat::DispatchMessage(&m);
        // The frame may be freed by now, so only its address is looked up in the list; a negative
        // index means that it is gone.
        EXPECT_LT(gDocumentList->FindItem(frame), 0) << "the close asked about the changes";
        while (plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_KEYLAST, plat::PM_REMOVE) ||
               plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
        }
        // Ends a frame that a failed check left open, so that the remaining cases start as usual.
        if (gDocumentList->FindItem(frame) >= 0) {
            frame->Model()->SetModified(0);
            frame->Destroy();
            frame->Free();
        }
    }
    EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
}

}  // namespace

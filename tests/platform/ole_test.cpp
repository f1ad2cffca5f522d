// The in-process embedding services: storages and streams in memory, monikers, the running
// object table, advise holders, the transfer object, the clipboard and the drag loop.
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/ole.h"
#include "window_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace plat {
namespace {

using namespace plat::test;
using namespace plat::testing;

// An object whose references the tests can count.
class Probe final : public IUnknown {
public:
    // Answers for IID_IUnknown alone, so whoever asks a Probe for a more specific interface gets
    // E_NOINTERFACE and a null pointer.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown) {
            *out = this;
            // The caller receives a reference of its own and must give it back. The running object
            // table test does so with found->Release(), the class object test with
            // factory.made.Release().
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because a Probe lives on the stack or inside another object. The
    // count starts at 1 for the test itself, so once the services under test have let go it reads
    // 1 again.
    uint32_t Release() override { return --refs; }
    uint32_t refs = 1;
};

// An advise sink that turns each notification into a short string, so a test can compare the order
// and content of the calls with one vector. Like Probe it counts references without deleting
// itself.
class RecordingSink final : public IAdviseSink {
public:
    // Refuses each interface it is asked for, so these tests pass only while the advise holders
    // work with the very pointer handed to Advise.
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    void OnDataChange(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Builds "data", then ":" and the bytes if a memory block came along, then "/" and the
        // format number in decimal. A block holding "native" under format 0xC000 gives
        // "data:native/49152"; without a block the entry is "data/49152".
        std::string got = "data";
        if (medium->tymed == TYMED_HGLOBAL)
            got += ":" + std::string(static_cast<const char*>(GlobalLock(medium->hGlobal)), GlobalSize(medium->hGlobal));
        got += "/" + std::to_string(format->cfFormat);
        log.push_back(got);
    }
    void OnViewChange(uint32_t, int32_t) override { log.push_back("view"); }
    void OnRename(IMoniker* moniker) override
    {
        // The moniker allocates the name and the caller frees it with CoTaskMemFree. Only the
        // first character is looked at, so the log says "path" for a name that starts with a
        // slash, whatever follows.
        OLECHAR* name = nullptr;
        moniker->GetDisplayName(nullptr, nullptr, &name);
        log.push_back("rename:" + std::string(name[0] == u'/' ? "path" : "?"));
        CoTaskMemFree(name);
    }
    void OnSave() override { log.push_back("save"); }
    void OnClose() override { log.push_back("close"); }
    uint32_t refs = 1;
    std::vector<std::string> log;
};

// Widens one char at a time without decoding, so it suits plain ASCII text only.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Treats a short write as a failure too: S_OK comes back only if the stream took the full byte
// count.
HRESULT WriteAll(IStream* s, const std::string& bytes)
{
    uint32_t put = 0;
    const HRESULT hr = s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
    return hr == S_OK && put == bytes.size() ? S_OK : E_FAIL;
}

// Reads from the current position, so callers seek to the start first unless the stream was just
// opened. The end shows as S_OK with a count of 0, not as an error, hence both conditions in the
// loop. The small buffer makes longer contents take several reads: the 12 bytes of "first stream"
// arrive as 7, 5 and then 0.
std::string ReadAll(IStream* s)
{
    std::string out;
    char buf[7];
    uint32_t got = 0;
    while (s->Read(buf, sizeof buf, &got) == S_OK && got != 0)
        out.append(buf, got);
    return out;
}

// The block has exactly the size of the text, with no terminator, and the tests later take
// GlobalSize as the text length. The caller owns the handle until it frees it or passes it on with
// a medium.
HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    return h;
}

// The caller owns the one reference returned and must release it, or the live object count in
// TearDown will not match. EXPECT_EQ is used because ASSERT_EQ returns without a value and so
// cannot stand in a function that returns a pointer.
IDataObject* NewTransferObject()
{
    IDataObject* data = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TransferObject, nullptr, CLSCTX_INPROC_SERVER, IID_IDataObject,
                               reinterpret_cast<void**>(&data)),
              S_OK);
    return data;
}

void SetHGlobal(IDataObject* data, CLIPFORMAT format, const std::string& bytes)
{
    FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = Block(bytes);
    // The final 1 hands the medium over to the data object, which is why the block is not freed
    // here. If the assertion fails, it leaves only this helper; the calling test goes on.
    ASSERT_EQ(data->SetData(&f, &m, 1), S_OK);
}

// Every test ends with nothing made here left alive.
class OleTest : public ::testing::Test {
protected:
    // Objects that are already alive before the test form the baseline, so TearDown compares
    // against this count and not against zero.
    void SetUp() override { live = test::LiveOleObjects(); }
    void TearDown() override
    {
        // The clipboard may still hold a reference to a data object. It has to be emptied before
        // the count, or that object would look like a leak.
        OleSetClipboard(nullptr);
        EXPECT_EQ(test::LiveOleObjects(), live);
    }
    int32_t live = 0;
};

TEST_F(OleTest, StorageKeepsNamedStreamsClassAndUserType)
{
    IStorage* st = nullptr;
    ASSERT_EQ(StgCreateDocfileInMemory(STGM_CREATE | STGM_READWRITE, &st), S_OK);
    IStream* a = nullptr;
    IStream* b = nullptr;
    ASSERT_EQ(st->CreateStream(u"LOADSAVE", STGM_CREATE | STGM_READWRITE, 0, 0, &a), S_OK);
    ASSERT_EQ(st->CreateStream(u"Other", STGM_READWRITE, 0, 0, &b), S_OK);
    ASSERT_EQ(WriteAll(a, "first stream"), S_OK);
    ASSERT_EQ(WriteAll(b, "second"), S_OK);
    // Both streams are closed before the names are opened again, so the bytes read back below come
    // from the storage and not from a stream that was kept open.
    a->Release();
    b->Release();
    const CLSID cls{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(WriteClassStg(st, cls), S_OK);
    ASSERT_EQ(WriteFmtUserTypeStg(st, 0xC001, u"VMDL"), S_OK);

    // Each name reads back its own bytes.
    IStream* again = nullptr;
    ASSERT_EQ(st->OpenStream(u"LOADSAVE", nullptr, STGM_READ, 0, &again), S_OK);
    EXPECT_EQ(ReadAll(again), "first stream");
    again->Release();
    ASSERT_EQ(st->OpenStream(u"Other", nullptr, STGM_READ, 0, &again), S_OK);
    EXPECT_EQ(ReadAll(again), "second");
    again->Release();
    CLSID read{};
    ASSERT_EQ(ReadClassStg(st, &read), S_OK);
    EXPECT_TRUE(read == cls);
    CLIPFORMAT format = 0;
    OLECHAR* type = nullptr;
    ASSERT_EQ(ReadFmtUserTypeStg(st, &format, &type), S_OK);
    EXPECT_EQ(format, 0xC001);
    EXPECT_EQ(std::u16string(type), u"VMDL");
    CoTaskMemFree(type);

    // A name in use is refused unless created over, which empties it.
    IStream* s = nullptr;
    EXPECT_EQ(st->CreateStream(u"Other", STGM_READWRITE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(s, nullptr);
    // STGM_CREATE is the difference from the refused call above: it replaces the "second" written
    // earlier, so the new stream reads back empty.
    ASSERT_EQ(st->CreateStream(u"Other", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
    EXPECT_EQ(ReadAll(s), "");
    s->Release();
    EXPECT_EQ(st->OpenStream(u"Missing", nullptr, STGM_READ, 0, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(st->OpenStream(u"", nullptr, STGM_READ, 0, &s), STG_E_INVALIDNAME);
    // Element names in a storage may have at most 31 characters, so 32 is the shortest name that
    // is too long. STGM_CREATE does not help against a bad name.
    EXPECT_EQ(st->CreateStream(U(std::string(32, 'x')).c_str(), STGM_CREATE, 0, 0, &s), STG_E_INVALIDNAME);
    st->Release();
}

TEST_F(OleTest, StreamSeeksWritesPastTheEndAndTruncates)
{
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
    ASSERT_EQ(WriteAll(s, "abcdef"), S_OK);
    uint64_t pos = 99;
    // Six bytes are in the stream, so two back from the end is position 4. The next seek would
    // land at 4 - 5 = -1, before the start, and is refused without moving.
    EXPECT_EQ(s->Seek(-2, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(s->Seek(-5, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(pos, 4u);  // left where it was
    EXPECT_EQ(s->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
    // A write past the end fills the gap with zeros.
    ASSERT_EQ(s->Seek(8, STREAM_SEEK_SET, nullptr), S_OK);
    // The end is at 6 and the write starts at 8, so bytes 6 and 7 become zeros and the size grows
    // to 9. The expected string below needs its explicit length, since a plain literal would stop
    // at the first zero.
    ASSERT_EQ(WriteAll(s, "Z"), S_OK);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadAll(s), std::string("abcdef\0\0Z", 9));
    ASSERT_EQ(s->SetSize(3), S_OK);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadAll(s), "abc");
    HGLOBAL copy = nullptr;
    // The handle is freed here and the stream is released afterwards, so the test counts on
    // getting a block separate from the one the stream owns.
    ASSERT_EQ(GetHGlobalFromStream(s, &copy), S_OK);
    EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(copy)), GlobalSize(copy)), "abc");
    GlobalFree(copy);
    s->Release();
}

TEST_F(OleTest, ShortAndCorruptedRecordsAreReadFaults)
{
    // The class read at the end of a stream, and user-type records cut or lying about lengths.
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
    ASSERT_EQ(WriteAll(s, "0123456789"), S_OK);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    CLSID c{};
    // A class id takes 16 bytes and only 10 are there. The failed read still uses them up, which
    // is why the next read finds itself at the end.
    EXPECT_EQ(ReadClassStm(s, &c), STG_E_READFAULT);
    char byte;
    // Starts at a value the read cannot leave by chance, so the 0 checked below must have been
    // written by the call.
    uint32_t got = 9;
    EXPECT_EQ(s->Read(&byte, 1, &got), S_OK);  // at the end: nothing, no error
    EXPECT_EQ(got, 0u);
    s->Release();

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The record is a two-byte format, low byte first (01 C0 is 0xC001), a four-byte length and
    // then the characters. The length counts characters of two bytes: in "characters cut" it says
    // 4, which needs 8 bytes, and only 4 follow. In the last case the length is 0xFFFFFFFF; adding
    // one for a terminator in 32 bits would wrap to 0, so a reader must check the length before it
    // computes a size from it.
    const Case cases[] = {
        {"empty", ""},
        {"format only", std::string("\x01\xC0", 2)},
        {"length cut", std::string("\x01\xC0\x04\x00", 4)},
        {"characters cut", std::string("\x01\xC0\x04\x00\x00\x00V\0M\0", 10)},
        {"huge length", std::string("\x01\xC0\xFF\xFF\xFF\x7F", 6)},
        {"length past 4 GB of characters", std::string("\x01\xC0\xFF\xFF\xFF\xFF\x41\x00", 8)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        IStorage* st = nullptr;
        ASSERT_EQ(StgCreateDocfileInMemory(STGM_CREATE, &st), S_OK);
        IStream* comp = nullptr;
        // ReadFmtUserTypeStg looks for its record in the stream of this name, whose first
        // character is the control code 1. Writing the raw bytes here lets the test feed it
        // records that WriteFmtUserTypeStg would not produce.
        ASSERT_EQ(st->CreateStream(u"\1CompObj", STGM_CREATE, 0, 0, &comp), S_OK);
        ASSERT_EQ(WriteAll(comp, k.bytes), S_OK);
        comp->Release();
        // A pointer that is not null beforehand, so the check below proves that a failed read
        // clears it and leaves the caller nothing to free.
        OLECHAR* type = reinterpret_cast<OLECHAR*>(1);
        CLIPFORMAT f = 0;
        EXPECT_EQ(ReadFmtUserTypeStg(st, &f, &type), STG_E_READFAULT);
        EXPECT_EQ(type, nullptr);
        st->Release();
    }

    // A storage without the record says so.
    IStorage* bare = nullptr;
    ASSERT_EQ(StgCreateDocfileInMemory(STGM_CREATE, &bare), S_OK);
    OLECHAR* type = nullptr;
    // The format pointer may be null when the caller does not want it. The answer differs from the
    // cases above: a missing record is "not found", a damaged one is a read fault.
    EXPECT_EQ(ReadFmtUserTypeStg(bare, nullptr, &type), STG_E_FILENOTFOUND);
    bare->Release();
}

TEST_F(OleTest, FileMonikerCarriesTheWholePath)
{
    // Longer than the old 260-character limit, so a cut would show.
    const std::u16string path = u"/home/user/" + U(std::string(400, 'g')) + u"/garden.rur";
    IMoniker* m = nullptr;
    ASSERT_EQ(CreateFileMoniker(path.c_str(), &m), S_OK);
    OLECHAR* name = nullptr;
    ASSERT_EQ(m->GetDisplayName(nullptr, nullptr, &name), S_OK);
    EXPECT_EQ(std::u16string(name), path);
    CoTaskMemFree(name);

    // Saved and loaded, it is the same moniker; a cut record is a read fault.
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
    // OleSaveToStream puts the class id in front of the object's own data. Reading it back with
    // ReadClassStm therefore comes first and leaves the stream where Load has to begin.
    ASSERT_EQ(OleSaveToStream(m, s), S_OK);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    CLSID cls{};
    ASSERT_EQ(ReadClassStm(s, &cls), S_OK);
    EXPECT_TRUE(cls == CLSID_FileMoniker);
    IMoniker* loaded = nullptr;
    ASSERT_EQ(CreateFileMoniker(u"", &loaded), S_OK);
    EXPECT_EQ(loaded->IsEqual(m), S_FALSE);
    ASSERT_EQ(loaded->Load(s), S_OK);
    EXPECT_EQ(loaded->IsEqual(m), S_OK);
    // Keeps the 16 bytes of the class id and 14 bytes of the moniker's record, far too few for the
    // 422-character name. The seek to 16 then skips the class id, as Load does not read it.
    ASSERT_EQ(s->SetSize(16 + 4 + 10), S_OK);
    ASSERT_EQ(s->Seek(16, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(loaded->Load(s), STG_E_READFAULT);
    EXPECT_EQ(loaded->IsEqual(m), S_OK);  // a failed load keeps the old name
    s->Release();
    loaded->Release();
    m->Release();
}

TEST_F(OleTest, RunningObjectTableHoldsWeakEntriesAndNotesRepeats)
{
    IRunningObjectTable* rot = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
    IMoniker* name = nullptr;
    IMoniker* same = nullptr;
    ASSERT_EQ(CreateFileMoniker(u"/tmp/a.rur", &name), S_OK);
    ASSERT_EQ(CreateFileMoniker(u"/tmp/a.rur", &same), S_OK);
    Probe weak, strong;

    uint32_t first = 0, second = 0;
    EXPECT_EQ(rot->Register(0, &weak, name, &first), S_OK);
    EXPECT_EQ(weak.refs, 1u);  // a weak entry holds no reference
    EXPECT_EQ(rot->IsRunning(same), S_OK);
    // The second registration uses a different moniker object with the same path, so the table
    // must compare names and not pointers. The result is a success code that only notes the
    // repeat: the entry is made and gets its own cookie.
    EXPECT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &strong, same, &second),
              MK_S_MONIKERALREADYREGISTERED);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    // One reference is the test's own, the other belongs to the table because of the keep-alive
    // flag.
    EXPECT_EQ(strong.refs, 2u);

    IUnknown* found = nullptr;
    ASSERT_EQ(rot->GetObject(same, &found), S_OK);
    EXPECT_EQ(found, &weak);  // the first registration answers
    found->Release();

    EXPECT_EQ(rot->Revoke(first), S_OK);
    EXPECT_EQ(rot->Revoke(first), E_INVALIDARG);
    EXPECT_EQ(rot->IsRunning(name), S_OK);  // the second entry still stands
    // Removes the object's entry without its cookie and gives back the reference the table held.
    // With the first entry already revoked, nothing is left under this name.
    EXPECT_EQ(CoDisconnectObject(&strong, 0), S_OK);
    EXPECT_EQ(strong.refs, 1u);
    EXPECT_EQ(rot->IsRunning(name), S_FALSE);
    EXPECT_EQ(rot->GetObject(name, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(found, nullptr);
    same->Release();
    name->Release();
}

TEST_F(OleTest, AdviseHoldersTellEverySinkUntilUnadvised)
{
    IOleAdviseHolder* holder = nullptr;
    ASSERT_EQ(CreateOleAdviseHolder(&holder), S_OK);
    RecordingSink one, two;
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(holder->Advise(&one, &c1), S_OK);
    ASSERT_EQ(holder->Advise(&two, &c2), S_OK);
    EXPECT_NE(c1, c2);
    EXPECT_EQ(one.refs, 2u);
    IMoniker* m = nullptr;
    ASSERT_EQ(CreateFileMoniker(u"/x.rur", &m), S_OK);
    holder->SendOnSave();
    holder->SendOnRename(m);
    // The first sink is taken out between the rename and the close, so "close" may appear only in
    // the second sink's log.
    ASSERT_EQ(holder->Unadvise(c1), S_OK);
    EXPECT_EQ(holder->Unadvise(c1), OLE_E_NOCONNECTION);
    holder->SendOnClose();
    EXPECT_EQ(one.log, (std::vector<std::string>{"save", "rename:path"}));
    EXPECT_EQ(two.log, (std::vector<std::string>{"save", "rename:path", "close"}));
    holder->Release();
    EXPECT_EQ(two.refs, 1u);  // the holder let its sinks go
    m->Release();

    // Data advises get the data object's rendering of their format, none with ADVF_NODATA,
    // and a once-only advise ends after its call.
    IDataAdviseHolder* data = nullptr;
    ASSERT_EQ(CreateDataAdviseHolder(&data), S_OK);
    // Holds "native" under the same format the advises ask for; the holder fetches that rendering
    // from the object when it notifies.
    IDataObject* object = NewTransferObject();
    SetHGlobal(object, 0xC000, "native");
    RecordingSink withData, noData, once;
    FORMATETC f{0xC000, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    uint32_t c = 0;
    ASSERT_EQ(data->Advise(object, &f, 0, &withData, &c), S_OK);
    ASSERT_EQ(data->Advise(object, &f, ADVF_NODATA, &noData, &c), S_OK);
    ASSERT_EQ(data->Advise(object, &f, ADVF_ONLYONCE, &once, &c), S_OK);
    data->SendOnDataChange(object, 0, 0);
    // The second send is what tells the three advises apart: the two standing ones log twice, the
    // once-only one stays at a single entry and has already lost its reference while the holder is
    // still alive.
    data->SendOnDataChange(object, 0, 0);
    EXPECT_EQ(withData.log, (std::vector<std::string>{"data:native/49152", "data:native/49152"}));
    EXPECT_EQ(noData.log, (std::vector<std::string>{"data/49152", "data/49152"}));
    EXPECT_EQ(once.log, (std::vector<std::string>{"data:native/49152"}));
    EXPECT_EQ(once.refs, 1u);
    data->Release();
    object->Release();
}

TEST_F(OleTest, TransferObjectServesBackWhatItWasGiven)
{
    IDataObject* data = NewTransferObject();
    ASSERT_NE(data, nullptr);
    SetHGlobal(data, 0xC000, "old");
    SetHGlobal(data, 0xC000, "native bytes");  // replaces (and frees) the first
    IStorage* st = nullptr;
    ASSERT_EQ(StgCreateDocfileInMemory(STGM_CREATE, &st), S_OK);
    FORMATETC sf{0xC001, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    STGMEDIUM sm{};
    sm.tymed = TYMED_ISTORAGE;
    sm.pstg = st;
    // The object takes over the test's only reference to the storage, so st is not released here
    // and serves below just for comparing pointers.
    ASSERT_EQ(data->SetData(&sf, &sm, 1), S_OK);

    struct Case {
        CLIPFORMAT format;
        uint32_t aspect;
        uint32_t tymed;
        HRESULT answer;
    };
    // The requested medium types are a set of bits, and one match is enough: a block is offered
    // for TYMED_HGLOBAL | TYMED_ISTREAM but not for TYMED_ISTREAM alone. The aspect must match as
    // well, as the icon case shows.
    const Case cases[] = {
        {0xC000, DVASPECT_CONTENT, TYMED_HGLOBAL, S_OK},
        {0xC000, DVASPECT_CONTENT, TYMED_HGLOBAL | TYMED_ISTREAM, S_OK},
        {0xC000, DVASPECT_CONTENT, TYMED_ISTREAM, DV_E_FORMATETC},
        {0xC000, DVASPECT_ICON, TYMED_HGLOBAL, DV_E_FORMATETC},
        {0xC001, DVASPECT_CONTENT, TYMED_ISTORAGE, S_OK},
        {CF_BITMAP, DVASPECT_CONTENT, TYMED_GDI, DV_E_FORMATETC},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.format);
        FORMATETC f{k.format, nullptr, k.aspect, -1, k.tymed};
        EXPECT_EQ(data->QueryGetData(&f), k.answer);
    }

    // Each GetData hands out a block of its own.
    FORMATETC f{0xC000, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM a{}, b{};
    ASSERT_EQ(data->GetData(&f, &a), S_OK);
    ASSERT_EQ(data->GetData(&f, &b), S_OK);
    EXPECT_NE(a.hGlobal, b.hGlobal);
    EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(a.hGlobal)), GlobalSize(a.hGlobal)), "native bytes");
    ReleaseStgMedium(&a);
    ReleaseStgMedium(&b);
    ASSERT_EQ(data->GetData(&sf, &a), S_OK);
    // Unlike a memory block, a storage is not copied: the same pointer comes back, and
    // ReleaseStgMedium drops the reference that came with it.
    EXPECT_EQ(a.pstg, st);
    ReleaseStgMedium(&a);

    // A medium only lent for the call is not kept.
    STGMEDIUM lent{};
    lent.tymed = TYMED_HGLOBAL;
    lent.hGlobal = Block("x");
    // With 0 as the last argument the caller keeps the medium. The object refuses such a call, and
    // the test still has to free the block itself.
    EXPECT_EQ(data->SetData(&f, &lent, 0), E_NOTIMPL);
    GlobalFree(lent.hGlobal);

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC list[4];
    uint32_t got = 0;
    // Four entries are asked for and two exist, so the answer is S_FALSE with a count of 2. The
    // format that was set twice is listed once.
    EXPECT_EQ(formats->Next(4, list, &got), S_FALSE);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(list[0].cfFormat, 0xC000);
    EXPECT_EQ(list[1].cfFormat, 0xC001);
    formats->Release();
    data->Release();
}

TEST_F(OleTest, ClassObjectsAreFoundOnceRegistered)
{
    class Factory final : public IClassFactory {
    public:
        HRESULT QueryInterface(REFIID iid, void** out) override
        {
            if (iid == IID_IUnknown || iid == IID_IClassFactory) {
                *out = static_cast<IClassFactory*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        uint32_t AddRef() override { return ++refs; }
        uint32_t Release() override { return --refs; }
        // Hands out the one embedded Probe each time instead of making a new object, so the test
        // can compare the address and count the references.
        HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override { return made.QueryInterface(iid, out); }
        HRESULT LockServer(int32_t) override { return S_OK; }
        uint32_t refs = 1;
        Probe made;
    } factory;
    const CLSID cls{0xABCDEF01, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    uint32_t cookie = 0, again = 0;
    ASSERT_EQ(CoRegisterClassObject(cls, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie), S_OK);
    EXPECT_EQ(factory.refs, 2u);
    // A class that is already registered cannot be registered again, and the refused call leaves
    // the cookie at 0 and takes no further reference on the factory.
    EXPECT_EQ(CoRegisterClassObject(cls, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &again), CO_E_OBJISREG);
    EXPECT_EQ(again, 0u);
    ASSERT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, &factory.made);
    factory.made.Release();
    EXPECT_EQ(factory.refs, 2u);  // the lookup's reference was given back
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1u);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

// ---- With the headless window system ----------------------------------------------------------
class OleWindowTest : public plat::testing::WindowTest {
protected:
    void SetUp() override
    {
        // Counted before the window system starts and checked after it has stopped, so objects it
        // makes and forgets would show up too.
        live = test::LiveOleObjects();
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        OleSetClipboard(nullptr);
        WindowTest::TearDown();
        EXPECT_EQ(test::LiveOleObjects(), live);
    }
    // A 3 x 2 section: red, green, blue over white, black, grey.
    static HBITMAP Picture()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 3;
        // A negative height means the first row in memory is the top one, so the pixels below can
        // be listed as they are seen.
        info.bmiHeader.biHeight = -2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
        const uint32_t px[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
        // At 32 bits per pixel the rows need no padding, so 3 x 2 x 4 = 24 bytes can be copied in
        // one piece.
        std::memcpy(bits, px, sizeof px);
        return b;
    }
    int32_t live = 0;
};

TEST_F(OleWindowTest, ClipboardKeepsTheObjectAndHandsItsBitmapToTheDesktopAsPng)
{
    EXPECT_TRUE(test::DesktopClipboardPng().empty());
    IDataObject* data = NewTransferObject();
    SetHGlobal(data, 0xC000, "native");
    HBITMAP picture = Picture();
    // Encoded while the test still owns the bitmap; SetData below gives it away.
    const std::vector<uint8_t> expected = EncodeBitmapPng(picture);
    ASSERT_GT(expected.size(), 24u);
    EXPECT_EQ(std::memcmp(expected.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // A PNG starts with 8 signature bytes, then the header chunk's 4-byte length and 4-byte name.
    // The width fills bytes 16 to 19 and the height 20 to 23, high byte first, so small values sit
    // in bytes 19 and 23. The size check above keeps these indexes in range.
    EXPECT_EQ(expected[19], 3);  // width
    EXPECT_EQ(expected[23], 2);  // height
    FORMATETC bf{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM bm{};
    bm.tymed = TYMED_GDI;
    bm.hBitmap = picture;
    ASSERT_EQ(data->SetData(&bf, &bm, 1), S_OK);

    ASSERT_EQ(OleSetClipboard(data), S_OK);
    EXPECT_EQ(test::DesktopClipboardPng(), expected);
    EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
    IDataObject* got = nullptr;
    ASSERT_EQ(OleGetClipboard(&got), S_OK);
    EXPECT_EQ(got, data);
    got->Release();

    // Flushed, the clipboard lets the object go and still offers what it offered.
    data->Release();
    // The test has just given up its own reference, so the clipboard's is the last one. Flushing
    // then destroys the object and makes a copy, which leaves the count unchanged.
    const int32_t withObject = test::LiveOleObjects();
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(test::LiveOleObjects(), withObject);  // one object gone, its copy made
    ASSERT_EQ(OleGetClipboard(&got), S_OK);
    EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
    FORMATETC nf{0xC000, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(got->GetData(&nf, &m), S_OK);
    EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal)), "native");
    ReleaseStgMedium(&m);
    ASSERT_EQ(got->GetData(&bf, &m), S_OK);
    EXPECT_EQ(EncodeBitmapPng(m.hBitmap), expected);
    ReleaseStgMedium(&m);
    got->Release();

    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(OleGetClipboard(&got), E_FAIL);
    EXPECT_EQ(got, nullptr);
}

// The drop source of the program's panes: Escape cancels, letting go of the left button drops.
class PaneDropSource final : public IDropSource {
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    // Escape is tested before the button, so a drag with both Escape pressed and the button up is
    // cancelled, not dropped.
    HRESULT QueryContinueDrag(int32_t escape, uint32_t keys) override
    {
        ++asked;
        if (escape != 0) return DRAGDROP_S_CANCEL;
        if ((keys & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT GiveFeedback(uint32_t) override
    {
        ++feedback;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    uint32_t refs = 1;
    int asked = 0;
    int feedback = 0;
};

TEST_F(OleWindowTest, DragLoopEndsOnEscapeOrReleaseAndDropsNothing)
{
    HWND w = MakeTopLevel("target", {50, 50, 350, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetActiveWindow(w);
    RunUntilIdle();
    const Point start = ClientPointOnScreen(w, {20, 30});
    const Point later = ClientPointOnScreen(w, {120, 90});
    struct Case {
        const char* what;
        bool escape;
        HRESULT answer;
    };
    for (const Case k : {Case{"escape", true, DRAGDROP_S_CANCEL}, Case{"release", false, DRAGDROP_S_DROP}}) {
        SCOPED_TRACE(k.what);
        MouseMoveTo(start);
        MouseDown(start);
        RunUntilIdle();
        // A negative key state means the button is down. The drop source would otherwise report a
        // drop at once and the loop would prove nothing.
        ASSERT_LT(GetKeyState(VK_LBUTTON), 0);
        IDataObject* data = NewTransferObject();
        PaneDropSource source;
        // The pointer moves over the window during the drag and then ends it.
        MouseMoveTo(later);
        // DoDragDrop does not return until the drag is over, so the input that ends it has to be
        // queued beforehand.
        if (k.escape) {
            KeyDown(VK_ESCAPE);
            KeyUp(VK_ESCAPE);
        } else {
            MouseUp(later);
        }
        // Clears what the window logged for the mouse press, so the checks below see only messages
        // that arrived during the drag.
        g_log.clear();
        uint32_t effect = 99;
        // The release case still answers DRAGDROP_S_DROP although nothing takes the data; the
        // effect, set to NONE from 99, is what tells the caller so.
        EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect), k.answer);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        EXPECT_GE(source.asked, 1);
        EXPECT_EQ(source.refs, 1u);
        // The window saw none of the drag's input.
        for (const Logged& l : g_log) {
            EXPECT_FALSE(l.message >= WM_MOUSEFIRST && l.message <= WM_MOUSELAST) << MessageName(l.message);
            EXPECT_FALSE(l.message >= WM_KEYFIRST && l.message <= WM_KEYLAST) << MessageName(l.message);
        }
        data->Release();
        // After Escape the button is still held down. It is let go here so the next round starts
        // with the button up.
        if (k.escape) {
            MouseUp(later);
            RunUntilIdle();
        }
    }
}

TEST_F(OleWindowTest, QuitEndsTheDragLoopAndIsPostedAgain)
{
    HWND w = MakeTopLevel("target", {50, 50, 350, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetActiveWindow(w);
    const Point start = ClientPointOnScreen(w, {20, 30});
    MouseMoveTo(start);
    MouseDown(start);
    RunUntilIdle();
    IDataObject* data = NewTransferObject();
    PaneDropSource source;
    MouseMoveTo(ClientPointOnScreen(w, {40, 50}));
    // No Escape or button release is queued, so the quit message is what has to end the loop.
    PostQuitMessage(7);
    uint32_t effect = 99;
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    MSG m;
    // The drag loop took the quit message out of the queue to stop, so it must post it again with
    // the same exit code. Otherwise the program's outer message loop would never learn that it
    // should end.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    data->Release();
    MouseUp(start);
    RunUntilIdle();
}

}  // namespace
}  // namespace plat

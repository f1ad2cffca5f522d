// The file stream over an OLE stream, a design written into storages, the running-object
// registration, and the transfer data object that Edit > OLE Copy puts on the clipboard.
#include "files/ole_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_window.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "editors/design_document.h"
#include "files/doc_commands.h"
#include "files/frame_menus.h"
#include "files/ole_services.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/v_menu.h"
#include "framework/framework_hooks.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/metrics.h"
#include "plat/msgbox.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "tests/document/document_frames.h"
#include "tests/files/design_documents.h"

namespace {

namespace fs = std::filesystem;
using plat::HRESULT;
using plat::S_OK;

// The bytes of a stream made by CreateStreamOnHGlobal.
std::vector<uint8_t> StreamBytes(plat::IStream* stream)
{
    plat::HGLOBAL block = nullptr;
    // A failed call or a null block gives an empty vector, so a comparison with real bytes fails
    // in the calling test and no null block reaches GlobalLock.
    if (plat::GetHGlobalFromStream(stream, &block) != S_OK || block == nullptr)
        return {};
    const auto* p = static_cast<const uint8_t*>(plat::GlobalLock(block));
    std::vector<uint8_t> bytes(p, p + plat::GlobalSize(block));
    plat::GlobalUnlock(block);
    plat::GlobalFree(block);
    return bytes;
}

// Copies a block out and leaves it with its owner: the block is unlocked but not freed, because
// callers get it inside a medium and release it there with ReleaseStgMedium. A block that cannot
// be locked gives an empty vector, which the size checks of the callers then catch.
std::vector<uint8_t> BlockBytes(plat::HGLOBAL block)
{
    const auto* p = static_cast<const uint8_t*>(plat::GlobalLock(block));
    if (p == nullptr)
        return {};
    std::vector<uint8_t> bytes(p, p + plat::GlobalSize(block));
    plat::GlobalUnlock(block);
    return bytes;
}

// Makes a stream that holds a copy of the given bytes. The caller owns the one reference and must
// release it, or the count of live OLE objects taken by the fixtures will not come back to its
// baseline.
plat::IStream* StreamOf(const std::vector<uint8_t>& bytes)
{
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(plat::GlobalLock(block), bytes.data(), bytes.size());
    plat::GlobalUnlock(block);
    plat::IStream* stream = nullptr;
    EXPECT_EQ(plat::CreateStreamOnHGlobal(block, 1, &stream), S_OK);
    plat::GlobalFree(block);
    return stream;
}

// Puts four bytes together with the lowest first, so 3E 00 00 00 gives 62. There is no bounds
// check: callers assert the size of the block before they read fields from it.
uint32_t Little32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// Reads UTF-16 with the low byte first, up to a zero unit or until fewer than two bytes are left.
// An offset past the end gives an empty string. Because the end of the data also stops it, a
// result alone does not prove that a terminating zero was there.
std::u16string Utf16At(const std::vector<uint8_t>& b, size_t at)
{
    std::u16string s;
    for (; at + 1 < b.size(); at += 2) {
        const auto c = static_cast<char16_t>(b[at] | b[at + 1] << 8);
        if (c == 0)
            break;
        s.push_back(c);
    }
    return s;
}

// The chunks inside a document's 'FORM': tag and bytes (a malformed list ends early).
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& form)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    // The first 12 bytes are the FORM tag, its length and the four-character type, so the list
    // begins behind them. The condition asks for a whole 8-byte chunk header, which also keeps the
    // subtraction in the length check from wrapping below zero.
    for (size_t at = 12; at + 8 <= form.size();) {
        // Chunk lengths are stored with the highest byte first, unlike the descriptor fields that
        // Little32 reads.
        const size_t length = size_t{form[at + 4]} << 24 | size_t{form[at + 5]} << 16 | size_t{form[at + 6]} << 8 |
                              form[at + 7];
        if (length > form.size() - at - 8)
            break;
        chunks.emplace_back(std::string(form.begin() + static_cast<std::ptrdiff_t>(at),
                                        form.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                            std::vector<uint8_t>(form.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                 form.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)));
        // Chunks begin at even distances from one another, so an odd length is followed by one
        // filler byte that the length does not count: 5 bytes of data move the position by 8 + 5 +
        // 1 = 14.
        at += 8 + length + (length & 1);
    }
    return chunks;
}

// A little document of chunks and typed values, written through any stream.
int32_t WriteSample(V_Stream& s, int32_t bulk)
{
    uint32_t word = 0x01020304;
    uint16_t half = 0xBEEF;
    // A counted string: the first byte is the number of characters that follow, here 5.
    uint8_t name[6] = {5, 'h', 'e', 'd', 'g', 'e'};
    std::vector<uint8_t> big(static_cast<size_t>(bulk), 0x5A);
    // Each step runs only while r is still 0, so the first error code is kept and returned and
    // nothing is written after it. The order is the layout that the reading side has to follow:
    // the word, NAME, the loose 16-bit value between the chunks, then BULK.
    int32_t r = s.BeginChunk(FourCC("FORM"));
    r = r != 0 ? r : s.ReadWriteValue(&word, kValueBig32);
    r = r != 0 ? r : s.BeginChunk(FourCC("NAME"));
    r = r != 0 ? r : s.ReadWriteValue(name, kValueString);
    r = r != 0 ? r : s.EndChunk();
    r = r != 0 ? r : s.ReadWriteValue(&half, kValueLittle16);
    r = r != 0 ? r : s.BeginChunk(FourCC("BULK"));
    // With bulk 0 the vector is empty, so the write is left out and BULK becomes a chunk of length
    // 0.
    r = r != 0 ? r : (bulk > 0 ? s.ReadWrite(big.data(), bulk) : 0);
    r = r != 0 ? r : s.EndChunk();
    // This second EndChunk closes FORM; the one before it closed BULK. Chunks nest, so they are
    // closed in the reverse of the order they were begun.
    r = r != 0 ? r : s.EndChunk();
    return r;
}

// ---- The storage stream --------------------------------------------------------------------

class StorageStreamTest : public ::testing::Test {
protected:
    // The count is taken before a test makes any stream, so a missing Release in the test or in
    // the class under test shows as a difference in TearDown.
    void SetUp() override { baseline = plat::test::LiveOleObjects(); }
    void TearDown() override { EXPECT_EQ(plat::test::LiveOleObjects(), baseline) << "every OLE object went away"; }
    int32_t baseline = 0;
};

// The memory stream serves as the reference: the same sample goes through both kinds of stream and
// the bytes must be equal. The stored bytes are then read back step by step in the order
// WriteSample wrote them.
TEST_F(StorageStreamTest, WritesTheBytesTheMemoryStreamWritesAndReadsThemBack)
{
    // Small chunks go through the write-behind window, a large one straight through.
    for (const int32_t bulk : {0, 7, 200000}) {
        SCOPED_TRACE(bulk);
        V_Stream memory(kStreamWriting);
        ASSERT_EQ(WriteSample(memory, bulk), 0);
        int32_t length = 0;
        (void)memory.GetLength(&length);
        std::vector<uint8_t> expected(static_cast<size_t>(length));
        (void)memory.SetMode(kStreamReading);
        ASSERT_EQ(memory.ReadWriteAt(expected.data(), length, 0), 0);

        plat::IStream* stream = StreamOf({});
        {
            // The writer lives in its own block, so it is closed and destroyed before the bytes
            // are compared and before a reader is attached to the same stream.
            V_StorageStream out;
            ASSERT_EQ(out.Init(stream, kStorageStreamWrite), 0);
            EXPECT_EQ(out.Mode(), kStreamWriting);
            EXPECT_EQ(WriteSample(out, bulk), 0);
            EXPECT_EQ(out.Close(), 0);
        }
        EXPECT_EQ(StreamBytes(stream), expected);

        V_StorageStream in;
        ASSERT_EQ(in.Init(stream, kStorageStreamRead), 0);
        EXPECT_EQ(in.Mode(), kStreamReading);
        ASSERT_EQ(in.ReadChunkHeader(), FourCC("FORM"));
        uint32_t word = 0;
        ASSERT_EQ(in.ReadWriteValue(&word, kValueBig32), 0);
        EXPECT_EQ(word, 0x01020304u);
        ASSERT_EQ(in.ReadChunkHeader(), FourCC("NAME"));
        // The count is a single byte, so a string takes at most 1 + 255 bytes and this buffer
        // holds any length that could be read.
        uint8_t name[256] = {};
        ASSERT_EQ(in.ReadWriteValue(name, kValueString), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "hedge");
        ASSERT_EQ(in.EndChunk(), 0);
        uint16_t half = 0;
        ASSERT_EQ(in.ReadWriteValue(&half, kValueLittle16), 0);
        EXPECT_EQ(half, 0xBEEF);
        ASSERT_EQ(in.ReadChunkHeader(), FourCC("BULK"));
        // The bulk data is not read at all. The EndChunk that follows has to step over what is
        // left, which the clean end of FORM just below confirms for 0, 7 and 200000 bytes.
        EXPECT_EQ(in.ChunkBytesLeft(), bulk);
        ASSERT_EQ(in.EndChunk(), 0);
        // A tag of 0 can mean the end of the enclosing chunk or a failure; ChunkError tells the
        // two apart, and here it has to be 0.
        EXPECT_EQ(in.ReadChunkHeader(), 0u);
        EXPECT_EQ(in.ChunkError(), 0);
        ASSERT_EQ(in.EndChunk(), 0);
        EXPECT_EQ(in.Close(), 0);
        stream->Release();
    }
}

// The stream starts with 300 bytes and receives 4. Had the old length been kept, 296 bytes of 0xEE
// would follow the new ones. The value 0x41424344 written with its highest byte first reads as the
// letters A, B, C, D.
TEST_F(StorageStreamTest, WritingReplacesALongerOlderContent)
{
    plat::IStream* stream = StreamOf(std::vector<uint8_t>(300, 0xEE));
    V_StorageStream out;
    ASSERT_EQ(out.Init(stream, kStorageStreamWrite), 0);
    uint32_t word = 0x41424344;
    ASSERT_EQ(out.ReadWriteValue(&word, kValueBig32), 0);
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{'A', 'B', 'C', 'D'})) << "no tail of the older bytes";
    stream->Release();
}

// The damaged inputs are all made from one good sample, written through the memory stream.
// Truncated ones test running out of data; the last two leave the data whole and spoil just the
// length of the outer FORM.
TEST_F(StorageStreamTest, HostileBytesEndTheReadWithAnError)
{
    V_Stream memory(kStreamWriting);
    ASSERT_EQ(WriteSample(memory, 40), 0);
    int32_t length = 0;
    (void)memory.GetLength(&length);
    std::vector<uint8_t> whole(static_cast<size_t>(length));
    (void)memory.SetMode(kStreamReading);
    ASSERT_EQ(memory.ReadWriteAt(whole.data(), length, 0), 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"half a header", std::vector<uint8_t>(whole.begin(), whole.begin() + 5)},
        {"cut inside the data", std::vector<uint8_t>(whole.begin(), whole.end() - 11)},
        {"a length past the end", whole},
        {"a negative length", whole},
    };
    // Bytes 4 to 7 hold the FORM length with the highest byte first. Setting the lowest one to
    // 0x7F makes the form claim 127 bytes, more than follow its header.
    cases[3].bytes[7] = 0x7F;
    // The highest length byte becomes 0xFF, which sets the sign bit, so the length is negative
    // when taken as a signed 32-bit number.
    cases[4].bytes[4] = 0xFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::IStream* stream = StreamOf(c.bytes);
        V_StorageStream in;
        ASSERT_EQ(in.Init(stream, kStorageStreamRead), 0);
        // Reading the whole sample back must fail somewhere, and nothing may be read
        // beyond the bytes there are.
        const uint32_t tag = in.ReadChunkHeader();
        // Which step refuses depends on the damage, so the test accepts a failure at the header,
        // at the word or at the long read, and asks just that one of them happens.
        bool failed = tag != FourCC("FORM");
        if (!failed) {
            uint32_t word = 0;
            failed = in.ReadWriteValue(&word, kValueBig32) != 0;
            std::vector<uint8_t> rest(static_cast<size_t>(whole.size()));
            // The header and the word took 12 bytes, so in an undamaged sample this request would
            // end exactly at the last byte. With 11 bytes cut off it asks for 11 more than there
            // are.
            failed = failed || in.ReadWrite(rest.data(), static_cast<int32_t>(whole.size()) - 12) != 0;
        }
        EXPECT_TRUE(failed);
        EXPECT_LE(in.Position(), static_cast<int32_t>(c.bytes.size()));
        (void)in.Close();
        stream->Release();
    }
}

// Covers the order of calls the class requires: Init, then reading or writing, then Close. Outside
// an open stream, transfers and SetPosition answer kFileNotOpen, and a refused Init leaves nothing
// open, which is why the first Close gives -1. The same object can still be given a good stream
// afterwards.
TEST_F(StorageStreamTest, RefusesWhatItCannotWorkOn)
{
    plat::IStream* stream = StreamOf({1, 2, 3});
    V_StorageStream s;
    EXPECT_EQ(s.Init(nullptr, kStorageStreamRead), -1);
    EXPECT_EQ(s.Init(stream, 3), -1);
    EXPECT_EQ(s.Close(), -1) << "nothing was open";
    uint8_t b[3] = {};
    EXPECT_EQ(s.ReadWrite(b, 3), kFileNotOpen);
    ASSERT_EQ(s.Init(stream, kStorageStreamRead), 0);
    EXPECT_EQ(s.ReadWrite(b, 3), 0);
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(s.SetPosition(0), kFileNotOpen);
    EXPECT_EQ(s.ReadWrite(b, 1), kFileNotOpen);
    stream->Release();
}

// A stream over another that refuses to write beyond `room` bytes, as a full disk would.
class FullStream final : public plat::IStream {
public:
    // The inner stream is borrowed: no reference is taken here, so the test has to keep it alive
    // while this object is in use and release it itself.
    FullStream(plat::IStream* inner, uint64_t room) : inner(inner), room(room) {}
    HRESULT QueryInterface(plat::REFIID, void** out) override
    {
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    // The object lives on the stack, so Release just counts and does not delete. The count begins
    // at 1 for the test itself, and a return to 1 shows that whatever the user of the stream took
    // was given back.
    uint32_t Release() override { return --references; }
    HRESULT Read(void* b, uint32_t n, uint32_t* got) override { return inner->Read(b, n, got); }
    HRESULT Write(const void* b, uint32_t n, uint32_t* put) override
    {
        uint64_t at = 0;
        (void)inner->Seek(0, plat::STREAM_SEEK_CUR, &at);
        // The limit applies to where a write would end, not to the total written, so going back to
        // overwrite earlier bytes is still allowed. With room for 20, eight bytes at position 12
        // fit and nine are refused. A refused write stores nothing, not even the part that would
        // fit.
        if (at + n > room) {
            if (put != nullptr)
                *put = 0;
            return plat::STG_E_WRITEFAULT;
        }
        return inner->Write(b, n, put);
    }
    HRESULT Seek(int64_t m, uint32_t o, uint64_t* p) override { return inner->Seek(m, o, p); }
    HRESULT SetSize(uint64_t n) override { return inner->SetSize(n); }
    HRESULT CopyTo(plat::IStream*, uint64_t, uint64_t*, uint64_t*) override { return plat::E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return plat::E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return plat::E_NOTIMPL; }
    HRESULT Stat(plat::STATSTG* out, uint32_t flags) override { return inner->Stat(out, flags); }
    HRESULT Clone(plat::IStream** out) override
    {
        *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::IStream* inner;
    uint64_t room;
    uint32_t references = 1;
};

TEST_F(StorageStreamTest, AWriteTheStreamRefusesIsReportedAtClose)
{
    // Refused in the first small write (it waits in the window until Close) and in a
    // large one that goes through at once.
    for (const int32_t bulk : {7, 200000}) {
        SCOPED_TRACE(bulk);
        plat::IStream* inner = StreamOf({});
        FullStream full(inner, 20);
        V_StorageStream out;
        ASSERT_EQ(out.Init(&full, kStorageStreamWrite), 0);
        const int32_t written = WriteSample(out, bulk);
        const int32_t closed = out.Close();
        EXPECT_TRUE(written != 0 || closed != 0) << "the lost bytes are not taken for a success";
        // Close has to report the loss in both cases, even if WriteSample has already returned an
        // error, so a caller that checks just the result of Close still learns of it.
        EXPECT_EQ(closed, -1);
        EXPECT_EQ(full.references, 1u) << "the stream was let go";
        // This comes after Close, because the writer reaches the inner stream through the
        // FullStream until then.
        inner->Release();
    }
}

// ---- Documents, the running object table and the transfer object ------------------------------

std::vector<std::string> g_alerts;

// Fixture for tests that need real documents and frames. InstallHooks and RemoveHooks set and
// clear global hooks, and Started makes the clipboard formats known before any test looks them up
// by name. The members below build a design, save it and name it.
class OleTransferTest : public document_frames::DocumentFramesTest {
protected:
    OleTransferTest() : DocumentFramesTest("yd_oletransfer_") {}

    void InstallHooks() override
    {
        g_alerts.clear();
        gInitPolygonPipelineHook = &InitPolygonPipeline;
        gExitPolygonPipelineHook = &ExitPolygonPipeline;
        // Alerts and message boxes are collected in g_alerts, whichever of the two ways they come;
        // each box is answered with 1.
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_alerts.emplace_back(text);
            return 1;
        });
    }
    void Started() override
    {
        ASSERT_NO_FATAL_FAILURE(design_documents::Start());
        InstallFrameMenuHooks();
        RegisterOleClipboardFormats();
        // Taken last, so objects that starting the application leaves alive are part of the
        // baseline and are not mistaken for leaks.
        baseline = plat::test::LiveOleObjects();
    }
    void TearDown() override
    {
        // The clipboard holds a reference to the last data object copied. It has to be emptied
        // first, and the documents closed after it, before the count of live objects can be back
        // at the baseline.
        plat::OleSetClipboard(nullptr);
        DocumentFramesTest::TearDown();
        EXPECT_EQ(plat::test::LiveOleObjects(), baseline) << "every OLE object went away";
    }
    void RemoveHooks() override
    {
        // The menu test leaves this set to 1, and as a global it would carry over into the next
        // test.
        gOleAvailable = 0;
        plat::test::SetMessageBoxObserver(nullptr);
        gInitPolygonPipelineHook = nullptr;
        gExitPolygonPipelineHook = nullptr;
        gMakeDesignDocumentHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }
    // A new design with a bed in it, its Top View in front.
    V_DesignDocWindow* NewDesign()
    {
        // The new document is looked up as the last entry of the document list. A null result
        // means that it is no design window or has no model, so each test checks the pointer
        // before using it.
        EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        auto* frame = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1));
        if (frame == nullptr || frame->Model() == nullptr)
            return nullptr;
        // The bed gives the views something to draw; the bitmap test depends on this when it
        // demands pixels that differ from the background.
        document_frames::AddBox(*frame->Model(), 1);
        auto* design = dynamic_cast<V_DesignDocument*>(frame->Model());
        V_Controller* top = design != nullptr ? design->FindView(kKindDesignWindow) : nullptr;
        // Activating the view makes it the one a copy takes its picture from. If the view or its
        // window does not exist, the activation is skipped and the frame is returned all the same.
        if (top != nullptr && top->GetWindow(kKindDesignWindow) != nullptr)
            (void)design->ViewEvent(top->GetWindow(kKindDesignWindow), kViewActivated);
        return frame;
    }
    // The document's bytes as saving writes them into its file.
    std::vector<uint8_t> FileBytes(V_DesignDocWindow* frame)
    {
        const fs::path path = folder / "saved.rur";
        V_FileStream file;
        EXPECT_EQ(file.InitFromPath(path.string()), 0);
        (void)file.SetDialog(2, "Save");
        EXPECT_EQ(file.Open(), 0);
        EXPECT_EQ(frame->Model()->Serialize(file), 0);
        // The file is closed before it is read back, so buffered bytes have reached it.
        EXPECT_EQ(file.CloseFile(), 0);
        return document_frames::Slurp(path);
    }
    // What the saved document's frame carries: the file moniker of its path.
    void NameFrame(V_DesignDocWindow* frame, const std::u16string& path)
    {
        // The moniker's reference goes to the frame, and tests do not release it themselves; the
        // object count in TearDown shows that it is let go with the frame.
        ASSERT_EQ(plat::CreateFileMoniker(path.c_str(), &frame->oleMoniker), S_OK);
    }
    // Builds a request for a format registered by name; the predefined ones such as CF_BITMAP have
    // fixed ids and are written out where they are used. The index -1 asks for the whole of the
    // data.
    static plat::FORMATETC Format(const char* name, uint32_t tymed)
    {
        return plat::FORMATETC{static_cast<plat::CLIPFORMAT>(ClipboardFormatId(name)), nullptr,
                               plat::DVASPECT_CONTENT, -1, tymed};
    }
    int32_t baseline = 0;
};

TEST_F(OleTransferTest, TheDocumentGoesIntoLoadsaveAsIntoItsFile)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    const std::vector<uint8_t> file = FileBytes(frame);
    ASSERT_GT(file.size(), 12u);
    // The type follows the FORM tag and its length, so it stands in bytes 8 to 11.
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "VMDL");

    plat::IStorage* storage = nullptr;
    ASSERT_EQ(plat::StgCreateDocfileInMemory(plat::STGM_CREATE | plat::STGM_READWRITE, &storage), S_OK);
    // Twice: the second write replaces the first whole.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(WriteDocumentToStorage(storage, frame), 1);
        plat::IStream* stream = nullptr;
        ASSERT_EQ(storage->OpenStream(kDocumentStreamName, nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0,
                                      &stream),
                  S_OK);
        EXPECT_EQ(StreamBytes(stream), file);
        // The stream was opened for exclusive use, so it has to be released before the next round
        // writes the stream of the same name again.
        stream->Release();
    }
    storage->Release();

    // The two functions report failure differently: the storage one returns a negative value,
    // while the stream one returns 0. A test of the result for non-zero would take the storage
    // error for a success.
    EXPECT_LT(WriteDocumentToStorage(nullptr, frame), 0);
    EXPECT_EQ(WriteDocumentToStream(nullptr, frame), 0);
    // The stream handed over is released whatever happens.
    EXPECT_EQ(WriteDocumentToStream(StreamOf({}), nullptr), 0);
}

TEST_F(OleTransferTest, ADamagedLoadsaveStreamFailsToReadWithoutHarm)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    const std::vector<uint8_t> file = FileBytes(frame);
    ASSERT_GT(file.size(), 64u);
    std::vector<std::vector<uint8_t>> damaged;
    // The cuts leave nothing at all, part of the first tag, the bare 12-byte head without a chunk,
    // half the document, and the whole document short of its last byte.
    for (const size_t keep : {size_t{0}, size_t{3}, size_t{12}, file.size() / 2, file.size() - 1})
        damaged.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
    damaged.push_back(file);
    damaged.back()[7] = 0x7F;  // the form claims far more than there is
    damaged.push_back(file);
    damaged.back()[20] ^= 0xFF;  // a chunk inside claims a negative or huge length
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        // Each damaged input is read into a fresh document, so what one failed read leaves behind
        // cannot influence the next.
        ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        auto* other = dynamic_cast<V_DocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1));
        ASSERT_NE(other, nullptr);
        plat::IStream* stream = StreamOf(damaged[i]);
        V_StorageStream in;
        ASSERT_EQ(in.Init(stream, kStorageStreamRead), 0);
        EXPECT_NE(other->Model()->Serialize(in), 0);
        (void)in.Close();
        stream->Release();
        other->Destroy();
        other->Free();
    }
}

// Follows one name through the table: registered, registered again for another object, and
// withdrawn. The cookie variable is the state that links the calls, as RegisterRunningObject reads
// the old registration from it and stores the new one in it.
TEST_F(OleTransferTest, TheRunningObjectTableKeepsOneRegistrationPerFrame)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    NameFrame(frame, (folder / "GARDEN.RUR").u16string());
    plat::IStorage* first = nullptr;
    plat::IStorage* second = nullptr;
    ASSERT_EQ(plat::StgCreateDocfileInMemory(0, &first), S_OK);
    ASSERT_EQ(plat::StgCreateDocfileInMemory(0, &second), S_OK);
    plat::IRunningObjectTable* table = nullptr;
    ASSERT_EQ(plat::GetRunningObjectTable(0, &table), S_OK);

    uint32_t cookie = 0;
    EXPECT_EQ(RegisterRunningObject(first, frame->oleMoniker, 0, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // Kept aside because the next call overwrites cookie. That call answers that the moniker was
    // already registered, a success code, so the older entry was still in the table when the new
    // one was added.
    const uint32_t older = cookie;
    // The same name registered again: the older registration is withdrawn.
    EXPECT_EQ(RegisterRunningObject(second, frame->oleMoniker, 0, &cookie), plat::MK_S_MONIKERALREADYREGISTERED);
    EXPECT_NE(cookie, older);
    EXPECT_EQ(table->Revoke(older), plat::E_INVALIDARG) << "the older cookie is gone already";
    plat::IUnknown* running = nullptr;
    // GetObject hands out a reference of its own, so the pointer is released after the comparison.
    // Getting the second storage proves that the name now leads to the newer object.
    ASSERT_EQ(table->GetObject(frame->oleMoniker, &running), S_OK);
    EXPECT_EQ(running, static_cast<plat::IUnknown*>(second));
    running->Release();

    RevokeRunningObject(&cookie);
    // Withdrawing also sets the cookie to 0, which is what makes a second call with the same
    // variable do nothing.
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(table->IsRunning(frame->oleMoniker), plat::S_FALSE);
    RevokeRunningObject(&cookie);  // nothing to withdraw
    RevokeRunningObject(nullptr);
    EXPECT_EQ(RegisterRunningObject(nullptr, frame->oleMoniker, 0, &cookie), plat::E_INVALIDARG);
    EXPECT_EQ(cookie, 0u);
    table->Release();
    first->Release();
    second->Release();
}

TEST_F(OleTransferTest, ACopyOfANeverSavedDesignOffersNoLinkFormats)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    const std::vector<uint8_t> file = FileBytes(frame);
    // No frame is passed: the copy is made from the document frame in front, which is the design
    // just opened.
    plat::IDataObject* data = MakeTransferDataObject();
    ASSERT_NE(data, nullptr);

    // Each format is asked for with the medium it is delivered on. The two link formats are
    // refused because the frame has no moniker; the metafile is refused as well, and that does not
    // depend on a name.
    struct Case {
        plat::FORMATETC format;
        HRESULT answer;
    } cases[] = {
        {Format("VMDL", plat::TYMED_HGLOBAL), S_OK},
        {Format("Embed Source", plat::TYMED_ISTORAGE), S_OK},
        {Format("Object Descriptor", plat::TYMED_HGLOBAL), S_OK},
        {{plat::CF_METAFILEPICT, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_MFPICT}, plat::DV_E_FORMATETC},
        {{plat::CF_BITMAP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_GDI}, S_OK},
        {Format("Link Source", plat::TYMED_ISTREAM), plat::DV_E_FORMATETC},
        {Format("Link Source Descriptor", plat::TYMED_HGLOBAL), plat::DV_E_FORMATETC},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.format.cfFormat);
        EXPECT_EQ(data->QueryGetData(&c.format), c.answer);
    }

    plat::FORMATETC native = Format("VMDL", plat::TYMED_HGLOBAL);
    plat::STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&native, &medium), S_OK);
    // The bytes are copied out first, since releasing the medium frees the block.
    const std::vector<uint8_t> vmdl = BlockBytes(medium.hGlobal);
    plat::ReleaseStgMedium(&medium);
    // The document as its file holds it, chunk for chunk; only the preferences differ, as
    // in every copy made in memory (they carry the settings a file leaves out).
    const auto vmdlChunks = Chunks(vmdl), fileChunks = Chunks(file);
    // This has to stop the test on a difference, as the loop below uses one index for both lists.
    ASSERT_EQ(vmdlChunks.size(), fileChunks.size());
    // Chunks stops quietly at a malformed entry, so two equally broken lists could agree with next
    // to nothing in them; the lower limit rules that out.
    ASSERT_GT(vmdlChunks.size(), 3u);
    for (size_t i = 0; i < vmdlChunks.size(); ++i) {
        SCOPED_TRACE(vmdlChunks[i].first);
        EXPECT_EQ(vmdlChunks[i].first, fileChunks[i].first);
        if (vmdlChunks[i].first != "PREF") {
            EXPECT_EQ(vmdlChunks[i].second, fileChunks[i].second);
        }
    }

    plat::FORMATETC embed = Format("Embed Source", plat::TYMED_ISTORAGE);
    ASSERT_EQ(data->GetData(&embed, &medium), S_OK);
    plat::CLSID clsid{}, ours{};
    // The class id is turned from its text into binary form once and used again further down for
    // the descriptor.
    ASSERT_TRUE(ClassIdFromText(kDocumentClassId, &ours));
    EXPECT_EQ(plat::ReadClassStg(medium.pstg, &clsid), S_OK);
    EXPECT_TRUE(clsid == ours);
    plat::CLIPFORMAT userFormat = 0;
    plat::OLECHAR* userType = nullptr;
    ASSERT_EQ(plat::ReadFmtUserTypeStg(medium.pstg, &userFormat, &userType), S_OK);
    EXPECT_EQ(userFormat, native.cfFormat);
    EXPECT_EQ(std::u16string(userType), u"VMDL");
    // The string was allocated by the callee with the COM task allocator, so the caller has to
    // give it back there.
    plat::CoTaskMemFree(userType);
    plat::IStream* loadsave = nullptr;
    ASSERT_EQ(medium.pstg->OpenStream(kDocumentStreamName, nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0,
                                      &loadsave),
              S_OK);
    // Here the bytes equal the file completely, preferences included, unlike the VMDL block above,
    // where the PREF chunk may differ.
    EXPECT_EQ(StreamBytes(loadsave), file);
    loadsave->Release();
    plat::ReleaseStgMedium(&medium);

    plat::FORMATETC descriptor = Format("Object Descriptor", plat::TYMED_HGLOBAL);
    ASSERT_EQ(data->GetData(&descriptor, &medium), S_OK);
    const std::vector<uint8_t> d = BlockBytes(medium.hGlobal);
    plat::ReleaseStgMedium(&medium);
    // The fixed part takes 52 bytes, and the type name VMDL with its zero takes 5 units of 2
    // bytes: 52 + 10 = 62.
    ASSERT_EQ(d.size(), 62u);
    EXPECT_EQ(Little32(d, 0), 62u);
    // The class id fills bytes 4 to 19, and its first member is compared as a sample of it; the
    // next field therefore begins at 20.
    EXPECT_EQ(Little32(d, 4), ours.Data1);
    EXPECT_EQ(Little32(d, 20), 1u);  // content
    EXPECT_EQ(Little32(d, 24), 64u);
    EXPECT_EQ(Little32(d, 28), 64u);
    // Joining both values with OR gives 0 only if each of them is 0.
    EXPECT_EQ(Little32(d, 32) | Little32(d, 36), 0u);
    EXPECT_EQ(Little32(d, 40), 1u);
    // The last two fields are offsets from the start of the block to its strings. The type name
    // comes directly behind the fixed part, at 52, and an offset of 0 stands for a string that is
    // absent.
    EXPECT_EQ(Little32(d, 44), 52u);
    EXPECT_EQ(Little32(d, 48), 0u) << "no source of the copy without a name";
    EXPECT_EQ(Utf16At(d, 52), u"VMDL");
    data->Release();
}

TEST_F(OleTransferTest, ACopyOfASavedDesignAlsoOffersItsLink)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    // A name past the old 260-character limit stays whole.
    const std::u16string path = (folder / (std::string(300, 'g') + ".RUR")).u16string();
    NameFrame(frame, path);
    plat::IDataObject* data = MakeTransferDataObject();
    ASSERT_NE(data, nullptr);

    for (const char* name : {"Object Descriptor", "Link Source Descriptor"}) {
        SCOPED_TRACE(name);
        plat::FORMATETC format = Format(name, plat::TYMED_HGLOBAL);
        plat::STGMEDIUM medium{};
        ASSERT_EQ(data->GetData(&format, &medium), S_OK);
        const std::vector<uint8_t> d = BlockBytes(medium.hGlobal);
        plat::ReleaseStgMedium(&medium);
        // The path is added behind the type name, each with its own zero. A path of 320 characters
        // would give 52 + 2 * (5 + 320 + 1) = 704 bytes.
        ASSERT_EQ(d.size(), 52 + 2 * (5 + path.size() + 1));
        EXPECT_EQ(Little32(d, 0), d.size());
        EXPECT_EQ(Little32(d, 44), 52u);
        // The second string starts where the first one ends: 52 + 5 * 2 = 62.
        EXPECT_EQ(Little32(d, 48), 62u);
        EXPECT_EQ(Utf16At(d, 52), u"VMDL");
        EXPECT_EQ(Utf16At(d, 62), path);
        // Checked separately because Utf16At also stops at the end of the data and would return
        // the same path without a terminator.
        EXPECT_EQ(d[d.size() - 2] | d[d.size() - 1], 0) << "the name ends in its zero";
    }

    plat::FORMATETC link = Format("Link Source", plat::TYMED_ISTREAM);
    plat::STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&link, &medium), S_OK);
    // The moniker (its class, then its path) and after it the document's class.
    plat::CLSID clsid{};
    ASSERT_EQ(plat::ReadClassStm(medium.pstm, &clsid), S_OK);
    EXPECT_TRUE(clsid == plat::CLSID_FileMoniker);
    // This takes the whole block behind the stream, wherever reading the class id has left the
    // position.
    const std::vector<uint8_t> bytes = StreamBytes(medium.pstm);
    plat::ReleaseStgMedium(&medium);
    // Room for two class ids of 16 bytes each, the moniker's at the front and the document's at
    // the end; it also makes stepping back 16 bytes from the end valid.
    ASSERT_GE(bytes.size(), 32u);
    // The path between the two ids varies in length, so the document's class is taken from the end
    // and put into a stream of its own for ReadClassStm to parse.
    plat::IStream* tail = StreamOf(std::vector<uint8_t>(bytes.end() - 16, bytes.end()));
    plat::CLSID ours{};
    ASSERT_TRUE(ClassIdFromText(kDocumentClassId, &ours));
    ASSERT_EQ(plat::ReadClassStm(tail, &clsid), S_OK);
    EXPECT_TRUE(clsid == ours);
    tail->Release();
    data->Release();
}

// Renders the bitmap for two different active views and compares it pixel by pixel with the same
// pane drawn on the screen. Running both kinds in one test shows that the picture follows the
// active view when it changes.
TEST_F(OleTransferTest, TheBitmapIsTheActiveViewAsItShows)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    auto* design = dynamic_cast<V_DesignDocument*>(frame->Model());
    ASSERT_NE(design, nullptr);
    for (const int32_t kind : {kKindWalkWindow, kKindDesignWindow}) {
        SCOPED_TRACE(kind);
        V_Controller* view = design->FindView(kind);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetWindow(kind), nullptr);
        (void)design->ViewEvent(view->GetWindow(kind), kViewActivated);
        ASSERT_EQ(design->GetActiveView(), view);
        V_Pane* pane = ActiveViewPane(frame);
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(pane->hwnd, nullptr);
        // The right and bottom bounds are used as the size, which holds for a pane whose own
        // coordinates begin at 0, 0.
        const int32_t width = pane->localBounds.right, height = pane->localBounds.bottom;
        ASSERT_GT(width, 16);
        ASSERT_GT(height, 16);

        plat::STGMEDIUM medium{};
        ASSERT_EQ(RenderTransferFormat(plat::CF_BITMAP, frame, &medium), 1);
        EXPECT_EQ(medium.tymed, plat::TYMED_GDI);
        plat::BITMAP info{};
        ASSERT_GT(plat::GetObject(medium.hBitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, width);
        EXPECT_EQ(info.bmHeight, height);

        // The same pane drawn on the screen, where scroll bars cover the right and bottom
        // edges of the picture.
        pane->Draw(kUpdateFull);
        // Just the part that no scroll bar covers is compared. If a pane is 400 pixels wide and
        // its bar 17, columns 0 to 382 count.
        const int32_t shownWidth =
            width - (pane->vScrollBar != nullptr ? plat::GetSystemMetrics(plat::SM_CXVSCROLL) : 0);
        const int32_t shownHeight =
            height - (pane->hScrollBar != nullptr ? plat::GetSystemMetrics(plat::SM_CYHSCROLL) : 0);
        plat::HDC screen = plat::GetDC(pane->hwnd);
        plat::HDC memory = plat::CreateCompatibleDC(screen);
        plat::HGDIOBJ old = plat::SelectObject(memory, medium.hBitmap);
        int32_t differ = 0, drawn = 0;
        for (int32_t y = 0; y < shownHeight; ++y)
            for (int32_t x = 0; x < shownWidth; ++x) {
                const plat::COLORREF shown = plat::GetPixel(screen, x, y);
                differ += shown != plat::GetPixel(memory, x, y) ? 1 : 0;
                // Counts pixels unlike the one in the top left corner. Without this, two blank
                // pictures would match and the test would pass with nothing drawn.
                drawn += shown != plat::GetPixel(screen, 0, 0) ? 1 : 0;
            }
        // The bitmap has to be out of the device context before the context is deleted and before
        // the bitmap is encoded and released below.
        plat::SelectObject(memory, old);
        plat::DeleteDC(memory);
        plat::ReleaseDC(pane->hwnd, screen);
        EXPECT_GT(drawn, 0) << "the view shows something";
        EXPECT_EQ(differ, 0);

        // OLE Copy hands the same picture to the desktop clipboard.
        const std::vector<uint8_t> png = plat::EncodeBitmapPng(medium.hBitmap);
        // The encoded picture is kept, so the bitmap can go before OleCopyToClipboard renders its
        // own.
        plat::ReleaseStgMedium(&medium);
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(OleCopyToClipboard(), 1);
        EXPECT_EQ(plat::test::DesktopClipboardPng(), png);
        plat::IDataObject* onClipboard = nullptr;
        ASSERT_EQ(plat::OleGetClipboard(&onClipboard), S_OK);
        plat::FORMATETC bitmap{plat::CF_BITMAP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_GDI};
        EXPECT_EQ(onClipboard->QueryGetData(&bitmap), S_OK);
        onClipboard->Release();
    }
}

// A refusal returns 0 and leaves the medium at TYMED_NULL, so a caller has nothing to release
// afterwards. The same medium is therefore passed through all the calls without being cleared in
// between.
TEST_F(OleTransferTest, RenderingAnswersOnlyForItsFormatsAndAFrameWithAView)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    plat::STGMEDIUM medium{};
    EXPECT_EQ(RenderTransferFormat(plat::CF_TEXT, frame, &medium), 0);
    EXPECT_EQ(RenderTransferFormat(plat::CF_METAFILEPICT, frame, &medium), 0) << "no metafile device";
    EXPECT_EQ(medium.tymed, plat::TYMED_NULL);
    EXPECT_EQ(RenderTransferFormat(plat::CF_BITMAP, nullptr, &medium), 0);
    EXPECT_EQ(RenderTransferFormat(static_cast<plat::CLIPFORMAT>(ClipboardFormatId("VMDL")), nullptr, &medium), 0);
    EXPECT_EQ(RenderTransferFormat(static_cast<plat::CLIPFORMAT>(ClipboardFormatId("Link Source")), frame, &medium),
              0)
        << "a link needs a name";
    EXPECT_EQ(medium.tymed, plat::TYMED_NULL);
}

TEST_F(OleTransferTest, WithTheApplicationFrameInFrontNothingIsCopied)
{
    // No design is open: the application frame, which holds no document, is in front.
    ASSERT_EQ(gDocumentList->Count(), 0);
    ASSERT_NE(gApplicationFrame, nullptr);
    ASSERT_EQ(GetMainDocFrame(), gApplicationFrame);
    EXPECT_EQ(MakeTransferDataObject(), nullptr);
    EXPECT_EQ(OleCopyToClipboard(), 0);
    plat::IDataObject* onClipboard = nullptr;
    // Asking the clipboard confirms that the failed copy left no data object on it.
    EXPECT_EQ(plat::OleGetClipboard(&onClipboard), plat::E_FAIL);
    EXPECT_TRUE(plat::test::DesktopClipboardPng().empty());
}

// Which library the frame's side panel shows; the side panel sets it as it opens one.
struct SidePanel : V_DocWindow {
    // Taking the member's address through the derived struct satisfies the access rule for a
    // protected member, and the resulting pointer to member works on any V_DocWindow. The frame is
    // not cast, and no SidePanel object is ever made.
    static void Show(V_DocWindow* frame, int32_t flag) { frame->*(&SidePanel::sidePanelFlag) = flag; }
};

TEST_F(OleTransferTest, EditOleCopyPutsTheCopyOnTheClipboardWhenItsRuleHolds)
{
    V_DesignDocWindow* frame = NewDesign();
    ASSERT_NE(frame, nullptr);
    auto* edit = dynamic_cast<V_DesignEditMenu*>(FrameEditMenu(frame));
    ASSERT_NE(edit, nullptr);
    constexpr int32_t kOleCopyItem = 10;
    // Ties the fixed position to the command, so a menu whose items have moved stops the test here
    // and does not run some other command.
    ASSERT_EQ(edit->CommandAt(kOleCopyItem), FrameCommand::OleCopy);
    // Embedding services and the 3-D library in the side panel, each needed.
    struct Case {
        int32_t services;
        int32_t library3D;
        bool enabled;
    } const cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.services) + " " + std::to_string(c.library3D));
        gOleAvailable = c.services;
        SidePanel::Show(frame, c.library3D);
        // The enabled flag is worked out in Update, so it has to run after both conditions are set
        // and before the flag is read.
        edit->Update();
        EXPECT_EQ((edit->ItemRecord(kOleCopyItem)->itemFlags & kMenuItemEnabled) != 0, c.enabled);
    }

    // The last case above left the library flag at 0, so both conditions are set again before the
    // command is carried out.
    gOleAvailable = 1;
    SidePanel::Show(frame, 1);
    // An empty desktop clipboard beforehand is what makes the last check proof that this command
    // put the picture there.
    ASSERT_TRUE(plat::test::DesktopClipboardPng().empty());
    edit->DoCommand(kOleCopyItem, 0);
    plat::IDataObject* onClipboard = nullptr;
    ASSERT_EQ(plat::OleGetClipboard(&onClipboard), S_OK);
    plat::FORMATETC native = Format("VMDL", plat::TYMED_HGLOBAL);
    EXPECT_EQ(onClipboard->QueryGetData(&native), S_OK);
    onClipboard->Release();
    EXPECT_FALSE(plat::test::DesktopClipboardPng().empty()) << "the picture went to the desktop too";
}

}  // namespace

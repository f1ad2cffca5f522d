// Moving a design between the program and containers.
#include "files/ole_transfer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "document/doc_window.h"
#include "document/edit_window.h"
#include "document/scene_document.h"
#include "document/walk_window.h"
#include "files/ole_services.h"
#include "framework/doc_frame.h"
#include "framework/offscreen.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "plat/bitmap.h"
#include "views/walk_pane.h"
#include "plat/gdi.h"

namespace {

using plat::HRESULT;

// UTF-8 to UTF-16, at most `limit` code units (a character that would not fit whole is
// left out); bytes that are not UTF-8 stand for themselves, as Latin-1.
std::u16string ToUtf16(const char* text, size_t limit)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        // The lead byte tells how many continuation bytes should follow: 0xE2 asks for 2, 0xC3 for
        // 1, and an ASCII byte for none.
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0)
            extra = 0;
        if (extra > 0) {
            // The mask keeps the lead byte's payload, and each continuation byte adds six bits. E2
            // 82 AC gives 2, then 0x82, then 0x20AC, the euro sign.
            uint32_t v = c & (0x3F >> extra);
            int i = 1;
            // The terminating zero is not a continuation byte, so a sequence cut off by the end of
            // the text stops the loop there and p never passes the terminator.
            for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i)
                v = (v << 6) | (p[i] & 0x3F);
            // Only a complete sequence replaces c and skips its continuation bytes. Otherwise c is
            // still the lead byte, which is put out alone, and the next round starts at the byte
            // after it.
            if (i > extra) {
                c = v;
                p += extra;
            }
        }
        ++p;
        if (c >= 0x10000) {
            if (out.size() + 2 > limit)
                break;
            // Splits the character into a surrogate pair, ten bits each. 0x1F600 less 0x10000 is
            // 0xF600, which gives 0xD83D and 0xDE00. Both units were checked against the limit
            // together, so half a pair is never put out.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            if (out.size() + 1 > limit)
                break;
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

plat::CLSID DocumentClass()
{
    plat::CLSID clsid{};
    (void)ClassIdFromText(kDocumentClassId, &clsid);
    return clsid;
}

void PutLittle32(uint8_t* at, uint32_t v)
{
    // Writes byte by byte, lowest first, so the result doesn't depend on the machine's byte order:
    // 62 becomes 3E 00 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A movable, shared global block holding `bytes`; null when memory runs out.
plat::HGLOBAL BlockOf(const void* bytes, size_t size)
{
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE | plat::GMEM_SHARE | plat::GMEM_ZEROINIT, size);
    if (block == nullptr)
        return nullptr;
    void* to = plat::GlobalLock(block);
    // Without a lock nothing can be copied, so the block is freed here; the caller gets either a
    // filled block that it owns or null.
    if (to == nullptr) {
        (void)plat::GlobalFree(block);
        return nullptr;
    }
    if (size > 0)
        std::memcpy(to, bytes, size);
    (void)plat::GlobalUnlock(block);
    return block;
}

// The display name of the frame's moniker; false when the frame has none or it cannot
// be asked.
bool DisplayNameOf(V_DesignDocWindow* frame, std::u16string* out)
{
    if (frame == nullptr || frame->oleMoniker == nullptr)
        return false;
    plat::IBindCtx* context = nullptr;
    if (plat::CreateBindCtx(0, &context) != plat::S_OK || context == nullptr)
        return false;
    plat::OLECHAR* name = nullptr;
    const HRESULT hr = frame->oleMoniker->GetDisplayName(context, nullptr, &name);
    // The bind context serves only this one query and is released before the answer is looked at,
    // so the failure path below needn't deal with it.
    context->Release();
    if (hr != plat::S_OK || name == nullptr) {
        // CoTaskMemFree accepts null, so this covers both a failed call and a call that gave no
        // name.
        plat::CoTaskMemFree(name);
        return false;
    }
    *out = name;
    plat::CoTaskMemFree(name);
    return true;
}

int32_t RenderDescriptor(V_DesignDocWindow* frame, plat::STGMEDIUM* medium, bool needsMoniker)
{
    std::u16string name;
    const bool named = DisplayNameOf(frame, &name);
    // A link descriptor is of no use without a source to name, so it fails here. The plain object
    // descriptor goes on with an empty name, which BuildObjectDescriptor leaves out.
    if (needsMoniker && !named)
        return 0;
    const std::vector<uint8_t> bytes = BuildObjectDescriptor(name);
    medium->hGlobal = BlockOf(bytes.data(), bytes.size());
    return medium->hGlobal != nullptr ? 1 : 0;
}

// The offscreen's picture in a bitmap of exactly the pane's size (the offscreen's own
// section is wider than its bounds); null when it cannot be made.
plat::HBITMAP CopyPicture(V_Offscreen* offscreen, int32_t width, int32_t height)
{
    plat::Rect unused{};
    const plat::HDC from = offscreen->AcquireDC(unused);
    if (from == nullptr)
        return nullptr;
    plat::HBITMAP picture = nullptr;
    const plat::HDC to = plat::CreateCompatibleDC(from);
    if (to != nullptr) {
        // The bitmap is made compatible with the source DC, not the new one: a fresh memory DC
        // holds a monochrome bitmap, and a bitmap made to match it would lose the colours.
        picture = plat::CreateCompatibleBitmap(from, width, height);
        if (picture != nullptr) {
            const plat::HGDIOBJ old = plat::SelectObject(to, picture);
            const bool copied = plat::BitBlt(to, 0, 0, width, height, from, 0, 0, plat::SRCCOPY);
            // The picture must be out of the DC before it is deleted or handed on, since GDI does
            // not delete a bitmap that is still selected, and the DC must have its old bitmap back
            // before DeleteDC.
            plat::SelectObject(to, old);
            if (!copied) {
                plat::DeleteObject(picture);
                picture = nullptr;
            }
        }
        plat::DeleteDC(to);
    }
    // Reached whether or not the copy worked, so the DC acquired above is always given back.
    offscreen->ReleaseDC(from);
    return picture;
}

}  // namespace

// ---- The storage stream ---------------------------------------------------------------------

V_StorageStream::~V_StorageStream()
{
    (void)Close();
}

int32_t V_StorageStream::Init(plat::IStream* newStream, int32_t newMode)
{
    // Bad arguments are refused before the earlier stream is closed, so such a call leaves an open
    // stream as it was. A failure further down leaves this object closed.
    if (newStream == nullptr || (newMode != kStorageStreamWrite && newMode != kStorageStreamRead))
        return -1;
    (void)Close();
    plat::STATSTG stat{};
    // Positions and lengths are 32-bit signed, so a stream of 2147483648 bytes or more is refused
    // instead of having its size cut short by the cast below.
    if (newStream->Stat(&stat, plat::STATFLAG_NONAME) != plat::S_OK || stat.cbSize > INT32_MAX)
        return -1;
    uint64_t at = 0;
    if (newStream->Seek(0, plat::STREAM_SEEK_SET, &at) != plat::S_OK)
        return -1;
    (void)V_FileStream::Init(newMode, 0, 0, "", "");
    stream = newStream;
    // This reference belongs to the object and Close gives it back; the caller keeps its own and
    // may release it at any time after Init.
    stream->AddRef();
    open = 1;
    readOnly = 0;
    position = 0;
    pendingLength = 0;
    aheadLength = 0;
    replacementFailed = 0;
    writeFailed = 0;
    // Writing starts a new version of the stream's contents, as a file opened for writing
    // does; Close cuts whatever an older, longer version left behind.
    fileLength = mode == kStreamWriting ? 0 : static_cast<int32_t>(stat.cbSize);
    return 0;
}

int32_t V_StorageStream::Close()
{
    // A second Close finds no stream and answers -1 without touching anything, which lets the
    // destructor call it after an explicit Close.
    if (stream == nullptr)
        return -1;
    int32_t result = 0;
    // Flushing comes first, while the stream is still held, and its failure counts like an earlier
    // one. The later steps still run, so the reference is released even when the answer is -1.
    if (FlushPending() != 0 || replacementFailed != 0 || writeFailed != 0)
        result = -1;
    // Trims the stream to what was written: if 300 bytes replace an older 500, fileLength is 300
    // and the last 200 go. After a failed write the size is left alone.
    if (result == 0 && mode == kStreamWriting && stream->SetSize(static_cast<uint64_t>(fileLength)) != plat::S_OK)
        result = -1;
    stream->Release();
    stream = nullptr;
    open = 0;
    aheadLength = 0;
    pendingLength = 0;
    return result;
}

int32_t V_StorageStream::SetPosition(int32_t pos)
{
    if (open == 0 || stream == nullptr)
        return kFileNotOpen;
    // The stream's own rule: the position is taken as it is and a transfer checks it.
    position = pos;
    if (pos < 0)
        return kStreamBadPosition;
    uint64_t at = 0;
    return stream->Seek(pos, plat::STREAM_SEEK_SET, &at) == plat::S_OK && at == static_cast<uint64_t>(pos)
               ? 0
               : kStreamBadPosition;
}

size_t V_StorageStream::ReadRaw(void* buffer, size_t size, size_t count)
{
    // The division tests the product without overflowing: with size 4, a count above 536870911 is
    // refused. The byte total therefore fits the 32-bit position.
    if (stream == nullptr || buffer == nullptr || size == 0 || count == 0 || position < 0 ||
        count > static_cast<size_t>(INT32_MAX) / size)
        return 0;
    // Bytes still waiting go to the IStream before the read, so that the read can see them.
    if (pendingLength > 0 && FlushPending() != 0)
        return 0;
    const size_t want = size * count;
    uint64_t at = 0;
    // Each transfer seeks to position first, so it doesn't matter where an earlier partial
    // transfer left the IStream's own pointer.
    if (stream->Seek(position, plat::STREAM_SEEK_SET, &at) != plat::S_OK)
        return 0;
    uint32_t got = 0;
    if (stream->Read(buffer, static_cast<uint32_t>(want), &got) != plat::S_OK)
        return 0;
    // Only whole items count, and only their bytes move the position on.
    const size_t items = std::min<size_t>(got, want) / size;
    // With items of 4 bytes and 10 bytes received, 2 items count and the position moves by 8; the
    // 2 odd bytes are in the buffer but will be read again.
    position += static_cast<int32_t>(items * size);
    return items;
}

size_t V_StorageStream::WriteRaw(const void* buffer, size_t size, size_t count)
{
    aheadLength = 0;
    if (stream == nullptr || buffer == nullptr || size == 0 || count == 0 || position < 0 ||
        count > static_cast<size_t>(INT32_MAX) / size ||
        static_cast<int64_t>(position) + static_cast<int64_t>(size * count) > INT32_MAX) {
        // The failure is remembered because Close must report it even if the caller ignores this
        // 0. An empty request is refused the same way and also makes Close answer -1.
        writeFailed = 1;
        return 0;
    }
    uint64_t at = 0;
    uint32_t put = 0;
    if (stream->Seek(position, plat::STREAM_SEEK_SET, &at) != plat::S_OK ||
        stream->Write(buffer, static_cast<uint32_t>(size * count), &put) != plat::S_OK ||
        put != size * count) {
        writeFailed = 1;
        return 0;
    }
    position += static_cast<int32_t>(size * count);
    // Overwriting earlier bytes must not shorten the stream, so the length only grows here:
    // writing 10 bytes at 0 in a stream of 100 leaves it at 100.
    fileLength = std::max(fileLength, position);
    return count;
}

int32_t V_StorageStream::SetLength(int32_t n)
{
    if (open == 0 || stream == nullptr)
        return kFileNotOpen;
    if (n < 0)
        return kStreamBadPosition;
    // Waiting bytes go out before the size is set; written afterwards, they could lengthen the
    // stream again.
    if (FlushPending() != 0)
        return kFileRefused;
    aheadLength = 0;
    if (stream->SetSize(static_cast<uint64_t>(n)) != plat::S_OK)
        return kFileRefused;
    // Close sets the stream's size from fileLength after writing, so it has to follow the new size
    // here. The position is not moved, even if it now lies past the end.
    fileLength = n;
    return 0;
}

// ---- Documents into storages -------------------------------------------------------------------

HRESULT WriteUserType(plat::IStorage* storage, plat::CLIPFORMAT format, const char* name)
{
    if (storage == nullptr)
        return plat::E_INVALIDARG;
    const std::u16string wide = ToUtf16(name, 1024);
    return plat::WriteFmtUserTypeStg(storage, format, wide.c_str());
}

int32_t WriteDocumentToStream(plat::IStream* stream, V_DocWindow* frame)
{
    if (stream == nullptr)
        return 0;
    V_SceneDocument* model = frame != nullptr ? frame->Model() : nullptr;
    int32_t result = 0;
    if (model != nullptr) {
        V_StorageStream out;
        if (out.Init(stream, kStorageStreamWrite) == 0) {
            // Both answers count: serializing may succeed while bytes are still waiting, and then
            // only Close finds that flushing them or setting the size failed.
            const int32_t written = model->Serialize(out);
            const int32_t closed = out.Close();
            result = written == 0 && closed == 0 ? 1 : 0;
        }
    }
    // The caller's reference is used up on every path from here, also without a frame or model, so
    // a caller must not release the stream again.
    stream->Release();
    return result;
}

int32_t WriteDocumentToStorage(plat::IStorage* storage, V_DocWindow* frame)
{
    if (storage == nullptr)
        return plat::E_INVALIDARG;
    plat::IStream* stream = nullptr;
    const HRESULT hr = storage->CreateStream(
        kDocumentStreamName, plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    // A call that reports success but gives no stream is turned into E_FAIL, because S_OK is 0 and
    // would read as a failed write. Callers should test for 1, as a failed creation gives a
    // non-zero HRESULT.
    if (hr != plat::S_OK || stream == nullptr)
        return hr != plat::S_OK ? hr : plat::E_FAIL;
    return WriteDocumentToStream(stream, frame);
}

// ---- The running object table ------------------------------------------------------------------

HRESULT RegisterRunningObject(plat::IUnknown* object, plat::IMoniker* moniker, uint32_t flags, uint32_t* cookie)
{
    if (object == nullptr || moniker == nullptr || cookie == nullptr)
        return plat::E_INVALIDARG;
    plat::IRunningObjectTable* table = nullptr;
    HRESULT hr = plat::GetRunningObjectTable(0, &table);
    if (hr != plat::S_OK || table == nullptr)
        return hr != plat::S_OK ? hr : plat::E_FAIL;
    uint32_t fresh = 0;
    hr = table->Register(flags, object, moniker, &fresh);
    // Success is tested with SUCCEEDED rather than S_OK because the table answers with another
    // success code when the moniker is already registered, and that registration has a cookie to
    // keep as well. On failure the older cookie stays registered and unchanged.
    if (plat::SUCCEEDED(hr)) {
        // A registration is weak: one left behind would name an object that may be gone.
        if (*cookie != 0 && *cookie != fresh)
            (void)table->Revoke(*cookie);
        *cookie = fresh;
    }
    table->Release();
    return hr;
}

void RevokeRunningObject(uint32_t* cookie)
{
    if (cookie == nullptr || *cookie == 0)
        return;
    plat::IRunningObjectTable* table = nullptr;
    // The cookie is cleared below even if the table can't be reached, so a second call does
    // nothing.
    if (plat::GetRunningObjectTable(0, &table) == plat::S_OK && table != nullptr) {
        (void)table->Revoke(*cookie);
        table->Release();
    }
    *cookie = 0;
}

// ---- Renderers ------------------------------------------------------------------------------

std::vector<uint8_t> BuildObjectDescriptor(const std::u16string& displayName)
{
    static constexpr char16_t kUserType[] = u"VMDL";
    constexpr uint32_t kHeader = 52;
    constexpr uint32_t kTypeUnits = 5;
    const bool named = !displayName.empty();
    // Counts UTF-16 units with their terminators. "VMDL" takes 5; a display name of 4 characters
    // adds 5 more, so the whole is 52 + 2 * 10 = 72 bytes. Without a name it is 62.
    const size_t units = kTypeUnits + (named ? displayName.size() + 1 : 0);
    std::vector<uint8_t> bytes(kHeader + 2 * units, 0);
    const plat::CLSID clsid = DocumentClass();
    PutLittle32(&bytes[0], static_cast<uint32_t>(bytes.size()));
    PutLittle32(&bytes[4], clsid.Data1);
    // The class identifier is stored field by field, low byte first, as it lies in memory on
    // Windows: a Data2 of 0x7C41 becomes 41 7C. Data4 is a plain byte array and is copied
    // unchanged.
    bytes[8] = static_cast<uint8_t>(clsid.Data2);
    bytes[9] = static_cast<uint8_t>(clsid.Data2 >> 8);
    bytes[10] = static_cast<uint8_t>(clsid.Data3);
    bytes[11] = static_cast<uint8_t>(clsid.Data3 >> 8);
    std::memcpy(&bytes[12], clsid.Data4, 8);
    PutLittle32(&bytes[20], plat::DVASPECT_CONTENT);
    PutLittle32(&bytes[24], 64);
    PutLittle32(&bytes[28], 64);
    PutLittle32(&bytes[32], 0);
    PutLittle32(&bytes[36], 0);
    PutLittle32(&bytes[40], 1);
    PutLittle32(&bytes[44], kHeader);
    // Offsets count from the start of the block. The name follows the 10 bytes of the user type,
    // at 62, and an offset of 0 tells the reader that there is none.
    PutLittle32(&bytes[48], named ? kHeader + 2 * kTypeUnits : 0);
    size_t at = kHeader;
    auto put = [&](char16_t c) {
        bytes[at] = static_cast<uint8_t>(c);
        bytes[at + 1] = static_cast<uint8_t>(c >> 8);
        at += 2;
    };
    // The loop runs over the literal's own terminator too, so the user type needs no separate
    // zero, unlike the display name below.
    for (size_t i = 0; i < kTypeUnits; ++i)
        put(kUserType[i]);
    if (named) {
        for (const char16_t c : displayName)
            put(c);
        put(0);
    }
    return bytes;
}

int32_t RenderNative(V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    V_SceneDocument* model = frame != nullptr ? frame->Model() : nullptr;
    if (model == nullptr || medium == nullptr)
        return 0;
    auto* memory = NewObject<V_Stream>(kStreamWriting);
    if (memory == nullptr)
        return 0;
    int32_t rendered = 0;
    int32_t length = 0;
    // The document is serialized into a memory stream, which is then switched to reading and
    // rewound so that its bytes can be copied into the global block.
    if (memory->SetLength(0) == 0 && memory->SetPosition(0) == 0 && model->Serialize(*memory) == 0) {
        (void)memory->SetMode(kStreamReading);
        (void)memory->SetPosition(0);
        (void)memory->GetLength(&length);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(length, 0)));
        if (length >= 0 && (length == 0 || memory->ReadWrite(bytes.data(), length) == 0)) {
            medium->hGlobal = BlockOf(bytes.data(), bytes.size());
            rendered = medium->hGlobal != nullptr ? 1 : 0;
        }
    }
    // The memory stream is destroyed on success and failure alike; the medium holds a separate
    // copy.
    memory->Destroy();
    return rendered;
}

int32_t RenderEmbedSource(V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    if (frame == nullptr || frame->Model() == nullptr || medium == nullptr)
        return 0;
    plat::IStorage* storage = nullptr;
    if (plat::StgCreateDocfileInMemory(plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE,
                                       &storage) != plat::S_OK ||
        storage == nullptr)
        return 0;
    // The class and user type are written beside the document stream, so that a container can tell
    // what the storage holds. The document write is compared with 1 because its failures may be 0
    // or a negative HRESULT.
    if (plat::WriteClassStg(storage, DocumentClass()) != plat::S_OK ||
        WriteUserType(storage, static_cast<plat::CLIPFORMAT>(ClipboardFormatId("VMDL")), "VMDL") != plat::S_OK ||
        WriteDocumentToStorage(storage, frame) != 1) {
        storage->Release();
        return 0;
    }
    // The storage's only reference held here passes to the medium, and whoever releases the medium
    // releases the storage.
    medium->pstg = storage;
    return 1;
}

int32_t RenderObjectDescriptor(V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    if (frame == nullptr || medium == nullptr)
        return 0;
    return RenderDescriptor(frame, medium, false);
}

int32_t RenderLinkSourceDescriptor(V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    if (frame == nullptr || medium == nullptr)
        return 0;
    return RenderDescriptor(frame, medium, true);
}

int32_t RenderLinkSource(V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    if (frame == nullptr || frame->oleMoniker == nullptr || medium == nullptr)
        return 0;
    plat::IStream* stream = nullptr;
    // The 1 makes the stream own its memory, which is freed with the last reference, so releasing
    // the stream is the only cleanup needed.
    if (plat::CreateStreamOnHGlobal(nullptr, 1, &stream) != plat::S_OK || stream == nullptr)
        return 0;
    uint64_t at = 0;
    // The order is part of the format: the moniker comes first and the class identifier behind it.
    if (plat::OleSaveToStream(frame->oleMoniker, stream) != plat::S_OK ||
        plat::WriteClassStm(stream, DocumentClass()) != plat::S_OK ||
        stream->Seek(0, plat::STREAM_SEEK_SET, &at) != plat::S_OK) {
        stream->Release();
        return 0;
    }
    // Handed rewound, so the taker reads the moniker from the start.
    medium->pstm = stream;
    return 1;
}

int32_t RenderMetafile(V_DesignDocWindow*, plat::STGMEDIUM*)
{
    // There is no metafile device: a copy carries the other formats.
    return 0;
}

V_Pane* ActiveViewPane(V_DesignDocWindow* frame)
{
    V_SceneDocument* model = frame != nullptr ? frame->Model() : nullptr;
    V_Controller* view = model != nullptr ? model->GetActiveView() : nullptr;
    // A dynamic_cast of null gives null, so a missing frame, model or view falls through both
    // tests to the null at the end.
    if (auto* edit = dynamic_cast<V_EditWindow*>(view); edit != nullptr)
        return edit->editPane;
    if (auto* walk = dynamic_cast<V_WalkWindow*>(view); walk != nullptr)
        return walk->walkPane;
    return nullptr;
}

int32_t RenderBitmap(V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    V_Pane* pane = ActiveViewPane(frame);
    if (pane == nullptr || medium == nullptr)
        return 0;
    // Only the pane's size is taken; the offscreen starts at 0, 0 wherever the pane's bounds
    // begin. A pane at 10 to 210 gives a width of 200.
    const int32_t width = pane->localBounds.right - pane->localBounds.left;
    const int32_t height = pane->localBounds.bottom - pane->localBounds.top;
    if (width <= 0 || height <= 0)
        return 0;
    auto* offscreen = NewObject<V_Offscreen>();
    if (offscreen == nullptr)
        return 0;
    plat::HBITMAP picture = nullptr;
    if (offscreen->Create(plat::Rect{0, 0, width, height}, 8, nullptr) == 0 && pane->DrawInto(offscreen) == 0)
        picture = CopyPicture(offscreen, width, height);
    // The offscreen can go at this point because CopyPicture made a bitmap of its own, which then
    // belongs to the medium.
    offscreen->Dispose();
    if (picture == nullptr)
        return 0;
    medium->hBitmap = picture;
    return 1;
}

// ---- The transfer table and object -------------------------------------------------------------

std::vector<V_TransferFormat> TransferFormats()
{
    // Identifiers are looked up on every call, so a table built after registration has them even
    // if an earlier one had zeros.
    auto id = [](const char* name) { return static_cast<plat::CLIPFORMAT>(ClipboardFormatId(name)); };
    return {
        {id("VMDL"), plat::TYMED_HGLOBAL, RenderNative},
        {id("Embed Source"), plat::TYMED_ISTORAGE, RenderEmbedSource},
        {id("Object Descriptor"), plat::TYMED_HGLOBAL, RenderObjectDescriptor},
        {plat::CF_METAFILEPICT, plat::TYMED_MFPICT, RenderMetafile},
        {plat::CF_BITMAP, plat::TYMED_GDI, RenderBitmap},
        {id("Link Source"), plat::TYMED_ISTREAM, RenderLinkSource},
        {id("Link Source Descriptor"), plat::TYMED_HGLOBAL, RenderLinkSourceDescriptor},
    };
}

int32_t RenderTransferFormat(plat::CLIPFORMAT format, V_DesignDocWindow* frame, plat::STGMEDIUM* medium)
{
    // Unregistered names have format 0 in the table, so a request for 0 must stop here or it would
    // match the first of them.
    if (medium == nullptr || format == 0)
        return 0;
    for (const V_TransferFormat& entry : TransferFormats()) {
        if (entry.format != format)
            continue;
        // With pUnkForRelease null, ReleaseStgMedium frees the handle itself, which suits the
        // renderers, as they hand over what they made.
        medium->pUnkForRelease = nullptr;
        medium->hGlobal = nullptr;
        medium->pstm = nullptr;
        medium->tymed = entry.tymed;
        if (entry.render(frame, medium) == 1)
            return 1;
        // TYMED_NULL marks the medium as empty, so releasing it after a failure does not touch a
        // handle.
        medium->tymed = plat::TYMED_NULL;
        medium->hGlobal = nullptr;
        return 0;
    }
    return 0;
}

plat::IDataObject* MakeTransferDataObject()
{
    plat::IDataObject* data = nullptr;
    if (plat::CoCreateInstance(plat::CLSID_TransferObject, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IDataObject,
                               reinterpret_cast<void**>(&data)) != plat::S_OK ||
        data == nullptr)
        return nullptr;
    // The data object already exists here, so the refusal below has to release it.
    V_DocFrame* main = GetMainDocFrame();
    auto* frame = dynamic_cast<V_DesignDocWindow*>(main);
    if (main == nullptr || main == gApplicationFrame || frame == nullptr) {
        data->Release();
        return nullptr;
    }
    // Everything is rendered now, not on request, so later edits to the design do not change what
    // the object carries. A format that fails is skipped and the rest still go in.
    for (const V_TransferFormat& entry : TransferFormats()) {
        plat::STGMEDIUM medium{};
        if (RenderTransferFormat(entry.format, frame, &medium) != 1)
            continue;
        plat::FORMATETC format{entry.format, nullptr, plat::DVASPECT_CONTENT, -1, entry.tymed};
        // The 1 hands the medium over to the data object, but only if SetData succeeds; after a
        // failure it is still ours to release.
        if (data->SetData(&format, &medium, 1) != plat::S_OK)
            plat::ReleaseStgMedium(&medium);
    }
    return data;
}

int32_t OleCopyToClipboard()
{
    plat::IDataObject* data = MakeTransferDataObject();
    if (data == nullptr)
        return 0;
    const HRESULT hr = plat::OleSetClipboard(data);
    // The clipboard holds its own reference after a successful call, so ours is dropped either
    // way; after a failure this frees the object.
    data->Release();
    return hr == plat::S_OK ? 1 : 0;
}

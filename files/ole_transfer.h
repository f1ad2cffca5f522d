// Moving a design between the program and containers: a file stream over an OLE stream,
// the document written into a storage, the running-object registration of a saved
// document, the seven transfer formats with their renderers, and the transfer data
// object that carries a snapshot of the front design to the clipboard (Edit > OLE Copy),
// to a drag and to a container that asks for clipboard data.
//
// Transfer formats, in the order they are offered:
//   0 "VMDL"                    global memory  the document's bytes, as in its file
//   1 "Embed Source"            storage        class, user type and stream "LOADSAVE"
//   2 "Object Descriptor"       global memory  see BuildObjectDescriptor
//   3 metafile picture (3)      metafile       never: there is no metafile device
//   4 bitmap (2)                GDI object     the active view's pane at 8 bits per pixel
//   5 "Link Source"             stream         the frame's moniker and the class (saved only)
//   6 "Link Source Descriptor"  global memory  as 2 (saved only)
// A renderer that fails leaves its format out; the others are still offered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/v_file_stream.h"
#include "plat/ole.h"

class V_DocWindow;
class V_DesignDocWindow;
class V_Pane;

// The name of the stream that holds the document inside a storage.
constexpr const char16_t* kDocumentStreamName = u"LOADSAVE";
// Dialog kinds V_StorageStream::Init takes: the file stream's write and read kinds.
constexpr int32_t kStorageStreamWrite = 1;
constexpr int32_t kStorageStreamRead = 5;

// A file stream whose bytes live in an OLE stream instead of a file. Typed values and
// chunks are the file stream's; only positioning and the raw transfers go to the IStream.
// The object holds one reference to the IStream from Init until Close (or destruction).
class V_StorageStream final : public V_FileStream {
public:
    V_StorageStream() = default;
    ~V_StorageStream() override;

    // A nameless file stream of dialog kind `mode` (kStorageStreamWrite or
    // kStorageStreamRead) over `stream`, open at position 0. Reading takes the stream's
    // size as the data length. 0; -1 without a stream, for another mode, or for a stream
    // too long for the file stream's 32-bit positions.
    [[nodiscard]] int32_t Init(plat::IStream* stream, int32_t mode);
    // Hands bytes still waiting to the IStream and lets it go. 0, or -1 when a write
    // failed since Init (or none was open).
    int32_t Close();
    [[nodiscard]] plat::IStream* Stream() const { return stream; }

    // Seek from the start of the IStream; 0 when it reached `pos`, else kFileNotOpen
    // (closed) or kStreamBadPosition.
    int32_t SetPosition(int32_t pos) override;
    // size x count bytes at the position through the IStream; the whole items moved.
    [[nodiscard]] size_t ReadRaw(void* buffer, size_t size, size_t count) override;
    [[nodiscard]] size_t WriteRaw(const void* buffer, size_t size, size_t count) override;
    // The IStream's size follows (SetSize).
    [[nodiscard]] int32_t SetLength(int32_t n) override;

private:
    plat::IStream* stream = nullptr;
    int32_t writeFailed = 0;
};

// The user type of a storage: WriteFmtUserTypeStg with `name` in UTF-16 (at most 1024
// characters).
plat::HRESULT WriteUserType(plat::IStorage* storage, plat::CLIPFORMAT format, const char* name);
// Writes the frame's document through a V_StorageStream and releases `stream` (the
// caller's reference passes here). 1 on success; 0 without a stream, frame or model,
// or when the write fails.
[[nodiscard]] int32_t WriteDocumentToStream(plat::IStream* stream, V_DocWindow* frame);
// Creates the stream "LOADSAVE" in `storage` (create, read-write, exclusive) and writes
// the document into it. 1 on success, 0 when the write failed, or the creation's failure
// (a negative HRESULT).
[[nodiscard]] int32_t WriteDocumentToStorage(plat::IStorage* storage, V_DocWindow* frame);

// Registers `object` under `moniker` in the running object table (flags 0: weak) and
// keeps the new cookie in *cookie; an older cookie held there is revoked, so the table
// never keeps a registration nobody can withdraw. The table's answer, or E_INVALIDARG
// without object, moniker or cookie place.
plat::HRESULT RegisterRunningObject(plat::IUnknown* object, plat::IMoniker* moniker, uint32_t flags,
                                    uint32_t* cookie);
// Revokes a non-zero cookie and sets it to 0.
void RevokeRunningObject(uint32_t* cookie);

// One entry of the transfer table.
struct V_TransferFormat {
    plat::CLIPFORMAT format;
    uint32_t tymed;
    int32_t (*render)(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
};
constexpr int32_t kTransferFormatCount = 7;
// The table in offering order; registered formats come from ClipboardFormatId, so an
// entry whose name is not registered yet has format 0 (and is never offered).
[[nodiscard]] std::vector<V_TransferFormat> TransferFormats();

// The renderers: each fills medium's handle for the frame; 1 rendered, 0 not (nothing is
// left in the medium then).
int32_t RenderNative(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
int32_t RenderEmbedSource(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
int32_t RenderObjectDescriptor(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
int32_t RenderMetafile(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
int32_t RenderBitmap(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
int32_t RenderLinkSource(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);
int32_t RenderLinkSourceDescriptor(V_DesignDocWindow* frame, plat::STGMEDIUM* medium);

// Finds the table entry of `format`, empties the medium, sets its type to the entry's and
// renders. 1 when rendered; 0 for a format not in the table or a renderer that failed.
int32_t RenderTransferFormat(plat::CLIPFORMAT format, V_DesignDocWindow* frame, plat::STGMEDIUM* medium);

// The object descriptor's bytes: size, class, aspect 1, size 64 x 64, point 0 0, status
// 1, the offsets of the user type (52) and of the display name (62, or 0 without one),
// then "VMDL" and the display name in UTF-16, each with its terminating zero.
[[nodiscard]] std::vector<uint8_t> BuildObjectDescriptor(const std::u16string& displayName);

// The pane of the document's active view (a plan window's or the Walk View's), or null.
[[nodiscard]] V_Pane* ActiveViewPane(V_DesignDocWindow* frame);

// A new transfer data object holding every format the main document frame renders, or
// null when the object cannot be made or the application frame is in front.
[[nodiscard]] plat::IDataObject* MakeTransferDataObject();
// Puts a transfer data object on the OLE clipboard. 1 when the clipboard took it.
int32_t OleCopyToClipboard();

// The design frames' OLE objects, the drop source and the pane drag.
#include "files/ole_objects.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "files/embedded_menus.h"
#include "files/frame_menus.h"
#include "files/ole_notify.h"
#include "files/ole_services.h"
#include "files/ole_transfer.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/framework_hooks.h"
#include "framework/status_line.h"
#include "framework/v_file_stream.h"
#include "framework/v_menu.h"
#include "framework/v_window.h"
#include "plat/codepage.h"
#include "plat/keys.h"
#include "plat/mdi.h"
#include "plat/message.h"
#include "plat/window.h"

// Set to 1 just around the model's Serialize in V_OlePersistStorage::Load and back to 0 straight
// after it, with no return in between that could leave it set.
int32_t gOleLoading = 0;

namespace {

// Structured storage requires exclusive sharing for a stream opened inside a storage, so each
// create and open of the document stream uses these flags.
constexpr uint32_t kStreamAccess = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;
// What containers show of a name they gave: at most this many UTF-16 units.
constexpr size_t kHostNameLimit = 260;

}  // namespace

// UTF-16 to UTF-8. Reading stops at the terminating zero or after limit units, whichever comes
// first, so a text without a terminator is not read past the limit. Null gives an empty string.
std::string TextFromOle(const plat::OLECHAR* text, size_t limit)
{
    std::string out;
    if (text == nullptr)
        return out;
    size_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate counts only with a low one right after it and inside the limit.
            // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone half, also one cut off
            // by the limit, becomes U+FFFD.
            if (i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The size of the code point picks one to four bytes: the first carries the length mark
        // and the top bits, the others six bits each. 0x20AC gives E2 82 AC.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 to UTF-16, the way back from TextFromOle. A byte that starts no complete sequence becomes
// one U+FFFD and only that byte is skipped, so reading picks up again at the next one.
std::u16string OleText(std::string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        uint32_t c = 0xFFFD;
        size_t length = 1;
        if (b < 0x80) {
            c = b;
        } else {
            const size_t need = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
            // The length is checked before any following byte is read, so a sequence cut off by
            // the end of the text falls back to U+FFFD.
            if (need != 0 && i + need <= text.size()) {
                // The shift leaves the lead byte's payload: 0x1F for two bytes, 0x0F for three,
                // 0x07 for four. E2 82 AC starts with 2, then gives 0x82 and 0x20AC.
                uint32_t v = b & (0x7F >> need);
                bool ok = true;
                for (size_t k = 1; k < need; ++k) {
                    const auto t = static_cast<uint8_t>(text[i + k]);
                    ok = ok && (t & 0xC0) == 0x80;
                    v = (v << 6) | (t & 0x3F);
                }
                if (ok && v <= 0x10FFFF) {
                    c = v;
                    length = need;
                }
            }
        }
        // Above the 16-bit range the value is split into a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, whose upper part 0x3D gives D83D and lower part 0x200 gives DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

namespace {

// The text in task memory with its terminating zero; null without memory.
plat::OLECHAR* TaskText(const std::u16string& text)
{
    // Task memory, because the container that receives the text frees it with CoTaskMemFree. The
    // extra unit is for the terminating zero.
    auto* block = static_cast<plat::OLECHAR*>(plat::CoTaskMemAlloc((text.size() + 1) * sizeof(plat::OLECHAR)));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, text.data(), text.size() * sizeof(plat::OLECHAR));
    block[text.size()] = 0;
    return block;
}

// The window an object's calls act on: its own frame's. A frame that has none (it handed
// its window back as it closes) leaves every window alone: the one in front then shows
// another frame, which the container's calls are not about.
plat::HWND WindowOf(V_DesignDocWindow* frame)
{
    return frame != nullptr ? frame->FrameWindow() : nullptr;
}

// A read goes into a model of its own, as opening a file does: the garden a new frame was
// dressed with does not stay under what is read. The embedded File menu follows the model.
void FreshModel(V_DesignDocWindow* frame)
{
    frame->CreateModel(kKindDocument);
    // The menu was given the former model by SetHostNames; without this it would go on pointing at
    // a model that has been replaced.
    if (frame->oleObject != nullptr && frame->oleObject->embeddedFileMenu != nullptr)
        frame->oleObject->embeddedFileMenu->SetDocWindow(frame->Model());
}

// After a read that failed the model holds whatever came before the fault: a new garden
// takes its place, as File > New makes it, and the frame stays untitled.
void EmptyTheDocument(V_DesignDocWindow* frame)
{
    // Without a model there is nothing to dress, so the frame is then left as it is.
    FreshModel(frame);
    if (frame->Model() == nullptr)
        return;
    (void)frame->OpenCommand(kStartUntitled);
    frame->MarkUntitled();
    DressNewWorld(frame);
}

// A garden read in full is shown as a file that was opened.
void ShowReadDocument(V_DesignDocWindow* frame)
{
    (void)frame->Model()->OnState(1);
    ShowStoredSky(frame);
}

// The view of that kind of the frame's document, or null.
V_Window* ViewOfKind(V_DesignDocWindow* frame, int32_t kind)
{
    // The first matching record wins. A record whose view is missing is passed over, so the result
    // is a view that can be activated.
    V_SceneDocument* model = frame->Model();
    if (model == nullptr)
        return nullptr;
    for (int32_t i = 0; i < model->RecordCount(); ++i)
        if (V_ViewRecord* r = model->RecordAt(i); r != nullptr && r->GetKind() == kind && r->GetView() != nullptr)
            return r->GetView();
    return nullptr;
}

// The id under the first clipboard format name. InitNew, Save and GetDataHere write it as the user
// type of a storage.
plat::CLIPFORMAT NativeFormat()
{
    return static_cast<plat::CLIPFORMAT>(ClipboardFormatId(kClipboardFormatNames[0]));
}

}  // namespace

// The one source of the document's class id: both GetClassID answers, GetUserClassID and the class
// written by GetDataHere come from here, so they agree.
plat::CLSID DocumentClassId()
{
    plat::CLSID clsid{};
    (void)ClassIdFromText(kDocumentClassId, &clsid);
    return clsid;
}

// ---- The parts' IUnknown ---------------------------------------------------------------------

template <class Interface>
plat::HRESULT V_OlePart<Interface>::QueryInterface(plat::REFIID iid, void** out)
{
    return owner->QueryInterface(iid, out);
}

// Each part counts its own references beside the owner's, but the owner's total is what is
// returned. A part has no lifetime apart from the object that contains it.
template <class Interface>
uint32_t V_OlePart<Interface>::AddRef()
{
    ++references;
    return owner->AddRef();
}

// The part's own count stops at zero, while the owner is told of each release. The owner is called
// last, as nothing of the part is touched after that.
template <class Interface>
uint32_t V_OlePart<Interface>::Release()
{
    if (references > 0)
        --references;
    return owner->Release();
}

// The frame is asked of the owner at each call, so the parts hold no frame pointer that could
// differ from the owner's.
template <class Interface>
V_DesignDocWindow* V_OlePart<Interface>::Frame() const
{
    return owner->Frame();
}

// The template's members are defined here and not in the header, so each interface used as a part
// needs its instantiation here, or linking fails.
template class V_OlePart<plat::IPersistFile>;
template class V_OlePart<plat::IPersistStorage>;
template class V_OlePart<plat::IDataObject>;
template class V_OlePart<plat::IOleObject>;

// ---- The controlling object ------------------------------------------------------------------

V_OleObject::~V_OleObject()
{
    // The storage and stream references are given back even when the container did not call
    // HandsOffStorage, and the embedded menu goes with its owner.
    persistStorage.ReleaseStorage();
    if (embeddedFileMenu != nullptr)
        embeddedFileMenu->Destroy();
}

// Parts pass their QueryInterface here, so each of them gives the same answers. IUnknown yields
// this object itself whichever part was asked, because COM tells objects apart by comparing that
// pointer.
plat::HRESULT V_OleObject::QueryInterface(plat::REFIID iid, void** out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    *out = nullptr;
    plat::IUnknown* answer = nullptr;
    // IUnknown is answered before the parts are made, so the object can already be held between
    // the two stages of MakeOleObject; the other interfaces are refused until then. Plain IPersist
    // goes to the storage part.
    if (iid == plat::IID_IUnknown)
        answer = this;
    else if (!partsMade)
        answer = nullptr;
    else if (iid == plat::IID_IPersistFile)
        answer = &persistFile;
    else if (iid == plat::IID_IPersistStorage || iid == plat::IID_IPersist)
        answer = &persistStorage;
    else if (iid == plat::IID_IDataObject)
        answer = &dataObject;
    else if (iid == plat::IID_IOleObject)
        answer = &oleObject;
    if (answer == nullptr)
        return plat::E_NOINTERFACE;
    // Called through the chosen interface, so that a part's own count rises together with the
    // owner's. The caller releases the reference.
    answer->AddRef();
    *out = answer;
    return plat::S_OK;
}

// ---- IPersistFile ------------------------------------------------------------------------------

plat::HRESULT V_OlePersistFile::GetClassID(plat::CLSID* out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    *out = DocumentClassId();
    return plat::S_OK;
}

// S_OK means there are changes to save and S_FALSE means none, as COM defines this call; both are
// success codes, so SUCCEEDED cannot tell them apart.
plat::HRESULT V_OlePersistFile::IsDirty()
{
    return Frame()->IsModified() != 0 ? plat::S_OK : plat::S_FALSE;
}

// Reads the file into a fresh model. When the name is refused or the read fails, the former
// document is already gone and the frame ends with a new untitled one.
plat::HRESULT V_OlePersistFile::Load(const plat::OLECHAR* fileName, uint32_t)
{
    V_DesignDocWindow* frame = Frame();
    if (fileName == nullptr || frame->File() == nullptr || frame->Model() == nullptr)
        return plat::STG_E_READFAULT;
    // The new model names the file object after the frame's title: the file is named after.
    FreshModel(frame);
    V_FileStream* file = frame->File();
    if (frame->Model() == nullptr || file->InitFromPath(TextFromOle(fileName)) != 0) {
        EmptyTheDocument(frame);
        return plat::STG_E_READFAULT;
    }
    // The container drives this read, so progress is hidden. The former value is put back before
    // the outcome is looked at, which covers the failing path too.
    const int32_t hidden = gHideProgress;
    gHideProgress = 1;
    (void)file->SetDialog(kOpenRevert, "Open");
    const int32_t outcome = frame->TransferDocument(kOpenRevert);
    gHideProgress = hidden;
    if (outcome != kTransferDone) {
        EmptyTheDocument(frame);
        return plat::STG_E_READFAULT;
    }
    ShowReadDocument(frame);
    return plat::S_OK;
}

namespace {

// A copy the frame does not remember: written through a file object of its own, so the
// frame's file, title, modified mark and running-object registration stay as they were and
// a later save goes where it went before. The file object's writing mode is the file
// layer's safe replacement, as every save's: an existing file keeps its contents until the
// copy is whole.
plat::HRESULT SaveCopyTo(V_DesignDocWindow* frame, const std::string& path)
{
    auto* copy = NewObject<V_FileStream>();
    if (copy == nullptr)
        return plat::STG_E_WRITEFAULT;
    int32_t result = -1;
    if (copy->InitFromPath(path) == 0) {
        (void)copy->SetMode(kStreamWriting);
        if (copy->Open() == 0) {
            result = frame->Model()->Serialize(*copy);
            // A copy that was not written in full is discarded. A failing close counts as a failed
            // save as well, since the file is whole only after it.
            if (result != 0)
                copy->DiscardFile();
            else if (copy->CloseFile() != 0)
                result = -1;
        }
    }
    copy->Destroy();
    return result == 0 ? plat::S_OK : plat::STG_E_WRITEFAULT;
}

}  // namespace

// Three cases: a name with remember 0 writes a copy and leaves the frame alone; a name with
// remember set makes that path the frame's file before writing; a null name saves to the file the
// frame already has.
plat::HRESULT V_OlePersistFile::Save(const plat::OLECHAR* fileName, int32_t remember)
{
    V_DesignDocWindow* frame = Frame();
    V_FileStream* file = frame->File();
    if (file == nullptr || frame->Model() == nullptr)
        return plat::STG_E_WRITEFAULT;
    if (fileName != nullptr && remember == 0)
        return SaveCopyTo(frame, TextFromOle(fileName));
    if (fileName != nullptr && file->InitFromPath(TextFromOle(fileName)) != 0)
        return plat::STG_E_WRITEFAULT;
    (void)file->SetDialog(kSaveCommandSave, "Save As");
    // The modified mark is cleared only after the transfer is done, so a failed save keeps the
    // changes marked.
    if (frame->TransferDocument(kSaveCommandSave) != kTransferDone)
        return plat::STG_E_WRITEFAULT;
    frame->Model()->SetModified(0);
    return plat::S_OK;
}

plat::HRESULT V_OlePersistFile::SaveCompleted(const plat::OLECHAR*)
{
    return plat::S_OK;
}

// COM expects the current path with S_OK, or for a document without a file a pattern for a save
// dialog with S_FALSE. The caller frees the text with CoTaskMemFree.
plat::HRESULT V_OlePersistFile::GetCurFile(plat::OLECHAR** fileName)
{
    if (fileName == nullptr)
        return plat::E_POINTER;
    *fileName = nullptr;
    V_DesignDocWindow* frame = Frame();
    V_FileStream* file = frame->File();
    std::string text;
    plat::HRESULT answer = plat::S_OK;
    if (frame->IsUntitled() != 0 || file == nullptr) {
        // A file without an extension, or no file object at all, gives "*.*".
        const char* extension = file != nullptr ? file->Extension() : "";
        text = std::string("*.") + (extension[0] != '\0' ? extension : "*");
        answer = plat::S_FALSE;
    } else if (file->GetFullPath(text) != 0) {
        return plat::E_FAIL;
    }
    plat::OLECHAR* block = TaskText(OleText(text));
    if (block == nullptr)
        return plat::E_FAIL;
    *fileName = block;
    return answer;
}

// ---- IPersistStorage ---------------------------------------------------------------------------

void V_OlePersistStorage::ReleaseStorage()
{
    // Null pointers are skipped and both are cleared, so a repeated call, such as the destructor's
    // after HandsOffStorage, does nothing.
    if (stream != nullptr)
        stream->Release();
    if (storage != nullptr)
        storage->Release();
    stream = nullptr;
    storage = nullptr;
}

// The state is tested before the argument: until InitNew or Load has succeeded, the storage calls
// answer E_UNEXPECTED.
plat::HRESULT V_OlePersistStorage::GetClassID(plat::CLSID* out)
{
    if (state == kStorageUninitialised)
        return plat::E_UNEXPECTED;
    if (out == nullptr)
        return plat::E_POINTER;
    *out = DocumentClassId();
    return plat::S_OK;
}

plat::HRESULT V_OlePersistStorage::IsDirty()
{
    if (state == kStorageUninitialised)
        return plat::E_UNEXPECTED;
    return Frame()->IsModified() != 0 ? plat::S_OK : plat::S_FALSE;
}

// Starts a new document in the given storage, once per object. A failed CreateStream leaves the
// state uninitialised, so the container may try again.
plat::HRESULT V_OlePersistStorage::InitNew(plat::IStorage* given)
{
    if (state != kStorageUninitialised)
        return plat::E_UNEXPECTED;
    if (given == nullptr)
        return plat::E_POINTER;
    plat::IStream* made = nullptr;
    const plat::HRESULT hr =
        given->CreateStream(kDocumentStreamName, plat::STGM_CREATE | kStreamAccess, 0, 0, &made);
    if (plat::FAILED(hr))
        return hr;
    (void)WriteUserType(given, NativeFormat(), kClipboardFormatNames[0]);
    // The reference from CreateStream is kept as it is; the storage belongs to the caller and
    // needs one of its own. ReleaseStorage gives both back.
    stream = made;
    storage = given;
    storage->AddRef();
    state = kStorageNormal;
    return plat::S_OK;
}

// Opens the stream first, so a storage without a document leaves the present model untouched. Only
// then is a fresh model made and read. Pointers and state are set after a full read, so a failed
// one can be followed by another Load or InitNew.
plat::HRESULT V_OlePersistStorage::Load(plat::IStorage* given)
{
    if (state != kStorageUninitialised)
        return plat::E_UNEXPECTED;
    if (given == nullptr)
        return plat::E_POINTER;
    plat::IStream* opened = nullptr;
    const plat::HRESULT hr = given->OpenStream(kDocumentStreamName, nullptr, kStreamAccess, 0, &opened);
    if (plat::FAILED(hr))
        return hr;
    V_DesignDocWindow* frame = Frame();
    // Stays -1 when there is no reader, no model or no working Init, so these cases take the same
    // failure path as a read that went wrong.
    int32_t result = -1;
    FreshModel(frame);
    auto* reader = NewObject<V_StorageStream>();
    if (reader != nullptr && frame->Model() != nullptr && reader->Init(opened, kStorageStreamRead) == 0) {
        gOleLoading = 1;
        result = frame->Model()->Serialize(*reader);
        gOleLoading = 0;
        (void)reader->Close();
    }
    if (reader != nullptr)
        reader->Destroy();
    if (result != 0) {
        // The stream is not kept after a failure, so its reference is given back here; on success
        // it passes to the stream member.
        opened->Release();
        EmptyTheDocument(frame);
        return plat::STG_E_READFAULT;
    }
    stream = opened;
    storage = given;
    storage->AddRef();
    state = kStorageNormal;
    ShowReadDocument(frame);
    return plat::S_OK;
}

// Writes the document and moves to the no-scribble state. A second Save is refused until
// SaveCompleted brings the state back to normal.
plat::HRESULT V_OlePersistStorage::Save(plat::IStorage* given, int32_t sameAsLoad)
{
    if (state != kStorageNormal)
        return plat::E_UNEXPECTED;
    // A null storage is accepted together with sameAsLoad, because then the stream held since
    // InitNew or Load is written and the argument is not needed.
    if (given == nullptr && sameAsLoad == 0)
        return plat::E_POINTER;
    plat::IStream* target = nullptr;
    if (sameAsLoad != 0) {
        if (stream == nullptr)
            return plat::E_UNEXPECTED;
        // Written over from the start and cut to the new length: a shorter document
        // leaves no tail of the one before.
        if (plat::FAILED(stream->Seek(0, plat::STREAM_SEEK_SET, nullptr)) || plat::FAILED(stream->SetSize(0)))
            return plat::STG_E_WRITEFAULT;
        target = stream;
        // The writer takes over one reference, so the object adds one to keep its own. In the
        // other branch CreateStream's reference is the one given away.
        target->AddRef();
    } else {
        const plat::HRESULT hr =
            given->CreateStream(kDocumentStreamName, plat::STGM_CREATE | kStreamAccess, 0, 0, &target);
        if (plat::FAILED(hr))
            return hr;
        (void)WriteUserType(given, NativeFormat(), kClipboardFormatNames[0]);
    }
    // The stream's reference passes to the writer.
    if (WriteDocumentToStream(target, Frame()) != 1)
        return plat::STG_E_WRITEFAULT;
    // Remembered for SaveCompleted, which with a null storage clears the modified mark only when
    // the object's own storage was written. After a copy into another storage the document stays
    // modified.
    savedIntoOwn = sameAsLoad != 0 || given == storage;
    state = kStorageNoScribble;
    return plat::S_OK;
}

// Ends a save or a hands-off period. A storage given here replaces the one held; null means the
// object goes on with the storage it has.
plat::HRESULT V_OlePersistStorage::SaveCompleted(plat::IStorage* given)
{
    if (state == kStorageUninitialised || state == kStorageNormal)
        return plat::E_UNEXPECTED;
    if (given != nullptr) {
        // The new stream is opened before the old pointers are released, so a failure returns with
        // storage, stream and state as they were.
        plat::IStream* opened = nullptr;
        const plat::HRESULT hr = given->OpenStream(kDocumentStreamName, nullptr, kStreamAccess, 0, &opened);
        if (plat::FAILED(hr))
            return hr;
        given->AddRef();
        ReleaseStorage();
        storage = given;
        stream = opened;
    } else if (state == kStorageHandsOff) {
        // After HandsOffStorage nothing is held any more, so the container has to supply a
        // storage; null would leave a normal state without a stream.
        return plat::E_UNEXPECTED;
    }
    // What was written is now the object's stored state; a later close has nothing to ask.
    if ((given != nullptr || savedIntoOwn) && Frame()->Model() != nullptr)
        Frame()->Model()->SetModified(0);
    savedIntoOwn = false;
    NotifyOleClients(Frame(), kOleNotifySaved);
    state = kStorageNormal;
    return plat::S_OK;
}

// Accepted in the normal state and after Save. Both references are dropped so that the container
// can rename or replace its storage; SaveCompleted with a storage brings the object back.
plat::HRESULT V_OlePersistStorage::HandsOffStorage()
{
    if (state == kStorageUninitialised || state == kStorageHandsOff)
        return plat::E_UNEXPECTED;
    ReleaseStorage();
    state = kStorageHandsOff;
    return plat::S_OK;
}

// ---- IDataObject -------------------------------------------------------------------------------

plat::HRESULT V_OleDataObject::GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium)
{
    if (format == nullptr || medium == nullptr)
        return plat::E_INVALIDARG;
    // QueryGetData runs first, so only a format on offer reaches the renderer, which answers 1
    // when it has filled the medium.
    if (QueryGetData(format) == plat::S_OK && RenderTransferFormat(format->cfFormat, Frame(), medium) == 1)
        return plat::S_OK;
    return plat::DV_E_FORMATETC;
}

plat::HRESULT V_OleDataObject::GetDataHere(plat::FORMATETC* format, plat::STGMEDIUM* medium)
{
    // The one format written into a storage the caller supplies. A zero id is refused, so a
    // request for format 0 cannot match by accident.
    const plat::CLIPFORMAT embedSource = static_cast<plat::CLIPFORMAT>(ClipboardFormatId(kClipboardFormatNames[1]));
    if (format == nullptr || medium == nullptr || embedSource == 0 || format->cfFormat != embedSource ||
        (format->tymed & plat::TYMED_ISTORAGE) == 0 || medium->pstg == nullptr)
        return plat::STG_E_WRITEFAULT;
    medium->tymed = plat::TYMED_ISTORAGE;
    // The storage stays the caller's: no reference is added and no release object is named.
    medium->pUnkForRelease = nullptr;
    plat::IStorage* storage = medium->pstg;
    // Class id, user type and then the document: the first failure skips the rest and is reported
    // as a write fault, and what was already written stays in the caller's storage.
    if (plat::FAILED(plat::WriteClassStg(storage, DocumentClassId())) ||
        plat::FAILED(WriteUserType(storage, NativeFormat(), kClipboardFormatNames[0])) ||
        WriteDocumentToStorage(storage, Frame()) != 1)
        return plat::STG_E_WRITEFAULT;
    return plat::S_OK;
}

plat::HRESULT V_OleDataObject::QueryGetData(plat::FORMATETC* format)
{
    if (format == nullptr)
        return plat::E_INVALIDARG;
    if ((format->dwAspect & plat::DVASPECT_CONTENT) == 0)
        return plat::S_FALSE;
    // Matches the request against the first five rows of the transfer table. A row with format 0
    // does not count.
    const std::vector<V_TransferFormat> table = TransferFormats();
    for (size_t i = 0; i < table.size() && i < 5; ++i)
        if (table[i].format != 0 && table[i].format == format->cfFormat && table[i].tymed == format->tymed)
            return plat::S_OK;
    return plat::S_FALSE;
}

plat::HRESULT V_OleDataObject::GetCanonicalFormatEtc(plat::FORMATETC*, plat::FORMATETC* out)
{
    if (out == nullptr)
        return plat::E_INVALIDARG;
    // COM wants the target device null beside this answer, which says that the format rendered is
    // the same as the one asked about.
    out->ptd = nullptr;
    return plat::DATA_S_SAMEFORMATETC;
}

plat::HRESULT V_OleDataObject::SetData(plat::FORMATETC*, plat::STGMEDIUM*, int32_t)
{
    return plat::E_FAIL;
}

// OLE_S_USEREG tells OLE to list the formats from the registry entries of the class, so no
// enumerator is made; the pointer is cleared for callers that look at it.
plat::HRESULT V_OleDataObject::EnumFormatEtc(uint32_t, plat::IEnumFORMATETC** out)
{
    if (out != nullptr)
        *out = nullptr;
    return plat::OLE_S_USEREG;
}

plat::HRESULT V_OleDataObject::DAdvise(plat::FORMATETC* format, uint32_t advf, plat::IAdviseSink* sink,
                                       uint32_t* connection)
{
    // The holder is made at the first advise and kept on the frame, where NotifyOleClients finds
    // it for data changes. A failed creation is returned, and the next call tries again.
    V_DesignDocWindow* frame = Frame();
    if (frame->dataAdviseHolder == nullptr) {
        const plat::HRESULT hr = plat::CreateDataAdviseHolder(&frame->dataAdviseHolder);
        if (plat::FAILED(hr))
            return hr;
    }
    return frame->dataAdviseHolder->Advise(this, format, advf, sink, connection);
}

plat::HRESULT V_OleDataObject::DUnadvise(uint32_t connection)
{
    plat::IDataAdviseHolder* holder = Frame()->dataAdviseHolder;
    // Without a holder no connection was ever handed out, so there is nothing to end.
    return holder != nullptr ? holder->Unadvise(connection) : plat::E_FAIL;
}

plat::HRESULT V_OleDataObject::EnumDAdvise(plat::IEnumSTATDATA** out)
{
    plat::IDataAdviseHolder* holder = Frame()->dataAdviseHolder;
    return holder != nullptr ? holder->EnumAdvise(out) : plat::E_FAIL;
}

// ---- IOleObject --------------------------------------------------------------------------------

plat::HRESULT V_OleOleObject::SetClientSite(plat::IOleClientSite* site)
{
    V_DesignDocWindow* frame = Frame();
    // The new site is referenced before the old one is released: when both are the same, the count
    // does not touch zero in between. Null just clears the site.
    if (site != nullptr)
        site->AddRef();
    if (frame->oleClientSite != nullptr)
        frame->oleClientSite->Release();
    frame->oleClientSite = site;
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::GetClientSite(plat::IOleClientSite** out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    *out = Frame()->oleClientSite;
    // A missing site is still a success with a null pointer; otherwise the caller gets a reference
    // to release.
    if (*out != nullptr)
        (*out)->AddRef();
    return plat::S_OK;
}

// Puts an embedded File menu in the bar and names the container's document in the title. The new
// menu is built and placed first, so a failure up to there leaves the former menu and title
// standing.
plat::HRESULT V_OleOleObject::SetHostNames(const plat::OLECHAR* containerApp, const plat::OLECHAR* containerObject)
{
    V_DesignDocWindow* frame = Frame();
    (void)TextFromOle(containerApp, kHostNameLimit);
    // Shown in the title and the menu, so in the program's code page.
    const std::string objectName = plat::CodePageFromUtf8(TextFromOle(containerObject, kHostNameLimit));
    auto* menu = NewObject<V_EmbeddedFileMenu>();
    if (menu == nullptr)
        return plat::E_OUTOFMEMORY;
    if (menu->Build(frame, objectName.c_str()) < 0) {
        menu->Destroy();
        return plat::E_OUTOFMEMORY;
    }
    menu->SetDocWindow(frame->Model());
    // A second naming replaces the embedded menu the first one put there.
    V_Menu* current = owner->embeddedFileMenu != nullptr ? owner->embeddedFileMenu
                                                         : static_cast<V_Menu*>(FrameFileMenu(frame));
    V_MenuBarList* bar = frame->MenuBarList();
    if (bar == nullptr || current == nullptr || bar->Replace(current, menu) != 0) {
        menu->Destroy();
        return plat::E_FAIL;
    }
    // The old menu is destroyed only now that the bar no longer refers to it. The frame's ordinary
    // File menu, replaced at the first naming, is not destroyed here.
    if (owner->embeddedFileMenu != nullptr)
        owner->embeddedFileMenu->Destroy();
    owner->embeddedFileMenu = menu;
    const std::string title = std::string(kClipboardFormatNames[0]) + " in " + objectName;
    // Read before SetTitle and put back after it, so that a title from the container does not make
    // an untitled document count as one with a file.
    const int32_t untitled = frame->IsUntitled();
    frame->SetTitle(title.c_str());
    if (untitled != 0)
        frame->MarkUntitled();
    frame->SetEmbedded(1);
    return plat::S_OK;
}

// Settles the changes with the container, then asks the frame window to close. Cancelling the
// question leaves the frame open with its changes; the no-save option goes straight to closing.
plat::HRESULT V_OleOleObject::Close(uint32_t saveOption)
{
    V_DesignDocWindow* frame = Frame();
    const bool modified = frame->IsModified() != 0;
    if (saveOption == plat::OLECLOSE_PROMPTSAVE && modified) {
        switch (frame->AskSaveChanges()) {
        case kSaveCancel:
            return plat::OLE_E_PROMPTSAVECANCELLED;
        case kSaveYes:
            NotifyOleClients(frame, kOleNotifySaved);
            // Sent while the modified mark still stands, because SaveObject goes out only for a
            // modified document. Clearing the mark earlier would lose the save.
            NotifyOleClients(frame, kOleNotifySaveObject);
            break;
        default:
            break;
        }
    } else if (saveOption == plat::OLECLOSE_SAVEIFDIRTY) {
        NotifyOleClients(frame, kOleNotifySaved);
        NotifyOleClients(frame, kOleNotifySaveObject);
    }
    const plat::HWND window = WindowOf(frame);
    // A frame without a window has none to close, so this already counts as done.
    if (window == nullptr)
        return plat::S_OK;
    // What becomes of the changes is settled: the container saved them or they were let
    // go. The frame's own close must not ask about them a second time.
    if (frame->Model() != nullptr)
        frame->Model()->SetModified(0);
    // Posted and not sent, so the close is handled from the message loop and not in the middle of
    // the container's call into this object.
    plat::PostMessage(window, plat::WM_CLOSE, 0, 0);
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::SetMoniker(uint32_t, plat::IMoniker*)
{
    return plat::E_NOTIMPL;
}

plat::HRESULT V_OleOleObject::GetMoniker(uint32_t, uint32_t, plat::IMoniker** out)
{
    if (out != nullptr)
        *out = nullptr;
    return plat::E_NOTIMPL;
}

plat::HRESULT V_OleOleObject::InitFromData(plat::IDataObject*, int32_t, uint32_t)
{
    return plat::E_NOTIMPL;
}

plat::HRESULT V_OleOleObject::GetClipboardData(uint32_t, plat::IDataObject** out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    *out = MakeTransferDataObject();
    return *out != nullptr ? plat::S_OK : plat::E_FAIL;
}

// Hide and the three showing verbs are carried out on the frame's own window; site, parent window
// and rectangle from the container are not used. The views are handled even when the frame has no
// window.
plat::HRESULT V_OleOleObject::DoVerb(int32_t verb, plat::MSG*, plat::IOleClientSite*, int32_t, plat::HWND,
                                     const plat::Rect*)
{
    V_DesignDocWindow* frame = Frame();
    const plat::HWND window = WindowOf(frame);
    switch (verb) {
    case plat::OLEIVERB_HIDE:
        gEmbedded = 1;
        if (window != nullptr)
            plat::ShowWindow(window, plat::SW_HIDE);
        NotifyOleClients(frame, kOleNotifyWindowHidden);
        return plat::S_OK;
    case plat::OLEIVERB_OPEN:
    case plat::OLEIVERB_SHOW:
    case plat::OLEIVERB_PRIMARY:
        gEmbedded = 0;
        if (window != nullptr)
            plat::ShowWindow(window, plat::SW_SHOW);
        // The design window is activated after the walk window, so it is the active one when both
        // exist. A kind without a view is skipped.
        for (int32_t kind : {kKindWalkWindow, kKindDesignWindow})
            if (V_Window* view = ViewOfKind(frame, kind); view != nullptr)
                (void)frame->ActivateWindow(view);
        if (window != nullptr) {
            plat::SetForegroundWindow(window);
            plat::SetFocus(window);
        }
        if (V_Window* side = frame->SidePanelWindow(); side != nullptr)
            side->Show();
        if (V_StatusLine* line = frame->StatusLine(); line != nullptr && line->GetWindow() != nullptr)
            line->GetWindow()->Show();
        // Tiling follows the activation and the showing of the side panel and status line, so the
        // views are laid out after those are visible.
        if (frame->MdiClientWindow() != nullptr)
            plat::SendMessage(frame->MdiClientWindow(), plat::WM_MDITILE, plat::MDITILE_HORIZONTAL, 0);
        if (window != nullptr)
            plat::SetActiveWindow(window);
        // The container hears of the window only after it has been shown, and is then asked to
        // bring the object into view.
        NotifyOleClients(frame, kOleNotifyWindowShown);
        NotifyOleClients(frame, kOleNotifyShowObject);
        return plat::S_OK;
    // A success code, not an error: it tells the container that the verb is unknown and nothing
    // was done.
    default:
        return plat::OLEOBJ_S_INVALIDVERB;
    }
}

plat::HRESULT V_OleOleObject::EnumVerbs(plat::IEnumOLEVERB** out)
{
    if (out != nullptr)
        *out = nullptr;
    return plat::OLE_S_USEREG;
}

plat::HRESULT V_OleOleObject::Update()
{
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::IsUpToDate()
{
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::GetUserClassID(plat::CLSID* out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    *out = DocumentClassId();
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::GetUserType(uint32_t, plat::OLECHAR** out)
{
    if (out != nullptr)
        *out = nullptr;
    return plat::OLE_S_USEREG;
}

// Resizes the whole frame window to the container's extent. At 96 pixels per inch a width of 5080
// units becomes 192 pixels.
plat::HRESULT V_OleOleObject::SetExtent(uint32_t aspect, plat::SIZEL* size)
{
    if (aspect != plat::DVASPECT_CONTENT)
        return plat::E_FAIL;
    if (size == nullptr)
        return plat::E_INVALIDARG;
    const plat::HWND window = WindowOf(Frame());
    if (window == nullptr)
        return plat::E_FAIL;
    plat::SIZEL pixels{};
    HimetricToPixels(*size, &pixels);
    // Besides negative sizes this catches the -1 that the conversion gives for a result that does
    // not fit, before it can reach the window.
    if (pixels.cx < 0 || pixels.cy < 0)
        return plat::E_INVALIDARG;
    // The flags keep position and stacking, so the two zeros are not used as coordinates.
    plat::SetWindowPos(window, nullptr, 0, 0, pixels.cx, pixels.cy, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
    plat::InvalidateRect(window, nullptr, true);
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::GetExtent(uint32_t aspect, plat::SIZEL* size)
{
    if (aspect != plat::DVASPECT_CONTENT)
        return plat::E_FAIL;
    if (size == nullptr)
        return plat::E_INVALIDARG;
    const plat::HWND window = WindowOf(Frame());
    plat::Rect r{};
    if (window == nullptr || !plat::GetWindowRect(window, &r))
        return plat::E_FAIL;
    // The outer window rectangle is measured, the same one SetExtent sets, so the two match up to
    // rounding: 640 pixels at 96 per inch give 16933 units.
    PixelsToHimetric(plat::SIZEL{r.right - r.left, r.bottom - r.top}, size);
    return plat::S_OK;
}

plat::HRESULT V_OleOleObject::Advise(plat::IAdviseSink* sink, uint32_t* connection)
{
    V_DesignDocWindow* frame = Frame();
    // As for data advises, the holder is made on first use and lives on the frame, where the
    // saved, renamed and closed notifications look for it.
    if (frame->oleAdviseHolder == nullptr) {
        const plat::HRESULT hr = plat::CreateOleAdviseHolder(&frame->oleAdviseHolder);
        if (plat::FAILED(hr))
            return hr;
    }
    return frame->oleAdviseHolder->Advise(sink, connection);
}

plat::HRESULT V_OleOleObject::Unadvise(uint32_t connection)
{
    plat::IOleAdviseHolder* holder = Frame()->oleAdviseHolder;
    return holder != nullptr ? holder->Unadvise(connection) : plat::E_FAIL;
}

plat::HRESULT V_OleOleObject::EnumAdvise(plat::IEnumSTATDATA** out)
{
    plat::IOleAdviseHolder* holder = Frame()->oleAdviseHolder;
    return holder != nullptr ? holder->EnumAdvise(out) : plat::E_FAIL;
}

plat::HRESULT V_OleOleObject::GetMiscStatus(uint32_t, uint32_t* status)
{
    if (status != nullptr)
        *status = 0;
    return plat::OLE_S_USEREG;
}

plat::HRESULT V_OleOleObject::SetColorScheme(plat::LOGPALETTE*)
{
    return plat::E_NOTIMPL;
}

// ---- The class factory's objects ---------------------------------------------------------------

plat::HRESULT V_OleClassFactory::CreateInstance(plat::IUnknown* outer, plat::REFIID iid, void** out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    *out = nullptr;
    // One object per start: the untitled design start-up made is what the container gets.
    if (created)
        return plat::E_UNEXPECTED;
    // Set before the outcome is known, so a failed attempt uses up the one object as well. A later
    // call returns above and does not end the server the first container may be using.
    created = true;
    plat::HRESULT answer = plat::E_UNEXPECTED;
    if (outer != nullptr) {
        answer = plat::CLASS_E_NOAGGREGATION;
    } else if (V_DocFrame* main = GetMainDocFrame(); main != nullptr && main != gApplicationFrame) {
        // The main frame must be a design frame that already has its controlling object, made by
        // MakeOleObject. Otherwise the answer stays E_UNEXPECTED and the program ends below.
        auto* design = dynamic_cast<V_DesignDocWindow*>(main);
        if (design != nullptr && design->oleObject != nullptr)
            answer = design->oleObject->QueryInterface(iid, out);
    }
    // Nothing to embed: the server that was started for it ends.
    if (plat::FAILED(answer))
        plat::PostQuitMessage(0);
    return answer;
}

// ---- The drop source and the drag --------------------------------------------------------------

V_OleDropSource* NewDropSource()
{
    // Null when memory runs out instead of an exception; StartDragDrop tests for it and takes its
    // own reference.
    return new (std::nothrow) V_OleDropSource();
}

plat::HRESULT V_OleDropSource::QueryInterface(plat::REFIID iid, void** out)
{
    if (out == nullptr)
        return plat::E_POINTER;
    if (iid == plat::IID_IUnknown || iid == plat::IID_IDropSource) {
        AddRef();
        *out = static_cast<plat::IDropSource*>(this);
        return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
}

uint32_t V_OleDropSource::Release()
{
    // The count does not go below zero. It is copied to a local because the member is gone after
    // the delete.
    const uint32_t left = references > 0 ? --references : 0;
    if (left == 0)
        delete this;
    return left;
}

// Escape is tested first, so it cancels even if the button is let go at the same moment. Otherwise
// the drag lasts as long as the left button is down.
plat::HRESULT V_OleDropSource::QueryContinueDrag(int32_t escapePressed, uint32_t keyState)
{
    if (escapePressed != 0)
        return plat::DRAGDROP_S_CANCEL;
    if ((keyState & plat::MK_LBUTTON) == 0)
        return plat::DRAGDROP_S_DROP;
    return plat::S_OK;
}

plat::HRESULT V_OleDropSource::GiveFeedback(uint32_t)
{
    return plat::DRAGDROP_S_USEDEFAULTCURSORS;
}

// Moves the frame's moniker and running-object entry to the file's present path. The old ones go
// first, so if the path or the new moniker cannot be had, the frame is left with none instead of a
// stale one.
void RegisterSavedDocument(V_DesignDocWindow* frame)
{
    if (frame == nullptr)
        return;
    if (frame->oleMoniker != nullptr)
        frame->oleMoniker->Release();
    frame->oleMoniker = nullptr;
    RevokeRunningObject(&frame->runningObjectCookie);
    std::string path;
    if (frame->File() == nullptr || frame->File()->GetFullPath(path) != 0)
        return;
    plat::IMoniker* moniker = nullptr;
    if (plat::CreateFileMoniker(OleText(path).c_str(), &moniker) != plat::S_OK || moniker == nullptr)
        return;
    // The frame keeps the reference from CreateFileMoniker and releases it at the next
    // registration. It is stored before the rename notification, which sends the frame's moniker.
    frame->oleMoniker = moniker;
    if (frame->oleObject != nullptr)
        (void)RegisterRunningObject(frame->oleObject, moniker, 0, &frame->runningObjectCookie);
    NotifyOleClients(frame, kOleNotifyRenamed);
}

// Runs a whole drag: DoDragDrop returns only when it has ended. Copy and link are offered but no
// move, so the resulting effect asks nothing of the document and is not looked at.
void StartDragDrop()
{
    V_OleDropSource* source = NewDropSource();
    if (source != nullptr)
        source->AddRef();
    plat::IDataObject* data = MakeTransferDataObject();
    if (source != nullptr && data != nullptr) {
        uint32_t effect = plat::DROPEFFECT_NONE;
        (void)plat::DoDragDrop(data, source, plat::DROPEFFECT_COPY | plat::DROPEFFECT_LINK, &effect);
    }
    // Both releases also run when only one of the two objects could be made.
    if (data != nullptr)
        data->Release();
    if (source != nullptr)
        source->Release();
}

// ---- The frames' hooks -------------------------------------------------------------------------

namespace {

// Stage 0, before the document opens: the controlling object (no registration yet). Stage
// 1, after: its parts, and the data part as what data-change advises carry.
void MakeOleObject(V_DocWindow* docFrame, int32_t stage)
{
    auto* frame = dynamic_cast<V_DesignDocWindow*>(docFrame);
    if (frame == nullptr)
        return;
    if (stage == 0) {
        // An existing object is kept, so a repeated stage 0 does nothing. If memory runs out the
        // pointer stays null and stage 1 returns without making parts.
        if (frame->oleObject == nullptr)
            frame->oleObject = new (std::nothrow) V_OleObject(frame);
        return;
    }
    V_OleObject* object = frame->oleObject;
    if (object == nullptr || object->PartsMade())
        return;
    object->MakeParts();
    if (frame->oleDataObject == nullptr) {
        // The frame holds a counted reference of its own to the data part, given back in
        // ReleaseOleObject.
        frame->oleDataObject = object->DataObject();
        frame->oleDataObject->AddRef();
    }
}

void ReleaseOleObject(V_DocWindow* docFrame)
{
    auto* frame = dynamic_cast<V_DesignDocWindow*>(docFrame);
    if (frame == nullptr || frame->oleObject == nullptr)
        return;
    // The container is told first, while the frame still has its site and advise holder and the
    // object is whole.
    NotifyOleClients(frame, kOleNotifyWindowHidden);
    NotifyOleClients(frame, kOleNotifyClosed);
    RevokeRunningObject(&frame->runningObjectCookie);
    V_OleObject* object = frame->oleObject;
    // Held across the disconnect, which drops the references that remote clients have and could
    // otherwise take the count to zero while the object is still in use.
    object->AddRef();
    (void)plat::CoDisconnectObject(object, 0);
    object->Release();
    // The frame's reference to the data part goes before the object, because the part lives inside
    // it and would be gone after the delete.
    if (frame->oleDataObject == object->DataObject()) {
        frame->oleDataObject->Release();
        frame->oleDataObject = nullptr;
    }
    // Cleared before the delete, so that nothing running during the destructor finds the dying
    // object through the frame.
    frame->oleObject = nullptr;
    delete object;
}

}  // namespace

void InstallOleObjects()
{
    // The frame code reaches OLE only through these hooks, so this has to run before the first
    // design frame is made, or that frame gets no object. The drag hook drops its pane argument,
    // as StartDragDrop needs none.
    gDocumentFrameHooks.makeOleObject = MakeOleObject;
    gDocumentFrameHooks.releaseOleObject = ReleaseOleObject;
    gStartDragDropHook = [](V_Pane*) { StartDragDrop(); };
}

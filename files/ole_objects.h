// The design frames as embedded objects: each frame owns one OLE object, a controlling
// IUnknown with four interface parts (IPersistFile, IPersistStorage, IDataObject,
// IOleObject), through which a container in this process embeds, saves, loads, shows,
// hides, sizes and copies a garden and hears about its changes. The drop source serves
// drags out of the panes.
//
// The frame owns its object: Release at 0 frees nothing, the frame's end does (after it
// told the container that the window went and closed, withdrew the running-object
// registration and disconnected the object from the clipboard and the table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plat/ole.h"

class V_DesignDocWindow;
class V_DocWindow;
class V_OleObject;

// 1 while a storage load reads a document.
extern int32_t gOleLoading;

// The document class of the designs (files/ole_services.h's kDocumentClassId).
[[nodiscard]] plat::CLSID DocumentClassId();

// The parts' shared IUnknown: QueryInterface, AddRef and Release go to the controlling
// object; AddRef and Release also count the part's own references.
template <class Interface>
class V_OlePart : public Interface {
public:
    explicit V_OlePart(V_OleObject* owner) : owner(owner) {}
    plat::HRESULT QueryInterface(plat::REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    [[nodiscard]] uint32_t References() const { return references; }
    [[nodiscard]] V_DesignDocWindow* Frame() const;

protected:
    V_OleObject* owner;
    uint32_t references = 0;
};

class V_OlePersistFile final : public V_OlePart<plat::IPersistFile> {
public:
    using V_OlePart::V_OlePart;
    plat::HRESULT GetClassID(plat::CLSID* out) override;
    plat::HRESULT IsDirty() override;
    // Reads the named file (its whole path) into the frame: S_OK, or STG_E_READFAULT for a
    // name the file layer cannot hold or a read that failed (the frame then holds an empty
    // untitled document).
    plat::HRESULT Load(const plat::OLECHAR* fileName, uint32_t mode) override;
    // Writes the document (to the given file, or the frame's): S_OK or STG_E_WRITEFAULT.
    // Written to the frame's file or to one it is to remember (which becomes the frame's
    // file), the document is no longer modified. A copy (a name without remember) leaves
    // the frame's file, title and modified mark as they were.
    plat::HRESULT Save(const plat::OLECHAR* fileName, int32_t remember) override;
    plat::HRESULT SaveCompleted(const plat::OLECHAR* fileName) override;
    // The whole path in task memory (S_OK); an untitled document gives its default prompt
    // "*.RUR" (S_FALSE). E_FAIL without task memory or a path.
    plat::HRESULT GetCurFile(plat::OLECHAR** fileName) override;
};

// Storage states.
constexpr int32_t kStorageUninitialised = 0;
constexpr int32_t kStorageNormal = 1;
constexpr int32_t kStorageNoScribble = 2;
constexpr int32_t kStorageHandsOff = 3;

class V_OlePersistStorage final : public V_OlePart<plat::IPersistStorage> {
public:
    using V_OlePart::V_OlePart;
    plat::HRESULT GetClassID(plat::CLSID* out) override;
    plat::HRESULT IsDirty() override;
    plat::HRESULT InitNew(plat::IStorage* storage) override;
    // A read that fails leaves the frame an empty untitled document and the state 0.
    plat::HRESULT Load(plat::IStorage* storage) override;
    // With sameAsLoad the kept stream is written over from its start and cut to what was
    // written.
    plat::HRESULT Save(plat::IStorage* storage, int32_t sameAsLoad) override;
    // After a Save into the object's own storage, or with the storage a Save wrote, the
    // document is no longer modified; after a copy it still is.
    plat::HRESULT SaveCompleted(plat::IStorage* storage) override;
    plat::HRESULT HandsOffStorage() override;

    [[nodiscard]] int32_t State() const { return state; }
    [[nodiscard]] plat::IStorage* Storage() const { return storage; }
    [[nodiscard]] plat::IStream* Stream() const { return stream; }
    // Lets the storage and its stream go.
    void ReleaseStorage();

private:
    int32_t state = kStorageUninitialised;
    // The last Save wrote the storage the object keeps: its SaveCompleted settles the
    // changes. A Save into another storage settles them only when SaveCompleted hands
    // that storage over; without one it was a copy.
    bool savedIntoOwn = false;
    plat::IStorage* storage = nullptr;
    plat::IStream* stream = nullptr;
};

class V_OleDataObject final : public V_OlePart<plat::IDataObject> {
public:
    using V_OlePart::V_OlePart;
    plat::HRESULT GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium) override;
    plat::HRESULT GetDataHere(plat::FORMATETC* format, plat::STGMEDIUM* medium) override;
    plat::HRESULT QueryGetData(plat::FORMATETC* format) override;
    plat::HRESULT GetCanonicalFormatEtc(plat::FORMATETC* in, plat::FORMATETC* out) override;
    plat::HRESULT SetData(plat::FORMATETC* format, plat::STGMEDIUM* medium, int32_t release) override;
    plat::HRESULT EnumFormatEtc(uint32_t direction, plat::IEnumFORMATETC** out) override;
    plat::HRESULT DAdvise(plat::FORMATETC* format, uint32_t advf, plat::IAdviseSink* sink,
                          uint32_t* connection) override;
    plat::HRESULT DUnadvise(uint32_t connection) override;
    plat::HRESULT EnumDAdvise(plat::IEnumSTATDATA** out) override;
};

class V_OleOleObject final : public V_OlePart<plat::IOleObject> {
public:
    using V_OlePart::V_OlePart;
    plat::HRESULT SetClientSite(plat::IOleClientSite* site) override;
    plat::HRESULT GetClientSite(plat::IOleClientSite** out) override;
    // The embedded File menu takes the frame's File menu's place; the title becomes
    // "VMDL in <container object>" (the name in the code page, letters it lacks as '?').
    plat::HRESULT SetHostNames(const plat::OLECHAR* containerApp, const plat::OLECHAR* containerObject) override;
    // Settles the changes as the option asks and posts WM_CLOSE to the frame's window; the
    // frame then closes without asking again. A frame without a window closes nothing.
    plat::HRESULT Close(uint32_t saveOption) override;
    plat::HRESULT SetMoniker(uint32_t which, plat::IMoniker* moniker) override;
    plat::HRESULT GetMoniker(uint32_t assign, uint32_t which, plat::IMoniker** out) override;
    plat::HRESULT InitFromData(plat::IDataObject* data, int32_t creation, uint32_t reserved) override;
    plat::HRESULT GetClipboardData(uint32_t reserved, plat::IDataObject** out) override;
    // Hides or shows the frame's own window (none when the frame has no window).
    plat::HRESULT DoVerb(int32_t verb, plat::MSG* msg, plat::IOleClientSite* site, int32_t index, plat::HWND parent,
                         const plat::Rect* position) override;
    plat::HRESULT EnumVerbs(plat::IEnumOLEVERB** out) override;
    plat::HRESULT Update() override;
    plat::HRESULT IsUpToDate() override;
    plat::HRESULT GetUserClassID(plat::CLSID* out) override;
    plat::HRESULT GetUserType(uint32_t form, plat::OLECHAR** out) override;
    // The frame window's size in HIMETRIC; E_FAIL for a frame without a window.
    plat::HRESULT SetExtent(uint32_t aspect, plat::SIZEL* size) override;
    plat::HRESULT GetExtent(uint32_t aspect, plat::SIZEL* size) override;
    plat::HRESULT Advise(plat::IAdviseSink* sink, uint32_t* connection) override;
    plat::HRESULT Unadvise(uint32_t connection) override;
    plat::HRESULT EnumAdvise(plat::IEnumSTATDATA** out) override;
    plat::HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) override;
    plat::HRESULT SetColorScheme(plat::LOGPALETTE* palette) override;
};

class V_FrameMenu;

// The controlling object. Its parts answer QueryInterface once the frame's document has
// been opened (MakeParts); until then only IUnknown is there.
class V_OleObject final : public plat::IUnknown {
public:
    explicit V_OleObject(V_DesignDocWindow* frame)
        : frame(frame), persistFile(this), persistStorage(this), dataObject(this), oleObject(this)
    {
    }
    ~V_OleObject();
    V_OleObject(const V_OleObject&) = delete;
    V_OleObject& operator=(const V_OleObject&) = delete;

    // IUnknown the object itself; IPersistFile, IPersistStorage and IPersist, IDataObject
    // and IOleObject its parts; anything else E_NOINTERFACE.
    plat::HRESULT QueryInterface(plat::REFIID iid, void** out) override;
    uint32_t AddRef() override { return ++references; }
    // Never frees: the frame owns the object.
    uint32_t Release() override { return references > 0 ? --references : 0; }

    void MakeParts() { partsMade = true; }
    [[nodiscard]] bool PartsMade() const { return partsMade; }
    [[nodiscard]] V_DesignDocWindow* Frame() const { return frame; }
    [[nodiscard]] uint32_t References() const { return references; }
    [[nodiscard]] V_OlePersistFile* PersistFile() { return &persistFile; }
    [[nodiscard]] V_OlePersistStorage* PersistStorage() { return &persistStorage; }
    [[nodiscard]] V_OleDataObject* DataObject() { return &dataObject; }
    [[nodiscard]] V_OleOleObject* OleObject() { return &oleObject; }

    // The embedded File menu SetHostNames put on the frame's bar (owned here), or null.
    V_FrameMenu* embeddedFileMenu = nullptr;

private:
    V_DesignDocWindow* frame;
    uint32_t references = 0;
    bool partsMade = false;
    V_OlePersistFile persistFile;
    V_OlePersistStorage persistStorage;
    V_OleDataObject dataObject;
    V_OleOleObject oleObject;
};

// The drop source of a drag out of a pane.
class V_OleDropSource final : public plat::IDropSource {
public:
    plat::HRESULT QueryInterface(plat::REFIID iid, void** out) override;
    uint32_t AddRef() override { return ++references; }
    // Frees the object at 0.
    uint32_t Release() override;
    // Cancel on Escape, drop once the left button is up, else go on.
    plat::HRESULT QueryContinueDrag(int32_t escapePressed, uint32_t keyState) override;
    plat::HRESULT GiveFeedback(uint32_t effect) override;

private:
    ~V_OleDropSource() = default;
    uint32_t references = 0;
    friend V_OleDropSource* NewDropSource();
};
// A new drop source with no references yet, or null without memory.
[[nodiscard]] V_OleDropSource* NewDropSource();

// After the frame's document was read from or written to its file: the frame's moniker
// names that file (its whole path), the OLE object is registered under it in the running
// object table (an older registration withdrawn) and the containers hear of the new name.
void RegisterSavedDocument(V_DesignDocWindow* frame);

// UTF-8 and the OLE's UTF-16. A lone surrogate (also a pair cut by the limit) or a byte
// that starts no valid sequence becomes U+FFFD; at most `limit` units of `text` are read.
[[nodiscard]] std::string TextFromOle(const plat::OLECHAR* text, size_t limit = SIZE_MAX);
[[nodiscard]] std::u16string OleText(std::string_view text);

// Runs the drag loop with a snapshot of the main design (copy and link allowed). Nothing
// happens when no snapshot can be made (the application frame in front).
void StartDragDrop();

// Installs the frames' OLE object makers (gDocumentFrameHooks) and the pane drag
// (gStartDragDropHook). Harmless twice.
void InstallOleObjects();

// The embedding protocol, in process: reference-counted interfaces, structured storage in
// memory, file monikers, the running object table, advise holders, the OLE clipboard and
// the drag loop.
//
// Nothing here crosses a process boundary. A "server" registers its class factory and a
// container in the same process finds it by class identifier; storages and streams live in
// memory; the running object table is one table of this process. The interfaces keep the
// published method order, so code written against them reads as it would elsewhere.
//
// The desktop sees one thing: OleSetClipboard of a data object offering a bitmap hands that
// picture to the desktop clipboard as PNG (through `xclip` on a real display; the headless
// backend keeps it for tests). No window is a drop target, so DoDragDrop runs its loop and a
// drop changes nothing. There is no metafile device.
#pragma once

#include "plat/handles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using HRESULT = int32_t;
using OLECHAR = char16_t;
using CLIPFORMAT = uint16_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- Result codes --------------------------------------------------------------------
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);
constexpr HRESULT OLE_E_PROMPTSAVECANCELLED = static_cast<HRESULT>(0x8004000Cu);
constexpr HRESULT OLE_S_USEREG = 0x00040000;
constexpr HRESULT OLEOBJ_S_INVALIDVERB = 0x00040180;
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_OBJISREG = static_cast<HRESULT>(0x800401FCu);
constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);
constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = 0x000401E7;
constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0u);
constexpr HRESULT CLIPBRD_E_CANT_SET = static_cast<HRESULT>(0x800401D2u);
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

// ---- Identifiers ---------------------------------------------------------------------
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Interface identifiers (the published values).
constexpr IID IID_IUnknown{0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory{0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMalloc{0x00000002, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IMoniker{0x0000000F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IRunningObjectTable{0x00000010, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IStream{0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IStorage{0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IBindCtx{0x0000000E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IEnumFORMATETC{0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IPersist{0x0000010C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IPersistStream{0x00000109, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IPersistStorage{0x0000010A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IPersistFile{0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDataObject{0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IAdviseSink{0x0000010F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleClientSite{0x00000118, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleObject{0x00000112, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDropSource{0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleAdviseHolder{0x00000111, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDataAdviseHolder{0x00000110, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The in-process transfer object: an IDataObject that keeps what SetData gives it
// (ours to choose; CoCreateInstance makes it without any registration).
constexpr CLSID CLSID_TransferObject{0x7E3B9A51, 0x2C6D, 0x4F08, {0x9B, 0x41, 0x6A, 0x5D, 0x13, 0xE2, 0x88, 0x70}};
// The class of file monikers.
constexpr CLSID CLSID_FileMoniker{0x00000303, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- Global memory blocks --------------------------------------------------------------
struct GlobalRec;
using HGLOBAL = GlobalRec*;
enum : uint32_t { GMEM_FIXED = 0, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GMEM_SHARE = 0x2000 };
// A block of size bytes (zero-filled with GMEM_ZEROINIT); null when memory runs out.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
void* GlobalLock(HGLOBAL block);  // its bytes; null for a null block
bool GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null when freed

// ---- Task memory ------------------------------------------------------------------------
// Blocks handed between an object and its caller (a name GetCurFile gives, a display name).
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// ---- Interfaces --------------------------------------------------------------------------
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IStream;
class IStorage;
class IMoniker;
class IBindCtx;
class IAdviseSink;
class IEnumFORMATETC;
class IEnumSTATDATA;  // enumerations of advises are not offered (E_NOTIMPL)
class IEnumOLEVERB;
class IEnumMoniker;
class IEnumSTATSTG;
class IEnumString;
class IOleContainer;

// Aspects, media and directions.
enum : uint32_t { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum : uint32_t {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};
enum : uint32_t { DATADIR_GET = 1, DATADIR_SET = 2 };
// The system's own clipboard formats the program uses.
enum : CLIPFORMAT { CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3 };

struct DVTARGETDEVICE;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    uint32_t dwAspect;
    int32_t lindex;
    uint32_t tymed;
};

// The medium's owner: the one who releases it (ReleaseStgMedium). With pUnkForRelease the
// owner is that object and only it is released.
struct STGMEDIUM {
    uint32_t tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        OLECHAR* lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
};
// Frees what the medium holds by its type (GDI object, global block, file name from task
// memory, stream, storage), or releases pUnkForRelease instead; the medium becomes empty.
void ReleaseStgMedium(STGMEDIUM* medium);

struct SIZEL {
    int32_t cx;
    int32_t cy;
};
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;
};

class IEnumFORMATETC : public IUnknown {
public:
    virtual HRESULT Next(uint32_t count, FORMATETC* out, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** out) = 0;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, int32_t release) = 0;
    virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, uint32_t advf, IAdviseSink* sink, uint32_t* connection) = 0;
    virtual HRESULT DUnadvise(uint32_t connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;
};

// Notifications go one way; the sink's methods have no result.
class IAdviseSink : public IUnknown {
public:
    virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;
    virtual void OnRename(IMoniker* moniker) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;
};

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* out) = 0;
};

class IPersistStream : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, int32_t clearDirty) = 0;
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
};

class IPersistFile : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(const OLECHAR* fileName, uint32_t mode) = 0;
    virtual HRESULT Save(const OLECHAR* fileName, int32_t remember) = 0;
    virtual HRESULT SaveCompleted(const OLECHAR* fileName) = 0;
    virtual HRESULT GetCurFile(OLECHAR** fileName) = 0;
};

class IPersistStorage : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage* storage) = 0;
    virtual HRESULT Load(IStorage* storage) = 0;
    virtual HRESULT Save(IStorage* storage, int32_t sameAsLoad) = 0;
    virtual HRESULT SaveCompleted(IStorage* storage) = 0;
    virtual HRESULT HandsOffStorage() = 0;
};

enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
struct STATSTG {
    OLECHAR* pwcsName;  // task memory, or null with STATFLAG_NONAME
    uint32_t type;
    uint64_t cbSize;
    uint32_t grfMode;
    CLSID clsid;
};
enum : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
// Access modes; streams and storages in memory accept any and keep them for Stat.
enum : uint32_t {
    STGM_READ = 0x0,
    STGM_WRITE = 0x1,
    STGM_READWRITE = 0x2,
    STGM_SHARE_EXCLUSIVE = 0x10,
    STGM_CREATE = 0x1000,
    STGM_DIRECT = 0x0,
};

class ISequentialStream : public IUnknown {
public:
    // Reading at or past the end moves fewer bytes (0 at the end); the answer stays S_OK.
    virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t size, uint32_t* written) = 0;
};

class IStream : public ISequentialStream {
public:
    // A position before the start gives STG_E_INVALIDFUNCTION and leaves the position.
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* to, uint64_t size, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t size, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t size, uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;
};

class IStorage : public IUnknown {
public:
    // STG_E_FILEALREADYEXISTS for a name in use unless mode has STGM_CREATE (which empties it).
    virtual HRESULT CreateStream(const OLECHAR* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                                 IStream** out) = 0;
    // STG_E_FILENOTFOUND when there is no such stream. The stream opened shares its bytes
    // with the storage.
    virtual HRESULT OpenStream(const OLECHAR* name, void* reserved1, uint32_t mode, uint32_t reserved2,
                               IStream** out) = 0;
    virtual HRESULT CreateStorage(const OLECHAR* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                                  IStorage** out) = 0;
    virtual HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, uint32_t mode, void* exclude,
                                uint32_t reserved, IStorage** out) = 0;
    virtual HRESULT CopyTo(uint32_t excludeCount, const IID* exclude, void* snbExclude, IStorage* to) = 0;
    virtual HRESULT MoveElementTo(const OLECHAR* name, IStorage* to, const OLECHAR* newName, uint32_t flags) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(uint32_t reserved1, void* reserved2, uint32_t reserved3, IEnumSTATSTG** out) = 0;
    virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
    virtual HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) = 0;
    virtual HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* created, const FILETIME* accessed,
                                    const FILETIME* modified) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(uint32_t bits, uint32_t mask) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;
};

class IRunningObjectTable;

class IBindCtx : public IUnknown {
public:
    virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
    virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
    virtual HRESULT ReleaseBoundObjects() = 0;
    virtual HRESULT SetBindOptions(void* options) = 0;
    virtual HRESULT GetBindOptions(void* options) = 0;
    virtual HRESULT GetRunningObjectTable(IRunningObjectTable** out) = 0;
    virtual HRESULT RegisterObjectParam(OLECHAR* key, IUnknown* object) = 0;
    virtual HRESULT GetObjectParam(OLECHAR* key, IUnknown** out) = 0;
    virtual HRESULT EnumObjectParam(IEnumString** out) = 0;
    virtual HRESULT RevokeObjectParam(OLECHAR* key) = 0;
};

class IMoniker : public IPersistStream {
public:
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
    virtual HRESULT Reduce(IBindCtx* context, uint32_t howFar, IMoniker** toLeft, IMoniker** reduced) = 0;
    virtual HRESULT ComposeWith(IMoniker* right, int32_t onlyIfNotGeneric, IMoniker** composite) = 0;
    virtual HRESULT Enum(int32_t forward, IEnumMoniker** out) = 0;
    virtual HRESULT IsEqual(IMoniker* other) = 0;
    virtual HRESULT Hash(uint32_t* out) = 0;
    virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) = 0;
    virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* out) = 0;
    virtual HRESULT Inverse(IMoniker** out) = 0;
    virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
    virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** path) = 0;
    // The display name in task memory (the caller frees it with CoTaskMemFree).
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, OLECHAR** out) = 0;
    virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, OLECHAR* name, uint32_t* eaten,
                                     IMoniker** out) = 0;
    virtual HRESULT IsSystemMoniker(uint32_t* kind) = 0;
};

enum : uint32_t { ROTFLAGS_REGISTRATIONKEEPSALIVE = 1 };

class IRunningObjectTable : public IUnknown {
public:
    // A registration without ROTFLAGS_REGISTRATIONKEEPSALIVE is weak: the table holds no
    // reference to the object. A moniker already registered still gets a new cookie, with
    // MK_S_MONIKERALREADYREGISTERED as the answer.
    virtual HRESULT Register(uint32_t flags, IUnknown* object, IMoniker* name, uint32_t* cookie) = 0;
    virtual HRESULT Revoke(uint32_t cookie) = 0;
    virtual HRESULT IsRunning(IMoniker* name) = 0;
    virtual HRESULT GetObject(IMoniker* name, IUnknown** out) = 0;
    virtual HRESULT NoteChangeTime(uint32_t cookie, FILETIME* time) = 0;
    virtual HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* out) = 0;
    virtual HRESULT EnumRunning(IEnumMoniker** out) = 0;
};

class IOleClientSite : public IUnknown {
public:
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) = 0;
    virtual HRESULT GetContainer(IOleContainer** out) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(int32_t show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;
};

enum : uint32_t { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 };
enum : int32_t {
    OLEIVERB_PRIMARY = 0,
    OLEIVERB_SHOW = -1,
    OLEIVERB_OPEN = -2,
    OLEIVERB_HIDE = -3,
};

struct MSG;
struct LOGPALETTE;
struct Rect;

class IOleObject : public IUnknown {
public:
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
    virtual HRESULT SetHostNames(const OLECHAR* containerApp, const OLECHAR* containerObject) = 0;
    virtual HRESULT Close(uint32_t saveOption) = 0;
    virtual HRESULT SetMoniker(uint32_t which, IMoniker* moniker) = 0;
    virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) = 0;
    virtual HRESULT InitFromData(IDataObject* data, int32_t creation, uint32_t reserved) = 0;
    virtual HRESULT GetClipboardData(uint32_t reserved, IDataObject** out) = 0;
    virtual HRESULT DoVerb(int32_t verb, MSG* msg, IOleClientSite* site, int32_t index, HWND parent,
                           const Rect* position) = 0;
    virtual HRESULT EnumVerbs(IEnumOLEVERB** out) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(CLSID* out) = 0;
    virtual HRESULT GetUserType(uint32_t form, OLECHAR** out) = 0;
    virtual HRESULT SetExtent(uint32_t aspect, SIZEL* size) = 0;
    virtual HRESULT GetExtent(uint32_t aspect, SIZEL* size) = 0;
    virtual HRESULT Advise(IAdviseSink* sink, uint32_t* connection) = 0;
    virtual HRESULT Unadvise(uint32_t connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
    virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;
    virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;
};

// Key state bits QueryContinueDrag receives (the mouse flags of plat/keys.h).
class IDropSource : public IUnknown {
public:
    virtual HRESULT QueryContinueDrag(int32_t escapePressed, uint32_t keyState) = 0;
    virtual HRESULT GiveFeedback(uint32_t effect) = 0;
};
enum : uint32_t { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };

class IOleAdviseHolder : public IUnknown {
public:
    virtual HRESULT Advise(IAdviseSink* sink, uint32_t* connection) = 0;
    virtual HRESULT Unadvise(uint32_t connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
    virtual HRESULT SendOnRename(IMoniker* moniker) = 0;
    virtual HRESULT SendOnSave() = 0;
    virtual HRESULT SendOnClose() = 0;
};

enum : uint32_t { ADVF_NODATA = 1, ADVF_PRIMEFIRST = 2, ADVF_ONLYONCE = 4 };

class IDataAdviseHolder : public IUnknown {
public:
    virtual HRESULT Advise(IDataObject* data, FORMATETC* format, uint32_t advf, IAdviseSink* sink,
                           uint32_t* connection) = 0;
    virtual HRESULT Unadvise(uint32_t connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
    // Each sink's OnDataChange gets the data object's rendering of the format it asked for
    // (no data with ADVF_NODATA); an ADVF_ONLYONCE advise ends after its call.
    virtual HRESULT SendOnDataChange(IDataObject* data, uint32_t reserved, uint32_t advf) = 0;
};

// ---- Services -------------------------------------------------------------------------
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// A storage in memory with no elements (the compound file on a byte array).
HRESULT StgCreateDocfileInMemory(uint32_t mode, IStorage** out);
// A stream in memory; with a block its bytes start as the block's (the block is not kept).
HRESULT CreateStreamOnHGlobal(HGLOBAL block, int32_t deleteOnRelease, IStream** out);
// The stream's bytes in a new block (GMEM_MOVEABLE | GMEM_SHARE); a stream not made by
// CreateStreamOnHGlobal gives E_INVALIDARG.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* out);

HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid);
HRESULT ReadClassStg(IStorage* storage, CLSID* out);
// The 16 bytes of the class at the stream's position; a stream that ends first gives
// STG_E_READFAULT.
HRESULT WriteClassStm(IStream* stream, REFCLSID clsid);
HRESULT ReadClassStm(IStream* stream, CLSID* out);
// The clipboard format and the user type kept in the storage's "\1CompObj" stream.
// Reading a storage without one gives STG_E_FILENOTFOUND; a stream that is short or whose
// lengths do not fit gives STG_E_READFAULT.
HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, const OLECHAR* userType);
HRESULT ReadFmtUserTypeStg(IStorage* storage, CLIPFORMAT* format, OLECHAR** userType);
// An object's class followed by its own bytes.
HRESULT OleSaveToStream(IPersistStream* object, IStream* stream);

// A moniker named by the whole path (no length cut); its display name is that path.
HRESULT CreateFileMoniker(const OLECHAR* path, IMoniker** out);
HRESULT CreateBindCtx(uint32_t reserved, IBindCtx** out);
HRESULT GetRunningObjectTable(uint32_t reserved, IRunningObjectTable** out);

HRESULT CreateOleAdviseHolder(IOleAdviseHolder** out);
HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out);

// Class objects of this process. A class may have one registration at a time.
enum : uint32_t { CLSCTX_INPROC_SERVER = 1, CLSCTX_LOCAL_SERVER = 4 };
enum : uint32_t { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1 };
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie);
HRESULT CoRevokeClassObject(uint32_t cookie);
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID iid, void** out);
// CLSID_TransferObject is made directly; another class through its registered factory.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out);
// Drops every outside reference to the object: the clipboard and the running object table
// forget it.
HRESULT CoDisconnectObject(IUnknown* object, uint32_t reserved);

// The OLE clipboard. Setting a data object keeps a reference to it (null empties the
// clipboard); a bitmap it offers goes to the desktop clipboard as PNG.
HRESULT OleSetClipboard(IDataObject* data);
// The data object on the clipboard (AddRef'd); E_FAIL when it is empty.
HRESULT OleGetClipboard(IDataObject** out);
// Leaves a copy of the offered formats on the clipboard and lets the data object go.
HRESULT OleFlushClipboard();
HRESULT OleIsCurrentClipboard(IDataObject* data);

// The drag loop: until the source answers DRAGDROP_S_DROP or DRAGDROP_S_CANCEL to
// QueryContinueDrag, input is taken from the queue (keys and mouse go to the drag, other
// messages are dispatched) and the source is asked again, with GiveFeedback between. No
// window accepts a drop, so *effect is DROPEFFECT_NONE either way. A quit message ends the
// loop as a cancel and is posted again.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects, uint32_t* effect);

// The bitmap as a PNG file in memory (RGB, 8 bits per channel); empty when it cannot be read.
std::vector<uint8_t> EncodeBitmapPng(HBITMAP bitmap);

namespace test {
// The PNG the headless desktop clipboard holds (empty when none).
std::vector<uint8_t> DesktopClipboardPng();
// Makes the next CoTaskMemAlloc fail (a caller must then answer E_FAIL or E_OUTOFMEMORY).
void FailNextTaskMemory();
// Outstanding objects made here (storages, streams, monikers, holders, transfer objects):
// tests check that everything they made went away.
int32_t LiveOleObjects();
}  // namespace test

}  // namespace plat

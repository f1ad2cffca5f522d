// File monikers, bind contexts, the running object table, advise holders, the transfer
// object and the class objects of this process.
#include "ole_internal.h"
#include "plat/gdi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace plat {

// Provides OLE services within one process. A file moniker binds by searching a static table of
// running objects, and CoCreateInstance builds the transfer object itself or asks a factory held
// in g_classes. The other objects made here derive from Counted: they start with the maker's
// reference and delete themselves when the last one goes. Media pass through ReleaseStgMedium,
// which gives a lent medium back to its pUnkForRelease and frees an owned one by its tymed.
// CoDisconnectObject makes the table and then the clipboard let go of an object.
void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (medium == nullptr) return;
    // A lender in pUnkForRelease still owns the handle, so only the lender is released; freeing
    // the handle as well would free it twice.
    if (medium->pUnkForRelease != nullptr) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
        case TYMED_MFPICT: GlobalFree(medium->hGlobal); break;
        case TYMED_GDI: DeleteObject(medium->hBitmap); break;
        case TYMED_FILE: CoTaskMemFree(medium->lpszFileName); break;
        case TYMED_ISTREAM:
            if (medium->pstm != nullptr) medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->pstg != nullptr) medium->pstg->Release();
            break;
        default: break;
        }
    }
    // Leaves the medium empty, so a second release finds TYMED_NULL and does nothing.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

namespace {

// ---- The running object table -------------------------------------------------------------
class RunningObjectTable final : public IRunningObjectTable {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        // No reference is counted here, because the table is a static object whose AddRef and
        // Release return fixed values.
        if (iid == IID_IUnknown || iid == IID_IRunningObjectTable) {
            *out = static_cast<IRunningObjectTable*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The table lives as long as the process.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    // Adds an entry even when the name is already registered, and reports that with a success
    // code. Find returns the earliest match, so the newer entry is seen only after the older one
    // is revoked.
    HRESULT Register(uint32_t flags, IUnknown* object, IMoniker* name, uint32_t* cookie) override
    {
        if (cookie != nullptr) *cookie = 0;
        if (object == nullptr || name == nullptr || cookie == nullptr) return E_INVALIDARG;
        // Looked up before the push, since afterwards the new entry would match its own name.
        const bool already = Find(name) != m_entries.end();
        // A strong entry holds a reference to the object. A weak one holds just the pointer, so it
        // has to be revoked or forgotten before the object is destroyed.
        const bool strong = (flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
        try {
            m_entries.push_back({m_nextCookie, object, name, strong});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // References are taken after push_back has succeeded, so running out of memory leaves
        // nothing to undo.
        name->AddRef();
        if (strong) object->AddRef();
        *cookie = m_nextCookie++;
        // A failed call writes 0 to the cookie, so the counter skips 0 when it wraps from
        // 4294967295.
        if (m_nextCookie == 0) m_nextCookie = 1;
        return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }
    HRESULT Revoke(uint32_t cookie) override
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->cookie == cookie) {
                // The entry is copied and erased before the releases, because erase ends the
                // iterator and a Release can run code that uses the table again.
                const Entry gone = *it;
                m_entries.erase(it);
                gone.name->Release();
                if (gone.strong) gone.object->Release();
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT IsRunning(IMoniker* name) override
    {
        return name != nullptr && Find(name) != m_entries.end() ? S_OK : S_FALSE;
    }
    HRESULT GetObject(IMoniker* name, IUnknown** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        const auto found = name != nullptr ? Find(name) : m_entries.end();
        if (found == m_entries.end()) return MK_E_UNAVAILABLE;
        // This reference belongs to the caller, for a weak entry as well as a strong one.
        found->object->AddRef();
        *out = found->object;
        return S_OK;
    }
    // Change times are not stored: noting one succeeds without effect, and asking for one reports
    // it as unavailable.
    HRESULT NoteChangeTime(uint32_t, FILETIME*) override { return S_OK; }
    HRESULT GetTimeOfLastChange(IMoniker*, FILETIME*) override { return MK_E_UNAVAILABLE; }
    HRESULT EnumRunning(IEnumMoniker** out) override
    {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }

    // Revokes the entries registered with this very pointer, strong or weak. Going from the back
    // keeps the indices still to come right: with matches at 0 and 2 of three entries, removing 2
    // leaves 0 and 1 in place.
    void Forget(IUnknown* object)
    {
        for (size_t i = m_entries.size(); i-- > 0;)
            if (m_entries[i].object == object) Revoke(m_entries[i].cookie);
    }

private:
    struct Entry {
        uint32_t cookie;
        IUnknown* object;
        IMoniker* name;
        bool strong;
    };
    // Names are compared with IsEqual and not by address, so two monikers made from the same path
    // find the same entry.
    std::vector<Entry>::iterator Find(IMoniker* name)
    {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [name](const Entry& e) { return e.name->IsEqual(name) == S_OK; });
    }

    std::vector<Entry> m_entries;
    uint32_t m_nextCookie = 1;
};

// Built on first use; the monikers, the bind contexts and ForgetRunningObject all reach the same
// table through it.
RunningObjectTable& Table()
{
    static RunningObjectTable table;
    return table;
}

// ---- File monikers ------------------------------------------------------------------------
// Stored as the path's length in characters (32 bits) and its UTF-16 characters.
constexpr uint32_t kMaxMonikerPath = 1u << 16;

// Holds a path as plain text that can be saved, loaded, compared and looked up in the running
// object table. It does not open the file or check that it exists.
class FileMoniker final : public IMoniker, Counted {
public:
    explicit FileMoniker(std::u16string path) : m_path(std::move(path)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IPersist, IID_IPersistStream, IID_IMoniker},
                      static_cast<IMoniker*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    // Down gets a FileMoniker pointer so that delete runs this class's destructor; the one in
    // Counted is protected and not virtual.
    uint32_t Release() override { return Down(this); }

    HRESULT GetClassID(CLSID* out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = CLSID_FileMoniker;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    // Reads the record Save writes. The path is built aside and moved in last, so a failed or
    // short read leaves the moniker as it was.
    HRESULT Load(IStream* stream) override
    {
        if (stream == nullptr) return E_INVALIDARG;
        uint8_t head[4];
        uint32_t got = 0;
        if (FAILED(stream->Read(head, 4, &got)) || got != 4) return STG_E_READFAULT;
        // The lowest byte comes first: 04 00 00 00 gives 4 characters, so 8 more bytes are read.
        const uint32_t n = head[0] | (uint32_t{head[1]} << 8) | (uint32_t{head[2]} << 16) | (uint32_t{head[3]} << 24);
        // Checked before the buffer is sized, so a damaged length cannot ask for gigabytes. At the
        // limit of 65536 characters n * 2 is 131072, which fits 32 bits.
        if (n > kMaxMonikerPath) return STG_E_READFAULT;
        std::vector<uint8_t> chars(size_t{n} * 2);
        if (n != 0 && (FAILED(stream->Read(chars.data(), n * 2, &got)) || got != n * 2)) return STG_E_READFAULT;
        std::u16string path;
        // Low byte first again: 0x41 0x30 becomes the character 0x3041.
        for (uint32_t i = 0; i < n; ++i)
            path.push_back(static_cast<char16_t>(chars[2 * i] | (chars[2 * i + 1] << 8)));
        m_path = std::move(path);
        return S_OK;
    }
    HRESULT Save(IStream* stream, int32_t) override
    {
        if (stream == nullptr) return E_INVALIDARG;
        // Load refuses longer paths, so Save does not write one that could not be read back.
        if (m_path.size() > kMaxMonikerPath) return STG_E_WRITEFAULT;
        std::vector<uint8_t> bytes(4 + m_path.size() * 2);
        const auto n = static_cast<uint32_t>(m_path.size());
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
        for (size_t i = 0; i < m_path.size(); ++i) {
            bytes[4 + 2 * i] = static_cast<uint8_t>(m_path[i]);
            bytes[5 + 2 * i] = static_cast<uint8_t>(m_path[i] >> 8);
        }
        uint32_t put = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
        // A write that reports success but took fewer bytes counts as a failure, as Load would
        // find the record cut short.
        return FAILED(hr) ? hr : (put == bytes.size() ? S_OK : STG_E_WRITEFAULT);
    }
    // The exact size of the record Save writes: 12 bytes for a path of 4 characters.
    HRESULT GetSizeMax(uint64_t* size) override
    {
        if (size == nullptr) return E_POINTER;
        *size = 4 + m_path.size() * 2;
        return S_OK;
    }
    // Succeeds only for an object already registered under an equal path. Otherwise the table's
    // MK_E_UNAVAILABLE goes back to the caller, and no server is started for the file.
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        IUnknown* running = nullptr;
        const HRESULT hr = Table().GetObject(this, &running);
        if (FAILED(hr)) return hr;
        // The table's reference is released after this query, which leaves the caller with just
        // the one QueryInterface added.
        const HRESULT asked = running->QueryInterface(iid, out);
        running->Release();
        return asked;
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** out) override { return Nothing(out); }
    // There is nothing simpler to reduce a path to, so the moniker returns itself with a new
    // reference.
    HRESULT Reduce(IBindCtx*, uint32_t, IMoniker**, IMoniker** reduced) override
    {
        if (reduced == nullptr) return E_POINTER;
        AddRef();
        *reduced = this;
        return S_OK;
    }
    HRESULT ComposeWith(IMoniker*, int32_t, IMoniker** composite) override { return Nothing(composite); }
    // Success with a null enumerator says that the moniker has no parts to list.
    HRESULT Enum(int32_t, IEnumMoniker** out) override
    {
        if (out != nullptr) *out = nullptr;
        return S_OK;
    }
    // The dynamic_cast turns null, or a moniker of another kind, into null, which counts as
    // unequal. Paths are compared character for character, so upper and lower case differ.
    HRESULT IsEqual(IMoniker* other) override
    {
        auto* file = dynamic_cast<FileMoniker*>(other);
        return file != nullptr && file->m_path == m_path ? S_OK : S_FALSE;
    }
    HRESULT Hash(uint32_t* out) override
    {
        if (out == nullptr) return E_POINTER;
        // Mixes in the characters in order, so monikers that IsEqual calls equal also hash alike.
        // The unsigned product wraps at 32 bits, which is well defined.
        uint32_t h = 2166136261u;
        for (char16_t c : m_path)
            h = (h ^ c) * 16777619u;
        *out = h;
        return S_OK;
    }
    HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return Table().IsRunning(this); }
    HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return MK_E_UNAVAILABLE; }
    HRESULT Inverse(IMoniker** out) override { return Nothing(out); }
    HRESULT CommonPrefixWith(IMoniker*, IMoniker** prefix) override { return Nothing(prefix); }
    HRESULT RelativePathTo(IMoniker*, IMoniker** path) override { return Nothing(path); }
    // The text is a new block in task memory, which the caller frees with CoTaskMemFree.
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, OLECHAR** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = TaskCopy(m_path);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, OLECHAR*, uint32_t* eaten, IMoniker** out) override
    {
        if (eaten != nullptr) *eaten = 0;
        return Nothing(out);
    }
    HRESULT IsSystemMoniker(uint32_t* kind) override
    {
        if (kind == nullptr) return E_POINTER;
        *kind = 2;  // a file moniker
        return S_OK;
    }

private:
    // The shared answer for operations not offered here. It clears the output first, so the caller
    // is not left with a stale pointer.
    template <class T>
    static HRESULT Nothing(T** out)
    {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }

    std::u16string m_path;
};

// ---- Bind contexts --------------------------------------------------------------------------
class BindContext final : public IBindCtx, Counted {
public:
    // Gives back the references still held when the last user lets go without calling
    // ReleaseBoundObjects.
    ~BindContext() { ReleaseBoundObjects(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IBindCtx}, static_cast<IBindCtx*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    // Each call adds an entry and a reference, duplicates included, so an object registered twice
    // has to be revoked twice.
    HRESULT RegisterObjectBound(IUnknown* object) override
    {
        if (object == nullptr) return E_INVALIDARG;
        m_bound.push_back(object);
        object->AddRef();
        return S_OK;
    }
    HRESULT RevokeObjectBound(IUnknown* object) override
    {
        const auto found = std::find(m_bound.begin(), m_bound.end(), object);
        if (found == m_bound.end()) return MK_E_UNAVAILABLE;
        m_bound.erase(found);
        object->Release();
        return S_OK;
    }
    HRESULT ReleaseBoundObjects() override
    {
        // The list is emptied before the releases, so an object whose Release calls back into this
        // context does not meet entries already given up.
        std::vector<IUnknown*> bound;
        bound.swap(m_bound);
        for (IUnknown* object : bound)
            object->Release();
        return S_OK;
    }
    HRESULT SetBindOptions(void*) override { return S_OK; }
    HRESULT GetBindOptions(void*) override { return E_NOTIMPL; }
    HRESULT GetRunningObjectTable(IRunningObjectTable** out) override
    {
        // The plat:: is needed because this member hides the free function of the same name.
        return plat::GetRunningObjectTable(0, out);
    }
    HRESULT RegisterObjectParam(OLECHAR*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT GetObjectParam(OLECHAR*, IUnknown** out) override
    {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT EnumObjectParam(IEnumString** out) override
    {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RevokeObjectParam(OLECHAR*) override { return E_NOTIMPL; }

private:
    std::vector<IUnknown*> m_bound;
};

// ---- Advise holders -------------------------------------------------------------------------
// A sink may unadvise itself while it is being told; each holder calls the sinks of a copy.
class OleAdviseHolder final : public IOleAdviseHolder, Counted {
public:
    ~OleAdviseHolder()
    {
        for (const auto& [connection, sink] : m_sinks)
            sink->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IOleAdviseHolder}, static_cast<IOleAdviseHolder*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    // Connections count up from 1, since 0 is what a failed call writes.
    HRESULT Advise(IAdviseSink* sink, uint32_t* connection) override
    {
        if (connection != nullptr) *connection = 0;
        if (sink == nullptr || connection == nullptr) return E_INVALIDARG;
        m_sinks.emplace_back(m_next, sink);
        sink->AddRef();
        *connection = m_next++;
        return S_OK;
    }
    HRESULT Unadvise(uint32_t connection) override
    {
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (it->first == connection) {
                // The entry goes before the reference, so a Release that calls back into the
                // holder no longer finds this sink.
                IAdviseSink* sink = it->second;
                m_sinks.erase(it);
                sink->Release();
                return S_OK;
            }
        }
        return OLE_E_NOCONNECTION;
    }
    HRESULT EnumAdvise(IEnumSTATDATA** out) override
    {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SendOnRename(IMoniker* moniker) override
    {
        return Each([moniker](IAdviseSink* s) { s->OnRename(moniker); });
    }
    HRESULT SendOnSave() override
    {
        return Each([](IAdviseSink* s) { s->OnSave(); });
    }
    HRESULT SendOnClose() override
    {
        return Each([](IAdviseSink* s) { s->OnClose(); });
    }

private:
    // Each sink gets an extra reference before the first one is told. One that is unadvised during
    // the round therefore stays alive and still gets this call.
    template <class F>
    HRESULT Each(F tell)
    {
        std::vector<IAdviseSink*> sinks;
        for (const auto& [connection, sink] : m_sinks) {
            sink->AddRef();
            sinks.push_back(sink);
        }
        for (IAdviseSink* sink : sinks) {
            tell(sink);
            sink->Release();
        }
        return S_OK;
    }

    std::vector<std::pair<uint32_t, IAdviseSink*>> m_sinks;
    uint32_t m_next = 1;
};

// Remembers which sinks want to hear of changed data and in what format. The data object comes in
// with each call and is not stored, so the holder does not keep it alive.
class DataAdviseHolder final : public IDataAdviseHolder, Counted {
public:
    ~DataAdviseHolder()
    {
        for (const Advice& a : m_advices)
            a.sink->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IDataAdviseHolder}, static_cast<IDataAdviseHolder*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    HRESULT Advise(IDataObject* data, FORMATETC* format, uint32_t advf, IAdviseSink* sink,
                   uint32_t* connection) override
    {
        if (connection != nullptr) *connection = 0;
        if (sink == nullptr || format == nullptr || connection == nullptr) return E_INVALIDARG;
        FORMATETC f = *format;
        // The target device pointer belongs to the caller and may not outlive the call, so it is
        // not kept.
        f.ptd = nullptr;
        const uint32_t made = m_next++;
        m_advices.push_back({made, f, advf, sink});
        sink->AddRef();
        *connection = made;
        // ADVF_PRIMEFIRST sends the present data at once. With ADVF_ONLYONCE that notice is also
        // the last, so the connection is gone again by the time its number is returned.
        if ((advf & ADVF_PRIMEFIRST) != 0 && data != nullptr) {
            Tell(data, m_advices.back());
            if ((advf & ADVF_ONLYONCE) != 0) Unadvise(made);
        }
        return S_OK;
    }
    HRESULT Unadvise(uint32_t connection) override
    {
        for (auto it = m_advices.begin(); it != m_advices.end(); ++it) {
            if (it->connection == connection) {
                IAdviseSink* sink = it->sink;
                m_advices.erase(it);
                sink->Release();
                return S_OK;
            }
        }
        return OLE_E_NOCONNECTION;
    }
    HRESULT EnumAdvise(IEnumSTATDATA** out) override
    {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SendOnDataChange(IDataObject* data, uint32_t, uint32_t) override
    {
        if (data == nullptr) return E_INVALIDARG;
        // The round runs over a copy with a reference to each sink, because a callback may advise
        // or unadvise meanwhile.
        const std::vector<Advice> advices = m_advices;
        for (const Advice& a : advices)
            a.sink->AddRef();
        for (const Advice& a : advices) {
            Tell(data, a);
            // The connection ends after its one notice; the extra reference keeps the sink alive
            // until the Release below.
            if ((a.advf & ADVF_ONLYONCE) != 0) Unadvise(a.connection);
            a.sink->Release();
        }
        return S_OK;
    }

private:
    struct Advice {
        uint32_t connection;
        FORMATETC format;
        uint32_t advf;
        IAdviseSink* sink;
    };
    // Fetches the data in the wanted format, tells the sink and frees the medium afterwards, so a
    // sink has to copy what it wants to keep.
    static void Tell(IDataObject* data, const Advice& a)
    {
        FORMATETC f = a.format;
        STGMEDIUM medium{};
        // With ADVF_NODATA, or when GetData fails, the sink is still told but gets an empty
        // medium. The reset discards whatever a failed call left in it.
        if ((a.advf & ADVF_NODATA) == 0 && FAILED(data->GetData(&f, &medium))) medium = STGMEDIUM{};
        a.sink->OnDataChange(&f, &medium);
        ReleaseStgMedium(&medium);
    }

    std::vector<Advice> m_advices;
    uint32_t m_next = 1;
};

// ---- The transfer object ----------------------------------------------------------------------
class FormatList final : public IEnumFORMATETC, Counted {
public:
    explicit FormatList(std::vector<FORMATETC> formats) : m_formats(std::move(formats)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IEnumFORMATETC}, static_cast<IEnumFORMATETC*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    // Copies the next formats and moves on. Of three formats, Next(2) gives two with S_OK, and a
    // second Next(2) gives one with S_FALSE. The fetched pointer may be null only when at most one
    // is asked for.
    HRESULT Next(uint32_t count, FORMATETC* out, uint32_t* fetched) override
    {
        if (fetched != nullptr) *fetched = 0;
        if (out == nullptr || (count > 1 && fetched == nullptr)) return E_INVALIDARG;
        uint32_t n = 0;
        while (n < count && m_next < m_formats.size())
            out[n++] = m_formats[m_next++];
        if (fetched != nullptr) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override
    {
        const size_t left = m_formats.size() - m_next;
        // Clamped to what is left: Skip(5) with two left moves to the end and returns S_FALSE.
        m_next += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** out) override
    {
        if (out == nullptr) return E_POINTER;
        auto* copy = new (std::nothrow) FormatList(m_formats);
        if (copy == nullptr) return E_OUTOFMEMORY;
        // The clone goes on from the same position, not from the start.
        copy->m_next = m_next;
        *out = copy;
        return S_OK;
    }

private:
    std::vector<FORMATETC> m_formats;
    size_t m_next = 0;
};

// Owns one medium for each stored format and answers GetData with a copy, a shared interface or a
// lent handle, depending on the medium. OleFlushClipboard fills one and leaves it on the
// clipboard.
class TransferObject final : public IDataObject, Counted {
public:
    ~TransferObject()
    {
        for (Entry& e : m_entries)
            ReleaseStgMedium(&e.medium);
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IDataObject}, static_cast<IDataObject*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format == nullptr || medium == nullptr) return E_INVALIDARG;
        *medium = STGMEDIUM{};
        Entry* e = Find(*format);
        if (e == nullptr) return DV_E_FORMATETC;
        medium->tymed = e->medium.tymed;
        switch (e->medium.tymed) {
        case TYMED_HGLOBAL: {
            // Each caller gets a block of its own to free.
            const size_t size = GlobalSize(e->medium.hGlobal);
            HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
            if (copy == nullptr) return E_OUTOFMEMORY;
            if (size != 0) std::memcpy(GlobalLock(copy), GlobalLock(e->medium.hGlobal), size);
            medium->hGlobal = copy;
            return S_OK;
        }
        case TYMED_ISTREAM:
        case TYMED_ISTORAGE:
            // Interfaces are shared: the caller releases its own reference.
            medium->pstm = e->medium.pstm;
            if (medium->pstm != nullptr) medium->pstm->AddRef();
            // An earlier reader may have left the shared stream at its end, so it goes back to the
            // start.
            if (e->medium.tymed == TYMED_ISTREAM && medium->pstm != nullptr) medium->pstm->Seek(0, STREAM_SEEK_SET, nullptr);
            return S_OK;
        default:
            // Handles that cannot be copied stay ours; releasing the medium releases us.
            medium->hGlobal = e->medium.hGlobal;
            // With this set, ReleaseStgMedium releases the transfer object and leaves the handle
            // alone. The AddRef below is the reference it gives back.
            medium->pUnkForRelease = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (format == nullptr) return E_INVALIDARG;
        // The same lookup as in GetData, so both agree on what is offered, but nothing is copied.
        return Find(*format) != nullptr ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out == nullptr) return E_INVALIDARG;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    // Takes over the medium only when it returns S_OK. On other answers the caller still has to
    // free it, as OleFlushClipboard does.
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, int32_t release) override
    {
        if (format == nullptr || medium == nullptr) return E_INVALIDARG;
        // Only owned media are kept: a medium lent for the call would be gone afterwards.
        if (release == 0) return E_NOTIMPL;
        // Find matches on the format's tymed while GetData hands out by the medium's, so the two
        // have to be equal.
        if (medium->tymed != format->tymed || medium->tymed == TYMED_NULL) return DV_E_TYMED;
        FORMATETC f = *format;
        f.ptd = nullptr;
        for (Entry& e : m_entries) {
            // An entry with the same format, storage and aspect has its medium replaced, so these
            // three together stay unique. They must be equal here, while Find is content with
            // overlapping bits.
            if (e.format.cfFormat == f.cfFormat && e.format.tymed == f.tymed && e.format.dwAspect == f.dwAspect) {
                ReleaseStgMedium(&e.medium);
                e.medium = *medium;
                return S_OK;
            }
        }
        try {
            m_entries.push_back({f, *medium});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) override
    {
        if (out == nullptr) return E_INVALIDARG;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> formats;
        // The enumerator gets a snapshot, so a later SetData does not change a list already given
        // out.
        for (const Entry& e : m_entries)
            formats.push_back(e.format);
        *out = new (std::nothrow) FormatList(std::move(formats));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT DAdvise(FORMATETC*, uint32_t, IAdviseSink*, uint32_t*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(uint32_t) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override
    {
        if (out != nullptr) *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    struct Entry {
        FORMATETC format;
        STGMEDIUM medium;
    };
    // A request may allow several kinds of storage: tymed 5 (TYMED_HGLOBAL | TYMED_ISTREAM)
    // matches an entry stored as 4, since 4 & 5 is not 0. The earliest stored match wins.
    Entry* Find(const FORMATETC& f)
    {
        for (Entry& e : m_entries)
            if (e.format.cfFormat == f.cfFormat && (e.format.tymed & f.tymed) != 0 &&
                (e.format.dwAspect & f.dwAspect) != 0)
                return &e;
        return nullptr;
    }

    std::vector<Entry> m_entries;
};

// ---- Class objects ---------------------------------------------------------------------------
struct ClassRegistration {
    CLSID clsid;
    IUnknown* factory;
    uint32_t cookie;
};
// One entry for each class identifier. Each holds a reference to its factory until
// CoRevokeClassObject is given its cookie.
std::vector<ClassRegistration> g_classes;
uint32_t g_nextClassCookie = 1;

}  // namespace

HRESULT CreateFileMoniker(const OLECHAR* path, IMoniker** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (path == nullptr) return E_INVALIDARG;
    std::u16string whole(path);
    // The same limit as in Load and Save, so a moniker made here can be stored and read back.
    if (whole.size() > kMaxMonikerPath) return E_INVALIDARG;
    *out = new (std::nothrow) FileMoniker(std::move(whole));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The new context starts with a count of 1, and that reference goes to the caller.
HRESULT CreateBindCtx(uint32_t, IBindCtx** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = new (std::nothrow) BindContext();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Hands out the static table without AddRef, because its count is fixed; a caller's Release
// changes nothing.
HRESULT GetRunningObjectTable(uint32_t, IRunningObjectTable** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = &Table();
    return S_OK;
}

void ForgetRunningObject(IUnknown* object) { Table().Forget(object); }

HRESULT CreateOleAdviseHolder(IOleAdviseHolder** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = new (std::nothrow) OleAdviseHolder();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = new (std::nothrow) DataAdviseHolder();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Accepts one factory for each class: a second one for the same identifier gets CO_E_OBJISREG and
// a cookie of 0. The context and flags arguments have no effect.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, uint32_t, uint32_t, uint32_t* cookie)
{
    if (cookie != nullptr) *cookie = 0;
    if (factory == nullptr || cookie == nullptr) return E_INVALIDARG;
    for (const ClassRegistration& r : g_classes)
        if (r.clsid == clsid) return CO_E_OBJISREG;
    try {
        g_classes.push_back({clsid, factory, g_nextClassCookie});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Taken once the entry is stored, so a failed push_back leaves the factory's count alone.
    factory->AddRef();
    *cookie = g_nextClassCookie++;
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie)
{
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        if (it->cookie == cookie) {
            // Saved because erase destroys the entry. The registry is already without it when
            // Release runs.
            IUnknown* factory = it->factory;
            g_classes.erase(it);
            factory->Release();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Finds only factories registered in this process. The factory's QueryInterface adds the caller's
// reference and decides whether iid is offered.
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t, void*, REFIID iid, void** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    for (const ClassRegistration& r : g_classes)
        if (r.clsid == clsid) return r.factory->QueryInterface(iid, out);
    return REGDB_E_CLASSNOTREG;
}

// The transfer object is built in and needs no registration; other classes go through
// CoGetClassObject and their factory.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (clsid == CLSID_TransferObject) {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* made = new (std::nothrow) TransferObject();
        if (made == nullptr) return E_OUTOFMEMORY;
        // The maker's reference is dropped after the query. On success the caller's remains; if
        // iid is refused, the count falls from 1 to 0 and the object deletes itself.
        const HRESULT hr = made->QueryInterface(iid, out);
        made->Release();
        return hr;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, iid, out);
    // The factory is needed for this one call, so its reference goes back whether or not the
    // creation worked.
    factory->Release();
    return hr;
}

HRESULT CoDisconnectObject(IUnknown* object, uint32_t)
{
    if (object == nullptr) return E_INVALIDARG;
    // The caller needs a reference of its own: this step may release one held by a strong entry,
    // and the clipboard step still uses the pointer.
    ForgetRunningObject(object);
    ForgetClipboardObject(object);
    return S_OK;
}

}  // namespace plat

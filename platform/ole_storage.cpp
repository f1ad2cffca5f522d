// Global blocks, task memory, and streams and storages held in memory.
#include "ole_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace plat {

std::atomic<int32_t> g_liveOleObjects{0};

namespace {
// One-shot switch: test::FailNextTaskMemory sets it, and the next CoTaskMemAlloc call clears it
// again as it fails.
bool g_failTaskMemory = false;
}  // namespace

// ---- Global blocks --------------------------------------------------------------------
struct GlobalRec {
    // The vector's size is the block's exact size, which GlobalSize reports. The handle is the
    // address of this record, not of the data, so code outside has to go through GlobalLock to
    // reach the bytes.
    std::vector<uint8_t> bytes;
};

// The flags are ignored and the contents start as zeros whatever the caller asked for. The record
// and its bytes are two allocations: the first reports failure as null, the second throws, so the
// catch frees the record and turns the exception into the same null result.
HGLOBAL GlobalAlloc(uint32_t, size_t size)
{
    auto* block = new (std::nothrow) GlobalRec();
    if (block == nullptr) return nullptr;
    try {
        block->bytes.assign(size, 0);
    } catch (const std::bad_alloc&) {
        delete block;
        return nullptr;
    }
    return block;
}

// The pointer leads straight into the block's vector, so it holds only until GlobalFree. No lock
// count is kept, which is why GlobalUnlock has nothing to undo.
void* GlobalLock(HGLOBAL block)
{
    if (block == nullptr) return nullptr;
    // An empty block still answers a pointer, as a zero-length lock does elsewhere.
    return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

bool GlobalUnlock(HGLOBAL block) { return block != nullptr; }

size_t GlobalSize(HGLOBAL block) { return block != nullptr ? block->bytes.size() : 0; }

// Null is accepted, since deleting a null pointer does nothing. The null result is the success
// answer of the Windows call.
HGLOBAL GlobalFree(HGLOBAL block)
{
    delete block;
    return nullptr;
}

// ---- Task memory ------------------------------------------------------------------------
void* CoTaskMemAlloc(size_t size)
{
    // The switch is cleared before returning, so exactly one allocation fails and a retry
    // succeeds. TaskCopy allocates through here too, so a test can reach the out-of-memory paths
    // of both Stat and ReadFmtUserTypeStg.
    if (g_failTaskMemory) {
        g_failTaskMemory = false;
        return nullptr;
    }
    // malloc(0) may return null, which callers would take for lack of memory, so an empty request
    // asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) { std::free(block); }

// Returns a null-terminated copy that the receiver must release with CoTaskMemFree. The extra unit
// holds the terminator: "ab" takes 3 units, 6 bytes.
OLECHAR* TaskCopy(const std::u16string& text)
{
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (out == nullptr) return nullptr;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return out;
}

// Constructing a string from a null pointer is undefined, so null is turned into an empty string
// here.
std::u16string Wide(const OLECHAR* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

namespace test {
void FailNextTaskMemory() { g_failTaskMemory = true; }
int32_t LiveOleObjects() { return g_liveOleObjects.load(); }
}  // namespace test

// ---- Streams ------------------------------------------------------------------------------
namespace {

using Bytes = std::shared_ptr<std::vector<uint8_t>>;

// A cursor over a byte vector that may be shared. Streams opened on the same element, and clones,
// hold the same vector but each has its own position, so a write through one is seen by the others
// at once. Another stream may also shrink the vector, so each operation must take the size afresh
// and allow for a position past the end.
class MemoryStream final : public IStream, Counted {
public:
    MemoryStream(Bytes bytes, std::u16string name, uint32_t mode)
        : m_bytes(std::move(bytes)), m_name(std::move(name)), m_mode(mode) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IStream}, static_cast<IStream*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    // A short read is a success: with 10 bytes and the position at 7, a request for 8 copies 3,
    // reports 3 and returns S_OK. Callers that need the full amount must compare the count, as
    // ReadExactly does.
    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        if (read != nullptr) *read = 0;
        if (buffer == nullptr && size != 0) return STG_E_INVALIDPOINTER;
        const uint64_t have = m_bytes->size();
        // The test comes before the subtraction because both values are unsigned: a position past
        // the end would otherwise wrap to a huge remainder.
        const uint64_t n = m_position >= have ? 0 : std::min<uint64_t>(size, have - m_position);
        // A zero-length read may come with a null buffer, which memcpy must not be given.
        if (n != 0) std::memcpy(buffer, m_bytes->data() + m_position, static_cast<size_t>(n));
        m_position += n;
        if (read != nullptr) *read = static_cast<uint32_t>(n);
        return S_OK;
    }
    HRESULT Write(const void* buffer, uint32_t size, uint32_t* written) override
    {
        if (written != nullptr) *written = 0;
        if (buffer == nullptr && size != 0) return STG_E_INVALIDPOINTER;
        // The sum is taken in 64 bits, so a 32-bit size cannot wrap it before the limit is
        // checked.
        const uint64_t end = m_position + size;
        if (end > kMaxStreamBytes) return STG_E_WRITEFAULT;
        try {
            // The vector only grows here; overwriting in the middle keeps the tail. If the
            // position lies past the end, the gap is filled with zeros: 4 bytes written at
            // position 10 of a 6-byte stream give 14 bytes, with 6 to 9 zero. The position moves
            // only after the resize has succeeded, so running out of memory leaves the stream as
            // it was.
            if (m_bytes->size() < end) m_bytes->resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (size != 0) std::memcpy(m_bytes->data() + m_position, buffer, size);
        m_position = end;
        if (written != nullptr) *written = size;
        return S_OK;
    }
    // Moving past the end is allowed and does not change the size; a later Read there gives 0
    // bytes. For a 100-byte stream, a move of -20 from STREAM_SEEK_END lands on 80. A refused move
    // leaves the position where it was.
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        int64_t base = 0;
        if (origin == STREAM_SEEK_CUR) base = static_cast<int64_t>(m_position);
        else if (origin == STREAM_SEEK_END) base = static_cast<int64_t>(m_bytes->size());
        else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
        const int64_t target = base + move;
        if ((move < 0 && target > base) || target < 0 || static_cast<uint64_t>(target) > kMaxStreamBytes)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<uint64_t>(target);
        if (newPosition != nullptr) *newPosition = m_position;
        return S_OK;
    }
    // Growth is zero-filled. The position is left alone even when it ends up past the new end, and
    // the change shows in every stream that shares the bytes.
    HRESULT SetSize(uint64_t size) override
    {
        if (size > kMaxStreamBytes) return STG_E_WRITEFAULT;
        try {
            m_bytes->resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT CopyTo(IStream* to, uint64_t size, uint64_t* read, uint64_t* written) override
    {
        if (to == nullptr) return STG_E_INVALIDPOINTER;
        const uint64_t have = m_bytes->size();
        // Limits the copy to what is left, so a caller may pass a huge size to mean "the rest": 10
        // bytes with the position at 6 give 4. With nothing left, the target is not called and
        // both counts are 0.
        const uint64_t n = m_position >= have ? 0 : std::min<uint64_t>(size, have - m_position);
        uint32_t put = 0;
        const HRESULT hr = n == 0 ? S_OK : to->Write(m_bytes->data() + m_position, static_cast<uint32_t>(n), &put);
        m_position += n;
        if (read != nullptr) *read = n;
        if (written != nullptr) *written = put;
        return hr;
    }
    // Writes go straight into the shared vector, so there is nothing held back to commit, and
    // Revert undoes nothing.
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    // The name is a task memory copy that the caller must free with CoTaskMemFree. With
    // STATFLAG_NONAME it stays null, which saves that allocation.
    HRESULT Stat(STATSTG* out, uint32_t flags) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = STATSTG{};
        out->type = STGTY_STREAM;
        out->cbSize = m_bytes->size();
        out->grfMode = m_mode;
        if ((flags & STATFLAG_NONAME) == 0) {
            out->pwcsName = TaskCopy(m_name);
            if (out->pwcsName == nullptr) return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // The clone shares the bytes rather than copying them and starts at the current position. From
    // then on the two positions move separately.
    HRESULT Clone(IStream** out) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        auto* copy = new (std::nothrow) MemoryStream(m_bytes, m_name, m_mode);
        if (copy == nullptr) return E_OUTOFMEMORY;
        copy->m_position = m_position;
        *out = copy;
        return S_OK;
    }

    // Gives a reference to the live vector, not a copy, so it follows later writes.
    // GetHGlobalFromStream uses it to take its snapshot.
    const std::vector<uint8_t>& Contents() const { return *m_bytes; }

private:
    // Streams live in memory; a size beyond this is a corrupted length, not a document.
    static constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 31;

    Bytes m_bytes;
    std::u16string m_name;
    // Kept for Stat and passed on to clones; Read and Write do not consult it.
    uint32_t m_mode;
    // May exceed the size of m_bytes, after a Seek or after the vector has shrunk.
    uint64_t m_position = 0;
};

// A directory with two maps, one for streams and one for child storages. A name is in at most one
// of them, because each create method looks in the other map first. Streams are stored as shared
// bytes and a new MemoryStream is made per open, whereas a child storage is one object handed to
// everyone who opens it.
class MemoryStorage final : public IStorage, Counted {
public:
    explicit MemoryStorage(uint32_t mode) : m_mode(mode) {}
    ~MemoryStorage()
    {
        // Gives up the parent's reference to each child. A child that someone else still holds
        // lives on without its parent, and stream bytes likewise last as long as an open stream
        // shares them.
        for (auto& [name, child] : m_storages)
            child->Release();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {IID_IUnknown, IID_IStorage}, static_cast<IStorage*>(this));
    }
    uint32_t AddRef() override { return Up(); }
    uint32_t Release() override { return Down(this); }

    HRESULT CreateStream(const OLECHAR* name, uint32_t mode, uint32_t, uint32_t, IStream** out) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        // The name has to be checked before the string is built from it, since a null pointer must
        // not reach the string constructor.
        const HRESULT named = CheckName(name);
        if (named != S_OK) return named;
        const std::u16string key(name);
        // A storage of that name blocks the stream even with STGM_CREATE; the flag only replaces
        // an element of the same kind.
        if (m_storages.count(key) != 0) return STG_E_FILEALREADYEXISTS;
        auto found = m_streams.find(key);
        if (found != m_streams.end()) {
            if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
            // Empties the existing vector instead of putting in a new one, so streams already open
            // on this element see it become empty and go on sharing it with the new stream.
            found->second->clear();
        } else {
            try {
                found = m_streams.emplace(key, std::make_shared<std::vector<uint8_t>>()).first;
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        auto* stream = new (std::nothrow) MemoryStream(found->second, key, mode);
        if (stream == nullptr) return E_OUTOFMEMORY;
        *out = stream;
        return S_OK;
    }
    // Each call makes a separate stream that starts at position 0 over the stored bytes, so
    // several can be open at once. The share mode is not enforced.
    HRESULT OpenStream(const OLECHAR* name, void*, uint32_t mode, uint32_t, IStream** out) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        const HRESULT named = CheckName(name);
        if (named != S_OK) return named;
        const auto found = m_streams.find(name);
        if (found == m_streams.end()) return STG_E_FILENOTFOUND;
        auto* stream = new (std::nothrow) MemoryStream(found->second, found->first, mode);
        if (stream == nullptr) return E_OUTOFMEMORY;
        *out = stream;
        return S_OK;
    }
    HRESULT CreateStorage(const OLECHAR* name, uint32_t mode, uint32_t, uint32_t, IStorage** out) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        const HRESULT named = CheckName(name);
        if (named != S_OK) return named;
        const std::u16string key(name);
        if (m_streams.count(key) != 0) return STG_E_FILEALREADYEXISTS;
        auto found = m_storages.find(key);
        if (found != m_storages.end()) {
            // As for streams, an existing storage is replaced only when STGM_CREATE is given.
            if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
            found->second->Release();
            m_storages.erase(found);
        }
        auto* child = new (std::nothrow) MemoryStorage(mode);
        if (child == nullptr) return E_OUTOFMEMORY;
        child->AddRef();  // the parent's reference
        m_storages.emplace(key, child);
        child->AddRef();
        *out = child;
        return S_OK;
    }
    HRESULT OpenStorage(const OLECHAR* name, IStorage*, uint32_t, void*, uint32_t, IStorage** out) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        const HRESULT named = CheckName(name);
        if (named != S_OK) return named;
        const auto found = m_storages.find(name);
        if (found == m_storages.end()) return STG_E_FILENOTFOUND;
        // The caller gets its own reference to the stored child, on top of the parent's, and must
        // release it.
        found->second->AddRef();
        *out = found->second;
        return S_OK;
    }
    HRESULT CopyTo(uint32_t, const IID*, void*, IStorage*) override { return E_NOTIMPL; }
    HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG** out) override
    {
        // Clears the result even though the call fails, so a caller never picks up a stale
        // enumerator pointer.
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    // Looks for a stream first, then for a storage; the order does not matter because a name
    // cannot be both. Removing an element does not invalidate what is already open: a stream keeps
    // its share of the bytes, and a child storage lives until its last reference goes.
    HRESULT DestroyElement(const OLECHAR* name) override
    {
        const HRESULT named = CheckName(name);
        if (named != S_OK) return named;
        if (m_streams.erase(name) != 0) return S_OK;
        const auto found = m_storages.find(name);
        if (found == m_storages.end()) return STG_E_FILENOTFOUND;
        found->second->Release();
        m_storages.erase(found);
        return S_OK;
    }
    HRESULT RenameElement(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override
    {
        return S_OK;
    }
    HRESULT SetClass(REFCLSID clsid) override
    {
        // Kept only in memory and returned through Stat, which is how WriteClassStg and
        // ReadClassStg pass a class id through a storage.
        m_class = clsid;
        return S_OK;
    }
    HRESULT SetStateBits(uint32_t, uint32_t) override { return S_OK; }
    // The flags are not looked at: pwcsName stays null in any case, because a storage here does
    // not know its own name.
    HRESULT Stat(STATSTG* out, uint32_t) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = STATSTG{};
        out->type = STGTY_STORAGE;
        out->grfMode = m_mode;
        out->clsid = m_class;
        return S_OK;
    }

private:
    // Element names are at most 31 characters and never empty, as in compound files.
    static HRESULT CheckName(const OLECHAR* name)
    {
        if (name == nullptr) return STG_E_INVALIDPOINTER;
        size_t n = 0;
        while (name[n] != 0) {
            // The 31st character brings n to 31 and passes; a 32nd makes it 32 and fails. Stopping
            // there also keeps the scan from running on through a long or unterminated name.
            if (++n > 31) return STG_E_INVALIDNAME;
        }
        return n == 0 ? STG_E_INVALIDNAME : S_OK;
    }

    uint32_t m_mode;
    // GUID_NULL until SetClass is called, so ReadClassStg on a new storage succeeds with that
    // value.
    CLSID m_class = GUID_NULL;
    std::map<std::u16string, Bytes> m_streams;
    // Raw pointers, each carrying a reference owned by this storage. Whoever removes an entry must
    // release it first, as DestroyElement and the destructor do.
    std::map<std::u16string, MemoryStorage*> m_storages;
};

// The octal escape ends at the C, which is no octal digit, so the name is the character 1 followed
// by "CompObj". Written as a hex escape, it would swallow the C.
const char16_t kCompObjName[] = u"\1CompObj";

// Read treats running out of data as success with a smaller count. This turns that into
// STG_E_READFAULT, so fixed-size fields are never decoded from a half-filled buffer. The bytes
// that were there have still been consumed.
HRESULT ReadExactly(IStream* stream, void* buffer, uint32_t size)
{
    uint32_t got = 0;
    const HRESULT hr = stream->Read(buffer, size, &got);
    if (FAILED(hr)) return hr;
    return got == size ? S_OK : STG_E_READFAULT;
}

HRESULT WriteExactly(IStream* stream, const void* buffer, uint32_t size)
{
    uint32_t put = 0;
    const HRESULT hr = stream->Write(buffer, size, &put);
    if (FAILED(hr)) return hr;
    return put == size ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace

// ---- Services over streams and storages --------------------------------------------------
HRESULT StgCreateDocfileInMemory(uint32_t mode, IStorage** out)
{
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = new (std::nothrow) MemoryStorage(mode);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The stream works on a copy of the block's bytes, so later writes to it do not reach the block,
// and the block may be freed while the stream is in use. A null block gives an empty stream.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, int32_t, IStream** out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    Bytes bytes;
    try {
        bytes = block != nullptr ? std::make_shared<std::vector<uint8_t>>(block->bytes)
                                 : std::make_shared<std::vector<uint8_t>>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *out = new (std::nothrow) MemoryStream(std::move(bytes), u"", STGM_READWRITE);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Makes a new block on each call with the stream's whole contents, wherever its position is. The
// caller owns the block and frees it with GlobalFree; it does not follow later writes.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* out)
{
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // Only streams of this implementation expose their bytes. Another IStream, or null, makes the
    // cast give null and is refused.
    auto* memory = dynamic_cast<MemoryStream*>(stream);
    if (memory == nullptr) return E_INVALIDARG;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, memory->Contents().size());
    if (block == nullptr) return E_OUTOFMEMORY;
    std::copy(memory->Contents().begin(), memory->Contents().end(), block->bytes.begin());
    *out = block;
    return S_OK;
}

HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid)
{
    return storage != nullptr ? storage->SetClass(clsid) : E_INVALIDARG;
}

HRESULT ReadClassStg(IStorage* storage, CLSID* out)
{
    if (storage == nullptr || out == nullptr) return E_INVALIDARG;
    STATSTG st{};
    // The name is not wanted, so STATFLAG_NONAME asks the storage to leave it out. The free below
    // covers a storage that fills it in all the same; freeing null does nothing.
    const HRESULT hr = storage->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    CoTaskMemFree(st.pwcsName);
    *out = st.clsid;
    return S_OK;
}

// Writes the 16 bytes at the current position and leaves the stream just after them, ready for the
// data that follows. ReadClassStm is its mirror image.
HRESULT WriteClassStm(IStream* stream, REFCLSID clsid)
{
    if (stream == nullptr) return E_INVALIDARG;
    uint8_t bytes[16];
    PutClass(bytes, clsid);
    return WriteExactly(stream, bytes, 16);
}

HRESULT ReadClassStm(IStream* stream, CLSID* out)
{
    if (stream == nullptr || out == nullptr) return E_INVALIDARG;
    uint8_t bytes[16];
    const HRESULT hr = ReadExactly(stream, bytes, 16);
    // A short read returns here as well, so the caller's class id is left untouched unless all 16
    // bytes arrived.
    if (hr != S_OK) return hr;
    *out = TakeClass(bytes);
    return S_OK;
}

// "\1CompObj": the clipboard format (16 bits), the user type's length in characters (32
// bits, at most kMaxUserType) and its characters, little-endian.
namespace {
// Counts UTF-16 units, so the character data is at most 8192 bytes. Writer and reader share the
// limit: whatever the first accepts, the second can read back.
constexpr uint32_t kMaxUserType = 4096;
}

// A null user type is stored as an empty one, giving just the 6-byte header. Format 0xC004 with
// "Doc" gives 12 bytes: 04 C0, then 03 00 00 00, then 44 00 6F 00 63 00. The buffer is built in
// full before the storage is touched, so a name that is too long leaves an existing stream intact.
HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, const OLECHAR* userType)
{
    if (storage == nullptr) return E_INVALIDARG;
    const std::u16string name = Wide(userType);
    if (name.size() > kMaxUserType) return E_INVALIDARG;
    std::vector<uint8_t> bytes(6 + name.size() * 2);
    bytes[0] = static_cast<uint8_t>(format);
    bytes[1] = static_cast<uint8_t>(format >> 8);
    const auto n = static_cast<uint32_t>(name.size());
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = static_cast<uint8_t>(n >> (8 * i));
    for (size_t i = 0; i < name.size(); ++i) {
        bytes[6 + 2 * i] = static_cast<uint8_t>(name[i]);
        bytes[7 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
    }
    IStream* stream = nullptr;
    // STGM_CREATE lets a second call replace the earlier record; without it CreateStream would
    // refuse the existing name.
    HRESULT hr = storage->CreateStream(kCompObjName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       &stream);
    if (FAILED(hr)) return hr;
    hr = WriteExactly(stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Release();
    return hr;
}

// Either output may be null if the caller does not want it. The user type is set to null at the
// start, so it is safe to free after a failure; on success it is task memory owned by the caller.
HRESULT ReadFmtUserTypeStg(IStorage* storage, CLIPFORMAT* format, OLECHAR** userType)
{
    if (userType != nullptr) *userType = nullptr;
    if (storage == nullptr) return E_INVALIDARG;
    IStream* stream = nullptr;
    HRESULT hr = storage->OpenStream(kCompObjName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    uint8_t head[6];
    std::u16string name;
    hr = ReadExactly(stream, head, 6);
    uint32_t n = 0;
    if (hr == S_OK) {
        n = head[2] | (uint32_t{head[3]} << 8) | (uint32_t{head[4]} << 16) | (uint32_t{head[5]} << 24);
        // The length comes from the stored data, so it is checked before it sizes the buffer. The
        // limit also keeps n * 2 within 32 bits.
        if (n > kMaxUserType) hr = STG_E_READFAULT;
    }
    if (hr == S_OK) {
        std::vector<uint8_t> chars(size_t{n} * 2);
        // With n at 0 the vector may answer a null pointer, which Read accepts for a zero size.
        hr = ReadExactly(stream, chars.data(), n * 2);
        for (uint32_t i = 0; hr == S_OK && i < n; ++i)
            name.push_back(static_cast<char16_t>(chars[2 * i] | (chars[2 * i + 1] << 8)));
    }
    // Success and failure both pass through here, so the stream is released once before any of the
    // returns below.
    stream->Release();
    if (hr != S_OK) return hr;
    if (format != nullptr) *format = static_cast<CLIPFORMAT>(head[0] | (head[1] << 8));
    if (userType != nullptr) {
        *userType = TaskCopy(name);
        if (*userType == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The class id goes first so that a reader can call ReadClassStm, create the matching object and
// let it load from the position reached. If writing the id fails, the object is not asked to save.
HRESULT OleSaveToStream(IPersistStream* object, IStream* stream)
{
    if (object == nullptr || stream == nullptr) return E_INVALIDARG;
    CLSID clsid{};
    HRESULT hr = object->GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    hr = WriteClassStm(stream, clsid);
    if (FAILED(hr)) return hr;
    // The 1 tells the object to clear its dirty flag once it has saved.
    return object->Save(stream, 1);
}

// ---- Shared helpers --------------------------------------------------------------------
void PutClass(uint8_t* out, const CLSID& clsid)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(clsid.Data1 >> (8 * i));
    out[4] = static_cast<uint8_t>(clsid.Data2);
    out[5] = static_cast<uint8_t>(clsid.Data2 >> 8);
    out[6] = static_cast<uint8_t>(clsid.Data3);
    out[7] = static_cast<uint8_t>(clsid.Data3 >> 8);
    std::memcpy(out + 8, clsid.Data4, 8);
}

CLSID TakeClass(const uint8_t* in)
{
    CLSID c{};
    // The bytes are widened to uint32_t before shifting; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    c.Data1 = in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
    c.Data2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
    c.Data3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
    std::memcpy(c.Data4, in + 8, 8);
    return c;
}

}  // namespace plat

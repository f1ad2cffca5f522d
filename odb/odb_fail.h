// Failure frames: every routine of the object database reports failure by raising a
// signed 16-bit code and an optional message, which unwinds to the innermost frame.
// A frame is a scoped object; the failure is an odb-only exception, so destructors of
// everything in between run (never a non-local jump). Nothing thrown leaves odb/:
// callers outside run their work through OdbRun, which answers the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Failure codes. Frozen: callers and stored logs compare against these values.
constexpr int16_t kOdbNoMemory = 12;            // memory cannot be had (after purging)
constexpr int16_t kOdbNeedsNewerFormat = -84;   // an operation needs a newer file format
constexpr int16_t kOdbUnknownType = 27502;      // 'unkn' cut to 16 bits
constexpr int16_t kOdbCannotConvert = 28788;    // '~cpt' cut to 16 bits
constexpr int16_t kOdbDamaged = -90;            // the file's contents are inconsistent
constexpr int16_t kOdbWriteRefused = -91;       // a write failed earlier, or read-only
constexpr int16_t kOdbNeedsRecovery = -92;      // a commit journal waits to be rolled back
// File errors carry the system's errno (always positive) with one of these messages.
inline constexpr const char* kOdbMsgOpen = "File open failed!";
inline constexpr const char* kOdbMsgLength = "Get file length failed!";
inline constexpr const char* kOdbMsgClose = "File close failed!";
inline constexpr const char* kOdbMsgDelete = "File delete failed!";
inline constexpr const char* kOdbMsgCreate = "File create failed!";
inline constexpr const char* kOdbMsgFlush = "File flush failed!";
inline constexpr const char* kOdbMsgSeek = "Set file mark failed!";
inline constexpr const char* kOdbMsgSetLength = "Set file length failed!";
inline constexpr const char* kOdbMsgRead = "File read failed!";
inline constexpr const char* kOdbMsgWrite = "File write failed!";
inline constexpr const char* kOdbMsgDamaged = "Database file is damaged!";
// A commit journal that does not match its file: neither file is changed.
inline constexpr const char* kOdbMsgJournalDamaged = "Database journal is damaged!";

// What a failure carries. Only odb/ throws or catches it.
struct OdbFailure {
    int16_t code;
    const char* message;  // a constant text, or null
};

// The innermost frame, and the code and message of the last failure raised.
class OdbFailFrame;
extern OdbFailFrame* gOdbFailTop;
extern int16_t gOdbFailCode;
extern const char* gOdbFailMessage;

// A registered failure frame. Constructing one makes it the innermost; it leaves the
// chain when it goes out of scope, on the normal path and while a failure unwinds.
// Work that must give something back on failure does so in a destructor or through
// OdbGuard below, then the failure goes on to the enclosing frame.
class OdbFailFrame {
public:
    OdbFailFrame() noexcept : fNext(gOdbFailTop) { gOdbFailTop = this; }
    ~OdbFailFrame() { gOdbFailTop = fNext; }
    OdbFailFrame(const OdbFailFrame&) = delete;
    OdbFailFrame& operator=(const OdbFailFrame&) = delete;

private:
    OdbFailFrame* fNext;
};

// Raises a failure: the code keeps its low 16 bits (a four-character code arrives as its
// last two characters). Callers always run inside a frame (OdbRun is one).
[[noreturn]] void OdbFail(int32_t code, const char* message = nullptr);
// OdbFail(12) when the pointer is null.
inline void OdbFailNil(const void* pointer)
{
    if (pointer == nullptr)
        OdbFail(kOdbNoMemory);
}
// OdbFail(code) when the code is not 0.
inline void OdbFailIfError(int32_t code)
{
    if (code != 0)
        OdbFail(code);
}

// Runs work inside a frame; when it fails, undo runs once and the failure goes on.
template <class Work, class Undo>
auto OdbGuard(Work&& work, Undo&& undo) -> decltype(work())
{
    OdbFailFrame frame;
    try {
        return work();
    } catch (const OdbFailure&) {
        undo();
        throw;
    } catch (const std::bad_alloc&) {
        undo();
        OdbFail(kOdbNoMemory);
    }
}

// Runs work inside a frame and answers 0, or the code of the failure that ended it.
// The entry point for code outside odb/: nothing thrown passes this function.
int16_t OdbRunThunk(void (*call)(void*), void* work) noexcept;
template <class Work>
[[nodiscard]] int16_t OdbRun(Work&& work) noexcept
{
    return OdbRunThunk([](void* w) { (*static_cast<std::remove_reference_t<Work>*>(w))(); },
                       const_cast<void*>(static_cast<const void*>(&work)));
}

// Byte-order routines: copy n bytes reversed (destination byte i is source byte n-1-i).
void OdbSwap4(const void* source, void* destination);
void OdbSwap8(const void* source, void* destination);
void OdbSwap10(const void* source, void* destination);

// A 256-byte text buffer: at most 255 characters and a terminator. Longer texts are cut.
class COdbFixedString {
public:
    static constexpr size_t kCapacity = 256;
    COdbFixedString() { fText[0] = '\0'; }
    explicit COdbFixedString(const char* text) { Assign(text); }
    void Assign(const char* text);          // null gives the empty text
    [[nodiscard]] const char* Text() const { return fText; }
    [[nodiscard]] char* At(size_t offset) { return fText + (offset < kCapacity ? offset : kCapacity - 1); }
    void CopyFrom(const COdbFixedString& other) { Assign(other.fText); }
    [[nodiscard]] int Equals(const char* text) const;  // 1 when equal, else 0
    [[nodiscard]] size_t Length() const;

private:
    char fText[kCapacity];
};

// ---- The persistent-data budget --------------------------------------------------------
// Every persistent object and loaded data block is allocated here: zero-filled, counted
// against a budget of 4,194,304 bytes. Over the budget (or when the memory says no) the
// purge hook is asked to free memory; five passes that free nothing fail with 12.
constexpr size_t kOdbBudgetBytes = 4194304;
[[nodiscard]] void* OdbAllocate(size_t size);
void OdbFree(void* block, size_t size);
extern size_t gOdbBytesInUse;
// The purge pass in progress: the in-use count when it began, and its number within the
// allocation that asked for it (1 for the first; 0 outside any).
extern size_t gOdbPurgeStartInUse;
extern int gOdbPurgePass;
// Asked to free amount bytes when the budget runs out: forwards the request to the
// environment's PurgeRequest while one exists, else nothing can be freed. Defined by the
// environment (odb_env.cpp), which sits above this layer.
void OdbPurgeThroughEnvironment(uint32_t amount);

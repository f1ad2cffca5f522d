// Fuzz entry: a stored predicate read from arbitrary bytes inside a list of its reader's,
// matched against an object, written, read and written again.
#include <cstring>
#include <memory>
#include <vector>

#include "odb/odb_env.h"
#include "odb/odb_select.h"
#include "odb/odb_stream.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// A buffered stream over bytes in memory; reading past them is a read failure.
class BytesStream : public COdbBufferedStream {
public:
    BytesStream() : COdbBufferedStream(nullptr, 0) {}
    std::vector<uint8_t> bytes;

protected:
    void RawRead(uint32_t position, void* buffer, uint32_t count) override
    {
        if (static_cast<uint64_t>(position) + count > bytes.size())
            OdbFail(5, kOdbMsgRead);
        std::memcpy(buffer, bytes.data() + position, count);
    }
    void RawWrite(uint32_t position, const void* buffer, uint32_t count) override
    {
        if (bytes.size() < static_cast<size_t>(position) + count)
            bytes.resize(static_cast<size_t>(position) + count);
        std::memcpy(bytes.data() + position, buffer, count);
    }
};

bool Allowed(int16_t code)
{
    return code == kOdbDamaged || code == kOdbNoMemory || code == kOdbTooManyParts || code == 5;
}

// Reads a predicate from the first element of the list the bytes hold; the stream must
// come back inside that list whatever the bytes.
std::unique_ptr<COdbSelect> ReadInList(std::vector<uint8_t> bytes, int16_t& code)
{
    BytesStream s;
    s.bytes = std::move(bytes);
    s.SetLength(static_cast<uint32_t>(s.bytes.size()), false);
    COdbSelect* read = nullptr;
    bool inList = false;
    code = OdbRun([&] {
        s.BeginList(false);
        inList = true;
        if (s.NextElement())
            read = OdbReadSelect(s);
    });
    std::unique_ptr<COdbSelect> owned(read);
    if (inList)
        Require(s.GetListDepth() == 1, "a predicate read leaves its reader's list open and no other");
    return owned;
}

std::vector<uint8_t> WriteInList(COdbSelect& select)
{
    BytesStream s;
    const int16_t code = OdbRun([&] {
        s.BeginList(true);
        select.Write(s, 0);
        s.EndList();
        s.Flush(false);
    });
    Require(code == 0, "a predicate read back can be written");
    return s.bytes;
}

}  // namespace

void OdbSelectEntry(const uint8_t* data, size_t size)
{
    COdbStandardEnvironment env;
    int16_t code = 0;
    std::unique_ptr<COdbSelect> select = ReadInList(std::vector<uint8_t>(data, data + size), code);
    Require(code == 0 || Allowed(code), "reading a predicate answers 0 or a clear code");
    if (select == nullptr)
        return;
    auto* target = new COdbPersist();
    target->fID = 42;
    // Matched as a search matches, under a failure frame: a predicate comparing a field
    // as a type its value cannot be converted to fails the match with '~cpt'.
    const int16_t matched = OdbRun([&] {
        int key = 0;
        (void)select->Match(target, -1, &key);
        (void)select->Match(target, 0, nullptr);
    });
    Require(matched == 0 || matched == kOdbCannotConvert || Allowed(matched), "matching answers 0 or a clear code");
    delete target;
    const std::vector<uint8_t> once = WriteInList(*select);
    std::unique_ptr<COdbSelect> again = ReadInList(once, code);
    Require(code == 0 && again != nullptr, "a written predicate reads back");
    Require(WriteInList(*again) == once, "a predicate written, read and written again is stable");
}

}  // namespace fuzz

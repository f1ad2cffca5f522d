// The file reference chunk 'FPTH' and the folder component lists it is made of.
//
// Chunk body, all through the typed values (strings length-prefixed, counts 16-bit
// big-endian):
//   name with extension
//   N, then N folder components from the innermost outward, the last the drive letter
//   with a reference base: U (levels up from the base's folder to the folder both
//     share), D, then the file's D innermost components below that shared folder
//   without one: a single 16-bit 0
// Everything read is checked before use: counts against what a path can hold, the
// assembled path against the record, so a damaged reference falls back to the bare name.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/v_file_stream.h"
#include "plat/path.h"

namespace {

// More components than this cannot make a path that fits a record (each takes a
// character and a separator at least).
constexpr int32_t kMaxComponents = kPathCapacity / 2;

struct ArrayDestroyer {
    void operator()(V_Array* a) const { a->Destroy(); }
};
using ArrayOwner = std::unique_ptr<V_Array, ArrayDestroyer>;

using Entry = uint8_t[kComponentEntrySize];

std::string EntryText(const V_Array& list, int32_t index)
{
    Entry entry = {};
    if (list.ElementSize() != kComponentEntrySize || list.Get(index, entry) != 0)
        return {};
    return std::string(reinterpret_cast<const char*>(entry + 1), entry[0]);
}

ArrayOwner NewComponentList()
{
    ArrayOwner list(NewObject<V_Array>());
    if (list && list->Init(0, kComponentEntrySize, 8) != 0)
        list.reset();
    return list;
}

// The folder made absolute: an empty or relative folder lies in the working folder.
std::string AbsoluteFolder(std::string_view folder)
{
    const bool rooted = plat::DrivePrefixLength(folder) != 0 ||
                        (!folder.empty() && plat::IsPathSeparator(folder.front()));
    if (rooted)
        return std::string(folder);
    return plat::WorkingFolder() + std::string(folder);
}

// A readable file, not a folder: the same test as opening for reading.
bool OpensForReading(const std::string& path)
{
    std::FILE* f = std::fopen(plat::ResolvePath(path).c_str(), "rb");
    if (f == nullptr)
        return false;
    struct stat st {};
    const bool isFile = ::fstat(::fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
    std::fclose(f);
    return isFile;
}

// Builds the path for components listed innermost first, the drive entry last.
int32_t BuildFromList(const std::vector<std::string>& innermostFirst, std::string_view fileName,
                      V_PathRecord& record)
{
    record.Reset();
    std::string path;
    if (!innermostFirst.empty()) {
        const std::string& drive = innermostFirst.back();
        const char separator = drive.empty() ? '/' : '\\';
        path = drive.empty() ? std::string("/") : drive + ":\\";
        for (size_t i = innermostFirst.size() - 1; i-- > 0;)
            path.append(innermostFirst[i]).push_back(separator);
    }
    path.append(fileName);
    if (record.SetPath(path) != 0)
        return -1;  // would not fit
    return OpensForReading(path) ? 0 : -1;
}

std::vector<std::string> ListTexts(const V_Array& list, int32_t from = 0)
{
    std::vector<std::string> texts;
    for (int32_t i = from; i < list.Count(); ++i)
        texts.push_back(EntryText(list, i));
    return texts;
}

int32_t WriteCount(V_Stream& stream, int32_t count)
{
    auto value = static_cast<int16_t>(count);
    return stream.ReadWriteValue(&value, kValueBig16);
}

int32_t WriteEntries(V_Stream& stream, const V_Array& list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        Entry entry = {};
        (void)list.Get(i, entry);
        if (const int32_t r = stream.ReadWriteValue(entry, kValueString); r != 0)
            return r;
    }
    return 0;
}

// A stored name or folder component is one path element: a NUL would end the path early
// and a separator would reach into another folder, so either marks the reference damaged.
bool IsOneElement(const Entry& entry)
{
    for (int32_t i = 1; i <= entry[0]; ++i) {
        const char c = static_cast<char>(entry[i]);
        if (c == '\0' || plat::IsPathSeparator(c))
            return false;
    }
    return true;
}

// Reads `count` strings into a new list; null when one does not arrive whole or is not a
// single path element.
ArrayOwner ReadEntries(V_Stream& stream, int32_t count)
{
    ArrayOwner list = NewComponentList();
    if (!list)
        return list;
    for (int32_t i = 0; i < count; ++i) {
        Entry entry = {};
        if (stream.ReadWriteValue(entry, kValueString) != 0 || !IsOneElement(entry) ||
            list->Append(entry) < 0)
            return nullptr;
    }
    return list;
}

bool ReadCount(V_Stream& stream, int32_t* out)
{
    int16_t value = 0;
    if (stream.ReadWriteValue(&value, kValueBig16) != 0)
        return false;
    *out = value;
    return true;
}

}  // namespace

V_Array* SplitFolderPath(std::string_view folderPath)
{
    const size_t drive = plat::DrivePrefixLength(folderPath);
    const std::string driveText(folderPath.substr(0, drive == 0 ? 0 : 1));
    std::vector<std::string_view> outermostFirst;
    size_t i = drive;
    while (i < folderPath.size()) {
        while (i < folderPath.size() && plat::IsPathSeparator(folderPath[i]))
            ++i;
        const size_t start = i;
        while (i < folderPath.size() && !plat::IsPathSeparator(folderPath[i]))
            ++i;
        if (i > start)
            outermostFirst.push_back(folderPath.substr(start, i - start));
    }
    ArrayOwner list = NewComponentList();
    if (!list)
        return nullptr;
    auto append = [&](std::string_view text) {
        if (text.size() > 255)
            return false;
        Entry entry = {};
        entry[0] = static_cast<uint8_t>(text.size());
        text.copy(reinterpret_cast<char*>(entry + 1), text.size());
        return list->Append(entry) >= 0;
    };
    for (size_t k = outermostFirst.size(); k-- > 0;) {
        if (!append(outermostFirst[k]))
            return nullptr;
    }
    if (!append(driveText))
        return nullptr;
    return list.release();
}

int32_t BuildPathFromComponents(const V_Array& components, std::string_view fileName, V_PathRecord& record)
{
    return BuildFromList(ListTexts(components), fileName, record);
}

int32_t BuildRelativePath(const V_Array& base, const V_Array& relative, int32_t levelsUp,
                          std::string_view fileName, V_PathRecord& record)
{
    record.Reset();
    if (levelsUp < 0 || levelsUp > base.Count())
        return -1;
    std::vector<std::string> list = ListTexts(relative);
    const std::vector<std::string> kept = ListTexts(base, levelsUp);
    list.insert(list.end(), kept.begin(), kept.end());
    return BuildFromList(list, fileName, record);
}

int32_t V_FileStream::Serialize(V_Stream& stream)
{
    return stream.Mode() == kStreamWriting ? WriteReference(stream) : ReadReference(stream);
}

int32_t V_FileStream::WriteReference(V_Stream& stream)
{
    std::string nameAndExtension = name;
    if ((flags & kFileHasExtension) != 0 && extension[0] != '\0')
        nameAndExtension.append(".").append(extension);
    // The name is stored behind a length byte.
    if (nameAndExtension.size() > 255)
        return kStreamBadPosition;
    Entry stored = {};
    stored[0] = static_cast<uint8_t>(nameAndExtension.size());
    nameAndExtension.copy(reinterpret_cast<char*>(stored + 1), nameAndExtension.size());

    ArrayOwner parts(SplitFolderPath(AbsoluteFolder(folder)));
    if (!parts)
        return kArrayOutOfMemory;
    ArrayOwner baseParts;
    if (referenceBase != nullptr) {
        baseParts.reset(SplitFolderPath(AbsoluteFolder(referenceBase->folder)));
        if (!baseParts)
            return kArrayOutOfMemory;
    }

    if (const int32_t r = stream.BeginChunk(kChunkFilePath); r != 0)
        return r;
    int32_t r = stream.ReadWriteValue(stored, kValueString);
    const int32_t n = parts->Count();
    if (r == 0)
        r = WriteCount(stream, n);
    if (r == 0)
        r = WriteEntries(stream, *parts, n);
    if (r == 0 && baseParts) {
        // Drop the shared folders, drive first, whole component against whole component.
        int32_t fileLeft = n;
        int32_t baseLeft = baseParts->Count();
        while (fileLeft > 0 && baseLeft > 0 &&
               EntryText(*parts, fileLeft - 1) == EntryText(*baseParts, baseLeft - 1)) {
            --fileLeft;
            --baseLeft;
        }
        r = WriteCount(stream, baseLeft);
        if (r == 0)
            r = WriteCount(stream, fileLeft);
        if (r == 0)
            r = WriteEntries(stream, *parts, fileLeft);
    } else if (r == 0) {
        r = WriteCount(stream, 0);
    }
    const int32_t closed = stream.EndChunk();
    return r != 0 ? r : closed;
}

int32_t V_FileStream::ReadReference(V_Stream& stream)
{
    dialogKind = 11;
    bool seen = false;
    int32_t result = -1;
    while (const uint32_t tag = stream.ReadChunkHeader()) {
        if (tag == kChunkFilePath && !seen) {
            seen = true;
            Entry stored = {};
            if (stream.ReadWriteValue(stored, kValueString) != 0 || stored[0] == 0 ||
                !IsOneElement(stored)) {
                (void)stream.EndChunk();
                continue;  // no usable name: nothing to fall back on either
            }
            const std::string fileName(reinterpret_cast<const char*>(stored + 1), stored[0]);
            V_PathRecord record;
            int32_t count = 0;
            ArrayOwner parts;
            if (ReadCount(stream, &count) && count >= 0 && count <= kMaxComponents)
                parts = ReadEntries(stream, count);
            if (parts && BuildPathFromComponents(*parts, fileName, record) == 0) {
                result = SetPathRecord(record);
            } else if (parts && referenceBase != nullptr) {
                int32_t up = 0;
                int32_t down = 0;
                ArrayOwner below;
                ArrayOwner baseParts(SplitFolderPath(AbsoluteFolder(referenceBase->folder)));
                if (baseParts && ReadCount(stream, &up) && ReadCount(stream, &down) && up >= 0 &&
                    down >= 0 && down <= count)
                    below = ReadEntries(stream, down);
                if (below && BuildRelativePath(*baseParts, *below, up, fileName, record) == 0)
                    result = SetPathRecord(record);
            }
            if (result != 0) {
                // The bare name, in the working folder.
                folder[0] = '\0';
                if (record.SetPath(fileName) == 0)
                    (void)SetPathRecord(record);
                result = -1;
            }
        }
        (void)stream.EndChunk();
    }
    // Without a usable reference the object keeps only its name, in the working folder.
    if (result != 0)
        folder[0] = '\0';
    DeriveFileTypeFromExtension();
    return result;
}

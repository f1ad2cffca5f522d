// Folder scans into sorted lists of file objects, and the one folder search they use.
#include "framework/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "plat/path.h"

namespace {

// The one search in progress.
struct FolderSearch {
    // Null when no search is open; FindNextInFolder and EndFolderSearch test this before doing
    // anything.
    DIR* dir = nullptr;
    std::string hostFolder;  // with its '/'
    std::string pattern;
};
FolderSearch gSearch;

// Touches ASCII letters only, whatever the locale; other bytes pass through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The next entry that matches, is a file and fits the record and the name limit; its
// name replaces the pattern in the record. False when the folder has no more.
bool NextMatch(V_PathRecord& record)
{
    // Clamped so that a setting out of range can neither go negative nor exceed kNameCapacity - 1.
    const int32_t maxName = std::clamp<int32_t>(gMaxNameLength, 0, kNameCapacity - 1);
    while (const dirent* e = ::readdir(gSearch.dir)) {
        const char* found = e->d_name;
        if (!plat::WildcardMatch(gSearch.pattern.c_str(), found))
            continue;
        const auto length = static_cast<int32_t>(std::strlen(found));
        // With >= there is still room for the terminating zero, which is copied along with the
        // name.
        if (record.folderLength + length >= kPathCapacity)
            continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file counts, while folders and
        // dangling links are skipped.
        if (::stat((gSearch.hostFolder + found).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const char* dot = std::strrchr(found, '.');
        int32_t dotIndex = dot != nullptr ? static_cast<int32_t>(dot - found) : -1;
        // A dot in first or last place starts no extension, so ".cfg" and "name." are all name.
        // Otherwise the last dot splits: "a.tar.gz" has nameLength 5 and extensionLength 3, dot
        // included.
        if (dotIndex < 1 || dotIndex == length - 1)
            dotIndex = -1;  // no extension
        const int32_t nameLength = dotIndex >= 0 ? dotIndex : length;
        // A name cut to fit would name another file.
        if (nameLength > maxName)
            continue;
        std::memcpy(record.text + record.folderLength, found, static_cast<size_t>(length) + 1);
        record.nameLength = nameLength;
        record.nameEnd = record.folderLength + nameLength;
        record.extensionLength = length - nameLength;
        record.nameAndExtensionLength = length;
        return true;
    }
    return false;
}

}  // namespace

// Splits record.text at folderLength into folder and pattern. Any earlier search is closed first,
// or its handle would leak. Returns 0 with the first match in the record, or -1 with no search
// left open.
int32_t FindFirstInFolder(V_PathRecord& record)
{
    (void)EndFolderSearch();
    const std::string_view text(record.text);
    const auto folderLength = static_cast<size_t>(std::clamp<int32_t>(record.folderLength, 0,
                                                                      static_cast<int32_t>(text.size())));
    const std::string folder(text.substr(0, folderLength));
    std::string host = folder.empty() ? std::string("./") : plat::ResolvePath(folder);
    if (host.empty() || host.back() != '/')
        host.push_back('/');
    DIR* dir = ::opendir(host.c_str());
    if (dir == nullptr)
        return -1;
    gSearch.dir = dir;
    gSearch.hostFolder = host;
    gSearch.pattern = std::string(text.substr(folderLength));
    // Written back clamped, because NextMatch copies each found name to this offset.
    record.folderLength = static_cast<int32_t>(folderLength);
    if (!NextMatch(record)) {
        (void)EndFolderSearch();
        return -1;
    }
    return 0;
}

// Returns 1 at the end of the folder and -1 when no search is open. Reaching the end does not
// close the search; EndFolderSearch must still be called.
int32_t FindNextInFolder(V_PathRecord& record)
{
    if (gSearch.dir == nullptr)
        return -1;
    return NextMatch(record) ? 0 : 1;
}

int32_t EndFolderSearch()
{
    if (gSearch.dir == nullptr)
        return -1;
    const int r = ::closedir(gSearch.dir);
    // Reset even if closedir failed, so a second call returns -1 instead of closing the handle
    // twice.
    gSearch = FolderSearch{};
    return r == 0 ? 0 : -1;
}

// Expects the entries from first on to be in strcmp order already; those before first are never
// displaced. Returns 0 on success.
int32_t InsertSortedByName(V_Array* list, V_FileStream* file, int32_t first)
{
    if (list == nullptr || file == nullptr)
        return 0;
    const std::string name = file->GetName();
    int32_t at = -1;
    {
        V_ArrayLock lock(*list);
        auto* items = static_cast<V_FileStream* const*>(lock.Data());
        auto nameAt = [&](int32_t i) { return items[i]->GetName(); };
        int32_t hi = list->Count() - 1;
        // A name after the last entry, or no entry at or beyond first, leaves at at -1 and leads
        // to the append.
        if (hi >= first && hi >= 0 && std::strcmp(name.c_str(), nameAt(hi).c_str()) <= 0) {
            int32_t lo = std::max(first, 0);
            // Entry hi never sorts before name, and those from first up to lo never sort after it.
            // Inserting E into B D F H K: mid 2 is F, so hi becomes 2; the scan passes B and D,
            // and E goes in at 2.
            while (hi - lo > 2) {
                const int32_t mid = lo + (hi - lo) / 2;
                if (std::strcmp(name.c_str(), nameAt(mid).c_str()) < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            at = hi;
            for (int32_t i = lo; i < hi; ++i) {
                if (std::strcmp(nameAt(i).c_str(), name.c_str()) > 0) {
                    at = i;
                    break;
                }
            }
        }
    }
    if (at < 0) {
        const int32_t r = list->Append(&file);
        return r < 0 ? r : 0;
    }
    return list->Insert(at, &file);
}

// Returns the size of the whole list, earlier entries included, even when a failure stops the scan
// early; -1 only for a null list.
int32_t ScanDirectory(const V_PathRecord& folder, const char* firstName, uint32_t extensionCode, V_Array* list)
{
    if (list == nullptr)
        return -1;
    char extensionText[5] = {};
    // High byte first: 0x54585400 gives "TXT", and the append below stops at the zero byte.
    for (int i = 0; i < 4; ++i)
        extensionText[i] = static_cast<char>(extensionCode >> (24 - 8 * i));

    V_PathRecord search;
    search.CopyFrom(folder);
    // The folder runs to nameEnd, so the record's own name is its last part and any extension is
    // dropped.
    const int32_t end = std::clamp<int32_t>(folder.nameEnd, 0, static_cast<int32_t>(std::strlen(folder.text)));
    std::string pattern(folder.text, static_cast<size_t>(end));
    // An empty folder is the working folder: no separator, which would mean the root.
    // The separator added is the one the folder already uses.
    if (!pattern.empty() && !plat::IsPathSeparator(pattern.back()))
        pattern.push_back(pattern.find('/') != std::string::npos ? '/' : '\\');
    search.folderLength = static_cast<int32_t>(pattern.size());
    pattern.append("*.").append(extensionText);
    if (pattern.size() >= static_cast<size_t>(kPathCapacity))
        return list->Count();
    std::memcpy(search.text, pattern.c_str(), pattern.size() + 1);
    search.nameEnd = search.folderLength;

    // Compared with the upper-cased name without extension, so a firstName containing a to z
    // matches nothing.
    const std::string wanted = firstName != nullptr ? firstName : "";
    // Becomes 1 once the wanted file sits at index 0, which keeps later sorted inserts behind it.
    int32_t first = 0;
    // The search state is shared, so nothing in this loop may start another folder search.
    for (int32_t found = FindFirstInFolder(search); found == 0; found = FindNextInFolder(search)) {
        auto* file = NewObject<V_FileStream>();
        if (file == nullptr)
            break;
        (void)file->Init(11, 0, 0, {}, {});
        if (file->SetPathRecord(search) != 0 || file->ChooseFile() != 0) {
            file->Destroy();
            break;
        }
        int32_t r = 0;
        std::string upper(search.text + search.folderLength, static_cast<size_t>(search.nameLength));
        std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
        if (firstName != nullptr && upper == wanted) {
            r = list->Insert(0, &file);
            first = 1;
        } else if (list->Count() == 0) {
            r = list->Append(&file);
            r = r < 0 ? r : 0;
        } else {
            r = InsertSortedByName(list, file, first);
        }
        if (r != 0) {
            // Not in the list, so nobody else would release it.
            file->Destroy();
            break;
        }
    }
    (void)EndFolderSearch();
    return list->Count();
}

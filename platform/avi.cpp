// AVI files written segment by segment: the headers go out as placeholders before the first
// frame and are written again, whole, when the file is finished; sizes are patched in
// place. Every write goes through the file layer, so tests can make any one fail.
#include "plat/avi.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "plat/bitmap.h"
#include "plat/file_layer.h"
#include "plat/video_compressors.h"

namespace plat {

namespace {

constexpr uint64_t kDefaultSegmentLimit = uint64_t{1} << 30;
uint64_t gSegmentLimit = kDefaultSegmentLimit;

// Entries of the super index: each segment of the file takes one.
constexpr uint32_t kSuperIndexEntries = 256;
constexpr uint32_t kSuperIndexBytes = 24 + 16 * kSuperIndexEntries;
constexpr uint32_t kDmlhBytes = 248;
constexpr uint32_t kAvifHasIndex = 0x10;

constexpr uint32_t Tag(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}
void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}
void PatchLe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Earlier builds wrote a movie first to "~<name>-export<n>.<extension>" beside the target
// "<name>.<extension>" (n from 1 to 999) and copied it over the target; a run killed
// meanwhile left that file, whose name tells nothing of the run. One is taken for a
// leftover only when it is a regular file of this user that has not changed for a while
// (a run writing it adds frame after frame, and copies it the moment it is done) and that
// no process has open (the run copying it holds it open).
constexpr int64_t kEarlierLeftoverQuietSeconds = 60;

// Whether `name` is "~<stem>-export<n><dotExtension>" with n a number from 1 to 999.
bool IsEarlierLeftoverName(std::string_view name, std::string_view stem, std::string_view dotExtension)
{
    const std::string start = "~" + std::string(stem) + "-export";
    if (name.size() <= start.size() + dotExtension.size() || name.substr(0, start.size()) != start ||
        name.substr(name.size() - dotExtension.size()) != dotExtension)
        return false;
    const std::string_view digits = name.substr(start.size(), name.size() - start.size() - dotExtension.size());
    return !digits.empty() && digits.size() <= 3 && digits[0] != '0' &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether any process this one may look at has the file (device, inode) open; also true
// when the processes cannot be looked at (no /proc): the file might be in use.
bool OpenAnywhere(dev_t device, ino_t inode)
{
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return true;
    bool open = false;
    while (const dirent* p = ::readdir(processes)) {
        if (open || p->d_name[0] < '1' || p->d_name[0] > '9')
            continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (dir == nullptr)
            continue;  // gone, or another user's: it could not open this user's file to write
        while (const dirent* fd = ::readdir(dir)) {
            struct stat st {};
            if (fd->d_name[0] != '.' && ::stat((fds + "/" + fd->d_name).c_str(), &st) == 0 &&
                st.st_dev == device && st.st_ino == inode) {
                open = true;
                break;
            }
        }
        ::closedir(dir);
    }
    ::closedir(processes);
    return open;
}

void RemoveEarlierExportLeftovers(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t dot = file.rfind('.');
    const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string dotExtension = dot == std::string::npos ? "." : file.substr(dot);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (IsEarlierLeftoverName(entry->d_name, stem, dotExtension))
            candidates.emplace_back(folder == "." ? std::string(entry->d_name) : folder + entry->d_name);
    ::closedir(dir);
    const int saved = errno;
    const time_t now = ::time(nullptr);
    for (const std::string& path : candidates) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            now - st.st_mtime < kEarlierLeftoverQuietSeconds || OpenAnywhere(st.st_dev, st.st_ino))
            continue;
        (void)FileRemove(path);  // a failure only leaves it for the next time
    }
    errno = saved;
}

bool IsWritableOrMissing(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return true;
    // The permission bits count even where the process could write past them: a file its
    // owner marked read-only is not to be replaced by an export.
    return (info.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

struct IndexEntry {
    uint64_t position;  // of the chunk's header
    uint32_t bytes;     // of its data
    uint32_t flags;
};
struct SuperEntry {
    uint64_t position;  // of the 'ix00' chunk's header
    uint32_t bytes;     // of the whole chunk
    uint32_t frames;
};

}  // namespace

struct AviFile {
    uint32_t references = 1;
    // The new version, written beside the target and renamed over it when finished; the
    // target is untouched until then, and a killed run's leftover is removed by the next
    // replacement of that target (plat/file_layer.h).
    FileReplacement replacement;
    std::FILE* file = nullptr;  // the replacement's
    bool readOnly = false;
    bool failed = false;
    bool discard = false;  // finishing drops the new version
    int error = 0;         // the system's reason for the first failure

    // The stream (at most one).
    bool hasStream = false;
    AVISTREAMINFOA info{};
    std::vector<uint8_t> format;
    int64_t imageBytes = -1;  // stored frames: the bytes each must hold; -1 when compressed
    uint32_t chunkId = Tag("00db");
    uint32_t frames = 0;
    uint32_t largestChunk = 0;

    // Where things are.
    bool started = false;     // the placeholders are out
    uint64_t end = 0;         // the file's length so far: every append goes here
    uint64_t segmentStart = 0;   // its 'RIFF'
    uint64_t moviList = 0;    // its 'LIST' 'movi'
    uint32_t segment = 0;
    uint32_t firstSegmentFrames = 0;
    std::vector<IndexEntry> entries;  // of the open segment
    std::vector<SuperEntry> segments;    // closed segments, once the file goes on

    int32_t WriteAt(uint64_t at, const void* bytes, size_t count);
    int32_t Append(const void* bytes, size_t count);
    int32_t Append(const std::vector<uint8_t>& bytes) { return Append(bytes.data(), bytes.size()); }
    std::vector<uint8_t> Headers() const;
    int32_t Start();
    int32_t OpenSegment(const char* kind);
    int32_t CloseSegment(bool goingOn);
    int32_t WriteChunk(const void* data, uint32_t bytes, uint32_t flags);
    int32_t Finish();
};

struct AviStream {
    uint32_t references = 1;
    AviFile* file = nullptr;      // the file it writes into (a stored stream)
    AviStream* source = nullptr;  // the stream it feeds (a compressing stream)
    HIC compressor = nullptr;
    AVICOMPRESSOPTIONS options{};
    BITMAPINFOHEADER input{};
    bool hasInput = false;
    std::vector<uint8_t> packed;
};

namespace {

int32_t DropFile(AviFile* file)
{
    if (file == nullptr || file->references == 0)
        return AVIERR_BADPARAM;
    if (--file->references > 0)
        return static_cast<int32_t>(file->references);
    const int32_t result = file->Finish();
    const int error = file->error != 0 ? file->error : EIO;
    delete file;
    if (result != AVIERR_OK)
        errno = error;
    return result;
}

}  // namespace

int32_t AviFile::WriteAt(uint64_t at, const void* bytes, size_t count)
{
    if (failed || file == nullptr)
        return AVIERR_FILEWRITE;
    if (::fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || FileWrite(bytes, 1, count, file) != count) {
        error = errno != 0 ? errno : EIO;
        failed = true;
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

int32_t AviFile::Append(const void* bytes, size_t count)
{
    const int32_t result = WriteAt(end, bytes, count);
    if (result == AVIERR_OK)
        end += count;
    return result;
}

// The whole 'hdrl' list from what is known now: its size never changes, so the final
// version overwrites the placeholder exactly.
std::vector<uint8_t> AviFile::Headers() const
{
    std::vector<uint8_t> h;
    const int32_t width = info.rcFrame.right - info.rcFrame.left;
    const int32_t height = info.rcFrame.bottom - info.rcFrame.top;
    const uint32_t total = frames;
    const uint32_t inFirst = segments.empty() ? total : firstSegmentFrames;
    const uint32_t buffer = std::max(info.dwSuggestedBufferSize, largestChunk);

    Put32(h, Tag("LIST"));
    Put32(h, 0);  // patched below
    Put32(h, Tag("hdrl"));

    // 'avih': microseconds per frame, max bytes per second, padding, flags, total
    // frames (of the first segment), initial frames, streams, buffer size, width, height,
    // four reserved.
    Put32(h, Tag("avih"));
    Put32(h, 56);
    const uint64_t rate = info.dwRate == 0 ? 1 : info.dwRate;
    const uint64_t scale = info.dwScale == 0 ? 1 : info.dwScale;
    Put32(h, static_cast<uint32_t>(std::min<uint64_t>(1000000 * scale / rate, UINT32_MAX)));
    Put32(h, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{largestChunk} * rate / scale, UINT32_MAX)));
    Put32(h, 0);
    Put32(h, kAvifHasIndex);
    Put32(h, inFirst);
    Put32(h, 0);
    Put32(h, hasStream ? 1 : 0);
    Put32(h, buffer);
    Put32(h, static_cast<uint32_t>(width));
    Put32(h, static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i)
        Put32(h, 0);

    if (hasStream) {
        const size_t strl = h.size();
        Put32(h, Tag("LIST"));
        Put32(h, 0);
        Put32(h, Tag("strl"));
        // 'strh': type, handler, flags, priority, language, initial frames, scale,
        // rate, start, length, buffer size, quality, sample size, frame as 4 x 16 bits.
        Put32(h, Tag("strh"));
        Put32(h, 56);
        Put32(h, info.fccType);
        Put32(h, info.fccHandler);
        Put32(h, info.dwFlags);
        Put16(h, info.wPriority);
        Put16(h, info.wLanguage);
        Put32(h, info.dwInitialFrames);
        Put32(h, static_cast<uint32_t>(scale));
        Put32(h, static_cast<uint32_t>(rate));
        Put32(h, info.dwStart);
        Put32(h, total);
        Put32(h, info.dwSuggestedBufferSize != 0 ? info.dwSuggestedBufferSize : buffer);
        Put32(h, info.dwQuality);
        Put32(h, info.dwSampleSize);
        Put16(h, static_cast<uint16_t>(info.rcFrame.left));
        Put16(h, static_cast<uint16_t>(info.rcFrame.top));
        Put16(h, static_cast<uint16_t>(info.rcFrame.right));
        Put16(h, static_cast<uint16_t>(info.rcFrame.bottom));

        Put32(h, Tag("strf"));
        Put32(h, static_cast<uint32_t>(format.size()));
        h.insert(h.end(), format.begin(), format.end());
        if (format.size() % 2 != 0)
            h.push_back(0);

        // The super index, or the room kept for it.
        if (segments.empty()) {
            Put32(h, Tag("JUNK"));
            Put32(h, kSuperIndexBytes);
            h.resize(h.size() + kSuperIndexBytes, 0);
        } else {
            Put32(h, Tag("indx"));
            Put32(h, kSuperIndexBytes);
            Put16(h, 4);  // longs per entry
            h.push_back(0);  // sub-type
            h.push_back(0);  // an index of indexes
            Put32(h, static_cast<uint32_t>(segments.size()));
            Put32(h, chunkId);
            for (int i = 0; i < 3; ++i)
                Put32(h, 0);
            for (uint32_t i = 0; i < kSuperIndexEntries; ++i) {
                const SuperEntry e = i < segments.size() ? segments[i] : SuperEntry{0, 0, 0};
                Put64(h, e.position);
                Put32(h, e.bytes);
                Put32(h, e.frames);
            }
        }
        PatchLe32(h, strl + 4, static_cast<uint32_t>(h.size() - strl - 8));
    }

    const size_t odml = h.size();
    Put32(h, Tag("LIST"));
    Put32(h, 0);
    Put32(h, Tag("odml"));
    Put32(h, Tag("dmlh"));
    Put32(h, kDmlhBytes);
    Put32(h, total);
    h.resize(h.size() + kDmlhBytes - 4, 0);
    PatchLe32(h, odml + 4, static_cast<uint32_t>(h.size() - odml - 8));

    PatchLe32(h, 4, static_cast<uint32_t>(h.size() - 8));
    return h;
}

int32_t AviFile::OpenSegment(const char* kind)
{
    segmentStart = end;
    std::vector<uint8_t> riff;
    Put32(riff, Tag("RIFF"));
    Put32(riff, 0);
    Put32(riff, MakeFourCC(kind[0], kind[1], kind[2], kind[3]));
    if (segment == 0) {
        const std::vector<uint8_t> h = Headers();
        riff.insert(riff.end(), h.begin(), h.end());
    }
    moviList = end + riff.size();
    Put32(riff, Tag("LIST"));
    Put32(riff, 0);
    Put32(riff, Tag("movi"));
    return Append(riff);
}

int32_t AviFile::Start()
{
    if (started)
        return AVIERR_OK;
    started = true;
    return OpenSegment("AVI ");
}

// Ends the open segment: its 'ix00' when the file is (or goes on) in several segments, the
// 'idx1' of the first, and the sizes of its lists.
int32_t AviFile::CloseSegment(bool goingOn)
{
    int32_t result = AVIERR_OK;
    if (goingOn || !segments.empty()) {
        std::vector<uint8_t> ix;
        Put32(ix, Tag("ix00"));
        Put32(ix, static_cast<uint32_t>(24 + 8 * entries.size()));
        Put16(ix, 2);
        ix.push_back(0);
        ix.push_back(1);  // an index of chunks
        Put32(ix, static_cast<uint32_t>(entries.size()));
        Put32(ix, chunkId);
        Put64(ix, moviList);
        Put32(ix, 0);
        for (const IndexEntry& e : entries) {
            Put32(ix, static_cast<uint32_t>(e.position + 8 - moviList));
            Put32(ix, e.bytes | ((e.flags & AVIIF_KEYFRAME) != 0 ? 0 : 0x80000000u));
        }
        segments.push_back({end, static_cast<uint32_t>(ix.size()), static_cast<uint32_t>(entries.size())});
        result = Append(ix);
    }
    std::vector<uint8_t> size;
    Put32(size, static_cast<uint32_t>(end - moviList - 8));
    if (result == AVIERR_OK)
        result = WriteAt(moviList + 4, size.data(), 4);
    if (result == AVIERR_OK && segment == 0) {
        firstSegmentFrames = static_cast<uint32_t>(entries.size());
        std::vector<uint8_t> idx;
        Put32(idx, Tag("idx1"));
        Put32(idx, static_cast<uint32_t>(16 * entries.size()));
        for (const IndexEntry& e : entries) {
            Put32(idx, chunkId);
            Put32(idx, e.flags);
            Put32(idx, static_cast<uint32_t>(e.position - (moviList + 8)));  // from the 'movi' tag
            Put32(idx, e.bytes);
        }
        result = Append(idx);
    }
    size.clear();
    Put32(size, static_cast<uint32_t>(end - segmentStart - 8));
    if (result == AVIERR_OK)
        result = WriteAt(segmentStart + 4, size.data(), 4);
    entries.clear();
    ++segment;
    return result;
}

int32_t AviFile::WriteChunk(const void* data, uint32_t bytes, uint32_t flags)
{
    if (failed)
        return AVIERR_FILEWRITE;
    int32_t result = Start();
    if (result != AVIERR_OK)
        return result;
    const uint64_t chunk = 8 + uint64_t{bytes} + (bytes & 1);
    // What the segment would hold with this chunk and its indexes.
    const uint64_t n = entries.size() + 1;
    const uint64_t indexes = 24 + 8 * n + (segment == 0 ? 8 + 16 * n : 0);
    if (!entries.empty() && end - segmentStart + chunk + indexes > gSegmentLimit) {
        if (segments.size() + 2 > kSuperIndexEntries)
            return AVIERR_BADSIZE;
        if ((result = CloseSegment(true)) != AVIERR_OK || (result = OpenSegment("AVIX")) != AVIERR_OK)
            return result;
    }
    try {
        entries.push_back({end, bytes, flags});
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
    std::vector<uint8_t> header;
    Put32(header, chunkId);
    Put32(header, bytes);
    const uint8_t pad = 0;
    if ((result = Append(header)) != AVIERR_OK || (result = Append(data, bytes)) != AVIERR_OK ||
        ((bytes & 1) != 0 && (result = Append(&pad, 1)) != AVIERR_OK)) {
        entries.pop_back();
        return result;
    }
    ++frames;
    largestChunk = std::max(largestChunk, bytes);
    return AVIERR_OK;
}

int32_t AviFile::Finish()
{
    if (file == nullptr)
        return AVIERR_OK;  // read-only: nothing was touched
    if (discard) {
        replacement.Abandon();
        file = nullptr;
        return AVIERR_OK;
    }
    int32_t result = Start();
    if (result == AVIERR_OK)
        result = CloseSegment(false);
    if (result == AVIERR_OK) {
        const std::vector<uint8_t> h = Headers();
        result = WriteAt(12, h.data(), h.size());
    }
    if (failed && result == AVIERR_OK)
        result = AVIERR_FILEWRITE;
    file = nullptr;
    if (result != AVIERR_OK) {
        replacement.Abandon();
        return result;
    }
    if (replacement.Commit() != 0) {
        error = errno != 0 ? errno : EIO;
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

void AVIFileInit() {}
void AVIFileExit() {}

int32_t AVIFileOpen(PAVIFILE* out, const char* path, uint32_t mode, const void* handler)
{
    if (out == nullptr)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (path == nullptr || handler != nullptr)
        return AVIERR_BADPARAM;
    auto* f = new (std::nothrow) AviFile;
    if (f == nullptr)
        return AVIERR_MEMORY;
    const bool write = (mode & (OF_WRITE | OF_CREATE)) != 0;
    if (write && IsWritableOrMissing(path)) {
        RemoveEarlierExportLeftovers(path);
        if (f->replacement.Begin(path) != 0) {
            const int error = errno;
            delete f;
            errno = error;
            return AVIERR_FILEOPEN;
        }
        f->file = f->replacement.File();
    } else {
        struct stat info {};
        if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
            delete f;
            return AVIERR_FILEOPEN;
        }
        f->readOnly = true;
    }
    *out = f;
    return AVIERR_OK;
}

int32_t AVIFileCreateStream(PAVIFILE file, PAVISTREAM* out, const AVISTREAMINFOA* info)
{
    if (out == nullptr)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (file == nullptr || info == nullptr)
        return AVIERR_BADPARAM;
    if (file->readOnly)
        return AVIERR_READONLY;
    if (file->hasStream || info->fccType != streamtypeVIDEO)
        return AVIERR_UNSUPPORTED;
    auto* s = new (std::nothrow) AviStream;
    if (s == nullptr)
        return AVIERR_MEMORY;
    s->file = file;
    ++file->references;
    file->hasStream = true;
    file->info = *info;
    *out = s;
    return AVIERR_OK;
}

int32_t AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handlerClass)
{
    if (out == nullptr)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (source == nullptr || source->file == nullptr || options == nullptr || handlerClass != nullptr)
        return AVIERR_BADPARAM;
    if (source->file->started)
        return AVIERR_UNSUPPORTED;
    auto* s = new (std::nothrow) AviStream;
    if (s == nullptr)
        return AVIERR_MEMORY;
    s->compressor = ICOpen(ICTYPE_VIDEO, options->fccHandler, ICMODE_COMPRESS);
    if (s->compressor == nullptr) {
        delete s;
        return AVIERR_NOCOMPRESSOR;
    }
    s->options = *options;
    s->source = source;
    ++source->references;
    source->file->info.fccHandler = options->fccHandler;
    source->file->chunkId = Tag("00dc");
    *out = s;
    return AVIERR_OK;
}

int32_t AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size)
{
    if (stream == nullptr || format == nullptr || position != 0)
        return AVIERR_BADPARAM;
    if (size < static_cast<int32_t>(sizeof(BITMAPINFOHEADER)) || size > (1 << 16))
        return AVIERR_BADFORMAT;
    AviFile* file = stream->source != nullptr ? stream->source->file : stream->file;
    if (file == nullptr)
        return AVIERR_BADPARAM;
    if (file->started)
        return AVIERR_UNSUPPORTED;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format, sizeof header);
    if (header.biWidth < 1 || header.biHeight == 0 || header.biHeight == INT32_MIN)
        return AVIERR_BADFORMAT;
    try {
        if (stream->compressor != nullptr) {
            if (ICSendMessage(stream->compressor, ICM_COMPRESS_QUERY, reinterpret_cast<uintptr_t>(&header), 0) !=
                ICERR_OK)
                return AVIERR_BADFORMAT;
            stream->input = header;
            stream->hasInput = true;
            const BITMAPINFOHEADER packed = ICCompressedFormat(stream->compressor, header);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&packed);
            file->format.assign(bytes, bytes + sizeof packed);
            file->imageBytes = -1;
        } else {
            const auto* bytes = static_cast<const uint8_t*>(format);
            file->format.assign(bytes, bytes + size);
            if (header.biCompression == BI_RGB) {
                const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
                const int64_t pitch = (int64_t{header.biBitCount} * header.biWidth + 31) / 32 * 4;
                file->imageBytes = pitch * rows;
                if (file->imageBytes > INT32_MAX)
                    return AVIERR_BADSIZE;
            }
        }
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
    return AVIERR_OK;
}

int32_t AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void* buffer, int32_t bytes,
                       uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten)
{
    if (samplesWritten != nullptr)
        *samplesWritten = 0;
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (stream == nullptr || buffer == nullptr || bytes < 0 || samples != 1)
        return AVIERR_BADPARAM;
    AviFile* file = stream->source != nullptr ? stream->source->file : stream->file;
    if (file == nullptr)
        return AVIERR_BADPARAM;
    if (start != -1 && static_cast<uint32_t>(start) != file->frames)
        return AVIERR_BADPARAM;
    if (file->format.empty())
        return AVIERR_BADFORMAT;
    const void* data = buffer;
    uint32_t size = static_cast<uint32_t>(bytes);
    if (stream->compressor != nullptr) {
        const int64_t rows = stream->input.biHeight < 0 ? -int64_t{stream->input.biHeight} : stream->input.biHeight;
        const int64_t need = (int64_t{stream->input.biBitCount} * stream->input.biWidth + 31) / 32 * 4 * rows;
        if (bytes < need)
            return AVIERR_BADSIZE;
        bool key = false;
        const intptr_t packed = ICCompressFrame(stream->compressor, stream->input, buffer, stream->options.dwQuality,
                                                stream->packed, key);
        if (packed == ICERR_MEMORY)
            return AVIERR_MEMORY;
        if (packed != ICERR_OK || stream->packed.size() > INT32_MAX)
            return AVIERR_COMPRESSOR;
        if (key)
            flags |= AVIIF_KEYFRAME;
        data = stream->packed.data();
        size = static_cast<uint32_t>(stream->packed.size());
        if (size == 0)
            data = &size;  // an empty chunk still needs a valid source
    } else if (file->imageBytes >= 0 && bytes != file->imageBytes) {
        return AVIERR_BADSIZE;
    }
    const int32_t result = file->WriteChunk(data, size, flags);
    if (result != AVIERR_OK)
        return result;
    if (samplesWritten != nullptr)
        *samplesWritten = 1;
    if (bytesWritten != nullptr)
        *bytesWritten = static_cast<int32_t>(size);
    return AVIERR_OK;
}

uint32_t AVIStreamRelease(PAVISTREAM stream)
{
    if (stream == nullptr || stream->references == 0)
        return 0;
    if (--stream->references > 0)
        return stream->references;
    if (stream->compressor != nullptr)
        (void)ICClose(stream->compressor);
    if (stream->source != nullptr)
        (void)AVIStreamRelease(stream->source);
    if (stream->file != nullptr)
        (void)DropFile(stream->file);
    delete stream;
    return 0;
}

int32_t AVIFileRelease(PAVIFILE file) { return DropFile(file); }

void AVIFileDiscard(PAVIFILE file)
{
    if (file != nullptr)
        file->discard = true;
}

int AVIFileError(PAVIFILE file) { return file != nullptr ? file->error : 0; }

namespace test {
void SetAviSegmentLimit(uint64_t bytes) { gSegmentLimit = bytes == 0 ? kDefaultSegmentLimit : bytes; }
}  // namespace test

}  // namespace plat

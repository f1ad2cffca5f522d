// Why a file does not open as a document.
#include "document/load_failure.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/scene_document.h"
#include "framework/v_file_stream.h"
#include "plat/file_layer.h"
#include "plat/path.h"
#include "scene/scene_results.h"
#include "scene/texture.h"  // kFormDesign

namespace {

uint32_t BigWord(const uint8_t* b)
{
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

constexpr uint32_t kTagForm = 0x464F524D;  // 'FORM'

// Where the first level of a design's chunks has a header whose length runs past the form
// (the reader's own rule), or -1. A form longer than the file was cut off: its chunks are
// walked to the file's end instead, and the damage is met at the first chunk that runs past
// it, or at the end itself when every chunk there is whole. The file is open for reading.
int32_t FirstBadHeader(V_FileStream& file, int32_t fileLength, uint32_t formLength)
{
    const bool cut = formLength > static_cast<uint32_t>(fileLength) - 8u;
    const int64_t end = cut ? int64_t{fileLength} : 8 + int64_t{formLength};
    int64_t at = 12;
    while (end - at >= 8) {
        uint8_t header[8] = {};
        if (file.ReadWriteAt(header, 8, static_cast<int32_t>(at)) != 0)
            return static_cast<int32_t>(at);
        const auto length = static_cast<int32_t>(BigWord(header + 4));
        if (length < 0 || at + 8 + length > end)
            return static_cast<int32_t>(at);
        if (BigWord(header) == 0)
            break;  // the list ends here, as the reader takes it
        at += 8 + int64_t{length} + (length & 1);
    }
    return cut ? static_cast<int32_t>(std::min(at, end)) : -1;
}

std::string Formatted(const char* format, int32_t n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

}  // namespace

std::string OpenFailureReason(const V_FileStream& file)
{
    std::string path;
    if (file.GetFullPath(path) != 0)
        return std::strerror(ENOENT);
    const std::string host = plat::ResolvePath(path);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    std::FILE* f = plat::FileOpen(host, "rb");
    if (f == nullptr)
        return std::strerror(errno != 0 ? errno : EIO);
    std::fclose(f);
    return {};
}

std::string CheckDocumentFile(V_FileStream& file, uint32_t* form)
{
    if (form != nullptr)
        *form = 0;
    (void)file.SetMode(kStreamReading);
    if (file.Open() != 0) {
        std::string why = OpenFailureReason(file);
        return why.empty() ? std::strerror(EIO) : why;
    }
    uint8_t header[12] = {};
    int32_t length = 0;
    (void)file.GetLength(&length);
    std::string why;
    if (file.ReadWriteAt(header, 12, 0) != 0) {
        why = kNotAGardenReason;
    } else {
        const uint32_t type = BigWord(header + 8);
        if (form != nullptr)
            *form = type;
        if (type == kFormLibrary) {
            // Libraries are the gallery's business: opened or not by their place in it.
        } else if (BigWord(header) != kTagForm || type != kFormDesign) {
            why = kNotAGardenReason;
        } else if (const int32_t bad = FirstBadHeader(file, length, BigWord(header + 4)); bad >= 0) {
            why = Formatted(kDamagedAtFormat, bad);
        }
    }
    file.CloseFile();
    return why;
}

std::string ReadFailureReason(const V_SceneDocument* model, V_FileStream& file, int32_t result)
{
    if (result == 0 || result == -2 || result == -3 || result == kArrayOutOfMemory)
        return {};
    if (result == kDocumentBadVersion)
        return kNewerFormatReason;
    if (model != nullptr && model->ReadFailedAt() >= 0)
        return Formatted(kDamagedAtFormat, model->ReadFailedAt());
    std::string why = CheckDocumentFile(file);
    return why.empty() ? kNotAGardenReason : why;
}

static_assert(kMaxChildDepth == 256, "kObjectsTooDeep names the limit");

std::string SaveFailureReason(const V_FileStream& file, int32_t result)
{
    if (file.SystemError() != 0)
        return std::strerror(file.SystemError());
    return result == kSceneTooDeep ? kObjectsTooDeep : std::string();
}

std::string LoadFailureText(const char* format, const std::string& name, const std::string& reason)
{
    const int n = std::snprintf(nullptr, 0, format, name.c_str());
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        (void)std::snprintf(text.data(), text.size() + 1, format, name.c_str());
    if (!reason.empty())
        text += "\n" + reason + ".";
    return text;
}

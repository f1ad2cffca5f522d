// Recovery copies of unsaved gardens (files/recovery.h).
#include "files/recovery.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "document/doc_window.h"
#include "document/scene_document.h"
#include "files/read_write_document.h"
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/framework_hooks.h"
#include "framework/v_file_stream.h"
#include "plat/codepage.h"
#include "plat/config.h"
#include "plat/file_layer.h"
#include "plat/path.h"

int32_t (*gAskRecoveryHook)(const char* message) = nullptr;

namespace {

constexpr const char* kRecoveredSuffix = " (recovered)";
constexpr int32_t kMostListed = 64;

bool Exists(const std::string& hostPath)
{
    struct stat st {};
    return ::lstat(hostPath.c_str(), &st) == 0;
}

std::string ListKey(int32_t n) { return "Copy" + std::to_string(n); }

// A name not yet in use in `folder` (host path ending in '/'): "<name> (recovered).<ext>",
// then with " 2", " 3", ... after "recovered".
std::string FreeNameIn(const std::string& folder, const std::string& name, const std::string& extension)
{
    for (int32_t n = 1; n < 1000; ++n) {
        std::string candidate = folder + name + " (recovered";
        if (n > 1)
            candidate += " " + std::to_string(n);
        candidate += ")." + extension;
        if (!Exists(candidate))
            return candidate;
    }
    return {};
}

// The design written silently through a file object of its own: the frame keeps its
// title, file and modified flag.
bool WriteTo(V_DocWindow* frame, const std::string& hostPath)
{
    auto* out = NewObject<V_FileStream>();
    if (out == nullptr)
        return false;
    bool written = false;
    if (out->InitFromPath(hostPath) == 0) {
        V_DocumentTransfer transfer;
        transfer.model = frame->Model();
        transfer.file = out;
        transfer.objectCount = 0;
        written = ReadWriteDocument(transfer, kTransferSend) == kTransferDone;
    }
    out->Destroy();
    return written;
}

void ListCopy(const std::string& hostPath)
{
    for (int32_t n = 1; n <= kMostListed; ++n) {
        const std::string key = ListKey(n);
        const std::string listed = plat::GetProfileString(kRecoverySection, key.c_str(), "");
        if (listed == hostPath)
            return;
        if (listed.empty()) {
            (void)plat::WriteProfileString(kRecoverySection, key.c_str(), hostPath.c_str());
            return;
        }
    }
}

// The garden's name that a copy's file name tells: the text before " (recovered".
std::string GardenNameOf(const std::string& copyHostPath)
{
    const size_t slash = copyHostPath.rfind('/');
    std::string name = copyHostPath.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t mark = name.rfind(" (recovered");
    const size_t dot = name.rfind('.');
    if (mark != std::string::npos)
        name = name.substr(0, mark) + (dot != std::string::npos && dot > mark ? name.substr(dot) : "");
    return name;
}

// Asked under the garden's name: at start-up the active document is another (often an
// untitled one), whose title told nothing of what the question is about.
int32_t AskToOpen(const char* message, const char* gardenName)
{
    if (gAskRecoveryHook != nullptr)
        return gAskRecoveryHook(message);
    return AskQuestion(message, "Not Now", "Open", 0, gardenName);
}

// The path from the root: the list is read at a later start, from any working folder (a
// garden named on the command line relative to the shell's folder has a relative path).
std::string FromRoot(const std::string& hostPath)
{
    if (hostPath.empty() || hostPath.front() == '/')
        return hostPath;
    return plat::WorkingFolder() + hostPath;
}

}  // namespace

std::string RecoveryCopyBeside(const std::string& gardenHostPath)
{
    if (gardenHostPath.empty())
        return {};
    const size_t slash = gardenHostPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : gardenHostPath.substr(0, slash + 1);
    const std::string file = gardenHostPath.substr(folder.size());
    const size_t dot = file.rfind('.');
    const std::string name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "rur" : file.substr(dot + 1);
    return folder + name + kRecoveredSuffix + "." + extension;
}

int32_t WriteRecoveryCopy(V_DocFrame* frame)
{
    auto* design = dynamic_cast<V_DesignDocWindow*>(frame);
    if (design == nullptr || design->Model() == nullptr || design->File() == nullptr)
        return -1;
    std::string garden;
    if (design->IsUntitled() == 0 && design->File()->GetFullPath(garden) == 0)
        garden = FromRoot(plat::ResolvePath(garden));
    else
        garden.clear();
    std::string written;
    // Beside the garden: where its owner looks for it. The same garden's earlier copy is
    // replaced (safely: the replacement writes beside it and renames).
    if (const std::string beside = RecoveryCopyBeside(garden); !beside.empty() && WriteTo(design, beside))
        written = beside;
    if (written.empty()) {
        std::string name = "Untitled";
        if (!garden.empty()) {
            const std::string beside = RecoveryCopyBeside(garden);
            name = GardenNameOf(beside);
            name = name.substr(0, name.rfind('.'));
        } else if (design->Title()[0] != '\0') {
            name = plat::Utf8FromCodePage(design->Title());
        }
        for (char& c : name)
            if (c == '/')
                c = '_';
        // The configuration folder, then the temporary folder: a configuration folder that
        // takes no file (a read-only home) must not cost the changes.
        for (const std::string& base : {plat::WindowsFolder(), plat::TempFolder() + "yardowri-"}) {
            if (base.empty() || !written.empty())
                continue;
            const std::string folder = FromRoot(base) + "Recovered/";
            const std::string candidate =
                plat::MakeFolderPath(folder) == 0 ? FreeNameIn(folder, name, "rur") : std::string();
            if (!candidate.empty() && WriteTo(design, candidate))
                written = candidate;
        }
    }
    if (written.empty()) {
        std::fprintf(stderr, "yardowri: the changes to \"%s\" could not be kept anywhere\n",
                     garden.empty() ? design->Title() : garden.c_str());
        return -1;
    }
    ListCopy(written);
    // Whoever ended the program from a terminal learns where the changes went.
    std::fprintf(stderr, "yardowri: unsaved changes kept in \"%s\"\n", written.c_str());
    return 0;
}

void OfferRecoveryCopies()
{
    for (int32_t n = 1; n <= kMostListed; ++n) {
        const std::string key = ListKey(n);
        const std::string copy = plat::GetProfileString(kRecoverySection, key.c_str(), "");
        if (copy.empty())
            continue;
        if (!plat::FileExists(copy)) {
            (void)plat::WriteProfileString(kRecoverySection, key.c_str(), nullptr);
            continue;
        }
        const std::string shownGarden = plat::CodePageFromUtf8(GardenNameOf(copy));
        const std::string shownCopy = plat::CodePageFromUtf8(copy);
        std::string message(shownGarden.size() + shownCopy.size() + 256, '\0');
        const int length = std::snprintf(message.data(), message.size(), kRecoveryQuestionFormat,
                                         shownGarden.c_str(), shownCopy.c_str());
        message.resize(length > 0 ? static_cast<size_t>(length) : 0);
        if (AskToOpen(message.c_str(), shownGarden.c_str()) != 1)
            continue;
        (void)plat::WriteProfileString(kRecoverySection, key.c_str(), nullptr);
        OpenDocumentAtPath(copy.c_str());
    }
}

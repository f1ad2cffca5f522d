// How a file object gets its file from the user: the dialog its kind asks for, the
// filters built from the file types registered on it, and the chosen path split into
// folder, name and extension.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/app_init.h"
#include "framework/file_dialog.h"
#include "framework/v_file_stream.h"
#include "plat/file_dialog.h"

namespace {

// Description and pattern pairs, each ended by '|', as a dialog filter list: every '|'
// becomes a zero and a second zero ends the list.
std::string FilterList(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '|', '\0');
    // A text that ends in '|' has its last string closed by the replacement, but a text cut before
    // that bar has not, so both zeros are added in either case. "Text|*.txt|" becomes Text, zero,
    // *.txt, zero, then these two; an empty text gives an empty list.
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

// The patterns of a filter text joined by ';', up to the catch-all entry; `count` gets
// how many were joined.
std::string JoinedPatterns(std::string_view text, int32_t& count)
{
    constexpr std::string_view kAllFiles = "All Files (*.*)|*.*|";
    std::string joined;
    count = 0;
    size_t at = 0;
    while (at < text.size()) {
        // The catch-all stops the loop only when it is the exact remainder of the text; placed
        // earlier, its *.* is joined like any other pattern. "Text|*.txt|Log|*.log|All Files
        // (*.*)|*.*|" gives "*.txt;*.log" and a count of 2.
        if (text.substr(at) == kAllFiles)
            break;
        const size_t descriptionEnd = text.find('|', at);
        if (descriptionEnd == std::string_view::npos)
            break;
        // An entry without its closing '|' is dropped; the patterns joined before it stand.
        const size_t patternEnd = text.find('|', descriptionEnd + 1);
        if (patternEnd == std::string_view::npos)
            break;
        if (count > 0)
            joined.push_back(';');
        joined.append(text.substr(descriptionEnd + 1, patternEnd - descriptionEnd - 1));
        ++count;
        at = patternEnd + 1;
    }
    return joined;
}

// N is deduced from the array, so a long text is cut to N - 1 bytes and the closing zero fits. An
// empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
template <size_t N>
void CopyCut(char (&out)[N], std::string_view text)
{
    const size_t n = std::min(text.size(), N - 1);
    if (n > 0)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// Kinds in neither list, 11 among them, keep the mode set before. No dialog is shown here:
// ChooseFile acts on the stored kind later.
int32_t V_FileStream::SetDialog(int32_t kind, std::string_view title)
{
    dialogKind = kind;
    CopyCut(dialogTitle, title);
    switch (kind) {
    case 1: case 2: case 3: case 4: case 12:
        mode = kStreamWriting;
        break;
    case 5: case 6: case 9: case 10:
        mode = kStreamReading;
        break;
    default:
        break;
    }
    return 0;
}

void V_FileStream::SetExtensionFromType(uint32_t type)
{
    // The first character sits in the top byte: 0x54585400 spells "TXT". The fifth byte stays
    // zero, so a code of four characters is still terminated.
    char spelled[5] = {};
    for (int i = 0; i < 4; ++i)
        spelled[i] = static_cast<char>(type >> (24 - 8 * i));
    CopyCut(extension, spelled);  // stops at the first zero byte
    CopyCut(defaultExtension, spelled);
    fileType = type;
    if (type != 0)
        flags |= kFileHasExtension;
}

int32_t V_FileStream::AddFilter(uint32_t typeCode, std::string_view text)
{
    // The first type code that spells something becomes the default extension; once an extension
    // is set, later filters leave it alone.
    if (extension[0] == '\0')
        SetExtensionFromType(typeCode);
    if (filter == nullptr) {
        filter = NewObject<V_Array>();
        if (filter == nullptr)
            return kArrayOutOfMemory;
        // An array that fails to initialise is destroyed and the reference cleared, so the next
        // call starts afresh instead of appending to it.
        if (const int32_t r = filter->Init(1, 1, 32); r != 0) {
            filter->Destroy();
            filter = nullptr;
            return r;
        }
    }
    // The array holds the text and its zero; the new text goes where the zero was.
    const int32_t old = std::max(0, filter->Count() - 1);
    const auto n = static_cast<int32_t>(text.size());
    // With "Text|*.txt|" and its zero the count is 12, so old is 11. Adding the 10 bytes of
    // "Log|*.log|" asks for 22: the text goes in at 11 and the new zero at 21.
    if (const int32_t r = filter->SetCount(old + n + 1); r != 0)
        return r;
    // Fetched after the resize, so that storage moved by growing cannot leave a stale pointer.
    char* bytes = static_cast<char*>(filter->Data());
    if (n > 0)
        std::memcpy(bytes + old, text.data(), text.size());
    bytes[old + n] = '\0';
    // Without a first filter text (none given to Init), the first one added counts as it.
    if (filterLength == 0)
        filterLength = n;
    return 0;
}

void V_FileStream::TakeChosenPath(std::string_view path, int32_t nameOffset)
{
    const auto length = static_cast<int32_t>(path.size());
    // substr throws when its start lies past the end, so the offset is held within the path.
    const int32_t f = std::clamp(nameOffset, 0, length);
    // Any extension length, and a name ending in a dot has none: the split of SetName.
    const int32_t e = SplitExtension(path);
    CopyCut(folder, path.substr(0, static_cast<size_t>(f)));
    // The name limit can change at run time but may not exceed the buffer; a negative limit gives
    // an empty name.
    const int32_t limit = std::clamp<int32_t>(gMaxNameLength, 0, kNameCapacity - 1);
    if (e < length) {
        // The dot is at e - 1 and belongs to neither part. For "C:\docs\a.txt" with f = 8 and e =
        // 10 the folder is "C:\docs\", the name has 10 - 8 - 1 = 1 character, "a", and the
        // extension is "txt".
        CopyCut(name, path.substr(static_cast<size_t>(f), static_cast<size_t>(std::min(e - f - 1, limit))));
        SetExtension(path.substr(static_cast<size_t>(e)));
        flags |= kFileHasExtension | kFileHasName;
    } else {
        CopyCut(name, path.substr(static_cast<size_t>(f), static_cast<size_t>(std::min(length - f, limit))));
        SetExtension({});
        flags &= ~kFileHasExtension;
        flags |= kFileHasName;
    }
}

int32_t V_FileStream::RunSaveDialog()
{
    const std::string_view all = filter != nullptr ? std::string_view(static_cast<const char*>(filter->Data()))
                                                   : std::string_view();
    // Saving offers just the first filter text, filterLength bytes long, while RunOpenDialog
    // offers all of them. The string must outlive the dialog call, which reads it through a bare
    // pointer.
    const std::string filters = FilterList(all.substr(0, std::min<size_t>(all.size(), static_cast<size_t>(std::max(0, filterLength)))));
    // The buffer works both ways: it carries the suggested name or pattern into the dialog and the
    // full chosen path out.
    char path[kPathCapacity] = {};
    if ((flags & kFileHasName) != 0)
        CopyCut(path, fileTitle);
    else
        CopyCut(path, std::string("*.") + defaultExtension);

    plat::OPENFILENAME ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetFrontFrameWindow();
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrFileTitle = fileTitle;
    ofn.nMaxFileTitle = sizeof fileTitle;
    ofn.lpstrInitialDir = folder[0] != '\0' ? folder : nullptr;
    ofn.lpstrTitle = dialogTitle;
    ofn.Flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST |
                plat::OFN_FILEMUSTEXIST | plat::OFN_NOREADONLYRETURN | plat::OFN_ENABLEHOOK;
    // A dialog with a hook gets the old style unless this flag is set as well.
    if (gPlatformId == 1)
        ofn.Flags |= plat::OFN_EXPLORER;
    ofn.lpfnHook = CentreDialogHook;
    ofn.lpstrDefExt = defaultExtension;
    // Cancelling and failing both answer 1, before folder, name and extension are touched.
    if (!plat::GetSaveFileName(&ofn))
        return 1;
    TakeChosenPath(path, ofn.nFileOffset);
    return 0;
}

int32_t V_FileStream::RunOpenDialog()
{
    const std::string_view all = filter != nullptr ? std::string_view(static_cast<const char*>(filter->Data()))
                                                   : std::string_view();
    int32_t patterns = 0;
    const std::string joined = JoinedPatterns(all, patterns);
    std::string filters;
    char path[kPathCapacity] = {};
    // A combined entry is worth having from two patterns on. It goes in front of the single
    // entries, so filter index 1 selects it, and the joined patterns also fill the name field.
    if (patterns >= 2) {
        filters.append("All Supported File Types").push_back('\0');
        filters.append(joined).push_back('\0');
        CopyCut(path, joined);
    } else {
        CopyCut(path, std::string("*.") + defaultExtension);
    }
    filters.append(FilterList(all));

    const bool newAsked = newButton != 0;
    plat::OPENFILENAME ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetFrontFrameWindow();
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrFileTitle = fileTitle;
    ofn.nMaxFileTitle = sizeof fileTitle;
    ofn.lpstrInitialDir = folder[0] != '\0' ? folder : nullptr;
    ofn.lpstrTitle = dialogTitle;
    ofn.Flags = plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST | plat::OFN_ENABLEHOOK;
    if (gPlatformId == 1)
        ofn.Flags |= plat::OFN_EXPLORER;
    ofn.lpfnHook = newAsked ? NewButtonHook : CentreDialogHook;
    ofn.lpstrDefExt = defaultExtension;
    // Cleared before the dialog runs, so a press left from an earlier one is not taken for this
    // one.
    gNewPressed = 0;
    const bool chosen = plat::GetOpenFileName(&ofn);
    // Tested before the dialog's own answer, because a press of New must leave newButton set
    // whatever the dialog returned. Both other outcomes clear it.
    if (newAsked && gNewPressed != 0)
        return 1;  // the New-button field stays set: the caller makes a new document
    newButton = 0;
    if (!chosen)
        return 1;
    TakeChosenPath(path, ofn.nFileOffset);
    return 0;
}

int32_t V_FileStream::ChooseFile(V_AlertReporter* reporter)
{
    if (open != 0) {
        if (reporter != nullptr)
            reporter->ShowAlert("File problem! File already open!");
        return 1;
    }
    if ((flags & kFileHasName) != 0)
        CopyCut(fileTitle, GetFileName());
    // Without an earlier name, kinds 1 and 5 turn into the asking kinds 2 and 6, and the stored
    // kind stays changed. With one, kind 1 falls to the default below and answers 0 without a
    // dialog.
    if (namedBefore == 0) {
        if (dialogKind == 1)
            dialogKind = 2;
        else if (dialogKind == 5)
            dialogKind = 6;
    }
    switch (dialogKind) {
    case 2:
    case 3:
        return RunSaveDialog();
    case 6:
        if (const int32_t r = RunOpenDialog(); r != 0)
            return r;
        // Has to follow the dialog, since TakeChosenPath has just replaced the extension the type
        // is derived from.
        DeriveFileTypeFromExtension();
        return 0;
    case 5:
    case 9:
    case 10:
    case 11:
        DeriveFileTypeFromExtension();
        return 0;
    default:
        return 0;
    }
}

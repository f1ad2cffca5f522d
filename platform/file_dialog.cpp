// The Open and Save dialogs: a folder label, two lists drawn by the dialog's own list
// class (subfolders, matching files), the name field, the type choice and the buttons as
// the layer's controls, run by a modal loop of its own with the layer's dialog navigation.
#include "plat/file_dialog.h"

#include "control_internal.h"

#include "plat/codepage.h"
#include "plat/dialog_nav.h"
#include "plat/font.h"
#include "plat/keys.h"
#include "plat/msgbox.h"
#include "plat/path.h"
#include "plat/window.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

namespace {

// Lets the user choose a file and writes its path into the caller's OPENFILENAME. RunFileDialog
// prepares a DialogState and runs the window modally on its `done` flag, while DialogProc turns
// commands from the lists, the buttons and the type choice into a new folder, a new name or a call
// of Confirm. Confirm decides whether the text means a pattern, a folder or a file, and WriteOut
// fills in the result. RunFileDialog owns the DialogState with both ListStates in it; the windows
// merely point at them. True names are kept beside their code page form, which may have lost
// letters.
test::FileDialogShownHook g_shownHook = nullptr;

constexpr const char* kListClass = "#32770:filelist";
// List notifications to the parent (WM_COMMAND high word).
constexpr uint32_t kListSelChange = 1;
constexpr uint32_t kListDoubleClick = 2;

// Layout, client coordinates.
constexpr int32_t kClientW = 520, kClientH = 320;
// Rectangles are left, top, right, bottom: the file list below spans 240 by 180 pixels, border
// included.
constexpr Rect kFolderTextRect{10, 8, 510, 26};
constexpr Rect kNameLabelRect{10, 32, 250, 48};
constexpr Rect kNameFieldRect{10, 50, 250, 72};
constexpr Rect kFileListRect{10, 78, 250, 258};
constexpr Rect kFolderLabelRect{262, 32, 420, 48};
constexpr Rect kFolderListRect{262, 50, 420, 258};
constexpr Rect kTypeLabelRect{10, 266, 250, 282};
constexpr Rect kTypeChoiceRect{10, 284, 250, 306};
constexpr Rect kOkRect{430, 50, 510, 76};
constexpr Rect kCancelRect{430, 84, 510, 110};
constexpr int32_t kRowH = 18;
constexpr int32_t kTextInsetPx = 4;

// ---- The list class -------------------------------------------------------------------
// Rows of kRowH in the client area, inside the window's border; a vertical bar (the
// window's own, ctl::SyncListScrollBar) appears beside them while they do not all fit.

struct ListState {
    // Runs parallel to `items`, with the same length and order, so that a selected index finds the
    // true name even when the shown one has lost letters.
    std::vector<std::string> names;  // the entries' true (host) names
    std::vector<std::string> items;  // as shown: in the program's code page
    // -1 while nothing is selected, as after each SetItems; otherwise an index into both vectors.
    int32_t sel = -1;
    int32_t top = 0;
    HFONT font = nullptr;
};

ListState* ListOf(HWND hwnd) { return ControlState<ListState>(hwnd); }

// Whole rows only: a client height of 178 gives 178 / 18 = 9. At least 1 is answered, so that
// paging moves even in a tiny window.
int32_t VisibleRows(HWND hwnd)
{
    Rect c{};
    GetClientRect(hwnd, &c);
    return std::max(1, c.Height() / kRowH);
}

int32_t Count(const ListState& s) { return static_cast<int32_t>(s.items.size()); }

// Keeps `top` within the list and, when asked, the selection in view; the bar follows.
void Clamp(HWND hwnd, ListState& s, bool showSelection)
{
    const int32_t rows = VisibleRows(hwnd);
    if (showSelection && s.sel >= 0) {
        // Scrolls by the least that shows the selection. With 9 rows and top 0, selecting row 12
        // sets top to 12 - 9 + 1 = 4, so rows 4 to 12 show.
        if (s.sel < s.top) s.top = s.sel;
        if (s.sel >= s.top + rows) s.top = s.sel - rows + 1;
    }
    // Keeps the last page full: 12 entries in 9 rows allow a top of at most 3, and a list that
    // fits stays at 0. Callers may therefore set any top and clamp afterwards.
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - rows));
    ctl::SyncListScrollBar(hwnd, s.top, rows, Count(s));
}

// In client coordinates and relative to `top`: with top 5, row 7 spans y 36 to 54. Rows scrolled
// out get positions outside the client area.
Rect RowRect(HWND hwnd, const ListState& s, int32_t index)
{
    Rect c{};
    GetClientRect(hwnd, &c);
    const int32_t y = (index - s.top) * kRowH;
    return {c.left, y, c.right, y + kRowH};
}

void PaintList(HWND hwnd, ListState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect c{};
    GetClientRect(hwnd, &c);
    ctl::FillSolid(dc, c, ctl::kField);
    SelectObject(dc, ctl::FontOf(s.font));
    SetBkMode(dc, TRANSPARENT);
    const int32_t rows = VisibleRows(hwnd);
    const bool focused = GetFocus() == hwnd;
    for (int32_t i = s.top; i < Count(s) && i < s.top + rows; ++i) {
        const Rect r = RowRect(hwnd, s, i);
        const bool selected = i == s.sel;
        // The chosen row stays marked without the focus, in a quieter colour, as the user often
        // moves on to the name field or a button.
        if (selected) ctl::FillSolid(dc, r, focused ? ctl::kHighlight : ctl::kFacePushed);
        SetTextColor(dc, selected && focused ? ctl::kHighlightText : ctl::kText);
        Rect tr{r.left + kTextInsetPx, r.top, r.right, r.bottom};
        // DT_NOPREFIX is needed because a file name may contain '&', which would otherwise be
        // taken as a mnemonic mark.
        DrawText(dc, s.items[static_cast<size_t>(i)].c_str(), -1, &tr,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // An empty list has no row to highlight, so the mark goes where the first row would be and the
    // focus stays visible.
    if (focused && Count(s) == 0) ctl::DrawFocusMark(dc, {c.left, c.top, c.right, c.top + kRowH});
    EndPaint(hwnd, &ps);
}

void Select(HWND hwnd, ListState& s, int32_t index, bool notify)
{
    // With no entries the clamp below would get an upper bound of -1, under its lower bound.
    if (Count(s) == 0) return;
    index = std::clamp(index, 0, Count(s) - 1);
    const bool changed = index != s.sel;
    s.sel = index;
    Clamp(hwnd, s, true);
    InvalidateRect(hwnd, nullptr, false);
    // Sent last, because the parent acts on it at once and may change the list. Choosing the row
    // already selected sends nothing.
    if (notify && changed) ctl::Notify(hwnd, kListSelChange);
}

int32_t IndexAt(const ListState& s, LPARAM lParam)
{
    const int32_t y = GET_Y_LPARAM(lParam);
    // Tested before dividing, as -5 / 18 is 0 in C++ and would hit the top row. With top 5, a y of
    // 40 gives row 5 + 2 = 7; below the last entry the answer is -1.
    if (y < 0) return -1;
    const int32_t i = s.top + y / kRowH;
    return i < Count(s) ? i : -1;
}

LRESULT ListProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        // Attaches the ListState that BuildControls passed at creation. Until then messages find
        // no state and take the default path.
        TakeCreateParam(hwnd, lParam);
        return 0;
    }
    ListState* s = ListOf(hwnd);
    if (s == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintList(hwnd, *s);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
        // Keeps the arrows for moving the selection; Tab, Return and Escape still go to the
        // dialog's navigation.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        if (!IsWindow(hwnd)) return 0;
        const int32_t i = IndexAt(*s, lParam);
        if (i < 0) return 0;
        Select(hwnd, *s, i, true);
        // Select has already reported a change of selection by now, so the parent may hear two
        // commands for one press. The first may have ended the window, hence the check.
        if (message == WM_LBUTTONDBLCLK && IsWindow(hwnd)) ctl::Notify(hwnd, kListDoubleClick);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        const auto delta = static_cast<int16_t>(HIWORD(wParam));
        // The high word is signed and positive when the wheel turns away from the user, which must
        // lower `top`. Two notches, 240, move 240 / 120 * 3 = 6 rows; Clamp then corrects any
        // overshoot.
        s->top -= delta / 120 * 3;
        Clamp(hwnd, *s, false);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    }
    case WM_VSCROLL:
        s->top = ctl::ListTopAfterScroll(hwnd, wParam, s->top, VisibleRows(hwnd), Count(*s));
        Clamp(hwnd, *s, false);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_KEYDOWN: {
        const int32_t page = VisibleRows(hwnd);
        // May be -1. Down then selects row 0 and Page Down with 9 rows selects row 8, while Up
        // needs its own case; Select clamps whatever lies outside the list.
        const int32_t at = s->sel;
        switch (static_cast<int32_t>(wParam)) {
        case VK_UP: Select(hwnd, *s, at < 0 ? 0 : at - 1, true); return 0;
        case VK_DOWN: Select(hwnd, *s, at + 1, true); return 0;
        case VK_PRIOR: Select(hwnd, *s, at - page, true); return 0;
        case VK_NEXT: Select(hwnd, *s, at + page, true); return 0;
        case VK_HOME: Select(hwnd, *s, 0, true); return 0;
        case VK_END: Select(hwnd, *s, Count(*s) - 1, true); return 0;
        default: return 0;
        }
    }
    case WM_NCDESTROY:
        // The ListState is part of the DialogState and is only detached here, not freed. Later
        // lookups on this window get null.
        SetControlState(hwnd, nullptr);
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void SetItems(HWND list, std::vector<std::string> names)
{
    ListState* s = ListOf(list);
    if (s == nullptr) return;
    s->items.clear();
    // The shown forms are made before `names` is moved from on the next line.
    for (const std::string& name : names) s->items.push_back(CodePageFromUtf8(name));
    s->names = std::move(names);
    // The old index would point at an unrelated entry of the new list. No notification goes out
    // for this reset.
    s->sel = -1;
    s->top = 0;
    Clamp(list, *s, false);
    InvalidateRect(list, nullptr, false);
}

// The selected entry's true name; empty when none is selected.
std::string SelectedItem(HWND list)
{
    const ListState* s = ListOf(list);
    // Indexes `names` by a position checked against `items`, which relies on both having the same
    // length.
    if (s == nullptr || s->sel < 0 || s->sel >= Count(*s)) return {};
    return s->names[static_cast<size_t>(s->sel)];
}

// ---- Names and folders ----------------------------------------------------------------

// A ';'-separated pattern list; "*.*" matches names without a dot too, as users expect.
bool MatchesAny(const std::string& patterns, const std::string& name)
{
    size_t from = 0;
    // The comparison includes equality so that the piece behind the last ';' is still looked at;
    // `from` then becomes size + 1 and ends the loop. "*.txt; *.doc" yields "*.txt" and, once
    // trimmed, "*.doc".
    while (from <= patterns.size()) {
        size_t end = patterns.find(';', from);
        if (end == std::string::npos) end = patterns.size();
        std::string one = patterns.substr(from, end - from);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        if (one == "*.*") one = "*";
        // Empty pieces, as from ";;" or an empty list, match nothing.
        if (!one.empty() && WildcardMatch(one.c_str(), name.c_str())) return true;
        from = end + 1;
    }
    return false;
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool IsRegularFile(const std::string& hostPath)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a file counts as that file. Anything that cannot
    // be examined counts as absent.
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// The folder above a host folder ending in '/'; "/" stays "/".
std::string ParentOf(const std::string& folder)
{
    if (folder.size() <= 1) return "/";
    // The search starts before the closing slash, which would otherwise be found again:
    // "/home/docs/" gives "/home/".
    const size_t slash = folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? std::string("/") : folder.substr(0, slash + 1);
}

// An absolute host folder for a program path; relative ones hang off the working folder.
std::string AbsoluteFolder(const std::string& programPath)
{
    std::string host = ResolvePath(programPath);
    if (host.empty() || host.front() != '/') host = WorkingFolder() + host;
    return WithSlash(host);
}

// The index just after the dot of a name's extension, or the name's length: a dot at
// the start or the end of the name starts none.
size_t ExtensionStart(const std::string& path, size_t nameStart)
{
    const size_t dot = path.rfind('.');
    // "notes.txt" with the name at 0 answers 6. ".profile" and "notes." answer their lengths, and
    // so does "/a.b/file" with the name at 5, since that dot belongs to a folder.
    if (dot == std::string::npos || dot <= nameStart || dot + 1 >= path.size()) return path.size();
    return dot + 1;
}

// ---- The dialog -----------------------------------------------------------------------

struct Filter {
    std::string description;
    std::string patterns;
};

struct DialogState {
    // The caller's structure, read throughout the dialog and written by WriteOut.
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    std::string folder;            // absolute host folder with its '/'
    std::vector<Filter> filters;
    int32_t type = 0;              // index into filters
    std::string typedPattern;      // a pattern confirmed in the name field, else empty
    // What the dialog last put in the name field, as shown and as the true text it stands
    // for: a name shown with '?' for letters outside the code page still names its file.
    std::string fieldShown, fieldTrue;
    ListState folderItems, fileItems;
    HWND folderText = nullptr, folderList = nullptr, fileList = nullptr;
    HWND nameField = nullptr, typeChoice = nullptr;
    bool initialised = false;      // WM_INITDIALOG went out: the hook sees commands from then on
    // Checked by the modal loop and set by Confirm, Cancel and WM_CLOSE. Only Confirm touches
    // `confirmed`, so the other two ways out answer false.
    bool done = false;
    bool confirmed = false;
};

DialogState* DialogOf(HWND hwnd) { return ControlState<DialogState>(hwnd); }

std::string CurrentPatterns(const DialogState& s)
{
    // A typed pattern outranks the chosen type until another type is picked, which clears it.
    if (!s.typedPattern.empty()) return s.typedPattern;
    if (s.type >= 0 && s.type < static_cast<int32_t>(s.filters.size()))
        return s.filters[static_cast<size_t>(s.type)].patterns;
    return "*";
}

void FillLists(DialogState& s)
{
    std::vector<std::string> folders, files;
    const std::string patterns = CurrentPatterns(s);
    // A folder that cannot be opened shows no entries; outside the root ".." remains, so the user
    // can still go back up.
    if (DIR* dir = ::opendir(s.folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // Names starting with a dot are hidden on this system.
            if (name.empty() || name[0] == '.') continue;
            struct stat st {};
            // Links are followed, so a link to a folder is listed as a folder and one whose target
            // is gone is left out.
            if (::stat((s.folder + name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) folders.push_back(name);
            else if (S_ISREG(st.st_mode) && MatchesAny(patterns, name)) files.push_back(name);
        }
        ::closedir(dir);
    }
    // Sorting is by byte value, which puts "Zoo" before "abc". The ".." entry is added after
    // sorting to stay on top, and the root has none.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    if (s.folder != "/") folders.insert(folders.begin(), "..");
    SetItems(s.folderList, std::move(folders));
    SetItems(s.fileList, std::move(files));
    SetWindowText(s.folderText, CodePageFromUtf8(s.folder).c_str());
}

// Puts a true (host) name or pattern in the name field, shown in the code page.
void SetField(DialogState& s, const std::string& text)
{
    // Both forms are stored together, because FieldText compares the field with the shown one to
    // decide whether the true one still applies.
    s.fieldTrue = text;
    s.fieldShown = CodePageFromUtf8(text);
    SetWindowText(s.nameField, s.fieldShown.c_str());
}

void EnterFolder(DialogState& s, const std::string& entry)
{
    // `folder` must keep its closing slash, as names are appended to it directly: "/home/" and
    // "docs" become "/home/docs/".
    s.folder = entry == ".." ? ParentOf(s.folder) : WithSlash(s.folder + entry);
    FillLists(s);
}

// An alert over the dialog about the name typed; answers the button chosen. The dialog
// that goes on afterwards has its name field focused and all selected, so what is typed
// next replaces the name refused instead of running on from its end.
int32_t AlertAboutName(HWND dialog, const std::string& text, uint32_t type)
{
    char title[256] = {};
    GetWindowText(dialog, title, sizeof title);
    const int32_t answer = MessageBox(dialog, text.c_str(), title, type);
    // The message box handled messages of its own, so the dialog may be gone by now.
    HWND field = IsWindow(dialog) ? GetDlgItem(dialog, test::kFileNameField) : nullptr;
    if (field != nullptr) {
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, -1);
    }
    return answer;
}

// `name` is a true name or path, shown in the code page before `text`.
void Refuse(HWND dialog, const std::string& name, const std::string& text)
{
    AlertAboutName(dialog, CodePageFromUtf8(name) + text, MB_OK | MB_ICONEXCLAMATION);
}

bool WriteOut(DialogState& s, const std::string& path)
{
    OPENFILENAME& o = *s.ofn;
    // The terminator must fit too: a path of 259 bytes needs nMaxFile to be 260. The second test
    // keeps the two offsets within their 16 bits. On false nothing of the caller's structure has
    // been written.
    if (path.size() + 1 > o.nMaxFile || path.size() > 0xFFFF) return false;
    std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
    const size_t nameStart = path.rfind('/') + 1;
    // For "/home/a.txt" the name starts at 6 and the extension at 8. Without an extension the
    // second offset equals the path's length and so points at the terminator.
    o.nFileOffset = static_cast<uint16_t>(nameStart);
    o.nFileExtension = static_cast<uint16_t>(ExtensionStart(path, nameStart));
    // The structure counts filters from 1, `type` from 0; RunFileDialog converts the other way.
    o.nFilterIndex = static_cast<uint32_t>(s.type + 1);
    if (o.lpstrFileTitle != nullptr && o.nMaxFileTitle > 0) {
        const std::string title = path.substr(nameStart);
        // Unlike the path, a title too long for its buffer is cut short and does not fail the
        // call.
        const size_t n = std::min<size_t>(title.size(), o.nMaxFileTitle - 1);
        std::memcpy(o.lpstrFileTitle, title.data(), n);
        o.lpstrFileTitle[n] = '\0';
    }
    return true;
}

// The true text the name field stands for: what the dialog put there when it is unchanged
// (so a name shown with '?' keeps its own letters), else what was typed, in UTF-8.
std::string FieldText(const DialogState& s)
{
    const int32_t n = GetWindowTextLength(s.nameField);
    // One byte more than the text, for the terminator that GetWindowText writes; the text is then
    // cut back to its real end.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GetWindowText(s.nameField, text.data(), n + 1);
    text.resize(std::strlen(text.c_str()));
    text = text == s.fieldShown ? s.fieldTrue : Utf8FromCodePage(text);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void Confirm(HWND dialog, DialogState& s)
{
    HWND focus = GetFocus();
    // Return reaches this point through the default button even while the folder list has the
    // focus. It then enters the selected folder; with no folder selected the name field decides.
    if (focus == s.folderList) {
        const std::string entry = SelectedItem(s.folderList);
        if (!entry.empty()) {
            EnterFolder(s, entry);
            return;
        }
    }
    const std::string text = FieldText(s);
    if (text.empty()) return;
    const bool absolute = IsPathSeparator(text.front()) || DrivePrefixLength(text) != 0;
    // The rest works on one complete path: "a.txt" typed while "/home/" is shown becomes
    // "/home/a.txt".
    const std::string programPath = absolute ? text : s.folder + text;
    if (HasWildcard(text)) {
        // A pattern, maybe behind a folder: go there and list what it matches.
        const size_t cut = programPath.find_last_of("/\\");
        const std::string folderGiven = programPath.substr(0, cut + 1);
        if (IsFolder(folderGiven) == 0) {
            Refuse(dialog, folderGiven, "\nThis folder does not exist.");
            return;
        }
        // The state changes only after the folder has passed the check, so a refusal leaves the
        // lists and the pattern as they were.
        s.folder = AbsoluteFolder(folderGiven);
        s.typedPattern = programPath.substr(cut + 1);
        SetField(s, s.typedPattern);
        FillLists(s);
        return;
    }
    std::string resolved = ResolvePath(programPath);
    // Naming a folder goes there instead of closing the dialog. The field falls back to the
    // pattern in force, or to empty, so that the next Return does not look for the same name
    // inside the new folder.
    if (IsFolder(resolved) != 0) {
        s.folder = AbsoluteFolder(programPath);
        SetField(s, s.typedPattern);
        FillLists(s);
        return;
    }
    // A name: its folder, then the name with its dots and default extension settled.
    const size_t cut = programPath.find_last_of("/\\");
    std::string folderGiven = programPath.substr(0, cut + 1);
    std::string name = programPath.substr(cut + 1);
    const OPENFILENAME& o = *s.ofn;
    if (!folderGiven.empty() && IsFolder(folderGiven) == 0) {
        // Without this flag a missing folder passes, and the caller receives a path whose folder
        // does not exist.
        if ((o.Flags & OFN_PATHMUSTEXIST) != 0) {
            Refuse(dialog, folderGiven, "\nThis folder does not exist.");
            return;
        }
    }
    if (!name.empty() && name.back() == '.') {
        // A trailing dot says "no extension": the file is the name without it.
        while (!name.empty() && name.back() == '.') name.pop_back();
    } else if (ExtensionStart(name, 0) == name.size() && o.lpstrDefExt != nullptr && o.lpstrDefExt[0] != 0) {
        // With the default "txt", "notes" becomes "notes.txt", while "notes.md" stays. "notes."
        // took the branch above and ends as "notes".
        name.append(".").append(o.lpstrDefExt);
    }
    // A name made of dots alone has nothing left, so the dialog simply stays open.
    if (name.empty()) return;
    const std::string folderHost = folderGiven.empty() ? s.folder : AbsoluteFolder(folderGiven);
    // Resolved anew because the extension may have been added since the first time. The checks and
    // messages below use this final path, the same one WriteOut hands over.
    const std::string path = ResolvePath(folderHost + name);
    const std::string shown = path.substr(path.rfind('/') + 1);
    const bool exists = IsRegularFile(path);
    if (!s.save && (o.Flags & OFN_FILEMUSTEXIST) != 0 && !exists) {
        Refuse(dialog, shown, "\nFile not found.\nCheck the file name and try again.");
        return;
    }
    // Asked before the overwrite question, so that the user does not agree to replace a file and
    // then see it refused.
    if (s.save && exists && (o.Flags & OFN_NOREADONLYRETURN) != 0 && ::access(path.c_str(), W_OK) != 0) {
        Refuse(dialog, shown, "\nThis file is read-only.\nUse a different name.");
        return;
    }
    if (s.save && exists && (o.Flags & OFN_OVERWRITEPROMPT) != 0) {
        const std::string ask = CodePageFromUtf8(shown) + " already exists.\nDo you want to replace it?";
        // Any answer but Yes leaves the dialog open, with the name selected for retyping.
        if (AlertAboutName(dialog, ask, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    }
    // Messages ran while the alert was up, so the dialog may have been closed or cancelled
    // meanwhile. `s` can still be read, as RunFileDialog owns it and not the window.
    if (!IsWindow(dialog) || s.done) return;
    s.confirmed = WriteOut(s, path);
    // Set even when WriteOut fails: a path too long for the caller's buffer closes the dialog, and
    // the call answers false.
    s.done = true;
}

LRESULT DialogProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        TakeCreateParam(hwnd, lParam);
        return 0;
    }
    DialogState* s = DialogOf(hwnd);
    if (s == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    const OPENFILENAME& o = *s->ofn;
    // `initialised` keeps the commands sent while the controls are built and filled away from the
    // hook, which expects WM_INITDIALOG first.
    const bool hooked = (o.Flags & OFN_ENABLEHOOK) != 0 && o.lpfnHook != nullptr && s->initialised;
    switch (message) {
    case WM_INITDIALOG:
        // Set before the hook is called, so that commands the hook itself causes are shown to it
        // as well.
        s->initialised = true;
        if ((o.Flags & OFN_ENABLEHOOK) != 0 && o.lpfnHook != nullptr) o.lpfnHook(hwnd, message, wParam, lParam);
        return 1;
    case WM_ERASEBKGND: {
        Rect c{};
        GetClientRect(hwnd, &c);
        HDC dc = reinterpret_cast<HDC>(wParam);
        ctl::FillSolid(dc, c, GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    case WM_COMMAND: {
        // The hook comes first, and a nonzero answer means it has dealt with the command.
        if (hooked && o.lpfnHook(hwnd, message, wParam, lParam) != 0) return 0;
        // The hook may have ended the dialog just now, and commands can still arrive after a
        // confirmed name; neither may start a second Confirm.
        if (s->done) return 0;
        const int32_t id = LOWORD(wParam);
        const uint32_t code = HIWORD(wParam);
        if (id == IDOK && code == BN_CLICKED) {
            Confirm(hwnd, *s);
        } else if (id == IDCANCEL && code == BN_CLICKED) {
            s->done = true;
        } else if (id == test::kFileFolderList && code == kListDoubleClick) {
            // A copy of the name is needed, as EnterFolder refills the list it came from.
            const std::string entry = SelectedItem(s->folderList);
            if (!entry.empty()) EnterFolder(*s, entry);
        } else if (id == test::kFileList && (code == kListSelChange || code == kListDoubleClick)) {
            const std::string entry = SelectedItem(s->fileList);
            // Done for a double click too: on a row already selected no change is reported, and
            // the field may hold something typed since.
            if (!entry.empty()) SetField(*s, entry);
            if (code == kListDoubleClick && !entry.empty()) Confirm(hwnd, *s);
        } else if (id == test::kFileTypeChoice && code == CBN_SELCHANGE) {
            const auto sel = static_cast<int32_t>(SendMessage(s->typeChoice, CB_GETCURSEL, 0, 0));
            if (sel >= 0) s->type = sel;
            // Otherwise CurrentPatterns would go on preferring the typed pattern and the choice
            // would have no effect.
            s->typedPattern.clear();
            FillLists(*s);
        }
        return 0;
    }
    case WM_CLOSE:
        s->done = true;
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool RegisterClasses()
{
    WNDCLASS probe;
    // The classes stay registered after a dialog ends, so later calls find them and skip the
    // registration.
    if (!GetClassInfo(nullptr, test::kFileDialogClass, &probe) &&
        RegisterControlClass(test::kFileDialogClass, DialogProc) == 0)
        return false;
    if (!GetClassInfo(nullptr, kListClass, &probe) && RegisterControlClass(kListClass, ListProc, CS_DBLCLKS) == 0)
        return false;
    return true;
}

HWND MakeControl(HWND dialog, const char* cls, const char* text, uint32_t style, const Rect& r, int32_t id,
                 void* param = nullptr)
{
    // For a child window the menu argument carries the control's id, which comes back in the low
    // word of its commands.
    return CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                          r.Width(), r.Height(), dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                          nullptr, param);
}

// Each label is created just before the control it names, because navigation sends a label's
// mnemonic to the next tab stop. Keep such pairs together when adding controls. The folder label
// has SS_NOPREFIX, as a path may contain '&'.
void BuildControls(HWND dialog, DialogState& s)
{
    s.folderText = MakeControl(dialog, kStaticClass, "", SS_LEFT | SS_NOPREFIX, kFolderTextRect, test::kFileFolderText);
    MakeControl(dialog, kStaticClass, "File &name:", SS_LEFT, kNameLabelRect, 0xFFFF);
    s.nameField = MakeControl(dialog, kEditClass, "", WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                              kNameFieldRect, test::kFileNameField);
    s.fileList = MakeControl(dialog, kListClass, "", WS_BORDER | WS_TABSTOP | WS_GROUP, kFileListRect, test::kFileList,
                             &s.fileItems);
    MakeControl(dialog, kStaticClass, "&Folders:", SS_LEFT, kFolderLabelRect, 0xFFFF);
    s.folderList = MakeControl(dialog, kListClass, "", WS_BORDER | WS_TABSTOP | WS_GROUP, kFolderListRect,
                               test::kFileFolderList, &s.folderItems);
    MakeControl(dialog, kStaticClass, s.save ? "Save as &type:" : "Files of &type:", SS_LEFT, kTypeLabelRect,
                0xFFFF);
    s.typeChoice = MakeControl(dialog, kComboBoxClass, "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP,
                               kTypeChoiceRect, test::kFileTypeChoice);
    MakeControl(dialog, kButtonClass, s.save ? "&Save" : "&Open", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, kOkRect,
                IDOK);
    MakeControl(dialog, kButtonClass, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, kCancelRect, IDCANCEL);
    // The entries go in before the selection is set, and in the order of `filters`, so the index
    // from CB_GETCURSEL can serve directly as `type`.
    for (const Filter& f : s.filters)
        SendMessage(s.typeChoice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    SendMessage(s.typeChoice, CB_SETCURSEL, static_cast<WPARAM>(s.type), 0);
}

// Reads pairs of terminated strings up to an empty description: "Text\0*.txt\0All\0*.*\0\0" gives
// two filters. The caller must supply the closing empty string, since nothing else bounds the
// walk.
std::vector<Filter> ParseFilters(const char* text)
{
    std::vector<Filter> out;
    if (text == nullptr) return out;
    while (*text != 0) {
        Filter f;
        f.description = text;
        text += f.description.size() + 1;
        if (*text == 0) break;  // a description without patterns ends the list
        f.patterns = text;
        text += f.patterns.size() + 1;
        out.push_back(std::move(f));
    }
    return out;
}

bool RunFileDialog(OPENFILENAME* ofn, bool save)
{
    if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0 || !IsStarted() || !RegisterClasses())
        return false;
    auto state = std::make_unique<DialogState>();
    DialogState& s = *state;
    s.ofn = ofn;
    s.save = save;
    s.filters = ParseFilters(ofn->lpstrFilter);
    // At least one filter has to exist, or the clamp below would get an upper bound of -1.
    if (s.filters.empty()) s.filters.push_back({"All Files", "*"});
    // nFilterIndex counts from 1: 2 becomes type 1. A 0 gives -1 and is raised to 0, and 5 with
    // two filters is lowered to 1.
    s.type = std::clamp<int32_t>(static_cast<int32_t>(ofn->nFilterIndex) - 1, 0,
                                 static_cast<int32_t>(s.filters.size()) - 1);
    const bool hasInitial = ofn->lpstrInitialDir != nullptr && ofn->lpstrInitialDir[0] != 0 &&
                            IsFolder(ofn->lpstrInitialDir) != 0;
    // An initial folder that is missing, empty or not there gives way to the working folder.
    s.folder = AbsoluteFolder(hasInitial ? std::string(ofn->lpstrInitialDir) : WorkingFolder());
    // The initial name is read within its buffer: it need not be terminated.
    const std::string initial(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    // A bare pattern such as "*.txt" filters the first listing. One with a folder in front is only
    // shown in the field and takes effect through Confirm.
    if (HasWildcard(initial) && initial.find_first_of("/\\") == std::string::npos) s.typedPattern = initial;

    const char* title = ofn->lpstrTitle != nullptr && ofn->lpstrTitle[0] != 0 ? ofn->lpstrTitle
                        : save                                               ? "Save As"
                                                                             : "Open";
    // `s` must outlive this call, as the dialog and both lists hold pointers into it.
    RunModalDialog({test::kFileDialogClass, title, kClientW, kClientH, ofn->hwndOwner, &s}, s.done,
                   [&](HWND dialog) {
                       // The controls come first, because the next two steps write to their
                       // handles. WM_INITDIALOG goes last, so that the hook finds the name and the
                       // lists already in place.
                       BuildControls(dialog, s);
                       SetField(s, initial);
                       FillLists(s);
                       SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(s.nameField),
                                   reinterpret_cast<LPARAM>(ofn));
                       return s.nameField;
                   },
                   g_shownHook);
    return s.confirmed;
}

}  // namespace

bool GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
bool GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }

void test::SetFileDialogShownHook(FileDialogShownHook hook) { g_shownHook = hook; }

// A handle whose window is gone, or which has no list state, counts as an empty list.
int32_t test::FileListCount(HWND list)
{
    const ListState* s = IsWindow(list) ? ListOf(list) : nullptr;
    return s == nullptr ? 0 : Count(*s);
}

bool test::FileListEntry(HWND list, int32_t index, char* buffer, int32_t size)
{
    const ListState* s = IsWindow(list) ? ListOf(list) : nullptr;
    if (s == nullptr || buffer == nullptr || size <= 0 || index < 0 || index >= Count(*s)) return false;
    const std::string& item = s->items[static_cast<size_t>(index)];
    // A size of 4 copies at most 3 bytes and the terminator; a longer entry is cut and still
    // answers true. The text is the shown form, not the true name.
    const size_t n = std::min(item.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, item.data(), n);
    buffer[n] = '\0';
    return true;
}

bool test::FileListEntryRect(HWND list, int32_t index, Rect* out)
{
    ListState* s = IsWindow(list) ? ListOf(list) : nullptr;
    // Only rows in view have a place on the screen: with top 5 and 9 rows, indexes 5 to 13 are
    // accepted, as far as entries exist.
    if (s == nullptr || out == nullptr || index < s->top || index >= Count(*s) ||
        index >= s->top + VisibleRows(list))
        return false;
    const Rect r = RowRect(list, *s, index);
    Point tl{r.left, r.top};
    // Only the top left corner is converted; the rectangle is then shifted by the same distance
    // and keeps its size.
    ClientToScreen(list, &tl);
    *out = r.Offsetted(tl.x - r.left, tl.y - r.top);
    return true;
}

int32_t test::FileListSelection(HWND list)
{
    const ListState* s = IsWindow(list) ? ListOf(list) : nullptr;
    return s == nullptr ? -1 : s->sel;
}

}  // namespace plat

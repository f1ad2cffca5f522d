// The Open and Save file dialogs: modal dialogs built from the layer's own controls. Each
// shows the folder it looks at, a list of that folder's subfolders (".." first, to go up),
// a list of the files that match the chosen type, a name field, a type choice, and the
// buttons "Open" or "Save" (identifier IDOK) and "Cancel" (IDCANCEL).
//
// Folders are host folders; the initial folder and the name typed may be written in the
// program's style (plat/path.h). Names are listed in byte order and matched against the
// type's patterns ("*.RUR;*.MVR") without regard to case.
//
// Names and paths going in and out (lpstrFile, lpstrFileTitle, lpstrInitialDir) are the
// host's true names (UTF-8). The dialog shows them in the program's code page
// (plat/codepage.h), with '?' for letters the page lacks; a name taken from the list or
// given initially is handed back as it truly is, and a name typed is turned into UTF-8.
//
// Using it: a press on a file puts its name in the name field, a double click or Return
// confirms it; a double click on a folder, or Return while the folder list has the
// focus, opens that folder. The arrow keys, Home and End move through a list. What is
// confirmed from the name field: a folder opens it, a pattern ("*.TXT") lists its files,
// anything else is the file. A name without extension gets lpstrDefExt; a name ending in
// "." gets none (the dot is dropped). OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST refuse a
// file or folder that is not there, OFN_OVERWRITEPROMPT asks before a file is replaced
// (message boxes; the dialog stays up on refusal). The Save dialog ignores
// OFN_FILEMUSTEXIST: a save names a file that need not be there yet. Escape, "Cancel" or
// closing cancel.
//
// While it runs, the call disables every top-level window that was enabled and enables
// exactly those again afterwards. A quit request that arrives meanwhile cancels the
// dialog and is posted again for the loop around it.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/message.h"

#include <cstdint>

namespace plat {

enum : uint32_t {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,     // accepted: there is no read-only box
    OFN_NOCHANGEDIR = 0x00000008,      // accepted: the working folder never changes
    OFN_ENABLEHOOK = 0x00000020,
    OFN_NOREADONLYRETURN = 0x00008000, // a chosen file that exists must be writable
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_EXPLORER = 0x00080000,         // accepted: one look for all dialogs
};

// The hook sees WM_INITDIALOG (lParam the OPENFILENAME) once the controls exist and
// before the dialog shows, and every WM_COMMAND the dialog receives before the dialog
// acts on it; a non-zero answer means the hook handled the message.
using LPOFNHOOKPROC = uintptr_t (*)(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

struct OPENFILENAME {
    uint32_t lStructSize = 0;       // accepted as given
    HWND hwndOwner = nullptr;       // the dialog is owned by this window, or by none
    // Pairs of a description and its patterns, each ended by a zero, the whole list by a
    // second zero. Null: every file is listed.
    const char* lpstrFilter = nullptr;
    uint32_t nFilterIndex = 0;      // in and out: the chosen pair, from 1 (0 counts as 1)
    // In: the initial name field (a name or a pattern). Out: the chosen file's full host
    // path. nMaxFile characters with the zero.
    char* lpstrFile = nullptr;
    uint32_t nMaxFile = 0;
    char* lpstrFileTitle = nullptr; // out (may be null): the name with its extension
    uint32_t nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;  // null or empty: the working folder
    const char* lpstrTitle = nullptr;       // null: "Open" or "Save As"
    uint32_t Flags = 0;
    // Out: the index in lpstrFile where the name starts, and just after the dot of the
    // extension (the path's length when there is none: "PLAN" and "PLAN." alike).
    uint16_t nFileOffset = 0;
    uint16_t nFileExtension = 0;
    const char* lpstrDefExt = nullptr;      // without its dot; null or empty for none
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;       // used with OFN_ENABLEHOOK
};

// True when the user chose a file: lpstrFile and the other out fields are set. False for a
// cancel, a null argument or buffer, a path longer than nMaxFile - 1, or when the window
// system has not started; the out fields are then unchanged.
bool GetOpenFileName(OPENFILENAME* ofn);
bool GetSaveFileName(OPENFILENAME* ofn);

namespace test {
// Identifiers of the dialog's controls and its window class, so tests can find them.
constexpr int32_t kFileFolderText = 1088;  // static: the folder shown
constexpr int32_t kFileFolderList = 1121;
constexpr int32_t kFileList = 1120;
constexpr int32_t kFileNameField = 1152;
constexpr int32_t kFileTypeChoice = 1136;
constexpr const char* kFileDialogClass = "#32770:file";
// Called with the dialog's window once it is shown, before its loop takes a message
// (tests post input from here). Null removes it.
using FileDialogShownHook = void (*)(HWND dialog);
void SetFileDialogShownHook(FileDialogShownHook hook);
// The entries a list of the dialog shows, in order and as shown (folders without a
// separator, ".." first when there is a folder above), and the screen rectangle of entry
// index (false when it is not in view).
int32_t FileListCount(HWND list);
bool FileListEntry(HWND list, int32_t index, char* buffer, int32_t size);
bool FileListEntryRect(HWND list, int32_t index, Rect* out);
// The selected entry, -1 for none.
int32_t FileListSelection(HWND list);
}  // namespace test

}  // namespace plat

// Handing a file to the desktop's mail program, and the temporary files that go with it.
//
// The program asks for its mail service by name, as a library loaded at run time
// (LoadLibrary "MAPI32.DLL", GetProcAddress "MAPISendDocuments"); here that library is the
// freedesktop `xdg-email` command, which opens the user's mail program with a new message.
// The library "loads" while `xdg-email` is an executable file on PATH.
//
// MAPISendDocuments copies each file under its attachment name into a folder of its own
// ($TMPDIR/yardowri-mail-XXXXXX, readable by the user only), because the caller deletes
// its temporary file at once while the mail program may read the attachment much later,
// and then runs `xdg-email --attach <copy>...` directly (no shell, so no name is ever
// taken for a command). It does not wait for the mail program. Copies older than a day are
// cleared by ClearOldMailCopies, which the program runs at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The longest path, with its terminating zero, GetTempPath and GetTempFileName write.
constexpr uint32_t kMaxTempPath = 260;

// ---- Temporary files ------------------------------------------------------------------
// Writes the folder of temporary files (plat/path.h TempFolder: $TMPDIR or /tmp/, with its
// trailing '/') into buffer and answers its length without the zero. When it does not fit
// in bufferLength bytes, nothing is written and the answer is the size it needs, zero
// included; 0 when there is no such folder name.
uint32_t GetTempPath(uint32_t bufferLength, char* buffer);
// Makes a name "<path>/<prefix's first three characters><four hex digits>.TMP" in
// tempFileName (which holds kMaxTempPath bytes). With unique 0 the digits are chosen so
// that the file is new and the file is made, empty, exclusively (an existing file is never
// taken over); the answer is the number used. With another unique the name is only formed
// from it. 0 when the file could not be made (the folder is missing or refuses it, every
// number is taken) or the name does not fit; tempFileName is then empty.
uint32_t GetTempFileName(const char* path, const char* prefix, uint32_t unique, char* tempFileName);

// ---- The mail library -----------------------------------------------------------------
struct ModuleRec;
using HMODULE = ModuleRec*;
using FARPROC = void (*)();

// A module for "MAPI32.DLL" (any case) while `xdg-email` is on PATH; null for any other
// name or without the command.
[[nodiscard]] HMODULE LoadLibrary(const char* name);
// "MAPISendDocuments" of the mail module (cast it to MapiSendDocumentsProc); else null.
[[nodiscard]] FARPROC GetProcAddress(HMODULE module, const char* name);
// True for a module LoadLibrary gave.
bool FreeLibrary(HMODULE module);

// Results of MAPISendDocuments.
enum : uint32_t {
    SUCCESS_SUCCESS = 0,
    MAPI_E_FAILURE = 2,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_ATTACHMENT_WRITE_FAILURE = 13,
};

// Sends the files named in filePaths (host paths separated by the first character of
// delimiter) as attachments, each under the matching name of fileNames (program text,
// same separator; a missing or empty name takes the file's own). Only the last component
// of a name is used, so a name cannot place its copy outside the copies' folder. parent is
// the owner window (unused: the mail program shows its own window). SUCCESS_SUCCESS once
// `xdg-email` was started; MAPI_E_ATTACHMENT_NOT_FOUND when a file cannot be read,
// MAPI_E_ATTACHMENT_WRITE_FAILURE when a copy cannot be written (nothing is started and
// no copy is left), MAPI_E_FAILURE when the command cannot be started.
uint32_t MAPISendDocuments(uintptr_t parent, const char* delimiter, const char* filePaths, const char* fileNames,
                           uint32_t reserved);
using MapiSendDocumentsProc = uint32_t (*)(uintptr_t, const char*, const char*, const char*, uint32_t);

// Whether `xdg-email` is an executable file on PATH (the configuration's "MAPI" of "Mail"
// answers 1 when it is and the file does not say otherwise).
[[nodiscard]] bool MailCommandPresent();

// Removes the copies' folders in the folder of temporary files that belong to this user and
// were last changed more than maxAgeSeconds ago (a day when not given). Folders of other
// names, other owners and symbolic links are left alone.
void ClearOldMailCopies(int64_t maxAgeSeconds = 24 * 60 * 60);

namespace test {
// Waits for every mail command started so far to end (tests read what it was given).
void WaitForMailPrograms();
}  // namespace test

}  // namespace plat

// Why a file does not open as a document, said on a line after the failure's message.
#pragma once

#include <cstdint>
#include <string>

class V_FileStream;
class V_SceneDocument;

// Form types read from a document's first chunk.
constexpr uint32_t kFormLibrary = 0x56434C50;  // 'VCLP'

// Load failures name their reason on a line after the message: the system's own words for
// a file that does not open, or one of these.
constexpr const char* kNotAGardenReason = "Not a garden file";
constexpr const char* kDamagedAtFormat = "Damaged at byte %d";
// A garden whose objects lie inside each other deeper than a file may hold is not written.
constexpr const char* kObjectsTooDeep = "Objects lie inside each other more than 256 levels deep";
constexpr const char* kNewerFormatReason = "Written in a format newer than this program reads";

// Why `file` cannot be opened as a document, or "" when its reading may begin: the system's
// reason when it does not open for reading (a folder included), kNotAGardenReason when it
// starts with no 'FORM' of a design or a library, kDamagedAtFormat with the offset of the
// first chunk header of a design whose length runs past what encloses it (a cut-off file).
// Reads the chunk headers of the first level only; `form` gets the form type (0 unknown).
[[nodiscard]] std::string CheckDocumentFile(V_FileStream& file, uint32_t* form = nullptr);
// The system's reason why `file` does not open for reading ("No such file or directory",
// "Permission denied", "Is a directory"), or "" when it does.
[[nodiscard]] std::string OpenFailureReason(const V_FileStream& file);
// The reason a read of a design from `file` into `model` that answered `result` failed: a
// newer format, CheckDocumentFile's reason for a file that holds no design form, or damaged
// at the byte where the model's reading stopped. "" for 0, a cancel or want of memory.
[[nodiscard]] std::string ReadFailureReason(const V_SceneDocument* model, V_FileStream& file, int32_t result);
// Why writing through `file` failed: the system's reason for the last refusal it met ("No
// space left on device", "File name too long"), else kObjectsTooDeep for a `result` of
// kSceneTooDeep, or "" when the system refused nothing.
[[nodiscard]] std::string SaveFailureReason(const V_FileStream& file, int32_t result = 0);
// `format` (one %s) with `name`, then on a line of its own the reason and a full stop, when
// there is one.
[[nodiscard]] std::string LoadFailureText(const char* format, const std::string& name, const std::string& reason);

// Moving a design document between its model and the file its frame names: the one routine
// through which open, revert, save, save as, save a copy and send read or write.
//
// Writing never touches the document's file until the new version is complete: the bytes
// go through the file layer's one safe replacement (plat/file_layer.h, FileReplacement),
// which writes beside the file (beside the file a link names, keeping the link), keeps its
// permissions and group, syncs, and renames over it at the end. A failed or killed save
// leaves the previous document whole; what a killed one left is removed by the next.
#pragma once

#include <cstdint>
#include <string>

#include "document/doc_window.h"

class V_DocFrame;
class V_FileStream;
class V_Object;

// Modes (the caller's command or open code).
constexpr int32_t kTransferSave = 1;
constexpr int32_t kTransferSaveAs = 2;
constexpr int32_t kTransferSaveCopy = 3;
constexpr int32_t kTransferSend = 4;  // silent: no progress window
constexpr int32_t kTransferRevert = 5;
constexpr int32_t kTransferOpen = 6;
constexpr int32_t kTransferNamedFile = 9;

// Outcomes are document/doc_window.h's: kTransferDone (1), kTransferCancelled (2, the model
// answered -2), kTransferNoMemory (4, the model answered -3), kTransferFailed (5, anything
// else, a file that did not open included) and kTransferReadOnly (7, transferred, but the
// file object carries the read-only mark: the warning was shown).

// What a frame hands over for one transfer.
struct V_DocumentTransfer {
    V_DocFrame* frame = nullptr;   // retitled after the file on success (not for a copy or send); may be null
    V_Object* model = nullptr;     // Serialize moves it both ways: 0, -2 cancelled, -3 no memory, else error
    V_FileStream* file = nullptr;  // names the file; its folder, name and extension are never changed
    int32_t objectCount = 0;       // the progress range when writing
    std::string failure;           // after a failed read: why (document/app_documents.h), else ""
};

// Reads (modes 5, 6, 9) or writes (1 to 4) the document. Answers an outcome above. An
// existing file that cannot be written gives 5 before anything is written; a file that
// cannot be read gives 5 with the frame's title unchanged. A file object with the
// read-only mark (its last open fell back to reading only) warns once when reading and when
// writing other than Save As, and answers 7 on success; a successful write clears the mark,
// so a file saved under a new name is not taken for read-only afterwards.
[[nodiscard]] int32_t ReadWriteDocument(V_DocumentTransfer& transfer, int32_t mode);

// The frames' transfer as document/ calls it (gDocumentFrameHooks.readWriteDocument): the
// frame's model through the frame's file object, the object count as the writing range.
[[nodiscard]] int32_t FrameReadWriteDocument(V_DocWindow* frame, int32_t mode);

// The alerts of the transfer (the read-only warning); tests replace it. Null: the system's alert.
extern void (*gTransferAlertHook)(const char* message);
// Save (mode 1) over a document that changed on disk since it was read or last written
// asks first (one %s: the file's name); "Replace" (1) writes, "Cancel" (0) answers
// kTransferCancelled with nothing written. Tests answer through the hook; null: the
// program's question (AskQuestion).
constexpr const char* kChangedOnDiskFormat =
    "\"%s\" has been changed by another program since it was opened or last saved. "
    "Replace it with this version?";
extern int32_t (*gAskReplaceChangedHook)(const char* message);

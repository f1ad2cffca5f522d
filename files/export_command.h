// File > Export: the options dialog for the format, the Save dialog for the output file,
// the progress window, and the document's export written into the chosen file.
//
// The chosen file is replaced safely: pictures and FLI/FLC movies go through the file
// object's writing mode and AVI movies through the movie layer's, both a temporary file
// beside the target renamed over it when whole (plat::FileReplacement), so a movie needs
// its own size free once. Only an export that answers 0 replaces anything; a
// cancelled or failed one leaves the previous file whole and no temporary file behind.
// Links to the target stay links and the target keeps its permissions.
#pragma once

#include <cstdint>

class V_DocFrame;
class V_FileStream;

// The formats the command writes (document/walk_window.h holds the full list).
// Pictures: 3, 11, 12. Movies: 4, 5, 14, 16.

// The output file object's type, creator, filter and title for a format; false for a
// format that exports nothing. `width` and `height` only matter for format 14 (320 x 200
// is FLI, any other size FLC).
struct ExportFileKind {
    uint32_t fileType = 0;
    uint32_t creator = 0;
    const char* filter = "";
    const char* title = "";
};
[[nodiscard]] bool GetExportFileKind(int32_t format, int32_t width, int32_t height, ExportFileKind& out);

// Runs the export of `format` for the frame's document (phase 1 only; nothing without a
// model). Answers non-zero when the options dialog was confirmed.
int32_t ExportCommand(V_DocFrame* frame, int32_t phase, int32_t format);

// Proposes a name after the document, runs the Save dialog, opens the file, and has the
// model export into it under the progress window. 0 when written; the dialog's cancel
// value (1); 1 when the file did not open ("Error in saving file \"%s.\"" or the AVI
// file's own message shown); else the export's failure value.
int32_t WriteExportFile(V_DocFrame* frame, V_FileStream* file, int32_t format);

// The application's own start-up and shut-down, run by instance start-up once the
// document list exists, and the opening of documents by type.
#pragma once

#include <cstdint>

#include "document/doc_window.h"  // DocumentAlert, the frames
#include "document/load_failure.h"
#include "scene/texture.h"  // kFormDesign: texture libraries share the document's form type

class V_DocFrame;
class V_FileStream;
class V_Stream;

// The program's own clipboard: one memory stream, opened for writing, that every editor,
// gallery and library window copies into and pastes from. Made by InitAppSubsystems and
// released by ShutdownAppSubsystems, so it outlives every document; null outside them.
extern V_Stream* gClipboardStream;

// Form types read from a document's first chunk (kFormDesign with the texture table).
constexpr uint32_t kDocumentFileType = 0x52555220;  // 'RUR '

// Sets the untitled counter to -1, makes the texture library (with the shading tables when
// gPaneOffscreen exists), makes the rasteriser's scratch offscreen and point list, makes the
// application frame (a document frame without window or model, registered with
// RegisterApplicationFrame), makes gClipboardStream and
// points the framework's document hooks here.
void InitAppSubsystems();
// Opens a document by its file's form type, taking the file object over (null: a new
// untitled document by the start code of framework/doc_frame.h: 6 the Open dialog, 7 at
// start-up, 8 File > New). One design document is open at a time: the current one is
// closed first after its save prompt (Yes saves; a failed save or Cancel keeps it and
// opens nothing). 'VMDL': a design frame reads the file (a failed read is shown by the
// frame once and an untitled document takes its place, as start-up makes it). 'VCLP': a
// library of the gallery list opens in the design frame (made when none is open); other
// libraries open nothing. A file refused by CheckDocumentFile: the alert "Cannot load
// \"%s.\"" with the file's path and the reason; a design on the screen stays (answer -1),
// else the untitled document of a plain start takes its place. Open (code 6) with a design
// on the screen asks that frame's Open command, which asks for the file first. Answers 0,
// or -1 when nothing was opened.
int32_t OpenDocumentFile(V_FileStream* file, int32_t startCode);
// A frame's garden as opening made it: an untitled frame gets the sky, environment and
// ground of a new garden; a frame that read its file shows that garden's stored sky.
class V_DesignDocWindow;
void DressNewWorld(V_DesignDocWindow* frame);
// The stored sky of the garden the frame read (from a file or a container's storage).
void ShowStoredSky(V_DesignDocWindow* frame);
// The first open document frame other than `skip` whose file has the same name and
// extension as `file`, or null.
[[nodiscard]] V_DocFrame* FindOpenDocument(V_DocFrame* skip, V_FileStream* file);
// Open with a design on the screen that is not empty: the file is asked for first (`choose`
// runs the Open dialog on the file object: 0 chosen, else cancelled), then opened as a named
// file. The design on the screen stays when the dialog is cancelled, the file is refused
// (CheckDocumentFile) or its save prompt is cancelled. 0 when a document was opened, 1 when
// nothing was.
[[nodiscard]] int32_t OpenChosenDocument(int32_t (*choose)(V_FileStream* file));

// Releases what InitAppSubsystems made (the application frame when it still exists, the
// clipboard stream, then the texture library).
void ShutdownAppSubsystems();


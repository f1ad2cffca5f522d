// The application's own start-up and shut-down, run by instance start-up once the
// document list exists, and the opening of documents by type.
//
// So far a document is a plain document frame titled after its file; the scene documents
// and libraries replace that without changing these calls.
#pragma once

#include <cstdint>

#include "scene/texture.h"  // kFormDesign: texture libraries share the document's form type

class V_FileStream;

// Form types read from a document's first chunk (kFormDesign with the texture table).
constexpr uint32_t kFormLibrary = 0x56434C50;  // 'VCLP'
constexpr uint32_t kDocumentFileType = 0x52555220;  // 'RUR '

// Sets the untitled counter to -1, makes the texture library (with the shading tables when
// gPaneOffscreen exists), makes the rasteriser's scratch offscreen and point list, makes the
// application frame (a frame without window, registered with RegisterApplicationFrame) and
// points the framework's document hooks here.
void InitAppSubsystems();
// Opens the file (taking the stream over; null: a new untitled document) with a start
// code of framework/doc_frame.h. The current document is closed first after its save
// prompt; when the prompt is cancelled nothing changes. Answers 0, or -1 when nothing was
// opened (cancelled, or no frame could be made).
int32_t OpenDocumentFile(V_FileStream* file, int32_t startCode);
// Releases what InitAppSubsystems made (the application frame when it still exists, then
// the texture library).
void ShutdownAppSubsystems();

// The alert for a file that is not a document: "Cannot load \"%s.\"" (tests replace it).
extern void (*gDocumentAlertHook)(const char* message);
// Shows a document alert (through gDocumentAlertHook when set).
void DocumentAlert(const char* message);

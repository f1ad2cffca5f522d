// The design frame's file commands: Open, Revert, Save, Save As, Save a Copy, Send and Save
// As in the sibling type, installed into document/'s frame hooks (InstallDocumentCommands)
// in place of the frame's own.
//
// A save never changes what it must not: Save a Copy and the sibling type write through a
// file object of their own, so the document keeps its title, file and modified flag; a
// failed save leaves the previous file whole (files/read_write_document.h) and the
// document modified.
#pragma once

#include <cstdint>

class V_DocWindow;
class V_FileStream;

// V_DesignDocWindow::OpenCommand: 5 Revert, 6 Open, 9 the named file, 500 Open from outside
// a menu; 0 when the document is open and shown, 1 when nothing was loaded. Other codes
// tell the model it is shown (7, 8, 501 and up) and answer 0.
[[nodiscard]] int32_t DesignOpenCommand(V_DocWindow* frame, int32_t code);
// V_DesignDocWindow::SaveCommand: 1 Save, 2 Save As, 3 Save a Copy, 4 Send, 12 Save As in
// the sibling type; 0 saved or nothing to save, 1 failed or cancelled.
[[nodiscard]] int32_t DesignSaveCommand(V_DocWindow* frame, int32_t kind);

// How the commands ask for a file (the file object's dialog: V_FileStream::ChooseFile);
// tests answer in its place. 0 when the object names the file to use, else cancelled.
extern int32_t (*gChooseDocumentFileHook)(V_FileStream* file);
// How Revert asks "Discard changes to \"%s\"?" (AskDiscardChanges): 1 Yes, else No.
extern int32_t (*gAskDiscardChangesHook)(const char* documentName);

// Points gDocumentFrameHooks' transfer and file commands here, and installs the frame
// menus' makers (InstallFrameMenuHooks), the picture and movie writers, the
// smooth-path resampler and the writer of recovery copies (files/recovery.h).
// Run at start-up; harmless twice.
void InstallDocumentCommands();

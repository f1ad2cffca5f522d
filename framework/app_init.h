// The application globals every part of the program reads (instance, show command, front
// frame, embedding and mail flags, memory totals), the document list, the names of the
// program's window classes, and small helpers that go with them (Beep, string forms).
// Instance start-up and shut-down themselves live in app/; the globals live here because
// the framework reads them.
#pragma once

#include <cstdint>

#include "framework/v_array.h"
#include "plat/handles.h"
#include "plat/window.h"

class V_DocFrame;

// Window class names. Stored nowhere, but compared by the message loop: keep in step.
constexpr const char* kDocFrameClassName = "Morvex:DocProc";
constexpr const char* kWindowClassName = "Morvex:WindowProc";
constexpr const char* kWindoidClassName = "Morvex:WindoidProc";
constexpr const char* kPaneClassName = "Morvex:PaneProc";

// ---- Globals (set by WinMain and instance start-up, app/app_main.cpp) ------------------

extern plat::HINSTANCE gAppInstance;   // set by WinMain first; valid for the whole run
extern int32_t gShowCommand;           // WinMain; 0 while embedded; 5 after start-up
extern int32_t gAppRunning;            // 1 from the first step of WinMain on
extern int32_t gMailAvailable;         // the "MAPI" value of section "Mail" is non-zero
extern int32_t gEmbedded;              // started with -Embedding or /Embedding
extern int32_t gHideProgress;          // 1 during an embedded start-up
extern int32_t gOleAvailable;          // the in-process embedding services started
extern int64_t gTotalMemory;           // bytes: physical memory plus swap, measured once
extern int32_t gSoundsEnabled;         // gate of Beep; 1, never changed
extern int32_t gMemoryState;           // never set: memory is always normal
// Frame window and MDI client of the front document frame; set by SetFrontFrame
// (framework/doc_frame.h).
extern plat::HWND gFrontFrameWindow;
extern plat::HWND gFrontMdiClient;
// The open document frames (grow step 4); made by start-up, destroyed by shut-down.
extern V_TypedArray<V_DocFrame*>* gDocumentList;

plat::HINSTANCE GetAppInstance();
void SetAppInstance(plat::HINSTANCE instance);
int32_t GetShowCommand();
void SetShowCommand(int32_t value);
int32_t IsAppRunning();
plat::HWND GetFrontFrameWindow();

// ---- Memory ----------------------------------------------------------------------------

// Physical memory plus swap, total and available, in bytes (0 when unknown).
[[nodiscard]] int64_t GetTotalMemory();
[[nodiscard]] int64_t GetAvailableMemory();
// Tests: GetAvailableMemory answers `bytes` from now on; a negative value reads the system
// again.
void SetAvailableMemoryForTests(int64_t bytes);
// part as a percentage of whole, clamped to 0..100 (0 when whole is not positive).
[[nodiscard]] int32_t MemoryPercent(int64_t part, int64_t whole);
// Always 0: memory normal.
[[nodiscard]] int32_t GetMemoryState();
void NoteAllocation(void* iconStrip);

// ---- Small helpers ----------------------------------------------------------------------

// The message box "Application Error" over the front frame window.
void ShowApplicationError();
// The standard beep for kind 1 (and any kind but 0 and 2) while sounds are enabled.
void Beep(int32_t kind);
// In place: a zero-terminated string becomes length-prefixed (length modulo 256), and back.
// The buffer must hold the string and one byte more.
void CToPascalString(char* buffer);
void PascalToCString(char* buffer);

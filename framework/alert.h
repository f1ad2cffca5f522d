// The program's standard dialogs: the OK alert, the two-button question, the one-line
// text entry, the save prompt and the discard prompt. Each is a dialog pane (framework/
// dialog.h) laid out in code, used for one question and gone when it answers.
#pragma once

#include <cstdint>

#include "framework/dialog.h"

// Answers of the save prompt (the twins of kSaveYes, kSaveNo, kSaveCancel in doc_frame.h).
constexpr int32_t kPromptYes = 1;
constexpr int32_t kPromptNo = 2;
constexpr int32_t kPromptCancel = 3;

// AskQuestion flags.
constexpr int32_t kQuestionFocusSecond = 0x1;  // the right (second) button has the focus
constexpr int32_t kQuestionSwapValues = 0x2;   // the left button answers 0, the right 1

// The text entry's buffer when the caller names none: 255 characters and the terminator.
constexpr int32_t kAskTextCapacity = 256;

// Text entry field kinds.
constexpr int32_t kFieldWide = 1;    // names
constexpr int32_t kFieldNarrow = 2;  // numbers

class V_AlertPane : public V_DialogPane {};
class V_ChoicePane : public V_DialogPane {};
class V_DiscardPane : public V_DialogPane {};

class V_NameDialog : public V_DialogPane {
public:
    // Runs the text entry on this (zero-filled) object, which is gone afterwards. "OK": 1,
    // and the field's text copied into `text` (at most capacity - 1 characters and the
    // terminator); "Cancel": 0 and `text` unchanged.
    int32_t AskText(const char* dialogTitle, const char* prompt, char* text, int32_t fieldKind,
                    int32_t capacity = kAskTextCapacity);
};

class V_SavePromptPane : public V_DialogPane {
public:
    // "Save changes to \"%s\"?": kPromptYes, kPromptNo or kPromptCancel. The object is gone
    // afterwards.
    int32_t Ask(const char* documentName);
};

// While set, called before any message of these dialogs shows: the start-up title screen
// sets it while start-up goes on under it, so that it ends rather than cover the message.
extern void (*gBeforeMessageShows)();

// The OK alert: 1. Without an active document frame the platform message box shows the
// message instead and the answer is 0.
int32_t Alert(const char* message);
// Left button firstLabel (1), right button secondLabel (0); see the flags above. The caption
// is the active document's title, or `title` where it is given.
int32_t AskQuestion(const char* message, const char* secondLabel, const char* firstLabel, int32_t flags);
int32_t AskQuestion(const char* message, const char* secondLabel, const char* firstLabel, int32_t flags,
                    const char* title);
// "Discard changes to \"%s\"?": 1 for "&Yes", 0 for "&No".
int32_t AskDiscardChanges(const char* documentName);
// Save prompt in a fresh pane (what the document frame's save-on-close asks).
int32_t AskSavePrompt(const char* documentName);

// Fits a prompt's dialog and message rectangles to a message textWidth pixels wide; 1
// when the prompt needs its tall layout instead.
int32_t FitPromptText(plat::Rect& dialogRect, plat::Rect& textRect, int32_t textWidth, int32_t textHeight,
                      int32_t minWidth);

// V_Controller: the common base of documents and window controllers. One vocabulary for
// all of them: the owner frame, a delegate that takes unhandled work (a window's document),
// a kind code, a title, shared child parts made by id, and the change notifications
// (document/notifications.h) that go pane -> window -> document -> every window.
//
// Lifecycle (the object protocol of framework/v_object.h): NewObject, Init(owner); the
// document then sets delegate, kind and context and calls OnState(3). Destroy frees the
// context record and the controller; the document releases windows and parts first.
//
// Forwarding: SetModified, ObjectChanged, GetPreferences and OpenView pass their arguments
// to the delegate's operation. A controller that is its own delegate (a document) forwards
// nothing: the base treats "delegate is this" like "no delegate", so an un-overridden slot
// can never recurse into itself.
#pragma once

#include <cstdint>

#include "framework/list_item.h"
#include "framework/v_object.h"
#include "plat/geometry.h"

class V_DocFrame;
class V_Preferences;
class V_Stream;
class V_Window;

constexpr int32_t kControllerTitleSize = 256;

class V_Controller : public V_Object {
public:
    // Stores the owner and empties the title. Answers 0; derived controllers answer a
    // negative code when they could not be built (Destroy is then still safe).
    [[nodiscard]] virtual int32_t Init(V_DocFrame* owner);
    // Frees the context record when present, then the controller.
    void Destroy() override;
    // Passes the flag to the delegate (documents store it).
    virtual void SetModified(int32_t flag);
    // Stores the code as the state and answers it.
    virtual int32_t OnState(int32_t code);
    // A shared part by id (notifications.h); the base makes none.
    [[nodiscard]] virtual V_Object* CreateChild(V_Controller* parent, int32_t id);
    virtual void SpareHook6(intptr_t argument);
    // A child pane's rectangle: `rect` is the window's client rectangle on entry. Base: as is.
    virtual void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child);
    // The controller's window of that kind; the base has none.
    [[nodiscard]] virtual V_Window* GetWindow(int32_t kind);
    // A notice about one object, passed to the delegate; answers 0.
    virtual int32_t ObjectChanged(V_Object* object, int32_t code);
    [[nodiscard]] virtual int32_t SpareQuery10();
    // Whether the object is this editor's subject; the base edits nothing.
    [[nodiscard]] virtual int32_t EditsObject(V_Object* object);
    virtual void SpareHook12(intptr_t argument);
    // A palette button of a radio or mode group: icon character, mouse flags, click kind.
    virtual void DoButton(int32_t icon, int32_t flags, int32_t clickKind);
    // A notification from a pane or window; the base ignores it.
    virtual void Notify(void* sender, int32_t type, int32_t code, int32_t extra);
    // The receiving end of a document broadcast; the base ignores it.
    virtual void HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra);
    // The delegate's preferences record, or null.
    [[nodiscard]] virtual V_Preferences* GetPreferences();
    // `ratio` = new unit scale / old. Non-zero refuses the change of units; base accepts.
    [[nodiscard]] virtual int32_t ScaleChanged(double ratio);
    virtual void SettingsChanged(V_Preferences* preferences, int32_t force);
    [[nodiscard]] virtual int32_t Export(intptr_t first, intptr_t second);
    // Copies `text` (when given) into the title, then sets the caption of the window
    // GetWindow(kind) answers, if any.
    virtual void SetTitle(const char* text);
    // Opens a window of `kind` over `rect`; the base passes the call to the delegate.
    virtual void OpenView(const plat::Rect& rect, int32_t word1, int32_t word2, int32_t word3,
                          V_Object* object, int32_t kind);
    // A document copies its current settings into the record before it is written.
    virtual void UpdatePreferences(V_Preferences* preferences);
    [[nodiscard]] virtual int32_t SpareQuery23();
    virtual void SpareHook24(intptr_t first, intptr_t second);
    virtual void SpareHook25(intptr_t first, intptr_t second);
    virtual void SpareHook26();
    [[nodiscard]] virtual int32_t SpareQuery27();
    // 1 when the stream holds any bytes, wherever its position stands.
    [[nodiscard]] virtual int32_t HasData(V_Stream& stream);
    [[nodiscard]] virtual int32_t CanPaste();

    void SetDelegate(V_Controller* delegate) { delegate_ = delegate; }
    [[nodiscard]] V_Controller* GetDelegate() const { return delegate_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    [[nodiscard]] int32_t GetKind() const { return kind_; }
    [[nodiscard]] int32_t GetState() const { return state_; }
    [[nodiscard]] V_DocFrame* GetOwner() const { return owner_; }
    // Copies the title into `out`, which holds kControllerTitleSize characters.
    void GetTitle(char* out) const;
    [[nodiscard]] const char* Title() const { return title_; }
    // The context record (owned; freed by Destroy). Setting one frees the old.
    void SetContext(V_ControllerContext* context);
    [[nodiscard]] V_ControllerContext* GetContext() const { return context_; }

protected:
    ~V_Controller() override = default;
    // The delegate when it is another controller, else null (see the header comment).
    [[nodiscard]] V_Controller* ForwardTarget() const { return delegate_ != this ? delegate_ : nullptr; }
    // Stores `text` as the title: at most kControllerTitleSize - 1 characters, always
    // terminated. Titles are program text, one byte per character, so the cut never splits
    // one. `text` may be the title itself (a re-apply).
    void StoreTitle(const char* text);

    V_DocFrame* owner_ = nullptr;
    V_Controller* delegate_ = nullptr;
    V_ControllerContext* context_ = nullptr;
    char title_[kControllerTitleSize] = {};
    int32_t kind_ = 0;
    int32_t state_ = 0;
};

// Helpers for CreateChild overrides, which make most parts the same way. Both answer null
// when no memory could be had; the caller owns the result and releases it with Destroy.
//
// A pane set up with Init(flags). Pane Init cannot fail, so a made pane is a usable one.
template <class T>
[[nodiscard]] T* NewChildPane(int32_t flags)
{
    T* pane = NewObject<T>();
    if (pane != nullptr)
        pane->Init(flags);
    return pane;
}

// A button group laid out in `columns` and filled with its buttons. A group whose Init
// fails is released here and answers null, so no caller is handed a half-built group.
template <class T>
[[nodiscard]] T* NewChildGroup(int32_t columns)
{
    T* group = NewObject<T>();
    if (group == nullptr)
        return nullptr;
    if (group->Init(columns) != 0) {
        group->Destroy();
        return nullptr;
    }
    group->Populate();
    return group;
}

// Points framework/'s gControllerDoButtonHook, gControllerNotifyHook and
// gControllerLayoutChildHook at the controllers' DoButton, Notify and LayoutChild. Run by
// InitAppSubsystems; UninstallControllerHooks (ShutdownAppSubsystems) clears them.
void InstallControllerHooks();
void UninstallControllerHooks();

// The controller base: forwarding to the delegate, the title and the framework's hooks.
#include "document/controller.h"

#include <cstring>

#include "framework/framework_hooks.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"

// Gives documents and window controllers their shared default behaviour: the title, state and
// context record are kept here, some calls are passed on to the delegate, and the remaining slots
// do nothing or answer a neutral value until a derived class overrides them. Forwarding goes
// through ForwardTarget, so a call travels from delegate to delegate until it reaches an override
// or a controller with no other delegate. Button clicks, notices and child layout come the other
// way, from the framework through three hook pointers. InstallControllerHooks must have set these
// before such a call can reach a controller.
int32_t V_Controller::Init(V_DocFrame* owner)
{
    owner_ = owner;
    title_[0] = '\0';
    return 0;
}

// The context is released while the object is still whole; no member may be touched once
// V_Object::Destroy has run.
void V_Controller::Destroy()
{
    V_ControllerContext::Delete(context_);
    context_ = nullptr;
    V_Object::Destroy();
}

void V_Controller::SetModified(int32_t flag)
{
    if (V_Controller* target = ForwardTarget())
        target->SetModified(flag);
}

int32_t V_Controller::OnState(int32_t code)
{
    state_ = code;
    return code;
}

V_Object* V_Controller::CreateChild(V_Controller*, int32_t) { return nullptr; }
void V_Controller::SpareHook6(intptr_t) {}
void V_Controller::LayoutChild(plat::Rect&, int32_t, int32_t) {}
V_Window* V_Controller::GetWindow(int32_t) { return nullptr; }

// The delegate's answer is dropped, so the caller gets 0 whatever became of the notice further up.
int32_t V_Controller::ObjectChanged(V_Object* object, int32_t code)
{
    if (V_Controller* target = ForwardTarget())
        (void)target->ObjectChanged(object, code);
    return 0;
}

int32_t V_Controller::SpareQuery10() { return 0; }
int32_t V_Controller::EditsObject(V_Object*) { return 0; }
void V_Controller::SpareHook12(intptr_t) {}
void V_Controller::DoButton(int32_t, int32_t, int32_t) {}
void V_Controller::Notify(void*, int32_t, int32_t, int32_t) {}
void V_Controller::HandleNotification(void*, int32_t, int32_t, int32_t) {}

V_Preferences* V_Controller::GetPreferences()
{
    V_Controller* target = ForwardTarget();
    return target != nullptr ? target->GetPreferences() : nullptr;
}

int32_t V_Controller::ScaleChanged(double) { return 0; }
void V_Controller::SettingsChanged(V_Preferences*, int32_t) {}
int32_t V_Controller::Export(intptr_t, intptr_t) { return -1; }

// Null text keeps the stored title and just applies it to the window again. The caption is set
// from title_ rather than from `text`, so it shows the title as cut to size.
void V_Controller::SetTitle(const char* text)
{
    if (text != nullptr)
        StoreTitle(text);
    if (V_Window* window = GetWindow(kind_))
        window->SetTitle(title_);
}

void V_Controller::OpenView(const plat::Rect& rect, int32_t word1, int32_t word2, int32_t word3,
                            V_Object* object, int32_t kind)
{
    if (V_Controller* target = ForwardTarget())
        target->OpenView(rect, word1, word2, word3, object, kind);
}

void V_Controller::UpdatePreferences(V_Preferences*) {}
int32_t V_Controller::SpareQuery23() { return 0; }
void V_Controller::SpareHook24(intptr_t, intptr_t) {}
void V_Controller::SpareHook25(intptr_t, intptr_t) {}
void V_Controller::SpareHook26() {}
int32_t V_Controller::SpareQuery27() { return 0; }
// A stream whose length cannot be read counts as empty.
int32_t V_Controller::HasData(V_Stream& stream)
{
    int32_t length = 0;
    return stream.GetLength(&length) == 0 && length > 0 ? 1 : 0;
}
int32_t V_Controller::CanPaste() { return 0; }

void V_Controller::StoreTitle(const char* text)
{
    // The scan stops at 255 characters: a text of 300 gives length 255, and the terminator lands
    // in title_[255], the last element. memmove is needed because source and target may be the
    // same buffer.
    const size_t length = strnlen(text, kControllerTitleSize - 1);
    std::memmove(title_, text, length);
    title_[length] = '\0';
}

// Copies the full 256 bytes whatever the length of the title, so even a short title needs a
// full-sized buffer.
void V_Controller::GetTitle(char* out) const { std::memcpy(out, title_, kControllerTitleSize); }

// Setting the record already held must not free it, or context_ would be left pointing at released
// memory.
void V_Controller::SetContext(V_ControllerContext* context)
{
    if (context_ != context)
        V_ControllerContext::Delete(context_);
    context_ = context;
}

// The hooks are plain function pointers, so the lambdas capture nothing and get the controller as
// an argument. A call without an owner is dropped.
void InstallControllerHooks()
{
    gControllerDoButtonHook = [](V_Controller* owner, int32_t icon, int32_t flags, int32_t clickKind) {
        if (owner != nullptr)
            owner->DoButton(icon, flags, clickKind);
    };
    gControllerNotifyHook = [](V_Controller* owner, void* sender, int32_t type, int32_t code, int32_t extra) {
        if (owner != nullptr)
            owner->Notify(sender, type, code, extra);
    };
    gControllerLayoutChildHook = [](V_Controller* owner, plat::Rect& rect, int32_t flag, int32_t child) {
        if (owner != nullptr)
            owner->LayoutChild(rect, flag, child);
    };
}

void UninstallControllerHooks()
{
    gControllerDoButtonHook = nullptr;
    gControllerNotifyHook = nullptr;
    gControllerLayoutChildHook = nullptr;
}

// What the embedding files share: reference counting, QueryInterface answers, UTF-16 text.
#pragma once

#include "plat/ole.h"

#include <atomic>
#include <initializer_list>
#include <string>

namespace plat {

extern std::atomic<int32_t> g_liveOleObjects;

// The reference count of an object made here. It starts at 1 (the maker's reference) and
// counts itself among the live objects tests look at.
class Counted {
protected:
    Counted() { ++g_liveOleObjects; }
    ~Counted() { --g_liveOleObjects; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    uint32_t Up() { return ++m_references; }
    template <class T>
    uint32_t Down(T* self)
    {
        const uint32_t left = --m_references;
        if (left == 0) delete self;
        return left;
    }

    // The interface when iid is one of `offered`, AddRef'd; else E_NOINTERFACE and null.
    template <class I>
    static HRESULT Answer(REFIID iid, void** out, std::initializer_list<IID> offered, I* self)
    {
        if (out == nullptr) return E_POINTER;
        for (const IID& id : offered) {
            if (id == iid) {
                self->AddRef();
                *out = self;
                return S_OK;
            }
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    uint32_t m_references = 1;
};

// A copy of text in task memory; null when none could be had.
OLECHAR* TaskCopy(const std::u16string& text);
std::u16string Wide(const OLECHAR* text);

// A class identifier as its 16 stored bytes (little-endian fields) and back.
void PutClass(uint8_t* out, const CLSID& clsid);
CLSID TakeClass(const uint8_t* in);

// The in-process registry of class objects forgets what CoDisconnectObject names; so do
// the clipboard and the running object table.
void ForgetRunningObject(IUnknown* object);
void ForgetClipboardObject(IUnknown* object);

}  // namespace plat

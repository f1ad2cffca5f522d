// Clipboard formats and the in-process stand-in of the document class factory.
#include "files/ole_services.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

int32_t gOleFailureForTests = 0;

namespace {

std::vector<std::string> g_formats;  // index i has identifier 0xC000 + i

struct Registration {
    std::string classId;
    V_OleClassFactory* factory;
    uint32_t cookie;
};
std::vector<Registration> g_registrations;
uint32_t g_nextCookie = 1;

}  // namespace

void RegisterOleClipboardFormats()
{
    for (const char* name : kClipboardFormatNames)
        if (ClipboardFormatId(name) == 0)
            g_formats.emplace_back(name);
}

uint32_t ClipboardFormatId(const char* name)
{
    for (size_t i = 0; i < g_formats.size(); ++i)
        if (g_formats[i] == name)
            return 0xC000 + static_cast<uint32_t>(i);
    return 0;
}

uint32_t V_OleClassFactory::Release()
{
    const uint32_t left = --references;
    if (left == 0)
        delete this;
    return left;
}

int32_t V_OleClassFactory::CreateInstance(void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return -1;
}

int32_t V_OleClassFactory::LockServer(int32_t lock)
{
    locks += lock != 0 ? 1 : -1;
    if (locks < 0)
        locks = 0;
    return 0;
}

V_OleClassFactory* CreateOleClassFactory()
{
    if (gOleFailureForTests == 1) {
        gOleFailureForTests = 0;
        return nullptr;
    }
    return new (std::nothrow) V_OleClassFactory();
}

uint32_t RegisterClassObject(const char* classId, V_OleClassFactory* factory)
{
    if (gOleFailureForTests == 2) {
        gOleFailureForTests = 0;
        return 0;
    }
    if (classId == nullptr || factory == nullptr || FindClassObject(classId) != nullptr)
        return 0;
    factory->AddRef();
    g_registrations.push_back({classId, factory, g_nextCookie});
    return g_nextCookie++;
}

void RevokeClassObject(uint32_t cookie)
{
    for (auto it = g_registrations.begin(); it != g_registrations.end(); ++it) {
        if (it->cookie == cookie) {
            V_OleClassFactory* f = it->factory;
            g_registrations.erase(it);
            f->Release();
            return;
        }
    }
}

V_OleClassFactory* FindClassObject(const char* classId)
{
    for (const Registration& r : g_registrations)
        if (classId != nullptr && r.classId == classId)
            return r.factory;
    return nullptr;
}

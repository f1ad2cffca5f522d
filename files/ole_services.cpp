// Clipboard formats and the in-process stand-in of the document class factory.
#include "files/ole_services.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Keeps the clipboard format names in a list whose index gives the identifier, and wraps the
// platform's class object calls so that a factory can be registered, found and revoked.
// ClassIdFromText parses the textual identifier for both RegisterClassObject and FindClassObject,
// which give up when it fails. The cookie from registering is what RevokeClassObject needs later.
// Each factory counts its own references, while server locks share one global count.
int32_t gOleFailureForTests = 0;
int32_t gOleServerLocks = 0;

namespace {

// Entries are only appended, so an identifier once given stays valid; the third name gets 0xC002.
std::vector<std::string> g_formats;  // index i has identifier 0xC000 + i

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void RegisterOleClipboardFormats()
{
    // The lookup makes a repeated call harmless: a listed name keeps its identifier.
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

plat::HRESULT V_OleClassFactory::QueryInterface(plat::REFIID iid, void** out)
{
    if (out == nullptr) return plat::E_POINTER;
    if (iid == plat::IID_IUnknown || iid == plat::IID_IClassFactory) {
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        *out = static_cast<plat::IClassFactory*>(this);
        return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
}

uint32_t V_OleClassFactory::Release()
{
    // The count is copied first because the member is gone after the delete.
    const uint32_t left = --references;
    if (left == 0)
        delete this;
    return left;
}

plat::HRESULT V_OleClassFactory::LockServer(int32_t lock)
{
    gOleServerLocks += lock != 0 ? 1 : -1;
    // An unlock without a matching lock leaves the count at 0.
    if (gOleServerLocks < 0)
        gOleServerLocks = 0;
    return plat::S_OK;
}

V_OleClassFactory* CreateOleClassFactory()
{
    // The request is cleared as it is used, so only one creation fails.
    if (gOleFailureForTests == 1) {
        gOleFailureForTests = 0;
        return nullptr;
    }
    return new (std::nothrow) V_OleClassFactory();
}

bool ClassIdFromText(const char* text, plat::CLSID* out)
{
    // The digits of each group, then where the dashes and braces stand.
    static constexpr int kGroups[] = {8, 4, 4, 4, 12};
    // 32 digits, 4 dashes and 2 braces make 38; checking the length first keeps the indexing below
    // inside the text.
    if (text == nullptr || out == nullptr || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}')
        return false;
    uint8_t bytes[16] = {};
    size_t at = 1, byte = 0;
    for (size_t g = 0; g < 5; ++g) {
        if (g > 0 && text[at++] != '-')
            return false;
        for (int i = 0; i < kGroups[g]; i += 2) {
            const int hi = HexDigit(text[at]), lo = HexDigit(text[at + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes[byte++] = static_cast<uint8_t>(hi * 16 + lo);
            at += 2;
        }
    }
    plat::CLSID c{};
    // The bytes are in text order, high byte first: "5A1D6E20" gives 5A 1D 6E 20 and so
    // 0x5A1D6E20.
    c.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    c.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    c.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(c.Data4, bytes + 8, 8);
    *out = c;
    return true;
}

uint32_t RegisterClassObject(const char* classId, V_OleClassFactory* factory)
{
    if (gOleFailureForTests == 2) {
        gOleFailureForTests = 0;
        return 0;
    }
    plat::CLSID clsid{};
    uint32_t cookie = 0;
    if (factory == nullptr || !ClassIdFromText(classId, &clsid) ||
        plat::CoRegisterClassObject(clsid, factory, plat::CLSCTX_LOCAL_SERVER, plat::REGCLS_SINGLEUSE, &cookie) !=
            plat::S_OK)
        return 0;
    return cookie;
}

void RevokeClassObject(uint32_t cookie)
{
    plat::CoRevokeClassObject(cookie);
}

V_OleClassFactory* FindClassObject(const char* classId)
{
    plat::CLSID clsid{};
    plat::IClassFactory* found = nullptr;
    if (!ClassIdFromText(classId, &clsid) ||
        plat::CoGetClassObject(clsid, plat::CLSCTX_LOCAL_SERVER, nullptr, plat::IID_IClassFactory,
                               reinterpret_cast<void**>(&found)) != plat::S_OK)
        return nullptr;
    // The registration keeps the factory alive; the caller borrows it.
    found->Release();
    // A factory of another type gives null here.
    return dynamic_cast<V_OleClassFactory*>(found);
}

int32_t V_OleClassFactory::Locks() const
{
    return gOleServerLocks;
}

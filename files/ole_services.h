// What start-up needs of the exchange code: the clipboard formats and the document
// class factory. The factory is registered with the platform's in-process class objects:
// a client in the same process finds it by its class identifier.
#pragma once

#include "plat/ole.h"

#include <cstdint>

// Clipboard format names; their identifiers are kept for the exchange code.
constexpr const char* kClipboardFormatNames[5] = {"VMDL", "Embed Source", "Object Descriptor",
                                                  "Link Source", "Link Source Descriptor"};

// Registers the five formats (each gets an identifier from 0xC000 up, the range of
// registered formats). Called once at start.
void RegisterOleClipboardFormats();
// The identifier of a registered format name, 0 when it is not registered.
[[nodiscard]] uint32_t ClipboardFormatId(const char* name);

// The program's class factory for its document class: reference counted, with a lock
// count that keeps the server alive.
class V_OleClassFactory final : public plat::IClassFactory {
public:
    // IUnknown and IClassFactory give the factory; anything else E_NOINTERFACE.
    plat::HRESULT QueryInterface(plat::REFIID iid, void** out) override;
    uint32_t AddRef() override { return ++references; }
    // Answers the count left; the factory deletes itself at 0.
    uint32_t Release() override;
    // The main design's OLE object asked for `iid` (files/ole_objects.cpp). Only the first call makes anything (a
    // second gives E_UNEXPECTED); an outer object gives CLASS_E_NOAGGREGATION; the
    // application frame in front gives E_UNEXPECTED. A failure posts the quit message.
    plat::HRESULT CreateInstance(plat::IUnknown* outer, plat::REFIID iid, void** out) override;
    // Counts the program's server locks (gOleServerLocks).
    plat::HRESULT LockServer(int32_t lock) override;
    [[nodiscard]] int32_t Locks() const;

private:
    ~V_OleClassFactory() = default;
    uint32_t references = 1;
    bool created = false;
};

// The document class identifier (ours to choose).
constexpr const char* kDocumentClassId = "{5A1D6E20-7C41-4B5E-9D2A-59A4D0C3E611}";

// A new factory with one reference, or null when none could be made.
[[nodiscard]] V_OleClassFactory* CreateOleClassFactory();
// A class identifier written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false for any other text.
[[nodiscard]] bool ClassIdFromText(const char* text, plat::CLSID* out);
// Registers the factory as a single-use server of the class (CoRegisterClassObject): a
// non-zero cookie, or 0 when it could not be registered (the class already has a factory).
[[nodiscard]] uint32_t RegisterClassObject(const char* classId, V_OleClassFactory* factory);
void RevokeClassObject(uint32_t cookie);
// The registered factory of a class, or null.
[[nodiscard]] V_OleClassFactory* FindClassObject(const char* classId);

// The server's lock count (LockServer); nothing else looks at it.
extern int32_t gOleServerLocks;

// Tests make the next factory creation (1) or registration (2) fail, or (3) keep the
// embedding services from starting.
extern int32_t gOleFailureForTests;


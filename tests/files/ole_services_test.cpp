// Clipboard formats, the document class factory stand-in and unit lengths.
#include "files/ole_services.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardFormats, EachNameHasOneIdentifierFromTheRegisteredRange)
{
    EXPECT_EQ(ClipboardFormatId("VMDL"), 0u);
    RegisterOleClipboardFormats();
    RegisterOleClipboardFormats();  // again: no second identifiers
    uint32_t previous = 0;
    for (const char* name : kClipboardFormatNames) {
        SCOPED_TRACE(name);
        const uint32_t id = ClipboardFormatId(name);
        EXPECT_GE(id, 0xC000u);
        EXPECT_GT(id, previous);
        previous = id;
    }
    EXPECT_EQ(ClipboardFormatId(kClipboardFormatNames[4]), 0xC004u);
    EXPECT_EQ(ClipboardFormatId("Unknown"), 0u);
}

TEST(ClassFactory, RegistrationHoldsAReferenceUntilRevoked)
{
    V_OleClassFactory* f = CreateOleClassFactory();
    ASSERT_NE(f, nullptr);
    const uint32_t cookie = RegisterClassObject(kDocumentClassId, f);
    ASSERT_NE(cookie, 0u);
    EXPECT_EQ(FindClassObject(kDocumentClassId), f);
    V_OleClassFactory* second = CreateOleClassFactory();
    EXPECT_EQ(RegisterClassObject(kDocumentClassId, second), 0u);  // one per class
    second->Release();
    EXPECT_EQ(f->Release(), 1u);  // the registration's reference is left
    EXPECT_EQ(f->LockServer(1), 0);
    EXPECT_EQ(f->Locks(), 1);
    EXPECT_EQ(f->LockServer(0), 0);
    EXPECT_EQ(f->LockServer(0), 0);
    EXPECT_EQ(f->Locks(), 0);  // never below none
    RevokeClassObject(cookie);  // frees it
    EXPECT_EQ(FindClassObject(kDocumentClassId), nullptr);
}

TEST(ClassFactory, TestsCanMakeCreationOrRegistrationFail)
{
    gOleFailureForTests = 1;
    EXPECT_EQ(CreateOleClassFactory(), nullptr);
    V_OleClassFactory* f = CreateOleClassFactory();  // only the next one fails
    ASSERT_NE(f, nullptr);
    gOleFailureForTests = 2;
    EXPECT_EQ(RegisterClassObject(kDocumentClassId, f), 0u);
    EXPECT_EQ(f->Release(), 0u);
}

}  // namespace

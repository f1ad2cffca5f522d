// Clipboard formats, the document class factory stand-in and unit lengths.
#include "files/ole_services.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Other tests of the same process may have registered the formats already (the embedding
// services do at start-up), so the identifiers are checked against themselves: registered
// in one run from the registered range, in order, and never twice.
TEST(ClipboardFormats, EachNameHasOneIdentifierFromTheRegisteredRange)
{
    RegisterOleClipboardFormats();
    std::vector<uint32_t> ids;
    for (const char* name : kClipboardFormatNames)
        ids.push_back(ClipboardFormatId(name));
    RegisterOleClipboardFormats();  // again: no second identifiers
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(kClipboardFormatNames[i]);
        EXPECT_EQ(ClipboardFormatId(kClipboardFormatNames[i]), ids[i]);
        EXPECT_GE(ids[i], 0xC000u);
        EXPECT_EQ(ids[i], ids[0] + i);
    }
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

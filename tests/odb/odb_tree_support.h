// A database holding one tree of 32-bit keys, for the tree, free-space and fault tests.
// The tree stands in the class tree's place (the database commits that root), so its
// leaves answer class 3; the test environment registers their factory under that ID.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "odb/odb_check.h"
#include "odb_test_support.h"

// GetEntryValue answers no other tag, and the selects in Insert and Remove are built with this
// one, so a search compares keys and nothing else.
constexpr uint32_t kTagKey = 0x6B657920;  // 'key '

class TestLeaf : public COdbNode {
public:
    // The base is constructed before fKeys, so it may only keep this address: the member
    // initializer zeroes the array afterwards.
    TestLeaf() : COdbNode(0, true, nullptr, reinterpret_cast<uint8_t*>(fKeys)) {}
    [[nodiscard]] int32_t GetClassID() const override { return kOdbClassClass; }
    // The length does not depend on fCount: a leaf of 1 key and one of 32 both answer 8 + 32 * 4 =
    // 136 bytes.
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat*) const override { return 8 + 32 * 4; }
    [[nodiscard]] uint32_t GetEntrySize() const override { return 4; }
    // A foreign tag answers false and leaves out untouched. The index is used as given, so the
    // caller keeps it within 0 to 31.
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override
    {
        if (tag != kTagKey)
            return false;
        // The stored bits are read as signed, so 0xFFFFFFFF counts as -1 and sorts before 0.
        const int32_t key = static_cast<int32_t>(fKeys[index]);
        OdbConvertValue(&key, kOdbTypeLong, out, type);
        return true;
    }
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat*, int count) override
    {
        for (int i = 0; i < count; ++i)
            fKeys[i] = stream.ReadULong();
    }
    // Only the first fCount keys are written: a leaf of 3 keys writes 12 bytes of the 128 that
    // GetFileLength counts for the array.
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat*) override
    {
        for (int i = 0; i < fCount; ++i)
            stream.WriteULong(fKeys[i]);
    }
    [[nodiscard]] uint32_t Key(int i) const { return fKeys[i]; }

private:
    // The 32 stands in GetFileLength too; the two must change together.
    uint32_t fKeys[32] = {};
};

inline COdbPersist* NewTestLeaf() { return new TestLeaf(); }

// The environment of one test, with the test leaf registered, and the database on a
// temporary file.
class TreeDb {
public:
    // fDir is declared before fPath, so it exists when File is called here. The registration waits
    // for the body, when env has been built.
    TreeDb() : fPath(fDir.File("tree.db")) { OdbRegisterMetaClass(kOdbClassClass, 0, "TestLeaf", NewTestLeaf); }
    ~TreeDb()
    {
        // Faults a test left armed go first, or closing the database below could run into them.
        plat::FileClearFault();
        GlobalMemoryClearFault();
        // Members are destroyed in reverse order, which would remove fDir before db; the reset
        // closes the file while its folder is still there.
        db.reset();
        // The usual factory returns only when this test has no database left that could load a
        // leaf.
        OdbRegisterMetaClass(kOdbClassClass, 0, "COdbClass", OdbNewClassNode);
    }

    // A new, empty, committed file.
    int16_t Create()
    {
        db = std::make_unique<COdbDatabase>();
        db->fTemporaries = false;  // the test tree holds no classes
        return CreateFileAt(*db, fPath);
    }
    int16_t Reopen(OdbAccess access = OdbAccess::kReadWrite)
    {
        // Assigning alone would destroy the old database only after the new one was constructed.
        // Uncommitted changes are lost here, which tests rely on.
        db.reset();
        db = std::make_unique<COdbDatabase>();
        db->fTemporaries = false;
        db->OpenFile(fPath.c_str());
        return OdbRun([&] { db->Open(access); });
    }
    int16_t Insert(uint32_t key)
    {
        return OdbRun([&] {
            db->Guarded(true, [&] {
                OdbTreeSettingsScope settings(kOdbClassClass);
                COdbNode* root = db->GetClassRoot(false);
                if (root == nullptr) {
                    auto* leaf = new TestLeaf();
                    leaf->fID = kOdbClassClass;
                    // Until SetClassRoot takes the leaf, this pointer is the only way to it, so a
                    // failed allocation has to release it.
                    OdbGuard([&] { leaf->AllocateInFile(); }, [&] { leaf->Release(); });
                    db->SetClassRoot(leaf);
                    root = leaf;
                }
                root->Hold();
                COdbLongSelect select(kTagKey, static_cast<int32_t>(key));
                int index = 0;
                int code = 0;
                COdbNode* leaf = root->Search(&select, index, code);
                // A key already present leaves the tree as it is and the method answers 0, like
                // inserting into a std::set.
                if (code == kOdbEqual)
                    return;
                leaf->Hold();
                leaf->InsertEntry(index, &key);
            });
        });
    }
    int16_t Remove(uint32_t key)
    {
        return OdbRun([&] {
            db->Guarded(true, [&] {
                OdbTreeSettingsScope settings(kOdbClassClass);
                COdbNode* root = db->GetClassRoot(false);
                if (root == nullptr)
                    return;
                root->Hold();
                COdbLongSelect select(kTagKey, static_cast<int32_t>(key));
                int index = 0;
                COdbNode* leaf = root->FindEntry(&select, index);
                // Removing an absent key, or from an empty tree, also answers 0.
                if (leaf == nullptr)
                    return;
                leaf->Hold();
                leaf->RemoveEntry(index);
            });
        });
    }
    int16_t Commit() { return OdbRun([&] { db->Commit(); }); }
    // The keys in tree order (signed compare, as the key predicate reads them).
    std::vector<int32_t> Keys(int16_t* code = nullptr)
    {
        std::vector<int32_t> keys;
        // A failure midway still returns the keys gathered so far; without the code argument the
        // caller cannot tell such a list from a full one.
        const int16_t c = OdbRun([&] {
            db->Guarded(false, [&] {
                OdbForEachEntry(
                    db->GetClassRoot(false),
                    [](COdbNode* leaf, int i, void*, void* user) -> void* {
                        // The cast holds because Insert puts only TestLeaf leaves into this tree.
                        static_cast<std::vector<int32_t>*>(user)->push_back(
                            static_cast<int32_t>(static_cast<TestLeaf*>(leaf)->Key(i)));
                        return nullptr;
                    },
                    &keys);
            });
        });
        if (code != nullptr)
            *code = c;
        return keys;
    }
    int16_t Check(OdbCheckReport* report = nullptr) { return OdbCheck(*db, {}, report); }
    const std::string& Path() const { return fPath; }

    COdbStandardEnvironment env;
    std::unique_ptr<COdbDatabase> db;

private:
    TempFolder fDir;
    std::string fPath;
};

// Big-endian bytes built field by field.
struct Image {
    std::vector<uint8_t> bytes;
    Image& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // The high byte goes first: 0x1234 appends 12, then 34.
    Image& U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
    Image& U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
};

inline std::vector<uint8_t> Header(uint32_t type, uint32_t freeMark, uint32_t classMark, uint32_t classes, uint32_t nextID,
                            uint32_t version)
{
    Image i;
    // Six fields of 4 bytes fill bytes 0 to 23, with the version in 20 to 23; the resize pads the
    // rest with zeros.
    i.U32(type).U32(freeMark).U32(classMark).U32(classes).U32(nextID).U32(version);
    i.bytes.resize(kOdbHeaderBytes, 0);
    return i.bytes;
}

inline std::vector<int32_t> SortedKeys(const std::set<int32_t>& model) { return {model.begin(), model.end()}; }

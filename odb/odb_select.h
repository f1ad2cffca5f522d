// Predicates: a predicate compares one field of an object, or of one entry of an index
// node, with its value, answers 2 on a match and otherwise tells a search which way to
// go. Comparison codes: 1 the field lies below the value, 2 equal, 4 above.
#pragma once

#include <cstdint>

#include "odb/odb_env.h"
#include "odb/odb_persist.h"

class COdbBufferedStream;

constexpr int kOdbBelow = 1;
constexpr int kOdbEqual = 2;
constexpr int kOdbAbove = 4;

class COdbSelect {
public:
    // Flag bits.
    static constexpr uint8_t kAnyValue = 1;      // matches every object, carries no value
    static constexpr uint8_t kCaseSensitive = 2;
    static constexpr uint8_t kCcon = 4;
    static constexpr uint8_t kOpti = 8;

    explicit COdbSelect(uint32_t fieldTag) : fFieldTag(fieldTag) {}
    virtual ~COdbSelect() = default;

    // Compares the target's field: target is an object when index < 0, else an index
    // node whose entry index is compared. codeOut (may be null) receives the result.
    virtual int Match(COdbPersist* target, int index, int* codeOut);
    virtual COdbSelect* GetKeySelect() { return this; }
    [[nodiscard]] virtual uint32_t StoredSize() const { return 9; }
    [[nodiscard]] virtual uint32_t TypeTag() const { return 0; }
    // Stored form: the type tag, mask and field tag, then a list under key holding the
    // any-value flag and, unless the predicate matches anything, its value ('obj2').
    // Read takes over from the stream after the three leading values.
    virtual void Read(COdbBufferedStream& stream, uint32_t fieldTag, uint32_t mask, uint32_t key);
    virtual void Write(COdbBufferedStream& stream, uint32_t key);

    // A comparison code passed through the mask: 2 when the mask holds it; else the
    // code itself when the mask holds 2 (a search goes on that side); else 4 when the
    // mask holds 1, otherwise 1.
    [[nodiscard]] int ThroughMask(int code) const;

    uint32_t fFieldTag;
    uint32_t fMask = kOdbEqual;
    uint8_t fFlags = kCaseSensitive;
    uint8_t fReserved = 0;

protected:
    // Reads the field as type; false when the target has no such field.
    bool ReadField(COdbPersist* target, int index, uint32_t type, void* out);
    // The value in the stored form (nothing for the root).
    virtual void ReadValue(COdbBufferedStream& /*stream*/) {}
    virtual void WriteValue(COdbBufferedStream& /*stream*/) {}
    // The result of a comparison code through the mask, written to codeOut.
    int Result(int code, int* codeOut) const;
};

// ---- Compound predicates ----------------------------------------------------------------

// Up to four owned sub-predicates. A fifth fails with kOdbTooManyParts.
constexpr int16_t kOdbTooManyParts = -93;

class COdbCompoundSelect : public COdbSelect {
public:
    static constexpr int kMaxParts = 4;
    COdbCompoundSelect(uint32_t typeTag, COdbSelect* first);
    ~COdbCompoundSelect() override;
    COdbSelect* GetKeySelect() override;
    [[nodiscard]] uint32_t StoredSize() const override;
    void Read(COdbBufferedStream& stream, uint32_t fieldTag, uint32_t mask, uint32_t key) override;
    void Write(COdbBufferedStream& stream, uint32_t key) override;

    // Takes over select; position -1 appends, otherwise later ones move up.
    void Append(COdbSelect* select, int position = -1);
    // Deletes the sub-predicate at position.
    void RemoveAt(int position);
    void Swap(int i, int j);
    [[nodiscard]] int Count() const { return fCount; }
    [[nodiscard]] COdbSelect* At(int i) const { return i >= 0 && i < fCount ? fParts[i] : nullptr; }

protected:
    virtual void ReadExtra(COdbBufferedStream& /*stream*/) {}
    virtual void WriteExtra(COdbBufferedStream& /*stream*/) {}

    int16_t fCount = 0;
    COdbSelect* fParts[kMaxParts] = {};
};

// Matches when any sub-predicate matches; codeOut receives the first one's result.
class COdbOrSelect : public COdbCompoundSelect {
public:
    static constexpr uint32_t kTag = 0x4F522020;  // 'OR  '
    explicit COdbOrSelect(COdbSelect* first = nullptr) : COdbCompoundSelect(kTag, first) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t TypeTag() const override { return kTag; }
};

// Matches when every sub-predicate matches, stopping at the first that does not. The key
// count says how many leading sub-predicates an index uses as its key.
class COdbAndSelect : public COdbCompoundSelect {
public:
    static constexpr uint32_t kTag = 0x414E4420;  // 'AND '
    explicit COdbAndSelect(COdbSelect* first = nullptr) : COdbCompoundSelect(kTag, first) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t TypeTag() const override { return kTag; }
    [[nodiscard]] uint32_t StoredSize() const override { return COdbCompoundSelect::StoredSize() + 2; }
    int16_t fKeyCount = 0;

protected:
    void ReadExtra(COdbBufferedStream& stream) override;
    void WriteExtra(COdbBufferedStream& stream) override;
};

// A range: an AND of two bounds (stored as an AND, read back as one).
class COdbRangeSelect : public COdbAndSelect {
public:
    static constexpr uint32_t kTag = 0x72616E67;  // 'rang'
    explicit COdbRangeSelect(COdbSelect* low = nullptr, COdbSelect* high = nullptr);
};

// Matches objects of a class, or of its subclasses when asked.
class COdbClassSelect : public COdbSelect {
public:
    static constexpr uint32_t kTag = 0x73636C73;  // 'scls'
    COdbClassSelect(int32_t classID, bool includeSubclasses);
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t TypeTag() const override { return kTag; }
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 5; }
    int32_t fClassID;
    bool fIncludeSubclasses;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

// ---- Value predicates ------------------------------------------------------------------

// The base of the value predicates.
class COdbTypeSelect : public COdbSelect {
public:
    static constexpr uint32_t kTag = 0x73747970;  // 'styp'
    using COdbSelect::COdbSelect;
};

// Gives the comparison code only (value against field), whatever the mask and flags.
class COdbBooleanSelect : public COdbTypeSelect {
public:
    COdbBooleanSelect(uint32_t fieldTag, bool value) : COdbTypeSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 1; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeBool; }
    bool fValue;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

class COdbShortSelect : public COdbTypeSelect {
public:
    COdbShortSelect(uint32_t fieldTag, int16_t value) : COdbTypeSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 2; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeShort; }
    int16_t fValue;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

class COdbLongSelect : public COdbTypeSelect {
public:
    COdbLongSelect(uint32_t fieldTag, int32_t value) : COdbTypeSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 4; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeLong; }
    int32_t fValue;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

class COdbULongSelect : public COdbTypeSelect {
public:
    COdbULongSelect(uint32_t fieldTag, uint32_t value) : COdbTypeSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 4; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeULong; }
    uint32_t fValue;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

class COdbFloatSelect : public COdbTypeSelect {
public:
    COdbFloatSelect(uint32_t fieldTag, float value) : COdbTypeSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 4; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeSingle; }
    float fValue;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

class COdbDoubleSelect : public COdbTypeSelect {
public:
    COdbDoubleSelect(uint32_t fieldTag, double value) : COdbTypeSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 8; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeDouble; }
    double fValue;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
};

// Extended values, held as a double.
class COdbLongDoubleSelect : public COdbDoubleSelect {
public:
    using COdbDoubleSelect::COdbDoubleSelect;
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeExtended; }
};

// Text predicates compare the field's text (read as 'TEXT') with the value: by character
// codes when case-sensitive, else ignoring case. A missing field text sorts first.
class COdbTextSelect : public COdbTypeSelect {
public:
    using COdbTypeSelect::COdbTypeSelect;
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] virtual const char* Value() const = 0;

protected:
    void ReadValue(COdbBufferedStream& stream) override;
    void WriteValue(COdbBufferedStream& stream) override;
    virtual void SetText(const char* text) = 0;
};

// Its own copy of the text (null for the empty text).
class COdbStringSelect : public COdbTextSelect {
public:
    COdbStringSelect(uint32_t fieldTag, const char* text);
    ~COdbStringSelect() override;
    COdbStringSelect(const COdbStringSelect&) = delete;
    COdbStringSelect& operator=(const COdbStringSelect&) = delete;
    [[nodiscard]] uint32_t StoredSize() const override;
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeStrPtr; }
    [[nodiscard]] const char* Value() const override { return fText; }

protected:
    void SetText(const char* text) override;

private:
    char* fText = nullptr;
    size_t fSize = 0;
};

// A text of up to 255 characters held inline.
class COdbNativeStringSelect : public COdbTextSelect {
public:
    COdbNativeStringSelect(uint32_t fieldTag, const char* text) : COdbTextSelect(fieldTag), fText(text) {}
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 256; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeText; }
    [[nodiscard]] const char* Value() const override { return fText.Text(); }
    COdbFixedString fText;

protected:
    void SetText(const char* text) override { fText.Assign(text); }
};

// Finds an object by ID; an ID of 0 matches every object. The first one made at a time
// lives in static storage (a fetch by ID needs no allocation); others come from the heap.
class COdbIDSelect : public COdbULongSelect {
public:
    explicit COdbIDSelect(uint32_t id);
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTagID; }
    static void* operator new(size_t size);
    static void operator delete(void* block);
};

// ---- Registry of predicate classes --------------------------------------------------------

using OdbSelectFactory = COdbSelect* (*)();

// The registry entry of a predicate class, on a circular list whose head is the entry
// registered last.
class COdbSelectMetaClass : public COdbMetaClassBase {
public:
    COdbSelectMetaClass(uint32_t tag, uint32_t parentTag, const char* name, OdbSelectFactory factory);
    ~COdbSelectMetaClass() override;
    COdbSelectMetaClass(const COdbSelectMetaClass&) = delete;
    COdbSelectMetaClass& operator=(const COdbSelectMetaClass&) = delete;

    uint32_t fTag;
    uint32_t fParentTag;
    OdbSelectFactory fSelectFactory;
    COdbSelectMetaClass* fNext = nullptr;
};

// The entry of a type tag, or null. The built-in classes are registered on first use.
[[nodiscard]] COdbSelectMetaClass* FindSelectMetaClass(uint32_t tag);
// Registers the thirteen named predicate classes (once).
void OdbRegisterSelectClasses();

// Reads a stored predicate: its three leading values, then the rest through the class
// the registry gives for its type tag. Unknown tags and sub-predicate counts past four
// are kOdbDamaged. The caller owns the result. On every exit the stream is left at the
// list depth it had.
[[nodiscard]] COdbSelect* OdbReadSelect(COdbBufferedStream& stream, uint32_t key = 0);

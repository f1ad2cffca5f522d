// Predicates: a predicate compares one field of an object, or of one entry of an index
// node, with its value, answers 2 on a match and otherwise tells a search which way to
// go. Comparison codes: 1 the field lies below the value, 2 equal, 4 above.
#pragma once

#include <cstdint>

#include "odb/odb_persist.h"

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
};

class COdbLongSelect : public COdbSelect {
public:
    COdbLongSelect(uint32_t fieldTag, int32_t value) : COdbSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 4; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeLong; }
    int32_t fValue;
};

class COdbULongSelect : public COdbSelect {
public:
    COdbULongSelect(uint32_t fieldTag, uint32_t value) : COdbSelect(fieldTag), fValue(value) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;
    [[nodiscard]] uint32_t StoredSize() const override { return 9 + 3 + 4; }
    [[nodiscard]] uint32_t TypeTag() const override { return kOdbTypeULong; }
    uint32_t fValue;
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

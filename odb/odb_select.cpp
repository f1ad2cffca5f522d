// The predicate root and the integer and ID predicates.
#include "odb/odb_select.h"

#include <new>

#include "odb/odb_node.h"

int COdbSelect::ThroughMask(int code) const
{
    if ((static_cast<uint32_t>(code) & fMask) != 0)
        return kOdbEqual;
    if ((fMask & kOdbEqual) != 0)
        return code;
    return (fMask & kOdbBelow) != 0 ? kOdbAbove : kOdbBelow;
}

bool COdbSelect::ReadField(COdbPersist* target, int index, uint32_t type, void* out)
{
    if (target == nullptr)
        return false;
    if (index < 0)
        return target->GetValue(fFieldTag, type, out);
    auto* node = dynamic_cast<COdbNode*>(target);
    return node != nullptr && index < node->fCount && node->GetEntryValue(index, fFieldTag, type, out);
}

int COdbSelect::Match(COdbPersist*, int, int* codeOut)
{
    const int result = (fFlags & kAnyValue) != 0 ? kOdbEqual : 0;
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

namespace {
template <class T>
int Compare(T field, T value)
{
    return field < value ? kOdbBelow : field == value ? kOdbEqual : kOdbAbove;
}
}  // namespace

int COdbLongSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        int32_t field = 0;
        result = ReadField(target, index, kOdbTypeLong, &field) ? ThroughMask(Compare(field, fValue)) : 0;
    }
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

int COdbULongSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        // The field is read as a signed long and compared without sign.
        int32_t field = 0;
        result = ReadField(target, index, kOdbTypeLong, &field)
                     ? ThroughMask(Compare(static_cast<uint32_t>(field), fValue))
                     : 0;
    }
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

namespace {
alignas(COdbIDSelect) unsigned char gStaticIDSelect[sizeof(COdbIDSelect)];
bool gStaticIDSelectInUse = false;
}  // namespace

COdbIDSelect::COdbIDSelect(uint32_t id) : COdbULongSelect(kOdbTagID, id)
{
    if (id == 0)
        fFlags |= kAnyValue;
}

void* COdbIDSelect::operator new(size_t size)
{
    if (!gStaticIDSelectInUse && size <= sizeof gStaticIDSelect) {
        gStaticIDSelectInUse = true;
        return gStaticIDSelect;
    }
    return ::operator new(size);
}

void COdbIDSelect::operator delete(void* block)
{
    if (block == gStaticIDSelect) {
        gStaticIDSelectInUse = false;  // only marked free
        return;
    }
    ::operator delete(block);
}

// Whether an edit recorded an undo step of its own. The holder destroys the current group
// before it makes the next one, and the allocator may give the new group the old one's
// address (only the sanitizer's quarantine keeps them apart), so comparing the two pointers
// can take a new step for the old one. The group current when the mark is made carries a
// name of the test's instead, which no group made after it has.
#pragma once

#include <cstring>

#include "document/undo.h"

namespace undo_test {

class UndoMark {
public:
    UndoMark() { Reset(); }
    // Marks the group current now.
    void Reset()
    {
        V_UndoGroup* group = CurrentUndo();
        marked_ = group != nullptr;
        if (group != nullptr)
            group->SetName(kName);
    }
    // True when the current group is another than the one marked.
    [[nodiscard]] bool NewStep() const
    {
        const V_UndoGroup* group = CurrentUndo();
        return group != nullptr && (!marked_ || std::strcmp(group->GetName(), kName) != 0);
    }

private:
    static constexpr const char* kName = "marked by the test";
    bool marked_ = false;
};

}  // namespace undo_test

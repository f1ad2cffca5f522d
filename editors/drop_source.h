// What a pane that starts a drag of gallery or library entries offers the pane it is dropped
// on. The gallery grid sits above editors/ and the Design pane cannot call it; it implements
// this beside V_Pane, and the Design pane finds it with a dynamic_cast of the drag's source.
#pragma once

#include <cstdint>

class V_Stream;

// Room for a dragged row's caption, the terminating zero included.
inline constexpr int32_t kDropCaptionCapacity = 256;

class V_DropSource {
public:
    // The caption of the dragged row (a gallery entry's name, which is also the common name
    // of the catalogue plant it shows), copied into `text`: at most capacity - 1 bytes and a
    // terminating zero; empty when the row has none.
    virtual void GetDragCaption(char* text, int32_t capacity) = 0;
    // Writes the dragged entry into `clipboard` as a clip of its kind (for objects, the
    // 'PRSM' clip the Design pane pastes). 0, or a failure: the drop then pastes nothing.
    [[nodiscard]] virtual int32_t CopyDraggedEntry(V_Stream& clipboard) = 0;

protected:
    V_DropSource() = default;
    ~V_DropSource() = default;
    V_DropSource(const V_DropSource&) = default;
    V_DropSource& operator=(const V_DropSource&) = default;
};

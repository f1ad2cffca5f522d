// V_ViewpointDocument: what a walk window asks of the document that owns its observer,
// recording the observer's viewpoints and playing them. The scene document answers it;
// kept in a header of its own so the walk window needs nothing else of that document.
#pragma once

#include <cstdint>

class V_ViewpointDocument {
public:
    // Mode 1 records (clearing the list), 0 stops.
    virtual void SetRecordMode(int32_t mode) = 0;
    // Stops recording and plays the recorded viewpoints from the first until a key or a
    // click waits; 1 (with a beep) when there are none.
    [[nodiscard]] virtual int32_t PlayViewpoints() = 0;

protected:
    ~V_ViewpointDocument() = default;
};

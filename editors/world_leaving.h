// What a window showing a design must do when an object leaves the world, whatever took it
// out (another window, an Undo, a deleted layer or room). The design document tells every
// window that implements it; the Design window does, for its plan pane's selection.
#pragma once

class V_Object3D;

class V_WorldLeavingWatcher {
public:
    // The object is out of the world and may be freed at any later time (an undo step
    // holding it is dropped): nothing of the window may keep it.
    virtual void ObjectLeftWorld(V_Object3D* object) = 0;

protected:
    ~V_WorldLeavingWatcher() = default;
};

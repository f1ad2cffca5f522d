// V_SliceListPane: the column of the Tumble Editor that names the slicing planes of the
// edited object, one row per plane in the object's order ("slice 1", "slice 2", ...). The
// selected row is the window's current slice; a click on a row asks the window to make
// that slice current. Labels follow positions: after a deletion the next rebuild numbers
// the rows again. The rows only point at the planes, which stay the object's.
#pragma once

#include <cstdint>

#include "document/layers.h"
#include "framework/list_pane.h"

class V_Controller;
class V_Object3D;
class V_SlicePlane;

// What a slice row's click asks of the window it reports to.
class V_SliceSelector {
public:
    virtual void SelectSlice(V_SlicePlane* slice) = 0;

protected:
    ~V_SliceSelector() = default;
};

class V_SliceListItem : public V_NamedListItem {
public:
    // Copies the text and clears the owner.
    void SetLabel(const char* text);
    void SetOwner(V_Controller* window) { owner = window; }
    void SetSlice(V_SlicePlane* plane) { slice = plane; }
    [[nodiscard]] V_SlicePlane* GetSlice() const { return slice; }
    // Tells the owner (when it selects slices) to make the row's slice current.
    void Click(int32_t x, int32_t y, int32_t flags) override;
    // A black tab at the left, then the label in the small face.
    void DrawContents() override;
    // The row's rectangle from x 7.
    void GetRect(plat::Rect& rect) override;

    V_Controller* owner = nullptr;
    V_SlicePlane* slice = nullptr;  // the object's

protected:
    ~V_SliceListItem() override = default;
};

class V_SliceListPane : public V_EditListPane {
public:
    void Init(int32_t flags) override;
    // Code 3 rebuilds the rows first.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void ShowHelp(int32_t, int32_t, int32_t) override {}
    void SetTarget(V_Controller* controller) override;

    // The object (not owned) whose planes are listed; the rows are rebuilt.
    void SetObject(V_Object3D* newObject);
    [[nodiscard]] V_Object3D* GetObject() const { return object; }
    // One row per slicing plane of the object, none selected.
    void Rebuild();
    // The row of the slice (row 0 for null or a slice not listed); nothing without rows
    // or when that row is selected already. No redraw.
    void SelectSlice(V_SlicePlane* slice);
    // Clears the selected row (redrawn) and selects none.
    void Deselect();
    // The selected row's slice, or null.
    [[nodiscard]] V_SlicePlane* GetSelectedSlice();

    V_Object3D* object = nullptr;

protected:
    ~V_SliceListPane() override = default;
};

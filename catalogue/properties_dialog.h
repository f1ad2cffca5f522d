// The "Object Properties" dialog and the report choice dialog.
//
// Object Properties shows where an object stands, in feet, and for a plant (an object
// carrying a CPlantLink) lets the user read and change its age, height and whether it is
// an existing plant of the site. The dialog holds one page: the plant page for a plant,
// the geometry page otherwise, and also when it is opened without an object (it then
// reads "No poly yet"). Only OK stores; a field that does not read as a finite number
// leaves that value of the link as it was, and the width shown is never stored.
//
// The report choice dialog asks which plants the plant report lists.
//
// Both are modal, centred on the screen, with OK (result 1) and Cancel (result 2).
#pragma once

#include <cstdint>

#include "framework/dialog.h"
#include "plat/geometry.h"

class CPlantLink;
class V_CheckBoxItem;
class V_EditItem;
class V_Object3D;
class V_PropertiesDialog;
class V_TextItem;

constexpr int32_t kPropertiesOk = 1;
constexpr int32_t kPropertiesCancel = 2;

constexpr double kFeetPerMetre = 3.2808398950131226;
constexpr double kMetresPerFoot = 0.3048;

// The rectangle of a dialog's OK (`ok` true) or Cancel button on a page of that size:
// 61 x 28, bottoms 13 above the page's bottom, 20 apart, the pair centred.
[[nodiscard]] plat::Rect PropertiesButtonRect(int32_t pageWidth, int32_t pageHeight, bool ok);

// A page of the Object Properties dialog. The dialog owns the items; the page only points
// at them. Calling order: Init, GetSize, Build, Load, (Store,) Destroy.
class V_PropertiesPage : public V_Object {
public:
    virtual void Init();
    void Destroy() override;
    // 100 x 100 at the origin.
    virtual void GetSize(plat::Rect& out);
    // The title text, OK (default, focused) and Cancel.
    virtual void Build(V_PropertiesDialog* dialog);
    virtual void Load(CPlantLink* link);
    virtual void Store(CPlantLink* link);

    V_TextItem* title = nullptr;

protected:
    ~V_PropertiesPage() override = default;
    // The title's text; null: no title text.
    [[nodiscard]] virtual const char* TitleText() const { return nullptr; }
    V_PropertiesDialog* dialog = nullptr;
};

// 200 x 140, titled "Geometry Object": only the centre and the two buttons.
class V_GeometryPropertiesPage : public V_PropertiesPage {
public:
    void GetSize(plat::Rect& out) override;

protected:
    ~V_GeometryPropertiesPage() override = default;
    [[nodiscard]] const char* TitleText() const override { return "Geometry Object"; }
};

// 210 x 230, titled with the plant's common name once loaded: age (years), height and
// width (feet; the width read-only) and "Currently existing plant".
class V_PlantPropertiesPage : public V_PropertiesPage {
public:
    void Destroy() override;
    void GetSize(plat::Rect& out) override;
    void Build(V_PropertiesDialog* dialog) override;
    void Load(CPlantLink* link) override;
    void Store(CPlantLink* link) override;

    V_EditItem* age = nullptr;
    V_EditItem* height = nullptr;
    V_TextItem* width = nullptr;
    V_CheckBoxItem* existing = nullptr;

protected:
    ~V_PlantPropertiesPage() override = default;
    [[nodiscard]] const char* TitleText() const override { return "(Plant's Common Name)"; }
};

class V_PropertiesDialog : public V_DialogPane {
public:
    // Runs the dialog for the object (null: none); the owner is the window it was opened
    // for. kPropertiesOk after OK (the plant link then holds the page's values), else
    // kPropertiesCancel (or 0 when the dialog could not be made).
    static int32_t Run(V_Object* owner, V_Object3D* object);

    [[nodiscard]] V_PropertiesPage* Page() const { return page; }
    [[nodiscard]] V_TextItem* CentreText() const { return centre; }
    [[nodiscard]] V_Object* Owner() const { return ownerObject; }

protected:
    ~V_PropertiesDialog() override = default;

private:
    int32_t RunFor(V_Object* owner, V_Object3D* object);

    V_Object* ownerObject = nullptr;
    V_PropertiesPage* page = nullptr;
    V_TextItem* centre = nullptr;
};

// "Yardora Report": which plants the report lists. On OK both flags take their boxes
// ("New Plants" the first, "Existing Plants" the second); otherwise they stay.
class V_ReportChoiceDialog : public V_DialogPane {
public:
    static int32_t Run(int32_t& newWanted, int32_t& existingWanted);

protected:
    ~V_ReportChoiceDialog() override = default;
};

// The centre text of an object: "x = %.1lf'\ny = %.1lf'\nz = %.1lf'" of its position in
// feet, or "No poly yet" without an object.
void FormatObjectCentre(const V_Object3D* object, char* out, int32_t capacity);

// Fills the Design pane's properties hook (gOpenObjectPropertiesHook). Harmless twice.
void InstallPropertiesDialog();

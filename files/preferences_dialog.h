// The settings dialog: one modal dialog that edits a working copy of a document's
// preferences on one of two pages. The general page ("Yardora Plantwright Preferences")
// holds dithering, snap to grid, flash graphics, black-and-white printing and collision
// detection; the time-and-environment page ("Time And Environment Editor") the season, the
// weather and a number of years to grow the garden's plants forward or back.
//
// OK applies the copy to the document (SettingsChanged, then notification 1032 of type 6
// to its windows), copies it into the document's record, writes the "Flash" value and,
// with "Save as Default" ticked, writes the defaults file; on the environment page the
// plant list then takes the season, the years and the weather. Get Defaults loads the
// built-in defaults into the page and keeps the dialog open; Cancel changes nothing.
#pragma once

#include <cstdint>

#include "framework/dialog.h"

class V_CheckBoxItem;
class V_ComboItem;
class V_Controller;
class V_DocWindow;
class V_EditWindow;
class V_PrefEnvironment;
class V_Preferences;
class V_PreferencesDialog;
class V_RadioButtonItem;
class V_TextItem;

// The pages Run opens: 6 the time-and-environment page, any other value the general one.
constexpr int32_t kPrefPageEnvironment = 6;
constexpr int32_t kPrefPageGeneral = 7;

// What ends a turn of the dialog's loop.
constexpr int32_t kPrefResultCancel = 0;
constexpr int32_t kPrefResultOk = 1;
constexpr int32_t kPrefResultGetDefaults = 2;
constexpr int32_t kPrefResultRedraw = 4;

// Control identifiers of the dialog's own buttons.
constexpr int32_t kPrefIdSaveAsDefault = 5013;
constexpr int32_t kPrefIdGetDefaults = 5012;

// The dialog's size.
constexpr int32_t kPrefDialogWidth = 342;
constexpr int32_t kPrefDialogHeight = 242;

// The years the environment page grows the plants by stay within this, either way.
constexpr int32_t kPrefYearsLimit = 99;
// Steps of the year buttons: Forward, Backward, and Present (back to 0).
constexpr int32_t kYearStepForward = 1;
constexpr int32_t kYearStepBackward = -1;
constexpr int32_t kYearStepPresent = 2;

// A page of the dialog: it makes its items in the dialog, loads them from a record and
// stores them back. The dialog owns the items; the page only points at them.
class V_PrefPage : public V_Object {
public:
    virtual void Init();
    void Destroy() override;
    virtual void Build(V_PreferencesDialog* dialog);
    virtual void Load(V_Preferences* record);
    virtual void Store(V_Preferences* record);

protected:
    ~V_PrefPage() override = default;
    V_PreferencesDialog* dialog = nullptr;
};

class V_PrefGeneralPage : public V_PrefPage {
public:
    void Destroy() override;
    void Build(V_PreferencesDialog* dialog) override;
    // Ticks the boxes from the record. The rendering refresh byte is set to 1 unless flash
    // graphics are available and on.
    void Load(V_Preferences* record) override;
    // Each value that differs from the record is written and its section's change mark set.
    void Store(V_Preferences* record) override;

    V_CheckBoxItem* dithering = nullptr;
    V_CheckBoxItem* snapToGrid = nullptr;
    V_CheckBoxItem* flashGraphics = nullptr;
    V_CheckBoxItem* blackWhite = nullptr;
    V_CheckBoxItem* collision = nullptr;

protected:
    ~V_PrefGeneralPage() override = default;
};

class V_PrefEnvironmentPage : public V_PrefPage {
public:
    void Destroy() override;
    void Build(V_PreferencesDialog* dialog) override;
    void Load(V_Preferences* record) override;
    void Store(V_Preferences* record) override;
    // kYearStepPresent sets the years to 0; +1 and -1 are added while the years stay within
    // ±kPrefYearsLimit. The text follows.
    void StepYears(int32_t step);
    [[nodiscard]] int32_t Years() const { return years; }
    // The environment section Store wrote into last (null before).
    [[nodiscard]] V_PrefEnvironment* StoredEnvironment() const { return stored; }

    V_RadioButtonItem* seasons[4] = {};
    V_TextItem* yearsText = nullptr;
    V_ComboItem* weather = nullptr;

protected:
    ~V_PrefEnvironmentPage() override = default;

private:
    void RefreshYearsText();
    int32_t years = 0;
    V_PrefEnvironment* stored = nullptr;
};

// "Forward", "Present" and "Backward": a click steps the page's years and redraws the
// dialog, which stays open.
class V_YearButton : public V_PushButton {
public:
    void Clicked() override;

    int32_t step = 0;
    V_PrefEnvironmentPage* page = nullptr;
};

class V_PreferencesDialog : public V_DialogPane {
public:
    // Runs the dialog on the document's preferences at the page; the button that ended it
    // (kPrefResultOk or kPrefResultCancel). Cancel without a document or a record.
    static int32_t Run(V_Controller* document, int32_t page);

    [[nodiscard]] int32_t PageKind() const { return pageKind; }
    [[nodiscard]] V_PrefPage* Page() const { return page; }
    [[nodiscard]] V_Preferences* WorkingCopy() const { return copy; }
    [[nodiscard]] V_CheckBoxItem* SaveAsDefault() const { return saveAsDefault; }

protected:
    ~V_PreferencesDialog() override = default;

private:
    int32_t RunOn(V_Controller* document, V_Preferences* record, int32_t requested);
    // Handles a result of the loop; true when the dialog ends.
    bool Handle(int32_t answer, V_Controller* document, V_Preferences* record);

    V_Preferences* copy = nullptr;
    V_PrefPage* page = nullptr;
    int32_t pageKind = 0;
    int32_t previousKind = 0;
    V_CheckBoxItem* saveAsDefault = nullptr;
};

// Copies one record into another through a memory stream (which carries 'CNFG' too).
// 0 or the stream's error; the destination may then hold part of the source.
[[nodiscard]] int32_t CopyPreferences(V_Preferences* from, V_Preferences* to);

// Fills gDocumentFrameHooks.showPreferences (Edit > Preferences... and Environment...) and
// gEditPartMakers.runPreferences (the edit panes' 'DEFL'). Harmless twice.
void InstallPreferencesDialog();

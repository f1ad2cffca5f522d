// The side-and-fill group shared by the Surface and Tumble Editors.
#include "editors/editor_buttons.h"

void V_EditorButtonGroup::Populate()
{
    V_ModeGroup::Populate();
    for (int32_t icon : {kIconSideOutside, kIconSideBoth, kIconSideInside})
        (void)AddButton(icon);
    // Clear fill and both sides: what a new feature gets until the user chooses.
    SetButtonState(2, kButtonDown);
    SetButtonState(4, kButtonDown);
}

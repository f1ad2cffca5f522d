// The pick state.
#include "raster/pick_state.h"

// Storage through which PickAtPoint and PickTestOutline exchange point and hit.
int32_t gPickMode = 0;
int32_t gPickPointX = 0;
int32_t gPickPointY = 0;
V_PickRecord gCurrentPickId{};
V_PickRecord gPickResult{};

// Lengths of the measurement units in metres.
#include "framework/unit_length.h"

// Multiplying by the returned factor turns a length into metres and dividing turns it back: 5 of
// unit 2 give 1.524 metres.
double UnitToMetres(int32_t unit)
{
    switch (unit) {
    case 1: return 0.0254;
    case 2: return 0.3048;
    case 3: return 0.9144;
    case 4: return 1609.344;
    case 5: return 0.001;
    case 6: return 0.01;
    case 7: return 1.0;
    case 8: return 1000.0;
    case 9: return 0.002116667;
    case 10: return 0.000352778;
    case 11: return 1e-10;
    case 12: return 3.084e16;
    default: return 1.0;
    }
}

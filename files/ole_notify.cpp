// Container notifications and HIMETRIC conversions of the design frames.
#include "files/ole_notify.h"

#include "document/doc_window.h"
#include "plat/gdi.h"

namespace {

constexpr int32_t kHimetricPerInch = 2540;

// number x multiplier / divisor rounded half away from zero; -1 for a zero divisor or a
// result that does not fit, as the system's MulDiv answers.
int32_t MulDivRounded(int32_t number, int32_t multiplier, int32_t divisor)
{
    if (divisor == 0)
        return -1;
    // The product is taken in 64 bits, since two 32-bit factors can overflow 32. Sign and
    // magnitude are kept apart so that adding half the divisor rounds away from zero on both
    // sides.
    int64_t product = int64_t{number} * multiplier;
    const bool negative = (product < 0) != (divisor < 0);
    const int64_t magnitude = product < 0 ? -product : product;
    const int64_t d = divisor < 0 ? -int64_t{divisor} : int64_t{divisor};
    // For 100 pixels at 96 per inch: 254000 + 48 = 254048, and divided by 96 that gives 2646.
    const int64_t q = (magnitude + d / 2) / d;
    if (q > INT32_MAX)
        return -1;
    return static_cast<int32_t>(negative ? -q : q);
}

// The screen's logical pixels per inch, across and down.
void ScreenPixelsPerInch(int32_t* across, int32_t* down)
{
    plat::HDC dc = plat::GetDC(nullptr);
    *across = plat::GetDeviceCaps(dc, plat::LOGPIXELSX);
    *down = plat::GetDeviceCaps(dc, plat::LOGPIXELSY);
    // A device context from GetDC has to be given back, so both values are read before this.
    plat::ReleaseDC(nullptr, dc);
}

}  // namespace

// Receivers are looked up on the frame at each call, so a site or holder set later is reached by
// the next notification.
void NotifyOleClients(V_DesignDocWindow* frame, int32_t code)
{
    if (frame == nullptr)
        return;
    plat::IOleAdviseHolder* holder = frame->oleAdviseHolder;
    plat::IOleClientSite* site = frame->oleClientSite;
    switch (code) {
    case kOleNotifySaved:
        if (holder != nullptr)
            holder->SendOnSave();
        break;
    case kOleNotifyRenamed:
        if (holder != nullptr && frame->oleMoniker != nullptr)
            holder->SendOnRename(frame->oleMoniker);
        break;
    case kOleNotifyClosed:
        if (holder != nullptr)
            holder->SendOnClose();
        break;
    case kOleNotifyWindowShown:
    case kOleNotifyWindowHidden:
        if (site != nullptr)
            site->OnShowWindow(code == kOleNotifyWindowShown ? 1 : 0);
        break;
    case kOleNotifyShowObject:
        if (site != nullptr)
            site->ShowObject();
        break;
    case kOleNotifySaveObject:
        // The modified mark is read now, so a caller that clears it must send this notification
        // first.
        if (site != nullptr && frame->IsModified() != 0)
            site->SaveObject();
        break;
    case kOleNotifyDataChanged:
        if (frame->dataAdviseHolder != nullptr)
            frame->dataAdviseHolder->SendOnDataChange(frame->oleDataObject, 0, 0);
        break;
    default:
        break;
    }
}

void PixelsToHimetric(const plat::SIZEL& pixels, plat::SIZEL* himetric)
{
    if (himetric == nullptr)
        return;
    // If the screen reports zero pixels per inch, MulDivRounded answers -1 and both sizes become
    // -1.
    int32_t across = 0, down = 0;
    ScreenPixelsPerInch(&across, &down);
    himetric->cx = MulDivRounded(pixels.cx, kHimetricPerInch, across);
    himetric->cy = MulDivRounded(pixels.cy, kHimetricPerInch, down);
}

// At 96 pixels per inch 5080 units give 192 pixels. A size too large for 32 bits comes out as -1,
// which callers can test for.
void HimetricToPixels(const plat::SIZEL& himetric, plat::SIZEL* pixels)
{
    if (pixels == nullptr)
        return;
    int32_t across = 0, down = 0;
    ScreenPixelsPerInch(&across, &down);
    pixels->cx = MulDivRounded(himetric.cx, across, kHimetricPerInch);
    pixels->cy = MulDivRounded(himetric.cy, down, kHimetricPerInch);
}

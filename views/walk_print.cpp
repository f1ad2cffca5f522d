// Printing the walk pane (Update code 10): straight into the printer, or in bands of at
// most 60 KB of 8-bit rows drawn by the software rasteriser and sent a scan line at a time,
// so that a page never needs a full-size offscreen.
#include <algorithm>
#include <cstring>

#include "framework/alert.h"
#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/print_port.h"
#include "framework/v_window.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "raster/clip_region.h"
#include "views/scene_observer.h"
#include "views/views_hooks.h"
#include "views/walk_pane.h"

namespace {

// A band holds at most this many bytes of pixels.
constexpr int32_t kBandBytes = 61440;
// The smallest region the banded print keeps: 1/16 pixel, so that thin slivers at band
// edges are still drawn.
constexpr Fixed kBandMinRegion = 0x1000;
// BITMAPINFO of an 8-bit band: the 40-byte header and 256 colours.
constexpr size_t kBandInfoBytes = 40 + 256 * 4;

// Releases what a banded print took, on every way out.
struct BandResources {
    V_Offscreen* offscreen = nullptr;
    V_Offscreen* keptShared = nullptr;
    V_Offscreen* keptTarget = nullptr;
    plat::BITMAPINFO* info = nullptr;
    uint8_t* rows = nullptr;
    bool drawing = false;

    ~BandResources()
    {
        GlobalFree(info);
        GlobalFree(rows);
        if (offscreen != nullptr) {
            if (drawing)
                offscreen->EndDraw();
            offscreen->Dispose();
        }
        gPaneOffscreen = keptShared;
        gRasterTarget = keptTarget;
    }
};

}  // namespace

void V_WalkPane::Print()
{
    if (observer == nullptr)
        return;
    // Both are put back on every way out.
    const uint32_t savedOptions = observer->GetOptions(0x1FFF);
    const Fixed savedMinRegion = gMinRegionSize;
    struct Restore {
        V_WalkPane* pane;
        uint32_t options;
        Fixed minRegion;
        ~Restore()
        {
            pane->SetObserverOptions(options);
            gMinRegionSize = minRegion;
        }
    } restore{this, savedOptions, savedMinRegion};

    if (gPrintBlackAndWhiteHook != nullptr && gPrintBlackAndWhiteHook(controller) != 0)
        SetObserverOptions((savedOptions & ~(kOptLighting | kOptReserved6)) | kOptMonochrome);

    V_PrintPort* port = window != nullptr ? window->GetPrintPort() : nullptr;
    if (port == nullptr)
        return;
    const plat::HDC job = port->JobContext();
    const bool takesRows = job != nullptr && (plat::GetDeviceCaps(job, plat::RASTERCAPS) & plat::RC_DIBTODEV) != 0;
    if (!takesRows || gPaneOffscreen == nullptr || gPaneOffscreen->HasDirectAccess() == 0 ||
        GetFlashGraphics() == 0) {
        // Straight into the printer. The port's job already has its page started and ends
        // it with the job: bracketing the frame with a page of its own would print a
        // blank page first.
        observer->DrawFrame(0);
        return;
    }

    gMinRegionSize = kBandMinRegion;
    plat::Rect page{};
    port->GetBounds(page);
    if (page.right <= page.left || page.bottom <= page.top)
        return;
    plat::Point corners[2] = {{page.left, page.top}, {page.right, page.bottom}};
    (void)plat::DPtoLP(job, corners, 2);
    page = plat::Rect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    const int32_t height = page.bottom - page.top;

    BandResources band;
    band.keptShared = gPaneOffscreen;
    band.keptTarget = gRasterTarget;
    const int32_t bandDepth = gPaneOffscreen != nullptr ? gPaneOffscreen->DepthField() : 8;
    band.offscreen = NewObject<V_Offscreen>();
    if (band.offscreen == nullptr ||
        band.offscreen->Create(plat::Rect{page.left, 0, page.right, 1}, bandDepth, nullptr) != 0) {
        Alert(kPrintMemoryMessage);
        return;
    }
    gPaneOffscreen = band.offscreen;
    const int32_t rowBytes = band.offscreen->GetRowBytes();
    const int32_t rowsPerBand = rowBytes > 0 ? kBandBytes / rowBytes : 0;
    if (rowsPerBand < 1) {
        Alert(kPrintMemoryMessage);
        return;
    }
    // Made again at the band's height rather than resized: the rasteriser keeps the
    // geometry of the section an offscreen was made with.
    band.offscreen->Dispose();
    band.offscreen = nullptr;
    gPaneOffscreen = band.keptShared;
    band.offscreen = NewObject<V_Offscreen>();
    if (band.offscreen == nullptr ||
        band.offscreen->Create(plat::Rect{page.left, 0, page.right, rowsPerBand}, bandDepth, nullptr) != 0) {
        Alert(kPrintMemoryMessage);
        return;
    }
    gPaneOffscreen = band.offscreen;
    band.offscreen->BeginDraw();
    band.offscreen->SetOwner(this);
    gRasterTarget = band.offscreen;
    band.drawing = true;

    band.info = static_cast<plat::BITMAPINFO*>(GlobalAllocZeroed(kBandInfoBytes));
    band.rows = static_cast<uint8_t*>(GlobalAllocZeroed(static_cast<size_t>(rowsPerBand) * rowBytes));
    if (band.info == nullptr || band.rows == nullptr) {
        Alert(kPrintMemoryMessage);
        return;
    }
    // The rows travel at the band's own depth: asked for at 8 bits, a deeper band's rows
    // would come back through a colour table the section does not have, all black. At 8
    // bits the table is the colour cube.
    const int32_t bits = std::max(band.offscreen->BitsPerPixel(), 1);
    plat::BITMAPINFOHEADER& header = band.info->bmiHeader;
    header.biSize = 40;
    header.biWidth = rowBytes * 8 / bits;
    header.biHeight = rowsPerBand;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(bits);
    header.biCompression = plat::BI_RGB;
    header.biClrUsed = bits <= 8 ? 256 : 0;
    auto* colours = reinterpret_cast<plat::RGBQUAD*>(reinterpret_cast<uint8_t*>(band.info) + 40);
    for (int32_t i = 0; i < 256; ++i) {
        RGB48 c{};
        CubeColor(c, i);
        colours[i] = plat::RGBQUAD{static_cast<uint8_t>(c.blue >> 8), static_cast<uint8_t>(c.green >> 8),
                                   static_cast<uint8_t>(c.red >> 8), 0};
    }

    const int32_t keptCenterY = centerY;
    int32_t printed = 0;
    int32_t thisBand = std::min(rowsPerBand, height);
    while (thisBand > 0) {
        SetCursorKind(kCursorBusy);
        const int32_t keptGdi = SetGdiOnly(0);
        const plat::Rect keptBounds = localBounds;
        localBounds = plat::Rect{page.left, 0, page.right, thisBand};
        observer->DrawFrame(0);
        localBounds = keptBounds;
        (void)SetGdiOnly(keptGdi);

        // Read back through the band's own context, the only one that holds its section.
        // Bottom-up rows: the band's top thisBand rows start rowsPerBand - thisBand rows up.
        const int got = plat::GetDIBits(band.offscreen->GetDC(), band.offscreen->GetBitmap(),
                                        static_cast<unsigned>(rowsPerBand - thisBand), static_cast<unsigned>(thisBand),
                                        band.rows, band.info, plat::DIB_RGB_COLORS);
        if (got == 0)
            break;
        bool sent = true;
        for (int32_t k = 0; k < thisBand && sent; ++k) {
            const uint8_t* line = band.rows + static_cast<size_t>(thisBand - 1 - k) * rowBytes;
            sent = plat::SetDIBitsToDevice(job, 0, printed + k, static_cast<uint32_t>(page.right - page.left), 1, 0,
                                           0, 0, 1, line, band.info, plat::DIB_RGB_COLORS) != 0;
        }
        if (!sent)
            break;
        printed += thisBand;
        // The next band renders the next strip down the page.
        centerY -= thisBand;
        thisBand = std::min(rowsPerBand, height - printed);
    }
    centerY = keptCenterY;
}

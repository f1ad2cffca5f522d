// Fuzz entry: the stored image record of offscreens and pixmaps.
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_stream.h"
#include "plat/window.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// Offscreens need the screen list, and that a started (headless) screen.
void StartScreenOnce()
{
    StartHeadlessScreen();
}

template <typename Image>
void ReadInto(const uint8_t* data, size_t size, V_ColorList* table)
{
    V_Stream in(kStreamWriting);
    if (size > 0)
        (void)in.ReadWrite(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    (void)in.SetMode(kStreamReading);
    (void)in.SetPosition(0);
    Image* image = NewObject<Image>();
    Require(image != nullptr, "an image object can be made");
    const int32_t result = image->ReadWrite(in, table, 0);
    Require(result <= 0, "an image record reads as done or refused");
    if (result == 0) {
        plat::Rect bounds;
        image->GetBounds(bounds);
        // What was read can be written again and read back to the same size.
        V_Stream again(kStreamWriting);
        Require(image->ReadWrite(again, table, 0) == 0, "an image that was read is written again");
        (void)again.SetMode(kStreamReading);
        (void)again.SetPosition(0);
        Image* back = NewObject<Image>();
        Require(back != nullptr && back->ReadWrite(again, table, 0) == 0, "an image written again reads back");
        plat::Rect backBounds;
        back->GetBounds(backBounds);
        Require(backBounds.Width() == bounds.Width() && backBounds.Height() == bounds.Height(),
                "an image read back keeps its size");
        back->Dispose();
    }
    image->Dispose();
}

}  // namespace

void ImageRecordEntry(const uint8_t* data, size_t size)
{
    StartScreenOnce();
    ReadInto<V_Offscreen>(data, size, nullptr);
    ReadInto<V_Pixmap>(data, size, nullptr);
    // With the caller's colour table standing in for a missing colour map.
    V_ColorList* table = NewObject<V_ColorList>();
    if (table != nullptr && table->InitItems(0, 16) == 0) {
        for (int32_t i = 0; i < 16; ++i)
            (void)table->AppendItem(RGB48{static_cast<uint16_t>(i * 4096), 0, static_cast<uint16_t>(65535 - i * 4096)});
        ReadInto<V_Offscreen>(data, size, table);
    }
    if (table != nullptr)
        table->Destroy();
}

}  // namespace fuzz

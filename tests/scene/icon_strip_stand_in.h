// A stand-in for the catalogue's texture icon strip, installed for its lifetime: cells of
// 32 x 32 side by side in one offscreen (thumbnails past its room are counted, not drawn),
// so a test sees how many thumbnails were handed over and what they show.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/offscreen.h"
#include "framework/v_object.h"
#include "plat/geometry.h"
#include "scene/scene_services.h"

namespace scene_test {

class IconStripStandIn {
public:
    static constexpr int32_t kSide = 32;

    explicit IconStripStandIn(int32_t room = 4)
    {
        offscreen_ = NewObject<V_Offscreen>();
        EXPECT_EQ(offscreen_->Create(plat::Rect{0, 0, room * kSide, kSide}, -1, nullptr), 0);
        room_ = room;
        current_ = this;
        V_TextureIconStrip strip;
        strip.getOffscreen = [] { return current_->offscreen_; };
        strip.addFromOffscreen = [](V_Port* source, plat::Rect& rect, uint32_t rop) {
            IconStripStandIn& self = *current_;
            const plat::Rect cell{self.cells_ * kSide, 0, (self.cells_ + 1) * kSide, kSide};
            if (self.cells_ < self.room_)
                self.offscreen_->CopyFromWithRop(source, rect, cell, rop);
            rect = cell;
            ++self.cells_;
            return int32_t{0};
        };
        InstallTextureIconStrip(strip);
    }
    ~IconStripStandIn()
    {
        InstallTextureIconStrip(V_TextureIconStrip{});
        current_ = nullptr;
        offscreen_->Dispose();
    }
    IconStripStandIn(const IconStripStandIn&) = delete;
    IconStripStandIn& operator=(const IconStripStandIn&) = delete;

    // Thumbnails handed over so far.
    [[nodiscard]] int32_t Cells() const { return cells_; }
    [[nodiscard]] V_Offscreen* Offscreen() const { return offscreen_; }

private:
    static inline IconStripStandIn* current_ = nullptr;
    V_Offscreen* offscreen_ = nullptr;
    int32_t room_ = 0;
    int32_t cells_ = 0;
};

}  // namespace scene_test

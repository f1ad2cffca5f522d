// Hand-made raster destinations for the span rasteriser tests: a section of any of the six
// formats with guard bands above and below, every pixel preset to a background that differs
// from the drawing colour in every bit, so a written pixel can be told from an untouched one
// in any format.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/plane_geometry.h"
#include "raster/span_raster.h"

namespace raster_test {

inline constexpr RasterFormat kAllFormats[] = {RasterFormat::Planar4, RasterFormat::Packed4,
                                               RasterFormat::Bits8,   RasterFormat::Bits16,
                                               RasterFormat::Bits24,  RasterFormat::Bits32};

inline const char* FormatName(RasterFormat f)
{
    switch (f) {
    case RasterFormat::Planar4: return "planar";
    case RasterFormat::Packed4: return "packed4";
    case RasterFormat::Bits8: return "8";
    case RasterFormat::Bits16: return "16";
    case RasterFormat::Bits24: return "24";
    case RasterFormat::Bits32: return "32";
    }
    return "?";
}

// Colour words whose every pixel value has all bits of its width set differently from the
// background's (the background is drawn with the complemented words).
inline constexpr uint32_t kFillWord = 0x3C5A96C3u;
// Bytes 2 and 3 with equal nibbles, so the 4-bit line words La and Lb are equal.
inline constexpr uint32_t kLineWord = 0x7777A55Au;
inline constexpr uint8_t kGuardByte = 0x5A;
inline constexpr int32_t kGuardBytes = 64;

class Canvas {
public:
    // A section `width` (multiple of 32) x `height` pixels; the clip rectangle defaults to
    // the whole section.
    Canvas(RasterFormat format, int32_t width, int32_t height, uint32_t fillWord = kFillWord)
    {
        target_.format = format;
        target_.sectionWidth = width;
        target_.rowCount = height;
        target_.clip = {0, 0, width, height};
        int32_t planes = 1;
        switch (format) {
        case RasterFormat::Planar4: target_.rowBytes = width / 8; planes = 4; break;
        case RasterFormat::Packed4: target_.rowBytes = width / 2; break;
        case RasterFormat::Bits8: target_.rowBytes = width; break;
        case RasterFormat::Bits16: target_.rowBytes = width * 2; break;
        case RasterFormat::Bits24: target_.rowBytes = width * 3; break;
        case RasterFormat::Bits32: target_.rowBytes = width * 4; break;
        }
        rowStep_ = target_.rowBytes * planes;
        const size_t bytes = static_cast<size_t>(rowStep_) * height + 2 * kGuardBytes;
        storage_.assign((bytes + 7) / 8, 0);
        std::memset(Bytes(), kGuardByte, storage_.size() * 8);
        rows_.resize(static_cast<size_t>(height));
        for (int32_t r = 0; r < height; ++r)
            rows_[static_cast<size_t>(r)] = Bytes() + kGuardBytes + static_cast<size_t>(r) * rowStep_;
        target_.rows = rows_.data();
        // The background: every pixel drawn with the complement of the fill words.
        const RasterFillWords inverse = Inverse(MakeRasterFillWords(format, fillWord));
        const RasterTarget whole = target_;
        for (int32_t y = 0; y < height; ++y)
            RasterSpan(whole, 0, y, width, inverse, false, SpanLoop::Reference);
        pristine_ = storage_;
    }
    Canvas(const Canvas& other) : storage_(other.storage_), pristine_(other.pristine_),
        target_(other.target_), rowStep_(other.rowStep_)
    {
        Rebind(other);
    }

    static RasterFillWords Inverse(RasterFillWords w)
    {
        for (auto& word : w.fill) word = ~word;
        return w;
    }

    RasterTarget& Target() { return target_; }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(storage_.data()); }
    size_t ByteCount() const { return storage_.size() * 8; }
    void Reset() { std::copy(pristine_.begin(), pristine_.end(), storage_.begin()); }
    bool SameBytes(const Canvas& other) const { return storage_ == other.storage_; }
    int32_t Width() const { return target_.sectionWidth; }
    int32_t Height() const { return target_.rowCount; }
    uint8_t* Row(int32_t r) { return rows_[static_cast<size_t>(r)]; }

    // The pixel's bits, read by the plain layout of its format (planar: plane k in bit k).
    uint32_t Pixel(int32_t c, int32_t r) const
    {
        const uint8_t* ra = rows_[static_cast<size_t>(r)];
        switch (target_.format) {
        case RasterFormat::Planar4: {
            uint32_t v = 0;
            for (int32_t k = 0; k < 4; ++k)
                v |= ((ra[k * target_.rowBytes + c / 8] >> (7 - c % 8)) & 1u) << k;
            return v;
        }
        case RasterFormat::Packed4: return (c % 2 == 0) ? ra[c / 2] >> 4 : ra[c / 2] & 15u;
        case RasterFormat::Bits8: return ra[c];
        case RasterFormat::Bits16: return ra[2 * c] | (ra[2 * c + 1] << 8);
        case RasterFormat::Bits24:
            return ra[3 * c] | (ra[3 * c + 1] << 8) | (static_cast<uint32_t>(ra[3 * c + 2]) << 16);
        case RasterFormat::Bits32: {
            uint32_t v;
            std::memcpy(&v, ra + 4 * c, 4);
            return v;
        }
        }
        return 0;
    }
    // Written since the last reset: any bit differs from the background.
    std::vector<uint8_t> WrittenMask() const
    {
        Canvas before(*this);
        before.Reset();
        std::vector<uint8_t> mask(static_cast<size_t>(Width() * Height()));
        for (int32_t r = 0; r < Height(); ++r)
            for (int32_t c = 0; c < Width(); ++c)
                mask[static_cast<size_t>(r * Width() + c)] = Pixel(c, r) != before.Pixel(c, r);
        return mask;
    }
    // The guard bands above and below the rows are intact.
    ::testing::AssertionResult GuardsIntact() const
    {
        const auto* b = reinterpret_cast<const uint8_t*>(storage_.data());
        const size_t total = storage_.size() * 8;
        const size_t body = static_cast<size_t>(rowStep_) * Height();
        for (size_t i = 0; i < static_cast<size_t>(kGuardBytes); ++i)
            if (b[i] != kGuardByte)
                return ::testing::AssertionFailure() << "guard before the rows at " << i;
        for (size_t i = kGuardBytes + body; i < total; ++i)
            if (b[i] != kGuardByte)
                return ::testing::AssertionFailure() << "guard after the rows at " << i;
        return ::testing::AssertionSuccess();
    }
    // Guards intact and every pixel either untouched or carrying every bit opposite to the
    // background (a fill pixel).
    ::testing::AssertionResult Consistent() const
    {
        if (auto guards = GuardsIntact(); !guards)
            return guards;
        Canvas before(*this);
        before.Reset();
        const uint32_t full = PixelMaskBits();
        for (int32_t r = 0; r < Height(); ++r)
            for (int32_t c = 0; c < Width(); ++c) {
                const uint32_t now = Pixel(c, r), was = before.Pixel(c, r);
                if (now != was && (now ^ was) != full)
                    return ::testing::AssertionFailure()
                           << "pixel (" << c << ", " << r << ") half written";
            }
        return ::testing::AssertionSuccess();
    }

private:
    uint32_t PixelMaskBits() const
    {
        switch (target_.format) {
        case RasterFormat::Planar4:
        case RasterFormat::Packed4: return 0xF;
        case RasterFormat::Bits8: return 0xFF;
        case RasterFormat::Bits16: return 0xFFFF;
        case RasterFormat::Bits24: return 0xFFFFFF;
        case RasterFormat::Bits32: return 0xFFFFFFFF;
        }
        return 0;
    }
    void Rebind(const Canvas& other)
    {
        rows_.resize(other.rows_.size());
        for (size_t r = 0; r < rows_.size(); ++r)
            rows_[r] = Bytes() + (other.rows_[r] - reinterpret_cast<const uint8_t*>(other.storage_.data()));
        target_.rows = rows_.data();
    }

    std::vector<uint64_t> storage_;
    std::vector<uint64_t> pristine_;
    std::vector<uint8_t*> rows_;
    RasterTarget target_;
    int32_t rowStep_ = 0;
};

// Shoelace sign: positive for a polygon wound clockwise on the screen (y down).
inline double SignedArea2(const std::vector<Point2>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2& u = p[i];
        const Point2& v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a;
}

// A random convex polygon, clockwise on the screen, from the hull of `count` points in the
// box; fewer than 3 hull points give a retry.
inline std::vector<Point2> RandomClockwisePolygon(std::mt19937& rng, int32_t minX, int32_t minY,
                                                  int32_t maxX, int32_t maxY, int32_t count)
{
    for (;;) {
        std::uniform_int_distribution<int32_t> dx(minX, maxX), dy(minY, maxY);
        std::vector<Point2> pts(static_cast<size_t>(count));
        for (auto& p : pts) p = {dx(rng), dy(rng)};
        std::sort(pts.begin(), pts.end(), [](const Point2& a, const Point2& b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
            return static_cast<int64_t>(a.x - o.x) * (b.y - o.y) -
                   static_cast<int64_t>(a.y - o.y) * (b.x - o.x);
        };
        std::vector<Point2> hull(2 * pts.size());
        size_t k = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
            hull[k++] = pts[i];
        }
        for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
            while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
            hull[k++] = pts[i - 1];
        }
        hull.resize(k > 0 ? k - 1 : 0);
        if (hull.size() < 3)
            continue;
        if (SignedArea2(hull) < 0)
            std::reverse(hull.begin(), hull.end());
        if (SignedArea2(hull) <= 0)
            continue;
        // Start at a random vertex so the top vertex is found anywhere in the list.
        std::rotate(hull.begin(), hull.begin() + static_cast<long>(rng() % hull.size()), hull.end());
        return hull;
    }
}

// Least distance, positive inside, from (x, y) to the edges of a clockwise convex polygon
// (y down) given as doubles.
inline double InsideDistance(const std::vector<std::pair<double, double>>& p, double x, double y)
{
    double least = 1e300;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto [x0, y0] = p[i];
        const auto [x1, y1] = p[(i + 1) % p.size()];
        const double ex = x1 - x0, ey = y1 - y0;
        const double len = std::hypot(ex, ey);
        if (len == 0)
            continue;
        // For clockwise-on-screen order the interior lies to the right of each edge in
        // y-down coordinates: cross(e, p - p0) > 0.
        const double d = (ex * (y - y0) - ey * (x - x0)) / len;
        least = std::min(least, d);
    }
    return least;
}

}  // namespace raster_test

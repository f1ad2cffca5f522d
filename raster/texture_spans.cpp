// The 96 texture span routines, instantiated from one template over span format and flags.
#include "raster/texture_spans.h"

#include <array>
#include <cstring>
#include <utility>

int32_t gSpanPixelInByte = 0;
bool gTextureSpansShifted = true;

namespace {

// The integer part of a running coordinate: its high 16 bits as a signed value. Running
// coordinates are unsigned so that stepping wraps instead of overflowing.
inline int32_t WholePart(uint32_t coord) { return static_cast<int16_t>(static_cast<uint16_t>(coord >> 16)); }

// Reduces one axis to a texel index. The period cases bring c into one period and store
// it back, so the running coordinate stays near the image; a c a period or more out is
// taken by remainder in one step (a du of many periods must not loop per period). The
// mask cases leave the coordinate alone: w divides 65536, so the 16-bit wrap is absorbed.
// Every index is non-negative, so it is answered unsigned: the per-pixel address sums then
// need no sign extension.
template <bool kMirror, bool kPowerOfTwo>
inline uint32_t Reduce(uint32_t& coord, int32_t mask, int32_t size)
{
    const int32_t c = WholePart(coord);
    if constexpr (kPowerOfTwo) {
        if constexpr (kMirror) {
            const uint32_t twice = static_cast<uint32_t>(2 * size);
            const uint32_t i = static_cast<uint32_t>(c) & (twice - 1);
            return i < static_cast<uint32_t>(size) ? i : twice - 1 - i;
        } else {
            return static_cast<uint32_t>(c) & static_cast<uint32_t>(mask);
        }
    } else {
        const int32_t period = kMirror ? 2 * size : size;
        int32_t r = c;
        if (r < 0 || r >= period) {
            r %= period;
            if (r < 0)
                r += period;
            coord = (static_cast<uint32_t>(r) << 16) | (coord & 0xFFFFu);
        }
        if constexpr (kMirror)
            return static_cast<uint32_t>(r < size ? r : 2 * size - 1 - r);
        else
            return static_cast<uint32_t>(r);
    }
}

// The span's sampling state copied into locals: the destination writes go through byte
// pointers, which may alias anything, so fields read through the span record would be
// loaded again for every pixel.
template <int32_t kFlags>
struct Sampler {
    static constexpr bool kMirrorV = (kFlags & kSpanMirrorV) != 0;
    static constexpr bool kMirrorU = (kFlags & kSpanMirrorU) != 0;
    static constexpr bool kPow2 = (kFlags & kSpanPowerOfTwo) != 0;

    uint32_t u, v;
    const uint32_t du, dv;
    const int32_t uMask, vMask, width, height;
    const uint8_t* const* const rows;

    explicit Sampler(const TextureSpan& span)
        : u(static_cast<uint32_t>(span.u)), v(static_cast<uint32_t>(span.v)),
          du(static_cast<uint32_t>(span.du)), dv(static_cast<uint32_t>(span.dv)), uMask(span.uMask),
          vMask(span.vMask), width(span.width), height(span.height), rows(span.rowTable)
    {
    }
    uint32_t Fetch()
    {
        const uint32_t ui = Reduce<kMirrorU, kPow2>(u, uMask, width);
        const uint32_t vi = Reduce<kMirrorV, kPow2>(v, vMask, height);
        return rows[vi][ui];
    }
    void Step()
    {
        u += du;
        v += dv;
    }
};

template <class T>
inline T Entry(const void* table, uint32_t texel)
{
    return static_cast<const T*>(table)[texel];
}

// Formats 1 to 4: writes texel t (a colour table index) at `to`.
template <int32_t kFormat>
inline void PutTexel(uint8_t* to, uint32_t t, const void* tableA, const void* tableB)
{
    if constexpr (kFormat == kSpan8) {
        // Rows start at even addresses, so the address parity is the column's.
        const void* table = (reinterpret_cast<uintptr_t>(to) & 1u) != 0 ? tableB : tableA;
        *to = Entry<uint8_t>(table, t);
    } else if constexpr (kFormat == kSpan16) {
        const uint16_t e = Entry<uint16_t>(tableA, t);
        std::memcpy(to, &e, 2);
    } else if constexpr (kFormat == kSpan24) {
        const uint32_t e = Entry<uint32_t>(tableA, t);
        to[0] = static_cast<uint8_t>(e);
        to[1] = static_cast<uint8_t>(e >> 8);
        to[2] = static_cast<uint8_t>(e >> 16);
    } else {
        const uint32_t e = Entry<uint32_t>(tableA, t);
        std::memcpy(to, &e, 4);
    }
}

// Below this step (in 16.16 texels per pixel) a span along one texture row is written in
// runs: at least eight pixels in a row then share a texel. The sky, magnified some thirty
// times across the view, is nearly half the pixels of a walk frame.
constexpr uint32_t kRunStep = 0x2000;

// Format 4, a span along one texture row whose |du| is below kRunStep: each run of pixels
// that share a texel is one look-up and one fill. The runs are found from u's fraction
// alone, so they end exactly where stepping one pixel at a time would change the texel,
// and u advances by the same wrapping sums; the texels are sampled as Fetch does.
template <int32_t kFlags>
void RowRuns32(Sampler<kFlags>& sampler, const uint8_t* texels, int32_t count, const void* table, uint8_t* to)
{
    constexpr bool kTransparent = (kFlags & kSpanTransparent) != 0;
    const uint32_t du = sampler.du;
    const bool up = static_cast<int32_t>(du) >= 0;
    const uint32_t step = up ? du : 0u - du;  // 0 .. kRunStep - 1
    // floor(2^32 / step): rem * inv >> 32 is floor(rem / step) or one less.
    const uint64_t inv = step != 0 ? (uint64_t{1} << 32) / step : 0;
    for (int32_t k = 0; k < count;) {
        int32_t n = count - k;
        if (step != 0) {
            // Pixels left on this texel: the smallest r with r * step >= rem, where rem is
            // the distance to the next whole part (up) or one past the fraction (down).
            const uint32_t frac = sampler.u & 0xFFFFu;
            const uint32_t rem = up ? 0x10000u - frac : frac + 1u;
            auto r = static_cast<uint32_t>((uint64_t{rem} * inv) >> 32);
            while (r * step < rem) ++r;
            if (static_cast<uint32_t>(n) > r)
                n = static_cast<int32_t>(r);
        }
        const uint32_t t =
            texels[Reduce<Sampler<kFlags>::kMirrorU, Sampler<kFlags>::kPow2>(sampler.u, sampler.uMask, sampler.width)];
        sampler.u += static_cast<uint32_t>(n) * du;
        if (!kTransparent || t != 0) {
            const uint32_t e = Entry<uint32_t>(table, t);
            for (int32_t j = 0; j < n; ++j) std::memcpy(to + 4 * j, &e, 4);
        }
        to += 4 * n;
        k += n;
    }
}

// Writes pixel e n times from `to`. With `blocks`, whole blocks of four pixels are written,
// up to three past the run: the caller allows it only where those pixels lie within the
// span and a later run of it writes them again.
inline void FillRun32(uint8_t* to, int32_t n, uint32_t e, bool blocks)
{
    if (blocks) {
        const uint32_t block[8] = {e, e, e, e, e, e, e, e};
        for (int32_t j = 0; j < n; j += 8) std::memcpy(to + 4 * j, block, 32);
        return;
    }
    for (int32_t j = 0; j < n; ++j) std::memcpy(to + 4 * j, &e, 4);
}

// RowRuns32 for a power-of-two image, whose index needs no stored reduction. The runs
// end where RowRuns32 ends them, but each end comes from its own numerator, not from the
// run before: with |du| below a texel per pixel the whole part moves by one at every end,
// so run j (from 0) ends on pixel ceil((rem + 65536 j) / step), rem being the distance to
// the first change as RowRuns32 has it. floor(n / step) is taken as (n m) >> S with
// m = ceil(2^S / step), exact while n step < 2^S (the error n (m step - 2^S) / 2^S then
// stays below one step); S is chosen for the span's largest numerator. The products
// step by a constant, so no run waits on the one before for its length.
template <int32_t kFlags>
void RowRunsPowerOfTwo32(const Sampler<kFlags>& sampler, const uint8_t* texels, int32_t count, const void* table,
                         uint8_t* to)
{
    constexpr bool kTransparent = (kFlags & kSpanTransparent) != 0;
    const uint32_t du = sampler.du;
    const bool up = static_cast<int32_t>(du) >= 0;
    const uint32_t step = up ? du : 0u - du;  // 1 .. kRunStep - 1
    const uint32_t frac = sampler.u & 0xFFFFu;
    const uint32_t rem = up ? 0x10000u - frac : frac + 1u;  // 1 .. 65536
    // The last numerator taken is below count step + 65536 (the one before ended inside
    // the span); count < 2^16 and step < 2^13 keep it, times step, below 2^43, and every
    // product below 2^61.
    const uint64_t bound = (uint64_t{static_cast<uint32_t>(count)} * step + 0x10000u) * step;
    const int32_t shift = 64 - __builtin_clzll(bound);  // 2^shift > bound
    const uint64_t m = ((uint64_t{1} << shift) + step - 1) / step;
    uint64_t product = uint64_t{rem - 1u} * m;
    const uint64_t increment = uint64_t{0x10000u} * m;
    uint32_t whole = sampler.u >> 16;
    const uint32_t wholeStep = up ? 1u : 0xFFFFFFFFu;
    int32_t start = 0;
    while (start < count) {
        int32_t end = static_cast<int32_t>(product >> shift) + 1;
        if (end > count)
            end = count;
        uint32_t coord = whole << 16;
        const uint32_t t = texels[Reduce<Sampler<kFlags>::kMirrorU, true>(coord, sampler.uMask, sampler.width)];
        if (!kTransparent || t != 0)
            FillRun32(to + 4 * start, end - start, Entry<uint32_t>(table, t),
                      !kTransparent && count - start >= ((end - start + 7) & ~7));
        whole += wholeStep;
        product += increment;
        start = end;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Asked while the program's statics are made, so the processor's record is read first.
const bool sHasBmi2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") != 0;
}();
#else
constexpr bool sHasBmi2 = false;
#endif

// The power of two `size` is 2 to the what, or -1 for 1 and sizes past 65536.
inline int32_t SizeShift(int32_t size)
{
    return size >= 2 && size <= 0x10000 ? __builtin_ctz(static_cast<uint32_t>(size)) : -1;
}

// Format 4 over a power-of-two image, u and v both moving, neither mirrored: each
// coordinate is kept shifted left so that its texel index is its top bits. Shifting left
// by k multiplies by 2^k modulo 2^32, so the shifted sums wrap as the plain ones do, and
// the top bits are the bits the mask keeps: one shift per axis and pixel where a shift and
// a mask were. Shifts by a count in a register take one instruction with BMI2 (any count
// register), several without; the callers ask whether the processor has it.
template <bool kTransparent>
[[gnu::target("bmi2")]] void ShiftedSpan32(const TextureSpan& span, uint8_t* to, int32_t uShift, int32_t vShift)
{
    const int32_t ul = 16 - uShift, ur = 32 - uShift;
    const int32_t vl = 16 - vShift, vr = 32 - vShift;
    uint32_t u = static_cast<uint32_t>(span.u) << ul;
    uint32_t v = static_cast<uint32_t>(span.v) << vl;
    const uint32_t du = static_cast<uint32_t>(span.du) << ul;
    const uint32_t dv = static_cast<uint32_t>(span.dv) << vl;
    const uint8_t* const* const rows = span.rowTable;
    const auto* const table = static_cast<const uint32_t*>(span.tableA);
    const int32_t count = span.count;
#pragma GCC unroll 4
    for (int32_t k = 0; k < count; ++k, to += 4) {
        const uint32_t t = rows[v >> vr][u >> ur];
        u += du;
        v += dv;
        if (kTransparent && t == 0)
            continue;
        const uint32_t e = table[t];
        std::memcpy(to, &e, 4);
    }
}

// ShiftedSpan32 along one texture row, `texels` (the span's dv is 0), u not mirrored.
template <bool kTransparent>
[[gnu::target("bmi2")]] void ShiftedRow32(const TextureSpan& span, const uint8_t* texels, uint8_t* to, int32_t uShift)
{
    const int32_t ul = 16 - uShift, ur = 32 - uShift;
    uint32_t u = static_cast<uint32_t>(span.u) << ul;
    const uint32_t du = static_cast<uint32_t>(span.du) << ul;
    const auto* const table = static_cast<const uint32_t*>(span.tableA);
    const int32_t count = span.count;
#pragma GCC unroll 4
    for (int32_t k = 0; k < count; ++k, to += 4) {
        const uint32_t t = texels[u >> ur];
        u += du;
        if (kTransparent && t == 0)
            continue;
        const uint32_t e = table[t];
        std::memcpy(to, &e, 4);
    }
}

// Formats 1 to 4: one pixel at a time, sampled before the step.
template <int32_t kFormat, int32_t kFlags>
void DirectSpan(const TextureSpan* span)
{
    constexpr bool kTransparent = (kFlags & kSpanTransparent) != 0;
    constexpr int32_t kStep = kFormat == kSpan8 ? 1 : kFormat == kSpan16 ? 2 : kFormat == kSpan24 ? 3 : 4;
    Sampler<kFlags> sampler(*span);
    const int32_t count = span->count;
    const void* const tableA = span->tableA;
    const void* const tableB = span->tableB;
    uint8_t* to = span->destination;
    if (sampler.dv == 0) {
        // The span runs along one texture row (the sky and faces seen square on): the row
        // is reduced once, as the first sample would, and only u moves.
        const uint8_t* const texels =
            sampler.rows[Reduce<Sampler<kFlags>::kMirrorV, Sampler<kFlags>::kPow2>(sampler.v, sampler.vMask,
                                                                                   sampler.height)];
        if constexpr (kFormat == kSpan32) {
            if (sampler.du + (kRunStep - 1) < 2 * kRunStep - 1) {  // |du| < kRunStep
                if (Sampler<kFlags>::kPow2 && sampler.du != 0 && count <= 0xFFFF)
                    RowRunsPowerOfTwo32(sampler, texels, count, tableA, to);
                else
                    RowRuns32(sampler, texels, count, tableA, to);
                return;
            }
            if constexpr (Sampler<kFlags>::kPow2 && !Sampler<kFlags>::kMirrorU) {
                const int32_t uShift = SizeShift(sampler.width);
                if (sHasBmi2 && gTextureSpansShifted && uShift > 0) {
                    ShiftedRow32<kTransparent>(*span, texels, to, uShift);
                    return;
                }
            }
        }
#pragma GCC unroll 4
        for (int32_t k = 0; k < count; ++k, to += kStep) {
            const uint32_t t =
                texels[Reduce<Sampler<kFlags>::kMirrorU, Sampler<kFlags>::kPow2>(sampler.u, sampler.uMask, sampler.width)];
            sampler.u += sampler.du;
            if (kTransparent && t == 0)
                continue;
            PutTexel<kFormat>(to, t, tableA, tableB);
        }
        return;
    }
    if constexpr (kFormat == kSpan32 && Sampler<kFlags>::kPow2 && !Sampler<kFlags>::kMirrorU &&
                  !Sampler<kFlags>::kMirrorV) {
        const int32_t uShift = SizeShift(sampler.width), vShift = SizeShift(sampler.height);
        if (sHasBmi2 && gTextureSpansShifted && uShift > 0 && vShift > 0) {
            ShiftedSpan32<kTransparent>(*span, to, uShift, vShift);
            return;
        }
    }
#pragma GCC unroll 4
    for (int32_t k = 0; k < count; ++k, to += kStep) {
        const uint32_t t = sampler.Fetch();
        sampler.Step();
        if (kTransparent && t == 0)
            continue;
        PutTexel<kFormat>(to, t, tableA, tableB);
    }
}

// Packed 4 bits: the accumulator is one byte; position 0 is the high nibble.
struct PackedBytes {
    static constexpr int32_t kPerByte = 2;
    static constexpr uint32_t kKeep[2] = {0x0Fu, 0xF0u};
    uint8_t* at;
    explicit PackedBytes(const TextureSpan& s) : at(s.destination) {}
    uint32_t Load() const { return *at; }
    void Store(uint32_t acc) const { *at = static_cast<uint8_t>(acc); }
    void Next() { ++at; }
    static uint32_t Value(const TextureSpan& s, int32_t position, uint32_t t)
    {
        return Entry<uint8_t>((position & 1) != 0 ? s.tableB : s.tableA, t);
    }
};

// Four planes: the accumulator holds the four plane bytes, plane 0 in bits 24-31.
struct PlanarBytes {
    static constexpr int32_t kPerByte = 8;
    static constexpr uint32_t kKeep[8] = {0x7F7F7F7Fu, 0xBFBFBFBFu, 0xDFDFDFDFu, 0xEFEFEFEFu,
                                          0xF7F7F7F7u, 0xFBFBFBFBu, 0xFDFDFDFDu, 0xFEFEFEFEu};
    uint8_t* at;
    const int32_t stride;
    explicit PlanarBytes(const TextureSpan& s) : at(s.planarDestination), stride(s.planeStride) {}
    uint32_t Load() const
    {
        return (uint32_t{at[0]} << 24) | (uint32_t{at[stride]} << 16) | (uint32_t{at[2 * stride]} << 8) |
               uint32_t{at[3 * stride]};
    }
    void Store(uint32_t acc) const
    {
        at[0] = static_cast<uint8_t>(acc >> 24);
        at[stride] = static_cast<uint8_t>(acc >> 16);
        at[2 * stride] = static_cast<uint8_t>(acc >> 8);
        at[3 * stride] = static_cast<uint8_t>(acc);
    }
    void Next() { ++at; }
    static uint32_t Value(const TextureSpan& s, int32_t, uint32_t t) { return Entry<uint32_t>(s.tableA, t); }
};

// Formats 0 and 5: pixels are merged into an accumulator a byte at a time; the first and
// last byte keep the pixels outside the span, the bytes between are written whole.
template <class Bytes, int32_t kFlags>
void ByteSpan(const TextureSpan* span)
{
    constexpr bool kTransparent = (kFlags & kSpanTransparent) != 0;
    constexpr int32_t p = Bytes::kPerByte;
    Sampler<kFlags> sampler(*span);
    Bytes bytes(*span);
    int32_t i = gSpanPixelInByte;
    int32_t n = span->count + i;
    auto pixels = [&](uint32_t acc, int32_t from, int32_t to) {
        for (int32_t position = from; position < to; ++position) {
            sampler.Step();
            const uint32_t t = sampler.Fetch();
            if (kTransparent && t == 0)
                continue;
            const uint32_t e = Bytes::Value(*span, position, t);
            acc = ((e ^ acc) & Bytes::kKeep[position]) ^ e;
        }
        return acc;
    };
    uint32_t acc = bytes.Load();
    while (n >= p) {
        acc = pixels(acc, i, p);
        bytes.Store(acc);
        bytes.Next();
        i = 0;
        n -= p;
        // A whole byte is written at every position unless texels may be skipped; only
        // then do its old bits matter. The next byte is read only when the span reaches it.
        acc = kTransparent && n > 0 ? bytes.Load() : 0;
    }
    if (n > 0) {
        acc = pixels(bytes.Load(), i, n);
        bytes.Store(acc);
    }
}

template <int32_t kFormat, int32_t kFlags>
void Span(const TextureSpan* span)
{
    if constexpr (kFormat == kSpanPacked4)
        ByteSpan<PackedBytes, kFlags>(span);
    else if constexpr (kFormat == kSpanPlanar)
        ByteSpan<PlanarBytes, kFlags>(span);
    else
        DirectSpan<kFormat, kFlags>(span);
}

template <size_t... I>
constexpr auto MakeTable(std::index_sequence<I...>)
{
    return std::array<TextureSpanRoutine, sizeof...(I)>{
        &Span<static_cast<int32_t>(I % kSpanFormatCount), static_cast<int32_t>(I / kSpanFormatCount)>...};
}

}  // namespace

const std::array<TextureSpanRoutine, kSpanFlagCount * kSpanFormatCount> gTextureSpanTable =
    MakeTable(std::make_index_sequence<kSpanFlagCount * kSpanFormatCount>{});

// Runs every fuzz entry on its seeds (tests/data/fuzz/<reader>/) and on a fixed set of
// mutations of them (truncations, byte flips, stored sizes set to extreme values, splices
// of two seeds), the same on every run, so the ordinary sanitised test build exercises
// each reader with hostile bytes in a few seconds. Inputs that once broke a reader are
// kept among the seeds. No single allocation may pass kLargestAllocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/allocation_probe.h"
#include "tests/fuzz/fuzz_entries.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kMutationsPerReader = 250;
constexpr size_t kLargestAllocation = size_t{64} << 20;

// A small generator written out, so the mutations are the same with every library.
struct Generator {
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }
};

std::vector<Bytes> Seeds(const std::string& reader)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(YD_TEST_DATA_DIR) / "fuzz" / reader))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Bytes> seeds;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void PutBig(Bytes& b, size_t at, uint32_t v, size_t width)
{
    for (size_t i = 0; i < width && at + i < b.size(); ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

Bytes Mutate(const std::vector<Bytes>& seeds, Generator& g)
{
    Bytes b = seeds[g.Below(seeds.size())];
    static constexpr uint32_t kExtremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                             0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 25000};
    const int steps = 1 + static_cast<int>(g.Below(3));
    for (int s = 0; s < steps; ++s) {
        switch (g.Below(5)) {
        case 0:  // cut short
            b.resize(g.Below(b.size() + 1));
            break;
        case 1:  // flip bytes
            for (size_t k = 1 + g.Below(4); k > 0 && !b.empty(); --k)
                b[g.Below(b.size())] ^= static_cast<uint8_t>(1 + g.Below(255));
            break;
        case 2:  // a stored 16- or 32-bit value set to an extreme
            if (!b.empty())
                PutBig(b, g.Below(b.size()), kExtremes[g.Below(std::size(kExtremes))], g.Below(2) ? 4 : 2);
            break;
        case 3: {  // a piece of another seed spliced in
            const Bytes& other = seeds[g.Below(seeds.size())];
            const size_t from = g.Below(other.size() + 1);
            const size_t n = g.Below(other.size() - from + 1);
            const size_t at = g.Below(b.size() + 1);
            b.insert(b.begin() + static_cast<ptrdiff_t>(at), other.begin() + static_cast<ptrdiff_t>(from),
                     other.begin() + static_cast<ptrdiff_t>(from + n));
            break;
        }
        default:  // a run removed
            if (!b.empty()) {
                const size_t at = g.Below(b.size());
                b.erase(b.begin() + static_cast<ptrdiff_t>(at),
                        b.begin() + static_cast<ptrdiff_t>(at + g.Below(std::min<size_t>(b.size() - at, 64) + 1)));
            }
            break;
        }
    }
    return b;
}

void Feed(const fuzz::Reader& reader, const Bytes& input)
{
    // Kept until the next input, so an input that crashes can be run again by hand.
    std::ofstream(fs::path(testing::TempDir()) / (std::string("yd_fuzz_last_") + reader.name),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    const size_t largest =
        allocation_probe::LargestAllocation([&] { reader.entry(input.data(), input.size()); });
    EXPECT_LT(largest, kLargestAllocation) << "an input of " << input.size() << " bytes";
}

class FuzzCorpus : public ::testing::TestWithParam<fuzz::Reader> {};

TEST_P(FuzzCorpus, SeedsAndTheirMutationsAreReadSafely)
{
    const fuzz::Reader& reader = GetParam();
    const std::vector<Bytes> seeds = Seeds(reader.name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << reader.name;
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << i);
        Feed(reader, seeds[i]);
    }
    Feed(reader, {});
    Generator g{0x5EED0000u + std::string(reader.name).size()};
    for (int i = 0; i < kMutationsPerReader; ++i) {
        SCOPED_TRACE(testing::Message() << "mutation " << i);
        Feed(reader, Mutate(seeds, g));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpus, ::testing::ValuesIn(fuzz::kReaders),
                         [](const testing::TestParamInfo<fuzz::Reader>& info) {
                             // path_record -> PathRecord
                             std::string name;
                             bool upper = true;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 if (*c == '_') {
                                     upper = true;
                                     continue;
                                 }
                                 name.push_back(upper ? static_cast<char>(*c - 'a' + 'A') : *c);
                                 upper = false;
                             }
                             return name;
                         });

}  // namespace

// World-vertex mapping speed: V_Transform::Apply over a vertex array for a translation
// only (the common case, every other step skipped) and for a full transform, against
// memcpy of the same bytes measured in the same run (the floor of any per-vertex pass).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "scene/transform.h"

namespace {

constexpr int kVertexCount = 4096;

std::vector<V_Vector3> Vertices()
{
    std::mt19937 rng(16);
    std::uniform_int_distribution<Fixed> coordinate(-0x00640000, 0x00640000);  // +-100.0
    std::vector<V_Vector3> v(kVertexCount);
    for (V_Vector3& p : v)
        p = V_Vector3{coordinate(rng), coordinate(rng), coordinate(rng)};
    return v;
}

void BM_MemcpyBaseline(benchmark::State& state)
{
    const std::vector<V_Vector3> model = Vertices();
    std::vector<V_Vector3> world(model.size());
    for (auto _ : state) {
        std::memcpy(world.data(), model.data(), model.size() * sizeof(V_Vector3));
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_MemcpyBaseline);

void MapAll(benchmark::State& state, const V_Transform& t)
{
    const std::vector<V_Vector3> model = Vertices();
    std::vector<V_Vector3> world(model.size());
    for (auto _ : state) {
        for (size_t i = 0; i < model.size(); ++i)
            world[i] = t.Apply(model[i]);
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}

void BM_ApplyTranslationOnly(benchmark::State& state)
{
    V_Transform t;
    t.Init();
    t.SetPosition(V_Vector3{0x10000, -0x20000, 0x8000});
    MapAll(state, t);
}
BENCHMARK(BM_ApplyTranslationOnly);

void BM_ApplyFullTransform(benchmark::State& state)
{
    V_Transform t;
    t.Init();
    t.SetPosition(V_Vector3{0x10000, -0x20000, 0x8000});
    t.SetAngles(V_Vector3{0x4000, -0x2000, 0x12000});
    t.SetShear(V_Vector3{0x1000, 0, -0x800});
    t.SetScale(V_Vector3{0x20000, 0x8000, 0x18000});
    MapAll(state, t);
}
BENCHMARK(BM_ApplyFullTransform);

}  // namespace

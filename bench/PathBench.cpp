/*
 * Times two path operations: building a Path_c from a long text full of spaces and punctuation,
 * and joining two paths and then taking the parent. DoNotOptimize keeps the results from being
 * discarded.
 */
#include "foundation/Path.h"

#include <benchmark/benchmark.h>

// File lists build a path for every entry of a folder.
static void PathFromText(benchmark::State& state)
{
    const Qua::String_c text("/Library/Application Support/Quarvel/mirandel/Factory Bank/Pad: Slow|Wide?.fxp");
    for (auto _ : state) {
        Tool::Disk::Path_c p(text);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(PathFromText);

static void PathJoinAndParent(benchmark::State& state)
{
    const Tool::Disk::Path_c lib("/Library/Quarvel/mirandel");
    const Tool::Disk::Path_c leaf("Bank/Preset.fxp");
    for (auto _ : state) {
        Tool::Disk::Path_c p = lib / leaf;
        benchmark::DoNotOptimize(p.getParent());
    }
}
BENCHMARK(PathJoinAndParent);

// Formatting a million numbers with the pattern "#,##0.##" against the C
// library's "%.2f" on the same numbers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rtl/Format.h"

namespace {

const std::vector<double>& Inputs() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        v.reserve(1000000);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 1000000; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Amounts from -10,000,000 to 10,000,000 with up to four decimals.
            int64_t raw = static_cast<int64_t>(state >> 20) % 200000000000ll - 100000000000ll;
            v.push_back(static_cast<double>(raw) / 10000.0);
        }
        return v;
    }();
    return values;
}

void BM_FormatFloatPattern(benchmark::State& state) {
    const auto& values = Inputs();
    const TFormatSettings settings = TFormatSettings::Invariant();
    size_t bytes = 0;
    for (auto _ : state) {
        for (double v : values) {
            std::string s = FormatFloat("#,##0.##", v, settings);
            bytes += s.size();
            benchmark::DoNotOptimize(s);
        }
    }
    state.counters["bytes/run"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_SnprintfFixed(benchmark::State& state) {
    const auto& values = Inputs();
    size_t bytes = 0;
    for (auto _ : state) {
        for (double v : values) {
            char buf[64];
            int n = std::snprintf(buf, sizeof buf, "%.2f", v);
            std::string s(buf, static_cast<size_t>(n));
            bytes += s.size();
            benchmark::DoNotOptimize(s);
        }
    }
    state.counters["bytes/run"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

}  // namespace

BENCHMARK(BM_FormatFloatPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfFixed)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

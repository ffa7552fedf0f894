// Reading a settings section of 8,000 keys: its values (ReadSectionValues)
// against its key names alone (ReadSection), which read the file once; the
// ratio of the two shows whether the values still cost a reading per key.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "classes/Classes.h"

namespace {

constexpr int kKeys = 8000;

// One file for the whole run, removed at exit.
const std::string& SettingsFile() {
    static const std::string file = [] {
        std::string dir =
            (std::filesystem::temp_directory_path() / "quillon-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        const std::string f = dir + "/Textos.ini";
        std::ofstream out(f, std::ios::binary);
        out << "[Antes]\r\nA=1\r\n[Grande]\r\n";
        for (int i = 0; i < kKeys; ++i) out << "Clave" << i << "=valor " << i << "\r\n";
        out << "[Despues]\r\nZ=1\r\n";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(SettingsFile()).parent_path(), ec);
        });
        return f;
    }();
    return file;
}

using TSectionRead = void (TIniFile::*)(std::string_view, TStringList&) const;

void ReadRepeatedly(benchmark::State& state, TSectionRead read) {
    const TIniFile ini(SettingsFile());
    TStringList l;
    for (auto _ : state) {
        (ini.*read)("Grande", l);
        benchmark::DoNotOptimize(l.Count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_ReadSectionKeys(benchmark::State& state) { ReadRepeatedly(state, &TIniFile::ReadSection); }
void BM_ReadSectionValues(benchmark::State& state) {
    ReadRepeatedly(state, &TIniFile::ReadSectionValues);
}

}  // namespace

BENCHMARK(BM_ReadSectionKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSectionValues)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

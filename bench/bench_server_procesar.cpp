// "Procesar" over a voucher of 100,000 entries: one connection, eight
// connections in eight threads (each its own range), and a plain query that
// reads the same rows, in one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SolicitudProcesar.h"
#include "rtl/DateTime.h"
#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/ProcesoContable.h"
#include "server/SentenciaSql.h"

namespace {

constexpr int kEntradas = 100000;
constexpr int kConexiones = 8;

struct TBanco {
    std::string Carpeta;
    std::string Ruta;
    double Fecha = EncodeDate(2026, 8, 31);
    std::vector<std::unique_ptr<servidor::TBaseDatos>> Conexiones;

    TBanco() {
        Carpeta = (std::filesystem::temp_directory_path() / ("bench-procesar-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(Carpeta);
        Ruta = Carpeta + "/bench.db";
        for (int i = 0; i < kConexiones; ++i) Conexiones.push_back(std::make_unique<servidor::TBaseDatos>(Ruta));
        servidor::InsertarMovimientosSinteticos(Conexiones[0]->Handle(), 220, Fecha, kEntradas);
    }
    ~TBanco() {
        Conexiones.clear();
        std::error_code ec;
        std::filesystem::remove_all(Carpeta, ec);
    }

    Variant Solicitud(int Hilo, int64_t Desde, int64_t Hasta) const {
        return banco::SolicitudProcesar(Fecha, kEntradas, Hilo, Desde, Hasta);
    }
    std::vector<Variant> Rangos() const { return banco::SolicitudesPorRangos(Fecha, kEntradas, kConexiones); }
};

TBanco& Banco() {
    static TBanco banco;
    return banco;
}

int64_t Correr(sqlite3* db, const Variant& In) { return banco::CorrerProcesar(db, In); }

// The voucher's rows read with the voucher query, every column.
void BM_ConsultaSqlite(benchmark::State& state) {
    TBanco& b = Banco();
    servidor::TSentencia s(b.Conexiones[0]->Handle(), servidor::SqlMovimientosComprobante);
    for (auto _ : state) {
        s.Bind(1, b.Fecha);
        int64_t bytes = 0;
        while (s.Paso()) {
            for (int c = 0; c < 15; ++c) {
                if (sqlite3_column_type(s.Handle(), c) == SQLITE_TEXT) bytes += static_cast<int64_t>(s.Texto(c).size());
                else bytes += static_cast<int64_t>(s.Real(c));
            }
        }
        s.Reiniciar();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

void BM_ProcesarUnaConexion(benchmark::State& state) {
    TBanco& b = Banco();
    const Variant in = b.Solicitud(1, 1, kEntradas);
    for (auto _ : state) benchmark::DoNotOptimize(Correr(b.Conexiones[0]->Handle(), in));
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

void BM_ProcesarOchoConexiones(benchmark::State& state) {
    TBanco& b = Banco();
    const std::vector<Variant> solicitudes = b.Rangos();
    for (auto _ : state) {
        std::vector<std::thread> hilos;
        for (int i = 0; i < kConexiones; ++i) {
            hilos.emplace_back([&b, &solicitudes, i] {
                benchmark::DoNotOptimize(Correr(b.Conexiones[static_cast<size_t>(i)]->Handle(),
                                                solicitudes[static_cast<size_t>(i)]));
            });
        }
        for (std::thread& h : hilos) h.join();
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

// The eight ranges one after the other on one connection: with each range's
// work proportional to its size this costs what the whole voucher costs.
void BM_ProcesarOchoRangosEnSerie(benchmark::State& state) {
    TBanco& b = Banco();
    const std::vector<Variant> solicitudes = b.Rangos();
    for (auto _ : state) {
        for (const Variant& in : solicitudes) benchmark::DoNotOptimize(Correr(b.Conexiones[0]->Handle(), in));
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

BENCHMARK(BM_ConsultaSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarUnaConexion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarOchoConexiones)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarOchoRangosEnSerie)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// "Procesar" over a voucher of 100,000 entries: one connection, eight
// connections in eight threads (each its own range, with the ratio to one
// connection as a counter), and a plain query that reads the same rows, in
// one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <barrier>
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
        Carpeta = (std::filesystem::temp_directory_path() /
                   ("bench-procesar-" + std::to_string(getpid())))
                      .string();
        std::filesystem::create_directories(Carpeta);
        Ruta = Carpeta + "/bench.db";
        for (int i = 0; i < kConexiones; ++i)
            Conexiones.push_back(std::make_unique<servidor::TBaseDatos>(Ruta));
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
    std::vector<Variant> Rangos() const {
        return banco::SolicitudesPorRangos(Fecha, kEntradas, kConexiones);
    }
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
                if (sqlite3_column_type(s.Handle(), c) == SQLITE_TEXT)
                    bytes += static_cast<int64_t>(s.Texto(c).size());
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

// The eight ranges in eight threads, each on its own connection.
void OchoConexiones(TBanco& b, const std::vector<Variant>& Solicitudes) {
    std::vector<std::thread> hilos;
    for (int i = 0; i < kConexiones; ++i) {
        hilos.emplace_back([&b, &Solicitudes, i] {
            benchmark::DoNotOptimize(Correr(b.Conexiones[static_cast<size_t>(i)]->Handle(),
                                            Solicitudes[static_cast<size_t>(i)]));
        });
    }
    for (std::thread& h : hilos) h.join();
}

// Whether the texts of the ranges, each on its own connection, joined in
// order, are the text of the whole voucher on one connection.
bool RangosFormanElTexto(const TBanco& b, const std::vector<Variant>& Solicitudes) {
    std::string unido;
    for (int i = 0; i < kConexiones; ++i)
        unido += banco::TextoProcesar(b.Conexiones[static_cast<size_t>(i)]->Handle(),
                                      Solicitudes[static_cast<size_t>(i)]);
    return unido == banco::TextoProcesar(b.Conexiones[0]->Handle(), b.Solicitud(1, 1, kEntradas));
}

// A job of the processor alone, of about the size of a worker's range: what
// eight threads can gain on this machine at this moment, without the database.
uint64_t TrabajoCpu(uint64_t Semilla) {
    uint64_t x = Semilla;
    for (int i = 0; i < 2'000'000; ++i) {
        x += 0x9e3779b97f4a7c15ULL;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        x ^= z ^ (z >> 31);
    }
    return x;
}

template <class F>
double Milisegundos(F&& Trabajo) {
    const auto t0 = std::chrono::steady_clock::now();
    Trabajo();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The machine is shared: after each timed run of eight connections, outside
// the timing, the whole voucher on one connection and the processor's job in
// one thread and in eight, so that the same load weighs on each. The counters
// are the ratios of their summed times: "veces" one connection's time over
// eight's, "veces_cpu" the same for the processor's job. The joined texts of
// the eight ranges are first checked against one connection's.
void BM_ProcesarOchoConexiones(benchmark::State& state) {
    TBanco& b = Banco();
    const std::vector<Variant> solicitudes = b.Rangos();
    if (!RangosFormanElTexto(b, solicitudes)) {
        state.SkipWithError("los rangos no forman el texto de una conexión");
        return;
    }
    const Variant todo = b.Solicitud(1, 1, kEntradas);
    double una = 0, ocho = 0, cpuUna = 0, cpuOcho = 0;
    for (auto _ : state) {
        ocho += Milisegundos([&] { OchoConexiones(b, solicitudes); });
        state.PauseTiming();
        una += Milisegundos(
            [&] { benchmark::DoNotOptimize(Correr(b.Conexiones[0]->Handle(), todo)); });
        cpuUna += Milisegundos([] {
            for (int i = 0; i < kConexiones; ++i)
                benchmark::DoNotOptimize(TrabajoCpu(static_cast<uint64_t>(i)));
        });
        cpuOcho += Milisegundos([] {
            std::vector<std::thread> hilos;
            for (int i = 0; i < kConexiones; ++i)
                hilos.emplace_back(
                    [i] { benchmark::DoNotOptimize(TrabajoCpu(static_cast<uint64_t>(i))); });
            for (std::thread& h : hilos) h.join();
        });
        state.ResumeTiming();
    }
    state.counters["veces"] = una / ocho;
    state.counters["veces_cpu"] = cpuUna / cpuOcho;
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

// The same eight ranges on eight threads that live across the iterations and
// start a range together at each one, one iteration straight after another;
// then as many runs of the whole voucher on one connection, also one straight
// after another. "veces" is the ratio of the two sums. On a virtual machine a
// processor left idle for some milliseconds is given back to its host, and
// the thread that wakes on it may run slower for the whole of its range: here
// no processor idles between rounds, so the ratio shows what the process
// itself gains with eight connections.
void BM_ProcesarOchoConexionesSinPausa(benchmark::State& state) {
    TBanco& b = Banco();
    const std::vector<Variant> solicitudes = b.Rangos();
    if (!RangosFormanElTexto(b, solicitudes)) {
        state.SkipWithError("los rangos no forman el texto de una conexión");
        return;
    }
    std::barrier inicio(kConexiones + 1), fin(kConexiones + 1);
    bool seguir = true;
    std::vector<std::thread> hilos;
    for (int i = 0; i < kConexiones; ++i) {
        hilos.emplace_back([&, i] {
            for (;;) {
                inicio.arrive_and_wait();
                if (!seguir) return;
                benchmark::DoNotOptimize(Correr(b.Conexiones[static_cast<size_t>(i)]->Handle(),
                                                solicitudes[static_cast<size_t>(i)]));
                fin.arrive_and_wait();
            }
        });
    }
    double ocho = 0;
    for (auto _ : state) {
        ocho += Milisegundos([&] {
            inicio.arrive_and_wait();
            fin.arrive_and_wait();
        });
    }
    seguir = false;
    inicio.arrive_and_wait();
    for (std::thread& h : hilos) h.join();
    const Variant todo = b.Solicitud(1, 1, kEntradas);
    double una = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(state.iterations()); ++i)
        una += Milisegundos(
            [&] { benchmark::DoNotOptimize(Correr(b.Conexiones[0]->Handle(), todo)); });
    state.counters["veces"] = una / ocho;
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

// The eight ranges one after the other on one connection: with each range's
// work proportional to its size this costs what the whole voucher costs.
void BM_ProcesarOchoRangosEnSerie(benchmark::State& state) {
    TBanco& b = Banco();
    const std::vector<Variant> solicitudes = b.Rangos();
    for (auto _ : state) {
        for (const Variant& in : solicitudes)
            benchmark::DoNotOptimize(Correr(b.Conexiones[0]->Handle(), in));
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

BENCHMARK(BM_ConsultaSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarUnaConexion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarOchoConexiones)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarOchoConexionesSinPausa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarOchoRangosEnSerie)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

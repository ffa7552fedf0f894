// Logins at the real cost of the password hashes: a good one, a wrong
// password and an unknown user, in one run. The baseline is the wrong
// password; an unknown user must cost about as much (ratio near 1), so that
// the time of a refusal does not tell which users exist.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/Usuarios.h"

namespace {

struct TBanco {
    std::string Carpeta;
    std::unique_ptr<servidor::TBaseDatos> Base;

    TBanco() {
        Carpeta =
            (std::filesystem::temp_directory_path() / ("bench-login-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(Carpeta);
        Base = std::make_unique<servidor::TBaseDatos>(Carpeta + "/bench.db");
    }
    ~TBanco() {
        Base.reset();
        std::error_code ec;
        std::filesystem::remove_all(Carpeta, ec);
    }
};

TBanco& Banco() {
    static TBanco banco;
    return banco;
}

Variant Login(const std::string& Usuario, const std::string& Clave) {
    return Variant::ArrayOf({Variant("QUILLON"), Variant(Usuario), Variant(Clave), Variant("A"),
                             Variant(int32_t{22002}), Variant("XTolvex"), Variant("127.0.0.1"),
                             Variant("DCOM"), Variant("N")});
}

int Entrar(const Variant& Datos) {
    servidor::TSesionServidor sesion;
    std::string error;
    return servidor::IniciarSesion(Banco().Base->Handle(), sesion, Datos, error);
}

void BM_LoginCorrecto(benchmark::State& state) {
    const Variant datos = Login("ADMIN", servidor::ClaveDemo());
    for (auto _ : state) benchmark::DoNotOptimize(Entrar(datos));
}

// The lock after repeated failures is lifted, outside the timing, by a good
// login every few attempts.
void BM_LoginClaveErrada(benchmark::State& state) {
    const Variant mala = Login("NOMINA", "no-es-la-clave");
    const Variant buena = Login("NOMINA", servidor::ClaveDemo());
    Entrar(buena);  // the failures of an earlier run of this loop are forgotten
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Entrar(mala));
        if (++n % (servidor::TControlIntentos::kFallosPermitidos - 1) == 0) {
            state.PauseTiming();
            Entrar(buena);
            state.ResumeTiming();
        }
    }
}

void BM_LoginUsuarioDesconocido(benchmark::State& state) {
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Entrar(Login("NADIE" + std::to_string(++n), "x")));
}

// Arg good logins at once, each in its own thread on its own connection, as
// the workers of a run log in when their launches overlap. The counter
// "ms_por_login" is the mean time one login takes, from its start to its
// end; against Arg 1 it shows what the logins cost one another.
void BM_LoginsSimultaneos(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TBanco& b = Banco();
    std::vector<std::unique_ptr<servidor::TBaseDatos>> conexiones;
    for (int i = 0; i < n; ++i)
        conexiones.push_back(std::make_unique<servidor::TBaseDatos>(b.Base->Ruta()));
    const Variant datos = Login("ADMIN", servidor::ClaveDemo());
    std::vector<double> ms(static_cast<size_t>(n), 0.0);
    for (auto _ : state) {
        std::vector<std::thread> hilos;
        for (int i = 0; i < n; ++i) {
            hilos.emplace_back([&, i] {
                const auto t0 = std::chrono::steady_clock::now();
                servidor::TSesionServidor sesion;
                std::string error;
                if (servidor::IniciarSesion(conexiones[static_cast<size_t>(i)]->Handle(), sesion,
                                            datos, error) != 0)
                    std::abort();
                ms[static_cast<size_t>(i)] +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
            });
        }
        for (std::thread& h : hilos) h.join();
    }
    double total = 0;
    for (double m : ms) total += m;
    state.counters["ms_por_login"] =
        total / static_cast<double>(n) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_LoginsSimultaneos)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_LoginClaveErrada)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoginUsuarioDesconocido)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoginCorrecto)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();

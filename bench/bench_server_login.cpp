// Logins at the real cost of the password hashes: a good one, a wrong
// password and an unknown user, in one run. The baseline is the wrong
// password; an unknown user must cost about as much (ratio near 1), so that
// the time of a refusal does not tell which users exist.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/Usuarios.h"

namespace {

struct TBanco {
    std::string Carpeta;
    std::unique_ptr<servidor::TBaseDatos> Base;

    TBanco() {
        Carpeta = (std::filesystem::temp_directory_path() / ("bench-login-" + std::to_string(getpid()))).string();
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
                             Variant(int32_t{22002}), Variant("XTolvex"), Variant("127.0.0.1"), Variant("DCOM"),
                             Variant("N")});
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
    for (auto _ : state) benchmark::DoNotOptimize(Entrar(Login("NADIE" + std::to_string(++n), "x")));
}

}  // namespace

BENCHMARK(BM_LoginClaveErrada)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoginUsuarioDesconocido)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoginCorrecto)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();

// The stand-in server's answer to the request the local composer makes for
// every entry (the employee of one record, "DtsPBiEmple"), on a connection
// that keeps its statements as a server instance does; and the packet of
// that answer alone, written by a writer made for it and by one kept from
// packet to packet.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/DataPacket.h"
#include "server/BaseDatos.h"
#include "server/CacheSentencias.h"
#include "server/Esquema.h"
#include "server/Proveedores.h"
#include "server/SentenciaSql.h"

namespace {

struct TBanco {
    std::string Carpeta;
    std::unique_ptr<servidor::TBaseDatos> Base;
    std::unique_ptr<servidor::TCacheSentencias> Cache;
    std::string_view Sql = servidor::SentenciaDeProveedor("DtsPBiEmple");
    TProviderRequest Solicitud;

    TBanco() {
        Carpeta = (std::filesystem::temp_directory_path() /
                   ("bench-proveedores-" + std::to_string(getpid())))
                      .string();
        std::filesystem::create_directories(Carpeta);
        Base = std::make_unique<servidor::TBaseDatos>(Carpeta + "/bench.db");
        Cache = std::make_unique<servidor::TCacheSentencias>(Base->Handle());
        // As the plug-in asks: the company as a small integer, the employee
        // as a float.
        const int16_t empresa = servidor::EmpresaDemoFormatoB;
        servidor::TSentencia s(Base->Handle(),
                               "SELECT MIN(COD_EMPL) FROM BI_EMPLE WHERE COD_EMPR = ?1");
        s.Bind(1, static_cast<int64_t>(empresa));
        s.Paso();
        Solicitud.Params = {{"P_COD_EMPR", Variant(empresa)}, {"P_COD_EMPL", Variant(s.Real(0))}};
    }
    ~TBanco() {
        Cache.reset();
        Base.reset();
        std::error_code ec;
        std::filesystem::remove_all(Carpeta, ec);
    }
    // As a server instance answers it: the provider's statement looked up
    // once, when the provider was registered.
    std::string Atender() {
        return servidor::EjecutarProveedor(Base->Handle(), Sql, Solicitud, Cache.get());
    }
};

TBanco& Banco() {
    static TBanco banco;
    return banco;
}

void BM_ProveedorEmpleado(benchmark::State& state) {
    TBanco& b = Banco();
    for (auto _ : state) benchmark::DoNotOptimize(b.Atender().size());
}

// Arg 0: a writer made for each packet (WriteDataPacket); arg 1: one kept.
void BM_PaqueteEmpleado(benchmark::State& state) {
    TBanco& b = Banco();
    TFieldDefs defs;
    TRecordStore filas;
    ReadDataPacket(b.Atender(), defs, filas);
    if (filas.Order.size() != 1) {
        state.SkipWithError("sin el empleado");
        return;
    }
    const TDataPacketWriter escritor(defs);
    if (state.range(0) == 0) {
        for (auto _ : state) benchmark::DoNotOptimize(WriteDataPacket(defs, filas, filas.Order));
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(escritor.Write(filas, filas.Order));
    }
}

}  // namespace

BENCHMARK(BM_ProveedorEmpleado);
BENCHMARK(BM_PaqueteEmpleado)->Arg(0)->Arg(1);

BENCHMARK_MAIN();

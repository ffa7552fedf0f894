// The plug-in on a voucher of 100,000 entries, in one run: the local composer
// of the flat file against a plain loop that writes the same bytes, and a
// whole run as the host drives it (load, query, run, save) with one worker,
// the same with eight workers up to the completion (which saves no file with
// more than one), against "Procesar" alone on the same entries. The pauses of the
// run (after each worker's launch, in the status refresh) are left out of the
// figures: the message loop's clock counts them instead of waiting, and the
// counter "pausas_ms" shows what was left out per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "SolicitudProcesar.h"
#include "data/DataPacket.h"
#include "framework/uTmqProcesoClient.h"
#include "general/UGnLibre.h"
#include "host/Ugnproce.h"
#include "plugin/CTolvex.h"
#include "plugin/DTolvex.h"
#include "plugin/UFmtFech.h"
#include "plugin/UTolvex.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"
#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/Proveedores.h"
#include "server/Registro.h"
#include "server/SentenciaSql.h"
#include "server/Usuarios.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

namespace {

constexpr int kEntradas = 100000;
const TDateTime kFecha = EncodeDate(2026, 9, 30);

// Time runs as the system's, plus the pauses, which return at once.
class TRelojSinPausas : public TMessageClock {
public:
    int64_t Now() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() +
               FPausas.load();
    }
    void Sleep(int64_t Milliseconds) override {
        FPausas.fetch_add(Milliseconds < 0 ? 0 : Milliseconds);
    }
    int64_t Pausas() const { return FPausas.load(); }

private:
    std::atomic<int64_t> FPausas{0};
};

std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }

// A home and a server database of their own, the server registered, a host
// session on company 220 and the voucher's entries; dialogs answered as the
// host answers them: the save dialog with the bench's file.
struct TEntorno {
    std::string Carpeta;
    std::string Archivo;  // the flat file, without ".txt"
    std::shared_ptr<TRelojSinPausas> Reloj = std::make_shared<TRelojSinPausas>();

    TEntorno() {
        Carpeta =
            (std::filesystem::temp_directory_path() / ("bench-corrida-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(Carpeta + "/data");
        setenv("HOME", Carpeta.c_str(), 1);
        setenv("XDG_DATA_HOME", (Carpeta + "/data").c_str(), 1);
        setenv("QUILLON_ROOT", Carpeta.c_str(), 1);
        setenv("QUILLON_SERVER_DB", (Carpeta + "/servidor.db").c_str(), 1);
        Archivo = Carpeta + "/plano";
        SetFormatSettings(TFormatSettings::SpanishColombia());
        Application().SetMainThread();
        servidor::RegistrarServidor();
        {
            servidor::TBaseDatos bd;
            servidor::InsertarMovimientosSinteticos(bd.Handle(), 220, kFecha, kEntradas);
        }
        THostSession s;
        s.CodiUsua = "ADMIN";
        s.CodiEmpr = "220";
        s.SessionID = 7300;
        s.PassUsua = servidor::ClaveDemo();
        s.TipoUsuario = "A";
        s.DirIP = "127.0.0.1";
        s.LimiteHilos = 20;
        s.Empresas = {{220, "Empresa B", "800.2", "Colombia", ""}};
        HostSession() = s;
        Dialogs().SetHandler([this](const TDialogRecord& d, TDialogAnswer& r) {
            if (d.Kind == dkSaveDialog) {
                r = TDialogAnswer::Confirm(Archivo);
                return true;
            }
            if (d.Kind == dkMessageBox || d.Kind == dkMessageDlg || d.Kind == dkShowMessage) {
                r = TDialogAnswer::Button(d.Kind == dkMessageBox ? IDOK : mrOk);
                return true;
            }
            return false;
        });
        SetMessageClock(Reloj);
    }
    ~TEntorno() {
        SetMessageClock(nullptr);
        Dialogs().SetHandler(nullptr);
        servidor::RetirarServidor();
        std::error_code ec;
        std::filesystem::remove_all(Carpeta, ec);
    }

    // The plug-in library's load entry, as the host calls it.
    static void Cargar() {
        const std::u16string protocolo = U("DCOM"), alias = U("QUILLON"), srv = U("localhost"),
                             usu = U("ADMIN"), pas = U(servidor::ClaveDemo()), emp = U("220"),
                             version = U("7.1;2026-03-01");
        XOpLoadDllW(0, protocolo.c_str(), alias.c_str(), srv.c_str(), usu.c_str(), pas.c_str(),
                    emp.c_str(), nullptr, version.c_str());
        if (!FrmTolvex || !DtmTolvex) throw Exception("La carga del programa no dejó su ventana.");
    }

    // The user types the voucher date and asks for the entries.
    static void Consultar() {
        FrmTolvex->EdtFecComp->SetText(FormatDateTime("dd/mm/yyyy", kFecha));
        FrmTolvex->XYDBQbe1->Click();
        if (DtmTolvex->QryTolvex->RecordCount() != kEntradas)
            throw Exception("La consulta no trajo el comprobante.");
    }

    std::string Texto() const { return ReadFileBytes(Archivo + ".txt"); }
};

TEntorno& Entorno() {
    static TEntorno entorno;
    return entorno;
}

// ---------------------------------------------------------------- the local composer

// Arg 1: as the run goes, the data module looking up each entry's employee on
// the server as the composer moves (one request per entry); arg 0: the same
// file with that lookup switched off, which leaves the composer's own work.
// With arg 1 each timed run is followed, outside the timing, by one without
// the lookup: the counter "us_por_consulta" is the difference per entry, the
// cost of one request, in microseconds.
void BM_ComponedorLocal(benchmark::State& state) {
    TEntorno& e = Entorno();
    TEntorno::Cargar();
    TEntorno::Consultar();
    gInFormat = 3;
    gInForAno = 4;
    gInForMes = 1;
    gInForDia = 1;
    gStSepara = "/";
    FrmTolvex->SvdGrabar->SetFileName(e.Archivo);
    const auto consulta = DtmTolvex->QryTolvex->OnCalcFields;
    const bool conConsulta = state.range(0) != 0;
    if (!conConsulta) DtmTolvex->QryTolvex->OnCalcFields = nullptr;
    using Reloj = std::chrono::steady_clock;
    double con = 0, sin = 0;
    for (auto _ : state) {
        const auto t0 = Reloj::now();
        DtmTolvex->procesar();
        con += std::chrono::duration<double, std::micro>(Reloj::now() - t0).count();
        if (!conConsulta) continue;
        state.PauseTiming();
        DtmTolvex->QryTolvex->OnCalcFields = nullptr;
        const auto t1 = Reloj::now();
        DtmTolvex->procesar();
        sin += std::chrono::duration<double, std::micro>(Reloj::now() - t1).count();
        DtmTolvex->QryTolvex->OnCalcFields = consulta;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(e.Texto().size());
    if (conConsulta)
        state.counters["us_por_consulta"] =
            (con - sin) / static_cast<double>(state.iterations() * kEntradas);
    XOpUnLoadDll();
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

// One lookup of the employee alone, over and over on the first entry. Arg 0:
// the server's database as the plug-in finds it, written by nobody since the
// server opened it; arg 1: after another connection has written to it once.
// Until a write reaches the database's WAL, the database engine asks for the
// file's size at every read transaction.
void BM_ConsultaEmpleado(benchmark::State& state) {
    Entorno();
    TEntorno::Cargar();
    TEntorno::Consultar();
    if (state.range(0) != 0) {
        servidor::TBaseDatos bd;
        // A row put and taken away: a write whose pages change and that leaves
        // the employees as they were.
        servidor::EjecutarSql(bd.Handle(),
                              "BEGIN; INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL) VALUES (-1, -1);"
                              " DELETE FROM BI_EMPLE WHERE COD_EMPR = -1; COMMIT");
    }
    for (auto _ : state) DtmTolvex->QryTolvexCalcFields(DtmTolvex->QryTolvex);
    XOpUnLoadDll();
}

// The composer's bytes, line by line, written with the C library alone.
void BM_EscrituraSimple(benchmark::State& state) {
    TEntorno& e = Entorno();
    // The composer's benchmark, run before this one, leaves the file.
    const std::string texto =
        std::filesystem::exists(e.Archivo + ".txt") ? e.Texto() : std::string();
    if (texto.empty()) {
        state.SkipWithError("sin el archivo del componedor");
        return;
    }
    std::vector<std::string> lineas;
    for (size_t pos = 0; pos < texto.size();) {
        const size_t fin = texto.find("\r\n", pos);
        const size_t corte = fin == std::string::npos ? texto.size() : fin + 2;
        lineas.push_back(texto.substr(pos, corte - pos));
        pos = corte;
    }
    const std::string ruta = e.Archivo + "-simple.txt";
    for (auto _ : state) {
        std::FILE* f = std::fopen(ruta.c_str(), "wb");
        for (const std::string& l : lineas) std::fwrite(l.data(), 1, l.size(), f);
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

// ---------------------------------------------------------------- the floors of a whole run

// Milliseconds of one call, the median of three.
template <class F>
double MedianaMs(F&& f) {
    double ms[3];
    for (double& m : ms) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        m = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
    }
    std::sort(ms, ms + 3);
    return ms[1];
}

// What a one-worker run cannot do without, each part alone on the same
// entries: the server's SQL of the voucher's query, writing and reading its
// packet, one login's password check, "Procesar" on one connection, and
// writing the flat file's bytes as the plug-in saves it (write, fsync and
// rename through the run time's file replacement). They are measured after
// every run, so that runs and floors meet the same load on the machine.
struct TSuelos {
    double Sql = 0, EscrituraPaquete = 0, LecturaPaquete = 0, Login = 0, Procesar = 0, Archivo = 0;
    double Total() const {
        return Sql + EscrituraPaquete + LecturaPaquete + Login + Procesar + Archivo;
    }
};

// One measure of each floor, added to S.
void SumarSuelos(TEntorno& e, TSuelos& s) {
    servidor::TBaseDatos bd;
    s.Sql += MedianaMs([&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bd.Handle(), servidor::SqlMovimientosComprobante, -1, &st, nullptr);
        sqlite3_bind_double(st, 1, kFecha);
        int64_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += sqlite3_column_bytes(st, c);
                else benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
    });
    TProviderRequest pedido;
    pedido.Params.push_back(TRemoteParam{"PDTFEC_PROC", Variant::FromDate(kFecha)});
    const std::string paquete = servidor::AtenderProveedor(bd.Handle(), "DtsPTolvex", pedido);
    TFieldDefs defs;
    TRecordStore filas;
    s.LecturaPaquete += MedianaMs([&] { ReadDataPacket(paquete, defs, filas); });
    s.EscrituraPaquete += MedianaMs(
        [&] { benchmark::DoNotOptimize(WriteDataPacket(defs, filas, filas.Order).size()); });
    const std::string hash = servidor::HashClave(servidor::ClaveDemo());
    s.Login += MedianaMs(
        [&] { benchmark::DoNotOptimize(servidor::ClaveValida(hash, servidor::ClaveDemo())); });
    const Variant solicitud = banco::SolicitudesPorRangos(kFecha, kEntradas, 1)[0];
    s.Procesar +=
        MedianaMs([&] { benchmark::DoNotOptimize(banco::CorrerProcesar(bd.Handle(), solicitud)); });
    const std::string texto = e.Texto();
    const std::string ruta = e.Archivo + "-suelo.txt";
    s.Archivo += MedianaMs([&] {
        TFileReplacement f(ruta);
        f.Write(texto);
        f.Commit();
    });
}

// The floors as counters, per iteration (ms), and the runs' summed time
// against theirs.
void ContarSuelos(benchmark::State& state, const TSuelos& Sumas, double CorridasMs) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["suelo_sql_ms"] = Sumas.Sql / n;
    state.counters["suelo_escribe_paquete_ms"] = Sumas.EscrituraPaquete / n;
    state.counters["suelo_lee_paquete_ms"] = Sumas.LecturaPaquete / n;
    state.counters["suelo_login_ms"] = Sumas.Login / n;
    state.counters["suelo_procesar_ms"] = Sumas.Procesar / n;
    state.counters["suelo_archivo_ms"] = Sumas.Archivo / n;
    state.counters["suelos_ms"] = Sumas.Total() / n;
    state.counters["razon_vs_suelos"] = CorridasMs / Sumas.Total();
}

// ---------------------------------------------------------------- a whole run

// Load, query, run with Hilos workers (and the completion), unload; the time
// of each phase summed into Fases. The run's error messages, if any.
std::string Corrida(int Hilos, double (&Fases)[4]) {
    using Reloj = std::chrono::steady_clock;
    const auto t0 = Reloj::now();
    TEntorno::Cargar();
    const auto t1 = Reloj::now();
    TEntorno::Consultar();
    const auto t2 = Reloj::now();
    FrmTolvex->gMqProceso->SetNumeroHilos(Hilos);
    Dialogs().ClearShown();
    FrmTolvex->BitBtnAcepta->Click();
    const auto t3 = Reloj::now();
    std::string errores;
    for (const TDialogRecord& d : Dialogs().Shown())
        if (d.Icon == diError) errores += d.Text + "; ";
    XOpUnLoadDll();
    const auto t4 = Reloj::now();
    const Reloj::time_point t[] = {t0, t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i)
        Fases[i] += std::chrono::duration<double, std::milli>(t[i + 1] - t[i]).count();
    return errores;
}

// Runs with Hilos workers, each timed from a state without the flat file;
// after each, outside the timing, Revisar tells what is wrong with what the
// run left (the file's bytes, or nothing when it wrote none), "" when right.
// The phases and the pauses left out go into counters.
template <class F>
void Corridas(benchmark::State& state, int Hilos, F&& Revisar) {
    TEntorno& e = Entorno();
    const std::string archivo = e.Archivo + ".txt";
    const int64_t pausasAntes = e.Reloj->Pausas();
    double fases[4] = {0, 0, 0, 0};
    TSuelos suelos;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(archivo);
        state.ResumeTiming();
        const std::string errores = Corrida(Hilos, fases);
        state.PauseTiming();
        const std::optional<std::string> texto =
            std::filesystem::exists(archivo) ? std::optional<std::string>(e.Texto()) : std::nullopt;
        const std::string mal = errores.empty() ? Revisar(texto) : "la corrida falló: " + errores;
        if (!mal.empty()) state.SkipWithError(mal.c_str());
        // A one-worker run is set against its floors, measured now.
        else if (Hilos == 1) SumarSuelos(e, suelos);
        state.ResumeTiming();
        if (state.error_occurred()) break;
    }
    const char* nombres[] = {"carga_ms", "consulta_ms", "corrida_ms", "descarga_ms"};
    for (int i = 0; i < 4; ++i)
        state.counters[nombres[i]] = fases[i] / static_cast<double>(state.iterations());
    state.counters["pausas_ms"] = static_cast<double>(e.Reloj->Pausas() - pausasAntes) /
                                  static_cast<double>(state.iterations());
    if (Hilos == 1) ContarSuelos(state, suelos, fases[0] + fases[1] + fases[2] + fases[3]);
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

// One worker: the whole run, through the saved file. Each run must leave the
// file, with the same bytes as the first run's.
void BM_CorridaCompleta(benchmark::State& state) {
    std::string primero;
    Corridas(state, 1, [&primero](const std::optional<std::string>& Texto) -> std::string {
        if (!Texto || Texto->size() < static_cast<size_t>(kEntradas))
            return "la corrida no grabó el archivo plano";
        if (primero.empty()) primero = *Texto;
        return *Texto == primero ? "" : "la corrida grabó otro archivo que la primera";
    });
}

// Eight workers up to the completion. This is no whole run: with more than
// one worker the completion gets no text to save (the client joins the
// workers' text only for one worker), so no file is written and the time
// leaves out the file's writing. Each run must fail nowhere and write no file.
void BM_CorridaOchoHilosSinArchivo(benchmark::State& state) {
    Corridas(state, 8, [](const std::optional<std::string>& Texto) -> std::string {
        return Texto ? "con ocho hilos la corrida grabó un archivo" : "";
    });
    state.SetLabel("sin archivo");
}

// "Procesar" alone on the same entries: one connection, or Hilos connections in threads.
void BM_ProcesarSolo(benchmark::State& state) {
    Entorno();
    const int hilos = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<servidor::TBaseDatos>> conexiones;
    for (int i = 0; i < hilos; ++i) conexiones.push_back(std::make_unique<servidor::TBaseDatos>());
    const std::vector<Variant> solicitudes = banco::SolicitudesPorRangos(kFecha, kEntradas, hilos);
    for (auto _ : state) {
        std::vector<std::thread> trabajos;
        for (int i = 0; i < hilos; ++i) {
            trabajos.emplace_back([&conexiones, &solicitudes, i] {
                const auto n = static_cast<size_t>(i);
                benchmark::DoNotOptimize(
                    banco::CorrerProcesar(conexiones[n]->Handle(), solicitudes[n]));
            });
        }
        for (std::thread& t : trabajos) t.join();
    }
    state.SetItemsProcessed(state.iterations() * kEntradas);
}

BENCHMARK(BM_ComponedorLocal)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsultaEmpleado)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_EscrituraSimple)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorridaCompleta)->MinTime(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorridaOchoHilosSinArchivo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcesarSolo)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Showing the plug-in's main window with 100,000 listed entries on the
// display, against loading the same data packet into a dataset alone. The
// grid reads only the rows it draws, so the window should cost little more
// than the load itself.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "data/DBClient.h"
#include "host/Ugnproce.h"
#include "plugin/CTolvex.h"
#include "plugin/DTolvex.h"
#include "plugin/UTolvex.h"
#include "rtl/Text.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "host/qt/HostMirrors.h"
#include "ui/Gauges.h"
#include "ui/qt/QtDisplay.h"
#include "ui/qt/Widgets.h"

namespace {

constexpr int kRows = 100000;

const std::string& Packet() {
    static const std::string xml = [] {
        TClientDataSet ds(nullptr);
        auto& d = ds.FieldDefs();
        d.Add("TIP_CONT", ftFixedChar, 1);
        d.Add("OBS_ERVA", ftFixedChar, 250);
        d.Add("NRO_DOCU", ftFixedChar, 20);
        d.Add("FEC_PROC", ftDateTime);
        d.Add("COD_CUEN", ftFixedChar, 30);
        d.Add("COD_TREL", ftFixedChar, 30);
        d.Add("CCO_RELA", ftFixedChar, 30);
        d.Add("NAT_TRAN", ftFixedChar, 1);
        d.Add("VAL_TRAN", ftFloat);
        ds.CreateDataSet();
        for (int i = 0; i < kRows; ++i) {
            ds.Append();
            ds.Fields()[0]->SetAsString("N");
            ds.Fields()[1]->SetAsString("NÓMINA QUINCENAL DE EMPLEADOS");
            ds.Fields()[2]->SetAsString(std::to_string(10000000 + i));
            ds.Fields()[3]->SetAsDateTime(46022.0 + (i % 31));
            ds.Fields()[4]->SetAsString("51050601" + std::to_string(i % 97));
            ds.Fields()[5]->SetAsString(std::to_string(79000000 + i * 7));
            ds.Fields()[6]->SetAsString("CC" + std::to_string(100 + i % 40));
            ds.Fields()[7]->SetAsString(i % 2 ? "D" : "C");
            ds.Fields()[8]->SetAsFloat(1234567.89 + i * 0.25);
            ds.Post();
        }
        return ds.XMLData();
    }();
    return xml;
}

void BM_LoadPacketIntoDataSet(benchmark::State& state) {
    const std::string& xml = Packet();
    for (auto _ : state) {
        TClientDataSet ds(nullptr);
        ds.SetXMLData(xml);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

// The main window as the host loads it, on the display.
void Cargar() {
    static bool cargada = false;
    if (cargada) return;
    cargada = true;
    servidor::RegistrarServidor();
    THostSession& s = HostSession();
    s.CodiUsua = "ADMIN";
    s.CodiEmpr = "220";
    s.SessionID = 1;
    s.PassUsua = servidor::ClaveDemo();
    s.Empresas = {{220, "Empresa", "800", "Colombia", ""}};
    const std::u16string p = u"DCOM", a = u"QUILLON", h = u"localhost", u = u"ADMIN",
                         c = Utf8ToUtf16(servidor::ClaveDemo()), e = u"220", v = u"7.1;2026-03-01";
    XOpLoadDllW(0, p.c_str(), a.c_str(), h.c_str(), u.c_str(), c.c_str(), e.c_str(), nullptr,
                v.c_str());
}

void BM_ShowMainWindowWithEntries(benchmark::State& state) {
    const std::string& xml = Packet();
    Cargar();
    TDataSet* q = DtmTolvex->QryTolvex;
    const auto shown0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The same packet into the window's query, then the window shown
        // and its grid drawn.
        DtmTolvex->QryTolvex->SetXMLData(xml);
        FrmTolvex->Show();
        quillonqt::SyncNow();
        auto* grid = qobject_cast<QTableView*>(quillonqt::WidgetOf(FrmTolvex->DBGrid1));
        grid->viewport()->repaint();
        benchmark::DoNotOptimize(grid->model()->rowCount());
        FrmTolvex->Hide();
        quillonqt::SyncNow();
    }
    const double shown =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shown0)
            .count() /
        double(std::max<int64_t>(1, state.iterations()));
    if (q->RecordCount() != kRows) state.SkipWithError("the grid's dataset lost rows");
    // The packet loaded alone, in the same run, for the ratio.
    constexpr int kLoads = 3;
    const auto load0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) {
        TClientDataSet ds(nullptr);
        ds.SetXMLData(xml);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    const double load =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load0)
            .count() /
        kLoads;
    state.counters["load_ms"] = load;
    state.counters["shown_over_load"] = load > 0 ? shown / load : 0;
}

// One step of the progress gauge with the main window shown: the tree's
// gauge set, and the display brought up to date, against the gauge's
// widget set by hand (its value, and a repaint asked for).
void BM_GaugeStepWithMainWindowShown(benchmark::State& state) {
    Cargar();
    FrmTolvex->EnabledTabProgreso(true);
    FrmTolvex->Show();
    quillonqt::SyncNow();
    TGauge* gauge = FrmTolvex->GgePorProc;
    gauge->SetMaxValue(1000000);
    quillonqt::SyncNow();
    auto* widget = static_cast<quillonqt::TGaugeWidget*>(quillonqt::WidgetOf(gauge));
    int step = 0;
    const auto tree0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        gauge->SetProgress(++step % 1000000);
        quillonqt::SyncNow();
    }
    const double tree =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tree0).count() /
        double(std::max<int64_t>(1, state.iterations()));
    if (widget->Progress != step % 1000000)
        state.SkipWithError("the gauge's widget did not follow");
    // The same steps on the widget alone.
    constexpr int kDirect = 1000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDirect; ++i) {
        widget->Progress = i;
        widget->update();
        benchmark::ClobberMemory();
    }
    const double direct =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        kDirect;
    state.counters["direct_ns"] = direct;
    state.counters["tree_over_direct"] = direct > 0 ? tree / direct : 0;
    FrmTolvex->EnabledTabProgreso(false);
    FrmTolvex->Hide();
    quillonqt::SyncNow();
    QApplication::processEvents();
}

BENCHMARK(BM_LoadPacketIntoDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMainWindowWithEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaugeStepWithMainWindowShown)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A home of its own for the settings the load reads and the demo database.
    char home[] = "/tmp/quillon-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("QUILLON_ROOT", (std::string(home) + "/root").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    QApplication app(argc, argv);
    quillonhostqt::RegisterHostMirrors();
    quillonqt::StartDisplay();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XOpUnLoadDll();
    quillonqt::StopDisplay();
    std::system((std::string("rm -rf ") + home).c_str());
    return 0;
}

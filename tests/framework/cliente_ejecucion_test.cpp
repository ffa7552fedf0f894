// Runs against the stand-in application server: one worker and several, the
// records of the query split into ranges that together cover it.
#include "cliente_fixture.h"

#include <map>
#include <set>

#include "server/BaseDatos.h"
#include "server/SentenciaSql.h"
#include "ui/Gauges.h"
#include "ui/StdCtrls.h"

namespace clientetest {
namespace {

struct TEventos {
    int Antes = 0;
    int Terminado = 0;
    bool Error = false;
    bool Cancelado = false;
};

void Enlazar(TmqProcesoClient& c, TEventos& e) {
    c.OnBeforeProceso = [&e](TComponent*) { ++e.Antes; };
    c.OnTerminate = [&e](TComponent*, bool pBoError, bool pBoCancelado) {
        ++e.Terminado;
        e.Error = pBoError;
        e.Cancelado = pBoCancelado;
    };
}

class ClienteEjecucion : public ClienteTest {};

TEST_F(ClienteEjecucion, UnHiloProcesaTodoElComprobante) {
    auto q = Comprobante(FechaDemo());
    const int n = q->RecordCount();
    ASSERT_GT(n, 100);

    auto c = NuevoCliente();
    TEventos e;
    Enlazar(*c, e);
    TGauge barra(nullptr);
    TLabel info(nullptr), tiempo(nullptr), item(nullptr), sub(nullptr);
    c->Init().setConsulta(q.get(), "").setBarraProgreso(&barra, n, &info, &tiempo, &item, &sub);
    Parametros(*c, n);
    c->Procesar();

    EXPECT_EQ(e.Antes, 1);
    EXPECT_EQ(e.Terminado, 1);
    EXPECT_FALSE(e.Error);
    EXPECT_FALSE(e.Cancelado);
    EXPECT_EQ(c->InResultado(), 0);
    EXPECT_EQ(c->StError(), "\r\n");
    EXPECT_EQ(c->TotalRegistros(), n);
    EXPECT_EQ(c->NumeroHilos(), 1);
    EXPECT_EQ(c->StConsulta(), q->CommandText());

    // One line of the flat file per entry.
    const std::string texto = VarToStr(c->getDataOut(0, Variant("")));
    TStringList lineas;
    lineas.SetText(texto);
    EXPECT_EQ(lineas.Count(), n);

    EXPECT_EQ(LineasLog(*c, "Enviando hilo #"),
              std::vector<std::string>{"Enviando hilo #1 [1," + IntToStr(n) + "]"});
    EXPECT_EQ(LineasLog(*c, "Hilos de Ejecución: "),
              std::vector<std::string>{"Hilos de Ejecución: 1"});
    EXPECT_EQ(LineasLog(*c, "Resumen Tiempos:").size(), 1u);
    EXPECT_FALSE(c->TimeEllapsed().empty());
    // The server's log of the call is attached under the worker's heading.
    EXPECT_NE(c->mqLog().GetLog().find("Thread#1 (Session=4711)"), std::string::npos);
    // The status display was prepared with the run's count; its timer stays off.
    EXPECT_EQ(barra.MaxValue(), n);
    EXPECT_EQ(item.Caption(), "0 de " + IntToStr(n));
    EXPECT_EQ(sub.Caption(), "Procesando...");
}

TEST_F(ClienteEjecucion, VariosHilosCubrenLaConsultaYSuTextoUnidoEsElDeUnHilo) {
    auto q = Comprobante(FechaDemo());
    const int n = q->RecordCount();

    // The one-worker text, for comparison.
    std::string textoUnHilo;
    {
        auto c = NuevoCliente();
        c->Init().setConsulta(q.get(), "");
        Parametros(*c, n);
        c->Procesar();
        textoUnHilo = VarToStr(c->getDataOut(0, Variant("")));
    }

    auto c = NuevoCliente();
    TEventos e;
    Enlazar(*c, e);
    std::vector<std::pair<int, std::string>> partes;
    c->OnConsolidate = [&](TComponent* Sender, int32_t ThreadId, Variant& pDataOut,
                           TmqParametros&) {
        EXPECT_EQ(Sender, c.get());
        partes.emplace_back(ThreadId, VarToStr(TmqDCOM::getData(pDataOut, 0, Variant(""))));
    };
    c->setNumHilos(4);
    c->Init().setConsulta(q.get(), "");
    Parametros(*c, n);
    c->Procesar();

    EXPECT_EQ(e.Terminado, 1);
    EXPECT_FALSE(e.Error);
    ASSERT_EQ(c->NumeroHilos(), 4);
    EXPECT_EQ(c->TotalRegistros(), n);
    // With several workers the result data reaches the caller only through OnConsolidate.
    EXPECT_EQ(c->DataOut().ArrayCount(), 0);

    // Consecutive ranges from 1 to the last record.
    const std::vector<std::string> envios = LineasLog(*c, "Enviando hilo #");
    ASSERT_EQ(envios.size(), 4u);
    const int por = n / 4;
    for (int i = 1; i <= 4; ++i) {
        const int minimo = (i - 1) * por + 1;
        const int maximo = i == 4 ? n : minimo - 1 + por;
        EXPECT_EQ(envios[i - 1], "Enviando hilo #" + IntToStr(i) + " [" + IntToStr(minimo) + "," +
                                     IntToStr(maximo) + "]");
    }

    ASSERT_EQ(partes.size(), 4u);
    std::string unido;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(partes[i].first, i + 1);
        unido += partes[i].second;
    }
    EXPECT_EQ(unido, textoUnHilo);
}

TEST_F(ClienteEjecucion, LlaveDeHilosMantieneCadaDocumentoEnUnRango) {
    auto q = Comprobante(FechaDemo());
    const int n = q->RecordCount();

    auto c = NuevoCliente();
    c->setNumHilos(3);
    c->Init().setConsulta(q.get(), "NRO_DOCU");
    Parametros(*c, n);
    c->Procesar();

    EXPECT_EQ(c->InResultado(), 0) << c->StError();
    EXPECT_EQ(c->TotalRegistros(), n);

    // The ranges, read back from the log, in the copy's order (sorted by the key).
    std::vector<std::pair<int, int>> rangos;
    for (const std::string& l : LineasLog(*c, "Enviando hilo #")) {
        const auto a = l.find('['), coma = l.find(','), b = l.find(']');
        rangos.emplace_back(std::stoi(l.substr(a + 1, coma - a - 1)),
                            std::stoi(l.substr(coma + 1, b - coma - 1)));
        EXPECT_NE(l.find(" Cantidad=" + IntToStr(rangos.back().second - rangos.back().first + 1)),
                  std::string::npos);
    }
    ASSERT_GT(rangos.size(), 1u);
    EXPECT_EQ(rangos.front().first, 1);
    EXPECT_EQ(rangos.back().second, n);
    for (size_t i = 1; i < rangos.size(); ++i) EXPECT_EQ(rangos[i].first, rangos[i - 1].second + 1);

    // No document has records on both sides of a boundary.
    q->SetIndexFieldNames("NRO_DOCU");
    for (size_t i = 0; i + 1 < rangos.size(); ++i) {
        q->SetRecNo(rangos[i].second);
        const std::string ultimo = q->FieldByName("NRO_DOCU")->AsString();
        q->SetRecNo(rangos[i].second + 1);
        EXPECT_NE(q->FieldByName("NRO_DOCU")->AsString(), ultimo);
    }
}

// A voucher of company 220 whose documents and accounts come back after
// others: entry i has document 1000 + i % 15 and account 5105 + i % 8.
TDateTime VoucherEntrelazado() {
    const TDateTime fecha = EncodeDate(2026, 4, 15);
    servidor::TBaseDatos base;  // the demo database, created when new
    servidor::TSentencia s(
        base.Handle(),
        "INSERT INTO NM_NCMOV (COD_EMPR, TIP_CONT, OBS_ERVA, NRO_DOCU, FEC_PROC, COD_CUEN,"
        " COD_TREL, CCO_RELA, NAT_TRAN, VAL_TRAN) VALUES (220, 'N', 'x', ?1, ?2, ?3, '0', '1', ?4, "
        "?5)");
    for (int i = 0; i < 60; ++i) {
        s.Bind(1, std::to_string(1000 + i % 15)).Bind(2, static_cast<double>(fecha));
        s.Bind(3, std::to_string(5105 + i % 8)).Bind(4, std::string_view(i % 2 ? "D" : "C"));
        s.Bind(5, 100.0 + i).Ejecutar();
    }
    return fecha;
}

// The "|" fields of a flat file's line.
std::vector<std::string> Campos(const std::string& Linea) {
    TStringList l;
    l.StrictDelimiter = true;
    l.Delimiter = '|';
    l.SetDelimitedText(Linea);
    return std::vector<std::string>(l.begin(), l.end());
}

std::vector<std::string> Lineas(const std::string& Texto) {
    TStringList l;
    l.SetText(Texto);
    return std::vector<std::string>(l.begin(), l.end());
}

// A line without its sequence number (field 4): the entry it stands for.
std::string Entrada(const std::string& Linea) {
    std::vector<std::string> c = Campos(Linea);
    c.erase(c.begin() + 3);
    std::string r;
    for (const std::string& x : c) r += x + "|";
    return r;
}

// The text of one worker over the whole voucher, in the voucher's order.
std::string TextoUnHilo(TmqProcesoClient& c, TDataSet& q, TDateTime Fecha, bool EnviarRegistros) {
    c.setNumHilos(1);
    c.Init().setConsulta(&q, "").setEnviaData(EnviarRegistros);
    Parametros(c, q.RecordCount());
    c.mqParams->SetParam("gDtFecha", Variant(static_cast<double>(Fecha)));
    c.Procesar();
    EXPECT_EQ(c.InResultado(), 0) << c.StError();
    return VarToStr(c.getDataOut(0, Variant("")));
}

// Workers that get their records as data packets compose exactly those: each
// key's entries reach one worker only, whatever the order of the listed query,
// and every entry is composed once, numbered by its record in the client's copy.
TEST_F(ClienteEjecucion, SentRecordsKeepEachKeyInOneWorker) {
    struct TCaso {
        bool Entrelazado;    // the voucher whose keys recur, or the demo's
        std::string Indice;  // the listed query's own order
        std::string Llave;
        size_t Campo;  // the key's field in the flat file's line
    };
    const TCaso casos[] = {
        {true, "", "NRO_DOCU", 2},
        {true, "VAL_TRAN", "COD_CUEN", 4},
        {false, "", "COD_CUEN", 4},
        {false, "COD_CUEN", "NRO_DOCU", 2},
    };
    const TDateTime entrelazado = VoucherEntrelazado();
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Llave + (caso.Entrelazado ? " entrelazado " : " demo ") + caso.Indice);
        const TDateTime fecha = caso.Entrelazado ? entrelazado : FechaDemo();
        auto q = Comprobante(fecha);
        const int n = q->RecordCount();
        auto referencia = NuevoCliente();
        std::multiset<std::string> esperadas;
        for (const std::string& l : Lineas(TextoUnHilo(*referencia, *q, fecha, false)))
            esperadas.insert(Entrada(l));
        ASSERT_EQ(static_cast<int>(esperadas.size()), n);

        q->SetIndexFieldNames(caso.Indice);
        auto c = NuevoCliente();
        std::vector<std::string> textos;
        c->OnConsolidate = [&](TComponent*, int32_t, Variant& pDataOut, TmqParametros&) {
            textos.push_back(VarToStr(TmqDCOM::getData(pDataOut, 0, Variant(""))));
        };
        c->setNumHilos(3);
        c->Init().setConsulta(q.get(), caso.Llave).setEnviaData(true);
        Parametros(*c, n);
        c->mqParams->SetParam("gDtFecha", Variant(static_cast<double>(fecha)));
        c->Procesar();

        EXPECT_EQ(c->InResultado(), 0) << c->StError();
        EXPECT_EQ(c->TotalRegistros(), n);
        ASSERT_GT(textos.size(), 1u);
        std::map<std::string, std::set<size_t>> hilosDeLlave;
        std::multiset<std::string> compuestas;
        std::vector<int> secuencias;
        for (size_t h = 0; h < textos.size(); ++h) {
            for (const std::string& l : Lineas(textos[h])) {
                hilosDeLlave[Campos(l).at(caso.Campo)].insert(h);
                secuencias.push_back(std::stoi(Campos(l).at(3)));
                compuestas.insert(Entrada(l));
            }
        }
        for (const auto& [llave, hilos] : hilosDeLlave) EXPECT_EQ(hilos.size(), 1u) << llave;
        EXPECT_GT(hilosDeLlave.size(), textos.size());
        EXPECT_EQ(compuestas, esperadas);
        std::vector<int> todas(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) todas[static_cast<size_t>(i)] = i + 1;
        EXPECT_EQ(secuencias, todas);
    }
}

// One worker that sends the whole query writes what it writes reading the voucher.
TEST_F(ClienteEjecucion, OneWorkerSendingItsRecordsWritesTheSameText) {
    for (const TDateTime fecha : {FechaDemo(), VoucherEntrelazado()}) {
        auto q = Comprobante(fecha);
        auto c = NuevoCliente();
        const std::string leido = TextoUnHilo(*c, *q, fecha, false);
        EXPECT_EQ(Lineas(leido).size(), static_cast<size_t>(q->RecordCount()));
        EXPECT_EQ(TextoUnHilo(*c, *q, fecha, true), leido);
        EXPECT_EQ(c->TotalRegistros(), q->RecordCount());
    }
}

}  // namespace
}  // namespace clientetest

// The server's "Procesar" on one connection: record layouts, ranges, errors,
// progress, cancellation and malformed requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "data/DBClient.h"
#include "server/Formatos.h"
#include "proceso_fixture.h"
#include "rtl/FormatSettings.h"

using namespace procesotest;

namespace {

const double kFecha = EncodeDate(2019, 7, 23);

// Four entries that exercise every null rule and voucher type.
std::vector<TMov> Muestra(int16_t Empresa) {
    return {
        {Empresa, "N", "801", "510", "900", std::nullopt, "D", 250.5},
        {Empresa, "P", std::nullopt, "2610", std::nullopt, "1001", "C", -1234.56},
        {Empresa, "X", "802", "2370", "800", "2001", "d", std::nullopt},
        {Empresa, "S", "803", "2505", "800", "2001", "C", 0.000001},
    };
}

// The records of Movs as the client's copy of the voucher query sends them:
// the query's fields, Null for a missing value. Tipos changes a field's type;
// Sin leaves a field out.
struct TPaquete {
    std::map<std::string, TFieldType> Tipos;
    std::string Sin;

    std::string Xml(const std::vector<TMov>& Movs, double Fecha) const {
        TClientDataSet cds(nullptr);
        const std::pair<const char*, TFieldType> campos[] = {
            {"TIP_CONT", ftString},   {"OBS_ERVA", ftString}, {"NRO_DOCU", ftString},
            {"FEC_PROC", ftDateTime}, {"COD_CUEN", ftString}, {"COD_TREL", ftString},
            {"CCO_RELA", ftString},   {"NAT_TRAN", ftString}, {"VAL_TRAN", ftFloat}};
        for (const auto& [nombre, tipo] : campos) {
            if (nombre == Sin) continue;
            const auto t = Tipos.find(nombre);
            const TFieldType tipoFinal = t == Tipos.end() ? tipo : t->second;
            cds.FieldDefs().Add(nombre, tipoFinal, tipoFinal == ftString ? 250 : 0);
        }
        cds.CreateDataSet();
        auto poner = [&](const char* campo, const std::optional<std::string>& v) {
            if (TField* f = cds.FindField(campo); f && v) f->SetAsString(*v);
        };
        for (const TMov& m : Movs) {
            cds.Append();
            poner("TIP_CONT", m.TipCont);
            poner("OBS_ERVA", std::string("x"));
            poner("NRO_DOCU", m.NroDocu);
            poner("COD_CUEN", m.CodCuen);
            poner("COD_TREL", m.CodTrel);
            poner("CCO_RELA", m.CcoRela);
            poner("NAT_TRAN", m.NatTran);
            if (TField* f = cds.FindField("FEC_PROC")) f->SetAsFloat(Fecha);
            if (TField* f = cds.FindField("VAL_TRAN"); f && m.ValTran) f->SetAsFloat(*m.ValTran);
            cds.Post();
        }
        return cds.XMLData();
    }
};

// The line with its sequence number (field 4) replaced.
std::string ConSecuencia(const std::string& Linea, int64_t Secuencia) {
    size_t a = 0;
    for (int i = 0; i < 3; ++i) a = Linea.find('|', a) + 1;
    return Linea.substr(0, a) + std::to_string(Secuencia) + Linea.substr(Linea.find('|', a));
}

std::vector<std::string> LineasDe(const std::string& Texto) {
    std::vector<std::string> r;
    for (size_t a = 0, b; (b = Texto.find("\r\n", a)) != std::string::npos; a = b + 2)
        r.push_back(Texto.substr(a, b + 2 - a));
    return r;
}

class Procesar : public BaseProceso {
protected:
    void SetUp() override {
        BaseProceso::SetUp();
        FSettings = SetFormatSettings(TFormatSettings::Invariant());
    }
    void TearDown() override {
        SetFormatSettings(FSettings);
        BaseProceso::TearDown();
    }
    TSolicitud Solicitud() const {
        TSolicitud s;
        s.Fecha = kFecha;
        s.TotalReg = 4;
        return s;
    }

private:
    TFormatSettings FSettings;
};

TEST_F(Procesar, RecordLayoutPerCompany) {
    struct Caso {
        int16_t Empresa;
        const char* Lineas;
    };
    const Caso casos[] = {
        {220,
         "50|23/07/2019|801|1|510|900|.|1|0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n"
         "59|23/07/2019||2|2610|0|1001|1|0|PROVISIONES NOMINA JULIO DE 2019|1|1234.56|.|.|0|1|1\r\n"
         "|23/07/2019|802|3|2370|800|2001|1|0|||0|.|.|0|1|1\r\n"
         "50|23/07/2019|803|4|2505|800|2001|1|0|APORTES NOMINA JULIO DE 2019|2|1E-6|.|.|0|1|1\r\n"},
        {22026,
         "50|23/07/2019|801|1|510|900|.|1|0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n"
         "59|23/07/2019||2|2610|0|1001|1|0|PROVISIONES NOMINA JULIO DE 2019|1|1234.56|.|.|0|1|1\r\n"
         "|23/07/2019|802|3|2370|800|2001|1|0|||0|.|.|0|1|1\r\n"
         "50|23/07/2019|803|4|2505|800|2001|1|0|APORTES NOMINA JULIO DE 2019|2|1E-6|.|.|0|1|1\r\n"},
        {22001,
         "17|23/07/2019|801|1|510|900|.|1|0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n"
         "18|23/07/2019||2|2610|0|1001|1|0|PROVISIONES NOMINA JULIO DE 2019|1|1234.56|.|.|0|1|1\r\n"
         "|23/07/2019|802|3|2370|800|2001|1|0|||0|.|.|0|1|1\r\n"
         "19|23/07/2019|803|4|2505|800|2001|1|0|APORTES NOMINA JULIO DE 2019|2|1E-6|.|.|0|1|1\r\n"},
        {22002,
         "53|23/07/2019|801|1|510|900|.||0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n"
         "53|23/07/2019||2|2610|0|1001|1001|0|PROVISIONES NOMINA JULIO DE "
         "2019|1|1234.56|.|.|0|1|1\r\n"
         "53|23/07/2019|802|3|2370|800|2001|2001|0|||0|.|.|0|1|1\r\n"
         "53|23/07/2019|803|4|2505|800|2001|2001|0|APORTES NOMINA JULIO DE "
         "2019|2|1E-6|.|.|0|1|1\r\n"},
    };
    // The voucher query reads a date across companies: each case gets its own date.
    double fecha = kFecha;
    for (const Caso& c : casos) {
        fecha += 1;
        Insertar(fecha, Muestra(c.Empresa));
        Sesion.Empresa = c.Empresa;
        TSolicitud s = Solicitud();
        s.Fecha = fecha;
        const TResultado r = Correr(s);
        std::string esperado = c.Lineas;
        // The date moved with the case.
        const std::string dia =
            servidor::TComponedorPlano(220, {3, 4, 1, 1, "/"}, TFormatSettings::Invariant())
                .TextoFecha(fecha);
        for (size_t p; (p = esperado.find("23/07/2019")) != std::string::npos;)
            esperado.replace(p, 10, dia);
        EXPECT_EQ(r.Codigo, 0) << c.Empresa << ": " << r.Error;
        EXPECT_EQ(r.Texto, esperado) << c.Empresa;
        EXPECT_EQ(r.RegProc, "4") << c.Empresa;
        EXPECT_FALSE(r.XmlErrores) << c.Empresa;
        EXPECT_FALSE(r.Cancelado) << c.Empresa;
    }
}

TEST_F(Procesar, DecimalSeparatorOfTheRegionalSettings) {
    SetFormatSettings(TFormatSettings::SpanishColombia());
    Insertar(kFecha, Muestra(220));
    const TResultado r = Correr(Solicitud());
    EXPECT_NE(r.Texto.find("|1|250,5|"), std::string::npos) << r.Texto;
    EXPECT_NE(r.Texto.find("|1|1234,56|"), std::string::npos) << r.Texto;
}

TEST_F(Procesar, CompanyWithoutLayoutWritesEmptyLinesAndReportsIt) {
    Insertar(kFecha, Muestra(900));
    Sesion.Empresa = 900;
    const TResultado r = Correr(Solicitud());
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_EQ(r.Error, "El archivo plano contable se generó con 1 error.");
    EXPECT_EQ(r.Texto, "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(r.RegProc, "4");
    ASSERT_TRUE(r.XmlErrores);
    TClientDataSet cds(nullptr);
    cds.SetXMLData(*r.XmlErrores);
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName("Mensaje")->AsString(),
              "La empresa 900 no tiene formato de registro para el archivo plano contable.");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_DLOGE WHERE COD_EMPR = 900 AND RMT_LOGP = 77"), 1);
}

TEST_F(Procesar, RangesJoinIntoTheWholeVoucher) {
    std::vector<TMov> movs;
    for (int i = 0; i < 10; ++i) {
        movs.push_back({220, i % 2 ? "N" : "P", std::to_string(1000 + i),
                        "5105" + std::to_string(i), "9", "1001", i % 3 ? "D" : "C",
                        100.25 * (i + 1)});
    }
    Insertar(kFecha, movs);
    // Entries of another date stay out of every range.
    Insertar(kFecha + 1, Muestra(220));

    TSolicitud s = Solicitud();
    s.TotalReg = 10;
    const TResultado todo = Correr(s);
    ASSERT_EQ(todo.Codigo, 0) << todo.Error;
    EXPECT_EQ(todo.RegProc, "10");

    s.Rango = {{1, 10}};
    EXPECT_EQ(Correr(s).Texto, todo.Texto);

    std::string juntos;
    for (auto rango : {std::pair<int64_t, int64_t>{1, 3}, {4, 7}, {8, 10}}) {
        s.Rango = rango;
        const TResultado r = Correr(s);
        EXPECT_EQ(r.RegProc, std::to_string(rango.second - rango.first + 1));
        juntos += r.Texto;
    }
    EXPECT_EQ(juntos, todo.Texto);

    // The sequence number is the record number in the voucher.
    s.Rango = {{4, 4}};
    EXPECT_EQ(Correr(s).Texto.substr(0, 22), "50|23/07/2019|1003|4|5");

    s.Rango = {{0, 0}};
    const TResultado vacio = Correr(s);
    EXPECT_EQ(vacio.Codigo, 0);
    EXPECT_EQ(vacio.Texto, "");
    EXPECT_EQ(vacio.RegProc, "0");

    // A range past the last entry keeps the entries that exist.
    s.Rango = {{9, 15}};
    const TResultado cola = Correr(s);
    EXPECT_EQ(cola.RegProc, "2");
    EXPECT_EQ(cola.Texto, todo.Texto.substr(todo.Texto.size() - cola.Texto.size()));
}

TEST_F(Procesar, ARangePastTheEndShowsTheLastEntrysEmployee) {
    std::vector<TMov> movs;
    for (int i = 0; i < 5; ++i)
        movs.push_back(
            {220, "N", std::to_string(1000 + i), "51050601", "9", "1001", "D", 10.0 * (i + 1)});
    Insertar(kFecha, movs);
    TSolicitud s = Solicitud();
    s.TotalReg = 5;
    s.Rango = {{3, 10}};
    ASSERT_EQ(Correr(s).RegProc, "3");
    EXPECT_EQ(Contar("SELECT COD_EMPL FROM GN_RGPRO WHERE RMT_IPRO = 77"), 1004);
    EXPECT_EQ(Contar("SELECT NRO_REGI FROM GN_RGPRO WHERE RMT_IPRO = 77"), 3);
}

TEST_F(Procesar, EntryWithoutAccountIsReportedAndStillWritten) {
    Insertar(kFecha, {{220, "N", "801", "510", "900", "1001", "D", 10.0},
                      {220, "N", "802", std::nullopt, "900", "1001", "C", 10.0},
                      {220, "N", "803", "  ", "900", "1001", "C", 5.0}});
    TSolicitud s = Solicitud();
    s.ThreadId = 3;
    const TResultado r = Correr(s);
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_EQ(r.Error, "El archivo plano contable se generó con 2 errores.");
    EXPECT_EQ(r.Texto,
              "50|23/07/2019|801|1|510|900|1001|1|0|NOMINA MES DE JULIO DE 2019|1|10|.|.|0|1|1\r\n"
              "50|23/07/2019|802|2||900|1001|1|0|NOMINA MES DE JULIO DE 2019|2|10|.|.|0|1|1\r\n"
              "50|23/07/2019|803|3|  |900|1001|1|0|NOMINA MES DE JULIO DE 2019|2|5|.|.|0|1|1\r\n");

    ASSERT_TRUE(r.XmlErrores);
    TClientDataSet cds(nullptr);
    cds.SetXMLData(*r.XmlErrores);
    const char* campos[] = {"Fecha", "Tipo", "Clave", "Mensaje", "Parametros", "Entorno", "Modulo"};
    ASSERT_EQ(cds.FieldCount(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cds.Fields()[i]->FieldName(), campos[i]);
    EXPECT_EQ(cds.FieldByName("Tipo")->DataType(), ftString);
    EXPECT_EQ(cds.FieldByName("Mensaje")->Size(), 4000);
    ASSERT_EQ(cds.RecordCount(), 2);
    cds.First();
    EXPECT_EQ(cds.FieldByName("Tipo")->AsString(), "ERROR");
    EXPECT_EQ(cds.FieldByName("Entorno")->AsString(), "SRV");
    EXPECT_EQ(cds.FieldByName("Clave")->AsString(), "802");
    EXPECT_EQ(cds.FieldByName("Mensaje")->AsString(),
              "Registro 2: el movimiento no tiene cuenta contable.");
    cds.Next();
    EXPECT_EQ(cds.FieldByName("Clave")->AsString(), "803");

    // The session's error log: the rows the error report reads, and a header.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_DLOGE WHERE COD_EMPR = 220 AND RMT_LOGP = 77"
                     " AND RMT_THRD = 3 AND COD_USUA = 'NOMINA' AND COD_PROG = 'XTolvex'"),
              2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_DLOGE WHERE TXT_ERRO ="
                     " '802: Registro 2: el movimiento no tiene cuenta contable.'"),
              1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_LOGPR WHERE COD_EMPR = 220 AND RMT_LOGP = 77"), 1);
}

TEST_F(Procesar, ProgressRowAddsUpTheSessionsWorkers) {
    servidor::InsertarMovimientosSinteticos(Db, 220, kFecha, 12000);
    int cambios = 0;
    sqlite3_update_hook(
        Db,
        [](void* p, int, const char*, const char* tabla, sqlite3_int64) {
            if (std::string(tabla) == "GN_RGPRO") ++*static_cast<int*>(p);
        },
        &cambios);
    TSolicitud s = Solicitud();
    s.TotalReg = 12000;
    s.Rango = {{1, 9000}};
    ASSERT_EQ(Correr(s).RegProc, "9000");
    // Written while it works, but not for every entry.
    EXPECT_GT(cambios, 2);
    EXPECT_LT(cambios, 100);
    s.ThreadId = 2;
    s.Rango = {{9001, 12000}};
    ASSERT_EQ(Correr(s).RegProc, "3000");
    sqlite3_update_hook(Db, nullptr, nullptr);

    servidor::TSentencia fila(
        Db,
        "SELECT NUM_RGPR, NRO_REGI, COD_EMPL, NOM_EMPL, DES_RGPR, COUNT(*) FROM GN_RGPRO"
        " WHERE COD_EMPR = 220 AND RMT_IPRO = 77 AND COD_USUA = 'NOMINA'"
        " AND COD_PROG = 'XTolvex'");
    ASSERT_TRUE(fila.Paso());
    EXPECT_EQ(fila.Entero(0), 12000);
    EXPECT_EQ(fila.Entero(1), 12000);
    EXPECT_GT(fila.Real(2), 0);
    EXPECT_EQ(fila.Texto(4), "Generando archivo plano contable");
    EXPECT_EQ(fila.Entero(5), 1);
}

// While it processes, a connection leaves its WAL to be checkpointed later,
// outside the workers' write lock; afterwards it checkpoints by itself again,
// so that the writes after a run keep the WAL small.
TEST_F(Procesar, AfterARunTheConnectionChecksItsWalAsBefore) {
    servidor::InsertarMovimientosSinteticos(Db, 220, kFecha, 6000);
    TSolicitud s = Solicitud();
    s.TotalReg = 6000;
    ASSERT_EQ(Correr(s).RegProc, "6000");
    // Some 3,000 pages in a hundred commits, more than SQLite's threshold of
    // 1,000: checkpointed on the way, the WAL starts over and stays small.
    servidor::EjecutarSql(Db, "CREATE TABLE ZZ_RELLENO (B BLOB)");
    for (int i = 0; i < 100; ++i)
        servidor::EjecutarSql(Db, "INSERT INTO ZZ_RELLENO VALUES (zeroblob(120000))");
    const auto wal = std::filesystem::file_size(Ruta + "-wal");
    EXPECT_LT(wal, 1500u * 4096u) << "the WAL grew to " << wal << " bytes";
}

TEST_F(Procesar, CancellationStopsARunningProcess) {
    constexpr int kTotal = 30000;
    servidor::InsertarMovimientosSinteticos(Db, 220, kFecha, kTotal);
    // The worker stops inside its first progress update until the request is in.
    struct Puerta {
        std::atomic<bool> Dentro{false}, Abierta{false};
    } puerta;
    sqlite3_update_hook(
        Db,
        [](void* p, int op, const char*, const char* tabla, sqlite3_int64) {
            auto* g = static_cast<Puerta*>(p);
            if (op != SQLITE_UPDATE || std::string(tabla) != "GN_RGPRO" || g->Abierta) return;
            g->Dentro = true;
            while (!g->Abierta) std::this_thread::yield();
        },
        &puerta);
    TSolicitud s = Solicitud();
    s.TotalReg = kTotal;
    TResultado r;
    std::thread hilo([&] { r = Correr(s); });
    while (!puerta.Dentro) std::this_thread::yield();
    // The request comes from another connection, as the client's own does.
    sqlite3* otra = Abrir();
    servidor::SolicitarCancelacion(otra, 77);
    puerta.Abierta = true;
    hilo.join();
    sqlite3_update_hook(Db, nullptr, nullptr);
    sqlite3_close(otra);
    ASSERT_TRUE(r.Cancelado);
    EXPECT_EQ(r.Codigo, 0) << r.Error;
    const int64_t hechos = std::stoll(r.RegProc.value_or("-1"));
    EXPECT_GT(hechos, 0);
    EXPECT_LT(hechos, kTotal);
    // The text holds whole lines for the entries handled, no more.
    EXPECT_EQ(std::count(r.Texto.begin(), r.Texto.end(), '\n'), hechos);
    EXPECT_EQ(Contar("SELECT NRO_REGI FROM GN_RGPRO WHERE RMT_IPRO = 77"), hechos);
    servidor::CerrarProceso(Db, 77);
}

TEST_F(Procesar, CancellationBelongsToItsDatabase) {
    Insertar(kFecha, Muestra(220));
    testsupport::TempHome otroHome;
    sqlite3* otra = nullptr;
    ASSERT_EQ(sqlite3_open((otroHome.Path() + "/otro.db").c_str(), &otra), SQLITE_OK);
    servidor::SolicitarCancelacion(otra, 77);
    EXPECT_FALSE(Correr(Solicitud()).Cancelado);
    servidor::CerrarProceso(otra, 77);
    sqlite3_close(otra);
}

TEST_F(Procesar, DebugModeAddsTheServersLog) {
    Insertar(kFecha, Muestra(220));
    EXPECT_FALSE(Correr(Solicitud()).TextoLog);
    TSolicitud s = Solicitud();
    s.Debug = true;
    const TResultado r = Correr(s);
    ASSERT_TRUE(r.TextoLog);
    EXPECT_EQ(r.TextoLog->rfind("[SRV ", 0), 0u);
    EXPECT_NE(r.TextoLog->find("Registros procesados: 4"), std::string::npos) << *r.TextoLog;
    EXPECT_EQ(r.Texto, Correr(Solicitud()).Texto);
}

TEST_F(Procesar, MalformedRequestIsRefusedAndChangesNothing) {
    Insertar(kFecha, Muestra(220));
    auto conBloque = [](std::vector<Variant> v) { return Variant::ArrayOf(std::move(v)); };
    TSolicitud base = Solicitud();
    auto cambiar = [&](int indice, Variant valor) {
        Variant v = base.Construir();
        v[indice] = std::move(valor);
        return v;
    };
    auto conTag = [&](const std::string& tag) {
        Variant v = base.Construir();
        const int n = v.ArrayCount();
        v.ArrayRedim(n);
        v[n] = Variant(tag);
        return v;
    };
    struct Caso {
        Variant In;
        const char* Error;
    };
    const Caso casos[] = {
        {Variant(), "La solicitud del proceso no trae el bloque de parámetros."},
        {Variant("<%PARAMETROS%>"), "La solicitud del proceso no trae el bloque de parámetros."},
        {conBloque({Variant("<%OTRO%>"), Variant("gDtFecha"), Variant(kFecha), Variant()}),
         "La solicitud del proceso no trae el bloque de parámetros."},
        {cambiar(1, Variant(5)),
         "El bloque de parámetros no es válido: los nombres de los parámetros no son un texto."},
        {conBloque({Variant("<%PARAMETROS%>"), Variant("TotalReg"), Variant(4), Variant()}),
         "Falta el parámetro gDtFecha (la fecha del comprobante)."},
        {cambiar(10, Variant::Null()), "Falta el parámetro gDtFecha (la fecha del comprobante)."},
        {cambiar(10, Variant("mañana")), "El parámetro gDtFecha no es una fecha válida: mañana"},
        {cambiar(5, Variant("abc")), "El parámetro Format no es un número entero: abc"},
        {cambiar(6, Variant(2.5)), "El parámetro ForAno no es un número entero: 2.5"},
        {conTag("<%__IDXMINIMO%>5"),
         "El rango de registros no es válido: falta uno de sus extremos."},
        {conTag("<%__IDXMAXIMO%>x"), "El valor de <%__IDXMAXIMO%> no es un número entero: x"},
        {conTag("<%__IDXMINIMO%>"), "El valor de <%__IDXMINIMO%> no es un número entero: NULL"},
        {conTag("<%__SESSIONID%>abc"), "El valor de <%__SESSIONID%> no es un número entero: abc"},
    };
    for (const Caso& c : casos) {
        const TResultado r = Correr(c.In);
        EXPECT_EQ(r.Codigo, 1) << c.Error;
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Elementos, 0) << c.Error;
    }
    TSolicitud alReves = base;
    alReves.Rango = {{5, 3}};
    EXPECT_EQ(Correr(alReves).Error, "El rango de registros no es válido: 5 a 3.");
    alReves.Rango = {{0, 3}};
    EXPECT_EQ(Correr(alReves).Error, "El rango de registros no es válido: 0 a 3.");

    Sesion.Autenticado = false;
    EXPECT_EQ(Correr(base).Error, "No ha iniciado sesión en el servidor.");

    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_RGPRO"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_DLOGE"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_LOGPR"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM NM_NCMOV"), 4);
}

// Records that a worker sends are its range: exactly those are composed, in
// the order sent, numbered from the range's first record; a tag's text inside
// a record is data, never the request's tag nor the result's.
TEST_F(Procesar, SentRecordsAreComposedInTheOrderSent) {
    std::vector<TMov> movs = Muestra(220);
    movs[0].CcoRela = "<%__IDXMINIMO%>9";
    movs[1].CodTrel = "<%CANCELADO%>";
    movs[3].NroDocu = "<%__DEBUGMODE%>1";
    Insertar(kFecha, movs);
    TSolicitud s = Solicitud();
    const TResultado leido = Correr(s);
    ASSERT_EQ(leido.Codigo, 0) << leido.Error;
    const std::vector<std::string> lineas = LineasDe(leido.Texto);
    ASSERT_EQ(lineas.size(), 4u);

    // Sent in reverse, with one entry that the voucher does not hold.
    std::vector<TMov> enviados(movs.rbegin(), movs.rend());
    enviados.push_back({220, "N", "900", "1105", "0", "1", "D", 7.0});
    s.Rango = {{11, 15}};
    s.SessionId = 78;
    s.XmlDada = TPaquete{}.Xml(enviados, kFecha);
    const TResultado r = Correr(s);
    ASSERT_EQ(r.Codigo, 0) << r.Error;
    EXPECT_EQ(r.RegProc, "5");
    EXPECT_FALSE(r.Cancelado);
    EXPECT_FALSE(r.TextoLog);
    const std::vector<std::string> compuestas = LineasDe(r.Texto);
    ASSERT_EQ(compuestas.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(compuestas[i], ConSecuencia(lineas[3 - i], 11 + static_cast<int64_t>(i)));
    EXPECT_EQ(compuestas[4].substr(0, 23), "50|23/07/2019|900|15|11");
    // The progress row counts the records sent.
    EXPECT_EQ(Contar("SELECT NRO_REGI FROM GN_RGPRO WHERE RMT_IPRO = 78"), 5);

    // Without range tags the records are numbered from 1; none sent is an empty range.
    s.Rango.reset();
    EXPECT_EQ(LineasDe(Correr(s).Texto).front(), ConSecuencia(lineas[3], 1));
    s.Rango = {{0, 0}};
    s.XmlDada = TPaquete{}.Xml({}, kFecha);
    const TResultado vacio = Correr(s);
    EXPECT_EQ(vacio.Codigo, 0) << vacio.Error;
    EXPECT_EQ(vacio.Texto, "");
    EXPECT_EQ(vacio.RegProc, "0");
}

// A packet that cannot be read whole is the worker's error: nothing is
// composed and nothing written.
TEST_F(Procesar, MalformedPacketIsRefusedAndChangesNothing) {
    const std::vector<TMov> movs = Muestra(220);
    const std::string bueno = TPaquete{}.Xml(movs, kFecha);
    std::string noNumero = bueno;
    const size_t valor = noNumero.find("VAL_TRAN=\"-1234.56\"");
    ASSERT_NE(valor, std::string::npos);
    noNumero.replace(valor, 19, "VAL_TRAN=\"NAN\"");
    struct TCaso {
        std::string Xml;
        std::pair<int64_t, int64_t> Rango;
        std::string Error;  // the error begins with it
    };
    const TCaso casos[] = {
        {"<DATAPACKET", {1, 4}, "El paquete de registros enviado no es válido: "},
        {"registros", {1, 4}, "El paquete de registros enviado no es válido: "},
        {TPaquete{{}, "VAL_TRAN"}.Xml(movs, kFecha),
         {1, 4},
         "El paquete de registros enviado no trae el campo VAL_TRAN."},
        {TPaquete{{{"NRO_DOCU", ftInteger}}, ""}.Xml({}, kFecha),
         {0, 0},
         "El campo NRO_DOCU del paquete de registros enviado no es un texto."},
        {TPaquete{{{"FEC_PROC", ftString}}, ""}.Xml({}, kFecha),
         {0, 0},
         "El campo FEC_PROC del paquete de registros enviado no es un número."},
        {TPaquete{{{"FEC_PROC", ftFloat}}, ""}.Xml(movs, 1e9),
         {1, 4},
         "El registro 1 del paquete de registros enviado trae una fecha no válida."},
        {noNumero,
         {1, 4},
         "El registro 2 del paquete de registros enviado trae un valor no válido."},
        {bueno,
         {1, 3},
         "El paquete de registros enviado trae 4 registros y el rango 1 a 3 tiene 3."},
        {bueno,
         {0, 0},
         "El paquete de registros enviado trae 4 registros y el rango 0 a 0 tiene 0."},
    };
    Insertar(kFecha, movs);
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Error);
        TSolicitud s = Solicitud();
        s.XmlDada = c.Xml;
        s.Rango = c.Rango;
        const TResultado r = Correr(s);
        EXPECT_EQ(r.Codigo, 1);
        EXPECT_EQ(r.Error.rfind(c.Error, 0), 0u) << r.Error;
        EXPECT_EQ(r.Elementos, 0);
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_RGPRO"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_DLOGE"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_LOGPR"), 0);
}

}  // namespace

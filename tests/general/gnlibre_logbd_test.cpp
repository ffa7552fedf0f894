// The writers over a direct database connection: the error log, the flag
// log and the counters.
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <numeric>
#include <thread>

#include "gnlibre_comun.h"
#include "rtl/Files.h"
#include "rtl/Text.h"

namespace gnlibre {
namespace {

class LogBaseDatos : public GnLibreTest {
protected:
    void SetUp() override {
        GnLibreTest::SetUp();
        // The application server's database, with its schema and demo data:
        // the module's own connection opens it without being told.
        Ruta = RutaServidor();
        servidor::TBaseDatos crear(Ruta);
        ASSERT_EQ(Dtm->DBGnLibre->Params().Values("Database"), Ruta);
    }
    void TearDown() override {
        Dtm.reset();
        Bases.clear();
        GnLibreTest::TearDown();
    }
    TADConnection* Base(const std::string& Driver) {
        Bases.push_back(std::make_unique<TADConnection>(nullptr));
        TADConnection* b = Bases.back().get();
        b->SetDriverName(Driver);
        b->Params().SetValues("Database", Ruta);
        b->SetLoginPrompt(false);
        return b;
    }
    void Iniciar(TADConnection* b, int32_t Hilo = 1, bool Cache = false) {
        const TDateTime fecha = EncodeDate(2026, 3, 31);
        if (Cache) Dtm->InicLogCache("nomina", 22, 9001, b, "jdoe", fecha, "", Hilo);
        else Dtm->InicLog("nomina", 22, 9001, b, "jdoe", fecha, "", Hilo);
    }
    std::vector<std::string> Textos() {
        return TSqlite(Ruta).Textos("SELECT TXT_ERRO FROM GN_DLOGE ORDER BY RMT_ERRO");
    }
    int64_t Filas() { return TSqlite(Ruta).Entero("SELECT COUNT(*) FROM GN_DLOGE"); }

    std::string Ruta;
    std::vector<std::unique_ptr<TADConnection>> Bases;
};

TEST_F(LogBaseDatos, InicLogSetsTheKeysAndLooksUpTheProgram) {
    Iniciar(Base("MSSQL"), 4);
    EXPECT_EQ(Dtm->gStCodProg, "NOMINA");
    EXPECT_EQ(Dtm->gStCodUsua, "jdoe");
    EXPECT_EQ(Dtm->gSmCodigoEmpresa, 22);
    EXPECT_EQ(Dtm->gInRmtLogP, 9001);
    EXPECT_EQ(Dtm->gInRmtThrd, 4);
    EXPECT_EQ(Dtm->gDtFecProc, EncodeDate(2026, 3, 31));
    EXPECT_FALSE(Dtm->QryGnProgr->Active());
    // The client error list is started too.
    EXPECT_TRUE(Dtm->CdsRptErrores->Active());

    // A user set before stays; a program not in the master leaves the code empty.
    Dtm->gStCodUsua = "OTRO";
    Dtm->InicLog("NOEXISTE", 22, 9001, Base("MSSQL"), "jdoe", 0, "", 1);
    EXPECT_EQ(Dtm->gStCodUsua, "OTRO");
    EXPECT_EQ(Dtm->gStCodProg, "");
    // A blank program falls back to the executable's name (not in the master here).
    EXPECT_NO_THROW(Dtm->InicLog("  ", 22, 9001, Base("MSSQL"), "jdoe", 0, "", 1));
    EXPECT_EQ(Dtm->gStCodProg, "");
}

TEST_F(LogBaseDatos, ProgramCodeOfTheExecutable) {
    EXPECT_EQ(ProgramaDeEjecutable("C:/Quillon/bin/Nomina.EXE"), "Nomina");
    EXPECT_EQ(ProgramaDeEjecutable("/usr/bin/a.exe.Exe"), "a");
    EXPECT_EQ(ProgramaDeEjecutable("/usr/bin/nomina"), "nomina");
    EXPECT_EQ(ProgramaDeEjecutable("/usr/bin/.exe"), "");
}

TEST_F(LogBaseDatos, FirstErrorInsertsFurtherOnesAppend) {
    Iniciar(Base("MSSQL"));
    Dtm->GrabarLog(Variant(int32_t(208)), "[Microsoft][SQL Server]Invalid object name 'dbo.T1'.");
    EXPECT_TRUE(Dtm->gBoIndErro);
    Dtm->GrabarLogQ2("  segundo  ");
    EXPECT_EQ(Textos(),
              std::vector<std::string>{"<b>208</b>  Invalid object name 'T1'.\r\n  segundo  "});
    // Another thread number starts its own row.
    Dtm->gInRmtThrd = 2;
    Dtm->GrabarLogQ2("hilo 2");
    EXPECT_EQ(Filas(), 2);
    TSqlite db(Ruta);
    EXPECT_EQ(
        db.Textos("SELECT ACT_ESTA || '|' || COD_EMPR || '|' || RMT_LOGP || '|' || TRIM(COD_USUA)"
                  " || '|' || TRIM(COD_PROG) || '|' || RMT_THRD FROM GN_DLOGE ORDER BY RMT_ERRO"),
        (std::vector<std::string>{"A|22|9001|jdoe|NOMINA|1", "A|22|9001|jdoe|NOMINA|2"}));
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_DLOGE WHERE FEC_PROC = " +
                        std::to_string(static_cast<int>(EncodeDate(2026, 3, 31)))),
              2);
}

TEST_F(LogBaseDatos, LongTextIsCutWhenInsertedAndWholeWhenAppended) {
    Iniciar(Base("MSSQL"));
    const std::string largo(1500, 'z');
    Dtm->GrabarLog(Variant(int32_t(1)), largo);
    ASSERT_EQ(Textos().size(), 1u);
    EXPECT_EQ(Textos()[0], Copy("<b>1</b>  " + largo, 1, 1024));
    Dtm->GrabarLog(Variant(int32_t(2)), largo);
    EXPECT_EQ(Textos()[0], Copy("<b>1</b>  " + largo, 1, 1024) + "\r\n<b>2</b>  " + largo);
    // The text without a code is never cut.
    Dtm->gInRmtThrd = 7;
    Dtm->GrabarLogQ2(largo);
    EXPECT_EQ(Textos()[1], largo);
}

TEST_F(LogBaseDatos, DialectFollowsTheDriverName) {
    struct Caso {
        const char* driver;
        bool cast;
        bool columnaErro;
    };
    const Caso casos[] = {{"MSSQL", true, false},
                          {"ORA", false, true},
                          {"mssql", false, false},
                          {"Ora", false, false},
                          {"SQLite", false, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.driver);
        TSqlite(Ruta).Ejecutar("DELETE FROM GN_DLOGE");
        Iniciar(Base(c.driver));
        const std::string upd = Dtm->QryUpdGnDloge->SQL().Text();
        const std::string ins = Dtm->QryGnDlogeIns->SQL().Text();
        EXPECT_EQ(Pos("CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) +", upd) > 0, c.cast);
        EXPECT_EQ(Pos("TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO", upd) > 0, !c.cast);
        EXPECT_EQ(Pos(", RMT_ERRO ", ins) > 0, c.columnaErro);
        EXPECT_EQ(Pos(", :PIN_RMT_ERRO ", ins) > 0, c.columnaErro);
        if (std::string(c.driver) == "SQLite") continue;  // SQLite's own dialect has no CHR
        Dtm->GrabarLogQ2("uno");
        Dtm->GrabarLogQ2("dos");
        EXPECT_EQ(Textos(), std::vector<std::string>{"uno\r\ndos"});
        // The row written with the number 0 is numbered by the database.
        EXPECT_GT(TSqlite(Ruta).Entero("SELECT RMT_ERRO FROM GN_DLOGE"), 0);
    }
}

TEST_F(LogBaseDatos, FailuresCarryThePrefix) {
    Iniciar(Base("MSSQL"));
    TSqlite(Ruta).Ejecutar("DROP TABLE GN_DLOGE");
    try {
        Dtm->GrabarLogQ2("x");
        ADD_FAILURE() << "no failure";
    } catch (const EDatabaseError& e) {
        // The database's failure keeps its class under the prefix.
        EXPECT_TRUE(
            StartsText("Error GrabarLog: [Phys][SQLite] no such table: GN_DLOGE", e.Message()))
            << e.Message();
        EXPECT_EQ(e.ClassName(), "EADDBEngineException");
    }
    EXPECT_TRUE(Dtm->gBoIndErro);
}

TEST_F(LogBaseDatos, CacheWritesInBatchesOfFifty) {
    Iniciar(Base("MSSQL"), 1, true);
    for (int i = 1; i <= 49; ++i) Dtm->GrabarLog(Variant(i), "e" + std::to_string(i));
    EXPECT_EQ(Filas(), 0);
    Dtm->GrabarLog(Variant(50), "e50");
    EXPECT_EQ(Filas(), 50);
    for (int i = 51; i <= 53; ++i) Dtm->GrabarLogQ2("e" + std::to_string(i));
    EXPECT_EQ(Filas(), 50);
    TDateTime fin = 0;
    Dtm->CerrarLog(0, fin);
    EXPECT_EQ(Filas(), 50);
    Dtm->AplicarLogCache();
    EXPECT_EQ(Filas(), 53);
    Dtm->AplicarLogCache();
    EXPECT_EQ(Filas(), 53);
    const std::vector<std::string> t = Textos();
    EXPECT_EQ(t.front(), "<b>1</b>  e1");
    EXPECT_EQ(t.back(), "e53");
    // Cached rows keep each error on a row of its own.
    EXPECT_EQ(TSqlite(Ruta).Entero("SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE"), 53);
    // The plain start switches the cache off again.
    Dtm->InicLog();
    Dtm->gInRmtThrd = 9;
    Dtm->GrabarLogQ2("directo");
    EXPECT_EQ(Filas(), 54);
}

TEST_F(LogBaseDatos, TitlesGoToTheOpenErrorFile) {
    EXPECT_THROW(Dtm->GrabarTitulo("sin archivo"), EInOutError);
    const std::string archivo = Home.Path() + "/errores.txt";
    Dtm->gTxArcErro.AssignFile(archivo);
    Dtm->gTxArcErro.Rewrite();
    Dtm->GrabarTitulo("TITULO");
    Dtm->GrabarTitulo("otro");
    Dtm->gTxArcErro.CloseFile();
    EXPECT_EQ(testsupport::ReadAll(archivo), "TITULO \r\notro \r\n");
}

TEST_F(LogBaseDatos, OwnConnectionPreparesItsSessionOnConnect) {
    // The session statements of each dialect run on connecting; none fails.
    for (const char* driver : {"MSSQL", "mssql", "ORA", "ora", "SQLite"}) {
        SCOPED_TRACE(driver);
        Dtm->DBGnLibre->SetDriverName(driver);
        EXPECT_NO_THROW(Dtm->DBGnLibre->Open());
        EXPECT_TRUE(Dtm->DBGnLibre->Connected());
        Dtm->DBGnLibre->Close();
    }
    EXPECT_EQ(Dtm->DBGnLibre->Params().Values("User_Name"), "QUILLON");
    EXPECT_FALSE(Dtm->DBGnLibre->LoginPrompt());
}

TEST_F(LogBaseDatos, StatementsRunAfterConnectingFollowTheDriver) {
    struct Caso {
        const char* driver;
        std::vector<std::string> sentencias;
    };
    const Caso casos[] = {
        {"MSSQL", {"SET NOCOUNT OFF", "SET DATEFORMAT dmy"}},
        {"mssql", {"SET NOCOUNT OFF", "SET DATEFORMAT dmy"}},
        {"ORA", {"ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"}},
        {"Ora", {"ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"}},
        {"SQLite", {}},
        {"ODBC", {}},
    };
    std::vector<std::string> dichas;
    Dtm->DBGnLibre->OnTrace = [&](const std::string& s) { dichas.push_back(s); };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.driver);
        dichas.clear();
        Dtm->DBGnLibre->SetDriverName(c.driver);
        Dtm->DBGnLibre->Open();
        EXPECT_EQ(dichas, c.sentencias);
        // Each connect runs them again.
        Dtm->DBGnLibre->Close();
        dichas.clear();
        Dtm->DBGnLibre->Open();
        EXPECT_EQ(dichas, c.sentencias);
        Dtm->DBGnLibre->Close();
    }
}

TEST_F(LogBaseDatos, ProgramCodeComparesWithoutTrailingBlanks) {
    struct Caso {
        const char* programa;
        const char* codigo;
    };
    const Caso casos[] = {{"NOMINA ", "NOMINA"}, {"nomina   ", "NOMINA"}, {"NOMINA", "NOMINA"},
                          {" NOMINA", ""},       {"NOMIN", ""},           {"XTolvex ", "XTOLVEX"}};
    for (const char* driver : {"MSSQL", "ORA"}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(driver) + " '" + c.programa + "'");
            Dtm->InicLog(c.programa, 22, 9001, Base(driver), "jdoe", 0, "", 1);
            EXPECT_EQ(Dtm->gStCodProg, c.codigo);
        }
    }
    // A row whose stored codes carry blanks is the same row for the writer.
    TSqlite(Ruta).Ejecutar(
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG,"
        " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('jdoe', 1, 'A', 22, 9001, 'JDOE    ', 'NOMINA  ', "
        "1, 1, 'a')");
    Dtm->InicLog("NOMINA ", 22, 9001, Base("ORA"), "jdoe  ", 0, "", 1);
    Dtm->GrabarLogQ2("b");
    EXPECT_EQ(Textos(), std::vector<std::string>{"a\r\nb"});
}

// Rows of several threads (one row each) in direct and cache mode: each row
// gets its own number from the database, whatever the dialect.
TEST_F(LogBaseDatos, EveryRowGetsItsOwnNumberInBothModesAndDialects) {
    struct Caso {
        const char* driver;
        bool cache;
        int filas;
    };
    const Caso casos[] = {
        {"ORA", false, 4}, {"MSSQL", false, 4}, {"ORA", true, 57}, {"MSSQL", true, 57}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.driver) + (c.cache ? " cache" : " directo"));
        TSqlite(Ruta).Ejecutar("DELETE FROM GN_DLOGE");
        TADConnection* base = Base(c.driver);
        for (int hilo = 1; hilo <= c.filas; ++hilo) {
            // Cache mode writes a row for each error; direct mode one per thread.
            if (hilo == 1 || !c.cache) Iniciar(base, hilo, c.cache);
            Dtm->GrabarLog(Variant(hilo), "error " + std::to_string(hilo));
            if (!c.cache) Dtm->GrabarLogQ2("otra vez " + std::to_string(hilo));
        }
        Dtm->AplicarLogCache();
        TSqlite db(Ruta);
        EXPECT_EQ(Filas(), c.filas);
        EXPECT_EQ(db.Entero("SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE WHERE RMT_ERRO > 0"),
                  c.filas);
        EXPECT_EQ(db.Textos("SELECT TXT_ERRO FROM GN_DLOGE WHERE RMT_THRD = 2 OR TXT_ERRO LIKE "
                            "'%>2</b>  error 2'"),
                  std::vector<std::string>{c.cache ? "<b>2</b>  error 2"
                                                   : "<b>2</b>  error 2\r\notra vez 2"});
        EXPECT_FALSE(Dtm->QryInsGnDlogeCache->UpdatesPending());
    }
}

TEST_F(LogBaseDatos, ACacheThatCannotBeWrittenSaysSoAndKeepsItsRows) {
    Iniciar(Base("ORA"), 1, true);
    for (int i = 1; i <= 3; ++i) Dtm->GrabarLogQ2("e" + std::to_string(i));
    TSqlite(Ruta).Ejecutar("ALTER TABLE GN_DLOGE RENAME TO GN_DLOGE_APARTE");
    try {
        Dtm->AplicarLogCache();
        ADD_FAILURE() << "no failure";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(StartsText(
            "Error AplicarLogCache: 3 de 3 filas del log de errores no se pudieron grabar: "
            "[Phys][SQLite] no such table: ",
            e.Message()))
            << e.Message();
    }
    EXPECT_EQ(Dtm->QryInsGnDlogeCache->ChangeCount(), 3);
    // The 50th row tries the batch, and says so too.
    for (int i = 4; i <= 49; ++i) Dtm->GrabarLogQ2("e" + std::to_string(i));
    EXPECT_THROW(Dtm->GrabarLogQ2("e50"), EDatabaseError);
    // Once the table is back, the rows kept are written.
    TSqlite(Ruta).Ejecutar("ALTER TABLE GN_DLOGE_APARTE RENAME TO GN_DLOGE");
    Dtm->AplicarLogCache();
    EXPECT_EQ(Filas(), 50);
    EXPECT_EQ(Textos().back(), "e50");
}

TEST_F(LogBaseDatos, AnOlderDemoDatabaseGetsTheNewTablesAndNumbering) {
    // As a database made before the general library's tables were added.
    TSqlite(Ruta).Ejecutar(
        "DROP TABLE GN_PROGR; DROP TABLE GN_DLOGF; DROP TABLE GN_CORMT; DROP TRIGGER "
        "GN_DLOGE_NUMERAR;"
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG,"
        " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('jdoe', 1, 'A', 1, 1, 'JDOE', 'VIEJO', 1, 1, 'de "
        "antes');"
        "PRAGMA user_version = 1;");
    { servidor::TBaseDatos abrir(Ruta); }
    Iniciar(Base("ORA"));
    EXPECT_EQ(Dtm->gStCodProg, "NOMINA");
    Dtm->GrabarLogQ2("uno");
    Dtm->gInRmtThrd = 2;
    Dtm->GrabarLogQ2("dos");
    EXPECT_EQ(Textos(), (std::vector<std::string>{"de antes", "uno", "dos"}));
    EXPECT_EQ(
        Dtm->GenerarRMT(Variant::ArrayOf({Variant(1), Variant("GN_DLOGF"), Variant("RMT_FLAG")})),
        1);
    TSqlite db(Ruta);
    EXPECT_EQ(db.Entero("PRAGMA user_version"), 2);
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_EMPRE"), 5);
}

TEST_F(LogBaseDatos, OwnConnectionOpensTheServersDatabaseFromAnyFolder) {
    const std::string trabajo = Home.Path() + "/trabajo";
    ForceDirectories(trabajo);
    char anterior[4096];
    ASSERT_NE(getcwd(anterior, sizeof anterior), nullptr);
    ASSERT_EQ(chdir(trabajo.c_str()), 0);
    struct Volver {
        const char* a;
        ~Volver() { (void)!chdir(a); }
    } volver{anterior};
    unsetenv("QUILLON_GNLIBRE_SERVIDOR");

    // The flag log and the counters land in the server's database, and the
    // error log written over the module's own connection too.
    TDtmGnLibre libre(nullptr);
    EXPECT_EQ(libre.DBGnLibre->Params().Values("Database"), Ruta);
    libre.gSmCodigoEmpresa = 22;
    libre.InicBanderas(trabajo + "/banderas.txt", libre.DBGnLibre, "jdoe", 0);
    libre.GenerarBandera("bandera");
    libre.CerrarBanderas(0, 0);
    libre.InicLog("NOMINA", 22, 9001, libre.DBGnLibre, "jdoe", 0, "", 1);
    libre.GrabarLogQ2("en el servidor");
    TSqlite db(Ruta);
    EXPECT_EQ(db.Textos("SELECT TXT_FLAG FROM GN_DLOGF"), std::vector<std::string>{"bandera"});
    EXPECT_EQ(
        db.Entero("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 22 AND NOM_TABL = 'GN_DLOGF'"),
        1);
    EXPECT_EQ(Textos(), std::vector<std::string>{"en el servidor"});
    EXPECT_FALSE(FileExists(trabajo + "/QUILLON"));

    // The server's error-log provider serves the row, as the error report reads it.
    auto cnx = Conectar();
    libre.QryGnDloge->SetRemoteServer(cnx.get());
    libre.QryGnDloge->Params().ParamByName("PSM_COD_EMPR").SetAsSmallInt(22);
    libre.QryGnDloge->Params().ParamByName("PIN_RMT_LOGP").SetAsInteger(9001);
    libre.QryGnDloge->Params().ParamByName("PST_COD_PROG").SetAsString("NOMINA");
    libre.QryGnDloge->Open();
    EXPECT_EQ(libre.QryGnDloge->FieldByName("TXT_ERRO")->AsString(), "en el servidor");
    libre.QryGnDloge->Close();

    // The setting names another database.
    const std::string otra = Home.Path() + "/otra.db";
    setenv("QUILLON_GNLIBRE_SERVIDOR", otra.c_str(), 1);
    TDtmGnLibre conAjuste(nullptr);
    unsetenv("QUILLON_GNLIBRE_SERVIDOR");
    EXPECT_EQ(conAjuste.DBGnLibre->Params().Values("Database"), otra);
    EXPECT_EQ(conAjuste.DBGnLibre->Params().Values("Server"), otra);
}

TEST_F(LogBaseDatos, ModuleName) {
    EXPECT_EQ(Dtm->Name(), "DtmGnLibre");
    TComponent dueno(nullptr);
    auto* primero = new TDtmGnLibre(&dueno);
    auto* segundo = new TDtmGnLibre(&dueno);
    EXPECT_EQ(primero->Name(), "DtmGnLibre");
    EXPECT_EQ(segundo->Name(), "DtmGnLibre_1");
    EXPECT_EQ(dueno.FindComponent("DtmGnLibre"), primero);
    // Instances of different owners carry the same name.
    TComponent otro(nullptr);
    EXPECT_EQ((new TDtmGnLibre(&otro))->Name(), "DtmGnLibre");
}

class Contadores : public LogBaseDatos {
protected:
    int32_t Siguiente(const Variant& Empresa, const std::string& Tabla) {
        return Dtm->GenerarRMT(Variant::ArrayOf({Empresa, Variant(Tabla), Variant("RMT_FLAG")}));
    }
};

TEST_F(Contadores, NextNumberNeverBelowTheTablesLargest) {
    TSqlite db(Ruta);
    // No counter and no rows: 1, and the counter row is made in capitals.
    EXPECT_EQ(Siguiente(Variant(5), "gn_dlogf"), 1);
    EXPECT_EQ(db.Textos("SELECT COD_EMPR || '|' || NOM_TABL || '|' || RMT_MAXI FROM GN_CORMT"),
              std::vector<std::string>{"5|GN_DLOGF|1"});
    EXPECT_EQ(Siguiente(Variant(5), "GN_DLOGF"), 2);

    struct Caso {
        int contador;
        int mayor;
        int esperado;
    };
    for (const Caso& c : {Caso{10, 25, 26}, Caso{30, 25, 31}}) {
        db.Ejecutar("DELETE FROM GN_CORMT; DELETE FROM GN_DLOGF;");
        db.Ejecutar("INSERT INTO GN_CORMT VALUES (7, 'GN_DLOGF', " + std::to_string(c.contador) +
                    ")");
        db.Ejecutar("INSERT INTO GN_DLOGF (COD_EMPR, RMT_FLAG) VALUES (7, " +
                    std::to_string(c.mayor) + "), (8, 900)");
        EXPECT_EQ(Siguiente(Variant(7), "gn_dlogf"), c.esperado);
        EXPECT_EQ(db.Entero("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 7"), c.esperado);
    }
    // The company is a 16-bit value.
    EXPECT_EQ(Siguiente(Variant(70000), "GN_DLOGF"), 1);
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_CORMT WHERE COD_EMPR = 4464"), 1);
}

// Several module instances, each with its own connection to the one
// database, draw at once.
class ContadoresConcurrentes : public Contadores {
protected:
    static constexpr int kInstancias = 4;
    void SetUp() override {
        Contadores::SetUp();
        // Made here: only the draws run in the threads.
        for (int i = 0; i < kInstancias; ++i)
            Modulos.push_back(std::make_unique<TDtmGnLibre>(nullptr));
    }
    void TearDown() override {
        Modulos.clear();
        Contadores::TearDown();
    }
    // Runs Trabajo(module, i) in one thread per module, all started together;
    // a failure inside a thread is kept as its message.
    std::vector<std::string> EnParalelo(const std::function<void(TDtmGnLibre&, int)>& Trabajo) {
        std::vector<std::string> fallas(Modulos.size());
        std::latch salida(static_cast<std::ptrdiff_t>(Modulos.size()));
        std::vector<std::thread> hilos;
        for (size_t i = 0; i < Modulos.size(); ++i)
            hilos.emplace_back([&, i] {
                salida.arrive_and_wait();
                try {
                    Trabajo(*Modulos[i], static_cast<int>(i));
                } catch (const Exception& e) {
                    fallas[i] = e.Message();
                }
            });
        for (auto& h : hilos) h.join();
        fallas.erase(std::remove(fallas.begin(), fallas.end(), std::string()), fallas.end());
        return fallas;
    }
    static std::vector<int32_t> DeUnoA(int n) {
        std::vector<int32_t> v(static_cast<size_t>(n));
        std::iota(v.begin(), v.end(), 1);
        return v;
    }
    std::vector<std::unique_ptr<TDtmGnLibre>> Modulos;
};

TEST_F(ContadoresConcurrentes, EveryDrawGetsItsOwnNumberWithoutGaps) {
    constexpr int kSorteos = 300;
    std::vector<std::vector<int32_t>> numeros(kInstancias);
    const Variant clave = Variant::ArrayOf({Variant(22), Variant("GN_DLOGF"), Variant("RMT_FLAG")});
    EXPECT_EQ(EnParalelo([&](TDtmGnLibre& m, int i) {
                  for (int k = 0; k < kSorteos; ++k)
                      numeros[static_cast<size_t>(i)].push_back(m.GenerarRMT(clave));
              }),
              std::vector<std::string>{});
    std::vector<int32_t> todos;
    for (const auto& n : numeros) {
        // One caller's numbers keep rising.
        EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
        todos.insert(todos.end(), n.begin(), n.end());
    }
    std::sort(todos.begin(), todos.end());
    EXPECT_EQ(todos, DeUnoA(kInstancias * kSorteos));
    EXPECT_EQ(TSqlite(Ruta).Entero("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 22"),
              kInstancias * kSorteos);
}

TEST_F(ContadoresConcurrentes, FirstDrawOfANewCounterFromSeveralConnections) {
    // Each round starts a counter that does not exist yet.
    for (int ronda = 0; ronda < 25; ++ronda) {
        SCOPED_TRACE(ronda);
        const Variant clave =
            Variant::ArrayOf({Variant(100 + ronda), Variant("GN_DLOGF"), Variant("RMT_FLAG")});
        std::vector<int32_t> numeros(kInstancias);
        EXPECT_EQ(EnParalelo([&](TDtmGnLibre& m, int i) {
                      numeros[static_cast<size_t>(i)] = m.GenerarRMT(clave);
                  }),
                  std::vector<std::string>{});
        std::sort(numeros.begin(), numeros.end());
        EXPECT_EQ(numeros, DeUnoA(kInstancias));
        EXPECT_EQ(
            TSqlite(Ruta).Entero("SELECT COUNT(*) || RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = " +
                                 std::to_string(100 + ronda)),
            10 + kInstancias);
    }
}

TEST_F(ContadoresConcurrentes, FlagsOfSeveralWritersAllLand) {
    constexpr int kBanderas = 40;
    for (int i = 0; i < kInstancias; ++i) {
        Modulos[static_cast<size_t>(i)]->gSmCodigoEmpresa = 22;
        Modulos[static_cast<size_t>(i)]->InicBanderas(
            Home.Path() + "/banderas" + std::to_string(i) + ".txt",
            Modulos[static_cast<size_t>(i)]->DBGnLibre, "jdoe", 0);
    }
    EXPECT_EQ(EnParalelo([&](TDtmGnLibre& m, int i) {
                  for (int k = 0; k < kBanderas; ++k)
                      m.GenerarBandera(std::to_string(i) + "-" + std::to_string(k));
              }),
              std::vector<std::string>{});
    for (auto& m : Modulos) m->CerrarBanderas(0, 0);
    TSqlite db(Ruta);
    EXPECT_EQ(db.Entero("SELECT COUNT(DISTINCT RMT_FLAG) FROM GN_DLOGF"), kInstancias * kBanderas);
    EXPECT_EQ(db.Entero("SELECT MAX(RMT_FLAG) FROM GN_DLOGF"), kInstancias * kBanderas);
}

TEST_F(Contadores, NamesThatAreNoIdentifiersAreRefused) {
    for (const char* tabla : {"GN_DLOGF; DROP TABLE GN_CORMT", "GN_DLOGF WHERE 1=1 --", ""}) {
        SCOPED_TRACE(tabla);
        EXPECT_THROW(Siguiente(Variant(5), tabla), Exception);
    }
    EXPECT_THROW(Dtm->GenerarRMT(Variant::ArrayOf(
                     {Variant(5), Variant("GN_DLOGF"), Variant("RMT_FLAG) FROM GN_CORMT --")})),
                 Exception);
    EXPECT_EQ(TSqlite(Ruta).Entero("SELECT COUNT(*) FROM GN_CORMT"), 0);
}

TEST_F(Contadores, FlagsGoToTheFileAndTheTable) {
    const std::string archivo = Home.Path() + "/banderas/sub/flags.txt";
    Dtm->gSmCodigoEmpresa = 22;
    Dtm->gInRmtLogP = 31;
    Dtm->InicBanderas(archivo, Base("MSSQL"), "jdoe", EncodeDate(2026, 1, 15));
    EXPECT_TRUE(Dtm->gBoBanderasAbierto);
    EXPECT_EQ(Dtm->gDataIB[1].AsString(), "GN_DLOGF");
    EXPECT_EQ(Dtm->gDataIB[0].VType(), varSmallint);
    Dtm->GenerarBandera("inicio");
    Dtm->GenerarBandera("fin");
    Dtm->CerrarBanderas(0, 0);
    EXPECT_FALSE(Dtm->gBoBanderasAbierto);
    EXPECT_EQ(Dtm->gQrTemporalB, nullptr);
    EXPECT_EQ(testsupport::ReadAll(archivo), "inicio\r\nfin\r\n");
    TSqlite db(Ruta);
    EXPECT_EQ(
        db.Textos("SELECT RMT_FLAG || '|' || TXT_FLAG || '|' || COD_EMPR || '|' || RMT_LOGP || '|'"
                  " || TRIM(COD_USUA) || '|' || ACT_ESTA FROM GN_DLOGF ORDER BY RMT_FLAG"),
        (std::vector<std::string>{"1|inicio|22|31|jdoe|A", "2|fin|22|31|jdoe|A"}));

    // Closing again only clears the flag; a flag without an open file reaches nothing.
    Dtm->CerrarBanderas(0, 0);
    EXPECT_THROW(Dtm->GenerarBandera("tarde"), EInOutError);
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_DLOGF"), 2);
    // A new start extends the file.
    Dtm->InicBanderas(archivo, Base("MSSQL"), "jdoe", 0);
    Dtm->GenerarBandera("otra vez");
    Dtm->CerrarBanderas(0, 0);
    EXPECT_EQ(testsupport::ReadAll(archivo), "inicio\r\nfin\r\notra vez\r\n");
}

}  // namespace
}  // namespace gnlibre

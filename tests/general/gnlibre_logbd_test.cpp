// The writers over a direct database connection: the error log, the flag
// log and the counters.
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
        if (Cache)
            Dtm->InicLogCache("nomina", 22, 9001, b, "jdoe", fecha, "", Hilo);
        else
            Dtm->InicLog("nomina", 22, 9001, b, "jdoe", fecha, "", Hilo);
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
    EXPECT_EQ(Textos(), std::vector<std::string>{
                            "<b>208</b>  Invalid object name 'T1'.\r\n  segundo  "});
    // Another thread number starts its own row.
    Dtm->gInRmtThrd = 2;
    Dtm->GrabarLogQ2("hilo 2");
    EXPECT_EQ(Filas(), 2);
    TSqlite db(Ruta);
    EXPECT_EQ(db.Textos("SELECT ACT_ESTA || '|' || COD_EMPR || '|' || RMT_LOGP || '|' || TRIM(COD_USUA)"
                        " || '|' || TRIM(COD_PROG) || '|' || RMT_THRD FROM GN_DLOGE ORDER BY RMT_ERRO"),
              (std::vector<std::string>{"A|22|9001|jdoe|NOMINA|1", "A|22|9001|jdoe|NOMINA|2"}));
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_DLOGE WHERE FEC_PROC = " +
                        std::to_string(static_cast<int>(EncodeDate(2026, 3, 31)))), 2);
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
    const Caso casos[] = {{"MSSQL", true, false}, {"ORA", false, true}, {"mssql", false, false},
                          {"Ora", false, false}, {"SQLite", false, false}};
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
        EXPECT_TRUE(StartsText("Error GrabarLog: [Phys][SQLite] no such table: GN_DLOGE", e.Message()))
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
        db.Ejecutar("INSERT INTO GN_CORMT VALUES (7, 'GN_DLOGF', " + std::to_string(c.contador) + ")");
        db.Ejecutar("INSERT INTO GN_DLOGF (COD_EMPR, RMT_FLAG) VALUES (7, " + std::to_string(c.mayor) +
                    "), (8, 900)");
        EXPECT_EQ(Siguiente(Variant(7), "gn_dlogf"), c.esperado);
        EXPECT_EQ(db.Entero("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 7"), c.esperado);
    }
    // The company is a 16-bit value.
    EXPECT_EQ(Siguiente(Variant(70000), "GN_DLOGF"), 1);
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_CORMT WHERE COD_EMPR = 4464"), 1);
}

TEST_F(Contadores, NamesThatAreNoIdentifiersAreRefused) {
    for (const char* tabla : {"GN_DLOGF; DROP TABLE GN_CORMT", "GN_DLOGF WHERE 1=1 --", ""}) {
        SCOPED_TRACE(tabla);
        EXPECT_THROW(Siguiente(Variant(5), tabla), Exception);
    }
    EXPECT_THROW(Dtm->GenerarRMT(Variant::ArrayOf({Variant(5), Variant("GN_DLOGF"),
                                                   Variant("RMT_FLAG) FROM GN_CORMT --")})),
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
    EXPECT_EQ(db.Textos("SELECT RMT_FLAG || '|' || TXT_FLAG || '|' || COD_EMPR || '|' || RMT_LOGP || '|'"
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

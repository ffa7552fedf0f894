#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "rtl/Text.h"

using ConnectionTest = DbTest;

TEST_F(ConnectionTest, EveryDriverNameOpensTheDatabaseFile) {
    for (const char* driver : {"MSSQL", "ORA", "SQLite", "mssql", "Otro"}) {
        SCOPED_TRACE(driver);
        auto c = Connect(driver);
        EXPECT_FALSE(c->Connected());
        c->Open();
        EXPECT_TRUE(c->Connected());
        EXPECT_EQ(
            c->ExecSQL("INSERT INTO GN_PROGR VALUES (:P)", {Variant(std::string(driver) + "x")}),
            1);
        c->Close();
        EXPECT_FALSE(c->Connected());
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_PROGR").AsInteger(), 6);
}

TEST_F(ConnectionTest, OnlyTheSQLiteDriverCreatesAMissingFile) {
    const std::string missing = Home.Path() + "/nueva.db";
    for (const char* driver : {"MSSQL", "ORA"}) {
        auto c = Connect(driver);
        c->Params().SetValues("Database", missing);
        try {
            c->Open();
            FAIL() << "opened a missing database with " << driver;
        } catch (const EADDBEngineException& e) {
            EXPECT_TRUE(StartsText("[Phys][SQLite] ", e.Message())) << e.Message();
        }
        EXPECT_FALSE(c->Connected());
        EXPECT_EQ(std::fopen(missing.c_str(), "rb"), nullptr);
    }
    auto c = Connect("SQLite");
    c->Params().SetValues("Database", missing);
    c->Open();
    EXPECT_TRUE(c->Connected());
}

TEST_F(ConnectionTest, ConnectFailuresAreClear) {
    auto none = Connect("MSSQL");
    none->Params().Clear();
    EXPECT_THROW(none->Open(), EDatabaseError);

    // A file that holds no database fails at the connect, not later.
    const std::string junk = Home.Path() + "/junk.db";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database file, just some text long enough to matter", f);
    std::fclose(f);
    auto c = Connect("MSSQL");
    c->Params().SetValues("Database", junk);
    EXPECT_THROW(c->Open(), EADDBEngineException);
    EXPECT_FALSE(c->Connected());
}

TEST_F(ConnectionTest, AfterConnectRunsOnEachConnectAndItsFailureClosesAgain) {
    auto c = Connect("MSSQL");
    int calls = 0;
    TComponent* sender = nullptr;
    c->AfterConnect = [&](TComponent* s) {
        ++calls;
        sender = s;
        // The session settings of the server dialects run as no-ops.
        static_cast<TADConnection*>(s)->ExecSQL("SET NOCOUNT OFF");
        static_cast<TADConnection*>(s)->ExecSQL("SET DATEFORMAT dmy");
        static_cast<TADConnection*>(s)->ExecSQL("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'");
    };
    c->Open();
    c->Close();
    c->SetConnected(true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sender, c.get());

    c->Close();
    c->AfterConnect = [](TComponent* s) {
        static_cast<TADConnection*>(s)->ExecSQL("SELECT * FROM NO_EXISTE");
    };
    EXPECT_THROW(c->Open(), EADDBEngineException);
    EXPECT_FALSE(c->Connected());
}

TEST_F(ConnectionTest, SessionSettingsAreSQLiteErrorsOnTheSQLiteDriver) {
    auto c = Connect("SQLite");
    EXPECT_THROW(c->ExecSQL("SET NOCOUNT OFF"), EADDBEngineException);
}

TEST_F(ConnectionTest, EngineFailuresCarryTheDriverPrefix) {
    auto c = Connect("MSSQL");
    struct Case {
        const char* Sql;
        const char* Message;
    } cases[] = {
        {"SELECT * FROM NO_EXISTE", "[Phys][SQLite] no such table: NO_EXISTE"},
        {"INSERT INTO GN_PROGR VALUES ('XTOLVEX')",
         "[Phys][SQLite] UNIQUE constraint failed: GN_PROGR.COD_PROG"},
        {"SELEC 1", "[Phys][SQLite] near \"SELEC\": syntax error"},
    };
    for (const Case& k : cases) {
        try {
            c->ExecSQL(k.Sql);
            ADD_FAILURE() << k.Sql;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), k.Message);
            EXPECT_EQ(e.ClassName(), "EADDBEngineException");
        }
    }
}

TEST_F(ConnectionTest, ExecSQLBindsValuesInOrderOfTheDistinctParameters) {
    auto c = Connect("MSSQL");
    c->ExecSQL("CREATE TABLE T (A INTEGER, B VARCHAR(10), C INTEGER)");
    // :A appears twice and binds once.
    EXPECT_EQ(c->ExecSQL("INSERT INTO T VALUES (:A, :B, :A)",
                         {Variant(7), Variant("x'); DROP TABLE T; --")}),
              1);
    EXPECT_EQ(Scalar("SELECT B FROM T WHERE A = 7 AND C = 7").AsString(), "x'); DROP TABLE T; --");
    EXPECT_THROW(c->ExecSQL("INSERT INTO T VALUES (:A, :B, 1)", {Variant(1)}), EDatabaseError);
    EXPECT_THROW(c->ExecSQL("DELETE FROM T WHERE A = :A"), EDatabaseError);
    EXPECT_EQ(c->ExecSQL("UPDATE T SET C = 1; UPDATE T SET C = 2"), 2);
}

TEST_F(ConnectionTest, TransactionsCommitAndRollBack) {
    auto c = Connect("ORA");
    EXPECT_FALSE(c->InTransaction());
    c->StartTransaction();
    EXPECT_TRUE(c->InTransaction());
    EXPECT_THROW(c->StartTransaction(), EDatabaseError);
    c->ExecSQL("INSERT INTO GN_PROGR VALUES ('UNO')");
    c->Commit();
    EXPECT_FALSE(c->InTransaction());

    c->StartTransaction();
    c->ExecSQL("INSERT INTO GN_PROGR VALUES ('DOS')");
    c->Rollback();

    // Closing with an open transaction keeps nothing of it.
    c->StartTransaction();
    c->ExecSQL("INSERT INTO GN_PROGR VALUES ('TRES')");
    c->Close();
    EXPECT_FALSE(c->InTransaction());
    c->Commit();  // nothing open: nothing to do
    c->Rollback();

    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG IN ('UNO')").AsInteger(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG IN ('DOS', 'TRES')").AsInteger(),
              0);
}

TEST_F(ConnectionTest, ATransactionHoldsTheWriteLockFromItsStart) {
    auto c = Connect("MSSQL");
    c->StartTransaction();
    // Another connection that does not wait finds the database taken before
    // this one has read or written anything.
    sqlite3* otra = nullptr;
    ASSERT_EQ(sqlite3_open(File.c_str(), &otra), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(otra, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
    c->Rollback();
    EXPECT_EQ(sqlite3_exec(otra, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(otra);
}

TEST_F(ConnectionTest, FixedWidthTextsCompareWithoutTrailingBlanksOnTheServerDrivers) {
    Connect("SQLite")->ExecSQL("INSERT INTO GN_PROGR VALUES ('NOMINA  ')");
    struct Caso {
        const char* driver;
        const char* sql;
        const char* valor;
        int64_t filas;
    };
    const Caso casos[] = {
        {"MSSQL", "SELECT COUNT(*) FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER (:P)", "nomina ",
         1},
        {"ORA", "SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG = :P", "NOMINA", 1},
        {"ORA", "SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG = :P", "nomina", 0},
        {"MSSQL", "SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG <> :P", "NOMINA ",
         1},  // only XTOLVEX
        {"ORA", "SELECT COUNT(*) FROM GN_PROGR WHERE COD_PROG > :P", "NOMINA ", 1},
        // SQLite's own statements keep SQLite's comparison.
        {"SQLite", "SELECT COUNT(*) FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER (:P)", "nomina ",
         0},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.driver) + ": " + k.sql);
        auto c = Connect(k.driver);
        TADQuery q(nullptr);
        q.SetConnection(c.get());
        q.SQL().Add(k.sql);
        q.ParamByName("P").SetAsString(k.valor);
        q.Open();
        EXPECT_EQ(q.Fields()[0]->AsInteger(), k.filas);
    }
}

TEST_F(ConnectionTest, TraceTellsEachStatementAsWritten) {
    auto c = Connect("MSSQL");
    std::vector<std::string> dichas;
    c->OnTrace = [&](const std::string& s) { dichas.push_back(s); };
    c->AfterConnect = [](TComponent* s) {
        static_cast<TADConnection*>(s)->ExecSQL("SET NOCOUNT OFF");
    };
    c->Open();
    TADQuery q(nullptr);
    q.SetConnection(c.get());
    q.SQL().Add("SELECT COD_PROG FROM GN_PROGR WHERE COD_PROG = :P");
    q.ParamByName("P").SetAsString("XTOLVEX");
    q.Open();
    c->ExecSQL("DELETE FROM GN_PROGR WHERE COD_PROG = :P", {Variant("NADA")});
    EXPECT_EQ(dichas,
              (std::vector<std::string>{"SET NOCOUNT OFF",
                                        "SELECT COD_PROG FROM GN_PROGR WHERE COD_PROG = :P\r\n",
                                        "DELETE FROM GN_PROGR WHERE COD_PROG = :P"}));
}

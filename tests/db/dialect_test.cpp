#include <gtest/gtest.h>

#include "DbFixture.h"
#include "db/ADDialect.h"
#include "rtl/DateTime.h"

namespace {

std::string One(const std::string& sql) {
    TADCommandText c = ADPreprocessSQL(sql, true);
    EXPECT_EQ(c.Statements.size(), 1u) << sql;
    return c.Statements.empty() ? "" : c.Statements[0];
}

}  // namespace

TEST(DialectText, RewritesTheServerConstructs) {
    const char* now = "(julianday('now','localtime') - 2415018.5)";
    struct Case {
        std::string In, Out;
    } cases[] = {
        // The log's append on SQL Server.
        {" UPDATE GN_DLOGE SET  TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + "
         ":PST_TXT_ERRO "
         " WHERE COD_EMPR = :PSM_COD_EMPR ",
         "UPDATE GN_DLOGE SET  TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR) || CHAR(13) || CHAR(10) || ?1 "
         " WHERE "
         "COD_EMPR = ?2 COLLATE RTRIM"},
        // ... and its other form.
        {" UPDATE GN_DLOGE SET TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ",
         "UPDATE GN_DLOGE SET TXT_ERRO = TXT_ERRO || CHAR(13)||CHAR(10) || ?1"},
        // Comparisons ignore trailing blanks, as the servers compare fixed-width
        // texts; assignments, numbers and an explicit collation stay.
        {"SELECT COD_PROG FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER (:P)",
         "SELECT COD_PROG FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER (?1) COLLATE RTRIM"},
        {"UPDATE T SET A = :A, B = 'x' WHERE (C <> :C) AND D >= 'k' AND E = 5 AND 7 < F",
         "UPDATE T SET A = ?1, B = 'x' WHERE (C <> ?2 COLLATE RTRIM) AND D >= 'k' COLLATE RTRIM "
         "AND E = 5 AND 7 < F"},
        {"SELECT A FROM T JOIN U ON U.K = T.K WHERE A = (SELECT MAX(B) FROM U) AND C = D COLLATE "
         "NOCASE",
         "SELECT A FROM T JOIN U ON U.K = T.K COLLATE RTRIM WHERE A = (SELECT MAX(B) FROM U) "
         "COLLATE RTRIM AND C = D "
         "COLLATE NOCASE"},
        {"UPDATE T SET A = (SELECT B FROM U WHERE U.K = T.K) WHERE C = :C",
         "UPDATE T SET A = (SELECT B FROM U WHERE U.K = T.K COLLATE RTRIM) WHERE C = ?1 COLLATE "
         "RTRIM"},
        {"SELECT GETDATE()", std::string("SELECT ") + now},
        {"SELECT SYSDATE FROM DUAL", std::string("SELECT ") + now},
        {"SELECT T.SYSDATE FROM T", "SELECT T.SYSDATE FROM T"},
        {"SELECT ISNULL(A, 0), NVL(B, 'x') FROM T WHERE C ISNULL",
         "SELECT IFNULL(A, 0), IFNULL(B, 'x') FROM T WHERE C ISNULL"},
        {"SELECT TOP 5 A FROM T ORDER BY A", "SELECT A FROM T ORDER BY A LIMIT 5"},
        {"SELECT DISTINCT TOP (:N) A FROM T", "SELECT DISTINCT A FROM T LIMIT (?1)"},
        {"SELECT A FROM T WHERE B IN (SELECT TOP 1 B FROM U ORDER BY B)",
         "SELECT A FROM T WHERE B IN (SELECT B FROM U ORDER BY B LIMIT 1)"},
        {"SELECT 'a' + B + C, A + 1, (A + 2) * 3 FROM T",
         "SELECT 'a' || B || C, A + 1, (A + 2) * 3 FROM T"},
        {"SELECT RTRIM(A) + '-' + LTRIM(B) FROM T", "SELECT RTRIM(A) || '-' || LTRIM(B) FROM T"},
        {"SELECT ('x' + A) + B FROM T", "SELECT ('x' || A) || B FROM T"},
        {"SELECT N'Año' + A FROM T", "SELECT 'Año' || A FROM T"},
        // Quoted texts, names and comments stay as they are.
        {"SELECT 'GETDATE() + :X', \"TOP\" FROM T -- SYSDATE :Y",
         "SELECT 'GETDATE() + :X', \"TOP\" FROM T -- SYSDATE :Y"},
    };
    for (const Case& k : cases) EXPECT_EQ(One(k.In), k.Out) << k.In;
}

TEST(DialectText, SessionSettingsDropAndBatchesSplit) {
    TADCommandText c = ADPreprocessSQL(
        "SET NOCOUNT OFF; SET DATEFORMAT dmy;\nALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY';"
        " INSERT INTO T VALUES (:A, ';'); SELECT :B, :a",
        true);
    ASSERT_EQ(c.Statements.size(), 2u);
    EXPECT_EQ(c.Statements[0], "INSERT INTO T VALUES (?1, ';')");
    EXPECT_EQ(c.Statements[1], "SELECT ?2, ?1");
    EXPECT_EQ(c.ParamNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(ADPreprocessSQL("SET NOCOUNT ON", true).Statements.empty());

    // SQLite's own statements are left alone.
    TADCommandText own = ADPreprocessSQL("SELECT 'a' + 1, GETDATE()", false);
    EXPECT_EQ(own.Statements, (std::vector<std::string>{"SELECT 'a' + 1, GETDATE()"}));
}

TEST(DialectText, TheTableOfNewRecords) {
    EXPECT_EQ(ADUpdateTableName("SELECT A, (SELECT 1 FROM X) FROM GN_DLOGE WHERE 1 = 0"),
              "GN_DLOGE");
    EXPECT_EQ(ADUpdateTableName("select a from dbo.[GN DLOGE]"), "GN DLOGE");
    EXPECT_EQ(ADUpdateTableName("SELECT 1"), "");
}

using DialectRun = DbTest;

// The statements that the general library writes, run on SQLite.
TEST_F(DialectRun, TheLogAppendRunsInBothForms) {
    struct Case {
        const char* Driver;
        const char* Concat;
    } cases[] = {
        {"MSSQL",
         " TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO "},
        {"ORA", " TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Driver);
        auto c = Connect(k.Driver);
        c->ExecSQL("DELETE FROM GN_DLOGE");
        c->ExecSQL(
            "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
            "COD_PROG,"
            " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ADMIN', 0, 'A', 3, 77, 'admin ', 'XTOLVEX', "
            "0, 1, 'uno')");
        TADQuery q(nullptr);
        q.SetConnection(c.get());
        for (const char* line :
             {" UPDATE GN_DLOGE SET ", k.Concat, " WHERE COD_EMPR = :PSM_COD_EMPR ",
              "   AND RMT_LOGP = :PIN_RMT_LOGP ",
              "   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ",
              "   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ",
              "   AND RMT_THRD = :PIN_RMT_THRD "})
            q.SQL().Add(line);
        q.ParamByName("PST_TXT_ERRO").SetAsString("dos");
        q.ParamByName("PSM_COD_EMPR").SetAsSmallInt(3);
        q.ParamByName("PIN_RMT_LOGP").SetAsInteger(77);
        q.ParamByName("PST_COD_USUA").SetAsString("ADMIN");
        q.ParamByName("PST_COD_PROG").SetAsString("XTOLVEX");
        q.ParamByName("PIN_RMT_THRD").SetAsInteger(1);
        c->ExecSQL("SET NOCOUNT OFF");
        q.ExecSQL();
        c->ExecSQL("SET NOCOUNT ON");
        EXPECT_EQ(q.RowsAffected(), 1);
        EXPECT_EQ(Scalar("SELECT TXT_ERRO FROM GN_DLOGE").AsString(), "uno\r\ndos");
    }
}

TEST_F(DialectRun, TheCurrentTimeIsADateTimeNumber) {
    auto c = Connect("MSSQL");
    TADQuery q(nullptr);
    q.SetConnection(c.get());
    q.SQL().Add("SELECT GETDATE() AS AHORA");
    const TDateTime before = Now();
    q.Open();
    const TDateTime after = Now();
    const double oneSecond = 1.0 / SecsPerDay;
    EXPECT_GE(q.FieldByName("AHORA")->AsFloat(), before - oneSecond);
    EXPECT_LE(q.FieldByName("AHORA")->AsFloat(), after + oneSecond);
}

// The inserts, counts and counters of the log writers, as they are written.
TEST_F(DialectRun, TheLogStatementsRunAsWritten) {
    auto c = Connect("ORA");
    c->ExecSQL("CREATE TABLE GN_CORMT (COD_EMPR SMALLINT, NOM_TABL VARCHAR(30), RMT_MAXI INTEGER)");
    c->ExecSQL(
        "CREATE TABLE GN_DLOGF (ACT_USUA VARCHAR(8), ACT_HORA DATETIME, ACT_ESTA CHAR(1), COD_EMPR "
        "SMALLINT,"
        " RMT_LOGP INTEGER, COD_USUA CHAR(8), COD_PROG CHAR(8), FEC_PROC DATETIME, RMT_FLAG "
        "INTEGER,"
        " TXT_FLAG TEXT)");
    const Variant fecha = Variant::FromDate(EncodeDate(2024, 5, 1));
    const Variant empr(static_cast<int16_t>(3));
    struct Case {
        std::string Sql;
        std::vector<Variant> Values;
        int Changed;
    } cases[] = {
        {" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, \n                       COD_EMPR, "
         "RMT_LOGP, COD_USUA, "
         "\n                       COD_PROG, FEC_PROC, \n                       RMT_THRD, TXT_ERRO "
         " \n, RMT_ERRO \n) \n"
         " VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, \n         :PSM_COD_EMPR, "
         ":PIN_RMT_LOGP, :PST_COD_USUA, "
         "\n         :PST_COD_PROG, :PDT_FEC_PROC, \n         :PIN_RMT_THRD, :PST_TXT_ERRO  \n, "
         ":PIN_RMT_ERRO \n) ",
         {"ADMIN", fecha, "A", empr, 77, "ADMIN", "XTOLVEX", fecha, 1, "texto", 0},
         1},
        {"INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, "
         "RMT_LOGP, COD_USUA, "
         "COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )               "
         "VALUES(:PSTACT_USUA, "
         ":PDTACT_HORA,                      :PSTACT_ESTA, :PSMCOD_EMPR,                      "
         ":PINRMT_LOGP,      "
         "                              :PSTCOD_USUA, :PSTCOD_PROG,                      "
         ":PDTFEC_PROC, :PINRMT_FLAG,"
         "                      :PSTTXT_FLAG ) ",
         {"ADMIN", fecha, "A", empr, 77, "ADMIN", "XTOLVEX", fecha, 25, "bandera"},
         1},
        {" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) ",
         {3, "gn_dlogf", 10},
         1},
        {" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER "
         "(NOM_TABL) = "
         "UPPER (:P_NOM_TABL)) ",
         {26, 3, "gn_dlogf"},
         1},
    };
    for (const Case& k : cases) EXPECT_EQ(c->ExecSQL(k.Sql, k.Values), k.Changed) << k.Sql;

    TADQuery q(nullptr);
    q.SetConnection(c.get());
    q.SQL().SetText(
        "SELECT COUNT(COD_EMPR) AS CONTEO\nFROM GN_DLOGE\nWHERE COD_EMPR = :PSM_COD_EMPR\n  AND "
        "RMT_LOGP = "
        ":PIN_RMT_LOGP\n  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)\n  AND "
        "UPPER(RTRIM(COD_PROG)) = "
        "UPPER(:PST_COD_PROG)\n  AND RMT_THRD = :PIN_RMT_THRD");
    q.ParamByName("PSM_COD_EMPR").SetAsSmallInt(3);
    q.ParamByName("PIN_RMT_LOGP").SetAsInteger(77);
    q.ParamByName("PST_COD_USUA").SetAsString("ADMIN");
    q.ParamByName("PST_COD_PROG").SetAsString("XTOLVEX");
    q.ParamByName("PIN_RMT_THRD").SetAsInteger(1);
    q.Open();
    EXPECT_EQ(q.FieldByName("CONTEO")->AsInteger(), 1);
    q.Close();
    q.SQL().SetText(
        " SELECT MAX (RMT_FLAG) AS SECUENCIAL  FROM GN_DLOGF WHERE (COD_EMPR = :P_COD_EMPR) ");
    q.ParamByName("P_COD_EMPR").SetAsInteger(3);
    q.Open();
    EXPECT_EQ(q.FieldByName("SECUENCIAL")->AsInteger(), 25);
    q.Close();
    q.SQL().SetText(
        " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = "
        "UPPER (:P_NOM_TABL)) ");
    q.ParamByName("P_COD_EMPR").SetAsInteger(3);
    q.ParamByName("P_NOM_TABL").SetAsString("Gn_DlogF");
    q.Open();
    EXPECT_EQ(q.FieldByName("RMT_MAXI")->AsInteger(), 26);
    EXPECT_EQ(Scalar("SELECT NOM_TABL FROM GN_CORMT").AsString(), "GN_DLOGF");
    EXPECT_EQ(Scalar("SELECT RMT_ERRO FROM GN_DLOGE").AsInteger(), 0);
}

#include <gtest/gtest.h>

#include <cmath>

#include "DbFixture.h"
#include "rtl/DateTime.h"

class QueryTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Conn = Connect("MSSQL");
        Conn->ExecSQL(
            "CREATE TABLE TIPOS (S VARCHAR(10), F CHAR(4), W NVARCHAR(6), M TEXT, SM SMALLINT, I "
            "INTEGER,"
            " BI BIGINT, FL FLOAT, MO MONEY, N NUMERIC(12,2), D DATE, DT DATETIME, B BIT)");
        Q = std::make_unique<TADQuery>(nullptr);
        Q->SetName("QryTipos");
        Q->SetConnection(Conn.get());
    }
    void TearDown() override { Q.reset(); }

    std::unique_ptr<TADConnection> Conn;
    std::unique_ptr<TADQuery> Q;
};

TEST_F(QueryTest, NamedParametersOfEachTypeRoundTrip) {
    Q->SQL().Add("INSERT INTO TIPOS (S, F, W, M, SM, I, BI, FL, MO, N, D, DT, B)");
    Q->SQL().Add("VALUES (:PS, :PF, :PW, :PM, :PSM, :PI, :PBI, :PFL, :PMO, :PN, :PD, :PDT, :PB)");
    const TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 10, 0);
    Q->ParamByName("PS").SetAsString("Año ñ");
    Q->ParamByName("PF").SetAsString("AB");
    Q->ParamByName("PW").SetAsString("ÁÉ");
    Q->ParamByName("PM").SetAsString(std::string(3000, 'x'));
    Q->ParamByName("PSM").SetAsSmallInt(-300);
    Q->ParamByName("PI").SetAsInteger(70000);
    Q->ParamByName("PBI").SetAsLargeInt(5000000000LL);
    Q->ParamByName("PFL").SetAsFloat(2.5);
    Q->ParamByName("PMO").SetAsCurrency(Currency::FromScaled(123456));
    Q->ParamByName("PN").SetAsFloat(10.25);
    Q->ParamByName("PD").SetAsDate(when);  // the date part only
    Q->ParamByName("PDT").SetAsDateTime(when);
    Q->ParamByName("PB").SetAsBoolean(true);
    Q->ExecSQL();
    EXPECT_EQ(Q->RowsAffected(), 1);

    // The same statement with every value null.
    for (int i = 0; i < Q->Params().Count(); ++i) Q->Params()[i].Clear();
    Q->ExecSQL();

    TADQuery r(nullptr);
    r.SetConnection(Conn.get());
    r.SQL().Add("SELECT * FROM TIPOS ORDER BY S DESC");
    r.Open();
    ASSERT_EQ(r.RecordCount(), 2);
    struct Col {
        const char* Name;
        TFieldType Type;
        int Size;
    } cols[] = {{"S", ftString, 10},   {"F", ftFixedChar, 4}, {"W", ftWideString, 6},
                {"M", ftMemo, 0},      {"SM", ftSmallint, 0}, {"I", ftInteger, 0},
                {"BI", ftLargeint, 0}, {"FL", ftFloat, 0},    {"MO", ftCurrency, 0},
                {"N", ftBCD, 12},      {"D", ftDate, 0},      {"DT", ftDateTime, 0},
                {"B", ftBoolean, 0}};
    for (const Col& c : cols) {
        SCOPED_TRACE(c.Name);
        TField* f = r.FieldByName(c.Name);
        EXPECT_EQ(f->DataType(), c.Type);
        EXPECT_EQ(f->Size(), c.Size);
    }
    EXPECT_EQ(r.FieldByName("S")->AsString(), "Año ñ");
    EXPECT_EQ(r.FieldByName("F")->AsString(), "AB");
    EXPECT_EQ(r.FieldByName("W")->AsString(), "ÁÉ");
    EXPECT_EQ(r.FieldByName("M")->AsString().size(), 3000u);
    EXPECT_EQ(r.FieldByName("SM")->AsInteger(), -300);
    EXPECT_EQ(r.FieldByName("I")->AsInteger(), 70000);
    EXPECT_EQ(r.FieldByName("BI")->AsLargeInt(), 5000000000LL);
    EXPECT_DOUBLE_EQ(r.FieldByName("FL")->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(r.FieldByName("MO")->AsFloat(), 12.3456);
    EXPECT_EQ(r.FieldByName("N")->AsCurrency(), Currency::FromScaled(102500));
    EXPECT_DOUBLE_EQ(r.FieldByName("D")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_NEAR(r.FieldByName("DT")->AsDateTime(), when, 1e-9);
    EXPECT_TRUE(r.FieldByName("B")->AsBoolean());
    r.Next();
    for (const Col& c : cols) EXPECT_TRUE(r.FieldByName(c.Name)->IsNull()) << c.Name;
}

TEST_F(QueryTest, ParametersComeFromTheTextAndKeepTheirValuesWhenItChanges) {
    Q->SQL().Add("SELECT COUNT(COD_EMPR) AS CONTEO FROM GN_DLOGE");
    Q->SQL().Add("WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP");
    Q->SQL().Add("  AND COD_USUA = ':NO_ES' -- :TAMPOCO");
    Q->SQL().Add("  AND RMT_LOGP = :pin_rmt_logp");
    ASSERT_EQ(Q->Params().Count(), 2);
    EXPECT_EQ(Q->Params()[0].Name(), "PSM_COD_EMPR");
    EXPECT_EQ(Q->Params()[1].Name(), "PIN_RMT_LOGP");
    EXPECT_EQ(Q->Params()[0].ParamType(), ptInput);
    Q->ParamByName("PSM_COD_EMPR").SetAsSmallInt(3);
    Q->ParamByName("PIN_RMT_LOGP").SetAsInteger(9);

    Q->SQL().Clear();
    Q->SQL().Add("SELECT :PIN_RMT_LOGP AS A, :NUEVO AS B");
    ASSERT_EQ(Q->Params().Count(), 2);
    EXPECT_EQ(Q->ParamByName("PIN_RMT_LOGP").AsInteger(), 9);
    EXPECT_EQ(Q->ParamByName("PIN_RMT_LOGP").DataType(), ftInteger);
    EXPECT_TRUE(Q->ParamByName("NUEVO").IsNull());
    EXPECT_THROW(Q->ParamByName("PSM_COD_EMPR"), EDatabaseError);
    EXPECT_THROW(Q->Params()[2], EListError);
    Q->Open();
    EXPECT_EQ(Q->FieldByName("A")->AsInteger(), 9);
    EXPECT_TRUE(Q->FieldByName("B")->IsNull());
}

TEST_F(QueryTest, ExpressionColumnsAndRepeatedNamesGetFields) {
    Q->SQL().Add(
        "SELECT COUNT(*) AS CONTEO, MAX(I) AS SECUENCIAL, 'a' || 'b' AS T, 1.5 AS R, 1 AS X, 2 AS "
        "X FROM TIPOS");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("CONTEO")->AsInteger(), 0);
    EXPECT_TRUE(Q->FieldByName("SECUENCIAL")->IsNull());
    EXPECT_EQ(Q->FieldByName("SECUENCIAL")->AsInteger(), 0);
    EXPECT_EQ(Q->FieldByName("T")->AsString(), "ab");
    EXPECT_DOUBLE_EQ(Q->FieldByName("R")->AsFloat(), 1.5);
    EXPECT_EQ(Q->FieldByName("X")->AsInteger(), 1);
    EXPECT_EQ(Q->FieldByName("X_1")->AsInteger(), 2);
}

TEST_F(QueryTest, MapRulesChangeTheTypesOfResultColumns) {
    Conn->FormatOptions().OwnMapRules = true;
    Conn->FormatOptions().MapRules = {{dtBCD, dtDouble},
                                      {dtFmtBCD, dtDouble},
                                      {dtDateTimeStamp, dtDateTime},
                                      {dtWideString, dtAnsiString}};
    Conn->ExecSQL("INSERT INTO TIPOS (N, W, DT) VALUES (10.25, 'ÁÉ', 45000.5)");
    Conn->ExecSQL("CREATE TABLE GRANDE (G DECIMAL(30, 4), NF NCHAR(3))");
    Q->SQL().Add("SELECT N, W, DT FROM TIPOS");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("N")->DataType(), ftFloat);
    EXPECT_DOUBLE_EQ(Q->FieldByName("N")->AsFloat(), 10.25);
    EXPECT_EQ(Q->FieldByName("W")->DataType(), ftString);
    EXPECT_EQ(Q->FieldByName("W")->Size(), 6);
    EXPECT_EQ(Q->FieldByName("W")->AsString(), "ÁÉ");
    EXPECT_EQ(Q->FieldByName("DT")->DataType(), ftDateTime);
    Q->Close();
    Q->SQL().Clear();
    Q->SQL().Add("SELECT G, NF FROM GRANDE");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("G")->DataType(), ftFloat);
    EXPECT_EQ(Q->FieldByName("NF")->DataType(), ftFixedChar);
}

TEST_F(QueryTest, DateTextsWrittenByOtherProgramsReadAsDates) {
    Conn->ExecSQL("INSERT INTO TIPOS (D, DT) VALUES ('2024-03-01', '2024-03-01 06:00:00')");
    Q->SQL().Add("SELECT D, DT FROM TIPOS");
    Q->Open();
    EXPECT_DOUBLE_EQ(Q->FieldByName("D")->AsDateTime(), EncodeDate(2024, 3, 1));
    EXPECT_DOUBLE_EQ(Q->FieldByName("DT")->AsDateTime(), EncodeDate(2024, 3, 1) + 0.25);
}

TEST_F(QueryTest, PersistentFieldsTakeTheirColumns) {
    Conn->ExecSQL("INSERT INTO GN_PROGR VALUES ('OTRO')");
    Q->CreateField("COD_PROG", ftFixedChar, 8).SetRequired(true);
    Q->SQL().Add("SELECT COD_PROG");
    Q->SQL().Add("FROM GN_PROGR");
    Q->SQL().Add("WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)");
    Q->ParamByName("PSTCODPROG").SetAsString("xtolvex");
    Q->Open();
    EXPECT_EQ(Q->FieldCount(), 1);
    EXPECT_EQ(Q->FieldByName("COD_PROG")->AsString(), "XTOLVEX");
    Q->Close();
    Q->ParamByName("PSTCODPROG").SetAsString("nada");
    Q->Open();
    EXPECT_TRUE(Q->IsEmpty());
    EXPECT_EQ(Q->FieldByName("COD_PROG")->AsString(), "");
}

TEST_F(QueryTest, OpeningAStatementWithoutRowsRunsNothing) {
    Q->SQL().Add("INSERT INTO GN_PROGR VALUES ('NUEVO')");
    EXPECT_THROW(Q->Open(), EDatabaseError);
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_PROGR").AsInteger(), 1);
    Q->ExecSQL();
    EXPECT_EQ(Q->RowsAffected(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_PROGR").AsInteger(), 2);
}

TEST_F(QueryTest, FailuresRaiseTheEngineErrorAndLeaveTheQueryClosed) {
    Q->SQL().Add("SELECT NO_HAY FROM GN_PROGR");
    try {
        Q->Open();
        FAIL();
    } catch (const EADDBEngineException& e) {
        EXPECT_EQ(e.Message(), "[Phys][SQLite] no such column: NO_HAY");
    }
    EXPECT_FALSE(Q->Active());
    TADQuery sin(nullptr);
    sin.SQL().Add("SELECT 1");
    EXPECT_THROW(sin.Open(), EDatabaseError);
}

TEST_F(QueryTest, AQueryOutlivesItsConnection) {
    Q->SQL().Add("SELECT COD_PROG FROM GN_PROGR");
    Q->Prepare();
    EXPECT_TRUE(Q->Prepared());
    Conn->Close();  // the compiled statement goes with the connection
    EXPECT_FALSE(Q->Prepared());
    Q->Open();  // and the connection opens again when needed
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(Q->RecordCount(), 1);
    Conn.reset();
    EXPECT_EQ(Q->Connection(), nullptr);
    EXPECT_EQ(Q->FieldByName("COD_PROG")->AsString(), "XTOLVEX");
    Q->Close();
    EXPECT_THROW(Q->Open(), EDatabaseError);
}

TEST_F(QueryTest, OwnedQueriesAndConnectionGoWithTheirOwnerInEitherOrder) {
    for (bool queryFirst : {false, true}) {
        auto owner = std::make_unique<TComponent>(nullptr);
        TADQuery* q = queryFirst ? new TADQuery(owner.get()) : nullptr;
        auto* c = new TADConnection(owner.get());
        if (!q) q = new TADQuery(owner.get());
        c->SetDriverName("MSSQL");
        c->Params().Add("Database=" + File);
        q->SetConnection(c);
        q->SQL().Add("SELECT * FROM GN_PROGR");
        q->Open();
        owner.reset();
    }
}

#include <gtest/gtest.h>

#include "DbFixture.h"
#include "rtl/DateTime.h"

// The error-log cache: a query that opens empty and only collects new rows.
class CachedTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Conn = Connect("MSSQL");
        Q = std::make_unique<TADQuery>(nullptr);
        Q->SetName("QryInsGnDlogeCache");
        Q->SetConnection(Conn.get());
        for (const char* line : {"SELECT ACT_USUA, ACT_HORA, ACT_ESTA,",
                                 "COD_EMPR, RMT_LOGP, COD_USUA,", "COD_PROG, FEC_PROC, RMT_ERRO,",
                                 "RMT_THRD, TXT_ERRO", "FROM GN_DLOGE", "WHERE 1 = 0"})
            Q->SQL().Add(line);
        Q->CreateField("ACT_USUA", ftString, 8).SetRequired(true);
        Q->CreateField("ACT_HORA", ftDateTime).SetRequired(true);
        Q->CreateField("ACT_ESTA", ftFixedChar, 1).SetRequired(true);
        Key(Q->CreateField("COD_EMPR", ftSmallint));
        Key(Q->CreateField("RMT_LOGP", ftInteger));
        Key(Q->CreateField("COD_USUA", ftFixedChar, 8));
        Key(Q->CreateField("COD_PROG", ftFixedChar, 8));
        Q->CreateField("FEC_PROC", ftDateTime).SetRequired(true);
        TField& erro = Q->CreateAutoIncField("RMT_ERRO", 1, 1);
        erro.SetProviderFlags(erro.ProviderFlags() | pfInKey);
        Key(Q->CreateField("RMT_THRD", ftInteger));
        Q->CreateField("TXT_ERRO", ftMemo);
        Q->SetCachedUpdates(true);
    }
    void TearDown() override { Q.reset(); }

    static void Key(TField& f) {
        f.SetRequired(true);
        f.SetProviderFlags(f.ProviderFlags() | pfInKey);
    }

    void AddRow(const std::string& text, int thread = 1) {
        if (!Q->Active()) Q->Open();
        Q->Append();
        Q->FieldByName("ACT_USUA")->SetAsString("ADMIN");
        Q->FieldByName("ACT_HORA")->SetAsDateTime(EncodeDate(2024, 5, 1));
        Q->FieldByName("ACT_ESTA")->SetAsString("A");
        Q->FieldByName("COD_EMPR")->SetAsInteger(3);
        Q->FieldByName("RMT_LOGP")->SetAsInteger(77);
        Q->FieldByName("COD_USUA")->SetAsString("ADMIN");
        Q->FieldByName("COD_PROG")->SetAsString("XTOLVEX");
        Q->FieldByName("FEC_PROC")->SetAsDateTime(EncodeDate(2024, 5, 1));
        Q->FieldByName("RMT_THRD")->SetAsInteger(thread);
        Q->FieldByName("TXT_ERRO")->SetAsString(text);
        Q->Post();
    }

    int Rows() { return Scalar("SELECT COUNT(*) FROM GN_DLOGE").AsInteger(); }

    std::unique_ptr<TADConnection> Conn;
    std::unique_ptr<TADQuery> Q;
};

TEST_F(CachedTest, NewRowsWaitInMemoryUntilApplied) {
    Conn->ExecSQL(
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG,"
        " FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('X', 0, 'A', 1, 1, 'X', 'X', 0, 1, 'antes')");
    AddRow("uno");
    AddRow("dos");
    AddRow("tres");
    EXPECT_EQ(Q->ChangeCount(), 3);
    EXPECT_TRUE(Q->UpdatesPending());
    // Client numbers from the seed until the database gives its own.
    Q->First();
    EXPECT_EQ(Q->FieldByName("RMT_ERRO")->AsInteger(), 1);
    Q->Last();
    EXPECT_EQ(Q->FieldByName("RMT_ERRO")->AsInteger(), 3);
    EXPECT_EQ(Rows(), 1);

    EXPECT_EQ(Q->ApplyUpdates(-1), 0);
    EXPECT_EQ(Rows(), 4);
    EXPECT_FALSE(Q->UpdatesPending());
    Q->CommitUpdates();
    EXPECT_EQ(Q->RecordCount(), 3);
    // The numbers the database gave are read back into the records.
    Q->First();
    EXPECT_EQ(Q->FieldByName("RMT_ERRO")->AsInteger(), 2);
    EXPECT_EQ(Scalar("SELECT TXT_ERRO FROM GN_DLOGE WHERE RMT_ERRO = 4").AsString(), "tres");
    EXPECT_EQ(Scalar("SELECT COD_PROG FROM GN_DLOGE WHERE RMT_ERRO = 2").AsString(), "XTOLVEX");

    // Applying again writes nothing twice.
    EXPECT_EQ(Q->ApplyUpdates(-1), 0);
    EXPECT_EQ(Rows(), 4);
}

TEST_F(CachedTest, FailingRowsStayPendingAndTheOthersAreWritten) {
    AddRow("bien");
    AddRow("mal");
    AddRow("bien2");
    // A row the table refuses: its text column may not be null here.
    Conn->ExecSQL(
        "CREATE TRIGGER NO_MAL BEFORE INSERT ON GN_DLOGE WHEN NEW.TXT_ERRO = 'mal'"
        " BEGIN SELECT RAISE(ABORT, 'rechazado'); END");
    EXPECT_EQ(Q->ApplyUpdates(-1), 1);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Q->ChangeCount(), 1);

    // Over the limit of errors nothing of the batch is kept.
    AddRow("otro");
    EXPECT_EQ(Q->ApplyUpdates(0), 1);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Q->ChangeCount(), 2);

    Conn->ExecSQL("DROP TRIGGER NO_MAL");
    EXPECT_EQ(Q->ApplyUpdates(-1), 0);
    EXPECT_EQ(Rows(), 4);
}

TEST_F(CachedTest, InsideTheCallersTransactionTheCallerDecides) {
    AddRow("uno");
    Conn->StartTransaction();
    EXPECT_EQ(Q->ApplyUpdates(), 0);
    EXPECT_TRUE(Conn->InTransaction());
    Conn->Rollback();
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Q->UpdatesPending());
}

TEST_F(CachedTest, CancelUpdatesDropsThePendingRows) {
    AddRow("uno");
    AddRow("dos");
    Q->CancelUpdates();
    EXPECT_EQ(Q->RecordCount(), 0);
    EXPECT_FALSE(Q->UpdatesPending());
    EXPECT_EQ(Q->ApplyUpdates(), 0);
    EXPECT_EQ(Rows(), 0);
    // The query keeps collecting afterwards.
    AddRow("tres");
    EXPECT_EQ(Q->RecordCount(), 1);
    EXPECT_EQ(Q->ApplyUpdates(), 0);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(CachedTest, PendingRowsMayChangeButReadRowsMayNot) {
    AddRow("uno");
    Q->Edit();
    Q->FieldByName("TXT_ERRO")->SetAsString("corregido");
    Q->Post();
    AddRow("borrar");
    Q->Delete();
    EXPECT_EQ(Q->ApplyUpdates(), 0);
    Q->CommitUpdates();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Scalar("SELECT TXT_ERRO FROM GN_DLOGE").AsString(), "corregido");

    Q->First();
    Q->Edit();
    Q->FieldByName("TXT_ERRO")->SetAsString("otra vez");
    EXPECT_THROW(Q->Post(), EDatabaseError);
    Q->Cancel();
    EXPECT_THROW(Q->Delete(), EDatabaseError);
    EXPECT_EQ(Q->RecordCount(), 1);
}

TEST_F(CachedTest, ANumberNotGivenByTheDatabaseIsWritten) {
    // As the log does for "ORA": the field loses its automatic value.
    TADAutoIncOptions& o = Q->AutoIncOptions("RMT_ERRO");
    o.AutoGenerateValue = arNone;
    o.ServerAutoIncrement = false;
    Q->FieldByName("RMT_ERRO")->SetReadOnly(false);
    AddRow("con numero");
    EXPECT_TRUE(Q->FieldByName("RMT_ERRO")->IsNull());
    Q->Edit();
    Q->FieldByName("RMT_ERRO")->SetAsInteger(40);
    Q->Post();
    AddRow("sin numero");  // no automatic value: null is written, the table numbers it
    EXPECT_EQ(Q->ApplyUpdates(), 0);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_ERRO = 40").AsInteger(), 1);
    EXPECT_THROW(Q->AutoIncOptions("TXT_ERRO"), EDatabaseError);
}

TEST_F(CachedTest, WithoutCachedUpdatesANewRowIsWrittenAtOnce) {
    Q->SetCachedUpdates(false);
    AddRow("directo");
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(Q->UpdatesPending());
    EXPECT_EQ(Q->FieldByName("RMT_ERRO")->AsInteger(), 1);

    // A row the database refuses never enters the dataset.
    Conn->ExecSQL(
        "CREATE TRIGGER NO_MAL BEFORE INSERT ON GN_DLOGE BEGIN SELECT RAISE(ABORT, 'rechazado'); "
        "END");
    try {
        AddRow("mal");
        FAIL();
    } catch (const EADDBEngineException& e) {
        EXPECT_EQ(e.Message(), "[Phys][SQLite] rechazado");
    }
    EXPECT_EQ(Q->State(), dsInsert);
    Q->Cancel();
    EXPECT_EQ(Q->RecordCount(), 1);
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/QuillonOPR.h"
#include "support/TempHome.h"
#include "ui/Dialogs.h"

namespace {

// A dataset that opens from field definitions and records when it opens.
class TListado : public TClientDataSet {
public:
    TListado(TComponent* AOwner, std::vector<std::string>& log)
        : TClientDataSet(AOwner), log_(log) {
        FieldDefs().Add("COD", ftInteger);
    }
    int opens = 0;

protected:
    void InternalOpen() override {
        log_.push_back("open");
        ++opens;
        BeginLoad();
    }

private:
    std::vector<std::string>& log_;
};

TEST(QueryByExample, ClickThenSetupThenOpen) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* qry = new TListado(&owner, log);
    auto* qbe = new TXYDBQbe(&owner);
    qbe->SetDataset(qry);
    qbe->SetSQLUpperCase(true);
    qbe->ExcluirCampos().Add("NRO_DOCU");
    qbe->OnClick = [&](TComponent*) { log.push_back("click"); };
    qbe->OnSetupParametros = [&] { log.push_back("setup"); };
    qbe->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"click", "setup", "open"}));
    EXPECT_TRUE(qry->Active());
    qbe->Click();  // a new query reopens with the new parameters
    EXPECT_EQ(qry->opens, 2);
    EXPECT_EQ(qbe->Dataset(), qry);
    EXPECT_TRUE(qbe->SQLUpperCase());
}

TEST(QueryByExample, FailingClickLeavesTheDatasetClosed) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* qry = new TListado(&owner, log);
    auto* qbe = new TXYDBQbe(&owner);
    qbe->SetDataset(qry);
    qbe->OnClick = [](TComponent*) { throw EConvertError("'31/02/2026' is not a valid date"); };
    qbe->OnSetupParametros = [&] { log.push_back("setup"); };
    EXPECT_THROW(qbe->Click(), EConvertError);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(qry->Active());
    TXYDBQbe unbound(nullptr);
    unbound.Click();  // no dataset: only the events
}

TEST(DatePicker, TextIsUpdatedBeforeOnClickAndACancelledPickChangesNothing) {
    Dialogs().Reset();
    TXyFecha picker(nullptr);
    EXPECT_EQ(picker.Fecha(), "Unknown");
    picker.SetFecha("01/01/2027");
    std::string seen;
    picker.OnClick = [&](TComponent*) { seen = picker.Fecha(); };
    Dialogs().Push(TDialogAnswer::Confirm("15/03/2027"));
    picker.Click();
    EXPECT_EQ(seen, "15/03/2027");
    EXPECT_EQ(Dialogs().Last().Value, "01/01/2027");  // the current date is proposed
    // Cancelled: nothing was picked, the date stays and no click is told.
    seen.clear();
    Dialogs().Push(TDialogAnswer::Cancel());
    picker.Click();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(picker.Fecha(), "15/03/2027");
    Dialogs().Reset();
}

TEST(HostDataAccess, ComponentProperties) {
    YClientDataSet cds(nullptr);
    EXPECT_EQ(cds.Company(), 0);
    EXPECT_FALSE(cds.YAuditFields());
    cds.SQL().Add("SELECT 1");
    EXPECT_EQ(cds.SQL().Count(), 1);
    EXPECT_EQ(cds.ClassName(), "YClientDataSet");

    YDCOMConnection cnx(nullptr);
    cnx.SetServerGUID("{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}");
    cnx.SetYServerGUID("{G}");
    cnx.SetYServerName("X.Y");
    cnx.SetYConnectionString("host=1");
    EXPECT_EQ(cnx.ServerGUID(), "{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}");
    EXPECT_EQ(cnx.YServerGUID(), "{G}");
    EXPECT_EQ(cnx.YServerName(), "X.Y");
    EXPECT_EQ(cnx.YConnectionString(), "host=1");
}

TEST(HostDataAccess, ReconcileErrorIsShownAndSkipped) {
    Dialogs().Reset();
    YClientDataSet cds(nullptr);
    EReconcileError e("Registro modificado por otro usuario");
    TReconcileAction action = raAbort;
    YuvelaReconcileError(&cds, &e, ukModify, action);
    EXPECT_EQ(action, raSkip);
    ASSERT_EQ(Dialogs().ShownCount(), 1u);
    EXPECT_EQ(Dialogs().Last().Text, "Registro modificado por otro usuario.");
    Dialogs().Reset();
}

}  // namespace

namespace {

TEST(HostDataAccess, DatabaseAndQueryAreTheLayersOwn) {
    testsupport::TempHome home;
    TComponent owner(nullptr);
    auto* db = new YDatabase(&owner);
    db->SetDriverName("SQLite");
    db->Params().Add("Database=" + home.Path() + "/q.db");
    db->SetLoginPrompt(false);
    db->ExecSQL("CREATE TABLE GN_PROGR (COD_PROG VARCHAR(8))");
    db->ExecSQL("INSERT INTO GN_PROGR VALUES (:P)", {Variant("XTOLVEX")});
    auto* q = new YQuery(&owner);
    q->SetConnection(db);
    q->SQL().Add("SELECT COD_PROG FROM GN_PROGR WHERE UPPER(COD_PROG) = UPPER(:PSTCODPROG)");
    q->ParamByName("PSTCODPROG").SetAsString("xtolvex");
    q->Open();
    EXPECT_EQ(q->FieldByName("COD_PROG")->AsString(), "XTOLVEX");
    EXPECT_EQ(q->ClassName(), "YQuery");
    auto* p = new YProvider(&owner);
    p->SetDataSet(q);
    EXPECT_EQ(p->DataSet(), q);
    q->Close();
    db->Close();
}

}  // namespace

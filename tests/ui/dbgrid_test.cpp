#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/DBClient.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"
#include "ui/UiTestFixture.h"

namespace {

class DBGridTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Data = std::make_unique<TClientDataSet>(nullptr);
        Data->FieldDefs().Add("COD_CUEN", ftString, 20);
        Data->FieldDefs().Add("VAL_TRAN", ftInteger);
        Data->CreateDataSet();
        const struct {
            const char* cuenta;
            int valor;
        } rows[] = {{"510506", 100}, {"237005", 200}, {"250505", 300}};
        for (const auto& r : rows) {
            Data->Append();
            Data->FieldByName("COD_CUEN")->SetAsString(r.cuenta);
            Data->FieldByName("VAL_TRAN")->SetAsInteger(r.valor);
            Data->Post();
        }
        Data->First();
        Data->FieldByName("COD_CUEN")->SetDisplayLabel("Cuenta");
        Source = std::make_unique<TDataSource>(nullptr);
        Source->SetDataSet(Data.get());
        Grid = std::make_unique<TDBGrid>(nullptr);
        Grid->Columns().Add()->SetFieldName("COD_CUEN");
        Grid->Columns().Add()->SetFieldName("VAL_TRAN");
        Grid->Columns().Add()->SetFieldName("NO_EXISTE");
        Grid->SetDataSource(Source.get());
    }
    void TearDown() override {
        Grid.reset();
        Source.reset();
        Data.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<TClientDataSet> Data;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TDBGrid> Grid;
};

}  // namespace

TEST_F(DBGridTest, ColumnsAreTitledWithTheFieldsLabels) {
    EXPECT_EQ(Grid->Columns()[0]->TitleCaption(), "Cuenta");
    EXPECT_EQ(Grid->Columns()[1]->TitleCaption(), "VAL_TRAN");
    EXPECT_EQ(Grid->Columns()[2]->TitleCaption(), "NO_EXISTE");
    EXPECT_EQ(Grid->Columns()[2]->Field(), nullptr);
    Grid->Columns()[1]->SetTitleCaption("Valor");
    EXPECT_EQ(Grid->Columns()[1]->TitleCaption(), "Valor");
}

TEST(DBGridTitles, PersistentFieldsTitleTheColumnsWhileTheDatasetIsClosed) {
    TClientDataSet data(nullptr);
    data.CreateField("FEC_PROC", ftDateTime).SetDisplayLabel("Fecha Comprobante");
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    TDBGrid grid(nullptr);
    grid.Columns().Add()->SetFieldName("FEC_PROC");
    grid.Columns().Add()->SetFieldName("COD_CUEN");
    grid.SetDataSource(&source);
    ASSERT_FALSE(data.Active());
    EXPECT_EQ(grid.Columns()[0]->Field(), data.FindField("FEC_PROC"));
    EXPECT_EQ(grid.Columns()[0]->TitleCaption(), "Fecha Comprobante");
    // A field the dataset makes only when it opens has no label before.
    EXPECT_EQ(grid.Columns()[1]->TitleCaption(), "COD_CUEN");
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.CellText(0), "");
}

TEST_F(DBGridTest, TheGridFollowsTheCurrentRecord) {
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(Grid->RowCount(), 3);
    EXPECT_EQ(Grid->CellText(0), "510506");
    EXPECT_EQ(Grid->CellText(1), "100");
    EXPECT_EQ(Grid->CellText(2), "");
    EXPECT_EQ(Grid->SelectedField(), Data->FieldByName("COD_CUEN"));

    Data->Next();
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_EQ(Grid->CellText(0), "237005");
    Data->Last();
    EXPECT_EQ(Grid->Row(), 3);
    EXPECT_EQ(Grid->CellText(1), "300");

    // An edit shows as soon as it is posted.
    Data->Edit();
    Data->FieldByName("VAL_TRAN")->SetAsInteger(301);
    Data->Post();
    EXPECT_EQ(Grid->CellText(1), "301");

    Data->Close();
    EXPECT_EQ(Grid->Row(), 0);
    EXPECT_EQ(Grid->RowCount(), 0);
    EXPECT_EQ(Grid->CellText(0), "");
}

TEST_F(DBGridTest, DisabledControlsFreezeTheGridUntilEnabledAgain) {
    Data->DisableControls();
    int updates = Grid->UpdateCount();
    Data->Next();
    Data->Next();
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(Grid->CellText(0), "510506");
    EXPECT_EQ(Grid->UpdateCount(), updates);
    Data->EnableControls();
    EXPECT_EQ(Grid->Row(), 3);
    EXPECT_EQ(Grid->CellText(0), "250505");
}

TEST_F(DBGridTest, EitherSideMayGoFirst) {
    Source.reset();
    EXPECT_EQ(Grid->DataSource(), nullptr);
    EXPECT_EQ(Grid->Row(), 0);
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Data.get());
    Grid->SetDataSource(Source.get());
    EXPECT_EQ(Grid->Row(), 1);
    Grid.reset();
    Data->Next();  // nobody left to tell
}

// Texts are read late (a run over many records formats none it does not
// show), yet they are those of the last record the grid followed: moves and
// posts made while the controls are disabled do not reach them.
TEST_F(DBGridTest, TextsReadLateAreThoseOfTheLastRecordFollowed) {
    Data->Next();
    Data->Next();
    Data->DisableControls();
    Data->Prior();
    Data->Edit();
    Data->FieldByName("VAL_TRAN")->SetAsInteger(999);
    Data->Post();
    Data->DisableControls();  // nested: still the same record
    EXPECT_EQ(Grid->CellText(0), "250505");
    EXPECT_EQ(Grid->CellText(1), "300");
    Data->EnableControls();
    Data->EnableControls();
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_EQ(Grid->CellText(0), "237005");
    EXPECT_EQ(Grid->CellText(1), "999");
}

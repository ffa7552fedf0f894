#include "ui/DBGrids.h"

#include <algorithm>

#include "ui/Display.h"

// ---------------------------------------------------------------------------
// Columns

TField* TColumn::Field() const {
    TDataSource* source = FGrid ? FGrid->DataSource() : nullptr;
    TDataSet* dataset = source ? source->DataSet() : nullptr;
    // A closed dataset holds only its persistent fields: those are found all the same.
    return dataset ? dataset->FindField(FFieldName) : nullptr;
}

std::string TColumn::TitleCaption() const {
    if (!FTitleCaption.empty()) return FTitleCaption;
    if (TField* field = Field()) return field->DisplayLabel();
    return FFieldName;
}

int TColumn::Index() const { return FGrid ? FGrid->Columns().IndexOf(this) : -1; }

TColumn* TDBGridColumns::Items(int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return FItems[static_cast<size_t>(Index)].get();
}

TColumn* TDBGridColumns::Add() {
    FItems.push_back(std::make_unique<TColumn>(FGrid));
    return FItems.back().get();
}

void TDBGridColumns::Delete(int Index) {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    FItems.erase(FItems.begin() + Index);
}

void TDBGridColumns::Clear() { FItems.clear(); }

int TDBGridColumns::IndexOf(const TColumn* Column) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Column) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// The grid's link to its data source: every change it is told of refreshes
// what the grid shows.

class TDBGrid::TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TDBGrid* Grid) : FGrid(Grid) {}

protected:
    void ActiveChanged() override { FGrid->UpdateView(); }
    void DataSetChanged() override { FGrid->UpdateView(); }
    void DataSetScrolled(int) override { FGrid->UpdateView(); }
    void RecordChanged(TField*) override { FGrid->UpdateView(); }
    void LayoutChanged() override { FGrid->UpdateView(); }
    void EditingChanged() override { FGrid->UpdateView(); }
    void ControlsDisabled() override { FGrid->TakeCells(); }

private:
    TDBGrid* FGrid;
};

TDBGrid::TDBGrid(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(this), FDataLink(std::make_unique<TGridDataLink>(this)) {
    SetColor(clWindow);
}

TDBGrid::~TDBGrid() {
    // Leave the data source before the grid's parts go.
    FDataLink->SetDataSource(nullptr);
}

TDataSource* TDBGrid::DataSource() const { return FDataLink->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    FDataLink->SetDataSource(Value);
    UpdateView();
}

std::string TDBGrid::CellText(int Column) const {
    if (Column < 0 || Column >= FColumns.Count()) ListIndexError(Column);
    TakeCells();
    return static_cast<size_t>(Column) < FCells.size() ? FCells[static_cast<size_t>(Column)]
                                                       : std::string();
}

TField* TDBGrid::SelectedField() const {
    if (FSelectedIndex < 0 || FSelectedIndex >= FColumns.Count()) return nullptr;
    return FColumns.Items(FSelectedIndex)->Field();
}

void TDBGrid::SetSelectedIndex(int Value) {
    int count = FColumns.Count();
    FSelectedIndex = count == 0 ? 0 : std::clamp(Value, 0, count - 1);
}

void TDBGrid::UpdateView() {
    ++FUpdateCount;
    FCellsPending = false;
    DisplayChanged(this);
    FCells.assign(static_cast<size_t>(FColumns.Count()), std::string());
    TDataSet* dataset = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (!dataset) {
        FRow = 0;
        FRowCount = 0;
        return;
    }
    FRowCount = dataset->RecordCount();
    if (dataset->State() == dsInsert) FRow = -1;
    else if (dataset->IsEmpty()) FRow = 0;
    else FRow = dataset->RecNo();
    FCellsPending = true;
}

void TDBGrid::TakeCells() const {
    if (!FCellsPending) return;
    FCellsPending = false;
    if (!FDataLink->Active() || !FDataLink->DataSet()) return;
    // Columns added since the change have no text of it.
    const int n = std::min(FColumns.Count(), static_cast<int>(FCells.size()));
    for (int i = 0; i < n; ++i)
        if (TField* field = FColumns.Items(i)->Field())
            FCells[static_cast<size_t>(i)] = field->DisplayText();
}

#pragma once
// The data grid: columns over the fields of a data source's dataset. The
// grid follows the dataset through its data link: it shows the current
// record and the record count as of the last change it was told of, so that
// while the dataset's controls are disabled it keeps showing what it showed.
#include <memory>
#include <string>
#include <vector>

#include "data/DB.h"
#include "ui/Controls.h"

class TDBGrid;

// One column: the field it shows (by name) and its title.
class TColumn {
public:
    explicit TColumn(TDBGrid* Grid) : FGrid(Grid) {}
    TDBGrid* Grid() const { return FGrid; }
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& Value) { FFieldName = Value; }
    // The dataset's field of that name, or nullptr (no dataset, absent). A
    // closed dataset's persistent fields are found: the title shows their label.
    TField* Field() const;
    // The title: the caption set for it, else the field's label, else the field name.
    std::string TitleCaption() const;
    void SetTitleCaption(const std::string& Value) { FTitleCaption = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    int Index() const;

private:
    TDBGrid* FGrid;
    std::string FFieldName;
    std::string FTitleCaption;
    int FWidth = 64;
    bool FVisible = true;
};

class TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGrid* Grid) : FGrid(Grid) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError "List index out of bounds (<i>)".
    TColumn* Items(int Index) const;
    TColumn* operator[](int Index) const { return Items(Index); }
    TColumn* Add();
    void Delete(int Index);
    void Clear();
    int IndexOf(const TColumn* Column) const;

private:
    TDBGrid* FGrid;
    std::vector<std::unique_ptr<TColumn>> FItems;
};

class TDBGrid : public TWinControl {
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;
    std::string ClassName() const override { return "TDBGrid"; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TDBGridColumns& Columns() { return FColumns; }
    const TDBGridColumns& Columns() const { return FColumns; }

    // What the grid shows, as of the last change it followed:
    // the current record's number (1-based; 0 with no open dataset, -1 on a new record),
    int Row() const { return FRow; }
    // the number of records,
    int RowCount() const { return FRowCount; }
    // and the text of each column for the current record ("" without a field).
    std::string CellText(int Column) const;
    // How many times the grid took in a change of its dataset.
    int UpdateCount() const { return FUpdateCount; }
    // The field of the selected column (column 0 until one is chosen).
    TField* SelectedField() const;
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int Value);

private:
    class TGridDataLink;
    friend class TGridDataLink;
    void UpdateView();
    // The cells' texts are taken when first asked for, or before the dataset
    // stops telling the grid of its moves: a long run over the records then
    // formats none it does not show.
    void TakeCells() const;
    TDBGridColumns FColumns;
    std::unique_ptr<TGridDataLink> FDataLink;
    int FRow = 0;
    int FRowCount = 0;
    mutable std::vector<std::string> FCells;
    mutable bool FCellsPending = false;
    int FUpdateCount = 0;
    int FSelectedIndex = 0;
};

#include "ui/qt/GridModel.h"

#include "data/DB.h"
#include "ui/DBGrids.h"

namespace quillonqt {

TGridModel::TGridModel(TDBGrid* Grid, QObject* Parent) : QAbstractTableModel(Parent), FGrid(Grid) {
    FShape = Shape();
}

TDataSet* TGridModel::DataSet() const {
    TDataSource* source = FGrid ? FGrid->DataSource() : nullptr;
    return source ? source->DataSet() : nullptr;
}

TGridModel::TShape TGridModel::Shape() const {
    TShape s;
    if (!FGrid) return s;
    s.DataSet = DataSet();
    s.Active = s.DataSet && s.DataSet->Active();
    s.Rows = s.Active ? s.DataSet->RecordCount() : 0;
    for (int i = 0; i < FGrid->Columns().Count(); ++i) {
        TColumn* c = FGrid->Columns()[i];
        s.Fields.push_back(s.Active ? c->Field() : nullptr);
        s.Titles.push_back(c->TitleCaption());
    }
    return s;
}

int TGridModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : FShape.Rows;
}

int TGridModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FShape.Fields.size());
}

QVariant TGridModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || !FShape.Active) return {};
    if (Role != Qt::DisplayRole && Role != Qt::TextAlignmentRole) return {};
    TField* field = FShape.Fields[static_cast<size_t>(Index.column())];
    if (!field) return {};
    if (Role == Qt::TextAlignmentRole)
        return field->IsNumericField() ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                       : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    // Only the rows the view draws are read, straight from the dataset's store.
    const Variant v = FShape.DataSet->GetFieldValueAt(Index.row() + 1, field);
    return QString::fromStdString(field->TextOf(v));
}

QVariant TGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole) return {};
    if (Orientation == Qt::Vertical) return {};
    if (Section < 0 || Section >= static_cast<int>(FShape.Titles.size())) return {};
    return QString::fromStdString(FShape.Titles[static_cast<size_t>(Section)]);
}

bool TGridModel::Follow() {
    TShape now = Shape();
    if (now == FShape) {
        // Same rows: the current record may have been edited.
        const int row = FGrid ? FGrid->Row() : 0;
        if (row >= 1 && row <= FShape.Rows && !FShape.Fields.empty())
            emit dataChanged(index(row - 1, 0),
                             index(row - 1, static_cast<int>(FShape.Fields.size()) - 1));
        return false;
    }
    beginResetModel();
    FShape = std::move(now);
    endResetModel();
    return true;
}

void TGridModel::Detach() {
    beginResetModel();
    FGrid = nullptr;
    FShape = TShape{};
    endResetModel();
}

}  // namespace quillonqt

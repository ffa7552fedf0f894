#pragma once
// The entry grid's model: reads the rows of the grid's dataset on demand,
// without copying them and without moving the dataset's cursor.
#include <QAbstractTableModel>

#include <vector>

class TDBGrid;
class TDataSet;
class TField;

namespace quillonqt {

class TGridModel : public QAbstractTableModel {
public:
    explicit TGridModel(TDBGrid* Grid, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

    // Follows the grid: a new dataset, another record count or other
    // columns reset the model; otherwise only the current row is redrawn.
    // True when the model was reset.
    bool Follow();
    // The grid goes away: the model shows nothing from now on.
    void Detach();

private:
    TDataSet* DataSet() const;
    struct TShape {
        TDataSet* DataSet = nullptr;
        bool Active = false;
        int Rows = 0;
        std::vector<TField*> Fields;
        std::vector<std::string> Titles;
        bool operator==(const TShape&) const = default;
    };
    TShape Shape() const;
    TDBGrid* FGrid;
    TShape FShape;
};

}  // namespace quillonqt

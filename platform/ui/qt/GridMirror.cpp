// The mirror of the entry grid: a table view over a model that reads the
// grid's dataset on demand.
#include <QHeaderView>
#include <QTableView>

#include "ui/DBGrids.h"
#include "ui/qt/GridModel.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/StockMirrors.h"
#include "ui/qt/Widgets.h"

namespace quillonqt {

void RegisterGridMirrors() {
    RegisterMirror<TDBGrid, TWinControl>({
        .Create = [](TControl* C, QWidget* Container, TMirror& M) -> QWidget* {
            auto* g = static_cast<TDBGrid*>(C);
            auto* w = new QTableView(Container);
            M.Grid = new TGridModel(g, w);
            w->setModel(M.Grid);
            w->setSelectionBehavior(QAbstractItemView::SelectRows);
            w->setSelectionMode(QAbstractItemView::SingleSelection);
            w->setEditTriggers(QAbstractItemView::NoEditTriggers);
            w->verticalHeader()->setDefaultSectionSize(18);
            w->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            w->verticalHeader()->setMinimumWidth(12);
            w->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
            QObject::connect(w->selectionModel(), &QItemSelectionModel::currentRowChanged, w,
                             [g](const QModelIndex& now, const QModelIndex&) {
                                 if (!now.isValid()) return;
                                 Act(g, [g, now] {
                                     TDataSource* s = g->DataSource();
                                     TDataSet* d = s ? s->DataSet() : nullptr;
                                     if (d && d->Active() && d->RecNo() != now.row() + 1)
                                         d->SetRecNo(now.row() + 1);
                                 });
                             });
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* g = static_cast<TDBGrid*>(C);
                auto* w = static_cast<QTableView*>(M.Widget.data());
                // Sized once shown, and again whenever the columns or the rows change.
                if (M.Grid->Follow() || !M.Titled) {
                    M.Titled = true;
                    // Each column at least as wide as its title.
                    const QFontMetrics fm(w->horizontalHeader()->font());
                    for (int i = 0; i < g->Columns().Count(); ++i) {
                        TColumn* c = g->Columns()[i];
                        w->setColumnWidth(
                            i,
                            std::max(c->Width(), fm.horizontalAdvance(Q(c->TitleCaption())) + 16));
                    }
                }
                const int row = g->Row();
                QItemSelectionModel* sel = w->selectionModel();
                if (row >= 1 && row <= M.Grid->rowCount()) {
                    if (sel->currentIndex().row() != row - 1) {
                        const QModelIndex at =
                            M.Grid->index(row - 1, std::max(0, g->SelectedIndex()));
                        sel->setCurrentIndex(
                            at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                        w->scrollTo(at);
                    }
                } else if (sel->currentIndex().isValid()) {
                    sel->clearCurrentIndex();
                    sel->clearSelection();
                }
            },
    });
}

}  // namespace quillonqt

// The mirrors of the stock controls of ui/: one small companion per control
// class, each making its widget and bringing it up to date with its control.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/DBGrids.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Gauges.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/qt/GridModel.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/QtDisplay.h"
#include "ui/qt/Widgets.h"

namespace quillonqt {

namespace {

QStyle::StandardPixmap KindIcon(TBitBtnKind Kind) {
    switch (Kind) {
        case bkOK: return QStyle::SP_DialogOkButton;
        case bkCancel: return QStyle::SP_DialogCancelButton;
        case bkHelp: return QStyle::SP_DialogHelpButton;
        case bkYes: return QStyle::SP_DialogYesButton;
        case bkNo: return QStyle::SP_DialogNoButton;
        case bkClose: return QStyle::SP_DialogCloseButton;
        case bkAbort: return QStyle::SP_DialogAbortButton;
        case bkRetry: return QStyle::SP_BrowserReload;
        case bkIgnore: return QStyle::SP_DialogIgnoreButton;
        case bkAll: return QStyle::SP_DialogYesToAllButton;
        default: return QStyle::SP_CustomBase;
    }
}

// The glyph of a button with a picture: its kind's, else one that says
// what the button does.
QIcon ButtonGlyph(TBitBtn* Button) {
    QStyle::StandardPixmap sp = KindIcon(Button->Kind());
    if (sp == QStyle::SP_CustomBase) {
        const std::string caption = StripHotkey(Button->Caption());
        if (caption == "Aceptar") sp = QStyle::SP_DialogApplyButton;
        else if (caption == "Cancelar") sp = QStyle::SP_DialogCancelButton;
        else if (caption == "Ayuda") sp = QStyle::SP_DialogHelpButton;
        else if (caption == "Errores") sp = QStyle::SP_MessageBoxWarning;
        else if (caption == "Actualizar") sp = QStyle::SP_BrowserReload;
        else return {};
    }
    return QApplication::style()->standardIcon(sp);
}

// ---- controls without a class of their own, labels, gauges

void RegisterPlain() {
    RegisterMirror<TControl, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* { return new QWidget(Container); },
    });
    RegisterMirror<TWinControl, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* { return new QWidget(Container); },
    });
    RegisterMirror<TLabel, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* { return new QLabel(Container); },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* l = static_cast<TLabel*>(C);
                auto* w = static_cast<QLabel*>(M.Widget.data());
                w->setText(Q(StripHotkey(l->Caption())));
                w->setAlignment(ToQAlignment(l->Alignment()) | Qt::AlignTop);
                if (l->AutoSize()) {
                    // The label takes the room its text needs; a right-justified
                    // one keeps its right edge.
                    const QSize hint = w->sizeHint();
                    const int width = hint.width();
                    const int left = l->Alignment() == taRightJustify ? l->Left() + l->Width() - width : l->Left();
                    w->setGeometry(left, l->Top(), width, std::max(l->Height(), hint.height()));
                }
            },
    });
    RegisterMirror<TGauge, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* { return new TGaugeWidget(Container); },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* gg = static_cast<TGauge*>(C);
                auto* w = static_cast<TGaugeWidget*>(M.Widget.data());
                const QColor fore = ToQColor(gg->ForeColor()), back = ToQColor(gg->BackColor());
                if (w->Min == gg->MinValue() && w->Max == gg->MaxValue() && w->Progress == gg->Progress() &&
                    w->Fore == fore && w->Back == back && w->ShowText == gg->ShowText())
                    return;
                w->Min = gg->MinValue();
                w->Max = gg->MaxValue();
                w->Progress = gg->Progress();
                w->Fore = fore;
                w->Back = back;
                w->ShowText = gg->ShowText();
                // What the gauge shows, for whoever looks at the widget.
                w->setProperty("progress", gg->Progress());
                w->setProperty("maxValue", gg->MaxValue());
                w->setProperty("foreColor", w->Fore);
                w->update();
            },
    });
}

// ---- buttons, check boxes, edits

void RegisterStd() {
    RegisterMirror<TButton, TWinControl>({
        .Create =
            [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
                auto* b = static_cast<TButton*>(C);
                auto* w = new TButtonWidget(Container);
                w->setAutoDefault(false);
                QObject::connect(w, &QPushButton::clicked, w, [b](bool) { Act(b, [b] { b->Click(); }); });
                return w;
            },
        .Apply = [](TControl* C, TMirror& M) { static_cast<QPushButton*>(M.Widget.data())->setText(Q(C->Caption())); },
    });
    RegisterMirror<TBitBtn, TButton>({
        .Create = MirrorOfClass(typeid(TButton))->Create,
        .Apply =
            [](TControl* C, TMirror& M) {
                ApplyAs<TButton>(C, M);
                auto* w = static_cast<QPushButton*>(M.Widget.data());
                w->setIcon(ButtonGlyph(static_cast<TBitBtn*>(C)));
                w->setFlat(false);
            },
    });
    RegisterMirror<TCheckBox, TWinControl>({
        .Create =
            [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
                auto* cb = static_cast<TCheckBox*>(C);
                auto* w = new QCheckBox(Container);
                QObject::connect(w, &QCheckBox::clicked, w, [cb](bool) { Act(cb, [cb] { cb->Toggle(); }); });
                return w;
            },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* cb = static_cast<TCheckBox*>(C);
                auto* w = static_cast<QCheckBox*>(M.Widget.data());
                w->setText(Q(cb->Caption()));
                w->setTristate(cb->State() == cbGrayed);
                w->setCheckState(cb->State() == cbChecked   ? Qt::Checked
                                 : cb->State() == cbGrayed ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
            },
    });
    RegisterMirror<TEdit, TWinControl>({
        .Create =
            [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
                auto* e = static_cast<TEdit*>(C);
                auto* w = new QLineEdit(Container);
                QObject::connect(w, &QLineEdit::textEdited, w, [e](const QString& text) {
                    Act(e, [e, text] { e->TypeText(text.toStdString()); });
                });
                return w;
            },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* e = static_cast<TEdit*>(C);
                auto* w = static_cast<QLineEdit*>(M.Widget.data());
                w->setMaxLength(e->MaxLength() > 0 ? e->MaxLength() : 32767);
                const QString text = Q(e->Text());
                if (w->text() != text) w->setText(text);
                QPalette pal = w->palette();
                pal.setColor(QPalette::Base, ToQColor(e->Color(), QPalette::Base));
                w->setPalette(pal);
            },
    });
    RegisterMirror<TGroupBox, TWinControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* { return new QGroupBox(Container); },
        .Apply = [](TControl* C, TMirror& M) { static_cast<QGroupBox*>(M.Widget.data())->setTitle(Q(C->Caption())); },
    });
}

// ---- panels, radio groups, scrolling areas

void RegisterExt() {
    RegisterMirror<TPanel, TWinControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* { return new TPanelWidget(Container); },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* p = static_cast<TPanel*>(C);
                auto* w = static_cast<TPanelWidget*>(M.Widget.data());
                w->setFrameShape(p->BevelOuter() == bvNone && p->BevelInner() == bvNone ? QFrame::NoFrame
                                                                                          : QFrame::Panel);
                w->setFrameShadow(p->BevelInner() == bvLowered || p->BevelOuter() == bvLowered ? QFrame::Sunken
                                                                                               : QFrame::Raised);
                w->setLineWidth(p->BevelInner() != bvNone && p->BevelOuter() != bvNone ? 2 : 1);
                w->Caption = Q(StripHotkey(p->Caption()));
                w->Align = ToQAlignment(p->Alignment());
                w->setAutoFillBackground(true);
                QPalette pal = w->palette();
                pal.setColor(QPalette::Window, ToQColor(p->Color()));
                w->setPalette(pal);
                w->update();
            },
    });
    RegisterMirror<TRadioGroup, TWinControl>({
        .Create =
            [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
                auto* rg = static_cast<TRadioGroup*>(C);
                auto* w = new TRadioGroupWidget(Container);
                w->OnItemClicked = [rg](int index) { Act(rg, [rg, index] { rg->ClickItem(index); }); };
                return w;
            },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* rg = static_cast<TRadioGroup*>(C);
                auto* w = static_cast<TRadioGroupWidget*>(M.Widget.data());
                w->setTitle(Q(rg->Caption()));
                w->Columns = rg->Columns();
                std::vector<std::string> items;
                for (int i = 0; i < rg->Items().Count(); ++i) items.push_back(rg->Items()[i]);
                w->SetItems(items);
                w->LayOut();
                w->Select(rg->ItemIndex());
            },
    });
    RegisterMirror<TScrollBox, TWinControl>({
        .Create =
            [](TControl*, QWidget* Container, TMirror& M) -> QWidget* {
                auto* w = new TScrollBoxWidget(Container);
                M.Container = w->Sheet;
                return w;
            },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* w = static_cast<TScrollBoxWidget*>(M.Widget.data());
                QPalette pal = w->Sheet->palette();
                pal.setColor(QPalette::Window, ToQColor(C->Color()));
                w->Sheet->setPalette(pal);
            },
        .AfterChildren =
            [](TControl* C, TMirror& M) {
                // The sheet reaches as far as the controls on it.
                auto* w = static_cast<TScrollBoxWidget*>(M.Widget.data());
                const QRect reach = w->Sheet->childrenRect();
                const QSize extent =
                    reach.isNull() ? QSize() : QSize(reach.x() + reach.width(), reach.y() + reach.height());
                w->SetExtent(extent, static_cast<TScrollBox*>(C)->AutoScroll());
            },
    });
}

// ---- page controls and their pages

void ApplyPages(TPageControl* Pc, QTabWidget* W) {
    // As the platform's page control does: the focus on the page that goes
    // moves to the first control of the page that comes; so does a focus
    // left on the form by a control that was disabled. Hiding the tab shown
    // makes the toolkit show another: seen before the tabs change.
    QWidget* before = W->currentWidget();
    QWidget* focus = W->window()->focusWidget();
    const bool onForm = dynamic_cast<TFormWidget*>(focus) && focus->isAncestorOf(W);
    const bool move = focus && (onForm || (before && before->isAncestorOf(focus)));
    // The tabs in the pages' order; a hidden tab stays in the control.
    for (int i = 0; i < Pc->PageCount(); ++i) {
        TTabSheet* page = Pc->Pages(i);
        bool created = false;
        TMirror& m = EnsureMirror(page, nullptr, &created);
        MirrorFor(page)->Apply(page, m);
        if (W->indexOf(m.Widget) != i) {
            if (W->indexOf(m.Widget) >= 0) W->removeTab(W->indexOf(m.Widget));
            W->insertTab(i, m.Widget, Q(page->Caption()));
        }
        W->setTabText(i, Q(page->Caption()));
        W->setTabVisible(i, page->TabVisible());
        // Its children show as they are; the page's own visibility is the tab's.
        PlaceChildren(page, m.Widget, created);
    }
    QWidget* active = Pc->ActivePage() ? WidgetOf(Pc->ActivePage()) : nullptr;
    if (active && W->currentWidget() != active) W->setCurrentWidget(active);
    if (move && active && before != active) FocusFirstLater(active);
}

void RegisterCom() {
    RegisterMirror<TPageControl, TWinControl>({
        .Create =
            [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
                auto* pc = static_cast<TPageControl*>(C);
                auto* w = new QTabWidget(Container);
                QObject::connect(w->tabBar(), &QTabBar::tabBarClicked, w, [pc, w](int index) {
                    if (index < 0) return;
                    QWidget* page = w->widget(index);
                    Act(pc, [pc, page] {
                        for (int i = 0; i < pc->PageCount(); ++i)
                            if (WidgetOf(pc->Pages(i)) == page) pc->SetActivePage(pc->Pages(i));
                    });
                });
                return w;
            },
        .Apply =
            [](TControl* C, TMirror& M) {
                ApplyPages(static_cast<TPageControl*>(C), static_cast<QTabWidget*>(M.Widget.data()));
            },
        .PlacesChildren = true,
    });
    RegisterMirror<TTabSheet, TWinControl>({
        .Create =
            [](TControl*, QWidget*, TMirror&) -> QWidget* {
                auto* w = new QWidget(nullptr);
                w->setAutoFillBackground(true);
                return w;
            },
        .Apply =
            [](TControl* C, TMirror& M) {
                M.Widget->setEnabled(C->Enabled());
                M.Widget->setFont(ToQFont(C->Font()));
            },
        .Common = false,
        .PlacesChildren = true,
    });
}

// ---- the entry grid

void RegisterGrid() {
    RegisterMirror<TDBGrid, TWinControl>({
        .Create =
            [](TControl* C, QWidget* Container, TMirror& M) -> QWidget* {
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
                        w->setColumnWidth(i, std::max(c->Width(), fm.horizontalAdvance(Q(c->TitleCaption())) + 16));
                    }
                }
                const int row = g->Row();
                QItemSelectionModel* sel = w->selectionModel();
                if (row >= 1 && row <= M.Grid->rowCount()) {
                    if (sel->currentIndex().row() != row - 1) {
                        const QModelIndex at = M.Grid->index(row - 1, std::max(0, g->SelectedIndex()));
                        sel->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                        w->scrollTo(at);
                    }
                } else if (sel->currentIndex().isValid()) {
                    sel->clearCurrentIndex();
                    sel->clearSelection();
                }
            },
    });
}

}  // namespace

void RegisterStockMirrors() {
    RegisterPlain();
    RegisterStd();
    RegisterExt();
    RegisterCom();
    RegisterGrid();
}

}  // namespace quillonqt

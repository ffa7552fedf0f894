#pragma once
// The widgets of the display that the stock ones do not cover.
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/Forms.h"
#include "ui/qt/Mirror.h"

namespace quillonqt {
// The widgets that the stock ones do not cover.

// A form's window: the menu bar, if any, above a client area of the form's size.
class TFormWidget : public QWidget {
public:
    TFormWidget(TCustomForm* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
        Client = new QWidget(this);
        Client->setObjectName("client");
        Client->setAutoFillBackground(true);
    }
    TCustomForm* FForm;
    QWidget* Client;
    QMenuBar* Bar = nullptr;
    std::function<void(TCustomForm*)> OnCloseRequest;
    std::function<void(TCustomForm*, int)> OnKey;

protected:
    void closeEvent(QCloseEvent* Event) override {
        // The tree decides whether the form closes; the mirror follows it.
        Event->ignore();
        if (FForm && OnCloseRequest) OnCloseRequest(FForm);
    }
    void keyPressEvent(QKeyEvent* Event) override {
        if (FForm && OnKey &&
            (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter ||
             Event->key() == Qt::Key_Escape)) {
            OnKey(FForm, Event->key());
            Event->accept();
            return;
        }
        QWidget::keyPressEvent(Event);
    }
};

class TPanelWidget : public QFrame {
public:
    using QFrame::QFrame;
    QString Caption;
    Qt::Alignment Align = Qt::AlignCenter;

protected:
    void paintEvent(QPaintEvent* Event) override {
        QFrame::paintEvent(Event);
        if (Caption.isEmpty()) return;
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect().adjusted(4, 0, -4, 0), int(Align | Qt::AlignVCenter), Caption);
    }
};

class TGaugeWidget : public QWidget {
public:
    using QWidget::QWidget;
    int Min = 0, Max = 100, Progress = 0;
    QColor Fore = Qt::black, Back = Qt::white;
    bool ShowText = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRect r = rect().adjusted(0, 0, -1, -1);
        p.fillRect(r, Back);
        const double range = double(Max) - double(Min);
        const double part = range > 0 ? (double(Progress) - Min) / range : 0.0;
        QRect done = r.adjusted(1, 1, 0, 0);
        done.setWidth(int(done.width() * part));
        p.fillRect(done, Fore);
        p.setPen(Qt::black);
        p.drawRect(r);
        if (ShowText) {
            p.setFont(font());
            p.drawText(r, Qt::AlignCenter, QString::number(int(part * 100)) + "%");
        }
    }
};

// A radio group: a framed box with one button per item, laid in columns
// from top to bottom, as the platform lays them. The group is one tab stop:
// its selected item (the first while none is) takes the focus from the
// keyboard, and the arrow keys move to the item before or after, wrapping,
// and click it, as on the platform.
class TRadioGroupWidget : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    std::vector<QRadioButton*> Buttons;
    std::vector<std::string> Items;
    int Columns = 1;
    std::function<void(int)> OnItemClicked;

    void SetItems(const std::vector<std::string>& Values) {
        if (Values == Items) return;
        for (QRadioButton* b : Buttons) delete b;
        Buttons.clear();
        Items = Values;
        for (size_t i = 0; i < Items.size(); ++i) {
            auto* b = new QRadioButton(Q(Items[i]), this);
            b->setAutoExclusive(false);
            b->installEventFilter(this);
            const int index = static_cast<int>(i);
            QObject::connect(b, &QRadioButton::clicked, this, [this, index](bool) {
                if (OnItemClicked) OnItemClicked(index);
            });
            b->show();
            Buttons.push_back(b);
        }
        LayOut();
    }
    void Select(int Index) {
        const int n = static_cast<int>(Buttons.size());
        const int stop = Index >= 0 && Index < n ? Index : 0;
        for (int i = 0; i < n; ++i) {
            Buttons[i]->setChecked(i == Index);
            Buttons[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
    void LayOut() {
        if (Buttons.empty()) return;
        const int n = static_cast<int>(Buttons.size());
        const int cols = std::max(1, std::min(Columns, n));
        const int rows = (n + cols - 1) / cols;
        // Inside the frame, below the caption, where the style draws them.
        const QRect area = contentsRect();
        const int top = std::max(area.top(), 4);
        const int left = 4, w = width() - left - 2, h = std::max(area.bottom(), top) - top;
        const int colW = w / cols;
        const int rowH = std::max(1, h / rows);
        for (int i = 0; i < n; ++i) {
            const int c = i / rows, r = i % rows;
            const int bh = std::min(rowH, Buttons[i]->sizeHint().height());
            Buttons[i]->setGeometry(left + c * colW, top + r * rowH + (rowH - bh) / 2, colW - 2,
                                    bh);
        }
    }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QGroupBox::resizeEvent(Event);
        LayOut();
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(Watched, Event);
        auto* key = static_cast<QKeyEvent*>(Event);
        int step = 0;
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left: step = -1; break;
            case Qt::Key_Down:
            case Qt::Key_Right: step = 1; break;
            default: break;
        }
        const auto it = std::find(Buttons.begin(), Buttons.end(), Watched);
        if (step == 0 || (key->modifiers() & ~Qt::KeypadModifier) || it == Buttons.end())
            return QGroupBox::eventFilter(Watched, Event);
        const int n = static_cast<int>(Buttons.size());
        const int next = (static_cast<int>(it - Buttons.begin()) + step + n) % n;
        Buttons[next]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        if (OnItemClicked) OnItemClicked(next);
        return true;
    }
};

// A push button. Enter on it clicks it, as the space bar does: on the
// platform the focused button is the one that Enter clicks; the form's
// default button takes Enter only from controls that are not buttons.
class TButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
            !(Event->modifiers() & ~Qt::KeypadModifier)) {
            Event->accept();
            click();
            return;
        }
        QPushButton::keyPressEvent(Event);
    }
};

// A scrolling area: its controls lie on a sheet that reaches as far as they
// do and at least fills the area; the area scrolls over the sheet.
class TScrollBoxWidget : public QScrollArea {
public:
    explicit TScrollBoxWidget(QWidget* Parent) : QScrollArea(Parent) {
        setFrameShape(QFrame::NoFrame);
        // The area is no stop of its own: the controls on it are.
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(false);
        Sheet = new QWidget;
        Sheet->setObjectName("sheet");
        Sheet->setAutoFillBackground(true);
        setWidget(Sheet);
    }
    QWidget* Sheet;

    // What the controls on the sheet reach; AutoScroll off shows no bars.
    void SetExtent(QSize Extent, bool AutoScroll) {
        FExtent = Extent;
        const Qt::ScrollBarPolicy policy =
            AutoScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
        Fit();
    }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QScrollArea::resizeEvent(Event);
        Fit();
    }

private:
    void Fit() {
        // The room without bars; a bar that one side needs takes room from the other.
        QSize room = maximumViewportSize();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const bool scrolls = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        bool across = scrolls && FExtent.width() > room.width();
        bool down = scrolls && FExtent.height() > room.height();
        if (across && !down) down = scrolls && FExtent.height() > room.height() - bar;
        if (down && !across) across = scrolls && FExtent.width() > room.width() - bar;
        if (across) room.rheight() -= bar;
        if (down) room.rwidth() -= bar;
        if (!scrolls) {
            Sheet->resize(room);
            return;
        }
        Sheet->resize(std::max(FExtent.width(), room.width()),
                      std::max(FExtent.height(), room.height()));
    }
    QSize FExtent;
};

}  // namespace quillonqt

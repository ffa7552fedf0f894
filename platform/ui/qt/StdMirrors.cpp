// The mirrors of buttons, check boxes, edits and group boxes.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include "ui/Buttons.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/StockMirrors.h"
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

}  // namespace

void RegisterStdMirrors() {
    RegisterMirror<TButton, TWinControl>({
        .Create = [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
            auto* b = static_cast<TButton*>(C);
            auto* w = new TButtonWidget(Container);
            w->setAutoDefault(false);
            QObject::connect(w, &QPushButton::clicked, w,
                             [b](bool) { Act(b, [b] { b->Click(); }); });
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                static_cast<QPushButton*>(M.Widget.data())->setText(Q(C->Caption()));
            },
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
        .Create = [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
            auto* cb = static_cast<TCheckBox*>(C);
            auto* w = new QCheckBox(Container);
            QObject::connect(w, &QCheckBox::clicked, w,
                             [cb](bool) { Act(cb, [cb] { cb->Toggle(); }); });
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* cb = static_cast<TCheckBox*>(C);
                auto* w = static_cast<QCheckBox*>(M.Widget.data());
                w->setText(Q(cb->Caption()));
                w->setTristate(cb->State() == cbGrayed);
                w->setCheckState(cb->State() == cbChecked  ? Qt::Checked
                                 : cb->State() == cbGrayed ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
            },
    });
    RegisterMirror<TEdit, TWinControl>({
        .Create = [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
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
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* {
            return new QGroupBox(Container);
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                static_cast<QGroupBox*>(M.Widget.data())->setTitle(Q(C->Caption()));
            },
    });
}

}  // namespace quillonqt

#include "host/qt/HostMirrors.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStyle>

#include "host/QuillonOPR.h"
#include "host/Ugnproce.h"
#include "ui/Buttons.h"
#include "ui/qt/Mirror.h"

namespace quillonhostqt {

using namespace quillonqt;

namespace {

// A button with a picture that says what it does.
void ApplyGlyph(TMirror& M, QStyle::StandardPixmap Glyph) {
    static_cast<QPushButton*>(M.Widget.data())->setIcon(QApplication::style()->standardIcon(Glyph));
}

}  // namespace

void RegisterHostMirrors() {
    RegisterMirror<TXCmbEmpresa, TWinControl>({
        .Create = [](TControl* C, QWidget* Container, TMirror&) -> QWidget* {
            auto* cmb = static_cast<TXCmbEmpresa*>(C);
            auto* w = new QComboBox(Container);
            QObject::connect(w, &QComboBox::activated, w, [cmb](int index) {
                Act(cmb, [cmb, index] { cmb->ClickItem(index); });
            });
            return w;
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* cmb = static_cast<TXCmbEmpresa*>(C);
                auto* w = static_cast<QComboBox*>(M.Widget.data());
                QStringList names;
                for (const THostEmpresa& e : cmb->Items()) names << Q(e.Nombre);
                QStringList have;
                for (int i = 0; i < w->count(); ++i) have << w->itemText(i);
                if (have != names) {
                    w->clear();
                    w->addItems(names);
                }
                w->setCurrentIndex(cmb->ItemIndex());
            },
    });
    const TMirrorClass* button = MirrorOfClass(typeid(TBitBtn));
    if (!button) {
        RegisterStockMirrors();
        button = MirrorOfClass(typeid(TBitBtn));
    }
    RegisterMirror<TXYDBQbe, TBitBtn>({
        .Create = button->Create,
        .Apply =
            [](TControl* C, TMirror& M) {
                ApplyAs<TBitBtn>(C, M);
                ApplyGlyph(M, QStyle::SP_FileDialogContentsView);
            },
    });
    RegisterMirror<TXyFecha, TBitBtn>({
        .Create = button->Create,
        .Apply =
            [](TControl* C, TMirror& M) {
                ApplyAs<TBitBtn>(C, M);
                ApplyGlyph(M, QStyle::SP_FileDialogDetailedView);
                static_cast<QPushButton*>(M.Widget.data())
                    ->setFlat(static_cast<TXyFecha*>(C)->Flat());
            },
    });
}

}  // namespace quillonhostqt

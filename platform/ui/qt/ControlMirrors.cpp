// The mirrors of plain controls, labels and gauges.
#include <QLabel>

#include "ui/Gauges.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/StockMirrors.h"
#include "ui/qt/Widgets.h"

namespace quillonqt {

void RegisterPlainMirrors() {
    RegisterMirror<TControl, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* {
            return new QWidget(Container);
        },
    });
    RegisterMirror<TWinControl, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* {
            return new QWidget(Container);
        },
    });
    RegisterMirror<TLabel, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* {
            return new QLabel(Container);
        },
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
                    const int left = l->Alignment() == taRightJustify
                                         ? l->Left() + l->Width() - width
                                         : l->Left();
                    w->setGeometry(left, l->Top(), width, std::max(l->Height(), hint.height()));
                }
            },
    });
    RegisterMirror<TGauge, TControl>({
        .Create = [](TControl*, QWidget* Container, TMirror&) -> QWidget* {
            return new TGaugeWidget(Container);
        },
        .Apply =
            [](TControl* C, TMirror& M) {
                auto* gg = static_cast<TGauge*>(C);
                auto* w = static_cast<TGaugeWidget*>(M.Widget.data());
                const QColor fore = ToQColor(gg->ForeColor()), back = ToQColor(gg->BackColor());
                if (w->Min == gg->MinValue() && w->Max == gg->MaxValue() &&
                    w->Progress == gg->Progress() && w->Fore == fore && w->Back == back &&
                    w->ShowText == gg->ShowText())
                    return;
                w->Min = gg->MinValue();
                w->Max = gg->MaxValue();
                w->Progress = gg->Progress();
                w->Fore = fore;
                w->Back = back;
                w->ShowText = gg->ShowText();
                w->update();
            },
    });
}

}  // namespace quillonqt

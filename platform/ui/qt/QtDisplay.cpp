#include "ui/qt/QtDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/DBGrids.h"
#include "ui/Dialogs.h"
#include "ui/Display.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Gauges.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/qt/GridModel.h"
#include "ui/qt/Mirror.h"
#include "ui/qt/Widgets.h"

namespace quillonqt {

QColor ToQColor(TColor Color, QPalette::ColorRole Role) {
    if (Color == clBtnFace) return QApplication::palette().color(QPalette::Button);
    if (Color == clWindow) return QApplication::palette().color(QPalette::Base);
    if (Color == clWindowText) return QApplication::palette().color(QPalette::WindowText);
    if (Color < 0 || Color == clNone || Color == clDefault)
        return QApplication::palette().color(Role);
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

Qt::Alignment ToQAlignment(TAlignment Alignment) {
    switch (Alignment) {
        case taLeftJustify: return Qt::AlignLeft;
        case taRightJustify: return Qt::AlignRight;
        case taCenter: break;
    }
    return Qt::AlignHCenter;
}

QFont ToQFont(const TFont& Font) {
    QFont f(Q(Font.Name));
    // A negative height is the character height in pixels, a positive one
    // the cell height, which holds about a fifth more.
    const int px = Font.Height < 0 ? -Font.Height : std::max(1, Font.Height * 5 / 6);
    f.setPixelSize(std::max(1, px));
    f.setBold(Font.Style & fsBold);
    f.setItalic(Font.Style & fsItalic);
    f.setUnderline(Font.Style & fsUnderline);
    f.setStrikeOut(Font.Style & fsStrikeOut);
    return f;
}

namespace {

// The platform's line breaks in message texts are single carriage returns.
QString MessageText(const std::string& Text) {
    QString s = Q(Text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

// ---------------------------------------------------------------------------
// The display.

class TQtDisplay : public QObject, public TDisplay {
public:
    TQtDisplay() {
        // The tree's timers on one of the toolkit's, set for the next that comes due.
        FTimerWake.setSingleShot(true);
        QObject::connect(&FTimerWake, &QTimer::timeout, this, [this] { Pump(); });
        Arm();
        // Alt and a letter reach the forms before the toolkit's own mnemonics,
        // and the keyboard's focus moves are seen (ScrollIntoView).
        qApp->installEventFilter(this);
    }
    ~TQtDisplay() override {
        qApp->removeEventFilter(this);
        FTimerWake.stop();
        for (auto& [c, m] : FMirrors)
            if (m.Grid) m.Grid->Detach();
        for (auto& [c, m] : FMirrors)
            if (m.Top && m.Widget) delete m.Widget.data();
        FMirrors.clear();
    }

    // ---- the keyboard

    // Every event of the application passes here first: the focus moves of
    // the keyboard, and Alt with a letter before the toolkit's own mnemonics.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::FocusIn) {
            ScrollIntoView(Watched, static_cast<QFocusEvent*>(Event)->reason());
            return false;
        }
        if (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress)
            return HotkeyEvent(Watched, static_cast<QKeyEvent*>(Event));
        return false;
    }

    // Alt and a letter, as the platform's forms take it: the form's controls
    // are asked in their order, depth first, and the first usable one whose
    // caption marks that letter acts (a button is clicked, a check box or a
    // radio item gets the focus and is clicked); controls further on that
    // share the letter are not reached. The toolkit instead moves the focus
    // among controls that share a letter and clicks none.
    bool HotkeyEvent(QObject* Watched, QKeyEvent* Key) {
        if ((Key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
        TFormWidget* form = nullptr;
        for (QWidget* w = qobject_cast<QWidget*>(Watched); w; w = w->parentWidget())
            if (auto* f = dynamic_cast<TFormWidget*>(w)) form = f;
        if (!form || !form->FForm || !Alive(form->FForm)) return false;
        const THotkeyTarget target = HotkeyTarget(form->FForm, Key->key());
        if (!target.Control) return false;
        // Taken: no shortcut of the toolkit's, and the key press comes here.
        Key->accept();
        if (Key->type() == QEvent::KeyPress) Hotkey(target);
        return true;
    }

    // A control that the keyboard gives the focus to inside a scrolling area
    // is scrolled into view; one a person clicks is in view already.
    static void ScrollIntoView(QObject* Watched, Qt::FocusReason Reason) {
        if (Reason != Qt::TabFocusReason && Reason != Qt::BacktabFocusReason &&
            Reason != Qt::ShortcutFocusReason)
            return;
        auto* widget = qobject_cast<QWidget*>(Watched);
        for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
            if (auto* area = dynamic_cast<TScrollBoxWidget*>(p))
                area->ensureWidgetVisible(widget, 4, 4);
    }

    struct THotkeyTarget {
        TControl* Control = nullptr;
        int Item = -1;  // the radio group's item
    };

    static bool SameHotkey(const std::string& Caption, int Key) {
        const QString hotkey = Q(GetHotkey(Caption)).toUpper();
        return hotkey.size() == 1 && hotkey.at(0).unicode() == Key;
    }

    static THotkeyTarget HotkeyTarget(TWinControl* Parent, int Key) {
        for (int i = 0; i < Parent->ControlCount(); ++i) {
            TControl* c = Parent->Controls(i);
            if (!c->Visible() || !c->Enabled()) continue;
            if (dynamic_cast<TButton*>(c) || dynamic_cast<TCheckBox*>(c)) {
                if (SameHotkey(c->Caption(), Key)) return {c, -1};
            } else if (auto* rg = dynamic_cast<TRadioGroup*>(c)) {
                for (int k = 0; k < rg->Items().Count(); ++k)
                    if (SameHotkey(rg->Items()[k], Key)) return {c, k};
            } else if (auto* pc = dynamic_cast<TPageControl*>(c)) {
                // Only the page shown holds controls that can act.
                if (TTabSheet* page = pc->ActivePage())
                    if (THotkeyTarget t = HotkeyTarget(page, Key); t.Control) return t;
            } else if (auto* wc = dynamic_cast<TWinControl*>(c)) {
                if (THotkeyTarget t = HotkeyTarget(wc, Key); t.Control) return t;
            }
        }
        return {};
    }

    void Hotkey(const THotkeyTarget& Target) {
        TControl* c = Target.Control;
        if (auto* b = dynamic_cast<TButton*>(c)) {
            Act(b, [b] { b->Click(); });
            return;
        }
        if (auto* cb = dynamic_cast<TCheckBox*>(c)) {
            if (QWidget* w = WidgetOf(cb)) w->setFocus(Qt::ShortcutFocusReason);
            Act(cb, [cb] { cb->Toggle(); });
            return;
        }
        if (auto* rg = dynamic_cast<TRadioGroup*>(c)) {
            if (auto* w = dynamic_cast<TRadioGroupWidget*>(WidgetOf(rg)))
                if (Target.Item < static_cast<int>(w->Buttons.size()))
                    w->Buttons[static_cast<size_t>(Target.Item)]->setFocus(Qt::ShortcutFocusReason);
            const int item = Target.Item;
            Act(rg, [rg, item] { rg->ClickItem(item); });
        }
    }

    // Disabling or hiding the control that has the focus leaves the focus on
    // its form, as the platform does, rather than on the next control of the
    // chain (which would take keys meant for nothing).
    static void ParkFocus(QWidget* W) {
        QWidget* focus = W->window()->focusWidget();
        if (!focus || (focus != W && !W->isAncestorOf(focus))) return;
        for (QWidget* p = W->parentWidget(); p; p = p->parentWidget())
            if (auto* form = dynamic_cast<TFormWidget*>(p)) {
                form->setFocus(Qt::OtherFocusReason);
                return;
            }
    }

    // The first control of the page that takes the focus from the keyboard.
    static void FocusFirst(QWidget* Page) {
        for (QWidget* w = Page->nextInFocusChain(); w && w != Page; w = w->nextInFocusChain()) {
            if (!Page->isAncestorOf(w)) continue;
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Page)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    // ---- the tree's calls

    void Changed(TComponent* Component) override {
        if (!Application().IsMainThread()) {
            // Off the user-interface thread nothing of the tree is read here:
            // the next sync goes over the shown forms whole.
            FWhole = true;
            RequestSync();
            return;
        }
        if (auto* form = dynamic_cast<TCustomForm*>(Component))
            if (form->Visible()) FForms[form] = form;
        if (FChanged.insert(Component).second) FChangedOrder.push_back(Component);
        RequestSync();
    }

    void Destroyed(TComponent* Component) override {
        // Only the address is used: the object is half gone already.
        FForms.erase(Component);
        FChanged.erase(Component);
        FReach.erase(Component);
        if (FMenuItems.erase(Component)) {
            FActions.erase(Component);
            FMenusStale = true;
        }
        auto it = FMirrors.find(Component);
        if (it == FMirrors.end()) return;
        TMirror m = it->second;
        FMirrors.erase(it);
        if (m.Grid) m.Grid->Detach();
        if (!m.Widget) return;
        // Its children's mirrors go with the widget.
        std::vector<TComponent*> inside;
        for (auto& [c, other] : FMirrors)
            if (other.Widget && m.Widget->isAncestorOf(other.Widget)) inside.push_back(c);
        for (TComponent* c : inside) {
            auto& other = FMirrors[c];
            if (other.Grid) other.Grid->Detach();
            FMirrors.erase(c);
        }
        m.Widget->hide();
        // A widget may be in the middle of sending the signal that freed it.
        m.Widget->setParent(nullptr);
        m.Widget->deleteLater();
        RequestSync();
    }

    void Wake() override {
        if (FWakeQueued.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FWakeQueued = false;
                Pump();
            },
            Qt::QueuedConnection);
    }

    void ProcessEvents() override {
        ++FInTreePass;
        if (FDirty) Sync();
        // Widgets of freed controls go when the loop they were freed in
        // gets control back, never from in here: a click may still be on the stack.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (FDirty) Sync();
        --FInTreePass;
    }

    void WaitEvents(int Milliseconds) override {
        ++FInTreePass;
        if (FDirty) Sync();
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(std::max(1, Milliseconds));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (FDirty) Sync();
        --FInTreePass;
    }

    bool ShowDialog(const TDialogRecord& Dialog, TDialogAnswer& Answer,
                    TCustomForm* Form) override {
        if (FDirty) Sync();
        switch (Dialog.Kind) {
            case dkModalForm: return RunModal(Form, Answer);
            case dkMessageBox:
            case dkMessageDlg:
            case dkShowMessage: return MessageBoxDialog(Dialog, Answer);
            case dkSaveDialog: return SaveDialog(Dialog, Answer);
            case dkInputQuery: return InputDialog(Dialog, Answer);
        }
        return false;
    }

    // ---- the host's frames

    void RegisterFrame(HWND Handle, QWidget* Frame) {
        FFrames[Handle] = Frame;
        RequestWhole();
    }
    void UnregisterFrame(HWND Handle) { FFrames.erase(Handle); }

    QWidget* WidgetOf(const TComponent* Component) const {
        auto it = FMirrors.find(const_cast<TComponent*>(Component));
        return it == FMirrors.end() ? nullptr : it->second.Widget.data();
    }

    void Sync() {
        if (FSyncing) return;
        FSyncing = true;
        FDirty = false;
        try {
            if (FWhole.exchange(false)) {
                SyncWhole();
            } else {
                // Each control that changed, its own mirror only; what an
                // apply changes in turn waits for the next round.
                while (!FChangedOrder.empty()) {
                    std::vector<TComponent*> order;
                    order.swap(FChangedOrder);
                    for (TComponent* c : order)
                        if (FChanged.erase(c)) ApplyChanged(c);
                }
            }
            if (FMenusDirty) {
                FMenusDirty = false;
                for (const auto& [c, f] : FForms)
                    if (auto it = FMirrors.find(c); it != FMirrors.end() && it->second.Widget)
                        SyncMenu(f, static_cast<TFormWidget*>(it->second.Widget.data()));
            }
            if (FFocusPage) {
                QWidget* page = FFocusPage;
                FFocusPage = nullptr;
                FocusFirst(page);
            }
            std::unordered_set<TComponent*> reach;
            reach.swap(FReach);
            for (TComponent* c : reach)
                if (auto it = FMirrors.find(c); it != FMirrors.end() && it->second.Widget)
                    if (const TMirrorClass* m = MirrorFor(static_cast<TControl*>(c));
                        m->AfterChildren)
                        m->AfterChildren(static_cast<TControl*>(c), it->second);
        } catch (...) {
            FSyncing = false;
            throw;
        }
        FSyncing = false;
    }

    // Every shown form, control by control.
    void SyncWhole() {
        FChanged.clear();
        FChangedOrder.clear();
        ++FGeneration;
        std::vector<TComponent*> forms;
        for (const auto& [c, f] : FForms) forms.push_back(c);
        for (TComponent* c : forms) {
            auto it = FForms.find(c);
            if (it != FForms.end() && !it->second->Parent()) SyncTopForm(it->second, true);
        }
        // What left the shown trees without being freed is not shown.
        for (auto& [c, m] : FMirrors)
            if (m.Generation != FGeneration && m.Widget && !m.Top) m.Widget->hide();
    }

    void FocusFirstLater(QWidget* Page) { FFocusPage = Page; }

    void RequestWhole() {
        FWhole = true;
        RequestSync();
    }

    bool Alive(const TComponent* Component) const {
        return FMirrors.count(const_cast<TComponent*>(Component)) != 0;
    }

    // A person's action on a mirrored control, outside a sync.
    void Act(TComponent* Component, const std::function<void()>& Operation) {
        if (FSyncing || !Alive(Component)) return;
        Run(Component, Operation);
    }

private:
    void RequestSync() {
        FDirty = true;
        if (FSyncQueued.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FSyncQueued = false;
                if (FDirty) Sync();
            },
            Qt::QueuedConnection);
    }

    // The tree's posted work and timers, when the tree's own pass is not running them.
    void Pump() {
        if (FInTreePass > 0 || FPumping) {
            // The tree's own pass runs them; the toolkit's timer waits for the next.
            Arm();
            return;
        }
        FPumping = true;
        try {
            Application().RunPostedWorkAndTimers();
        } catch (...) {}
        FPumping = false;
        Arm();
        if (FDirty) Sync();
    }

    // The toolkit's timer set for when the tree's next timer comes due; none
    // while no timer can fire.
    void Arm() {
        const int64_t due = Application().NextTimerDue();
        if (due < 0) {
            FTimerWake.stop();
            return;
        }
        // A pass of the tree's own loop may hold a due timer a moment: at
        // least a millisecond between tries.
        const int64_t wait =
            std::clamp<int64_t>(due - MessageClockNow(), FInTreePass > 0 ? 1 : 0, 1 << 30);
        FTimerWake.start(static_cast<int>(wait));
    }

    // The tree's operation, failures shown as the application shows them,
    // then the windows follow.
    void Run(TComponent* Component, const std::function<void()>& Operation) {
        try {
            Operation();
        } catch (...) {
            try {
                Application().HandleException(Component);
            } catch (...) {}
        }
        RequestSync();
    }

    // ---- the forms

    void SyncTopForm(TCustomForm* Form, bool Whole = false) {
        QWidget* frame = nullptr;
        if (Form->ParentWindow() != 0) {
            auto f = FFrames.find(Form->ParentWindow());
            if (f != FFrames.end() && f->second) frame = f->second;
        }
        bool created = false;
        TMirror& m = Ensure(Form, frame, &created);
        m.Top = frame == nullptr;
        auto* w = static_cast<TFormWidget*>(m.Widget.data());
        SyncForm(Form, w, created || Whole);
        if (frame) {
            w->move(Form->Left(), Form->Top());
        } else {
            w->setWindowTitle(Q(Form->Caption()));
            if (Form->Modal()) w->setWindowModality(Qt::ApplicationModal);
            if (Form->Visible() && !w->isVisible()) {
                if (Form->Position() == poScreenCenter || Form->Position() == poMainFormCenter ||
                    Form->Position() == poOwnerFormCenter) {
                    if (QScreen* s = QApplication::primaryScreen()) {
                        QRect a = s->availableGeometry();
                        w->move(a.center() - QPoint(w->width() / 2, w->height() / 2));
                    }
                } else if (Form->Left() != 0 || Form->Top() != 0) {
                    w->move(Form->Left(), Form->Top());
                }
            }
        }
        w->setVisible(Form->Visible());
        if (!Form->Visible()) w->setWindowModality(Qt::NonModal);
    }

    void SyncForm(TCustomForm* Form, TFormWidget* W, bool Whole) {
        SyncMenu(Form, W);
        const int bar = W->Bar && W->Bar->isVisible() ? W->Bar->sizeHint().height() : 0;
        if (W->Bar) W->Bar->setGeometry(0, 0, Form->Width(), bar);
        W->Client->setGeometry(0, bar, Form->Width(), Form->Height());
        W->setFixedSize(Form->Width(), Form->Height() + bar);
        W->setEnabled(Form->Enabled());
        W->setFont(ToQFont(Form->Font()));
        QPalette pal = W->Client->palette();
        pal.setColor(QPalette::Window, ToQColor(Form->Color()));
        W->Client->setPalette(pal);
        PlaceChildren(Form, W->Client, Whole);
    }

    void SyncMenu(TCustomForm* Form, TFormWidget* W) {
        TMainMenu* menu = Form->Menu();
        std::string shape;
        std::function<void(TMenuItem*)> describe = [&](TMenuItem* item) {
            for (int i = 0; i < item->Count(); ++i) {
                TMenuItem* sub = item->Items(i);
                shape += std::to_string(reinterpret_cast<uintptr_t>(sub)) + "{";
                describe(sub);
                shape += "}";
            }
        };
        if (menu) describe(menu->Items());
        TMirror& m = FMirrors[Form];
        const bool empty = !menu || menu->Items()->Count() == 0;
        if (!FMenusStale && shape == m.MenuShape && (W->Bar != nullptr) == !empty) {
            // Same items: their texts and states.
            for (auto& [c, entry] : FActions)
                if (entry.second && FMenuItems.count(c)) SyncAction(entry.first, entry.second);
            return;
        }
        m.MenuShape = shape;
        FMenusStale = false;
        // A new bar: an action of the old one may be the one being triggered.
        if (W->Bar) {
            W->Bar->hide();
            W->Bar->deleteLater();
            W->Bar = nullptr;
        }
        if (empty) return;
        W->Bar = new QMenuBar(W);
        std::function<void(QWidget*, TMenuItem*)> build = [&](QWidget* into, TMenuItem* item) {
            for (int i = 0; i < item->Count(); ++i) {
                TMenuItem* sub = item->Items(i);
                FMenuItems.insert(sub);
                if (sub->Caption() == "-") {
                    if (auto* qm = qobject_cast<QMenu*>(into)) qm->addSeparator();
                    continue;
                }
                QAction* action;
                if (sub->Count() > 0) {
                    auto* qm = new QMenu(Q(sub->Caption()), into);
                    build(qm, sub);
                    action = qm->menuAction();
                } else {
                    action = new QAction(Q(sub->Caption()), into);
                    QObject::connect(action, &QAction::triggered, this, [this, sub](bool) {
                        if (FMenuItems.count(sub)) Run(sub, [sub] { sub->Click(); });
                    });
                }
                action->setObjectName(Q(sub->Name()));
                FActions[sub] = {sub, action};
                SyncAction(sub, action);
                into->addAction(action);
            }
        };
        build(W->Bar, menu->Items());
        W->Bar->show();
    }

    static void SyncAction(TMenuItem* Item, QAction* Action) {
        Action->setText(Q(Item->Caption()));
        Action->setCheckable(Item->Checked() || Item->AutoCheck());
        Action->setChecked(Item->Checked());
        Action->setEnabled(Item->Enabled());
        Action->setVisible(Item->Visible());
    }

    bool RunModal(TCustomForm* Form, TDialogAnswer& Answer) {
        if (!Form) return false;
        Changed(Form);
        Sync();
        QPointer<QWidget> w = WidgetOf(Form);
        if (!w) return false;
        w->raise();
        w->activateWindow();
        QEventLoop loop;
        QTimer check;
        check.setInterval(20);
        // Ends when the form's buttons or handlers give a result, or it goes.
        auto done = [this, Form] {
            return !FMirrors.count(Form) || !Form->Visible() || Form->ModalResult() != mrNone;
        };
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        check.start();
        if (!done()) loop.exec();
        if (FMirrors.count(Form)) Answer.Result = Form->ModalResult();
        return true;
    }

    QWidget* DialogParent() const {
        if (QWidget* w = QApplication::activeModalWidget()) return w;
        if (QWidget* w = QApplication::activeWindow()) return w;
        for (const auto& [c, m] : FMirrors)
            if (m.Top && m.Widget && m.Widget->isVisible()) return m.Widget;
        for (const auto& [h, f] : FFrames)
            if (f) return f->window();
        return nullptr;
    }

    bool MessageBoxDialog(const TDialogRecord& Dialog, TDialogAnswer& Answer) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (Dialog.Icon) {
            case diError: icon = QMessageBox::Critical; break;
            case diQuestion: icon = QMessageBox::Question; break;
            case diWarning: icon = QMessageBox::Warning; break;
            case diInformation: icon = QMessageBox::Information; break;
            default: break;
        }
        QWidget* parent = DialogParent();
        QMessageBox box(icon, Q(Dialog.Caption), QString(), QMessageBox::NoButton, parent);
        box.setObjectName("MessageBox");
        QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen();
        box.setText(screen ? FitMessage(MessageText(Dialog.Text), box.fontMetrics(),
                                        screen->availableGeometry())
                           : MessageText(Dialog.Text));
        struct TChoice {
            TMsgDlgButtons Bit;
            QMessageBox::StandardButton Button;
            int BoxId;
            int ModalResult;
        };
        static const TChoice choices[] = {
            {mbOK, QMessageBox::Ok, IDOK, mrOk},
            {mbYes, QMessageBox::Yes, IDYES, mrYes},
            {mbNo, QMessageBox::No, IDNO, mrNo},
            {mbCancel, QMessageBox::Cancel, IDCANCEL, mrCancel},
            {mbAbort, QMessageBox::Abort, IDABORT, mrAbort},
            {mbRetry, QMessageBox::Retry, IDRETRY, mrRetry},
            {mbIgnore, QMessageBox::Ignore, IDIGNORE, mrIgnore},
            {mbAll, QMessageBox::YesToAll, 0, mrAll},
            {mbNoToAll, QMessageBox::NoToAll, 0, mrNoToAll},
            {mbYesToAll, QMessageBox::YesToAll, 0, mrYesToAll},
            {mbHelp, QMessageBox::Help, 0, mrHelp},
            {mbClose, QMessageBox::Close, 0, mrClose},
        };
        std::vector<const TChoice*> offered;
        for (const TChoice& c : choices)
            if (Dialog.Buttons & c.Bit) {
                box.addButton(c.Button);
                offered.push_back(&c);
            }
        if (offered.empty()) {
            box.addButton(QMessageBox::Ok);
            offered.push_back(&choices[0]);
        }
        if (Dialog.Kind == dkMessageBox) {
            // The default button as the flags give it, in the platform's order.
            static const std::vector<std::vector<int>> orders = {{IDOK},
                                                                 {IDOK, IDCANCEL},
                                                                 {IDABORT, IDRETRY, IDIGNORE},
                                                                 {IDYES, IDNO, IDCANCEL},
                                                                 {IDYES, IDNO},
                                                                 {IDRETRY, IDCANCEL}};
            const unsigned type = Dialog.Flags & MB_TYPEMASK;
            const auto& order = orders[type < orders.size() ? type : 0];
            const size_t def = (Dialog.Flags & MB_DEFMASK) >> 8;
            const int id = order[def < order.size() ? def : 0];
            for (const TChoice* c : offered)
                if (c->BoxId == id) box.setDefaultButton(c->Button);
        }
        box.exec();
        const auto clicked = box.standardButton(box.clickedButton());
        const TChoice* chosen = nullptr;
        for (const TChoice* c : offered)
            if (c->Button == clicked) chosen = c;
        if (!chosen) {
            // Closed by its title bar: the cancel button, else the only one.
            for (const TChoice* c : offered)
                if (c->Bit == mbCancel) chosen = c;
            if (!chosen) chosen = offered.front();
        }
        Answer = TDialogAnswer::Button(Dialog.Kind == dkMessageBox ? chosen->BoxId
                                                                   : chosen->ModalResult);
        return true;
    }

    // A text too long for the screen is cut in its middle, so that the box
    // with its buttons stays on the screen and the text's end (where a
    // failure says what went wrong) is still read. The text is measured at
    // the narrowest width the box lays it in, so the real box is no taller.
    static QString FitMessage(const QString& Text, const QFontMetrics& Metrics,
                              const QRect& Screen) {
        const int width = std::max(100, std::min(Screen.width() / 2, 500) - 120);
        const int room = std::max(Metrics.lineSpacing() * 3, Screen.height() - 220);
        const auto fits = [&](const QString& t) {
            const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
            return Metrics.boundingRect(QRect(0, 0, width, 1 << 24), flags, t).height() <= room;
        };
        QString text = Text;
        if (!fits(text)) {
            const QString cut = QStringLiteral("\n…\n");
            const auto shortened = [&](qsizetype keep) {
                // Never half a character.
                qsizetype head = keep / 2, tail = keep - keep / 2;
                if (head > 0 && Text.at(head - 1).isHighSurrogate()) --head;
                if (tail > 0 && Text.at(Text.size() - tail).isLowSurrogate()) --tail;
                return Text.left(head) + cut + Text.right(tail);
            };
            qsizetype low = 0, high = Text.size();
            while (low < high) {
                const qsizetype mid = (low + high + 1) / 2;
                if (fits(shortened(mid))) low = mid;
                else high = mid - 1;
            }
            text = shortened(low);
        }
        return Breakable(text, Metrics, width);
    }

    // A word wider than the box would widen the box to the whole screen:
    // such a word gets invisible break opportunities (zero-width spaces).
    static QString Breakable(const QString& Text, const QFontMetrics& Metrics, int Width) {
        const QChar wrap(0x200B);
        const int widest = std::max(1, Metrics.maxWidth());
        const qsizetype step = std::max<qsizetype>(8, Width / widest);
        QString out;
        qsizetype start = 0;
        while (start < Text.size()) {
            qsizetype end = start;
            while (end < Text.size() && !Text.at(end).isSpace()) ++end;
            const QString word = Text.mid(start, end - start);
            if (Metrics.horizontalAdvance(word) <= Width) {
                out += word;
            } else {
                for (qsizetype i = 0; i < word.size(); ++i) {
                    // A break every step characters, never inside one.
                    if (i > 0 && i % step == 0 && !word.at(i).isLowSurrogate()) out += wrap;
                    out += word.at(i);
                }
            }
            if (end < Text.size()) out += Text.at(end);
            start = end + 1;
        }
        return out;
    }

    // "Archivo Texto (*.txt)|*.txt" as Qt writes filters.
    static QString QtFilter(const std::string& Filter) {
        QStringList parts = Q(Filter).split('|');
        QStringList out;
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            QString desc = parts[i], pattern = parts[i + 1];
            pattern.replace(';', ' ');
            out << (desc.contains(pattern) ? desc : desc + " (" + pattern + ")");
        }
        return out.join(";;");
    }

    bool SaveDialog(const TDialogRecord& Dialog, TDialogAnswer& Answer) {
        // A dialog without a title of its own takes the toolkit's, in the user's language.
        const QString titulo = Dialog.Caption == "Save As" ? QString() : Q(Dialog.Caption);
        QFileDialog dlg(DialogParent(), titulo, Q(Dialog.InitialDir), QtFilter(Dialog.Filter));
        dlg.setObjectName("SaveDialog");
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // The same dialog on every desktop, and the flat file replaces an
        // older one without asking, as the program expects.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (!Dialog.InitialDir.empty()) {
            // The program's working folder opens even on a first run.
            QDir().mkpath(Q(Dialog.InitialDir));
            dlg.setDirectory(Q(Dialog.InitialDir));
        }
        if (!Dialog.Value.empty()) dlg.selectFile(Q(Dialog.Value));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
            Answer = TDialogAnswer::Cancel();
            return true;
        }
        Answer = TDialogAnswer::Confirm(dlg.selectedFiles().front().toStdString());
        return true;
    }

    bool InputDialog(const TDialogRecord& Dialog, TDialogAnswer& Answer) {
        QInputDialog dlg(DialogParent());
        dlg.setObjectName("InputBox");
        dlg.setWindowTitle(Q(Dialog.Caption));
        dlg.setLabelText(Q(Dialog.Text));
        dlg.setTextValue(Q(Dialog.Value));
        if (dlg.exec() != QDialog::Accepted) {
            Answer = TDialogAnswer::Cancel();
            return true;
        }
        Answer = TDialogAnswer::Confirm(dlg.textValue().toStdString());
        return true;
    }

    // ---- the controls

public:
    TMirror& Ensure(TControl* C, QWidget* Container, bool* Created = nullptr) {
        if (Created) *Created = false;
        auto it = FMirrors.find(C);
        if (it != FMirrors.end() && it->second.Widget) {
            TMirror& m = it->second;
            m.Generation = FGeneration;
            if (m.Widget->parentWidget() != Container && !dynamic_cast<TTabSheet*>(C)) {
                const bool visible = C->Visible();
                m.Widget->setParent(Container);
                m.Widget->setVisible(visible);
            }
            return m;
        }
        TMirror m;
        m.Generation = FGeneration;
        QWidget* w = Create(C, Container, m);
        w->setObjectName(Q(C->Name()));
        m.Widget = w;
        if (!m.Container) m.Container = w;
        if (Created) *Created = true;
        return FMirrors[C] = m;
    }

    void PlaceChildren(TWinControl* Parent, QWidget* Container, bool Whole) {
        for (int i = 0; i < Parent->ControlCount(); ++i) {
            TControl* c = Parent->Controls(i);
            if (dynamic_cast<TTabSheet*>(c)) continue;  // the page control places its pages
            if (auto* form = dynamic_cast<TCustomForm*>(c)) {
                PlaceForm(form, Container, Whole);
                continue;
            }
            bool created = false;
            TMirror& m = Ensure(c, Container, &created);
            if (created || Whole) ApplyControl(c, m, true);
        }
    }

private:
    QWidget* Create(TControl* C, QWidget* Container, TMirror& M) {
        if (auto* form = dynamic_cast<TCustomForm*>(C)) {
            auto* w = new TFormWidget(form, Container);
            w->OnCloseRequest = [this](TCustomForm* f) { Act(f, [f] { f->Close(); }); };
            w->OnKey = [this](TCustomForm* f, int Key) { FormKey(f, Key); };
            M.Container = w->Client;
            return w;
        }
        return MirrorFor(C)->Create(C, Container, M);
    }

    void FormKey(TCustomForm* Form, int Key) {
        // Enter clicks the form's default button, Escape its cancel button.
        const bool enter = Key != Qt::Key_Escape;
        std::function<TButton*(TWinControl*)> find = [&](TWinControl* p) -> TButton* {
            for (int i = 0; i < p->ControlCount(); ++i) {
                TControl* c = p->Controls(i);
                if (auto* b = dynamic_cast<TButton*>(c))
                    if ((enter ? b->Default() : b->Cancel()) && b->Showing() && b->Enabled())
                        return b;
                if (auto* w = dynamic_cast<TWinControl*>(c))
                    if (TButton* b = find(w)) return b;
            }
            return nullptr;
        };
        if (TButton* b = find(Form)) Act(b, [b] { b->Click(); });
    }

    // A form docked into a control: a child window without a frame of its own.
    void PlaceForm(TCustomForm* Form, QWidget* Container, bool Whole) {
        bool created = false;
        TMirror& m = Ensure(Form, Container, &created);
        auto* w = static_cast<TFormWidget*>(m.Widget.data());
        // Changing the flags hides the widget: only when it was a window.
        if (w->isWindow()) w->setWindowFlags(Qt::Widget);
        SyncForm(Form, w, created || Whole);
        w->move(Form->Left(), Form->Top());
        w->setVisible(Form->Visible());
    }

    // Bounds, enabling, font and hint, each only when it changed.
    void ApplyCommon(TControl* C, TMirror& M, bool& Moved) {
        QWidget* W = M.Widget;
        auto& a = M.Applied;
        if (!a.Set || a.Left != C->Left() || a.Top != C->Top() || a.Width != C->Width() ||
            a.Height != C->Height()) {
            W->setGeometry(C->Left(), C->Top(), C->Width(), C->Height());
            a.Left = C->Left(), a.Top = C->Top(), a.Width = C->Width(), a.Height = C->Height();
            Moved = true;
        }
        if (!a.Set || a.Enabled != C->Enabled()) {
            if (!C->Enabled() && W->isEnabled()) ParkFocus(W);
            W->setEnabled(C->Enabled());
            a.Enabled = C->Enabled();
        }
        const TFont& f = C->Font();
        if (!a.Set || a.Font.Name != f.Name || a.Font.Height != f.Height ||
            a.Font.Color != f.Color || a.Font.Style != f.Style) {
            W->setFont(ToQFont(f));
            // The font's colour while the control is usable; a disabled control
            // draws its caption greyed, in the style's own colour, as the platform does.
            QPalette pal = W->palette();
            const QColor text = ToQColor(f.Color, QPalette::WindowText);
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                for (QPalette::ColorRole role :
                     {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                    pal.setColor(group, role, text);
            W->setPalette(pal);
            a.Font = f;
        }
        if (!a.Set || a.Hint != C->Hint()) {
            W->setToolTip(Q(C->Hint()));
            a.Hint = C->Hint();
        }
        a.Set = true;
    }

    // One control's mirror; Whole goes on into its children.
    void ApplyControl(TControl* C, TMirror& M, bool Whole) {
        const TMirrorClass* mirror = MirrorFor(C);
        QWidget* W = M.Widget;
        bool moved = false;
        if (mirror->Common) ApplyCommon(C, M, moved);
        if (mirror->Apply) mirror->Apply(C, M);
        if (mirror->Common) {
            if (!C->Visible() && W->isVisible()) {
                ParkFocus(W);
                moved = true;
            }
            if (C->Visible() != !W->isHidden()) moved = true;
            W->setVisible(C->Visible());
        }
        auto* wc = dynamic_cast<TWinControl*>(C);
        if (wc && !mirror->PlacesChildren) PlaceChildren(wc, M.Container, Whole);
        if (mirror->AfterChildren) mirror->AfterChildren(C, M);
        // A control that moved, came or went changes what its area reaches.
        if (moved && !Whole)
            for (TWinControl* p = C->Parent(); p; p = p->Parent())
                if (const TMirrorClass* pm = MirrorFor(p); pm->AfterChildren) {
                    FReach.insert(p);
                    break;
                }
    }

    // A change the tree told of, for that control alone.
    void ApplyChanged(TComponent* Component) {
        auto* c = dynamic_cast<TControl*>(Component);
        if (!c) {
            // A menu item: the menus are brought up to date.
            FMenusDirty = true;
            return;
        }
        TWinControl* parent = c->Parent();
        auto* form = dynamic_cast<TCustomForm*>(c);
        if (form && !parent) {
            if (FForms.count(form)) SyncTopForm(form);
            return;
        }
        if (dynamic_cast<TTabSheet*>(c)) {
            // Its page control places it.
            if (parent) ApplyChanged(parent);
            return;
        }
        auto pm = parent ? FMirrors.find(parent) : FMirrors.end();
        if (pm == FMirrors.end() || !pm->second.Widget) {
            // Out of the shown trees: not shown.
            if (QWidget* w = WidgetOf(c)) w->hide();
            return;
        }
        QWidget* container = pm->second.Container;
        if (form) {
            PlaceForm(form, container, false);
            return;
        }
        bool created = false;
        TMirror& m = Ensure(c, container, &created);
        ApplyControl(c, m, created);
        if (created) FReach.insert(parent);
    }

    std::unordered_map<TComponent*, TMirror> FMirrors;
    // Keyed by the component's address, which is all that is left of it
    // when it is freed.
    std::map<TComponent*, TCustomForm*> FForms;
    std::unordered_set<TComponent*> FMenuItems;
    std::map<TComponent*, std::pair<TMenuItem*, QPointer<QAction>>> FActions;
    std::map<HWND, QPointer<QWidget>> FFrames;
    QTimer FTimerWake;
    std::atomic<bool> FDirty{false};
    std::atomic<bool> FWhole{false};
    // The controls that changed since the last sync, in the order told.
    std::unordered_set<TComponent*> FChanged;
    std::vector<TComponent*> FChangedOrder;
    // Areas whose reach their children's moves changed.
    std::unordered_set<TComponent*> FReach;
    bool FMenusDirty = false;
    QPointer<QWidget> FFocusPage;
    std::atomic<bool> FSyncQueued{false};
    std::atomic<bool> FWakeQueued{false};
    bool FSyncing = false;
    bool FMenusStale = false;
    bool FPumping = false;
    int FInTreePass = 0;
    uint64_t FGeneration = 0;
};

TQtDisplay* gQt = nullptr;

}  // namespace

void StartDisplay() {
    if (gQt) return;
    // The layouts' fonts, drawn with free fonts of the same metrics.
    QFont::insertSubstitution("Tahoma", "Liberation Sans");
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("Courier New", "Liberation Mono");
    // The suite speaks Spanish, and so do the toolkit's own dialogs.
    if (auto* app = QCoreApplication::instance()) {
        auto* traductor = new QTranslator(app);
        if (traductor->load(QLocale(QLocale::Spanish), "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(traductor);
        else delete traductor;
    }
    Application().SetMainThread();
    RegisterStockMirrors();
    gQt = new TQtDisplay();
    SetDisplay(gQt);
    // Forms already shown before the display came get their windows too.
    std::function<void(TComponent*)> buscar = [&](TComponent* c) {
        for (int i = 0; i < c->ComponentCount(); ++i) {
            TComponent* k = c->Components(i);
            if (auto* f = dynamic_cast<TCustomForm*>(k))
                if (f->Visible()) gQt->Changed(f);
            buscar(k);
        }
    };
    buscar(&Application());
    gQt->Sync();
}

void StopDisplay() {
    if (!gQt) return;
    SetDisplay(nullptr);
    delete gQt;
    gQt = nullptr;
}

bool DisplayStarted() { return gQt != nullptr; }

void SyncNow() {
    if (gQt) gQt->Sync();
}

QWidget* WidgetOf(const TComponent* Component) { return gQt ? gQt->WidgetOf(Component) : nullptr; }

void Act(TComponent* Component, const std::function<void()>& Operation) {
    if (gQt) gQt->Act(Component, Operation);
}

TMirror& EnsureMirror(TControl* C, QWidget* Container, bool* Created) {
    return gQt->Ensure(C, Container, Created);
}

void PlaceChildren(TWinControl* Parent, QWidget* Container, bool Whole) {
    gQt->PlaceChildren(Parent, Container, Whole);
}

void ParkFocus(QWidget* W) { TQtDisplay::ParkFocus(W); }

void FocusFirstLater(QWidget* Page) { gQt->FocusFirstLater(Page); }

void RegisterHostFrame(HWND Handle, QWidget* Frame) {
    if (gQt) gQt->RegisterFrame(Handle, Frame);
}

void UnregisterHostFrame(HWND Handle) {
    if (gQt) gQt->UnregisterFrame(Handle);
}

}  // namespace quillonqt

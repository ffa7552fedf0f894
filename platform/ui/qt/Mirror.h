#pragma once
// The mirror of a control class: how the display makes the native widget of
// a control of that class and connects its signals to the tree's operations
// (Create), and how it brings the widget up to date with the control (Apply).
// Each class registers its own; a control is mirrored by the mirror of the
// most derived class registered for it. A change the tree reports applies the
// mirror of that one control only.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <typeindex>

#include "ui/Controls.h"

namespace quillonqt {

class TGridModel;

// What the display keeps of a mirrored control.
struct TMirror {
    QPointer<QWidget> Widget;
    QWidget* Container = nullptr;  // where the control's children go
    TGridModel* Grid = nullptr;
    uint64_t Generation = 0;
    bool Top = false;
    bool Titled = false;  // the grid's columns were sized to their titles
    std::string MenuShape;
    // What the widget was last given of what every control has: set again
    // only when it changes (the toolkit's setters are not free).
    struct {
        bool Set = false;
        int Left = 0, Top = 0, Width = 0, Height = 0;
        bool Enabled = true;
        TFont Font;
        std::string Hint;
    } Applied;
};

struct TMirrorClass {
    // Makes the widget inside Container (may set M.Container, where the
    // children go) and connects its signals.
    std::function<QWidget*(TControl* C, QWidget* Container, TMirror& M)> Create{};
    // What the class shows beyond bounds, enabling, font and visibility.
    std::function<void(TControl* C, TMirror& M)> Apply{};
    // After the children were placed (a scrolling area measures them).
    std::function<void(TControl* C, TMirror& M)> AfterChildren{};
    // The display gives the widget bounds, enabling, font and visibility;
    // false for a page, which its page control places.
    bool Common = true;
    // The class places its children itself (a page control its pages).
    bool PlacesChildren = false;
};

void AddMirror(std::type_index Type, std::type_index Base, bool (*Is)(const TControl*),
               TMirrorClass Mirror);
// The mirror registered for exactly Type, or nullptr.
const TMirrorClass* MirrorOfClass(std::type_index Type);
// The mirror of the most derived registered class the control is of.
const TMirrorClass* MirrorFor(const TControl* C);

// Registers the mirror of the control class T, a kind of Base (T itself for the root).
template <typename T, typename Base>
void RegisterMirror(TMirrorClass Mirror) {
    AddMirror(
        typeid(T), typeid(Base),
        [](const TControl* c) { return dynamic_cast<const T*>(c) != nullptr; }, std::move(Mirror));
}

// A derived class's Apply runs its base's first.
template <typename Base>
void ApplyAs(TControl* C, TMirror& M) {
    if (const TMirrorClass* m = MirrorOfClass(typeid(Base)))
        if (m->Apply) m->Apply(C, M);
}

// What the mirrors share with the display.

// A person's action on a mirrored control, run as the tree's operation
// (outside a sync, only while the control is mirrored).
void Act(TComponent* Component, const std::function<void()>& Operation);
// The mirror of C, its widget made inside Container when there is none yet
// (Created says so).
TMirror& EnsureMirror(TControl* C, QWidget* Container, bool* Created = nullptr);
// Places a control's children into Container: new ones are made and
// applied whole; Whole applies the ones already there too.
void PlaceChildren(TWinControl* Parent, QWidget* Container, bool Whole);
// Disabling or hiding the control that has the focus leaves the focus on its form.
void ParkFocus(QWidget* W);
// The first control of the page that takes the focus from the keyboard
// gets it once the sync is over (the page's controls may be enabled later in it).
void FocusFirstLater(QWidget* Page);

inline QString Q(const std::string& Text) { return QString::fromStdString(Text); }
QColor ToQColor(TColor Color, QPalette::ColorRole Role = QPalette::Window);
Qt::Alignment ToQAlignment(TAlignment Alignment);
QFont ToQFont(const TFont& Font);

// The stock controls' mirrors (ui/); the host's controls register theirs
// from the host layer (host/qt/HostMirrors.h).
void RegisterStockMirrors();

}  // namespace quillonqt

#pragma once
// The Qt 6 Widgets display of the control tree. It mirrors the forms that
// are shown into real windows, follows every change the tree tells it of,
// turns a person's clicks and keys into the tree's own operations on the
// user-interface thread, runs the tree's posted work and timers on Qt's
// event loop and shows real dialogs. The tree never knows Qt: it only calls
// the display interface of ui/Display.h.
#include <string>

#include "ui/Controls.h"

class QWidget;
class TComponent;

namespace quillonqt {

// Installs the display. A QApplication must exist; the calling thread must be
// the user-interface thread. Fonts the layouts name that this machine lacks
// (Tahoma) are drawn with a metric-close free sans.
void StartDisplay();
// Removes the display and its windows; the tree stays as it is.
void StopDisplay();
bool DisplayStarted();

// Brings the windows up to date with the tree now (normally done at the next
// pass of the event loop).
void SyncNow();

// The widget that mirrors a component (a form, a control, a menu item's
// action is not a widget), or nullptr while it is not shown.
QWidget* WidgetOf(const TComponent* Component);

// A window of the host that holds the program's windows by handle: a form
// whose ParentWindow is Handle is shown inside Frame.
void RegisterHostFrame(HWND Handle, QWidget* Frame);
void UnregisterHostFrame(HWND Handle);

}  // namespace quillonqt

#pragma once
// The display of the control tree. The tree is the truth; a display (the Qt
// one, when a screen is there) mirrors it into real windows. The tree tells
// the installed display when something it shows changed or goes away, and
// lets it run the message loop and the dialogs. Without a display (the tests
// of behaviour, the command-line host) every call here does nothing.
#include <atomic>

class TComponent;
class TCustomForm;
struct TDialogRecord;
struct TDialogAnswer;

class TDisplay {
public:
    virtual ~TDisplay() = default;
    // Something that a displayed component shows changed. Any thread.
    virtual void Changed(TComponent* Component) = 0;
    // The component is being freed: whatever mirrors it goes now. UI thread.
    virtual void Destroyed(TComponent* Component) = 0;
    // Work was posted to the user-interface thread, or a timer was started
    // or stopped. Any thread.
    virtual void Wake() = 0;
    // One pass of the toolkit's own events. UI thread.
    virtual void ProcessEvents() = 0;
    // Waits at most Milliseconds for an event, then handles what came. UI thread.
    virtual void WaitEvents(int Milliseconds) = 0;
    // Shows a dialog to the person and fills in the answer; a modal form is
    // shown until it closes. False leaves the dialog to its default answer.
    virtual bool ShowDialog(const TDialogRecord& Dialog, TDialogAnswer& Answer,
                            TCustomForm* Form) = 0;
};

namespace uidisplay {
extern std::atomic<TDisplay*> gDisplay;
}

inline TDisplay* CurrentDisplay() { return uidisplay::gDisplay.load(std::memory_order_acquire); }
// Installs the display (nullptr: none); returns the previous one.
TDisplay* SetDisplay(TDisplay* Display);

inline void DisplayChanged(TComponent* Component) {
    if (TDisplay* d = CurrentDisplay()) d->Changed(Component);
}
inline void DisplayDestroyed(TComponent* Component) {
    if (TDisplay* d = CurrentDisplay()) d->Destroyed(Component);
}

#include "ui/ExtCtrls.h"

#include "ui/Display.h"
#include "ui/Forms.h"

// Out of line so that the vtable and type information live in one object file.
TPanel::~TPanel() = default;
TRadioGroup::~TRadioGroup() = default;

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {}

// ---------------------------------------------------------------------------
// TRadioGroup

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner) {}

int TRadioGroup::ItemIndex() const {
    int count = FItems.Count();
    return FItemIndex >= count ? count - 1 : FItemIndex;
}

void TRadioGroup::SetItemIndex(int Value) {
    int count = FItems.Count();
    if (Value < -1) Value = -1;
    if (Value >= count) Value = count - 1;
    if (Value == ItemIndex()) return;
    FItemIndex = Value;
    DisplayChanged(this);
    // Checking a button clicks the group; unchecking them all does not.
    if (Value >= 0) Click();
}

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    Restart();
    Application().RegisterTimer(this);
}

TTimer::~TTimer() { Application().UnregisterTimer(this); }

void TTimer::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    Restart();
}

void TTimer::SetInterval(uint32_t Value) {
    if (FInterval == Value) return;
    FInterval = Value;
    Restart();
}

void TTimer::Restart() {
    FDueAt = MessageClockNow() + FInterval;
    // A display runs the timers on its own: it learns when they come due.
    if (TDisplay* display = CurrentDisplay()) display->Wake();
}

bool TTimer::Due(int64_t Now) const {
    return FEnabled && FInterval > 0 && OnTimer && Now >= FDueAt;
}

void TTimer::Fire(int64_t Now) {
    FDueAt = Now + FInterval;
    // The handler may free the timer: run a copy and touch nothing after it.
    TNotifyEvent handler = OnTimer;
    try {
        handler(this);
    } catch (...) {
        Application().HandleException(this);
    }
}

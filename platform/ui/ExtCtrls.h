#pragma once
// Panels, radio groups and timers.
#include <cstdint>
#include <string>

#include "classes/Classes.h"
#include "ui/Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    ~TPanel() override;
    explicit TPanel(TComponent* AOwner);
    std::string ClassName() const override { return "TPanel"; }
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value) {
        FBevelInner = Value;
        Invalidate();
    }
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value) {
        FBevelOuter = Value;
        Invalidate();
    }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) {
        FAlignment = Value;
        Invalidate();
    }

private:
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    TAlignment FAlignment = taCenter;
};

// A group of radio buttons, one per item. ItemIndex is -1 when no item is
// selected. Selecting an item, from code or by the user (ClickItem), runs
// OnClick when the selection moves to an item; clearing it (-1) or setting
// the same item again clicks nothing. An index beyond the items selects the
// last one; below -1 counts as -1. Select the first item before binding
// OnClick when building a window.
class TRadioGroup : public TWinControl {
public:
    ~TRadioGroup() override;
    explicit TRadioGroup(TComponent* AOwner);
    std::string ClassName() const override { return "TRadioGroup"; }
    TStringList& Items() { return FItems; }
    const TStringList& Items() const { return FItems; }
    // Never beyond the last item: removing items moves it back.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    // The user's click on item Index: selects it.
    void ClickItem(int Index) { SetItemIndex(Index); }
    int Columns() const { return FColumns; }
    void SetColumns(int Value) {
        FColumns = Value < 1 ? 1 : Value;
        Invalidate();
    }

private:
    TStringList FItems;
    int FItemIndex = -1;
    int FColumns = 1;
};

// A timer of the message loop: while Enabled, with an Interval above 0 and
// OnTimer set, it fires from a pass of the message loop once Interval
// milliseconds have passed on the message clock since it was started or
// last fired. It fires at most once per pass; missed intervals are not made
// up. Setting Enabled or Interval starts the count again. A failure in
// OnTimer goes to the application's HandleException and the timer goes on.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    std::string ClassName() const override { return "TTimer"; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Value);

    TNotifyEvent OnTimer;

    // The message loop asks: due at Now? Then it is restarted and fired.
    bool Due(int64_t Now) const;
    void Fire(int64_t Now);
    int64_t DueAt() const { return FDueAt; }

private:
    void Restart();
    bool FEnabled = true;
    uint32_t FInterval = 1000;
    int64_t FDueAt = 0;
};

#pragma once
// Labels, edits, buttons, check boxes and group boxes.
#include <string>

#include "ui/Controls.h"

// A text on the window; not windowed.
class TLabel : public TControl {
public:
    ~TLabel() override;
    explicit TLabel(TComponent* AOwner);
    std::string ClassName() const override { return "TLabel"; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) {
        FAlignment = Value;
        Invalidate();
    }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) {
        FAutoSize = Value;
        Invalidate();
    }

private:
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
};

// A one-line edit. OnChange runs whenever the text changes, from code or
// from typing. MaxLength (0: none) limits what the user types, not what code
// sets, as on the platform.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    std::string ClassName() const override { return "TEdit"; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value) {
        FMaxLength = Value < 0 ? 0 : Value;
        Invalidate();
    }
    // The user replaces the text by typing: cut to MaxLength characters.
    void TypeText(const std::string& Value);

    TNotifyEvent OnChange;

protected:
    void TextChanged() override;

private:
    int FMaxLength = 0;
};

// A push button. A click sets the ModalResult of the form that holds it to
// the button's own (mrNone included), then OnClick runs, as on the platform.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    std::string ClassName() const override { return "TButton"; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    void Click() override;

private:
    int FModalResult = 0;
    bool FDefault = false;
    bool FCancel = false;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. Changing Checked from code runs OnClick, as the platform
// does; the user's click is Toggle. Set the state before binding OnClick
// when building a window, so that the first state clicks nothing.
class TCheckBox : public TWinControl {
public:
    ~TCheckBox() override;
    explicit TCheckBox(TComponent* AOwner);
    std::string ClassName() const override { return "TCheckBox"; }
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState Value);
    // The user's click: the state flips (grayed becomes checked).
    void Toggle();

private:
    TCheckBoxState FState = cbUnchecked;
};

// A framed group with a caption.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);
    std::string ClassName() const override { return "TGroupBox"; }
};

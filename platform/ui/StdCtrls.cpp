#include "ui/StdCtrls.h"

#include "rtl/Text.h"
#include "ui/Display.h"
#include "ui/Forms.h"

// Out of line so that the vtable and type information live in one object file.
TLabel::~TLabel() = default;
TCheckBox::~TCheckBox() = default;

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) { SetColor(clWindow); }

void TEdit::TypeText(const std::string& Value) {
    SetText(FMaxLength > 0 ? Copy(Value, 1, FMaxLength) : Value);
}

void TEdit::TextChanged() {
    TNotifyEvent handler = OnChange;
    if (handler) handler(this);
}

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {}

void TButton::Click() {
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    TWinControl::Click();
}

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {}

void TCheckBox::SetState(TCheckBoxState Value) {
    if (FState == Value) return;
    FState = Value;
    DisplayChanged(this);
    Click();
}

void TCheckBox::Toggle() { SetState(FState == cbChecked ? cbUnchecked : cbChecked); }

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {}

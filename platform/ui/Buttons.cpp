#include "ui/Buttons.h"

#include "ui/Forms.h"

namespace {
struct TKindInfo {
    const char* Caption;
    int ModalResult;
};
// Indexed by TBitBtnKind.
const TKindInfo kKinds[] = {
    {"", mrNone},        {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
    {"&Yes", mrYes},     {"&No", mrNo},         {"&Close", mrNone},   {"Abort", mrAbort},
    {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll},
};
}  // namespace

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

void TBitBtn::SetKind(TBitBtnKind Value) {
    if (Value < bkCustom || Value > bkAll) Value = bkCustom;
    if (Value == FKind) return;
    FKind = Value;
    Invalidate();
    if (Value == bkCustom) return;
    const TKindInfo& info = kKinds[Value];
    SetDefault(Value == bkOK || Value == bkYes);
    SetCancel(Value == bkCancel || Value == bkNo);
    SetCaption(info.Caption);
    SetModalResult(info.ModalResult);
}

void TBitBtn::Click() {
    if (FKind == bkClose) {
        if (TCustomForm* form = GetParentForm(this)) {
            form->Close();
            return;
        }
    }
    TButton::Click();
}

#include "ui/Menus.h"

#include <algorithm>

#include "rtl/Text.h"
#include "ui/Display.h"

QUILLON_EXCEPTION_CLASS_IMPL(EMenuError);

namespace {
[[noreturn]] void IndexError() { throw EMenuError("Menu index out of range"); }
}  // namespace

std::string StripHotkey(std::string_view Text) {
    std::string result;
    result.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '&') {
            // "&&" stands for one "&".
            if (i + 1 < Text.size() && Text[i + 1] == '&') {
                result += '&';
                ++i;
            }
            continue;
        }
        result += Text[i];
    }
    return result;
}

std::string GetHotkey(std::string_view Text) {
    for (size_t i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != '&') continue;
        if (Text[i + 1] == '&') {
            ++i;
            continue;
        }
        // One character, in UTF-8.
        size_t n = 1;
        while (i + 1 + n < Text.size() &&
               (static_cast<unsigned char>(Text[i + 1 + n]) & 0xC0) == 0x80)
            ++n;
        return std::string(Text.substr(i + 1, n));
    }
    return {};
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    DisplayDestroyed(this);
    if (FParent) {
        auto& siblings = FParent->FItems;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        FParent = nullptr;
    }
    while (!FItems.empty()) {
        TMenuItem* child = FItems.front();
        FItems.erase(FItems.begin());
        child->FParent = nullptr;
        delete child;
    }
}

void TMenuItem::SetCaption(const std::string& Value) {
    FCaption = Value;
    DisplayChanged(this);
}

void TMenuItem::SetChecked(bool Value) {
    FChecked = Value;
    DisplayChanged(this);
}

void TMenuItem::SetEnabled(bool Value) {
    FEnabled = Value;
    DisplayChanged(this);
}

void TMenuItem::SetVisible(bool Value) {
    FVisible = Value;
    DisplayChanged(this);
}

TMenuItem* TMenuItem::Items(int Index) const {
    if (Index < 0 || Index >= Count()) IndexError();
    return FItems[static_cast<size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    if (Item->FParent) throw EMenuError("Menu inserted twice");
    // An item may not hold itself, however deep.
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == Item) throw EMenuError("Menu inserted twice");
    if (Index < 0 || Index > Count()) IndexError();
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    DisplayChanged(this);
}

void TMenuItem::Delete(int Index) {
    if (Index < 0 || Index >= Count()) IndexError();
    TMenuItem* item = FItems[static_cast<size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    item->FParent = nullptr;
    DisplayChanged(this);
}

void TMenuItem::Remove(TMenuItem* Item) {
    int index = IndexOf(Item);
    if (index < 0) throw EMenuError("Sub-menu is not in menu");
    Delete(index);
}

void TMenuItem::Clear() {
    while (!FItems.empty()) delete FItems.back();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

TMenuItem* TMenuItem::Find(std::string_view ACaption) const {
    std::string wanted = StripHotkey(ACaption);
    for (TMenuItem* item : FItems)
        if (SameText(StripHotkey(item->FCaption), wanted)) return item;
    return nullptr;
}

void TMenuItem::Click() {
    if (!FEnabled) return;
    if (FAutoCheck) SetChecked(!FChecked);
    // The handler may free the item: run a copy.
    TNotifyEvent handler = OnClick;
    if (handler) handler(this);
}

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}

TMenu::~TMenu() = default;

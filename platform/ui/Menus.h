#pragma once
// Main menus and their items.
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "rtl/Exceptions.h"
#include "ui/Controls.h"

// "Menu index out of range", "Menu inserted twice", "Sub-menu is not in menu".
QUILLON_EXCEPTION_CLASS(EMenuError, Exception);

// A menu item with its sub-items. An item in a menu leaves it when freed;
// freeing an item frees its sub-items.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    // The check flips on each click by itself; off by default.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value) { FAutoCheck = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EMenuError "Menu index out of range".
    TMenuItem* Items(int Index) const;
    TMenuItem* operator[](int Index) const { return Items(Index); }
    // Adds at the end; an item that already is in a menu raises "Menu inserted twice".
    void Add(TMenuItem* Item);
    // Index 0 .. Count; others raise "Menu index out of range".
    void Insert(int Index, TMenuItem* Item);
    // Takes the item out of this menu without freeing it.
    void Delete(int Index);
    // Takes that item out; raises "Sub-menu is not in menu" when it is not here.
    void Remove(TMenuItem* Item);
    // Frees every sub-item.
    void Clear();
    int IndexOf(const TMenuItem* Item) const;
    TMenuItem* Parent() const { return FParent; }
    int MenuIndex() const;
    // The sub-item whose caption, without its "&" hotkey marks, equals
    // ACaption without regard to case; nullptr when there is none.
    TMenuItem* Find(std::string_view ACaption) const;

    // On an enabled item: the check flips when AutoCheck, then OnClick runs.
    virtual void Click();

    TNotifyEvent OnClick;

private:
    std::string FCaption;
    bool FChecked = false;
    bool FAutoCheck = false;
    bool FEnabled = true;
    bool FVisible = true;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

// A menu: its top items are the sub-items of Items().
class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    std::string ClassName() const override { return "TMenu"; }
    TMenuItem* Items() const { return FItems; }

private:
    TMenuItem* FItems;
};

class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
    std::string ClassName() const override { return "TMainMenu"; }
};

// The caption without its hotkey marks: "&Errores" gives "Errores", "&&" gives "&".
std::string StripHotkey(std::string_view Text);
// The hotkey a caption marks: the character after its first single "&"
// ("&Errores" gives "E", "A&yuda" "y"); empty when it marks none.
std::string GetHotkey(std::string_view Text);

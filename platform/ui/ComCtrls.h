#pragma once
// Page controls and their pages.
#include <string>
#include <vector>

#include "ui/Controls.h"

class TPageControl;

// A page of a page control. Its tab may be hidden (TabVisible) while the page
// stays in the control; a hidden tab's page can still be the active page.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    std::string ClassName() const override { return "TTabSheet"; }
    TPageControl* PageControl() const { return FPageControl; }
    // Moves the page into that control (it becomes the page's parent), or out of any.
    void SetPageControl(TPageControl* Value);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);
    // The place among the control's pages; -1 outside one.
    int PageIndex() const;
    // The place among the visible tabs; -1 when the tab is hidden.
    int TabIndex() const;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
};

// Pages, one of them active (shown); the others are hidden.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    std::string ClassName() const override { return "TPageControl"; }
    int PageCount() const { return static_cast<int>(FPages.size()); }
    // Raises EListError "List index out of bounds (<i>)".
    TTabSheet* Pages(int Index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    // A page of another control is ignored; nullptr shows no page.
    void SetActivePage(TTabSheet* Page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int Index);

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
};

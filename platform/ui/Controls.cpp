#include "ui/Controls.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "rtl/Text.h"
#include "ui/Display.h"
#include "ui/Forms.h"
#include "ui/WindowRegistry.h"

QUILLON_EXCEPTION_CLASS_IMPL(EInvalidOperation);

// ---------------------------------------------------------------------------
// The window registry.

namespace {

struct TWindowEntry {
    std::string ClassName;
    std::string Text;
    HWND Parent = 0;
    bool Visible = false;
    TWinControl* Control = nullptr;
};

struct TRegistry {
    std::mutex Lock;
    std::map<HWND, TWindowEntry> Windows;
    // Handles are never reused, so a stale handle never finds a newer window.
    HWND Next = 0x100;
};

TRegistry& Registry() {
    static TRegistry* registry = new TRegistry();
    return *registry;
}

}  // namespace

namespace uiwindows {

HWND Allocate(const std::string& ClassName, const std::string& Text, HWND Parent, bool Visible,
              TWinControl* Control) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    HWND h = r.Next;
    r.Next += 2;
    r.Windows[h] = TWindowEntry{ClassName, Text, Parent, Visible, Control};
    return h;
}

void Update(HWND Window, const std::string& Text, HWND Parent, bool Visible) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Windows.find(Window);
    if (it == r.Windows.end()) return;
    it->second.Text = Text;
    it->second.Parent = Parent;
    it->second.Visible = Visible;
}

void Release(HWND Window) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Windows.erase(Window);
}

}  // namespace uiwindows

HWND CreateForeignWindow(const std::string& ClassName, const std::string& WindowName, HWND Parent) {
    return uiwindows::Allocate(ClassName, WindowName, Parent, true, nullptr);
}

bool DestroyForeignWindow(HWND Window) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Windows.find(Window);
    if (it == r.Windows.end() || it->second.Control != nullptr) return false;
    r.Windows.erase(it);
    return true;
}

namespace {
HWND FindTopLevel(std::string_view ClassName, const std::string_view* WindowName) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    for (const auto& [h, e] : r.Windows) {
        if (e.Parent != 0) continue;
        if (!SameText(e.ClassName, ClassName)) continue;
        if (WindowName && !SameText(e.Text, *WindowName)) continue;
        return h;
    }
    return 0;
}
}  // namespace

HWND FindWindow(std::string_view ClassName, std::string_view WindowName) {
    return FindTopLevel(ClassName, &WindowName);
}

HWND FindWindow(std::string_view ClassName) { return FindTopLevel(ClassName, nullptr); }

bool IsWindow(HWND Window) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    return r.Windows.count(Window) != 0;
}

bool IsWindowVisible(HWND Window) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    // A window is visible when it and every window above it are.
    for (int depth = 0; Window != 0 && depth < 1000; ++depth) {
        auto it = r.Windows.find(Window);
        if (it == r.Windows.end()) return depth > 0;  // an unknown parent is not ours to judge
        if (!it->second.Visible) return false;
        Window = it->second.Parent;
    }
    return true;
}

namespace {
// One detail of a registered window, copied under the lock; Missing for an
// unknown handle.
template <typename T>
T WindowDetail(HWND Window, T TWindowEntry::*Detail, T Missing) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Windows.find(Window);
    return it == r.Windows.end() ? Missing : it->second.*Detail;
}
}  // namespace

std::string GetWindowText(HWND Window) {
    return WindowDetail(Window, &TWindowEntry::Text, std::string());
}

std::string GetClassName(HWND Window) {
    return WindowDetail(Window, &TWindowEntry::ClassName, std::string());
}

HWND GetParent(HWND Window) { return WindowDetail<HWND>(Window, &TWindowEntry::Parent, 0); }

TWinControl* FindControl(HWND Window) {
    return WindowDetail<TWinControl*>(Window, &TWindowEntry::Control, nullptr);
}

HWND SetParent(HWND Window, HWND NewParent) {
    TWinControl* control = nullptr;
    HWND previous = 0;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> lock(r.Lock);
        auto it = r.Windows.find(Window);
        if (it == r.Windows.end()) return 0;
        previous = it->second.Parent;
        control = it->second.Control;
        if (!control) {
            it->second.Parent = NewParent;
            return previous;
        }
    }
    // One of our controls: it is held by that window from now on.
    control->SetParentWindow(NewParent);
    return previous;
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    DisplayDestroyed(this);
    if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    // A control may not end up inside itself.
    for (const TControl* p = AParent; p; p = p->FParent)
        if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent) FParent->RemoveControl(this);
    FDocked = false;
    if (AParent) AParent->InsertControl(this);
    WindowStateChanged();
    DisplayChanged(this);
}

void TControl::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    WindowStateChanged();
    DisplayChanged(this);
    if (FParent && FAlign != alNone) FParent->Realign();
    VisibleChanged();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible) return false;
    return true;
}

void TControl::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    DisplayChanged(this);
}

void TControl::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    DisplayChanged(this);
}

void TControl::SetHint(const std::string& Value) {
    FHint = Value;
    DisplayChanged(this);
}

void TControl::Invalidate() { DisplayChanged(this); }

void TControl::SetText(const std::string& Value) {
    if (FText == Value) return;
    FText = Value;
    WindowStateChanged();
    DisplayChanged(this);
    TextChanged();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (AWidth < 0) AWidth = 0;
    if (AHeight < 0) AHeight = 0;
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    bool resized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    DisplayChanged(this);
    if (FParent && FAlign != alNone) FParent->Realign();
    if (resized)
        if (auto* self = dynamic_cast<TWinControl*>(this)) self->Realign();
}

void TControl::SetAlign(TAlign Value) {
    if (FAlign == Value) return;
    FAlign = Value;
    DisplayChanged(this);
    if (FParent) FParent->Realign();
}

bool TControl::ManualDock(TWinControl* NewDockSite, TControl* DropControl, TAlign ControlSide) {
    SetParent(NewDockSite);
    FDocked = NewDockSite != nullptr;
    return true;
}

TWinControl* TControl::HostDockSite() const { return FDocked ? FParent : nullptr; }

void TControl::Click() {
    // A handler may free the control: run a copy.
    TNotifyEvent handler = OnClick;
    if (handler) handler(this);
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    FDestroying = true;
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        RemoveControl(child);
        // A form held here (docked) belongs to its owner, who frees it.
        if (dynamic_cast<TCustomForm*>(child)) {
            child->SetVisible(false);
            continue;
        }
        delete child;
    }
    if (FHandle) uiwindows::Release(FHandle);
}

TControl* TWinControl::Controls(int Index) const {
    if (Index < 0 || Index >= ControlCount()) ListIndexError(Index);
    return FControls[static_cast<size_t>(Index)];
}

bool TWinControl::ContainsControl(const TControl* Control) const {
    for (const TControl* c = Control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

HWND TWinControl::Handle() {
    if (!FHandle) {
        HWND parent = Parent() ? Parent()->Handle() : FParentWindow;
        FHandle = uiwindows::Allocate(ClassName(), Text(), parent, Visible(), this);
    }
    return FHandle;
}

void TWinControl::SetParentWindow(HWND Value) {
    if (FParentWindow == Value) return;
    FParentWindow = Value;
    WindowStateChanged();
    DisplayChanged(this);
}

void TWinControl::WindowStateChanged() {
    if (!FHandle) return;
    HWND parent = Parent() ? Parent()->Handle() : FParentWindow;
    uiwindows::Update(FHandle, Text(), parent, Visible());
}

void TWinControl::InsertControl(TControl* Control) {
    FControls.push_back(Control);
    Control->FParent = this;
    DisplayChanged(this);
    if (Control->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* Control) {
    auto it = std::find(FControls.begin(), FControls.end(), Control);
    if (it == FControls.end()) return;
    FControls.erase(it);
    Control->FParent = nullptr;
    Control->FDocked = false;
    if (!FDestroying && Control->Align() != alNone) Realign();
}

void TWinControl::Realign() {
    if (FDestroying || FAligning) return;
    FAligning = true;
    int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    auto place = [&](TAlign which) {
        for (TControl* c : std::vector<TControl*>(FControls)) {
            if (c->Align() != which || !c->Visible()) continue;
            switch (which) {
                case alTop:
                    c->SetBounds(left, top, std::max(0, right - left), c->Height());
                    top += c->Height();
                    break;
                case alBottom:
                    c->SetBounds(left, bottom - c->Height(), std::max(0, right - left),
                                 c->Height());
                    bottom -= c->Height();
                    break;
                case alLeft:
                    c->SetBounds(left, top, c->Width(), std::max(0, bottom - top));
                    left += c->Width();
                    break;
                case alRight:
                    c->SetBounds(right - c->Width(), top, c->Width(), std::max(0, bottom - top));
                    right -= c->Width();
                    break;
                case alClient:
                    c->SetBounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
                    break;
                default: break;
            }
        }
    };
    for (TAlign which : {alTop, alBottom, alLeft, alRight, alClient}) place(which);
    FAligning = false;
}

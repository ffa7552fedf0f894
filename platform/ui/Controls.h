#pragma once
// Headless controls: the control tree (parent and children), position and
// alignment, visibility, enabling, texts, fonts and colours, clicks, docking,
// and the window registry that hands out window handles.
//
// Everything here belongs to the user-interface thread, except the window
// registry queries, which any thread may make.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "classes/Graphics.h"
#include "rtl/Exceptions.h"

// A window handle: an integer handed out by the window registry; 0 is none.
using HWND = intptr_t;

using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// The font of a control. Height is in pixels, negative for the character
// height as the platform's layouts give it (Tahoma -11).
struct TFont {
    std::string Name = "Tahoma";
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TDragKind { dkDrag, dkDock };
enum TDragMode { dmManual, dmAutomatic };

// Every event with only the sender as its argument.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

// Invalid operations on controls and forms ("Cannot make a visible window modal").
QUILLON_EXCEPTION_CLASS(EInvalidOperation, Exception);

class TWinControl;

// A control: a component with a place in the control tree. A parent frees its
// child controls when it is freed; a control that is freed leaves its parent.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    std::string ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to the top visible too.
    bool Showing() const;

    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    // Caption and Text are the same text of the control, as on the platform.
    const std::string& Caption() const { return FText; }
    void SetCaption(const std::string& Value) { SetText(Value); }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Headless windows have no borders: the client area is the whole control.
    int ClientWidth() const { return FWidth; }
    int ClientHeight() const { return FHeight; }
    void SetClientWidth(int Value) { SetWidth(Value); }
    void SetClientHeight(int Value) { SetHeight(Value); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value);
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }

    TDragKind DragKind() const { return FDragKind; }
    void SetDragKind(TDragKind Value) { FDragKind = Value; }
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    // Docks the control into NewDockSite (it becomes the site's child); the
    // control keeps its own alignment. Returns true when it was docked.
    bool ManualDock(TWinControl* NewDockSite, TControl* DropControl = nullptr,
                    TAlign ControlSide = alNone);
    // The site the control was docked into by ManualDock, while it stays there.
    TWinControl* HostDockSite() const;

    // Runs OnClick, as the platform's Click does (also on a disabled control).
    virtual void Click();
    // Headless they do nothing; a display draws the control again.
    void Repaint() { Invalidate(); }
    void Refresh() { Invalidate(); }
    void Invalidate();

    TNotifyEvent OnClick;

protected:
    // Told after the text changed.
    virtual void TextChanged() {}
    // Told after Visible changed.
    virtual void VisibleChanged() {}
    // Told when something the window registry shows (text, parent, visibility) changed.
    virtual void WindowStateChanged() {}

private:
    friend class TWinControl;
    TWinControl* FParent = nullptr;
    bool FDocked = false;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FText;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TFont FFont;
    TColor FColor = clBtnFace;
    std::string FHint;
    int FTabOrder = -1;
    TDragKind FDragKind = dkDrag;
    TDragMode FDragMode = dmManual;
};

// A windowed control: it holds child controls and has a window handle,
// allocated on first request. Freeing it frees its child controls, except
// forms docked into it: those are taken out and hidden, and their owner
// frees them.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    // Frees the child controls, last first, then gives the handle back.
    ~TWinControl() override;
    std::string ClassName() const override { return "TWinControl"; }

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    // Raises EListError "List index out of bounds (<i>)".
    TControl* Controls(int Index) const;
    bool ContainsControl(const TControl* Control) const;

    // The window handle; asking for it creates the window when it does not
    // exist yet (and the windows of its parents).
    HWND Handle();
    bool HandleAllocated() const { return FHandle != 0; }
    // A window of another program (or of the host) that holds this one
    // without being a control of this program: embedding by handle.
    HWND ParentWindow() const { return FParentWindow; }
    void SetParentWindow(HWND Value);

    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool Value) { FDockSite = Value; }

    // Lays the aligned children out in the client area: top, bottom, left,
    // right, then client, each group in child order; hidden children take no room.
    void Realign();

protected:
    void WindowStateChanged() override;

private:
    friend class TControl;
    void InsertControl(TControl* Control);
    void RemoveControl(TControl* Control);
    std::vector<TControl*> FControls;
    HWND FHandle = 0;
    HWND FParentWindow = 0;
    bool FDockSite = false;
    bool FDestroying = false;
    bool FAligning = false;
};

// A control of a window's layout: made with its owner and name and placed on
// its parent (nullptr: placed later, as a page of a page control is).
template <typename T>
T* NewControl(TComponent* AOwner, const std::string& AName, TWinControl* AParent) {
    T* c = NewComponent<T>(AOwner, AName);
    if (AParent) c->SetParent(AParent);
    return c;
}

// ... with its caption and its bounds.
template <typename T>
T* NewControl(TComponent* AOwner, const std::string& AName, TWinControl* AParent,
              const std::string& ACaption, int ALeft, int ATop, int AWidth, int AHeight) {
    T* c = NewControl<T>(AOwner, AName, AParent);
    c->SetCaption(ACaption);
    c->SetBounds(ALeft, ATop, AWidth, AHeight);
    return c;
}

// The window registry. Controls register themselves when their handle is
// allocated; windows of other programs on the desktop (the development
// environment, the host's frame) are registered as foreign windows.
// Every function here may be called from any thread.

// Registers a top-level window of another program; returns its handle.
HWND CreateForeignWindow(const std::string& ClassName, const std::string& WindowName,
                         HWND Parent = 0);
// Removes a foreign window; false when the handle is not one.
bool DestroyForeignWindow(HWND Window);
// A top-level window (one without a parent, hidden ones included) of that
// class whose text is WindowName, both compared without regard to case, as
// the platform's window search does. 0 when there is none.
HWND FindWindow(std::string_view ClassName, std::string_view WindowName);
// A top-level window of that class, whatever its text.
HWND FindWindow(std::string_view ClassName);
bool IsWindow(HWND Window);
bool IsWindowVisible(HWND Window);
std::string GetWindowText(HWND Window);
std::string GetClassName(HWND Window);
HWND GetParent(HWND Window);
// Embeds a window into another by handle (the control's ParentWindow);
// NewParent 0 makes it top-level again. Returns the previous parent, 0 when
// the handle is unknown.
HWND SetParent(HWND Window, HWND NewParent);
// The control of this program behind a handle, or nullptr. User-interface
// thread only.
TWinControl* FindControl(HWND Window);

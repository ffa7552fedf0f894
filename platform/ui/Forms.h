#pragma once
// Forms, the application object, the message loop and its clock.
//
// There is no native event source headless: one pass of the message loop
// (Application().ProcessMessages()) runs the work that was posted to the
// user-interface thread, then the timers that are due. Timers fire only from
// the message loop, never on their own.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/Controls.h"

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

class TMainMenu;

// A form: a window that starts hidden. Its creation event runs once the whole
// object exists: Application().CreateForm and NewForm call AfterConstruction
// for it; code that constructs a form with new calls AfterConstruction itself.
// OnDestroy runs when the form is freed, before its controls go; a form
// whose OnDestroy handler uses its own fields calls DoDestroy first thing in
// its destructor.
class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    std::string ClassName() const override { return "TCustomForm"; }

    // Runs OnCreate (once).
    void AfterConstruction();
    // Runs OnDestroy (once).
    void DoDestroy();

    // Shows the form modally: it becomes visible (OnShow), the dialogs
    // service answers it (a script entry may act on the form: click its
    // buttons, type into its edits), and it is hidden again through its
    // close event. The result is the ModalResult that the form's buttons or
    // handlers set, else the answer's result, else mrCancel. Raises
    // EInvalidOperation "Cannot make a visible window modal" for a visible form.
    TModalResult ShowModal();
    // Modal: ModalResult := mrCancel. Otherwise OnClose decides (caHide by
    // default): caHide hides, caFree hides and releases, caNone and
    // caMinimize leave the form as it is.
    void Close();
    // Frees the form in a later pass of the message loop.
    void Release();
    bool Modal() const { return FModal; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value);

    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    std::function<void(TComponent* Sender, TCloseAction& Action)> OnClose;
    TNotifyEvent OnDestroy;

protected:
    void VisibleChanged() override;

private:
    bool FCreated = false;
    bool FDestroyed = false;
    bool FModal = false;
    TModalResult FModalResult = mrNone;
    TMainMenu* FMenu = nullptr;
    TPosition FPosition = poDesigned;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }
};

// A scrolling area: when its controls reach past its client area, a display
// shows scroll bars over them. The controls keep their places in the tree;
// how far the area is scrolled is the display's.
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* AOwner);
    std::string ClassName() const override { return "TScrollBox"; }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value);

private:
    bool FAutoScroll = true;
};

// The form that holds a control (the control itself when it is a form), or nullptr.
TCustomForm* GetParentForm(TControl* Control);

// Constructs a form and runs its creation event.
template <typename T, typename... Args>
T* NewForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

// The clock of the message loop: monotonic milliseconds. Tests install a
// manual clock, so that timers come due without waiting.
class TMessageClock {
public:
    virtual ~TMessageClock() = default;
    virtual int64_t Now() = 0;
    // Blocks the calling thread for that long (a manual clock only moves on).
    virtual void Sleep(int64_t Milliseconds) = 0;
};

// A clock that moves only when told to. Sleep advances it instead of waiting.
class TManualClock : public TMessageClock {
public:
    explicit TManualClock(int64_t Start = 0) : FNow(Start) {}
    int64_t Now() override { return FNow.load(); }
    void Sleep(int64_t Milliseconds) override { Advance(Milliseconds); }
    void Advance(int64_t Milliseconds) { FNow.fetch_add(Milliseconds < 0 ? 0 : Milliseconds); }

private:
    std::atomic<int64_t> FNow;
};

// Installs the clock of the message loop; nullptr restores the system's
// monotonic clock. Returns the previous one (nullptr for the system's).
std::shared_ptr<TMessageClock> SetMessageClock(std::shared_ptr<TMessageClock> Clock);
// Milliseconds on the message loop's clock.
int64_t MessageClockNow();
// The platform's tick count: milliseconds on the message loop's clock.
uint32_t GetTickCount();
// The platform's Sleep: blocks the calling thread without processing messages.
// Under a manual clock it advances the clock and returns at once.
void Sleep(uint32_t Milliseconds);

class TTimer;

// The application object: one for the process (Application()). It owns the
// forms made with CreateForm, has a window handle of class "TApplication"
// whose text is the title, carries the host's Tag (the selected company), and
// runs the message loop.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    HWND Handle();
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value);

    // The user-interface thread: the thread that first asked for the
    // application object, or the one that last called SetMainThread.
    std::thread::id MainThreadID() const;
    bool IsMainThread() const { return std::this_thread::get_id() == MainThreadID(); }
    void SetMainThread();

    // One pass of the message loop, on the user-interface thread: the work
    // posted before the pass began runs in posting order, then each timer
    // that is due fires once. Failures of either go to HandleException.
    // Called from any other thread it does nothing.
    void ProcessMessages();
    // The posted work and the due timers of a pass, without the display's
    // events: the display's own loop runs it.
    void RunPostedWorkAndTimers();
    bool HasPendingWork() const;
    // Queues work for the user-interface thread; any thread may post.
    void PostWork(std::function<void()> Work);
    // Passes of the message loop until Done answers true (true), Terminate
    // was called or TimeoutMs of wall-clock time passed (false). Between
    // passes it waits for posted work or the next timer. TimeoutMs < 0: no limit.
    bool RunUntil(const std::function<bool()>& Done, int TimeoutMs = -1);

    // Called inside a catch block: the exception being handled goes to
    // OnException when it is set, else to ShowException; EAbort is silent.
    void HandleException(TComponent* Sender);
    // The platform's error box: the message (with a full stop added when it
    // ends in a character above "."), the title as caption, the stop icon, OK.
    void ShowException(const Exception& E);
    std::function<void(TComponent* Sender, const Exception& E)> OnException;

    // A message box through the dialogs service (see Dialogs.h).
    int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags = 0);

    void Terminate();
    bool Terminated() const { return FTerminated.load(); }

    // Makes a form owned by the application, stores it in Reference and then
    // runs its creation event, as the platform's form creation does.
    // Anything with an owner-taking constructor may be made so (data modules
    // too); its AfterConstruction runs when it has one.
    template <typename T>
    void CreateForm(T*& Reference) {
        Reference = new T(this);
        if constexpr (requires { Reference->AfterConstruction(); }) Reference->AfterConstruction();
    }

    // Timers register themselves here.
    void RegisterTimer(TTimer* Timer);
    // When the next timer that can fire comes due, on the message clock; -1: none.
    int64_t NextTimerDue() const;
    void UnregisterTimer(TTimer* Timer);

private:
    std::string FTitle;
    HWND FHandle = 0;
    std::atomic<bool> FTerminated{false};
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    std::thread::id FMainThread;
    std::vector<TTimer*> FTimers;
};

// The application object of the process.
TApplication& Application();

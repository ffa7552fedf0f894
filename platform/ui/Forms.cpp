#include "ui/Forms.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "ui/Dialogs.h"
#include "ui/Display.h"
#include "ui/ExtCtrls.h"
#include "ui/WindowRegistry.h"

// Out of line so that the vtable and type information live in one object file.
TForm::~TForm() = default;

// ---------------------------------------------------------------------------
// The message clock.

namespace {

std::mutex gClockLock;
std::shared_ptr<TMessageClock> gClock;  // nullptr: the system's monotonic clock

std::shared_ptr<TMessageClock> CurrentClock() {
    std::lock_guard<std::mutex> lock(gClockLock);
    return gClock;
}

int64_t SystemNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<TMessageClock> SetMessageClock(std::shared_ptr<TMessageClock> Clock) {
    std::lock_guard<std::mutex> lock(gClockLock);
    std::swap(gClock, Clock);
    return Clock;
}

int64_t MessageClockNow() {
    auto clock = CurrentClock();
    return clock ? clock->Now() : SystemNow();
}

uint32_t GetTickCount() { return static_cast<uint32_t>(MessageClockNow()); }

void Sleep(uint32_t Milliseconds) {
    auto clock = CurrentClock();
    if (clock) clock->Sleep(Milliseconds);
    else std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// ---------------------------------------------------------------------------
// TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {}

void TScrollBox::SetAutoScroll(bool Value) {
    if (FAutoScroll == Value) return;
    FAutoScroll = Value;
    Invalidate();
}

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) { SetVisible(false); }

TCustomForm::~TCustomForm() { DoDestroy(); }

void TCustomForm::AfterConstruction() {
    if (FCreated) return;
    FCreated = true;
    // A failing creation handler fails the creation: the caller sees it.
    TNotifyEvent handler = OnCreate;
    if (handler) handler(this);
}

void TCustomForm::DoDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    TNotifyEvent handler = OnDestroy;
    if (!handler) return;
    // Nothing may leave a destructor: the application shows the failure.
    try {
        handler(this);
    } catch (...) {
        Application().HandleException(this);
    }
}

void TCustomForm::VisibleChanged() {
    TNotifyEvent handler = Visible() ? OnShow : OnHide;
    if (handler) handler(this);
}

TModalResult TCustomForm::ShowModal() {
    if (Visible() || !Enabled() || FModal)
        throw EInvalidOperation("Cannot make a visible window modal");
    FModal = true;
    FModalResult = mrNone;
    TCloseAction action = caHide;
    try {
        SetVisible(true);
        TDialogRecord record;
        record.Kind = dkModalForm;
        record.Caption = Caption();
        record.Text = ClassName();
        FModalResult = Dialogs().Show(record, this).Result;
        auto handler = OnClose;
        if (handler) handler(this, action);
    } catch (...) {
        FModal = false;
        SetVisible(false);
        throw;
    }
    // Nobody is left to act on a form that refuses to close: it closes.
    FModal = false;
    SetVisible(false);
    if (action == caFree) Release();
    return FModalResult;
}

void TCustomForm::SetModalResult(TModalResult Value) {
    FModalResult = Value;
    DisplayChanged(this);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
    FMenu = Value;
    DisplayChanged(this);
}

void TCustomForm::Close() {
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = caHide;
    auto handler = OnClose;
    if (handler) handler(this, action);
    switch (action) {
        case caHide: Hide(); break;
        case caFree:
            Hide();
            Release();
            break;
        default: break;
    }
}

void TCustomForm::Release() {
    HWND handle = Handle();
    // Freed by handle: a form freed otherwise in the meantime is not found.
    Application().PostWork([handle] {
        if (TWinControl* control = FindControl(handle)) delete control;
    });
}

TCustomForm* GetParentForm(TControl* Control) {
    for (TControl* c = Control; c; c = c->Parent())
        if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
    return nullptr;
}

// ---------------------------------------------------------------------------
// TApplication

namespace {
std::string ProgramTitle() {
    // The platform titles an application after its executable.
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}
}  // namespace

TApplication::TApplication() : TComponent(nullptr), FTitle(ProgramTitle()) {
    FMainThread = std::this_thread::get_id();
}

TApplication::~TApplication() {
    if (FHandle) uiwindows::Release(FHandle);
}

HWND TApplication::Handle() {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FHandle) FHandle = uiwindows::Allocate("TApplication", FTitle, 0, false, nullptr);
    return FHandle;
}

void TApplication::SetTitle(const std::string& Value) {
    std::lock_guard<std::mutex> lock(FLock);
    FTitle = Value;
    if (FHandle) uiwindows::Update(FHandle, FTitle, 0, false);
}

std::thread::id TApplication::MainThreadID() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FMainThread;
}

void TApplication::SetMainThread() {
    std::lock_guard<std::mutex> lock(FLock);
    FMainThread = std::this_thread::get_id();
}

void TApplication::PostWork(std::function<void()> Work) {
    if (!Work) return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(std::move(Work));
    }
    FWake.notify_all();
    if (TDisplay* display = CurrentDisplay()) display->Wake();
}

bool TApplication::HasPendingWork() const {
    std::lock_guard<std::mutex> lock(FLock);
    return !FQueue.empty();
}

void TApplication::ProcessMessages() {
    if (!IsMainThread()) return;
    // With a display, a pass also handles the person's input and repaints.
    if (TDisplay* display = CurrentDisplay()) display->ProcessEvents();
    RunPostedWorkAndTimers();
}

void TApplication::RunPostedWorkAndTimers() {
    if (!IsMainThread()) return;

    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(FLock);
        batch.swap(FQueue);
    }
    while (!batch.empty()) {
        std::function<void()> work = std::move(batch.front());
        batch.pop_front();
        try {
            work();
        } catch (...) {
            try {
                HandleException(this);
            } catch (...) {
                // The handler itself failed: keep the rest of the batch for the next pass.
                std::lock_guard<std::mutex> lock(FLock);
                FQueue.insert(FQueue.begin(), std::make_move_iterator(batch.begin()),
                              std::make_move_iterator(batch.end()));
                throw;
            }
        }
    }

    const int64_t now = MessageClockNow();
    std::vector<TTimer*> due;
    {
        std::lock_guard<std::mutex> lock(FLock);
        for (TTimer* t : FTimers)
            if (t->Due(now)) due.push_back(t);
    }
    for (TTimer* t : due) {
        // An earlier handler of this pass may have freed or stopped it.
        bool alive;
        {
            std::lock_guard<std::mutex> lock(FLock);
            alive = std::find(FTimers.begin(), FTimers.end(), t) != FTimers.end();
        }
        if (alive && t->Due(now)) t->Fire(now);
    }
}

bool TApplication::RunUntil(const std::function<bool()>& Done, int TimeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        ProcessMessages();
        if (Done && Done()) return true;
        if (Terminated()) return false;
        if (TimeoutMs >= 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(TimeoutMs))
            return false;
        // Wait for posted work, at most until the next timer comes due.
        int64_t wait = 10;
        const int64_t now = MessageClockNow();
        std::unique_lock<std::mutex> lock(FLock);
        for (TTimer* t : FTimers)
            if (t->Enabled() && t->Interval() > 0 && t->OnTimer)
                wait = std::min(wait, std::max<int64_t>(0, t->DueAt() - now));
        if (wait <= 0) continue;
        if (TDisplay* display = CurrentDisplay()) {
            // The toolkit waits: its events wake the loop as well as posted work.
            const bool idle = FQueue.empty() && !FTerminated.load();
            lock.unlock();
            if (idle) display->WaitEvents(static_cast<int>(wait));
            continue;
        }
        FWake.wait_for(lock, std::chrono::milliseconds(wait),
                       [this] { return !FQueue.empty() || FTerminated.load(); });
    }
}

void TApplication::HandleException(TComponent* Sender) {
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    auto dispatch = [&](const Exception& e) {
        auto handler = OnException;
        if (handler) handler(Sender, e);
        else ShowException(e);
    };
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
        // Silent by design.
    } catch (const Exception& e) {
        dispatch(e);
    } catch (const std::exception& e) {
        dispatch(Exception(e.what()));
    } catch (...) {
        dispatch(Exception("Unknown exception"));
    }
}

void TApplication::ShowException(const Exception& E) {
    std::string message = E.Message();
    // A message that ends in a letter or digit gets its full stop (any
    // multi-byte character counts as one above ".").
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    MessageBox(message, Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
    return ::MessageBox(Handle(), Text, Caption, Flags);
}

void TApplication::Terminate() {
    FTerminated.store(true);
    FWake.notify_all();
    if (TDisplay* display = CurrentDisplay()) display->Wake();
}

void TApplication::RegisterTimer(TTimer* Timer) {
    std::lock_guard<std::mutex> lock(FLock);
    FTimers.push_back(Timer);
}

int64_t TApplication::NextTimerDue() const {
    std::lock_guard<std::mutex> lock(FLock);
    int64_t next = -1;
    for (TTimer* t : FTimers)
        if (t->Enabled() && t->Interval() > 0 && t->OnTimer && (next < 0 || t->DueAt() < next))
            next = t->DueAt();
    return next;
}

void TApplication::UnregisterTimer(TTimer* Timer) {
    std::lock_guard<std::mutex> lock(FLock);
    FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), Timer), FTimers.end());
}

TApplication& Application() {
    // Never freed: forms and timers may outlive any static order at exit.
    static TApplication* application = new TApplication();
    return *application;
}

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "classes/Classes.h"

namespace {

int NiceOf(TThreadPriority p) {
    switch (p) {
        case TThreadPriority::tpIdle: return 19;
        case TThreadPriority::tpLowest: return 10;
        case TThreadPriority::tpLower: return 5;
        case TThreadPriority::tpNormal: return 0;
        case TThreadPriority::tpHigher: return -5;
        case TThreadPriority::tpHighest: return -10;
        case TThreadPriority::tpTimeCritical: return -20;
    }
    return 0;
}

thread_local int tApartments = 0;

}  // namespace

TThread::TThread(bool CreateSuspended) {}

TThread::~TThread() {
    if (FStarted) {
        Terminate();
        WaitFor();
    }
}

void TThread::Start() {
    if (FStarted) throw EThread("Cannot call Start on a running or suspended thread");
    FStarted = true;
    FThread = std::thread(&TThread::Run, this);
    // The id is published before Execute begins; waiting for it makes ThreadID
    // and later priority changes reliable once Start returns.
    FNativeId.wait(0, std::memory_order_acquire);
}

int TThread::WaitFor() {
    std::lock_guard<std::mutex> lock(FJoinLock);
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            throw EThread("Thread Error: cannot wait for the current thread");
        FThread.join();
    }
    return ReturnValue;
}

uint64_t TThread::ThreadID() const {
    return static_cast<uint64_t>(FNativeId.load(std::memory_order_acquire));
}

// Raising the priority needs privileges the process may lack; the request
// stays recorded either way.
void TThread::ApplyPriority() {
    int id = FNativeId.load(std::memory_order_acquire);
    if (id > 0 && !Finished())
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), NiceOf(FPriority));
}

void TThread::SetPriority(TThreadPriority Value) {
    FPriority = Value;
    ApplyPriority();
}

void TThread::Run() {
    const int id = static_cast<int>(::syscall(SYS_gettid));
    if (FPriority != TThreadPriority::tpNormal)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), NiceOf(FPriority));
    FNativeId.store(id, std::memory_order_release);
    FNativeId.notify_all();
    try {
        Execute();
    } catch (const Exception& e) {
        FFatalException = e.Message();
    } catch (const std::exception& e) {
        FFatalException = e.what();
    } catch (...) {
        FFatalException = "Unknown exception";
    }
    FFinished.store(true, std::memory_order_release);
}

long CoInitialize(void* Reserved) { return ++tApartments == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (tApartments > 0) --tApartments;
}

int ApartmentCount() { return tApartments; }

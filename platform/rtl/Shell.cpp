#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "rtl/Files.h"
#include "rtl/Settings.h"
#include "rtl/Text.h"

extern char** environ;

namespace {

// The shell's answers: above 32 is success.
constexpr intptr_t kShellOk = 42;
constexpr intptr_t kErrFileNotFound = 2;
constexpr intptr_t kErrNoAssoc = 31;

std::string FindInPath(const std::string& program) {
    std::string p = ReadSetting("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find(':', i);
        if (j == std::string::npos) j = p.size();
        std::string dir = p.substr(i, j - i);
        if (!dir.empty()) {
            std::string full = IncludeTrailingPathDelimiter(dir) + program;
            struct stat st;
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(full.c_str(), X_OK) == 0)
                return full;
        }
        i = j + 1;
    }
    return {};
}

// Opens the file with the desktop's program for its type. The program is run
// directly, never through a shell, so the file name cannot become a command.
intptr_t DefaultShellHandler(const TShellCall& call) {
    // The text editor of the original is the desktop's program here too.
    std::string target = call.File;
    if (SameText(ExtractFileName(target), "notepad.exe") || SameText(target, "notepad"))
        target = call.Parameters;
    if (target.empty()) return kErrFileNotFound;
    std::string opener = FindInPath("xdg-open");
    if (opener.empty() || !DisplayPresent()) return kErrNoAssoc;
    if (target[0] == '-') target = "./" + target;  // never read as an option
    char* argv[] = {const_cast<char*>("xdg-open"), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return kErrNoAssoc;
    // Reap the opener when it ends, without holding up the caller.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return kShellOk;
}

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

TShellHandler& Handler() {
    static TShellHandler h = DefaultShellHandler;
    return h;
}

}  // namespace

bool DisplayPresent() {
    return SettingPresent("DISPLAY") || SettingPresent("WAYLAND_DISPLAY") ||
           SettingPresent("QT_QPA_PLATFORM");
}

intptr_t ShellExecute(intptr_t ParentWindow, const std::string& Verb, const std::string& File,
                      const std::string& Parameters, const std::string& Directory, int ShowCmd) {
    TShellHandler h;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        h = Handler();
    }
    TShellCall call{ParentWindow, Verb, File, Parameters, Directory, ShowCmd};
    return h ? h(call) : kErrNoAssoc;
}

TShellHandler SetShellHandler(TShellHandler NewHandler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    TShellHandler old = std::move(Handler());
    Handler() = NewHandler ? std::move(NewHandler) : TShellHandler(DefaultShellHandler);
    return old;
}

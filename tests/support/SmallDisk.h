#pragma once
// Disks that fail the way real ones do: a small file system of its own that
// a test fills up, and a child process whose writes meet a file-size limit,
// either killed at that moment or refused with an error.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <string>

#include "rtl/Exceptions.h"

namespace testsupport {

// A tmpfs of the given size mounted on Dir (made when missing), or on a
// fresh folder of its own that goes with it, while the object lives.
// Mounting needs the right to mount (CI runs as root); without it Mounted()
// is false and Error() says why, and the test skips. As root, file modes do
// not stop writes; a read-only remount does.
class SmallDisk {
public:
    SmallDisk(std::string Dir, size_t Bytes) : FDir(std::move(Dir)) {
        ::mkdir(FDir.c_str(), 0755);
        Mount(Bytes);
    }
    explicit SmallDisk(size_t Bytes) {
        char plantilla[] = "/tmp/quillon-disk-XXXXXX";
        if (!::mkdtemp(plantilla)) {
            FError = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        FDir = plantilla;
        FOwnDir = true;
        Mount(Bytes);
    }
    ~SmallDisk() {
        if (FMounted) ::umount2(FDir.c_str(), MNT_DETACH);
        if (FOwnDir) ::rmdir(FDir.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& Error() const { return FError; }
    const std::string& Dir() const { return FDir; }
    std::string Filler() const { return FDir + "/relleno"; }

    // Takes every free byte with a file of its own.
    void Fill() const {
        const int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const std::string block(4096, 'r');
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0 && errno != EINTR) break;
        }
        ::close(fd);
    }
    // Gives the space back.
    void Free() const { ::unlink(Filler().c_str()); }

    bool RemountReadOnly() const {
        return ::mount(nullptr, FDir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    void Mount(size_t Bytes) {
        const std::string options = "size=" + std::to_string(Bytes) + ",mode=0755";
        if (::mount("tmpfs", FDir.c_str(), "tmpfs", 0, options.c_str()) == 0) FMounted = true;
        else FError = std::string("mount -t tmpfs ") + FDir + ": " + std::strerror(errno);
    }

    std::string FDir;
    bool FOwnDir = false;
    bool FMounted = false;
    std::string FError;
};

// The names in a folder, "." and ".." left out.
inline std::set<std::string> Entries(const std::string& Dir) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(Dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.insert(n);
        }
        ::closedir(d);
    }
    return out;
}

// What happens to a write that would take a file past the limit.
enum class TOverLimit {
    Killed,   // the process is killed (SIGKILL) at that very write
    Refused,  // SIGXFSZ is ignored and the write fails with EFBIG
};

struct TChildEnd {
    bool Killed = false;  // ended by SIGKILL
    std::string Report;   // otherwise: "ok", or the class and message of what it raised
};

inline void KillSelfAtTheLimit(int) { ::kill(::getpid(), SIGKILL); }

// Runs Action in a child process whose files may not grow past Limit bytes.
inline TChildEnd UnderFileSizeLimit(rlim_t Limit, TOverLimit Mode,
                                    const std::function<void()>& Action) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return {false, "pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        ::alarm(120);  // a child that hangs ends all the same
        struct rlimit core {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &core);
        ::signal(SIGXFSZ, Mode == TOverLimit::Killed ? KillSelfAtTheLimit : SIG_IGN);
        struct rlimit size {
            Limit, Limit
        };
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::string report = "ok";
        try {
            Action();
        } catch (const Exception& e) {
            report = e.ClassName() + ": " + e.Message();
        } catch (const std::exception& e) {
            report = std::string("std::exception: ") + e.what();
        }
        (void)!::write(pipefd[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipefd[1]);
    TChildEnd end;
    if (pid < 0) {
        ::close(pipefd[0]);
        end.Report = "fork";
        return end;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n > 0) end.Report.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFSIGNALED(status) && !end.Killed)
        end.Report = "signal " + std::to_string(WTERMSIG(status));
    return end;
}

}  // namespace testsupport

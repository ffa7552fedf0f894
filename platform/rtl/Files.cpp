#include "rtl/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Settings.h"
#include "rtl/Text.h"

namespace {

std::string ErrorText(int err) {
    char buf[256];
    // The GNU form returns the text, which may or may not be buf.
    const char* s = strerror_r(err, buf, sizeof buf);
    return s ? s : "";
}

bool StatOf(const std::string& name, struct stat& st) {
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

std::string EnvOrEmpty(const char* name) { return SettingText(name); }

std::string HomeFolder() {
    std::string home = EnvOrEmpty("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* res = nullptr;
    std::vector<char> buf(4096);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
        return res->pw_dir;
    return {};
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgOr(const char* var, const std::string& fallbackUnderHome) {
    std::string v = EnvOrEmpty(var);
    if (!v.empty() && v[0] == '/') return ExcludeTrailingPathDelimiter(v);
    std::string home = HomeFolder();
    if (home.empty()) return {};
    return IncludeTrailingPathDelimiter(home) + fallbackUnderHome;
}

size_t LastDelimiter(std::string_view chars, std::string_view s) {
    for (size_t i = s.size(); i-- > 0;)
        if (chars.find(s[i]) != std::string_view::npos) return i;
    return std::string_view::npos;
}

// A ":" is an ordinary character of a name here: there are no drives.
constexpr std::string_view kPathDelims = "/";
constexpr std::string_view kExtDelims = "./";

}  // namespace

bool FileExists(const std::string& FileName) {
    struct stat st;
    return StatOf(FileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Directory) {
    struct stat st;
    return StatOf(Directory, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& Dir) {
    std::string d = ExcludeTrailingPathDelimiter(Dir);
    if (d.empty()) return Dir == "/";
    if (DirectoryExists(d)) return true;
    std::string parent = ExtractFileDir(d);
    if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
    if (::mkdir(d.c_str(), 0777) == 0) return true;
    return errno == EEXIST && DirectoryExists(d);
}

bool CreateDir(const std::string& Dir) { return !Dir.empty() && ::mkdir(Dir.c_str(), 0777) == 0; }

bool DeleteFile(const std::string& FileName) {
    return FileExists(FileName) && ::unlink(FileName.c_str()) == 0;
}

// Like the platform's, renaming never replaces an existing target.
bool RenameFile(const std::string& OldName, const std::string& NewName) {
    if (OldName.empty() || NewName.empty()) return false;
    if (::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    if (::lstat(NewName.c_str(), &st) == 0) return false;
    return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

double FileAge(const std::string& FileName) {
    struct stat st;
    if (!StatOf(FileName, st) || S_ISDIR(st.st_mode)) return -1;
    struct tm lt;
    time_t t = st.st_mtim.tv_sec;
    if (!localtime_r(&t, &lt)) return -1;
    double local = static_cast<double>(t) + static_cast<double>(lt.tm_gmtoff) +
                   static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return 25569.0 + local / 86400.0;
}

std::string ExtractFilePath(std::string_view FileName) {
    size_t i = LastDelimiter(kPathDelims, FileName);
    return i == std::string_view::npos ? std::string() : std::string(FileName.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view FileName) {
    size_t i = LastDelimiter(kPathDelims, FileName);
    if (i == std::string_view::npos) return {};
    // Keep the delimiter of a root ("/") or one that follows another delimiter.
    if (i > 0 && FileName[i] == PathDelim &&
        kPathDelims.find(FileName[i - 1]) == std::string_view::npos)
        return std::string(FileName.substr(0, i));
    return std::string(FileName.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view FileName) {
    size_t i = LastDelimiter(kPathDelims, FileName);
    return std::string(i == std::string_view::npos ? FileName : FileName.substr(i + 1));
}

std::string ExtractFileExt(std::string_view FileName) {
    size_t i = LastDelimiter(kExtDelims, FileName);
    if (i == std::string_view::npos || FileName[i] != '.') return {};
    return std::string(FileName.substr(i));
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
    size_t i = LastDelimiter(kExtDelims, FileName);
    std::string out(i == std::string_view::npos || FileName[i] != '.' ? FileName
                                                                      : FileName.substr(0, i));
    out.append(Extension);
    return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view S) {
    std::string out(S);
    if (out.empty() || out.back() != PathDelim) out += PathDelim;
    return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S) {
    std::string out(S);
    if (!out.empty() && out.back() == PathDelim) out.pop_back();
    return out;
}

std::string ReadFileBytes(const std::string& FileName) {
    int fd = FileName.empty() ? -1 : ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    int err = FileName.empty() ? ENOENT : errno;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        err = EISDIR;
    }
    if (fd < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + ErrorText(err));
    std::string data;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            throw EInOutError("Stream read error");
        }
    }
    ::close(fd);
    return data;
}

namespace {
bool WriteAllTo(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void WriteAll(int fd, std::string_view Bytes) {
    if (!WriteAllTo(fd, Bytes.data(), Bytes.size())) {
        ::close(fd);
        throw EInOutError("Stream write error");
    }
    if (::close(fd) != 0) throw EInOutError("Stream write error");
}

std::string CreateFailure(const std::string& FileName, int err) {
    return "Cannot create file \"" + FileName + "\". " + ErrorText(err);
}

constexpr size_t kReplacementBuffer = 64 * 1024;

// A save through a link replaces the file the link names, not the link.
std::string ReplacedFile(const std::string& FileName) {
    struct stat st;
    if (::lstat(FileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return FileName;
    char* real = ::realpath(FileName.c_str(), nullptr);
    if (!real) return FileName;
    std::string out(real);
    std::free(real);
    return out;
}

// A name beside the target that no other writer, in this process or
// another, picks at the same time.
std::string PendingName(const std::string& Target) {
    static std::atomic<unsigned> counter{0};
    return ExtractFilePath(Target) + "." + ExtractFileName(Target) + "." +
           std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

std::string FolderOf(const std::string& Target) {
    std::string dir = ExtractFileDir(Target);
    return dir.empty() ? std::string(".") : dir;
}

// The new content goes to a file without a name where the file system has
// them, so that a process that dies while writing leaves nothing behind;
// elsewhere to a named file beside the target. -1 with errno on failure.
int OpenPending(const std::string& Target, std::string& Name) {
    Name.clear();
    static const bool canName = ::access("/proc/self/fd", F_OK) == 0;
    if (canName) {
        int fd = ::open(FolderOf(Target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    int fd = -1;
    for (int i = 0; i < 100; ++i) {
        Name = PendingName(Target);
        fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        Name.clear();
        errno = err;
    }
    return fd;
}

// The rename is on the disk only once the folder is; a failure here loses
// nothing that was there before, so it is not reported.
void SyncFolder(const std::string& Target) {
    int fd = ::open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

TFileReplacement::TFileReplacement(const std::string& FileName) : FFileName(FileName) {
    if (FileName.empty()) throw EFCreateError(CreateFailure(FileName, ENOENT));
    FTarget = ReplacedFile(FileName);
    struct stat st;
    const bool exists = ::stat(FTarget.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Nothing to put aside; a folder fails to open here.
        FHandle = ::open(FTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (FHandle < 0) throw EFCreateError(CreateFailure(FileName, errno));
        FInPlace = true;
        return;
    }
    // A file that may not be written is not replaced either.
    if (exists && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(CreateFailure(FileName, errno));
    FHandle = OpenPending(FTarget, FPending);
    if (FHandle < 0) throw EFCreateError(CreateFailure(FileName, errno));
    if (exists) ::fchmod(FHandle, st.st_mode & 07777);
}

TFileReplacement::~TFileReplacement() { Discard(); }

void TFileReplacement::Fail() {
    Discard();
    throw EInOutError("Stream write error");
}

void TFileReplacement::Flush() {
    if (!FBuffer.empty() && !WriteAllTo(FHandle, FBuffer.data(), FBuffer.size())) Fail();
    FBuffer.clear();
}

void TFileReplacement::Write(std::string_view Bytes) {
    if (FHandle < 0) throw EInOutError("Stream write error");
    if (FBuffer.size() + Bytes.size() < kReplacementBuffer) {
        FBuffer.append(Bytes);
        return;
    }
    Flush();
    if (Bytes.size() < kReplacementBuffer) FBuffer.append(Bytes);
    else if (!WriteAllTo(FHandle, Bytes.data(), Bytes.size())) Fail();
}

void TFileReplacement::Commit() {
    if (FHandle < 0) throw EInOutError("Stream write error");
    Flush();
    if (FInPlace) {
        const int fd = FHandle;
        FHandle = -1;
        if (::close(fd) != 0) throw EInOutError("Stream write error");
        return;
    }
    // A full disk may show only when the content goes to it.
    if (::fsync(FHandle) != 0) Fail();
    if (FPending.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(FHandle);
        for (int i = 0;; ++i) {
            std::string name = PendingName(FTarget);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                FPending = std::move(name);
                break;
            }
            if (errno != EEXIST || i >= 100) {
                const int err = errno;
                Discard();
                throw EFCreateError(CreateFailure(FFileName, err));
            }
        }
    }
    const int fd = FHandle;
    FHandle = -1;
    if (::close(fd) != 0) Fail();
    if (::rename(FPending.c_str(), FTarget.c_str()) != 0) {
        const int err = errno;
        Discard();
        throw EFCreateError(CreateFailure(FFileName, err));
    }
    FPending.clear();
    SyncFolder(FTarget);
}

void TFileReplacement::Discard() noexcept {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
    if (!FPending.empty()) ::unlink(FPending.c_str());
    FPending.clear();
    FBuffer.clear();
    FBuffer.shrink_to_fit();
}

void WriteFileBytes(const std::string& FileName, std::string_view Bytes) {
    TFileReplacement file(FileName);
    file.Write(Bytes);
    file.Commit();
}

void AppendFileBytes(const std::string& FileName, std::string_view Bytes) {
    if (FileExists(FileName)) {
        int fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + ErrorText(errno));
        WriteAll(fd, Bytes);
        return;
    }
    WriteFileBytes(FileName, Bytes);
}

namespace {
constexpr size_t kTextFileBuffer = 64 * 1024;
}  // namespace

TTextFile::~TTextFile() {
    if (FHandle >= 0) ::close(FHandle);
}

void TTextFile::Open(int Flags) {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
    FBuffer.clear();
    struct stat st;
    const bool existed = StatOf(FFileName, st);
    const int fd = ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | Flags, 0666);
    if (fd < 0) {
        const int err = errno;
        if (existed && (Flags & O_APPEND))
            throw EFOpenError("Cannot open file \"" + FFileName + "\". " + ErrorText(err));
        throw EFCreateError(CreateFailure(FFileName, err));
    }
    FHandle = fd;
}

void TTextFile::Rewrite() { Open(O_TRUNC); }

void TTextFile::Append() { Open(O_APPEND); }

void TTextFile::WriteFailed(int Error) {
    FBuffer.clear();
    throw EInOutError("Cannot write file \"" + FFileName + "\". " + ErrorText(Error));
}

void TTextFile::WriteLn(std::string_view Text) {
    if (FHandle < 0) throw EInOutError("File not open");
    if (FEncoding == TTextEncoding::UTF8) FBuffer.append(Text);
    else FBuffer += Utf8ToAnsi(Text);
    FBuffer += "\r\n";
    if (FBuffer.size() >= kTextFileBuffer) Flush();
}

void TTextFile::Flush() {
    if (FHandle < 0) throw EInOutError("File not open");
    if (!WriteAllTo(FHandle, FBuffer.data(), FBuffer.size())) WriteFailed(errno);
    FBuffer.clear();
}

void TTextFile::CloseFile() {
    if (FHandle < 0) throw EInOutError("File not open");
    const int fd = FHandle;
    try {
        Flush();
    } catch (...) {
        FHandle = -1;
        ::close(fd);
        throw;
    }
    FHandle = -1;
    if (::close(fd) != 0) WriteFailed(errno);
}

TExclusiveFile::~TExclusiveFile() { Close(); }

// Open file description locks conflict between any two opens of the file,
// also within this process, which plain record locks would not.
bool TExclusiveFile::Open(const std::string& FileName, bool Create) {
    Close();
    if (FileName.empty()) return false;
    int flags = O_RDWR | O_CLOEXEC | (Create ? O_CREAT : 0);
    int fd = ::open(FileName.c_str(), flags, 0666);
    if (fd < 0) return false;
    struct stat st;
    // A file without any write permission is read-only even for a privileged user.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return false;
    }
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return false;
    }
    FHandle = fd;
    return true;
}

void TExclusiveFile::Close() {
    if (FHandle >= 0) {
        ::close(FHandle);  // closing the description drops its lock
        FHandle = -1;
    }
}

bool FileInUse(const std::string& FileName) {
    if (!FileExists(FileName)) return false;
    TExclusiveFile f;
    return !f.Open(FileName, false);
}

std::string GetSpecialFolderPath(int Folder, bool Create) {
    std::string path;
    switch (Folder) {
        case CSIDL_LOCAL_APPDATA: path = XdgOr("XDG_DATA_HOME", ".local/share"); break;
        case CSIDL_APPDATA: path = XdgOr("XDG_CONFIG_HOME", ".config"); break;
        case CSIDL_PERSONAL: path = ExcludeTrailingPathDelimiter(HomeFolder()); break;
        default: return {};
    }
    if (Create && !path.empty()) ForceDirectories(path);
    return path;
}

std::string QuillonRoot() {
    std::string root = EnvOrEmpty("QUILLON_ROOT");
    if (!root.empty()) return root.size() > 1 ? ExcludeTrailingPathDelimiter(root) : root;
    std::string home = HomeFolder();
    return IncludeTrailingPathDelimiter(home) + ".quillon";
}

std::string QuillonServerDatabase() {
    std::string file = EnvOrEmpty("QUILLON_SERVER_DB");
    if (!file.empty()) return file;
    const std::string dir = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, false);
    if (dir.empty()) return {};
    return IncludeTrailingPathDelimiter(dir) + "Brontec/Quillon/XTolvex.db";
}

namespace {
// The entry of Dir whose name matches Part without regard to case; Part itself
// when it exists as spelled or nothing matches.
std::string ResolvePart(const std::string& Dir, const std::string& Part, bool& Found) {
    struct stat st;
    std::string exact = IncludeTrailingPathDelimiter(Dir) + Part;
    if (::lstat(exact.c_str(), &st) == 0) {
        Found = true;
        return Part;
    }
    Found = false;
    DIR* d = ::opendir(Dir.c_str());
    if (!d) return Part;
    const std::string want = AnsiUpperCase(Part);
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Several spellings may exist on this system; the first in name order wins.
        if (AnsiUpperCase(name) == want && (best.empty() || name < best)) best = name;
    }
    ::closedir(d);
    if (best.empty()) return Part;
    Found = true;
    return best;
}
}  // namespace

std::string MapDrivePath(std::string_view WindowsPath) {
    std::string p(WindowsPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    const bool hasDrive = p.size() >= 2 && p[1] == ':' &&
                          ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!hasDrive) return p;
    p.erase(0, 2);
    const bool trailing = !p.empty() && p.back() == '/';

    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();  // never above the root
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }

    std::string out = QuillonRoot();
    bool resolving = true;
    for (const std::string& part : parts) {
        std::string name = part;
        if (resolving) name = ResolvePart(out, part, resolving);
        out = IncludeTrailingPathDelimiter(out) + name;
    }
    if (trailing) out = IncludeTrailingPathDelimiter(out);
    return out;
}

bool DebuggerPresent() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::atol(line.c_str() + 10) != 0;
        }
    }
    return false;
}

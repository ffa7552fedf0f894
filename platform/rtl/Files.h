#pragma once
// Files and folders, the special folders, the product root and the shell
// service. Paths use "/" as the delimiter; every path rule of the system
// applies to "/".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rtl/Text.h"

inline constexpr char PathDelim = '/';

bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Directory);
// Creates the folder and every missing parent; false when that fails.
bool ForceDirectories(const std::string& Dir);
bool CreateDir(const std::string& Dir);
bool DeleteFile(const std::string& FileName);
bool RenameFile(const std::string& OldName, const std::string& NewName);
// Modification time of a file as a TDateTime (local time); -1 when missing.
double FileAge(const std::string& FileName);

// Path parts. The folder part runs up to and including the last "/"; the name
// is what follows it. A ":" is part of a name, never a delimiter.
std::string ExtractFilePath(std::string_view FileName);
std::string ExtractFileDir(std::string_view FileName);
std::string ExtractFileName(std::string_view FileName);
std::string ExtractFileExt(std::string_view FileName);
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
std::string IncludeTrailingPathDelimiter(std::string_view S);
std::string ExcludeTrailingPathDelimiter(std::string_view S);

// Whole-file reads and writes of bytes. Raise EFOpenError / EFCreateError
// ("Cannot open file \"<name>\". <reason>" / "Cannot create file \"<name>\". <reason>"),
// and EInOutError ("Stream write error") when the bytes cannot be written.
// WriteFileBytes replaces the file as TFileReplacement does.
std::string ReadFileBytes(const std::string& FileName);
void WriteFileBytes(const std::string& FileName, std::string_view Bytes);
void AppendFileBytes(const std::string& FileName, std::string_view Bytes);

// Every file the system writes anew goes through this: the new content is
// written beside the old file, flushed to the disk, and takes the old file's
// name only on Commit. A write that fails, or a process that dies before the
// commit, leaves the old file as it was and no new or partial file behind.
// A new file gets the mode a created file gets (0666 less the umask); a
// replaced file keeps its mode. A link is followed: its target is replaced.
// A file that is not a regular file (a device, a pipe) is written in place.
class TFileReplacement {
public:
    // Raises EFCreateError when the new file cannot be made, or when the old
    // one may not be written.
    explicit TFileReplacement(const std::string& FileName);
    // Without a commit the new content is dropped.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;
    // Raises EInOutError "Stream write error"; the replacement is then dropped.
    void Write(std::string_view Bytes);
    // Flushes and puts the new file in place. Raises EInOutError "Stream write
    // error" when the content cannot be flushed, EFCreateError when it cannot
    // take the name; either way the old file stays.
    void Commit();
    // Drops the new content; the old file stays. Never fails.
    void Discard() noexcept;

private:
    void Flush();
    void Fail();
    std::string FFileName;  // as the caller named it, for the messages
    std::string FTarget;    // the file that is replaced
    std::string FPending;   // the new file's name while it has one
    std::string FBuffer;
    int FHandle = -1;
    bool FInPlace = false;
};

// A text file written line by line (AssignFile, Rewrite or Append, WriteLn,
// CloseFile), every line ended by CR LF. Lines are buffered and reach the
// file on Flush, on CloseFile and whenever the buffer fills; the lines
// written before a failure stay in the file. In the ANSI code page (ANSI,
// Default) or as UTF-8.
//  - Rewrite: EFCreateError "Cannot create file \"<name>\". <reason>".
//  - Append (creates a missing file): EFOpenError "Cannot open file
//    \"<name>\". <reason>", or EFCreateError when it cannot be created.
//  - WriteLn, Flush, CloseFile: EInOutError "File not open" when no file is
//    open, EInOutError "Cannot write file \"<name>\". <reason>" when the
//    bytes cannot be written (the lines not yet written are then dropped;
//    CloseFile closes the file all the same).
class TTextFile {
public:
    explicit TTextFile(TTextEncoding Encoding = TTextEncoding::UTF8) : FEncoding(Encoding) {}
    // Closes an open file without a word: a destructor cannot report.
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    void AssignFile(const std::string& FileName) { FFileName = FileName; }
    const std::string& FileName() const { return FFileName; }
    void Rewrite();
    void Append();
    void WriteLn(std::string_view Text);
    void Flush();
    void CloseFile();
    bool IsOpen() const { return FHandle >= 0; }

private:
    void Open(int Flags);
    [[noreturn]] void WriteFailed(int Error);
    std::string FFileName;
    std::string FBuffer;
    TTextEncoding FEncoding;
    int FHandle = -1;
};

// A file held open for exclusive use (no other exclusive holder in this or
// another process may open it while this one lives). Open returns false when
// the file is in use or cannot be opened.
class TExclusiveFile {
public:
    TExclusiveFile() = default;
    ~TExclusiveFile();
    TExclusiveFile(const TExclusiveFile&) = delete;
    TExclusiveFile& operator=(const TExclusiveFile&) = delete;
    bool Open(const std::string& FileName, bool Create);
    void Close();
    bool IsOpen() const { return FHandle >= 0; }
    int Handle() const { return FHandle; }

private:
    int FHandle = -1;
};
// True when a file exists and another holder has it open exclusively.
bool FileInUse(const std::string& FileName);

// Special folders by their shell numbers.
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_PERSONAL = 5;
// $XDG_DATA_HOME (else $HOME/.local/share) for the local application data;
// the other numbers map under $HOME. Empty when unknown. With Create the folder
// is made when missing.
std::string GetSpecialFolderPath(int Folder, bool Create);

// The root under which the fixed drive paths of the system live:
// $QUILLON_ROOT, else $HOME/.quillon.
std::string QuillonRoot();
// The database file of the application server, which the general library's
// direct connection shares: the setting QUILLON_SERVER_DB, else "XTolvex.db"
// in the product's data folder ($XDG_DATA_HOME/Brontec/Quillon/). Empty when
// no data folder is known. Creates nothing.
std::string QuillonServerDatabase();
// Maps a fixed drive path such as "C:\Quillon\Version\Textos.ini" to
// QuillonRoot() + "/Quillon/Version/Textos.ini", resolving each part without
// regard to case against what exists on disk (Windows paths are case-insensitive).
std::string MapDrivePath(std::string_view WindowsPath);

// The shell service: opening a file with its program or with a named program.
struct TShellCall {
    intptr_t ParentWindow = 0;
    std::string Verb;  // "" is the default verb
    std::string File;
    std::string Parameters;
    std::string Directory;
    int ShowCmd = 1;  // SW_SHOWNORMAL
};
using TShellHandler = std::function<intptr_t(const TShellCall&)>;
inline constexpr int SW_SHOWNORMAL = 1;
// Runs the installed handler; the default one runs xdg-open when it and a
// display exist and otherwise does nothing. Returns a value above 32 on success.
intptr_t ShellExecute(intptr_t ParentWindow, const std::string& Verb, const std::string& File,
                      const std::string& Parameters, const std::string& Directory, int ShowCmd);
// Installs a handler (tests install a recorder); returns the previous one.
TShellHandler SetShellHandler(TShellHandler Handler);
// Whether this process has a display: DISPLAY or WAYLAND_DISPLAY set, or the
// toolkit's platform named (QT_QPA_PLATFORM, the offscreen one included). The
// shell service, the Qt display and the host program all go by this answer.
bool DisplayPresent();

// True when a debugger traces this process (TracerPid in /proc/self/status).
bool DebuggerPresent();

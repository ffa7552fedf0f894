#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every path routine splits at "/" alone: a ":" (a time of day in a folder
// name, say) belongs to the name it stands in.
TEST(FilesPathParts, OnlySlashDelimits) {
    struct Case {
        std::string name, path, dir, file, ext, changed, withDelim, withoutDelim;
    } cases[] = {
        // name            ExtractFilePath ExtractFileDir ExtractFileName ExtractFileExt ChangeFileExt(".x") Include     Exclude
        {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt", "/a/b/c.x", "/a/b/c.txt/", "/a/b/c.txt"},
        {"c.txt", "", "", "c.txt", ".txt", "c.x", "c.txt/", "c.txt"},
        {"/a/b/", "/a/b/", "/a/b", "", "", "/a/b/.x", "/a/b/", "/a/b"},
        {"/c", "/", "/", "c", "", "/c.x", "/c/", "/c"},
        {"a.txt.txt", "", "", "a.txt.txt", ".txt", "a.txt.x", "a.txt.txt/", "a.txt.txt"},
        {"/a.b/c", "/a.b/", "/a.b", "c", "", "/a.b/c.x", "/a.b/c/", "/a.b/c"},
        {".bashrc", "", "", ".bashrc", ".bashrc", ".x", ".bashrc/", ".bashrc"},
        {"a//b", "a//", "a//", "b", "", "a//b.x", "a//b/", "a//b"},
        {"/tmp/año/ñu.log", "/tmp/año/", "/tmp/año", "ñu.log", ".log", "/tmp/año/ñu.x",
         "/tmp/año/ñu.log/", "/tmp/año/ñu.log"},
        {"C:x.txt", "", "", "C:x.txt", ".txt", "C:x.x", "C:x.txt/", "C:x.txt"},
        {"/t/10:30/f.txt", "/t/10:30/", "/t/10:30", "f.txt", ".txt", "/t/10:30/f.x",
         "/t/10:30/f.txt/", "/t/10:30/f.txt"},
        {"/t/10:30", "/t/", "/t", "10:30", "", "/t/10:30.x", "/t/10:30/", "/t/10:30"},
        {"/t/10:30/", "/t/10:30/", "/t/10:30", "", "", "/t/10:30/.x", "/t/10:30/", "/t/10:30"},
        {"/t/a.b:c", "/t/", "/t", "a.b:c", ".b:c", "/t/a.x", "/t/a.b:c/", "/t/a.b:c"},
        {"/t/a:b.c", "/t/", "/t", "a:b.c", ".c", "/t/a:b.x", "/t/a:b.c/", "/t/a:b.c"},
        {"/t/v1.2:3/log", "/t/v1.2:3/", "/t/v1.2:3", "log", "", "/t/v1.2:3/log.x", "/t/v1.2:3/log/",
         "/t/v1.2:3/log"},
        {"a:", "", "", "a:", "", "a:.x", "a:/", "a:"},
        {":", "", "", ":", "", ":.x", ":/", ":"},
        {"", "", "", "", "", ".x", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
        EXPECT_EQ(ChangeFileExt(c.name, ".x"), c.changed) << c.name;
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.name), c.withDelim) << c.name;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.name), c.withoutDelim) << c.name;
    }
    EXPECT_EQ(ChangeFileExt("/w/log.txt", ".bgr"), "/w/log.bgr");
    EXPECT_EQ(ChangeFileExt("a.b.c", ""), "a.b");
    EXPECT_EQ(ChangeFileExt("/w/12:00.log", ".ERR"), "/w/12:00.ERR");
}

// Folders whose names hold a ":" are made as named, with every missing parent,
// and nothing else appears beside them.
TEST(FilesFolders, ForceDirectoriesWithColonInNames) {
    struct Case {
        std::string rel;     // below the temporary home; none of it exists yet
        std::string expect;  // the deepest folder made
    } cases[] = {
        {"/nueva/10:30/", "/nueva/10:30"},
        {"/nueva/10:30", "/nueva/10:30"},
        {"/a:/b", "/a:/b"},
        {"/x/10:30:45/y:", "/x/10:30:45/y:"},
        {"/c:", "/c:"},
    };
    for (const auto& c : cases) {
        testsupport::TempHome home;
        const std::string base = home.Path() + "/w";
        ASSERT_TRUE(ForceDirectories(base + c.rel)) << c.rel;
        EXPECT_TRUE(DirectoryExists(base + c.expect)) << c.rel;
        // Only the named folders, one per part: no "10:" or "a" beside them.
        std::vector<std::string> made;
        for (const auto& e : fs::recursive_directory_iterator(base))
            if (e.is_directory()) made.push_back(e.path().string().substr(base.size()));
        std::vector<std::string> want;
        for (size_t i = 1; i <= c.expect.size(); ++i)
            if (i == c.expect.size() || c.expect[i] == '/') want.push_back(c.expect.substr(0, i));
        std::sort(made.begin(), made.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(made, want) << c.rel;
    }
}

TEST(FilesFolders, ExistenceAndForceDirectories) {
    testsupport::TempHome home;
    const std::string deep = home.Path() + "/x/y/z/";
    EXPECT_FALSE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(home.Path() + "/x/y/z"));
    EXPECT_FALSE(FileExists(home.Path() + "/x/y"));  // a folder is no file
    EXPECT_TRUE(ForceDirectories(deep));             // already there
    Touch(home.Path() + "/file");
    EXPECT_TRUE(FileExists(home.Path() + "/file"));
    EXPECT_FALSE(DirectoryExists(home.Path() + "/file"));
    EXPECT_FALSE(ForceDirectories(home.Path() + "/file/sub"));  // a file is in the way
    EXPECT_FALSE(ForceDirectories(""));
}

TEST(FilesFolders, RenameNeverReplacesAndDelete) {
    testsupport::TempHome home;
    const std::string a = home.Path() + "/a", b = home.Path() + "/b";
    Touch(a, "A");
    Touch(b, "B");
    EXPECT_FALSE(RenameFile(a, b));
    EXPECT_EQ(testsupport::ReadAll(b), "B");
    EXPECT_TRUE(DeleteFile(b));
    EXPECT_FALSE(DeleteFile(b));
    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_EQ(testsupport::ReadAll(b), "A");
    EXPECT_GT(FileAge(b), 40000.0);  // some day after 1999
    EXPECT_EQ(FileAge(a), -1);
}

TEST(FilesWhole, ReadWriteAppendAndErrors) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/data.bin";
    const std::string bytes("a\0b\r\n\xF1", 6);
    WriteFileBytes(f, bytes);
    EXPECT_EQ(ReadFileBytes(f), bytes);
    AppendFileBytes(f, "zz");
    EXPECT_EQ(ReadFileBytes(f), bytes + "zz");
    WriteFileBytes(f, "new");
    EXPECT_EQ(ReadFileBytes(f), "new");
    AppendFileBytes(home.Path() + "/fresh", "q");
    EXPECT_EQ(ReadFileBytes(home.Path() + "/fresh"), "q");

    const std::string missing = home.Path() + "/none.txt";
    try {
        ReadFileBytes(missing);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    const std::string noFolder = home.Path() + "/nofolder/x.txt";
    try {
        WriteFileBytes(noFolder, "x");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot create file \"" + noFolder + "\". No such file or directory");
    }
    EXPECT_THROW(ReadFileBytes(home.Path()), EFOpenError);  // a folder
    EXPECT_FALSE(FileExists(noFolder));
}

TEST(FilesExclusive, SecondHolderFailsInThisAndAnotherProcess) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/busy.txt";
    EXPECT_FALSE(FileInUse(f));  // missing
    TExclusiveFile none;
    EXPECT_FALSE(none.Open(f, false));
    Touch(f);
    EXPECT_FALSE(FileInUse(f));

    TExclusiveFile first;
    ASSERT_TRUE(first.Open(f, false));
    TExclusiveFile second;
    EXPECT_FALSE(second.Open(f, false));
    EXPECT_TRUE(FileInUse(f));

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TExclusiveFile other;
        _exit(other.Open(f, false) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process opened the held file";

    first.Close();
    EXPECT_FALSE(FileInUse(f));
    EXPECT_TRUE(second.Open(f, false));
    second.Close();

    TExclusiveFile created;
    EXPECT_TRUE(created.Open(home.Path() + "/new.txt", true));
    EXPECT_TRUE(FileExists(home.Path() + "/new.txt"));
}

TEST(FilesExclusive, ReadOnlyFileCountsAsInUse) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/ro.txt";
    Touch(f);
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    EXPECT_TRUE(FileInUse(f));
}

TEST(FilesSpecial, LocalAppDataAndRoot) {
    testsupport::TempHome home;
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, false), home.DataHome());
    EXPECT_EQ(QuillonRoot(), home.Root());

    unsetenv("XDG_DATA_HOME");
    unsetenv("QUILLON_ROOT");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, false), home.Path() + "/.local/share");
    EXPECT_FALSE(DirectoryExists(home.Path() + "/.local/share"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, true), home.Path() + "/.local/share");
    EXPECT_TRUE(DirectoryExists(home.Path() + "/.local/share"));
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, false), home.Path() + "/.local/share");
    EXPECT_EQ(QuillonRoot(), home.Path() + "/.quillon");
    EXPECT_EQ(GetSpecialFolderPath(12345, false), "");
}

TEST(FilesMapDrive, ResolvesEachPartWithoutRegardToCase) {
    testsupport::TempHome home;
    const std::string r = home.Root();
    EXPECT_EQ(MapDrivePath("C:\\Quillon\\Version\\Textos.ini"), r + "/Quillon/Version/Textos.ini");
    fs::create_directories(r + "/quillon/VERSION");
    Touch(r + "/quillon/VERSION/textos.INI");
    EXPECT_EQ(MapDrivePath("C:\\Quillon\\Version\\Textos.ini"), r + "/quillon/VERSION/textos.INI");
    EXPECT_EQ(MapDrivePath("c:\\quillon\\version\\textos.ini"), r + "/quillon/VERSION/textos.INI");
    // Parts below a missing one stay as written.
    EXPECT_EQ(MapDrivePath("C:\\QUILLON\\Pemb\\nm\\wrk\\"), r + "/quillon/Pemb/nm/wrk/");
    // The drive letter goes; dot parts never climb above the root.
    EXPECT_EQ(MapDrivePath("D:\\..\\..\\etc\\passwd"), r + "/etc/passwd");
    EXPECT_EQ(MapDrivePath("C:\\a\\\\.\\b"), r + "/a/b");
    EXPECT_EQ(MapDrivePath("C:\\"), r + "/");
    // Not a drive path: only the delimiters change.
    EXPECT_EQ(MapDrivePath("rel\\x.txt"), "rel/x.txt");
}

TEST(FilesDebugger, NotTracedInTests) { EXPECT_FALSE(DebuggerPresent()); }

}  // namespace

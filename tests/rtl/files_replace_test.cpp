// Replacing a file as a whole: what stays when the write fails, and what the
// new file looks like when it succeeds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

namespace {

using testsupport::Entries;
using testsupport::ReadAll;

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A folder of the test's own, so that its listing shows what a save left.
std::string Folder(const testsupport::TempHome& home) {
    const std::string dir = home.Path() + "/w";
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t m) : FOld(::umask(m)) {}
    ~UmaskScope() { ::umask(FOld); }

private:
    mode_t FOld;
};

// A new file gets the mode of a created file; a replaced one keeps its own;
// through a link the link's target is replaced and the link stays.
TEST(FileReplacement, ModesAndLinks) {
    testsupport::TempHome home;
    UmaskScope mask(022);
    const std::string dir = Folder(home);
    const std::string fresh = dir + "/fresh.txt";
    WriteFileBytes(fresh, "1");
    EXPECT_EQ(ModeOf(fresh) & 07777, 0644u);

    const std::string kept = dir + "/kept.txt";
    WriteFileBytes(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    WriteFileBytes(kept, "new");
    EXPECT_EQ(ReadAll(kept), "new");
    EXPECT_EQ(ModeOf(kept) & 07777, 0640u);

    const std::string link = dir + "/link.txt";
    ASSERT_EQ(::symlink("kept.txt", link.c_str()), 0);
    WriteFileBytes(link, "through the link");
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_EQ(ReadAll(kept), "through the link");
    EXPECT_EQ(ModeOf(kept) & 07777, 0640u);

    EXPECT_EQ(Entries(dir), (std::set<std::string>{"fresh.txt", "kept.txt", "link.txt"}));
}

// A pipe is no file to put aside: it is written to, and stays a pipe.
TEST(FileReplacement, PipeIsWrittenInPlace) {
    testsupport::TempHome home;
    const std::string fifo = home.Path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteFileBytes(fifo, "through");
    char buf[16] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf), "through");
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

// Content written but never committed is dropped, and a commit puts it in
// place in one piece.
TEST(FileReplacement, NothingShowsBeforeTheCommit) {
    testsupport::TempHome home;
    const std::string dir = Folder(home);
    const std::string f = dir + "/f.txt";
    WriteFileBytes(f, "old");
    {
        TFileReplacement r(f);
        r.Write(std::string(200000, 'n'));
        EXPECT_EQ(ReadAll(f), "old");
    }
    EXPECT_EQ(ReadAll(f), "old");
    TFileReplacement r(f);
    r.Write("new");
    r.Write(std::string(100000, 'x'));
    EXPECT_EQ(ReadAll(f), "old");
    r.Commit();
    EXPECT_EQ(ReadAll(f), "new" + std::string(100000, 'x'));
    EXPECT_EQ(Entries(dir), std::set<std::string>{"f.txt"});
    EXPECT_THROW(r.Write("late"), EInOutError);
}

// A write that cannot finish leaves the old file byte for byte and nothing
// beside it: on a full disk, past a file-size limit, and in a process killed
// while it writes.
TEST(FileReplacement, FailedWriteKeepsTheOldFile) {
    testsupport::TempHome home;
    testsupport::SmallDisk disk(home.Path() + "/disk", 256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk for this test: " << disk.Error();
    const std::string f = disk.Dir() + "/plano.txt";
    std::string old;
    for (int i = 0; i < 2000; ++i) old += "VIEJO|" + std::to_string(i) + "\r\n";
    WriteFileBytes(f, old);
    const std::string bigger(300 * 1024, 'N');  // more than the disk holds

    struct Case {
        const char* Name;
        const char* Expected;  // what the save raised, or "killed"
        std::function<std::string()> Save;
    } cases[] = {
        {"full disk", "EInOutError: Stream write error",
         [&] {
             disk.Fill();
             std::string what;
             try {
                 WriteFileBytes(f, "small");
             } catch (const EInOutError& e) {
                 what = e.ClassName() + ": " + e.Message();
             }
             disk.Free();
             return what;
         }},
        {"bigger than the disk", "EInOutError: Stream write error",
         [&] {
             try {
                 WriteFileBytes(f, bigger);
             } catch (const EInOutError& e) {
                 return e.ClassName() + ": " + e.Message();
             }
             return std::string();
         }},
        {"file-size limit", "EInOutError: Stream write error",
         [&] {
             return testsupport::UnderFileSizeLimit(64 * 1024, testsupport::TOverLimit::Refused,
                                                    [&] { WriteFileBytes(f, bigger); })
                 .Report;
         }},
        {"killed while writing", "killed",
         [&] {
             const auto end = testsupport::UnderFileSizeLimit(
                 64 * 1024, testsupport::TOverLimit::Killed, [&] { WriteFileBytes(f, bigger); });
             return end.Killed ? std::string("killed") : end.Report;
         }},
    };
    const std::set<std::string> before = Entries(disk.Dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Save(), c.Expected);
        EXPECT_EQ(ReadAll(f), old);
        EXPECT_EQ(Entries(disk.Dir()), before);
    }
    // With room again the same save goes through.
    WriteFileBytes(f, "NUEVO\r\n");
    EXPECT_EQ(ReadAll(f), "NUEVO\r\n");
    EXPECT_EQ(Entries(disk.Dir()), before);
}

}  // namespace

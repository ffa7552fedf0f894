#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

namespace {

// Each way of opening and writing fails with the run time's own class and text.
TEST(TextFile, FailuresCarryTheRunTimesErrors) {
    testsupport::TempHome home;
    const std::string noFolder = home.Path() + "/nofolder/x.txt";
    struct Case {
        const char* name;
        std::function<void(TTextFile&)> action;
        std::string expected;  // class and message
    };
    const Case cases[] = {
        {"rewrite without its folder",
         [&](TTextFile& f) {
             f.AssignFile(noFolder);
             f.Rewrite();
         },
         "EFCreateError: Cannot create file \"" + noFolder + "\". No such file or directory"},
        {"append without its folder",
         [&](TTextFile& f) {
             f.AssignFile(noFolder);
             f.Append();
         },
         "EFCreateError: Cannot create file \"" + noFolder + "\". No such file or directory"},
        {"append to a folder",
         [&](TTextFile& f) {
             f.AssignFile(home.Path());
             f.Append();
         },
         "EFOpenError: Cannot open file \"" + home.Path() + "\". Is a directory"},
        {"write before opening", [](TTextFile& f) { f.WriteLn("x"); },
         "EInOutError: File not open"},
        {"close before opening", [](TTextFile& f) { f.CloseFile(); }, "EInOutError: File not open"},
        {"close twice",
         [&](TTextFile& f) {
             f.AssignFile(home.Path() + "/a.txt");
             f.Rewrite();
             f.CloseFile();
             f.CloseFile();
         },
         "EInOutError: File not open"},
        // As root too: the device refuses every byte.
        {"write to a full device",
         [](TTextFile& f) {
             f.AssignFile("/dev/full");
             f.Rewrite();
             f.WriteLn("x");
             f.CloseFile();
         },
         "EInOutError: Cannot write file \"/dev/full\". No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTextFile f;
        try {
            c.action(f);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName() + ": " + e.Message(), c.expected);
        }
        EXPECT_FALSE(f.IsOpen());
    }
}

TEST(TextFile, LinesEndInCrLfInTheChosenEncoding) {
    testsupport::TempHome home;
    const std::string name = home.Path() + "/t.txt";
    {
        TTextFile f(TTextEncoding::ANSI);
        f.AssignFile(name);
        f.Rewrite();
        f.WriteLn("CUENTAÑ");
        f.WriteLn("");
        f.CloseFile();
    }
    EXPECT_EQ(ReadFileBytes(name), "CUENTA\xD1\r\n\r\n");
    {
        TTextFile f;
        f.AssignFile(name);
        f.Append();
        f.WriteLn("año");
        f.CloseFile();
    }
    EXPECT_EQ(ReadFileBytes(name), "CUENTA\xD1\r\n\r\naño\r\n");
    TTextFile f;
    f.AssignFile(name);
    f.Rewrite();
    f.CloseFile();
    EXPECT_EQ(ReadFileBytes(name), "");
}

// A file that meets the file-size limit keeps every line written before.
TEST(TextFile, LinesWrittenBeforeAFailureStay) {
    testsupport::TempHome home;
    const std::string name = home.Path() + "/limit.txt";
    const std::string line(98, 'x');  // 100 bytes with its CR LF
    const testsupport::TChildEnd end =
        testsupport::UnderFileSizeLimit(250, testsupport::TOverLimit::Refused, [&] {
            TTextFile f;
            f.AssignFile(name);
            f.Rewrite();
            for (int i = 0; i < 2; ++i) {
                f.WriteLn(line);
                f.Flush();
            }
            try {
                for (int i = 0; i < 2000; ++i) f.WriteLn(line);
            } catch (...) {
                if (f.IsOpen()) f.CloseFile();
                throw;
            }
            f.CloseFile();
        });
    EXPECT_EQ(end.Report.rfind("EInOutError: Cannot write file \"" + name + "\". ", 0), 0u)
        << end.Report;
    const std::string bytes = ReadFileBytes(name);
    EXPECT_EQ(bytes.substr(0, 200), line + "\r\n" + line + "\r\n");
}

}  // namespace

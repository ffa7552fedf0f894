#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "rtl/Files.h"
#include "support/TempHome.h"

namespace {

using testsupport::EnvGuard;

TEST(FilesShell, RecorderReceivesEveryField) {
    std::vector<TShellCall> calls;
    TShellHandler old = SetShellHandler([&](const TShellCall& c) {
        calls.push_back(c);
        return intptr_t{42};
    });
    EXPECT_EQ(ShellExecute(7, "", "/tmp/x.log", "", "", SW_SHOWNORMAL), 42);
    EXPECT_EQ(ShellExecute(7, "open", "notepad.exe", "/tmp/x.ERR", "/tmp", 3), 42);
    SetShellHandler(old);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ParentWindow, 7);
    EXPECT_EQ(calls[0].File, "/tmp/x.log");
    EXPECT_EQ(calls[0].ShowCmd, SW_SHOWNORMAL);
    EXPECT_EQ(calls[1].Verb, "open");
    EXPECT_EQ(calls[1].File, "notepad.exe");
    EXPECT_EQ(calls[1].Parameters, "/tmp/x.ERR");
    EXPECT_EQ(calls[1].Directory, "/tmp");
    EXPECT_EQ(calls[1].ShowCmd, 3);
}

// A stand-in opener on PATH records its arguments, one per line.
struct FakeOpener {
    testsupport::TempHome home;
    EnvGuard path{"PATH"}, display{"DISPLAY"}, wayland{"WAYLAND_DISPLAY"},
        platform{"QT_QPA_PLATFORM"};
    std::string out = home.Path() + "/args.txt";

    FakeOpener() {
        const std::string bin = home.Path() + "/bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/xdg-open")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out
            << ".part\"\nmv \"" << out << ".part\" \"" << out << "\"\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
    }
    // The opener runs on its own; wait until it has written.
    std::string Args() {
        for (int i = 0; i < 500 && !FileExists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testsupport::ReadAll(out);
    }
};

TEST(FilesShell, DefaultHandlerRunsOpenerWithoutShell) {
    FakeOpener f;
    setenv("DISPLAY", ":0", 1);
    const std::string name = f.home.Path() + "/a b; touch " + f.home.Path() + "/pwned $(id).log";
    EXPECT_GT(ShellExecute(0, "", name, "", "", SW_SHOWNORMAL), 32);
    EXPECT_EQ(f.Args(), name + "\n");
    EXPECT_FALSE(FileExists(f.home.Path() + "/pwned"));
}

TEST(FilesShell, DefaultHandlerOpensNotepadParameterAndGuardsOptions) {
    FakeOpener f;
    setenv("DISPLAY", ":0", 1);
    EXPECT_GT(ShellExecute(0, "", "notepad.exe", "-x.ERR", "", SW_SHOWNORMAL), 32);
    EXPECT_EQ(f.Args(), "./-x.ERR\n");
}

// One answer for the shell service, the Qt display and the host program: the
// toolkit's platform alone (offscreen) is a display too.
TEST(FilesShell, OneAnswerToWhetherADisplayIsPresent) {
    struct Caso {
        const char *Display, *Wayland, *Platform;
        bool Present;
    };
    const Caso casos[] = {
        {nullptr, nullptr, nullptr, false},    {"", "", "", false},
        {":0", nullptr, nullptr, true},        {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "offscreen", true},
    };
    for (const Caso& c : casos) {
        FakeOpener f;
        SCOPED_TRACE(std::string(c.Display ? c.Display : "-") + " " +
                     (c.Wayland ? c.Wayland : "-") + " " + (c.Platform ? c.Platform : "-"));
        const std::pair<const char*, const char*> variables[] = {{"DISPLAY", c.Display},
                                                                 {"WAYLAND_DISPLAY", c.Wayland},
                                                                 {"QT_QPA_PLATFORM", c.Platform}};
        for (const auto& [nombre, valor] : variables) {
            if (valor) setenv(nombre, valor, 1);
            else unsetenv(nombre);
        }
        EXPECT_EQ(DisplayPresent(), c.Present);
        const std::string archivo = f.home.Path() + "/x.log";
        EXPECT_EQ(ShellExecute(0, "", archivo, "", "", SW_SHOWNORMAL) > 32, c.Present);
        if (c.Present) {
            EXPECT_EQ(f.Args(), archivo + "\n");
        }
    }
}

TEST(FilesShell, DefaultHandlerDoesNothingWithoutDisplay) {
    FakeOpener f;
    unsetenv("DISPLAY");
    EXPECT_LE(ShellExecute(0, "", f.home.Path() + "/x.log", "", "", SW_SHOWNORMAL), 32);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(FileExists(f.out));
}

}  // namespace

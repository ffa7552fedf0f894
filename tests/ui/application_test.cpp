#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/UiTestFixture.h"

using ApplicationTest = UiTest;

TEST_F(ApplicationTest, PostedWorkRunsOnTheUiThreadInPostingOrder) {
    const std::thread::id ui = std::this_thread::get_id();
    ASSERT_TRUE(Application().IsMainThread());
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            Application().PostWork([&, i] {
                order.push_back(i);
                ranOn.push_back(std::this_thread::get_id());
            });
        // A pass asked for off the UI thread does nothing.
        Application().ProcessMessages();
    });
    poster.join();
    EXPECT_TRUE(order.empty());
    Application().ProcessMessages();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(ranOn[i], ui);
    }
}

TEST_F(ApplicationTest, WorkPostedDuringAPassWaitsForTheNextPass) {
    int runs = 0;
    Application().PostWork([&] {
        ++runs;
        Application().PostWork([&] { ++runs; });
    });
    Application().ProcessMessages();
    EXPECT_EQ(runs, 1);
    Application().ProcessMessages();
    EXPECT_EQ(runs, 2);
}

TEST_F(ApplicationTest, RunUntilWaitsForWorkFromAnotherThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Application().PostWork([&] { done = true; });
    });
    EXPECT_TRUE(Application().RunUntil([&] { return done.load(); }, 10000));
    worker.join();
}

TEST_F(ApplicationTest, RunUntilGivesUpAfterItsTimeout) {
    EXPECT_FALSE(Application().RunUntil([] { return false; }, 30));
}

TEST_F(ApplicationTest, FailingWorkGoesToOnExceptionAndTheRestStillRuns) {
    RecordExceptions();
    bool after = false;
    Application().PostWork([] { throw EConvertError("'x' is not a valid integer value"); });
    Application().PostWork([] { throw std::runtime_error("plain failure"); });
    Application().PostWork([] { throw EAbort("silent"); });
    Application().PostWork([&] { after = true; });
    Application().ProcessMessages();
    EXPECT_TRUE(after);
    EXPECT_EQ(Failures,
              (std::vector<std::string>{"'x' is not a valid integer value", "plain failure"}));
    EXPECT_EQ(FailureSenders[0], &Application());
}

TEST_F(ApplicationTest, WithoutAHandlerTheErrorBoxShowsTheMessage) {
    Application().SetTitle("Anfitrión");
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"No ha seleccionado registros para Procesar",
         "No ha seleccionado registros para Procesar."},
        {"Fecha no Válida.", "Fecha no Válida."},
        {"Error (interno)", "Error (interno)"},
        {"¿Seguro?", "¿Seguro?."},
        {"Año", "Año."},
        {"", ""},
    };
    for (const Case& c : cases) {
        Dialogs().ClearShown();
        Application().PostWork([&] { throw Exception(c.message); });
        Application().ProcessMessages();
        ASSERT_EQ(Dialogs().ShownCount(), 1u) << c.message;
        TDialogRecord box = Dialogs().Last();
        EXPECT_EQ(box.Kind, dkMessageBox);
        EXPECT_EQ(box.Text, c.shown);
        EXPECT_EQ(box.Caption, "Anfitrión");
        EXPECT_EQ(box.Icon, diError);
        EXPECT_EQ(box.Buttons, mbOK);
    }
}

TEST_F(ApplicationTest, HandleExceptionOutsideACatchDoesNothing) {
    RecordExceptions();
    Application().HandleException(nullptr);
    EXPECT_TRUE(Failures.empty());
}

TEST_F(ApplicationTest, TheApplicationWindowCarriesTheTitle) {
    Application().SetTitle("Quillon Nómina");
    HWND h = Application().Handle();
    EXPECT_NE(h, 0);
    EXPECT_EQ(Application().Handle(), h);
    EXPECT_EQ(GetClassName(h), "TApplication");
    EXPECT_EQ(GetWindowText(h), "Quillon Nómina");
    Application().SetTitle("Otro");
    EXPECT_EQ(GetWindowText(h), "Otro");
    EXPECT_EQ(FindWindow("TApplication", "otro"), h);
}

TEST_F(ApplicationTest, TheTagCarriesTheHostsValue) {
    intptr_t old = Application().Tag();
    Application().SetTag(220);
    EXPECT_EQ(Application().Tag(), 220);
    Application().SetTag(old);
}

TEST(ApplicationDeathTest, TerminateEndsRunUntil) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Application().SetMainThread();
            Application().PostWork([] { Application().Terminate(); });
            bool finished = Application().RunUntil([] { return false; });
            std::exit(!finished && Application().Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, SleepUnderTheManualClockMovesTheClock) {
    int64_t before = MessageClockNow();
    Sleep(666);
    Sleep(666);
    EXPECT_EQ(MessageClockNow() - before, 1332);
    EXPECT_EQ(GetTickCount(), static_cast<uint32_t>(MessageClockNow()));
}

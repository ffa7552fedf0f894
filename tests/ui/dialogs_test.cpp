#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/UiTestFixture.h"

using DialogsTest = UiTest;

TEST_F(DialogsTest, MessageBoxesAreRecordedAndAnsweredInScriptOrder) {
    Dialogs().Push(TDialogAnswer::Button(IDNO));
    Dialogs().Push(TDialogAnswer::Button(IDOK));
    EXPECT_EQ(Dialogs().Pending(), 2u);
    EXPECT_EQ(
        MessageBox(0, "¿Desea continuar?", "PLANO CONTABLE CALDER", MB_YESNO | MB_ICONQUESTION),
        IDNO);
    EXPECT_EQ(Application().MessageBox(
                  "Proceso terminado Exitosamente\rTiempo de Ejecución: 0D:0H:0M:5S.",
                  "PLANO CONTABLE CALDER", MB_OK | MB_ICONINFORMATION),
              IDOK);
    EXPECT_EQ(Dialogs().Pending(), 0u);

    std::vector<TDialogRecord> shown = Dialogs().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Kind, dkMessageBox);
    EXPECT_EQ(shown[0].Caption, "PLANO CONTABLE CALDER");
    EXPECT_EQ(shown[0].Text, "¿Desea continuar?");
    EXPECT_EQ(shown[0].Icon, diQuestion);
    EXPECT_EQ(shown[0].Buttons, mbYesNo);
    EXPECT_EQ(shown[0].Result, IDNO);
    EXPECT_TRUE(shown[0].Scripted);
    EXPECT_EQ(shown[1].Text, "Proceso terminado Exitosamente\rTiempo de Ejecución: 0D:0H:0M:5S.");
    EXPECT_EQ(shown[1].Icon, diInformation);
    EXPECT_EQ(shown[1].Buttons, mbOK);
}

TEST_F(DialogsTest, UnansweredBoxesTakeTheirDefaultButton) {
    struct Case {
        unsigned flags;
        int result;
        TDialogIcon icon;
    };
    const Case cases[] = {
        {MB_OK, IDOK, diNone},
        {MB_OK | MB_ICONERROR, IDOK, diError},
        {MB_OKCANCEL | MB_ICONWARNING, IDOK, diWarning},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, diNone},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, diNone},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY, diNone},  // no third button: the first
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, diNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBox(0, "x", "y", c.flags), c.result) << c.flags;
        EXPECT_EQ(Dialogs().Last().Icon, c.icon) << c.flags;
        EXPECT_FALSE(Dialogs().Last().Scripted);
    }
}

TEST_F(DialogsTest, MessageDialogsAndShowMessage) {
    Application().SetTitle("Quillon");
    struct Case {
        TMsgDlgType type;
        const char* caption;
        TDialogIcon icon;
    };
    const Case cases[] = {
        {mtWarning, "Warning", diWarning},
        {mtError, "Error", diError},
        {mtInformation, "Information", diInformation},
        {mtConfirmation, "Confirm", diQuestion},
        {mtCustom, "Quillon", diNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageDlg("texto", c.type, mbOKCancel, 0), mrOk);
        EXPECT_EQ(Dialogs().Last().Kind, dkMessageDlg);
        EXPECT_EQ(Dialogs().Last().Caption, c.caption);
        EXPECT_EQ(Dialogs().Last().Icon, c.icon);
        EXPECT_EQ(Dialogs().Last().Buttons, mbOKCancel);
    }
    EXPECT_EQ(MessageDlg("x", mtConfirmation, mbYesNoCancel, 0), mrYes);
    EXPECT_EQ(MessageDlg("x", mtConfirmation, mbNo | mbCancel, 0), mrNo);
    Dialogs().Push(TDialogAnswer::Button(mrCancel));
    EXPECT_EQ(MessageDlg("x", mtConfirmation, mbYesNoCancel, 0), mrCancel);

    ShowMessage("Error al llamar la función remota '&Ping'");
    TDialogRecord shown = Dialogs().Last();
    EXPECT_EQ(shown.Kind, dkShowMessage);
    EXPECT_EQ(shown.Caption, "Quillon");
    EXPECT_EQ(shown.Text, "Error al llamar la función remota '&Ping'");
    EXPECT_EQ(shown.Icon, diNone);
}

TEST_F(DialogsTest, InputBoxAndInputQuery) {
    EXPECT_EQ(InputBox("Threads", "Num.Threads", "1"), "1") << "unanswered: cancelled";
    TDialogRecord shown = Dialogs().Last();
    EXPECT_EQ(shown.Kind, dkInputQuery);
    EXPECT_EQ(shown.Caption, "Threads");
    EXPECT_EQ(shown.Text, "Num.Threads");
    EXPECT_EQ(shown.Value, "1");

    Dialogs().Push(TDialogAnswer::Confirm("4"));
    EXPECT_EQ(InputBox("Threads", "Num.Threads", "1"), "4");
    Dialogs().Push(TDialogAnswer::Cancel());
    std::string value = "7";
    EXPECT_FALSE(InputQuery("Threads", "Num.Threads", value));
    EXPECT_EQ(value, "7");
    Dialogs().Push(TDialogAnswer::Confirm(""));
    EXPECT_TRUE(InputQuery("Threads", "Num.Threads", value));
    EXPECT_EQ(value, "");
}

TEST_F(DialogsTest, SaveDialogPlacesTheChosenName) {
    TSaveDialog dialog(nullptr);
    dialog.SetFilter("Archivo Texto (*.txt)|*.txt");
    dialog.SetInitialDir("/tmp/wrk");
    dialog.SetFileName("N-20260305-220");

    // Unanswered: cancelled, the proposed name stays.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "N-20260305-220");
    TDialogRecord shown = Dialogs().Last();
    EXPECT_EQ(shown.Kind, dkSaveDialog);
    EXPECT_EQ(shown.Caption, "Save As");
    EXPECT_EQ(shown.Filter, "Archivo Texto (*.txt)|*.txt");
    EXPECT_EQ(shown.InitialDir, "/tmp/wrk");
    EXPECT_EQ(shown.Value, "N-20260305-220");

    struct Case {
        std::string defaultExt;
        std::string answer;
        std::string fileName;
    };
    const Case cases[] = {
        {"", "", "/tmp/wrk/N-20260305-220"},  // the proposed name, accepted
        {"", "otro", "/tmp/wrk/otro"},
        {"", "/var/x/plano.txt", "/var/x/plano.txt"},  // a folder of its own
        {"txt", "plano", "/tmp/wrk/plano.txt"},
        {".txt", "plano.dat", "/tmp/wrk/plano.dat"},
    };
    for (const Case& c : cases) {
        dialog.SetFileName("N-20260305-220");
        dialog.SetDefaultExt(c.defaultExt);
        Dialogs().Push(TDialogAnswer::Confirm(c.answer));
        EXPECT_TRUE(dialog.Execute()) << c.answer;
        EXPECT_EQ(dialog.FileName(), c.fileName) << c.answer;
    }

    dialog.SetFileName("");
    Dialogs().Push(TDialogAnswer::Confirm(""));
    EXPECT_FALSE(dialog.Execute()) << "nothing to save under";
}

TEST_F(DialogsTest, TheHandlerAnswersWhatTheScriptDoesNot) {
    std::vector<std::string> asked;
    Dialogs().SetHandler([&](const TDialogRecord& d, TDialogAnswer& a) {
        asked.push_back(d.Text);
        if (d.Kind != dkMessageBox) return false;
        a.Result = IDCANCEL;
        return true;
    });
    Dialogs().Push(TDialogAnswer::Button(IDOK));
    EXPECT_EQ(MessageBox(0, "uno", "", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBox(0, "dos", "", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(InputBox("c", "tres", "d"), "d");
    EXPECT_EQ(asked, (std::vector<std::string>{"dos", "tres"}));
    EXPECT_TRUE(Dialogs().Shown()[1].Scripted);
    EXPECT_FALSE(Dialogs().Shown()[2].Scripted);
}

TEST_F(DialogsTest, ADialogOpenedWhileAnotherIsShownComesAfterIt) {
    bool ranWhileShown = false;
    Application().PostWork([&] { ranWhileShown = true; });
    Dialogs().Push(TDialogAnswer{IDOK, {}, [&](TCustomForm* form) {
                                     EXPECT_EQ(form, nullptr);
                                     Application().ProcessMessages();
                                     ShowMessage("dentro");
                                 }});
    EXPECT_EQ(MessageBox(0, "fuera", "", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(ranWhileShown);
    std::vector<TDialogRecord> shown = Dialogs().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "fuera");
    EXPECT_EQ(shown[0].Result, IDOK);
    EXPECT_EQ(shown[1].Text, "dentro");
}

#pragma once
// The dialogs service: message boxes, message dialogs, ShowMessage, the save
// dialog, the input box and modal forms. Nothing is drawn: each dialog is
// recorded as it is shown (kind, caption, text, icon and buttons) and
// answered by the next entry of a script, else by the installed handler (the
// stand-in host answers from its command line), else by the dialog's default
// (the default button of a box, Cancel for the save dialog, the input box and
// a modal form).
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "classes/Classes.h"
#include "ui/Controls.h"

class TCustomForm;

// Message box flags and answers, with the platform's values.
inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_OKCANCEL = 0x00000001;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr unsigned MB_YESNOCANCEL = 0x00000003;
inline constexpr unsigned MB_YESNO = 0x00000004;
inline constexpr unsigned MB_RETRYCANCEL = 0x00000005;
inline constexpr unsigned MB_TYPEMASK = 0x0000000F;
inline constexpr unsigned MB_ICONHAND = 0x00000010;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x00000020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x00000040;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x00000000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x00000100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x00000200;
inline constexpr unsigned MB_DEFMASK = 0x00000F00;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// A set of buttons, one bit each.
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYes = 1u << 0;
inline constexpr TMsgDlgButtons mbNo = 1u << 1;
inline constexpr TMsgDlgButtons mbOK = 1u << 2;
inline constexpr TMsgDlgButtons mbCancel = 1u << 3;
inline constexpr TMsgDlgButtons mbAbort = 1u << 4;
inline constexpr TMsgDlgButtons mbRetry = 1u << 5;
inline constexpr TMsgDlgButtons mbIgnore = 1u << 6;
inline constexpr TMsgDlgButtons mbAll = 1u << 7;
inline constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
inline constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
inline constexpr TMsgDlgButtons mbHelp = 1u << 10;
inline constexpr TMsgDlgButtons mbClose = 1u << 11;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

enum TDialogKind {
    dkMessageBox,
    dkMessageDlg,
    dkShowMessage,
    dkSaveDialog,
    dkInputQuery,
    dkModalForm
};
enum TDialogIcon { diNone, diError, diQuestion, diWarning, diInformation };

// One dialog as it was shown, and how it was answered.
struct TDialogRecord {
    TDialogKind Kind = dkMessageBox;
    std::string Caption;  // the title bar
    std::string Text;     // the message; the prompt; a modal form's class name
    TDialogIcon Icon = diNone;
    unsigned Flags = 0;          // a message box's flags as given
    TMsgDlgButtons Buttons = 0;  // the buttons offered (message boxes translated: MB_OK is mbOK)
    std::string Filter;          // save dialog
    std::string InitialDir;      // save dialog
    std::string DefaultExt;      // save dialog
    std::string Value;           // the proposed file name; the input box's default
    int Result = 0;  // ID* of a box, mr* of a message dialog or form; 1/0 confirmed/cancelled
    std::string ResultText;  // the file name chosen; the text entered
    bool Scripted = false;   // answered by the script or the handler, not by default
};

// An answer to the next dialog.
struct TDialogAnswer {
    // ID* for a message box; mr* for a message dialog or a modal form; for
    // the save dialog and the input box nonzero confirms.
    int Result = 0;
    // The file name of a save dialog (empty: the proposed one); the text of an input box.
    std::string Text;
    // Runs while the dialog is shown, on the user-interface thread, with the
    // modal form (nullptr for the other dialogs): it may click the form's
    // buttons or run passes of the message loop.
    std::function<void(TCustomForm* Form)> Action;

    static TDialogAnswer Button(int Result) { return TDialogAnswer{Result, {}, {}}; }
    static TDialogAnswer Confirm(std::string Text = {}) {
        return TDialogAnswer{1, std::move(Text), {}};
    }
    static TDialogAnswer Cancel() { return TDialogAnswer{0, {}, {}}; }
    static TDialogAnswer Form(std::function<void(TCustomForm*)> Action, int Result = 0) {
        return TDialogAnswer{Result, {}, std::move(Action)};
    }
};

class TDialogService {
public:
    // Answers a dialog that the script does not: true when it answered.
    using THandler = std::function<bool(const TDialogRecord& Dialog, TDialogAnswer& Answer)>;

    static TDialogService& Instance();

    // The script: answers taken in order, one per dialog.
    void Push(TDialogAnswer Answer);
    size_t Pending() const;
    void ClearScript();
    THandler SetHandler(THandler Handler);

    // What was shown, oldest first, with the answers.
    std::vector<TDialogRecord> Shown() const;
    size_t ShownCount() const;
    // The last dialog shown; raises EListError when none was.
    TDialogRecord Last() const;
    void ClearShown();
    // Script, records and handler all cleared.
    void Reset();

    // Shows one dialog: records it, takes its answer, runs the answer's
    // action and fills in Result and ResultText of the record.
    TDialogAnswer Show(TDialogRecord Record, TCustomForm* Form = nullptr);

private:
    mutable std::mutex FLock;
    std::vector<TDialogAnswer> FScript;
    size_t FNext = 0;
    std::vector<TDialogRecord> FShown;
    THandler FHandler;
};

inline TDialogService& Dialogs() { return TDialogService::Instance(); }

// The platform's message box: Type holds the buttons, the icon and the
// default button; the result is the ID* of the button chosen.
int MessageBox(HWND hWnd, const std::string& Text, const std::string& Caption, unsigned Type);
// A message dialog: caption "Warning", "Error", "Information", "Confirm", or
// the application's title for mtCustom; the result is the mr* of the button.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
// The message with an OK button, under the application's title.
void ShowMessage(const std::string& Msg);
// The text entered, or ADefault when cancelled.
std::string InputBox(const std::string& ACaption, const std::string& APrompt,
                     const std::string& ADefault);
// True when confirmed; Value then holds the text entered (it goes in as the default).
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value);

// The save-file dialog. Execute answers true when the user confirmed a file
// name; FileName then holds it: a name without a folder is put in
// InitialDir (when set), and DefaultExt (without its dot) is added to a name
// without an extension.
class TSaveDialog : public TComponent {
public:
    explicit TSaveDialog(TComponent* AOwner) : TComponent(AOwner) {}
    std::string ClassName() const override { return "TSaveDialog"; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }
    virtual bool Execute();

private:
    std::string FFilter;
    int FFilterIndex = 1;
    std::string FInitialDir;
    std::string FFileName;
    std::string FDefaultExt;
    std::string FTitle;
};

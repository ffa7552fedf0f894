#include "ui/Dialogs.h"

#include "rtl/Files.h"
#include "rtl/Text.h"
#include "ui/Display.h"
#include "ui/Forms.h"

namespace {

// The buttons of a message box, in the order they stand.
std::vector<int> BoxButtons(unsigned Flags) {
    switch (Flags & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

TMsgDlgButtons BoxButtonSet(unsigned Flags) {
    TMsgDlgButtons set = 0;
    for (int id : BoxButtons(Flags)) {
        switch (id) {
            case IDOK: set |= mbOK; break;
            case IDCANCEL: set |= mbCancel; break;
            case IDABORT: set |= mbAbort; break;
            case IDRETRY: set |= mbRetry; break;
            case IDIGNORE: set |= mbIgnore; break;
            case IDYES: set |= mbYes; break;
            case IDNO: set |= mbNo; break;
        }
    }
    return set;
}

TDialogIcon BoxIcon(unsigned Flags) {
    switch (Flags & MB_ICONMASK) {
        case MB_ICONHAND: return diError;
        case MB_ICONQUESTION: return diQuestion;
        case MB_ICONEXCLAMATION: return diWarning;
        case MB_ICONASTERISK: return diInformation;
        default: return diNone;
    }
}

// The modal result of each button of a message dialog, in bit order.
const TModalResult kButtonResults[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                       mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrHelp,  mrClose};

// What a dialog answers when nobody answers it.
TDialogAnswer DefaultAnswer(const TDialogRecord& Dialog) {
    switch (Dialog.Kind) {
        case dkMessageBox: {
            std::vector<int> buttons = BoxButtons(Dialog.Flags);
            size_t index = (Dialog.Flags & MB_DEFMASK) >> 8;
            return TDialogAnswer::Button(buttons[index < buttons.size() ? index : 0]);
        }
        case dkMessageDlg: {
            if (Dialog.Buttons & mbOK) return TDialogAnswer::Button(mrOk);
            if (Dialog.Buttons & mbYes) return TDialogAnswer::Button(mrYes);
            if (Dialog.Buttons & mbRetry) return TDialogAnswer::Button(mrRetry);
            for (unsigned bit = 0; bit < 12; ++bit)
                if (Dialog.Buttons & (1u << bit)) return TDialogAnswer::Button(kButtonResults[bit]);
            return TDialogAnswer::Button(mrOk);
        }
        case dkShowMessage: return TDialogAnswer::Button(mrOk);
        case dkModalForm: return TDialogAnswer::Button(mrCancel);
        default: return TDialogAnswer::Cancel();
    }
}

}  // namespace

TDialogService& TDialogService::Instance() {
    static TDialogService* service = new TDialogService();
    return *service;
}

void TDialogService::Push(TDialogAnswer Answer) {
    std::lock_guard<std::mutex> lock(FLock);
    FScript.push_back(std::move(Answer));
}

size_t TDialogService::Pending() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FScript.size() - FNext;
}

void TDialogService::ClearScript() {
    std::lock_guard<std::mutex> lock(FLock);
    FScript.clear();
    FNext = 0;
}

TDialogService::THandler TDialogService::SetHandler(THandler Handler) {
    std::lock_guard<std::mutex> lock(FLock);
    std::swap(FHandler, Handler);
    return Handler;
}

std::vector<TDialogRecord> TDialogService::Shown() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FShown;
}

size_t TDialogService::ShownCount() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FShown.size();
}

TDialogRecord TDialogService::Last() const {
    std::lock_guard<std::mutex> lock(FLock);
    if (FShown.empty()) ListIndexError(-1);
    return FShown.back();
}

void TDialogService::ClearShown() {
    std::lock_guard<std::mutex> lock(FLock);
    FShown.clear();
}

void TDialogService::Reset() {
    std::lock_guard<std::mutex> lock(FLock);
    FScript.clear();
    FNext = 0;
    FShown.clear();
    FHandler = nullptr;
}

TDialogAnswer TDialogService::Show(TDialogRecord Record, TCustomForm* Form) {
    TDialogAnswer answer;
    bool answered = false;
    THandler handler;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FNext < FScript.size()) {
            answer = FScript[FNext++];
            answered = true;
        } else {
            handler = FHandler;
        }
    }
    if (!answered && handler) answered = handler(Record, answer);
    // Neither the script nor the handler: a person answers on the display.
    TDisplay* display = answered ? nullptr : CurrentDisplay();
    if (!answered && !display) answer = DefaultAnswer(Record);
    Record.Scripted = answered;

    // Recorded before the action runs, so that dialogs it opens come after it.
    size_t index;
    {
        std::lock_guard<std::mutex> lock(FLock);
        index = FShown.size();
        FShown.push_back(Record);
    }
    if (display && !display->ShowDialog(Record, answer, Form)) answer = DefaultAnswer(Record);
    if (answer.Action) answer.Action(Form);
    if (Record.Kind == dkModalForm && Form) {
        // The form's own buttons and handlers decide first.
        if (Form->ModalResult() != mrNone) answer.Result = Form->ModalResult();
        else if (answer.Result == mrNone) answer.Result = mrCancel;
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Reset() during the action leaves nothing to fill in.
        if (index < FShown.size()) {
            FShown[index].Result = answer.Result;
            FShown[index].ResultText = answer.Text;
        }
    }
    return answer;
}

int MessageBox(HWND hWnd, const std::string& Text, const std::string& Caption, unsigned Type) {
    TDialogRecord record;
    record.Kind = dkMessageBox;
    record.Caption = Caption;
    record.Text = Text;
    record.Icon = BoxIcon(Type);
    record.Flags = Type;
    record.Buttons = BoxButtonSet(Type);
    return Dialogs().Show(record).Result;
}

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
    static const TDialogIcon icons[] = {diWarning, diError, diInformation, diQuestion, diNone};
    if (DlgType < mtWarning || DlgType > mtCustom) DlgType = mtCustom;
    TDialogRecord record;
    record.Kind = dkMessageDlg;
    record.Caption = DlgType == mtCustom ? Application().Title() : captions[DlgType];
    record.Text = Msg;
    record.Icon = icons[DlgType];
    record.Buttons = Buttons;
    return Dialogs().Show(record).Result;
}

void ShowMessage(const std::string& Msg) {
    TDialogRecord record;
    record.Kind = dkShowMessage;
    record.Caption = Application().Title();
    record.Text = Msg;
    record.Buttons = mbOK;
    Dialogs().Show(record);
}

bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) {
    TDialogRecord record;
    record.Kind = dkInputQuery;
    record.Caption = ACaption;
    record.Text = APrompt;
    record.Value = Value;
    record.Buttons = mbOKCancel;
    TDialogAnswer answer = Dialogs().Show(record);
    if (answer.Result == 0) return false;
    Value = answer.Text;
    return true;
}

std::string InputBox(const std::string& ACaption, const std::string& APrompt,
                     const std::string& ADefault) {
    std::string value = ADefault;
    return InputQuery(ACaption, APrompt, value) ? value : ADefault;
}

bool TSaveDialog::Execute() {
    TDialogRecord record;
    record.Kind = dkSaveDialog;
    record.Caption = FTitle.empty() ? "Save As" : FTitle;
    record.Filter = FFilter;
    record.InitialDir = FInitialDir;
    record.DefaultExt = FDefaultExt;
    record.Value = FFileName;
    TDialogAnswer answer = Dialogs().Show(record);
    if (answer.Result == 0) return false;
    std::string name = answer.Text.empty() ? FFileName : answer.Text;
    // Saving needs a name; with none there is nothing to confirm.
    if (Trim(name).empty()) return false;
    if (ExtractFilePath(name).empty() && !FInitialDir.empty())
        name = IncludeTrailingPathDelimiter(FInitialDir) + name;
    if (!FDefaultExt.empty() && ExtractFileExt(name).empty()) {
        std::string ext = FDefaultExt[0] == '.' ? FDefaultExt.substr(1) : FDefaultExt;
        if (!ext.empty()) name += "." + ext;
    }
    FFileName = name;
    return true;
}

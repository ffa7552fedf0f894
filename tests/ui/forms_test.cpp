#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/UiTestFixture.h"

namespace {

// A window of this program with a creation handler that wants its
// reference set already, as the plug-in's windows do.
class TFrmPrueba : public TForm {
public:
    explicit TFrmPrueba(TComponent* AOwner) : TForm(AOwner) {
        SetCaption("Generador de Formatos de Fecha");
        BitBtnOk = new TBitBtn(this);
        BitBtnOk->SetParent(this);
        BitBtnOk->SetKind(bkOK);
        EdtSeparador = new TEdit(this);
        EdtSeparador->SetParent(this);
        OnCreate = [this](TComponent*) {
            Events.push_back("create");
            ReferenceSetAtCreate = Instance == this;
        };
        OnShow = [this](TComponent*) { Events.push_back("show"); };
        OnClose = [this](TComponent*, TCloseAction& Action) {
            Events.push_back("close");
            Action = CloseAction;
        };
        OnDestroy = [this](TComponent*) { Events.push_back("destroy"); };
        BitBtnOk->OnClick = [this](TComponent*) { Events.push_back("ok " + EdtSeparador->Text()); };
    }
    std::string ClassName() const override { return "TFrmPrueba"; }

    static inline TFrmPrueba* Instance = nullptr;
    static inline std::vector<std::string> Events;
    static inline bool ReferenceSetAtCreate = false;
    TCloseAction CloseAction = caHide;
    TBitBtn* BitBtnOk;
    TEdit* EdtSeparador;
};

class FormsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TFrmPrueba::Events.clear();
        TFrmPrueba::Instance = nullptr;
        TFrmPrueba::ReferenceSetAtCreate = false;
    }
};

}  // namespace

TEST_F(FormsTest, CreateFormStoresTheReferenceBeforeTheCreationHandlerRuns) {
    Application().CreateForm(TFrmPrueba::Instance);
    ASSERT_NE(TFrmPrueba::Instance, nullptr);
    EXPECT_TRUE(TFrmPrueba::ReferenceSetAtCreate);
    EXPECT_EQ(TFrmPrueba::Instance->Owner(), &Application());
    EXPECT_FALSE(TFrmPrueba::Instance->Visible()) << "forms start hidden";
    TFrmPrueba::Instance->AfterConstruction();  // once only
    delete TFrmPrueba::Instance;
    EXPECT_EQ(TFrmPrueba::Events, (std::vector<std::string>{"create", "destroy"}));
}

TEST_F(FormsTest, ShowModalIsAnsweredByTheScriptActingOnTheForm) {
    TFrmPrueba* form = NewForm<TFrmPrueba>(nullptr);
    Dialogs().Push(TDialogAnswer::Form([](TCustomForm* f) {
        auto* frm = static_cast<TFrmPrueba*>(f);
        EXPECT_TRUE(frm->Visible());
        EXPECT_TRUE(frm->Modal());
        frm->EdtSeparador->TypeText("-");
        frm->BitBtnOk->Click();
    }));
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(TFrmPrueba::Events, (std::vector<std::string>{"create", "show", "ok -", "close"}));

    TDialogRecord shown = Dialogs().Last();
    EXPECT_EQ(shown.Kind, dkModalForm);
    EXPECT_EQ(shown.Caption, "Generador de Formatos de Fecha");
    EXPECT_EQ(shown.Text, "TFrmPrueba");
    EXPECT_EQ(shown.Result, mrOk);
    EXPECT_TRUE(shown.Scripted);
    delete form;
}

TEST_F(FormsTest, ShowModalResults) {
    TFrmPrueba* form = NewForm<TFrmPrueba>(nullptr);
    // A plain answer, a Close() from the action, and no answer at all.
    Dialogs().Push(TDialogAnswer::Button(mrYes));
    EXPECT_EQ(form->ShowModal(), mrYes);
    Dialogs().Push(TDialogAnswer::Form([](TCustomForm* f) { f->Close(); }, mrOk));
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(Dialogs().Last().Scripted);

    form->Show();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    delete form;
}

TEST_F(FormsTest, CloseFollowsTheCloseAction) {
    TFrmPrueba* form = NewForm<TFrmPrueba>(nullptr);
    HWND handle = form->Handle();
    form->Show();
    form->CloseAction = caNone;
    form->Close();
    EXPECT_TRUE(form->Visible());
    form->CloseAction = caHide;
    form->Close();
    EXPECT_FALSE(form->Visible());

    form->Show();
    form->CloseAction = caFree;
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(IsWindow(handle)) << "freed only by the message loop";
    Application().ProcessMessages();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(TFrmPrueba::Events.back(), "destroy");
}

TEST_F(FormsTest, WindowHandlesAndTheTopLevelWindowQuery) {
    auto* form = NewForm<TFrmPrueba>(nullptr);
    EXPECT_FALSE(form->HandleAllocated());
    HWND h = form->Handle();
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_EQ(form->Handle(), h);
    EXPECT_EQ(FindControl(h), form);
    EXPECT_EQ(GetClassName(h), "TFrmPrueba");
    EXPECT_EQ(FindWindow("TFrmPrueba", "Generador de Formatos de Fecha"), h);
    EXPECT_EQ(FindWindow("tfrmprueba", "GENERADOR DE FORMATOS DE FECHA"), h);
    EXPECT_EQ(FindWindow("TFrmPrueba"), h);
    EXPECT_EQ(FindWindow("TFrmPrueba", "Otro"), 0);
    form->SetCaption("Otro");
    EXPECT_EQ(FindWindow("TFrmPrueba", "Otro"), h);

    // A child window is not top-level.
    HWND edit = form->EdtSeparador->Handle();
    EXPECT_EQ(GetParent(edit), h);
    EXPECT_EQ(FindWindow("TEdit"), 0);

    // Embedded by handle into the host's frame: no longer top-level.
    HWND frame = CreateForeignWindow("THostFrame", "Quillon");
    EXPECT_EQ(SetParent(h, frame), 0);
    EXPECT_EQ(form->ParentWindow(), frame);
    EXPECT_EQ(GetParent(h), frame);
    EXPECT_EQ(FindWindow("TFrmPrueba"), 0);

    EXPECT_FALSE(IsWindowVisible(h));
    form->Show();
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindowVisible(edit));

    delete form;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(FindControl(h), nullptr);
    EXPECT_FALSE(DestroyForeignWindow(h));
    EXPECT_TRUE(DestroyForeignWindow(frame));
}

TEST_F(FormsTest, TheDevelopmentEnvironmentWindowsAreFoundByClassAndTitle) {
    EXPECT_EQ(FindWindow("TAppBuilder"), 0);
    HWND builder = CreateForeignWindow("TAppBuilder", "Proyecto1");
    EXPECT_EQ(FindWindow("TAppBuilder"), builder);
    EXPECT_EQ(FindWindow("TPropertyInspector", "Object Inspector"), 0);
    HWND inspector = CreateForeignWindow("TPropertyInspector", "Object Inspector");
    EXPECT_EQ(FindWindow("TPropertyInspector", "Object Inspector"), inspector);
    EXPECT_EQ(FindWindow("TPropertyInspector", "Object"), 0);
    DestroyForeignWindow(builder);
    DestroyForeignWindow(inspector);
    EXPECT_EQ(FindWindow("TAppBuilder"), 0);
}

TEST_F(FormsTest, ADockedFormFillsItsSiteAndOutlivesIt) {
    auto* host = new TForm(nullptr);
    host->SetBounds(0, 0, 800, 600);
    auto* site = new TPanel(host);
    site->SetParent(host);
    site->SetBounds(0, 0, 641, 155);
    TForm* progress = NewForm<TForm>(nullptr);
    progress->SetBounds(0, 0, 300, 100);

    site->SetDockSite(true);
    progress->SetDragKind(dkDock);
    EXPECT_TRUE(progress->ManualDock(site));
    EXPECT_EQ(progress->HostDockSite(), site);
    EXPECT_EQ(progress->Width(), 300) << "docked without alignment";
    progress->SetAlign(alClient);
    progress->Show();  // aligned once it shows
    EXPECT_EQ(progress->Width(), 641);
    EXPECT_EQ(progress->Height(), 155);
    EXPECT_FALSE(progress->Showing()) << "its host is hidden";
    host->Show();
    EXPECT_TRUE(progress->Showing());

    // Its owner frees it, not the site.
    delete host;
    EXPECT_EQ(progress->Parent(), nullptr);
    EXPECT_FALSE(progress->Visible());
    delete progress;
}

TEST_F(FormsTest, AFailingCreationHandlerFailsTheCreation) {
    auto make = [] {
        auto* form = new TForm(nullptr);
        form->OnCreate = [](TComponent*) {
            throw EConvertError("'31/13/2026' is not a valid date");
        };
        try {
            form->AfterConstruction();
        } catch (...) {
            delete form;
            throw;
        }
        return form;
    };
    EXPECT_THROW(make(), EConvertError);
}

TEST_F(FormsTest, AFailingDestroyHandlerIsReportedNotThrown) {
    RecordExceptions();
    auto* form = new TForm(nullptr);
    form->OnDestroy = [](TComponent*) { throw Exception("al liberar"); };
    delete form;
    EXPECT_EQ(Failures, std::vector<std::string>{"al liberar"});
}

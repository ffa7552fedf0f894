#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Gauges.h"
#include "ui/StdCtrls.h"
#include "ui/UiTestFixture.h"

using ControlsTest = UiTest;

// The platform clicks a check box and a radio group also when code changes
// their state; windows rely on it (their handlers store the new state).
TEST_F(ControlsTest, CheckBoxClicksWhenItsStateChangesFromCodeOrTheUser) {
    TCheckBox box(nullptr);
    std::vector<bool> seen;
    box.OnClick = [&](TComponent* Sender) {
        seen.push_back(static_cast<TCheckBox*>(Sender)->Checked());
    };
    box.SetChecked(true);  // code: clicks, and the handler already sees the new state
    box.SetChecked(true);  // no change: no click
    box.Toggle();          // the user
    box.SetState(cbGrayed);
    box.Toggle();  // grayed becomes checked
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false, true}));
}

TEST_F(ControlsTest, RadioGroupClicksWhenTheSelectionMovesToAnItem) {
    TRadioGroup group(nullptr);
    for (const char* item : {"AMD", "ADM", "DMA", "DAM", "MDA", "MAD"}) group.Items().Add(item);
    group.SetItemIndex(2);  // before the handler is bound: as a window's layout sets it
    std::vector<int> clicks;
    group.OnClick = [&](TComponent* Sender) {
        clicks.push_back(static_cast<TRadioGroup*>(Sender)->ItemIndex());
    };

    struct Step {
        int set;
        int index;
        bool clicks;
    };
    const Step steps[] = {
        {5, 5, true},                    // code moves it
        {5, 5, false},                   // same item
        {-1, -1, false},                 // no item selected: no click
        {-7, -1, false},                 // below -1 counts as -1
        {0, 0, true},    {99, 5, true},  // beyond the items: the last
    };
    for (const Step& s : steps) {
        size_t before = clicks.size();
        group.SetItemIndex(s.set);
        EXPECT_EQ(group.ItemIndex(), s.index) << s.set;
        EXPECT_EQ(clicks.size() - before, s.clicks ? 1u : 0u) << s.set;
        if (s.clicks) {
            EXPECT_EQ(clicks.back(), s.index);
        }
    }
    group.ClickItem(1);
    EXPECT_EQ(clicks.back(), 1);

    // Fewer items move the selection back.
    group.SetItemIndex(5);
    group.Items().Delete(5);
    group.Items().Delete(4);
    EXPECT_EQ(group.ItemIndex(), 3);
    group.Items().Clear();
    EXPECT_EQ(group.ItemIndex(), -1);
}

TEST_F(ControlsTest, EditChangesAndMaxLengthLimitsTypingOnly) {
    TEdit edit(nullptr);
    edit.SetMaxLength(1);
    std::vector<std::string> changes;
    edit.OnChange = [&](TComponent* Sender) {
        changes.push_back(static_cast<TEdit*>(Sender)->Text());
    };
    edit.SetText("/");
    edit.SetText("/");    // unchanged: no event
    edit.TypeText("ñ-");  // typing is cut to one character, not one byte
    edit.SetText("--");   // code is not limited
    edit.SetMaxLength(5);
    edit.TypeText("abcdefg");
    EXPECT_EQ(changes, (std::vector<std::string>{"/", "ñ", "--", "abcde"}));
    EXPECT_EQ(edit.Caption(), "abcde");
}

TEST_F(ControlsTest, AParentFreesItsChildrenAndAFreedChildLeavesItsParent) {
    auto* form = new TForm(nullptr);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    auto* edit = new TEdit(nullptr);  // no owner: only its parent frees it
    edit->SetParent(panel);
    ASSERT_EQ(panel->ControlCount(), 2);
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_TRUE(form->ContainsControl(label));

    delete label;
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(form->ComponentCount(), 1);

    edit->SetParent(nullptr);
    EXPECT_EQ(panel->ControlCount(), 0);
    edit->SetParent(panel);
    delete form;  // frees panel and edit (ASan reports a leak or double free otherwise)
}

TEST_F(ControlsTest, AControlCannotBeItsOwnAncestor) {
    TPanel outer(nullptr);
    auto* inner = new TPanel(nullptr);
    inner->SetParent(&outer);
    EXPECT_THROW(outer.SetParent(inner), EInvalidOperation);
    EXPECT_THROW(outer.SetParent(&outer), EInvalidOperation);
    EXPECT_EQ(outer.Parent(), nullptr);
}

TEST_F(ControlsTest, AlignedChildrenShareTheClientArea) {
    TPanel parent(nullptr);
    parent.SetBounds(0, 0, 640, 480);
    auto* top = new TPanel(nullptr);
    top->SetHeight(40);
    top->SetAlign(alTop);
    top->SetParent(&parent);
    auto* bottom = new TPanel(nullptr);
    bottom->SetHeight(30);
    bottom->SetAlign(alBottom);
    bottom->SetParent(&parent);
    auto* left = new TPanel(nullptr);
    left->SetWidth(100);
    left->SetAlign(alLeft);
    left->SetParent(&parent);
    auto* client = new TPanel(nullptr);
    client->SetParent(&parent);
    client->SetAlign(alClient);

    auto bounds = [](TControl* c) {
        return std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()};
    };
    EXPECT_EQ(bounds(top), (std::vector<int>{0, 0, 640, 40}));
    EXPECT_EQ(bounds(bottom), (std::vector<int>{0, 450, 640, 30}));
    EXPECT_EQ(bounds(left), (std::vector<int>{0, 40, 100, 410}));
    EXPECT_EQ(bounds(client), (std::vector<int>{100, 40, 540, 410}));

    // The parent grows: the layout follows; a hidden child gives its room back.
    parent.SetBounds(0, 0, 800, 600);
    EXPECT_EQ(bounds(client), (std::vector<int>{100, 40, 700, 530}));
    top->Hide();
    EXPECT_EQ(bounds(client), (std::vector<int>{100, 0, 700, 570}));
}

TEST_F(ControlsTest, PageControlShowsItsActivePageOnly) {
    TPageControl pages(nullptr);
    auto* registros = new TTabSheet(nullptr);
    registros->SetCaption("Empleados a Procesar");
    registros->SetPageControl(&pages);
    auto* progreso = new TTabSheet(nullptr);
    progreso->SetCaption("Estadísticas del Proceso");
    progreso->SetPageControl(&pages);
    ASSERT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(progreso->Parent(), &pages);
    EXPECT_EQ(progreso->PageIndex(), 1);

    pages.SetActivePage(registros);
    EXPECT_TRUE(registros->Visible());
    EXPECT_FALSE(progreso->Visible());

    // A hidden tab's page can still be shown.
    progreso->SetTabVisible(false);
    EXPECT_EQ(progreso->TabIndex(), -1);
    pages.SetActivePage(progreso);
    EXPECT_EQ(pages.ActivePage(), progreso);
    EXPECT_TRUE(progreso->Visible());
    EXPECT_FALSE(registros->Visible());
    EXPECT_EQ(pages.ActivePageIndex(), 1);

    // A page of another control is ignored.
    TPageControl other(nullptr);
    TTabSheet stranger(nullptr);
    stranger.SetPageControl(&other);
    pages.SetActivePage(&stranger);
    EXPECT_EQ(pages.ActivePage(), progreso);

    pages.SetActivePageIndex(7);
    EXPECT_EQ(pages.ActivePage(), nullptr);
    EXPECT_THROW(pages.Pages(2), EListError);
}

TEST_F(ControlsTest, FreeingTheActivePageActivatesTheNextVisibleTab) {
    TPageControl pages(nullptr);
    TTabSheet* sheets[3];
    for (auto& s : sheets) {
        s = new TTabSheet(nullptr);
        s->SetPageControl(&pages);
    }
    sheets[1]->SetTabVisible(false);
    pages.SetActivePage(sheets[0]);
    delete sheets[0];
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.ActivePage(), sheets[2]);
    EXPECT_TRUE(sheets[2]->Visible());
}

TEST_F(ControlsTest, GaugeKeepsProgressWithinItsBounds) {
    TGauge gauge(nullptr);
    gauge.SetMaxValue(0);  // a run's gauge before it knows its count
    gauge.SetProgress(5);
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_EQ(gauge.PercentDone(), 0);

    gauge.SetMaxValue(250);
    gauge.SetProgress(83);
    EXPECT_EQ(gauge.PercentDone(), 33);  // truncated
    gauge.SetProgress(900);
    EXPECT_EQ(gauge.Progress(), 250);
    gauge.SetMaxValue(100);
    EXPECT_EQ(gauge.Progress(), 100);
    gauge.SetProgress(-4);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.AddProgress(2147483647);
    EXPECT_EQ(gauge.Progress(), 100);

    try {
        gauge.SetMaxValue(-1);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Value must be between 1 and 2147483647");
    }
    try {
        gauge.SetMinValue(101);
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Value must be between -2147483647 and 99");
    }
    gauge.SetForeColor(RGB(255, 127, 0));
    EXPECT_EQ(gauge.ForeColor(), 0x007FFF);
}

TEST_F(ControlsTest, ButtonsSetTheirFormsModalResultBeforeTheirHandler) {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* ok = new TBitBtn(&form);
    ok->SetParent(panel);
    ok->SetKind(bkOK);
    EXPECT_EQ(ok->Caption(), "OK");
    EXPECT_TRUE(ok->Default());
    TModalResult seen = -1;
    ok->OnClick = [&](TComponent*) { seen = form.ModalResult(); };
    ok->Click();
    EXPECT_EQ(seen, mrOk);

    auto* plain = new TButton(&form);
    plain->SetParent(&form);
    plain->Click();
    EXPECT_EQ(form.ModalResult(), mrNone);

    auto* cancel = new TBitBtn(&form);
    cancel->SetKind(bkCancel);
    EXPECT_EQ(cancel->ModalResult(), mrCancel);
    EXPECT_TRUE(cancel->Cancel());
    cancel->SetCaption("Cancelar");
    EXPECT_EQ(cancel->Caption(), "Cancelar");
}

TEST_F(ControlsTest, ACloseButtonClosesItsFormWithoutItsHandler) {
    TForm form(nullptr);
    form.Show();
    auto* close = new TBitBtn(&form);
    close->SetParent(&form);
    close->SetKind(bkClose);
    bool clicked = false;
    close->OnClick = [&](TComponent*) { clicked = true; };
    close->Click();
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(clicked);
}

// The date-format generator: the pattern, the window and its settings file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "classes/Classes.h"
#include "plugin/UFmtFech.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/FormatSettings.h"
#include "support/TempHome.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

namespace {

TEST(FormatoFecha, ArmarFormatoCases) {
    struct Caso {
        bool Dia, Mes, Ano;
        std::string Orden, Primero, Segundo;
        std::string Formato;
    } casos[] = {
        {true, true, true, "DMA", "/", "/", "d\"/\"m\"/\"yy"},
        {false, true, true, "AMD", "-", "/", "yy\"-\"m"},     // the second separator is not used
        {false, true, false, "DMA", "/", "/", "m"},           // one part: no separator
        {true, true, true, "DMA", "", "-", "d\"\"m\"-\"yy"},  // "Ninguno": an empty quoted text
        {false, false, false, "DMA", "/", "/", ""},
        {true, true, true, "dMa", "/", "/", "m"},        // only capitals count
        {true, true, true, "AD", ".", ".", "yy\".\"d"},  // a short order
        {true, true, true, "MXD", "/", "/", "m\"/\"d"},
    };
    for (const Caso& c : casos) {
        TFormatoFecha f;
        f.ImprimirDia = c.Dia;
        f.ImprimirMes = c.Mes;
        f.ImprimirAno = c.Ano;
        f.Orden = c.Orden;
        f.FormatoDia = "d";
        f.FormatoMes = "m";
        f.FormatoAno = "yy";
        f.PrimerSeparador = c.Primero;
        f.SegundoSeparador = c.Segundo;
        f.Formato = "sin armar";
        f.ArmarFormato();
        EXPECT_EQ(f.Formato, "sin armar") << "builds only when allowed";
        f.SePuedeArmar = true;
        f.ArmarFormato();
        EXPECT_EQ(f.Formato, c.Formato) << c.Orden;
        f.ArmarFormato();  // a second build starts the separators again
        EXPECT_EQ(f.Formato, c.Formato) << c.Orden;
    }
}

class FrmFmtFechaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dialogs().Reset();
        FForm.reset(NewForm<TFrmFmtFecha>(nullptr));
    }
    void TearDown() override {
        FForm.reset();
        Dialogs().Reset();
    }

    // Shows the window modally; Accion acts on it while it is shown.
    TModalResult Mostrar(std::function<void(TFrmFmtFecha&)> Accion) {
        Dialogs().Push(TDialogAnswer::Form([this, Accion](TCustomForm*) { Accion(*FForm); }));
        return FForm->ShowModal();
    }

    std::string Hoy(const std::string& Patron) { return FormatDateTime(Patron, Date()); }

    testsupport::TempHome FHome;
    TFormatSettingsScope FConfig{TFormatSettings::Invariant()};
    std::unique_ptr<TFrmFmtFecha> FForm;
};

TEST_F(FrmFmtFechaTest, LayoutAndLifeOfTheSettings) {
    EXPECT_EQ(FForm->Caption(), "Generador de Formatos de Fecha");
    EXPECT_FALSE(FForm->Visible());
    EXPECT_EQ(FForm->RadGrpOrden->ItemIndex(), -1);
    EXPECT_EQ(FForm->EdtPrimerSeparador->MaxLength(), 5);
    ASSERT_NE(gFormatoFecha, nullptr);
    FForm.reset();
    EXPECT_EQ(gFormatoFecha, nullptr);
}

TEST_F(FrmFmtFechaTest, DefaultsWithoutSettingsFile) {
    Mostrar([&](TFrmFmtFecha& f) {
        EXPECT_EQ(gFormatoFecha->Formato, "d\"/\"m\"/\"yy");
        EXPECT_EQ(f.EdtEjemplo->Text(), Hoy("d\"/\"m\"/\"yy"));
        EXPECT_TRUE(f.ChkBoxDia->Checked() && f.ChkBoxMes->Checked() && f.ChkBoxYear->Checked());
        EXPECT_EQ(f.RadGrpOrden->ItemIndex(), 0);
        EXPECT_EQ(f.RadGrpDias->ItemIndex(), 0);
        EXPECT_EQ(f.RadGrpMeses->ItemIndex(), 0);
        EXPECT_EQ(f.RadGrpAno->ItemIndex(), 0);
        EXPECT_EQ(f.RadGrpPrimerSeparador->ItemIndex(), 1);
        EXPECT_FALSE(f.EdtPrimerSeparador->Enabled());
    });
    // Nothing was written: the window was cancelled.
    EXPECT_FALSE(FileExists(ArchivoTextos()));
}

TEST_F(FrmFmtFechaTest, OkWritesTheKeysAndCancelDiscards) {
    EXPECT_EQ(Mostrar([](TFrmFmtFecha& f) {
                  f.RadGrpOrden->ClickItem(4);            // AMD
                  f.ChkBoxDia->Toggle();                  // day not printed
                  f.RadGrpAno->ClickItem(1);              // yyyy
                  f.RadGrpMeses->ClickItem(3);            // mmmm
                  f.RadGrpPrimerSeparador->ClickItem(3);  // Otro
                  EXPECT_TRUE(f.EdtPrimerSeparador->Enabled());
                  f.EdtPrimerSeparador->TypeText(" de la ");  // at most 5 characters: " de l"
                  f.BitBtnOk->Click();
              }),
              mrOk);
    const TIniFile ini(ArchivoTextos());
    const char* s = "FormatoFechaServidor";
    EXPECT_EQ(ini.ReadString(s, "ImprimirDia", "?"), "0");
    EXPECT_EQ(ini.ReadString(s, "ImprimirMes", "?"), "1");
    EXPECT_EQ(ini.ReadString(s, "ImprimirAno", "?"), "1");
    EXPECT_EQ(ini.ReadString(s, "Orden", "?"), "AMD");
    EXPECT_EQ(ini.ReadString(s, "FormatoDia", "?"), "d");
    EXPECT_EQ(ini.ReadString(s, "FormatoMes", "?"), "mmmm");
    EXPECT_EQ(ini.ReadString(s, "FormatoAno", "?"), "yyyy");
    EXPECT_EQ(ini.ReadString(s, "PrimerSeparador", "?"), "de l");  // the file trims values
    EXPECT_EQ(ini.ReadString(s, "SegundoSeparador", "?"), "/");
    EXPECT_EQ(ini.ReadString(s, "Formato", "?"), "yyyy\" de l\"mmmm");

    // Shown again, the settings come back from the file; Cancel keeps them.
    Mostrar([](TFrmFmtFecha& f) {
        EXPECT_FALSE(f.ChkBoxDia->Checked());
        EXPECT_EQ(f.RadGrpOrden->ItemIndex(), 4);
        EXPECT_EQ(f.RadGrpPrimerSeparador->ItemIndex(), 3);
        EXPECT_EQ(f.EdtPrimerSeparador->Text(), "de l");
        f.RadGrpOrden->ClickItem(0);
        f.BitBtnCancel->Click();
    });
    EXPECT_EQ(TIniFile(ArchivoTextos()).ReadString(s, "Orden", "?"), "AMD");
}

TEST_F(FrmFmtFechaTest, SeparatorGroupsAndTheSecondEdit) {
    Mostrar([&](TFrmFmtFecha& f) {
        f.RadGrpSegundoSeparador->ClickItem(3);
        const std::string ejemplo = f.EdtEjemplo->Text();
        f.EdtSegundoSeparador->TypeText("x");
        // The pattern changes, the example waits for another control.
        EXPECT_EQ(gFormatoFecha->Formato, "d\"/\"m\"x\"yy");
        EXPECT_EQ(f.EdtEjemplo->Text(), ejemplo);
        f.RadGrpDias->ClickItem(1);
        EXPECT_EQ(f.EdtEjemplo->Text(), Hoy("dd\"/\"m\"x\"yy"));
        // Leaving "Otro" empties and closes the edit.
        f.RadGrpSegundoSeparador->ClickItem(2);
        EXPECT_EQ(f.EdtSegundoSeparador->Text(), "");
        EXPECT_FALSE(f.EdtSegundoSeparador->Enabled());
        EXPECT_EQ(f.EdtSegundoSeparador->Color(), clBtnFace);
        EXPECT_EQ(gFormatoFecha->Formato, "dd\"/\"m\"-\"yy");
        f.RadGrpPrimerSeparador->ClickItem(0);
        EXPECT_EQ(gFormatoFecha->Formato, "dd\"\"m\"-\"yy");
        f.ChkBoxDia->Toggle();
        f.ChkBoxMes->Toggle();
        f.ChkBoxYear->Toggle();
        EXPECT_EQ(gFormatoFecha->Formato, "");
        EXPECT_EQ(f.EdtEjemplo->Text(), DateToStr(Date()));
    });
}

TEST_F(FrmFmtFechaTest, SettingsAsStoredByHand) {
    TIniFile ini(ArchivoTextos());
    ForceDirectories(ExtractFilePath(ArchivoTextos()));
    const char* s = "FormatoFechaServidor";
    ini.WriteString(s, "ImprimirDia", "abc");  // not a number: the default
    ini.WriteString(s, "ImprimirMes", "7");    // not 0: true
    ini.WriteString(s, "ImprimirAno", "0");
    ini.WriteString(s, "Orden", "mda");
    ini.WriteString(s, "FormatoDia", "dddd");
    ini.WriteString(s, "FormatoMes", "mmm");
    ini.WriteString(s, "PrimerSeparador", ".");
    Mostrar([&](TFrmFmtFecha& f) {
        EXPECT_TRUE(f.ChkBoxDia->Checked());
        EXPECT_TRUE(f.ChkBoxMes->Checked());
        EXPECT_FALSE(f.ChkBoxYear->Checked());
        // The lower-case order is shown selected and stored back in capitals.
        EXPECT_EQ(f.RadGrpOrden->ItemIndex(), 2);
        EXPECT_EQ(gFormatoFecha->Orden, "MDA");
        EXPECT_EQ(f.RadGrpDias->ItemIndex(), 3);
        EXPECT_EQ(f.RadGrpMeses->ItemIndex(), 2);
        EXPECT_EQ(f.RadGrpPrimerSeparador->ItemIndex(), 3);
        EXPECT_EQ(f.EdtPrimerSeparador->Text(), ".");
        EXPECT_EQ(gFormatoFecha->Formato, "mmm\".\"dddd");
        EXPECT_EQ(f.EdtEjemplo->Text(), Hoy("mmm\".\"dddd"));
    });
}

}  // namespace

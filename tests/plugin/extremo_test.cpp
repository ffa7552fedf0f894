// One run as the host drives it: load, list a demo voucher, Accept, the file
// that the server composed, unload; and the local composer's text against
// the server's for the same entries.
#include <gtest/gtest.h>

#include <string>

#include "framework/uTmqProcesoClient.h"
#include "plugin_fixture.h"
#include "rtl/Files.h"
#include "rtl/WideStrings.h"
#include "ui/Controls.h"

namespace {

using pruebasplugin::PluginTest;

class ExtremoTest : public PluginTest {
protected:
    // Accept with the save dialog answered by a name of the test's folder.
    void Aceptar(const std::string& Nombre) {
        Dialogs().Push(TDialogAnswer::Confirm(Ruta(Nombre)));
        FrmTolvex->BitBtnAcepta->Click();
    }

    static int Lineas(const std::string& Texto) {
        int n = 0;
        for (size_t p = Texto.find("\r\n"); p != std::string::npos; p = Texto.find("\r\n", p + 2))
            ++n;
        return n;
    }
};

TEST_F(ExtremoTest, RunSavesTheServersFile) {
    const HWND h = Cargar();
    ASSERT_TRUE(IsWindow(h));
    // The host's frame holds the window by its handle and sizes it.
    const HWND marco = CreateForeignWindow("TFrmPrincipalQuillon", "Quillon");
    SetParent(h, marco);
    EXPECT_EQ(GetParent(h), marco);
    UnicodeStr ancho = UnicodeStrFromUtf8("1024"), alto = UnicodeStrFromUtf8("700");
    CambiarTamanoW(ancho, alto);
    UnicodeStrRelease(ancho);
    UnicodeStrRelease(alto);
    EXPECT_EQ(FrmTolvex->Width(), 1024);
    Consultar(EncodeDate(2026, 1, 30));  // a voucher of company 220
    const int registros = DtmTolvex->QryTolvex->RecordCount();
    ASSERT_GT(registros, 0);
    Aceptar("plano");

    const auto shown = Dialogs().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Kind, dkSaveDialog);
    EXPECT_EQ(shown[0].Filter, "Archivo Texto (*.txt)|*.txt");
    EXPECT_EQ(shown[0].Value, "N-" + FormatDateTime("yyyymmdd", Date()) + "-220");
    EXPECT_EQ(shown[1].Kind, dkMessageBox);
    EXPECT_EQ(shown[1].Caption, "PLANO CONTABLE CALDER");
    EXPECT_EQ(shown[1].Icon, diInformation);
    EXPECT_EQ(shown[1].Text.rfind("Proceso terminado Exitosamente\rTiempo de Ejecución: ", 0), 0u)
        << shown[1].Text;

    const std::string texto = testsupport::ReadAll(Ruta("plano.txt"));
    EXPECT_EQ(Lineas(texto), registros);
    EXPECT_EQ(texto.substr(0, 14), "50|30/01/2026|");
    EXPECT_EQ(FrmTolvex->PgeProceso->ActivePage(), FrmTolvex->TbsRegistros);
    EXPECT_FALSE(FrmTolvex->TbsProgreso->TabVisible());
    EXPECT_FALSE(FrmTolvex->BitBtnErrores->Enabled());
    EXPECT_TRUE(FrmTolvex->BitBtnAcepta->Enabled());
    EXPECT_TRUE(FrmTolvex->XYDBQbe1->Enabled());

    XOpUnLoadDll();
    EXPECT_FALSE(IsWindow(h));
    DestroyForeignWindow(marco);
}

TEST_F(ExtremoTest, LocalComposerWritesWhatTheServerReturns) {
    Cargar();
    struct Caso {
        int16_t Empresa;
        TDateTime Fecha;
        int Orden, Ano, Mes, Dia;
        const char* Sep;
    } casos[] = {
        {22002, EncodeDate(2026, 1, 31), 0, 0, 0, 0, ""},  // the defaults of Accept
        {220, EncodeDate(2026, 2, 27), 1, 2, 3, 2, "-"},
        {22026, EncodeDate(2026, 1, 29), 5, 4, 4, 1, ""},  // holds an entry without account
        {22001, EncodeDate(2026, 3, 28), 6, 4, 2, 2, "."},
        {900, EncodeDate(2026, 1, 27), 3, 4, 1, 1, "/"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Empresa);
        ElegirEmpresa(c.Empresa);
        Consultar(c.Fecha);
        ASSERT_GT(DtmTolvex->QryTolvex->RecordCount(), 0);
        if (c.Orden) {
            FrmTolvex->RadioGroup1->ClickItem(c.Orden - 1);
            FrmTolvex->RadioGroup2->ClickItem(c.Ano == 2 ? 0 : 1);
            FrmTolvex->RadioGroup3->ClickItem(c.Mes - 1);
            FrmTolvex->RadioGroup4->ClickItem(c.Dia - 1);
        }
        FrmTolvex->EdiSepar->SetText(c.Sep);
        Dialogs().ClearShown();
        const std::string nombre = "servidor" + std::to_string(c.Empresa);
        Aceptar(nombre);
        const std::string delServidor = testsupport::ReadAll(Ruta(nombre + ".txt"));

        FrmTolvex->SvdGrabar->SetFileName(Ruta("local" + std::to_string(c.Empresa)));
        DtmTolvex->procesar();
        const std::string local =
            testsupport::ReadAll(Ruta("local" + std::to_string(c.Empresa) + ".txt"));
        if (c.Empresa == 900) {
            // Only empty lines: the run saves nothing, the composer writes them.
            EXPECT_FALSE(FileExists(Ruta(nombre + ".txt")));
            std::string vacias;
            for (int i = 0; i < DtmTolvex->QryTolvex->RecordCount(); ++i) vacias += "\r\n";
            EXPECT_EQ(local, vacias);
        } else {
            EXPECT_FALSE(delServidor.empty());
            EXPECT_EQ(local, delServidor);
        }
    }
}

}  // namespace

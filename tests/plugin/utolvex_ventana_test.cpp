// The main window: creation, the query by date, the date layout, Accept and
// the completion of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/uTmqParametros.h"
#include "framework/uTmqProcesoClient.h"
#include "plugin_fixture.h"
#include "rtl/Files.h"
#include "variant/Variant.h"

namespace {

using pruebasplugin::PluginTest;

const TDateTime kVoucher220 = EncodeDate(2026, 1, 30);

class VentanaTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        Cargar();
    }
    static std::string Hoy() { return FormatDateTime("dd/mm/yyyy", Date()); }
};

TEST_F(VentanaTest, StateAfterCreation) {
    TFrmTolvex& f = *FrmTolvex;
    EXPECT_EQ(f.Caption(),
              "GESTIÓN ADMÓN. DE REC. HUMANOS - Nómina - Archivo Plano Contable Calder");
    EXPECT_EQ(f.NotasQuillon->TituloForma(), "PLANO CONTABLE CALDER");
    EXPECT_EQ(f.DCOMCnction->ServerGUID(), "{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}");
    EXPECT_EQ(f.DCOMCnction->ServerName(), "XTolvex.XTolvexDmr");
    EXPECT_EQ(gStNombProg, "XTolvex");
    EXPECT_EQ(f.EdtFecComp->Text(), Hoy());
    EXPECT_EQ(f.XyFecComp->Fecha(), Hoy());
    EXPECT_EQ(f.PgeProceso->ActivePage(), f.TbsRegistros);
    EXPECT_FALSE(f.TbsProgreso->TabVisible());
    EXPECT_FALSE(f.BitBtnErrores->Enabled());
    EXPECT_TRUE(f.XYDBQbe1->Enabled());
    EXPECT_TRUE(f.XYDBQbe1->SQLUpperCase());
    EXPECT_EQ(f.XYDBQbe1->ExcluirCampos().IndexOf("NRO_DOCU"), 0);
    EXPECT_EQ(f.DtsFrm->DataSet(), DtmTolvex->QryTolvex);
    EXPECT_EQ(f.SvdGrabar->Filter(), "Archivo Texto (*.txt)|*.txt");
    EXPECT_EQ(f.EdiSepar->Text(), "/");
    EXPECT_EQ(f.gMqProceso->NumeroHilos(), 1);
    // The groups show their preselected items, the variables stay unchosen.
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(f.RadioGroup2->ItemIndex(), 1);
    EXPECT_EQ(f.RadioGroup3->ItemIndex(), 0);
    EXPECT_EQ(f.RadioGroup4->ItemIndex(), 0);
    EXPECT_EQ(gInFormat + gInForAno + gInForMes + gInForDia, 0);
}

// A public operation of the window without arguments or result that leaves
// the window's state and the run's variables as they are.
static_assert(std::is_same_v<decltype(&TFrmTolvex::CerrarVariables), void (TFrmTolvex::*)()>);

TEST_F(VentanaTest, CodiUsuaAndCerrarVariablesTakeNoPartInTheRun) {
    TFrmTolvex& f = *FrmTolvex;
    EXPECT_EQ(f.CodiUsua(), gStCodiUsua);
    f.RadioGroup1->ClickItem(0);
    f.EdiSepar->SetText("-");
    const int32_t formato = gInFormat;
    f.CerrarVariables();
    EXPECT_EQ(gInFormat, formato);
    EXPECT_EQ(f.EdiSepar->Text(), "-");
    EXPECT_EQ(f.PgeProceso->ActivePage(), f.TbsRegistros);
}

TEST_F(VentanaTest, LayoutGroupsSetTheVariables) {
    struct Caso {
        TRadioGroup* Grupo;
        int Item;
        const int32_t* Variable;
        int32_t Valor;
    } casos[] = {
        {FrmTolvex->RadioGroup1, 5, &gInFormat, 6}, {FrmTolvex->RadioGroup1, 0, &gInFormat, 1},
        {FrmTolvex->RadioGroup2, 0, &gInForAno, 2}, {FrmTolvex->RadioGroup2, 1, &gInForAno, 4},
        {FrmTolvex->RadioGroup3, 3, &gInForMes, 4}, {FrmTolvex->RadioGroup3, 1, &gInForMes, 2},
        {FrmTolvex->RadioGroup4, 1, &gInForDia, 2}, {FrmTolvex->RadioGroup4, 0, &gInForDia, 1},
    };
    for (const Caso& c : casos) {
        c.Grupo->ClickItem(c.Item);
        EXPECT_EQ(*c.Variable, c.Valor) << c.Grupo->Name() << " " << c.Item;
    }
}

TEST_F(VentanaTest, DatePicker) {
    TFrmTolvex& f = *FrmTolvex;
    Dialogs().Push(TDialogAnswer::Confirm("15/03/2026"));
    f.XyFecComp->Click();
    EXPECT_EQ(f.EdtFecComp->Text(), "15/03/2026");
    EXPECT_EQ(gDtFecha, EncodeDate(2026, 3, 15));

    // Cancelled: nothing was picked, so nothing changes and nothing is said.
    f.EdtFecComp->SetText("16/03/2026");
    Dialogs().Push(TDialogAnswer::Cancel());
    f.XyFecComp->Click();
    EXPECT_EQ(f.EdtFecComp->Text(), "16/03/2026");
    EXPECT_EQ(gDtFecha, EncodeDate(2026, 3, 15));

    // The picker's "Unknown" is neither copied nor a date.
    Dialogs().Push(TDialogAnswer::Confirm("Unknown"));
    try {
        f.XyFecComp->Click();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "El formato de la fecha no es válido");
        EXPECT_EQ(e.ClassName(), "Exception");
    }
    EXPECT_EQ(f.EdtFecComp->Text(), "16/03/2026");

    Dialogs().Push(TDialogAnswer::Confirm("31/02/2026"));
    EXPECT_THROW(f.XyFecComp->Click(), Exception);
    EXPECT_EQ(f.EdtFecComp->Text(), "31/02/2026");
}

TEST_F(VentanaTest, QueryByDate) {
    TFrmTolvex& f = *FrmTolvex;
    f.EdtFecComp->SetText("2026-01-30");
    EXPECT_THROW(f.XYDBQbe1->Click(), EConvertError);
    EXPECT_FALSE(DtmTolvex->QryTolvex->Active());

    Consultar(kVoucher220);
    YClientDataSet* q = DtmTolvex->QryTolvex;
    ASSERT_TRUE(q->Active());
    EXPECT_GT(q->RecordCount(), 100);
    EXPECT_EQ(gDtFecha, kVoucher220);
    EXPECT_EQ(q->Params().ParamByName("PDTFEC_PROC").AsDateTime(), kVoucher220);
    EXPECT_EQ(q->FieldByName("FEC_PROC")->AsDateTime(), kVoucher220);
    EXPECT_EQ(q->FieldByName("TIP_CONT")->AsString(), "N");
    EXPECT_EQ(q->FindField("COD_CONT"), nullptr);  // selected, but without a field
    EXPECT_EQ(f.DBGrid1->RowCount(), q->RecordCount());
    ASSERT_EQ(f.DBGrid1->Columns().Count(), 7);
    EXPECT_EQ(f.DBGrid1->Columns()[0]->TitleCaption(), "Nombre Tipo Comprobante");
    EXPECT_EQ(f.DBGrid1->Columns()[6]->TitleCaption(), "Valor Movimiento");
    // The employee lookup runs for the current record with its document number.
    EXPECT_EQ(DtmTolvex->QryBiEmple->Params().ParamByName("P_COD_EMPR").AsInteger(), 220);
    EXPECT_EQ(DtmTolvex->QryBiEmple->Params().ParamByName("P_COD_EMPL").AsFloat(),
              q->FieldByName("NRO_DOCU")->AsFloat());
}

TEST_F(VentanaTest, EntryWithoutDocumentLooksUpEmployeeMinus100) {
    const TDateTime fecha = EncodeDate(2019, 7, 23);
    Insertar(fecha, {{"N", std::nullopt, "510", "900", "1", "D", 1.0}});
    Consultar(fecha);
    EXPECT_EQ(DtmTolvex->QryBiEmple->Params().ParamByName("P_COD_EMPL").AsFloat(), -100.0);
    EXPECT_TRUE(DtmTolvex->QryBiEmple->Active());
}

TEST_F(VentanaTest, DocumentThatIsNoNumberFailsTheQuery) {
    const TDateTime fecha = EncodeDate(2019, 7, 23);
    Insertar(fecha, {{"N", "A-17", "510", "900", "1", "D", 1.0}});
    EXPECT_THROW(Consultar(fecha), EConvertError);
}

TEST_F(VentanaTest, CompanyChangeReopensTheCompanyRowOnly) {
    Consultar(kVoucher220);
    const int registros = DtmTolvex->QryTolvex->RecordCount();
    ElegirEmpresa(22002);
    YClientDataSet* e = DtmTolvex->QryGnEmpre;
    ASSERT_TRUE(e->Active());
    EXPECT_EQ(e->Params().ParamByName("PSM_COD_EMPR").AsInteger(), 22002);
    ASSERT_EQ(e->RecordCount(), 1);
    EXPECT_EQ(e->FieldByName("COD_EMPR")->AsInteger(), 22002);
    EXPECT_EQ(DtmTolvex->QryTolvex->RecordCount(), registros);
}

TEST_F(VentanaTest, MonthFirstShortDateRefusesADayAbove12) {
    TFormatSettings s = pruebasplugin::Configuracion();
    s.ShortDateFormat = "M/d/yyyy";
    TFormatSettingsScope mesPrimero(s);
    FrmTolvex->EdtFecComp->SetText("30/01/2026");
    EXPECT_THROW(FrmTolvex->XYDBQbe1->Click(), EConvertError);
    try {
        FrmTolvex->BitBtnAcepta->Click();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Fecha no Válida.");
    }
}

TEST_F(VentanaTest, AcceptRefusesWithoutDateOrEntries) {
    TFrmTolvex& f = *FrmTolvex;
    struct Caso {
        std::string Fecha;
        bool Consultar;
        std::string Mensaje;
    } casos[] = {
        {"no es fecha", false, "Fecha no Válida."},
        {"30/01/2026", false, "No ha seleccionado registros para Procesar"},  // not queried
        {"01/01/2001", true,
         "No ha seleccionado registros para Procesar"},  // a date without entries
    };
    for (const Caso& c : casos) {
        f.EdtFecComp->SetText(c.Fecha);
        if (c.Consultar) f.XYDBQbe1->Click();
        try {
            f.BitBtnAcepta->Click();
            ADD_FAILURE() << "no error for " << c.Fecha;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Mensaje);
        }
    }
    EXPECT_EQ(Dialogs().ShownCount(), 0u);
    EXPECT_EQ(gInFormat, 0);  // nothing of the run started
}

TEST_F(VentanaTest, CancelledSaveDialogEndsTheClick) {
    Consultar(kVoucher220);
    DtmTolvex->QryTolvex->Last();
    FrmTolvex->EdiSepar->SetText("");
    Dialogs().Push(TDialogAnswer::Cancel());
    FrmTolvex->BitBtnAcepta->Click();
    ASSERT_EQ(Dialogs().ShownCount(), 1u);
    const TDialogRecord d = Dialogs().Last();
    EXPECT_EQ(d.Kind, dkSaveDialog);
    EXPECT_EQ(d.InitialDir, MapDrivePath("C:\\Quillon\\Pemb\\nm\\wrk"));
    EXPECT_EQ(d.Value, DtmTolvex->QryTolvexTIP_CONT->AsString() + "-" +
                           FormatDateTime("yyyymmdd", Date()) + "-220");
    // The defaults were filled, the process client was not touched.
    EXPECT_EQ(gInFormat, 3);
    EXPECT_EQ(gInForAno, 4);
    EXPECT_EQ(gInForMes, 1);
    EXPECT_EQ(gInForDia, 1);
    EXPECT_EQ(gStSepara, "/");
    EXPECT_EQ(FrmTolvex->gMqProceso->mqParams->Count(), 0);
}

TEST_F(VentanaTest, AcceptSendsTheNineParametersInOrder) {
    Consultar(kVoucher220);
    const int registros = DtmTolvex->QryTolvex->RecordCount();
    FrmTolvex->RadioGroup2->ClickItem(0);
    FrmTolvex->EdiSepar->SetText("-");
    Dialogs().Push(TDialogAnswer::Confirm(Ruta("plano")));
    FrmTolvex->BitBtnAcepta->Click();

    TmqParametros& p = *FrmTolvex->gMqProceso->mqParams;
    ASSERT_EQ(p.Count(), 9);
    const char* nombres[] = {"TotalReg", "Usuar",  "NombProg", "Format",  "ForAno",
                             "ForMes",   "ForDia", "Separa",   "gDtFecha"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.ByIndex(i)->Nombre(), nombres[i]);
    EXPECT_EQ(p["TotalReg"].Valor().VType(), varInteger);
    EXPECT_EQ(p["TotalReg"].AsInteger(), registros);
    EXPECT_EQ(p["Usuar"].AsString(), "ADMIN");
    EXPECT_EQ(p["NombProg"].AsString(), "XTolvex");
    EXPECT_EQ(p["Format"].AsInteger(), 3);
    EXPECT_EQ(p["ForAno"].AsInteger(), 2);
    EXPECT_EQ(p["ForMes"].AsInteger(), 1);
    EXPECT_EQ(p["ForDia"].AsInteger(), 1);
    EXPECT_EQ(p["Separa"].AsString(), "-");
    EXPECT_EQ(p["gDtFecha"].Valor().VType(), varDouble);
    EXPECT_EQ(p["gDtFecha"].AsFloat(), kVoucher220);
    EXPECT_EQ(testsupport::ReadAll(Ruta("plano.txt")).substr(0, 12), "50|30-01-26|");
}

TEST_F(VentanaTest, RunWithErrorsSavesTheTextAndOffersTheReport) {
    ElegirEmpresa(22026);
    Consultar(EncodeDate(2026, 1, 29));  // holds an entry without account
    std::vector<std::string> abiertos;
    TShellHandler anterior = SetShellHandler([&](const TShellCall& c) -> intptr_t {
        abiertos.push_back(c.File);
        return 42;
    });
    Dialogs().Push(TDialogAnswer::Confirm(Ruta("plano")));
    FrmTolvex->BitBtnAcepta->Click();
    const TDialogRecord d = Dialogs().Last();
    EXPECT_EQ(d.Icon, diError);
    EXPECT_EQ(d.Caption, "PLANO CONTABLE CALDER");
    EXPECT_EQ(d.Text.rfind("Proceso terminado con errores.\rTiempo de Ejecución: ", 0), 0u);
    EXPECT_FALSE(testsupport::ReadAll(Ruta("plano.txt")).empty());
    EXPECT_TRUE(FrmTolvex->BitBtnErrores->Enabled());

    FrmTolvex->BitBtnErrores->Click();
    SetShellHandler(anterior);
    ASSERT_EQ(abiertos.size(), 1u);
    EXPECT_TRUE(FileExists(abiertos[0])) << abiertos[0];
}

// Entries whose fields hold a result tag's text: the text is data, so the
// run ends as any other and the file holds every entry as it stands.
TEST_F(VentanaTest, ResultTagTextsInTheEntriesAreWrittenToTheFile) {
    struct Caso {
        const char* Nombre;
        pruebasplugin::TEntrada Entrada;
        std::string EnLinea;
    } casos[] = {
        {"cancelado", {"N", "801", "5105", "900", "<%CANCELADO%>", "D", 250.5}, "|<%CANCELADO%>|"},
        {"errores", {"N", "802", "2370", "800", "<%XMLERRORS%>", "C", 10.0}, "|<%XMLERRORS%>|"},
        {"log", {"P", "803", "2505", "<%TEXTOLOG%>x", "1001", "C", 3.0}, "|<%TEXTOLOG%>x|"},
        {"procesados",
         {"S", "804", "<%REGPROC%>999", "800", "<%CANCELADO%>", "D", 1.0},
         "|<%REGPROC%>999|"},
    };
    TDateTime fecha = EncodeDate(2026, 5, 4);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        fecha += 1;
        Insertar(fecha, {{"N", "800", "5110", "0", "1", "D", 99.0}, c.Entrada});
        Consultar(fecha);
        ASSERT_EQ(DtmTolvex->QryTolvex->RecordCount(), 2);
        Dialogs().ClearShown();
        Dialogs().Push(TDialogAnswer::Confirm(Ruta(c.Nombre)));
        FrmTolvex->BitBtnAcepta->Click();

        const TDialogRecord d = Dialogs().Last();
        EXPECT_EQ(d.Icon, diInformation);
        EXPECT_EQ(d.Text.rfind("Proceso terminado Exitosamente\rTiempo de Ejecución: ", 0), 0u)
            << d.Text;
        EXPECT_EQ(FrmTolvex->gMqProceso->TotalRegistros(), 2);
        EXPECT_FALSE(FrmTolvex->BitBtnErrores->Enabled());
        const std::string texto = testsupport::ReadAll(Ruta(std::string(c.Nombre) + ".txt"));
        ASSERT_EQ(std::count(texto.begin(), texto.end(), '\n'), 2) << texto;
        EXPECT_EQ(texto.rfind("50|", 0), 0u) << texto;
        EXPECT_NE(texto.find("|800|1|5110|"), std::string::npos) << texto;
        EXPECT_NE(texto.find(c.EnLinea), std::string::npos) << texto;
    }
}

// The completion handler on its own, as the process client calls it.
TEST_F(VentanaTest, CompletionCases) {
    Application().SetTitle("Quillon");
    struct Caso {
        const char* Nombre;
        bool Error, Cancelado;
        Variant Datos;
        std::string Caption;
        TDialogIcon Icono;
        std::string Texto;
        std::string Archivo;  // "-": none written
        bool Errores;
    } casos[] = {
        {"cancelado", false, true, Variant::ArrayOf({Variant("a")}), "Quillon", diNone,
         "Proceso Cancelado.", "-", false},
        {"cancelado-error", true, true, Variant::ArrayOf({Variant("a")}), "Quillon", diNone,
         "Proceso Cancelado.\rTiempo de Ejecución: \rfallo del hilo", "-", false},
        {"exito-lf", false, false, Variant::ArrayOf({Variant("a|1\nb|2")}), "PLANO CONTABLE CALDER",
         diInformation, "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "a|1\r\nb|2\r\n",
         false},
        {"error-texto", true, false, Variant::ArrayOf({Variant("x\r\n"), Variant("<%REGPROC%>1")}),
         "PLANO CONTABLE CALDER", diError,
         "Proceso terminado con errores.\rTiempo de Ejecución: ", "x\r\n", true},
        {"exito-ansi", false, false, Variant::ArrayOf({Variant("CUENTAÑ|1\r")}),
         "PLANO CONTABLE CALDER", diInformation,
         "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "CUENTA\xD1|1\r\n", false},
        {"exito-blanco", false, false, Variant::ArrayOf({Variant("\n\r\n  \n")}),
         "PLANO CONTABLE CALDER", diInformation,
         "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "-", false},
        {"exito-control", false, false, Variant::ArrayOf({Variant("\t \x01\r\n\x1F")}),
         "PLANO CONTABLE CALDER", diInformation,
         "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "-", false},
        {"exito-una-letra", false, false, Variant::ArrayOf({Variant("\nÑ\n")}),
         "PLANO CONTABLE CALDER", diInformation,
         "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "\r\n\xD1\r\n", false},
        {"sin-datos", false, false, Variant::CreateArray(0, -1), "PLANO CONTABLE CALDER",
         diInformation, "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "-", false},
        {"nulo", true, false, Variant::ArrayOf({Variant::Null()}), "PLANO CONTABLE CALDER", diError,
         "Proceso terminado con errores.\rTiempo de Ejecución: ", "-", true},
        {"no-arreglo", false, false, Variant("texto suelto"), "PLANO CONTABLE CALDER",
         diInformation, "Proceso terminado Exitosamente\rTiempo de Ejecución: ", "-", false},
    };
    TmqProcesoClient& p = *FrmTolvex->gMqProceso;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        Dialogs().ClearShown();
        FrmTolvex->EnabledTabProgreso(true);
        FrmTolvex->BitBtnErrores->SetEnabled(true);
        FrmTolvex->SvdGrabar->SetFileName(Ruta(c.Nombre));
        p.SetDataOut(c.Datos);
        p.SetStError("fallo del hilo");
        FrmTolvex->OnTerminateProceso(&p, c.Error, c.Cancelado);
        ASSERT_EQ(Dialogs().ShownCount(), 1u);
        const TDialogRecord d = Dialogs().Last();
        EXPECT_EQ(d.Caption, c.Caption);
        EXPECT_EQ(d.Icon, c.Icono);
        EXPECT_EQ(d.Buttons, mbOK);
        EXPECT_EQ(d.Text, c.Texto);
        const std::string archivo = Ruta(std::string(c.Nombre) + ".txt");
        if (c.Archivo == "-") EXPECT_FALSE(FileExists(archivo));
        else EXPECT_EQ(testsupport::ReadAll(archivo), c.Archivo);
        EXPECT_EQ(FrmTolvex->BitBtnErrores->Enabled(), c.Errores);
        EXPECT_EQ(FrmTolvex->PgeProceso->ActivePage(), FrmTolvex->TbsRegistros);
        EXPECT_FALSE(FrmTolvex->TbsProgreso->TabVisible());
        EXPECT_TRUE(FrmTolvex->XYDBQbe1->Enabled());
        EXPECT_TRUE(FrmTolvex->cmbEmpresa->Enabled());
    }
}

TEST_F(VentanaTest, ProgressPageWhileARunIsUnderWay) {
    FrmTolvex->EnabledTabProgreso(true);
    EXPECT_TRUE(FrmTolvex->TbsProgreso->TabVisible());
    EXPECT_EQ(FrmTolvex->PgeProceso->ActivePage(), FrmTolvex->TbsProgreso);
    EXPECT_FALSE(FrmTolvex->XYDBQbe1->Enabled());
    EXPECT_FALSE(FrmTolvex->cmbEmpresa->Enabled());
    EXPECT_FALSE(FrmTolvex->BitBtnAcepta->Enabled());
    EXPECT_FALSE(FrmTolvex->BitBtnErrores->Enabled());
}

TEST_F(VentanaTest, SaveFailureReachesTheCaller) {
    FrmTolvex->SvdGrabar->SetFileName(Ruta("falta/plano"));
    FrmTolvex->gMqProceso->SetDataOut(Variant::ArrayOf({Variant("a")}));
    EXPECT_THROW(FrmTolvex->OnTerminateProceso(FrmTolvex->gMqProceso, true, false), EInOutError);
    EXPECT_FALSE(FrmTolvex->BitBtnErrores->Enabled());  // the steps after the save do not run
}

TEST_F(VentanaTest, DateFormatWindowIsShownModally) {
    Dialogs().Push(TDialogAnswer::Form([](TCustomForm* f) {
        EXPECT_EQ(f, FrmFmtFecha);
        EXPECT_TRUE(f->Visible());
    }));
    FrmTolvex->BtnFormatoFechaServidorClick(FrmTolvex);
    EXPECT_FALSE(FrmFmtFecha->Visible());
    EXPECT_EQ(gFormatoFecha->Formato, "d\"/\"m\"/\"yy");
}

}  // namespace

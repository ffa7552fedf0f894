// The client error list, the copy of error packets and the error report.
#include <algorithm>

#include "gnlibre_comun.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "report/ReportDrawing.h"
#include "support/Imagenes.h"

namespace gnlibre {
namespace {

std::vector<std::string> Entradas(TDtmGnLibre& d) {
    std::vector<std::string> r;
    d.CdsRptErrores->First();
    while (!d.CdsRptErrores->Eof()) {
        r.push_back(d.CdsRptErrores->FieldByName("TXT_ERRO")->AsString());
        d.CdsRptErrores->Next();
    }
    return r;
}

std::string Repetir(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

class ListaErrores : public GnLibreTest {};

TEST_F(ListaErrores, EntryTextsCleanCodeAndCut) {
    struct Caso {
        const char* nombre;
        bool conCodigo;
        Variant codigo;
        std::string mensaje;
        std::string esperado;
    };
    const std::string largo(2000, 'x');
    const Caso casos[] = {
        {"prefixes removed", true, Variant(int32_t(208)),
         "[Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name 'dbo.T1'.",
         "<b>208</b>  [ODBC SQL Server Driver]Invalid object name 'T1'."},
        {"any letter case", false, Variant(), "[FIREDAC][PHYS][MSSQL] timeout", "[MSSQL] timeout"},
        {"one pass only", false, Variant(), "[Ph[Phys]ys]x", "[Phys]x"},
        {"native client prefixes", false, Variant(),
         "[SQL Server Native Client 11.0][SQL Server Native Client 10.0]"
         "[SQL Server Native Client 12.0]fallo",
         "fallo"},
        {"cut to 1024", false, Variant(), largo, std::string(1024, 'x')},
        {"cut counts characters", false, Variant(), Repetir("ñ", 1500), Repetir("ñ", 1024)},
        {"cut with code", true, Variant(int32_t(1)), largo,
         "<b>1</b>  " + std::string(1024 - 10, 'x')},
        {"text code", true, Variant("X17"), "m", "<b>X17</b>  m"},
        {"null code", true, Variant::Null(), "m", "<b></b>  m"},
        {"unassigned code", true, Variant(), "m", "<b>0</b>  m"},
        {"rounded code", true, Variant(17.6), "m", "<b>18</b>  m"},
        {"blanks trimmed", true, Variant(int32_t(5)), "   hola  ", "<b>5</b>  hola"},
        {"only blanks", false, Variant(), "     ", ""},
        {"only blanks with code", true, Variant(int32_t(5)), "     ", "<b>5</b>  "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Dtm->InicLog();
        if (c.conCodigo) Dtm->GrabarLogCli(c.codigo, c.mensaje);
        else Dtm->GrabarLogQ2Cli(c.mensaje);
        EXPECT_TRUE(Dtm->gBoIndErro);
        EXPECT_EQ(Entradas(*Dtm), std::vector<std::string>{c.esperado});
    }
}

TEST_F(ListaErrores, InicLogEmptiesAndKeepsOrder) {
    // No list before the first start: adding fails and leaves the flag untouched otherwise.
    EXPECT_THROW(Dtm->GrabarLogQ2Cli("antes"), EDatabaseError);
    Dtm->InicLog();
    EXPECT_FALSE(Dtm->gBoIndErro);
    Dtm->GrabarLogQ2Cli("uno");
    Dtm->GrabarLogCli(Variant(int32_t(2)), "dos");
    Dtm->GrabarLogQ2Cli("tres");
    EXPECT_EQ(Entradas(*Dtm), (std::vector<std::string>{"uno", "<b>2</b>  dos", "tres"}));
    Dtm->InicLog();
    Dtm->InicLog();
    EXPECT_FALSE(Dtm->gBoIndErro);
    EXPECT_TRUE(Entradas(*Dtm).empty());
}

TEST_F(ListaErrores, CopyAppendsPacketRecordsWithoutTouchingTheFlag) {
    TClientDataSet origen(nullptr);
    origen.FieldDefs().Add("TEX_EROR", ftMemo);
    origen.CreateDataSet();
    for (const char* t : {"<b>E1</b> primero", "segundo"}) {
        origen.Append();
        origen.FieldByName("TEX_EROR")->SetAsString(t);
        origen.Post();
    }
    Dtm->InicLog();
    Dtm->GrabarLogQ2Cli("propio");
    Dtm->gBoIndErro = false;
    Dtm->CopiarErrores(origen.XMLData());
    Dtm->CopiarErrores(origen.XMLData());
    EXPECT_FALSE(Dtm->gBoIndErro);
    EXPECT_EQ(Entradas(*Dtm), (std::vector<std::string>{"propio", "<b>E1</b> primero", "segundo",
                                                        "<b>E1</b> primero", "segundo"}));

    // A packet without TEX_EROR, and one that is no packet, fail; what was there stays.
    TClientDataSet otro(nullptr);
    otro.FieldDefs().Add("OTRO", ftString, 10);
    otro.CreateDataSet();
    otro.Append();
    otro.FieldByName("OTRO")->SetAsString("x");
    otro.Post();
    EXPECT_THROW(Dtm->CopiarErrores(otro.XMLData()), EDatabaseError);
    EXPECT_THROW(Dtm->CopiarErrores("esto no es un paquete"), EDatabaseError);
    EXPECT_EQ(Entradas(*Dtm).size(), 5u);
}

TEST_F(ListaErrores, InstancesShareNothing) {
    TDtmGnLibre otra(nullptr);
    Dtm->InicLog();
    otra.InicLog();
    Dtm->GrabarLogQ2Cli("solo en la primera");
    Dtm->gStCodUsua = "PRIMERA";
    EXPECT_TRUE(Entradas(otra).empty());
    EXPECT_FALSE(otra.gBoIndErro);
    EXPECT_EQ(otra.gStCodUsua, "");
}

TEST_F(ListaErrores, ReportVariables) {
    struct Caso {
        std::string titulo;
        std::string esperado;
    };
    const Caso casos[] = {
        {" ", "Reporte Errores"}, {"  ", "  "}, {"", ""}, {"Mi título", "Mi título"}};
    Dtm->gStCodUsua = "JDOE";
    Dtm->gStCodProg = "XTolvex";
    Dtm->gStRptDefinicion = "Definición";
    for (const Caso& c : casos) {
        Dtm->gStTituloRpt = c.titulo;
        Variant v;
        Dtm->RptErroresGetValue("gStTituloReporte", v);
        EXPECT_EQ(v.AsString(), c.esperado) << "'" << c.titulo << "'";
    }
    Variant v;
    Dtm->RptErroresGetValue("gStNomProg", v);
    EXPECT_EQ(v.AsString(), "XTolvex");
    Dtm->RptErroresGetValue("gStCodUsua", v);
    EXPECT_EQ(v.AsString(), "JDOE");
    Dtm->RptErroresGetValue("gStRptDefinicion", v);
    EXPECT_EQ(v.AsString(), "Definición");
    // Unknown names, and names in another letter case, leave the value alone.
    Variant intacto(int32_t(7));
    Dtm->RptErroresGetValue("gstcodusua", intacto);
    Dtm->RptErroresGetValue("Otra", intacto);
    EXPECT_EQ(intacto.AsInteger(), 7);
}

class ReporteErrores : public ReporteTest {
protected:
    // The printed texts of the two data bands, in order.
    std::vector<std::string> Lineas() {
        std::vector<std::string> r;
        for (const std::string& t : TextosReporte(Dtm->RptErrores))
            if (ContainsText(t, "L:")) r.push_back(t);
        return r;
    }
};

TEST_F(ReporteErrores, ClientEntriesFirstThenTheSessionsServerRows) {
    Cnx->AppServer();  // the server's database exists from here on
    FilaServidor(777, "L:servidor 1", servidor::EmpresaDemoFormatoA);
    FilaServidor(777, "L:servidor 2", servidor::EmpresaDemoFormatoA);
    FilaServidor(778, "L:otra sesión", servidor::EmpresaDemoFormatoA);
    FilaServidor(777, "L:otra empresa", servidor::EmpresaDemoFormatoB);
    Dtm->InicLog();
    Dtm->GrabarLogCli(Variant(int32_t(3)), "L:cliente");
    Dtm->GrabarLogQ2Cli("L:cliente 2");
    Dtm->GenerarRptError(777, Empresa.get(), false);

    ASSERT_EQ(Abiertos.size(), 1u);
    EXPECT_TRUE(FileExists(Abiertos[0]));
    // The client entry keeps its bold code as markup, not as text.
    EXPECT_EQ(Lineas(), (std::vector<std::string>{"3  L:cliente", "L:cliente 2", "L:servidor 1",
                                                  "L:servidor 2"}));
    const std::vector<std::string> todo = TextosReporte(Dtm->RptErrores);
    for (const char* esperado : {"Reporte Errores", "Quillon: XTolvex", "Usuario: JDOE"})
        EXPECT_NE(std::find(todo.begin(), todo.end(), esperado), todo.end()) << esperado;

    // Entries added after the report show in the next one; earlier pages are dropped.
    Dtm->GrabarLogQ2Cli("L:después");
    Dtm->GenerarRptError(777, Empresa.get(), false);
    EXPECT_EQ(Lineas().size(), 5u);
}

TEST_F(ReporteErrores, EmptyListAndNoRowsPrintHeaderAndFooterAlone) {
    Dtm->InicLog();
    Dtm->GenerarRptError(4242, Empresa.get(), false);
    EXPECT_TRUE(Lineas().empty());
    const std::vector<std::string> todo = TextosReporte(Dtm->RptErrores);
    EXPECT_NE(std::find(todo.begin(), todo.end(), "Usuario: JDOE"), todo.end());
}

TEST_F(ReporteErrores, OddLinesShadedPerBandAndCodesInBold) {
    struct Caso {
        const char* nombre;
        int clientes;
        int servidor;
    };
    // Server rows alone print too; the shading counts again from one in each band.
    const Caso casos[] = {{"server rows alone", 0, 2}, {"both bands", 3, 2}};
    int32_t sesion = 900;
    Cnx->AppServer();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ++sesion;
        Dtm->InicLog();
        for (int i = 1; i <= c.clientes; ++i)
            Dtm->GrabarLogCli(Variant(i), "L:c" + std::to_string(i));
        for (int i = 1; i <= c.servidor; ++i)
            FilaServidor(sesion, "L:s" + std::to_string(i), servidor::EmpresaDemoFormatoA);
        Dtm->GenerarRptError(sesion, Empresa.get(), false);
        std::vector<std::string> esperado;
        for (int i = 1; i <= c.clientes; ++i)
            esperado.push_back(std::to_string(i) + "  L:c" + std::to_string(i));
        for (int i = 1; i <= c.servidor; ++i) esperado.push_back("L:s" + std::to_string(i));
        ASSERT_EQ(Lineas(), esperado);
        int cliente = 0, delServidor = 0;
        for (const TfrxPreparedPage& pagina : Dtm->RptErrores->PreparedPages())
            for (const TfrxPreparedObject& o : pagina.Objects) {
                const std::string t = o.PlainText();
                if (!ContainsText(t, "L:")) continue;
                const bool esCliente = ContainsText(t, "L:c");
                const int linea = esCliente ? ++cliente : ++delServidor;
                EXPECT_EQ(o.Color, linea % 2 == 1 ? TColor(15329769) : clNone) << t;
                EXPECT_FALSE(o.Font.Bold) << t;
                if (esCliente) {
                    ASSERT_FALSE(o.Runs.empty());
                    EXPECT_EQ(o.Runs[0], (TfrxTextRun{std::to_string(linea), true})) << t;
                }
            }
    }
}

// The company's logo as the user's run gets it: the row read from the server
// through its provider into the client dataset, then printed by the module's
// own report. The page is drawn and the logo's box looked at.
TEST_F(ReporteErrores, TheCompanyLogoPrintsFromTheServersRow) {
    using testsupport::TRgb;
    // The box is 40 by 25 mm: a picture of that shape fills it.
    const auto cuartos = testsupport::Cuartos(40, 25);
    const TRgb blanco{255, 255, 255};
    const struct {
        const char* nombre;
        std::string bytes;
        bool conLogo;
    } casos[] = {
        {"PNG", testsupport::Png(cuartos), true},
        {"BMP", testsupport::Bmp(cuartos), true},
        {"BMP of 256 colours", testsupport::Bmp(cuartos, testsupport::TFormaBmp{8}), true},
        {"no picture", "logo de la empresa", false},
        {"damaged bitmap", testsupport::Bmp(cuartos).substr(0, 100), false},
    };
    Dtm->InicLog();
    Dtm->GrabarLogQ2Cli("L:una entrada");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::string hex;
        for (unsigned char b : c.bytes) {
            hex += "0123456789ABCDEF"[b >> 4];
            hex += "0123456789ABCDEF"[b & 15];
        }
        {
            TSqlite db(RutaServidor());
            db.Ejecutar("UPDATE GN_EMPRE SET BMP_REPO = X'" + hex +
                        "' WHERE COD_EMPR = " + std::to_string(servidor::EmpresaDemoFormatoA));
        }
        Empresa->Close();
        Empresa->Open();
        ASSERT_NE(dynamic_cast<TBlobField*>(Empresa->FieldByName("BMP_REPO")), nullptr);
        ASSERT_EQ(Empresa->FieldByName("BMP_REPO")->AsString(), c.bytes);

        Abiertos.clear();
        Dtm->GenerarRptError(4242, Empresa.get(), false);
        ASSERT_EQ(Abiertos.size(), 1u);
        ASSERT_GE(Dtm->RptErrores->PreparedPageCount(), 1);

        // Four pixels per millimetre.
        constexpr double kPxMm = 4;
        const TfrxPreparedPage& pagina = Dtm->RptErrores->PreparedPages()[0];
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(pagina.Width * kPxMm),
                                       static_cast<int>(pagina.Height * kPxMm));
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, kPxMm * 25.4 / 72, kPxMm * 25.4 / 72);
        DrawPreparedPage(*Dtm->RptErrores, 0, cr);
        cairo_destroy(cr);
        auto en = [&](double xmm, double ymm) {
            return testsupport::PixelDe(s, static_cast<int>(xmm * kPxMm),
                                        static_cast<int>(ymm * kPxMm));
        };
        // The box starts at the margins, 10 mm from the paper's corner.
        const struct {
            double x, y;
        } puntos[] = {{20, 16}, {40, 16}, {20, 29}, {40, 29}, {11, 11}, {49, 34}};
        for (const auto& p : puntos) {
            const TRgb esperado =
                c.conLogo ? cuartos[static_cast<int>(p.y - 10)][static_cast<int>(p.x - 10)]
                          : blanco;
            const TRgb visto = en(p.x, p.y);
            EXPECT_EQ(visto, esperado) << p.x << "/" << p.y << ": " << int(visto.R) << " "
                                       << int(visto.G) << " " << int(visto.B);
        }
        cairo_surface_destroy(s);
    }
}

// The layout of the report the module builds and prints: its design (page,
// bands, objects and their places) and the page it prepares, where a long
// company name pushes the lines below it down and the header grows.
TEST_F(ReporteErrores, LayoutOfThePrintedReport) {
    TfrxReport* rpt = Dtm->RptErrores;
    ASSERT_EQ(rpt->Pages().size(), 1u);
    const TfrxReportPage* pagina = rpt->Pages()[0];
    EXPECT_DOUBLE_EQ(pagina->PageWidth(), 215.9);
    EXPECT_DOUBLE_EQ(pagina->PageHeight(), 279.4);
    EXPECT_EQ(pagina->Orientation, TfrxOrientation::poPortrait);
    for (double m :
         {pagina->LeftMargin, pagina->RightMargin, pagina->TopMargin, pagina->BottomMargin})
        EXPECT_DOUBLE_EQ(m, 10);
    EXPECT_NEAR(pagina->PrintableWidth(), 195.9, 1e-9);

    const std::vector<TfrxBand*> bandas = pagina->Bands();
    ASSERT_EQ(bandas.size(), 4u);
    const struct {
        TfrxBandKind tipo;
        double alto;
        const char* datos;  // user name of a data band's data set
    } esperadas[] = {{TfrxBandKind::bkPageHeader, 25, ""},
                     {TfrxBandKind::bkMasterData, 6, "CdsRptErrores"},
                     {TfrxBandKind::bkMasterData, 6, "QryGnDloge"},
                     {TfrxBandKind::bkPageFooter, 4, ""}};
    for (size_t i = 0; i < bandas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bandas[i]->Kind(), esperadas[i].tipo);
        EXPECT_DOUBLE_EQ(bandas[i]->Height, esperadas[i].alto);
        if (auto* md = dynamic_cast<TfrxMasterData*>(bandas[i])) {
            ASSERT_NE(md->DataSet, nullptr);
            EXPECT_EQ(md->DataSet->UserName(), esperadas[i].datos);
            EXPECT_TRUE(md->AllowSplit);  // rows may split across pages
        }
    }
    EXPECT_TRUE(bandas[0]->Stretched);

    // Every object of every band, in the order printed.
    struct Objeto {
        std::string texto;  // the picture: its data set and field
        double left, top, width, height;
        double puntos;
        bool negrita;
        TfrxHAlign halign;
        TfrxVAlign valign;
    };
    const auto H = TfrxHAlign::haLeft, D = TfrxHAlign::haRight;
    const auto A = TfrxVAlign::vaTop, C = TfrxVAlign::vaCenter;
    const std::vector<std::vector<Objeto>> objetos = {
        {{"QryGnEmpre.BMP_REPO", 0, 0, 40, 25, 0, false, H, A},
         {"[QryGnEmpre.\"NOM_EMPR\"]", 40, 3, 120, 5, 10, true, H, A},
         {"NIT: [QryGnEmpre.\"NIT_EMPR\"]", 110, 8, 50, 4, 8, true, H, A},
         {"[gStTituloReporte]", 40, 12, 120, 4, 8, true, H, A},
         {"[gStRptDefinicion]", 40, 16, 120, 4, 8, true, H, A},
         {"Página: [PAGE#]", 170, 8, 26, 4, 6, true, H, C},
         {"Fecha: [DATE]", 170, 12, 26, 4, 6, true, H, C},
         {"Hora: [TIME]", 170, 16, 26, 4, 6, true, H, C}},
        {{"[CdsRptErrores.\"TXT_ERRO\"]", 0, 1, 195.9, 5, 10, false, H, A}},
        {{"[QryGnDloge.\"TXT_ERRO\"]", 0, 1, 195.9, 5, 10, false, H, A}},
        {{"Quillon: [gStNomProg]", 0, 0, 40, 4, 8, false, D, A},
         {"Usuario: [gStCodUsua]", 60, 0, 50, 4, 8, false, H, A}},
    };
    for (size_t b = 0; b < bandas.size(); ++b) {
        const std::vector<TfrxView*> vistas = bandas[b]->Views();
        ASSERT_EQ(vistas.size(), objetos[b].size()) << "band " << b;
        for (size_t i = 0; i < vistas.size(); ++i) {
            const Objeto& e = objetos[b][i];
            SCOPED_TRACE(e.texto);
            const TfrxView* v = vistas[i];
            EXPECT_NEAR(v->Left, e.left, 1e-9);
            EXPECT_NEAR(v->Top, e.top, 1e-9);
            EXPECT_NEAR(v->Width, e.width, 1e-9);
            EXPECT_NEAR(v->Height, e.height, 1e-9);
            if (auto* f = dynamic_cast<const TfrxPictureView*>(v)) {
                EXPECT_EQ(f->DataSetName + "." + f->DataField, e.texto);
                EXPECT_TRUE(f->Center);
                continue;
            }
            auto* m = dynamic_cast<const TfrxMemoView*>(v);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->Text, e.texto);
            EXPECT_EQ(m->Font.Name, "Arial");
            EXPECT_DOUBLE_EQ(m->Font.Size, e.puntos);
            EXPECT_EQ(m->Font.Bold, e.negrita);
            EXPECT_EQ(m->HAlign, e.halign);
            EXPECT_EQ(m->VAlign, e.valign);
            const bool datos = b == 1 || b == 2;
            // The entries grow with their text, render bold markup and shade odd lines.
            EXPECT_EQ(m->AllowHTMLTags, datos);
            if (datos) {
                EXPECT_EQ(m->StretchMode, TfrxStretchMode::smActualHeight);
                EXPECT_EQ(m->Highlight.Condition, "(<LINE> MOD 2)<>0");
                EXPECT_EQ(m->Highlight.Color, TColor(15329769));
            }
        }
    }

    // The page as printed: a company name of three lines grows downwards.
    const std::string nombre =
        "COMPAÑÍA DE SERVICIOS GENERALES DE LA COSTA ATLÁNTICA Y DEL INTERIOR DEL PAÍS S.A.S.";
    {
        TSqlite db(RutaServidor());
        db.Ejecutar("UPDATE GN_EMPRE SET NOM_EMPR = '" + nombre +
                    "', NIT_EMPR = '900123456-7' WHERE COD_EMPR = " +
                    std::to_string(servidor::EmpresaDemoFormatoA));
    }
    Empresa->Close();
    Empresa->Open();
    Dtm->gStRptDefinicion = "Archivo plano contable";
    Dtm->InicLog();
    Dtm->GrabarLogCli(Variant(int32_t(7)), "L:cliente");
    Cnx->AppServer();
    FilaServidor(555, "L:servidor", servidor::EmpresaDemoFormatoA);
    Dtm->GenerarRptError(555, Empresa.get(), false);
    ASSERT_EQ(rpt->PreparedPageCount(), 1);
    const TfrxPreparedPage& hoja = rpt->PreparedPages()[0];
    EXPECT_NEAR(hoja.Width, 215.9, 1e-9);
    EXPECT_NEAR(hoja.Height, 279.4, 1e-9);
    ASSERT_EQ(hoja.Objects.size(), 12u);
    // The name's growth moves the three lines below it (not the texts at the right).
    const double crece = hoja.Objects[1].Height - 5;
    EXPECT_GT(crece, 0);
    const struct {
        std::string texto;  // a text's start
        double left, top, width, height;
    } impresos[] = {
        {"", 10, 10, 40, 25},
        {nombre, 50, 13, 120, 5 + crece},
        {"NIT: 900123456-7", 120, 18 + crece, 50, 4},
        {"Reporte Errores", 50, 22 + crece, 120, 4},
        {"Archivo plano contable", 50, 26 + crece, 120, 4},
        {"Página: 1", 180, 18, 26, 4},
        {"Fecha: ", 180, 22, 26, 4},
        {"Hora: ", 180, 26, 26, 4},
        // The header keeps its 25 mm: the data bands follow at 35 mm, one below the other.
        {"7  L:cliente", 10, 36, 195.9, 5},
        {"L:servidor", 10, 42, 195.9, 5},
        // The footer sits at the foot of the printable area.
        {"Quillon: XTolvex", 10, 279.4 - 10 - 4, 40, 4},
        {"Usuario: JDOE", 70, 279.4 - 10 - 4, 50, 4},
    };
    for (size_t i = 0; i < hoja.Objects.size(); ++i) {
        const TfrxPreparedObject& o = hoja.Objects[i];
        const auto& e = impresos[i];
        SCOPED_TRACE(e.texto);
        EXPECT_EQ(o.Kind, i == 0 ? TfrxPreparedObject::TKind::okPicture
                                 : TfrxPreparedObject::TKind::okText);
        EXPECT_EQ(o.PlainText().rfind(e.texto, 0), 0u) << o.PlainText();
        EXPECT_NEAR(o.Left, e.left, 1e-6);
        EXPECT_NEAR(o.Top, e.top, 1e-6);
        EXPECT_NEAR(o.Width, e.width, 1e-6);
        EXPECT_NEAR(o.Height, e.height, 1e-6);
    }
    EXPECT_EQ(hoja.Objects[8].Color, TColor(15329769));
    EXPECT_EQ(hoja.Objects[9].Color, TColor(15329769));
}

TEST_F(ReporteErrores, FailingServerQueryShowsNoReport) {
    Dtm->InicLog();
    YClientDataSet sinServidor(nullptr);
    EXPECT_ANY_THROW(Dtm->GenerarRptError(1, &sinServidor, false));
    EXPECT_TRUE(Abiertos.empty());
}

}  // namespace
}  // namespace gnlibre

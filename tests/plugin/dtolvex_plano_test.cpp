// The local composer of the flat accounting file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"

namespace {

using pruebasplugin::PluginTest;
using pruebasplugin::TEntrada;

const TDateTime kFecha = EncodeDate(2019, 7, 23);

// Five entries that together walk the voucher codes, the null rules and the
// nature of negative values.
const std::vector<TEntrada> kEntradas = {
    {"N", "801", "510", "900", std::nullopt, "D", 250.5},
    {"X", "802", "520", std::nullopt, "7", "C", -250.5},
    {"P", std::nullopt, "530", "901", "8", "D", -10.0},
    {"A", "804", "540", "902", std::nullopt, "C", std::nullopt},
    {"S", "805", "550", "903", "9", "d", 3.0},
};

class ComponedorTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        Cargar();
    }

    // Date layout as the main window's groups leave it.
    static void Formato(int32_t Orden, int32_t Ano, int32_t Mes, int32_t Dia,
                        const std::string& Sep) {
        gInFormat = Orden;
        gInForAno = Ano;
        gInForMes = Mes;
        gInForDia = Dia;
        gStSepara = Sep;
    }

    // Runs the composer into a file of the test's folder and returns its bytes.
    std::string Componer(const std::string& Nombre = "plano") {
        FrmTolvex->SvdGrabar->SetFileName(Ruta(Nombre));
        DtmTolvex->procesar();
        return testsupport::ReadAll(Ruta(Nombre) + ".txt");
    }
};

TEST_F(ComponedorTest, RecordLayoutsPerCompany) {
    Insertar(kFecha, kEntradas);
    Consultar(kFecha);
    ASSERT_EQ(DtmTolvex->QryTolvex->RecordCount(), 5);
    Formato(3, 4, 1, 1, "/");
    const std::string f = "|23/07/2019|";
    struct Caso {
        int16_t Empresa;
        std::string Esperado;
    } casos[] = {
        {220, "50" + f + "801|1|510|900|.|1|0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n" +
                  f + "802|2|520|0|7|1|0||1|250.5|.|.|0|1|1\r\n" + "59" + f +
                  "|3|530|901|8|1|0|PROVISIONES NOMINA JULIO DE 2019|2|10|.|.|0|1|1\r\n" + "50" +
                  f + "804|4|540|902|.|1|0|APORTES NOMINA JULIO DE 2019|2|0|.|.|0|1|1\r\n" + "50" +
                  f + "805|5|550|903|9|1|0|APORTES NOMINA JULIO DE 2019||3|.|.|0|1|1\r\n"},
        {22026, "50" + f + "801|1|510|900|.|1|0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n" +
                    f + "802|2|520|0|7|1|0||1|250.5|.|.|0|1|1\r\n" + "59" + f +
                    "|3|530|901|8|1|0|PROVISIONES NOMINA JULIO DE 2019|2|10|.|.|0|1|1\r\n" + "50" +
                    f + "804|4|540|902|.|1|0|APORTES NOMINA JULIO DE 2019|2|0|.|.|0|1|1\r\n" +
                    "50" + f + "805|5|550|903|9|1|0|APORTES NOMINA JULIO DE 2019||3|.|.|0|1|1\r\n"},
        {22002, "53" + f + "801|1|510|900|.||0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n" +
                    "53" + f + "802|2|520|0|7|7|0||1|250.5|.|.|0|1|1\r\n" + "53" + f +
                    "|3|530|901|8|8|0|PROVISIONES NOMINA JULIO DE 2019|2|10|.|.|0|1|1\r\n" + "53" +
                    f + "804|4|540|902|.||0|APORTES NOMINA JULIO DE 2019|2|0|.|.|0|1|1\r\n" + "53" +
                    f + "805|5|550|903|9|9|0|APORTES NOMINA JULIO DE 2019||3|.|.|0|1|1\r\n"},
        {22001, "17" + f + "801|1|510|900|.|1|0|NOMINA MES DE JULIO DE 2019|1|250.5|.|.|0|1|1\r\n" +
                    f + "802|2|520|0|7|1|0||1|250.5|.|.|0|1|1\r\n" + "18" + f +
                    "|3|530|901|8|1|0|PROVISIONES NOMINA JULIO DE 2019|2|10|.|.|0|1|1\r\n" + "19" +
                    f + "804|4|540|902|.|1|0|APORTES NOMINA JULIO DE 2019|2|0|.|.|0|1|1\r\n" +
                    "19" + f + "805|5|550|903|9|1|0|APORTES NOMINA JULIO DE 2019||3|.|.|0|1|1\r\n"},
        // No layout: one empty line per entry, and no sequence is used up.
        {900, "\r\n\r\n\r\n\r\n\r\n"},
    };
    for (const Caso& c : casos) {
        Application().SetTag(c.Empresa);
        EXPECT_EQ(Componer(), c.Esperado) << c.Empresa;
    }
}

TEST_F(ComponedorTest, DateTextByLayout) {
    struct Caso {
        TDateTime Fecha;
        int32_t Orden, Ano, Mes, Dia;
        std::string Sep;
        std::string Texto;
    } casos[] = {
        {EncodeDate(2019, 7, 23), 3, 4, 1, 1, "/", "23/07/2019"},
        {EncodeDate(2019, 7, 23), 1, 2, 3, 2, "-", "19-JUL-23"},
        {EncodeDate(2019, 3, 5), 5, 4, 2, 2, ".", "3.5.2019"},
        {EncodeDate(2019, 11, 5), 3, 4, 1, 1, "/", "05/11/2019"},
        {EncodeDate(2019, 11, 5), 2, 4, 4, 2, "", "20195NOVIEMBRE"},
        {EncodeDate(2019, 11, 5), 4, 2, 3, 1, " ", "05 19 NOV"},
        {EncodeDate(2019, 11, 5), 6, 4, 2, 1, "/", "11/2019/05"},
        {EncodeDate(2019, 11, 23), 3, 4, 2, 2, "/", "23/11/2019"},
        // Values still 0 leave their part, or the whole date, empty.
        {EncodeDate(2019, 11, 5), 0, 4, 1, 1, "/", ""},
        {EncodeDate(2019, 11, 5), 3, 4, 1, 0, "/", "/11/2019"},
        {EncodeDate(2019, 11, 5), 3, 0, 0, 1, "-", "05--"},
    };
    Application().SetTag(220);
    for (const Caso& c : casos) {
        Insertar(c.Fecha, {{"N", "1", "510", "900", "1", "D", 1.0}});
    }
    for (const Caso& c : casos) {
        Consultar(c.Fecha);
        Formato(c.Orden, c.Ano, c.Mes, c.Dia, c.Sep);
        const std::string linea = Componer();
        const std::string campo = linea.substr(3, linea.find('|', 3) - 3);
        EXPECT_EQ(campo, c.Texto) << c.Orden << c.Ano << c.Mes << c.Dia << " '" << c.Sep << "'";
    }
}

TEST_F(ComponedorTest, NullDateIsTheZeroDate) {
    Insertar(kFecha, {{"N", "1", "510", "900", "1", "D", 1.0}});
    Consultar(kFecha);
    YClientDataSet* q = DtmTolvex->QryTolvex;
    q->Edit();
    DtmTolvex->QryTolvexFEC_PROC->Clear();
    q->Post();
    ASSERT_TRUE(DtmTolvex->QryTolvexFEC_PROC->IsNull());
    Formato(3, 4, 1, 1, "/");
    Application().SetTag(220);
    EXPECT_EQ(Componer(),
              "50|30/12/1899|1|1|510|900|1|1|0|NOMINA MES DE DICIEMBRE DE 1899|1|1|.|.|0|1|1\r\n");
}

// A record whose composition fails (its partial line written, the failure in
// the load-time library's error list, its sequence number left to the next
// record) has no test: no entry reaches that path. Every field the composer
// reads has the kind that the server's schema declares, and the server's
// provider refuses a value of another kind before the query opens; a null
// reads as the empty text, 0 or the zero date; any date a field holds splits
// into its parts, the month names cover every month, and any number has its
// text. The employee lookup, which fails for a document that is no number,
// runs when the query moves to a record, not while one is composed.
TEST_F(ComponedorTest, DocumentThatIsNoNumberEndsTheRunWhenTheQueryMovesToIt) {
    Insertar(kFecha, {{"N", "1", "510", "900", "1", "D", 1.0},
                      {"N", "2", "511", "901", "1", "D", 2.0},
                      {"N", "A-17", "512", "902", "1", "D", 3.0}});
    Consultar(kFecha);
    ASSERT_EQ(DtmTolvex->QryTolvex->RecordCount(), 3);
    Formato(3, 4, 1, 1, "/");
    Application().SetTag(220);
    DtmTolvex->QryTolvex->DisableControls();
    FrmTolvex->SvdGrabar->SetFileName(Ruta("plano"));
    EXPECT_THROW(DtmTolvex->procesar(), EConvertError);
    // The second record's line was composed but not yet written when the
    // move to the third failed; no record counts as failed.
    EXPECT_EQ(testsupport::ReadAll(Ruta("plano.txt")),
              "50|23/07/2019|1|1|510|900|1|1|0|NOMINA MES DE JULIO DE 2019|1|1|.|.|0|1|1\r\n");
    EXPECT_FALSE(gTxArcPlano.IsOpen());
    EXPECT_FALSE(DtmTolvex->QryTolvex->ControlsDisabled());
    EXPECT_EQ(DtmGnLibre->CdsRptErrores->RecordCount(), 0);
}

TEST_F(ComponedorTest, SequenceNumbersCountComposedRecordsOnly) {
    Insertar(kFecha,
             {{"N", "1", "510", "900", "1", "D", 1.0}, {"P", "2", "511", "901", "2", "C", 2.0}});
    Consultar(kFecha);
    Formato(3, 4, 1, 1, "/");
    Application().SetTag(220);
    const std::string texto = Componer();
    EXPECT_NE(texto.find("|1|1|510|"), std::string::npos) << texto;
    EXPECT_NE(texto.find("|2|2|511|"), std::string::npos) << texto;
    // Each run starts its count again.
    EXPECT_EQ(Componer(), texto);
}

TEST_F(ComponedorTest, ValuesInTheGeneralFloatForm) {
    struct Caso {
        double Valor;
        std::string Texto;
    } casos[] = {{1234567.0, "1234567"}, {0.000001, "1E-6"}, {-0.125, "0.125"},
                 {1e16, "1E16"},         {12.3, "12.3"},     {0.0, "0"}};
    std::vector<TEntrada> entradas;
    for (const Caso& c : casos) entradas.push_back({"N", "1", "510", "900", "1", "D", c.Valor});
    Insertar(kFecha, entradas);
    Consultar(kFecha);
    Formato(3, 4, 1, 1, "/");
    Application().SetTag(220);
    TStringList lineas;
    lineas.SetText(Componer());
    ASSERT_EQ(lineas.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        TStringList campos;
        campos.StrictDelimiter = true;
        campos.Delimiter = '|';
        campos.SetDelimitedText(lineas[i]);
        ASSERT_EQ(campos.Count(), 17) << lineas[i];
        EXPECT_EQ(campos[11], casos[i].Texto) << casos[i].Valor;
    }
}

TEST_F(ComponedorTest, EmptyListGivesEmptyFileAndShowsTheProgressPage) {
    Consultar(EncodeDate(2001, 1, 1));
    ASSERT_TRUE(DtmTolvex->QryTolvex->Active());
    Application().SetTag(220);
    Formato(3, 4, 1, 1, "/");
    const std::string texto = Componer();
    EXPECT_TRUE(FileExists(Ruta("plano.txt")));
    EXPECT_EQ(texto, "");
    EXPECT_EQ(FrmTolvex->PgeProceso->Hint(), "Registros: 0");
    EXPECT_EQ(FrmTolvex->PgeProceso->ActivePage(), FrmTolvex->TbsProgreso);
}

TEST_F(ComponedorTest, NameGetsTxtAppendedAndAnOldFileIsReplaced) {
    Insertar(kFecha, {{"N", "1", "510", "900", "1", "D", 1.0}});
    Consultar(kFecha);
    Formato(3, 4, 1, 1, "/");
    Application().SetTag(220);
    WriteFileBytes(Ruta("salida.txt.txt"), std::string(5000, 'x'));
    const std::string texto = Componer("salida.txt");
    EXPECT_EQ(texto.substr(0, 14), "50|23/07/2019|");
    EXPECT_EQ(texto.size(), texto.find("\r\n") + 2);
}

TEST_F(ComponedorTest, FileThatCannotBeCreatedRaisesBeforeAnyRecord) {
    Insertar(kFecha, {{"N", "1", "510", "900", "1", "D", 1.0}});
    Consultar(kFecha);
    Application().SetTag(220);
    DtmTolvex->QryTolvex->Last();
    FrmTolvex->SvdGrabar->SetFileName(Ruta("no/existe/plano"));
    EXPECT_THROW(DtmTolvex->procesar(), EInOutError);
    EXPECT_EQ(FrmTolvex->PgeProceso->Hint(), "Registros: 1");
    EXPECT_FALSE(DirectoryExists(Ruta("no")));
}

TEST_F(ComponedorTest, AnsiCodePageAndControlsFollowTheRun) {
    // Accented text of a field reaches the file in the ANSI code page.
    Insertar(kFecha, {{"N", "1", "CUENTAÑ", "900", "1", "D", 1.0}});
    Consultar(kFecha);
    Formato(3, 4, 1, 1, "/");
    Application().SetTag(220);
    DtmTolvex->QryTolvex->DisableControls();
    const std::string texto = Componer();
    EXPECT_NE(texto.find("|CUENTA\xD1|"), std::string::npos);
    // The composer gives the controls back that a caller took.
    EXPECT_FALSE(DtmTolvex->QryTolvex->ControlsDisabled());
}

TEST_F(ComponedorTest, FullDiskRaisesAndTheRunStillCleansUp) {
    // A file on a full disk: one short record fails only when the file is
    // closed, many fail while they are written.
    for (const int registros : {1, 100}) {
        SCOPED_TRACE(registros);
        const TDateTime fecha = kFecha + registros;
        Insertar(fecha, std::vector<TEntrada>(registros, {"N", "1", "510", "900", "1", "D", 1.0}));
        Consultar(fecha);
        Formato(3, 4, 1, 1, "/");
        Application().SetTag(220);
        const std::string nombre = "lleno" + std::to_string(registros);
        std::filesystem::create_symlink("/dev/full", Ruta(nombre + ".txt"));
        FrmTolvex->SvdGrabar->SetFileName(Ruta(nombre));
        DtmTolvex->QryTolvex->DisableControls();
        try {
            DtmTolvex->procesar();
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message().rfind("Cannot write file \"" + Ruta(nombre) + ".txt\". ", 0), 0u)
                << e.Message();
        }
        EXPECT_FALSE(gTxArcPlano.IsOpen());
        EXPECT_FALSE(DtmTolvex->QryTolvex->ControlsDisabled());
    }
}

}  // namespace

// The server's providers as client datasets open them through the
// connection: the packets load, parameters select the rows, and the provider
// of free command text takes one read-only SELECT only.
#include <gtest/gtest.h>

#include "data/DBClient.h"
#include "rtl/DateTime.h"
#include "server/CacheSentencias.h"
#include "server/Proveedores.h"
#include "server/SentenciaSql.h"
#include "servidor_comun.h"

namespace pruebas {
namespace {

class ProveedoresTest : public ServidorTest {
protected:
    void SetUp() override {
        ServidorTest::SetUp();
        FCnx = Conectar();
        FCds = std::make_unique<TClientDataSet>(nullptr);
        FCds->SetRemoteServer(FCnx.get());
    }
    TClientDataSet& Abrir(const std::string& proveedor, const std::string& sql = {}) {
        FCds->Close();
        FCds->SetProviderName(proveedor);
        FCds->SetCommandText(sql);
        FCds->Open();
        return *FCds;
    }
    TParams& Params() { return FCds->Params(); }

    std::unique_ptr<TDCOMConnection> FCnx;
    std::unique_ptr<TClientDataSet> FCds;
};

TEST_F(ProveedoresTest, TheVoucherProviderServesTheEntriesOfOneDate) {
    const TDateTime fecha = EncodeDate(2026, 1, 31);
    Params().CreateParam(ftDate, "PDTFEC_PROC", ptInput).SetAsDate(fecha);
    auto& cds = Abrir("DtsPTolvex", "SELECT TIP_CONT FROM NM_NCMOV WHERE FEC_PROC = :PDTFEC_PROC");
    const int64_t esperadas =
        Base().Entero("SELECT COUNT(*) FROM NM_NCMOV WHERE FEC_PROC = " + std::to_string(fecha));
    ASSERT_GT(esperadas, 0);
    EXPECT_EQ(cds.RecordCount(), esperadas);
    // The provider's own statement is served, whatever the client's text says.
    for (const char* campo :
         {"TIP_CONT", "OBS_ERVA", "NRO_DOCU", "FEC_PROC", "COD_CUEN", "COD_TREL", "CCO_RELA",
          "NAT_TRAN", "VAL_TRAN", "COD_CONT", "SUB_CUE5"})
        EXPECT_NE(cds.FindField(campo), nullptr) << campo;
    EXPECT_EQ(cds.FieldByName("FEC_PROC")->AsDateTime(), fecha);
    EXPECT_EQ(cds.FieldByName("FEC_PROC")->DataType(), ftDateTime);
    EXPECT_EQ(cds.FieldByName("VAL_TRAN")->DataType(), ftFloat);

    Params().ParamByName("PDTFEC_PROC").SetAsDate(EncodeDate(2026, 1, 15));
    EXPECT_EQ(Abrir("DtsPTolvex").RecordCount(), 0);
}

TEST_F(ProveedoresTest, CompanyEmployeeAndLogProvidersFollowTheirParameters) {
    Params()
        .CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput)
        .SetAsSmallInt(servidor::EmpresaDemoFormatoA);
    auto& empre = Abrir("DtsGnEmpre");
    ASSERT_EQ(empre.RecordCount(), 1);
    EXPECT_EQ(empre.FieldByName("COD_EMPR")->AsInteger(), servidor::EmpresaDemoFormatoA);
    EXPECT_FALSE(empre.FieldByName("NOM_EMPR")->AsString().empty());
    EXPECT_NE(empre.FindField("NIT_EMPR"), nullptr);

    Params().Clear();
    const int64_t empleado =
        Base().Entero("SELECT MIN(COD_EMPL) FROM BI_EMPLE WHERE COD_EMPR = 22002");
    Params()
        .CreateParam(ftSmallint, "P_COD_EMPR", ptInput)
        .SetAsSmallInt(servidor::EmpresaDemoFormatoA);
    Params().CreateParam(ftFloat, "P_COD_EMPL", ptInput).SetAsFloat(static_cast<double>(empleado));
    auto& emple = Abrir("DtsPBiEmple");
    ASSERT_EQ(emple.RecordCount(), 1);
    EXPECT_EQ(emple.FieldByName("COD_EMPL")->AsFloat(), static_cast<double>(empleado));
    EXPECT_FALSE(emple.FieldByName("NOM_EMPL")->AsString().empty());
    Params().ParamByName("P_COD_EMPL").SetAsFloat(-100);
    EXPECT_EQ(Abrir("DtsPBiEmple").RecordCount(), 0);

    Base().Ejecutar(
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
        " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES"
        " ('ADMIN', 46000, 'A', 22002, 77, 'ADMIN', 'XTolvex', 46000, 1, 'Primera línea'),"
        " ('ADMIN', 46000, 'A', 22002, 77, 'ADMIN', 'XTolvex', 46000, 2, 'Segunda <b>línea</b>'),"
        " ('ADMIN', 46000, 'A', 22002, 78, 'ADMIN', 'XTolvex', 46000, 1, 'Otra sesión')");
    Params().Clear();
    Params()
        .CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput)
        .SetAsSmallInt(servidor::EmpresaDemoFormatoA);
    Params().CreateParam(ftInteger, "PIN_RMT_LOGP", ptInput).SetAsInteger(77);
    Params().CreateParam(ftString, "PST_COD_PROG", ptInput);  // sent without a value
    auto& dloge = Abrir("DtsPGnDloge");
    ASSERT_EQ(dloge.RecordCount(), 2);
    EXPECT_EQ(dloge.FieldByName("TXT_ERRO")->AsString(), "Primera línea");
    dloge.Next();
    EXPECT_EQ(dloge.FieldByName("TXT_ERRO")->AsString(), "Segunda <b>línea</b>");

    Base().Ejecutar(
        "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, COD_EMPL, NOM_EMPL,"
        " NUM_RGPR, NRO_REGI, DES_RGPR) VALUES (22002, 77, 'ADMIN', 'XTolvex', 1017, 'ANA PÉREZ',"
        " 250, 40, 'Generando archivo')");
    Params().Clear();
    Params()
        .CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput)
        .SetAsSmallInt(servidor::EmpresaDemoFormatoA);
    Params().CreateParam(ftInteger, "PIN_RMT_IPRO", ptInput).SetAsInteger(77);
    Params().CreateParam(ftString, "PST_COD_PROG", ptInput);
    Params().CreateParam(ftString, "PST_COD_USUA", ptInput);
    auto& rgpro = Abrir("DtsPGnRgpro");
    ASSERT_EQ(rgpro.RecordCount(), 1);
    EXPECT_EQ(rgpro.FieldByName("COD_EMPL")->AsFloat(), 1017.0);
    EXPECT_EQ(rgpro.FieldByName("NOM_EMPL")->AsString(), "ANA PÉREZ");
    EXPECT_EQ(rgpro.FieldByName("NUM_RGPR")->AsInteger(), 250);
    EXPECT_EQ(rgpro.FieldByName("NRO_REGI")->AsInteger(), 40);
    EXPECT_EQ(rgpro.FieldByName("DES_RGPR")->AsString(), "Generando archivo");
}

// Blob columns travel as bytes, declared or not; a text column stays text.
TEST_F(ProveedoresTest, BlobColumnsArriveAsBinaryFields) {
    std::string every, hex;
    for (int b = 0; b < 256; ++b) {
        every += static_cast<char>(b);
        hex += "0123456789ABCDEF"[b >> 4];
        hex += "0123456789ABCDEF"[b & 15];
    }
    Base().Ejecutar("UPDATE GN_EMPRE SET BMP_REPO = X'" + hex + "' WHERE COD_EMPR = 22002");
    const struct {
        const char* name;
        std::string provider, sql, field;
        TFieldType type;
        std::string value;
    } cases[] = {
        {"declared BLOB", "DtsGnEmpre", "", "BMP_REPO", ftBlob, every},
        {"blob of an expression", "DtsPTemporal", "SELECT X'00FF80' AS B", "B", ftBlob,
         std::string("\0\xFF\x80", 3)},
        {"text of an expression", "DtsPTemporal", "SELECT 'añ' AS T", "T", ftString, "añ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Params().Clear();
        Params()
            .CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput)
            .SetAsSmallInt(servidor::EmpresaDemoFormatoA);
        auto& cds = Abrir(c.provider, c.sql);
        ASSERT_EQ(cds.RecordCount(), 1);
        EXPECT_EQ(cds.FieldByName(c.field)->DataType(), c.type);
        EXPECT_EQ(cds.FieldByName(c.field)->AsString(), c.value);
    }
}

TEST_F(ProveedoresTest, TheFreeTextProviderRunsThePlaceQueries) {
    auto& pais = Abrir("DtsPTemporal", "select * from gn_paise");
    EXPECT_EQ(pais.RecordCount(), Base().Entero("SELECT COUNT(*) FROM GN_PAISE"));
    EXPECT_NE(pais.FindField("nom_pais"), nullptr);
    auto& dpto = Abrir("DtsPTemporal",
                       "select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0");
    EXPECT_EQ(dpto.RecordCount(),
              Base().Entero("SELECT COUNT(*) FROM GN_DIVIP WHERE cod_mpio = 0"));
    // A parameter of the client's text is bound by name; a column without a
    // declared type takes the kind of its values.
    Params().CreateParam(ftSmallint, "PAIS", ptInput).SetAsSmallInt(57);
    auto& cuenta =
        Abrir("DtsPTemporal", "SELECT COUNT(*) AS CUANTOS FROM gn_divip WHERE cod_pais = :PAIS;");
    EXPECT_EQ(cuenta.FieldByName("CUANTOS")->AsInteger(),
              Base().Entero("SELECT COUNT(*) FROM GN_DIVIP WHERE cod_pais = 57"));
}

TEST_F(ProveedoresTest, RepeatedColumnNamesGetFieldNamesOfTheirOwn) {
    auto& unidos = Abrir("DtsPTemporal", "select 1 as cod, 2 as COD, 3 as cod, 4 as cod_1");
    ASSERT_EQ(unidos.FieldCount(), 4);
    EXPECT_EQ(unidos.Fields().Fields(0)->FieldName(), "cod");
    EXPECT_EQ(unidos.Fields().Fields(1)->FieldName(), "COD_1");
    EXPECT_EQ(unidos.Fields().Fields(2)->FieldName(), "cod_2");
    // The name a later column brings is taken as it comes, and numbered on.
    EXPECT_EQ(unidos.Fields().Fields(3)->FieldName(), "cod_1_1");
    EXPECT_EQ(unidos.FieldByName("cod_2")->AsInteger(), 3);
}

TEST_F(ProveedoresTest, TheFreeTextProviderRefusesAnythingButOneReadOnlySelect) {
    const std::string soloSelect = "DtsPTemporal: sólo se permiten consultas SELECT de lectura.";
    const std::string una = "DtsPTemporal: sólo se permite una sentencia por consulta.";
    struct Caso {
        std::string Sql;
        std::string Mensaje;
    };
    const Caso casos[] = {
        {"DELETE FROM GN_PAISE", soloSelect},
        {"UPDATE GN_PAISE SET nom_pais = 'X'", soloSelect},
        {"INSERT INTO GN_PAISE (cod_pais) VALUES (999)", soloSelect},
        {"DROP TABLE GN_PAISE", soloSelect},
        {"PRAGMA table_info(GN_PAISE)", soloSelect},
        {"ATTACH DATABASE ':memory:' AS otra", soloSelect},
        {"WITH x AS (SELECT 1) DELETE FROM GN_PAISE", soloSelect},
        {"SELECT * FROM GN_PAISE; DELETE FROM GN_PAISE", una},
        {"SELECT CLA_USUA FROM GN_USUAR",
         "DtsPTemporal: la consulta lee datos reservados del servidor."},
        {"select p.nom_pais, u.cla_usua from gn_paise p join gn_usuar u",
         "DtsPTemporal: la consulta lee datos reservados del servidor."},
        {"SELECT 1; SELECT 2", una},
        {"   ", "DtsPTemporal: no se recibió ninguna sentencia SQL."},
        {"SELECT * FROM NO_EXISTE",
         "DtsPTemporal: la sentencia SQL no es válida: no such table: NO_EXISTE"},
    };
    const int64_t antes = Base().Entero("SELECT COUNT(*) FROM GN_PAISE");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Sql);
        FCds->Close();
        FCds->SetProviderName("DtsPTemporal");
        FCds->SetCommandText(caso.Sql);
        try {
            FCds->Open();
            ADD_FAILURE() << "opened";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), caso.Mensaje);
        }
        EXPECT_FALSE(FCds->Active());
    }
    EXPECT_EQ(Base().Entero("SELECT COUNT(*) FROM GN_PAISE"), antes);
    EXPECT_EQ(Base().Entero("SELECT COUNT(*) FROM sqlite_master WHERE name = 'GN_PAISE'"), 1);
}

TEST_F(ProveedoresTest, AnUnknownProviderIsReportedByName) {
    FCds->SetProviderName("DtsNmEmple");
    try {
        FCds->Open();
        FAIL() << "opened";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "Provider not exported: DtsNmEmple");
    }
}

// A connection that keeps its providers' statements answers every request
// with the bytes of a statement prepared for it alone: with the parameters of
// the request and none left over from the one before, also after a request
// that failed half-way.
TEST_F(ProveedoresTest, ReusedStatementsGiveTheSamePackets) {
    servidor::TBaseDatos bd;
    servidor::TCacheSentencias cache(bd.Handle());
    const double fecha = static_cast<double>(Base().Entero("SELECT MIN(FEC_PROC) FROM NM_NCMOV"));
    const double empleado = static_cast<double>(
        Base().Entero("SELECT MIN(COD_EMPL) FROM BI_EMPLE WHERE COD_EMPR = 22002"));
    Base().Ejecutar(
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
        " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES"
        " ('ADMIN', 46000, 'A', 22002, 77, 'ADMIN', 'XTolvex', 46000, 1, 'Línea <b>&</b>')");
    const int16_t empresa = servidor::EmpresaDemoFormatoA;
    struct Caso {
        const char* proveedor;
        std::vector<TRemoteParam> params;
    };
    const std::vector<Caso> casos = {
        {"DtsPTolvex", {{"PDTFEC_PROC", Variant::FromDate(fecha)}}},
        {"DtsPTolvex", {{"PDTFEC_PROC", Variant::FromDate(fecha + 1)}}},
        {"DtsPTolvex", {}},
        {"DtsPBiEmple", {{"P_COD_EMPR", Variant(empresa)}, {"P_COD_EMPL", Variant(empleado)}}},
        {"DtsPBiEmple", {{"P_COD_EMPR", Variant(empresa)}}},  // no employee: none of the last one's
        {"DtsPBiEmple", {{"P_COD_EMPR", Variant(empresa)}, {"P_COD_EMPL", Variant(-100.0)}}},
        {"DtsGnEmpre", {{"PSM_COD_EMPR", Variant(empresa)}}},
        {"DtsPGnRgpro",
         {{"PSM_COD_EMPR", Variant(empresa)}, {"PIN_RMT_IPRO", Variant(int32_t{7300})}}},
        {"DtsPGnDloge",
         {{"PSM_COD_EMPR", Variant(empresa)}, {"PIN_RMT_LOGP", Variant(int32_t{77})}}},
        {"DtsPGnDloge", {{"PSM_COD_EMPR", Variant(empresa)}}},
    };
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.proveedor) + " con " + std::to_string(c.params.size()) +
                         " parámetros");
            TProviderRequest solicitud;
            solicitud.Params = c.params;
            const std::string aparte =
                servidor::AtenderProveedor(bd.Handle(), c.proveedor, solicitud);
            EXPECT_EQ(servidor::AtenderProveedor(bd.Handle(), c.proveedor, solicitud, &cache),
                      aparte);
        }
        // A value that cannot be bound fails the request after the first
        // parameter was bound; the statement must come back clean.
        TProviderRequest mala;
        mala.Params = {{"P_COD_EMPR", Variant(empresa)},
                       {"P_COD_EMPL", Variant::ArrayOf({Variant(1), Variant(2)})}};
        EXPECT_THROW(servidor::AtenderProveedor(bd.Handle(), "DtsPBiEmple", mala, &cache),
                     Exception);
    }
    TProviderRequest empleadoSolo;
    empleadoSolo.Params = {{"P_COD_EMPL", Variant(empleado)}};
    EXPECT_EQ(servidor::AtenderProveedor(bd.Handle(), "DtsPBiEmple", empleadoSolo, &cache),
              servidor::AtenderProveedor(bd.Handle(), "DtsPBiEmple", empleadoSolo));
}

// The cache finds a statement by its whole text: statements of the same
// length, or one the start of the other, are statements of their own.
TEST_F(ProveedoresTest, TheCacheTellsApartStatementsOfTheSameLength) {
    servidor::TBaseDatos bd;
    servidor::TCacheSentencias cache(bd.Handle());
    struct Caso {
        const char* primera;
        const char* segunda;
        bool misma;
    };
    const Caso casos[] = {
        {"SELECT 1 AS A", "SELECT 1 AS A", true},   {"SELECT 1 AS A", "SELECT 2 AS A", false},
        {"SELECT 1 AS B", "SELECT 1 AS A", false},  {"SELECT 1 AS A", "SELECT 1 AS AB", false},
        {"SELECT 1 AS AB", "SELECT 1 AS A", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.primera) + " / " + c.segunda);
        sqlite3_stmt* primera = nullptr;
        {
            servidor::TSentenciaPrestada s(cache, c.primera);
            primera = s.Handle();
            EXPECT_STREQ(sqlite3_sql(primera), c.primera);
        }
        servidor::TSentenciaPrestada s(cache, c.segunda);
        EXPECT_STREQ(sqlite3_sql(s.Handle()), c.segunda);
        EXPECT_EQ(s.Handle() == primera, c.misma);
    }
}

// A request that fails halfway through its rows leaves none of them to the
// next request of the same statement, whose rows pass through the same store.
TEST_F(ProveedoresTest, ARequestThatFailsHalfwayLeavesNoRowsToTheNext) {
    servidor::TBaseDatos bd;
    servidor::TCacheSentencias cache(bd.Handle());
    const std::string empresa = std::to_string(servidor::EmpresaDemoFormatoA);
    Base().Ejecutar(
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
        " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES"
        " ('ADMIN', 46000, 'A', " +
        empresa +
        ", 91, 'ADMIN', 'XTolvex', 46000, 1, 'primera'),"
        " ('ADMIN', 46000, 'A', " +
        empresa +
        ", 91, 'ADMIN', 'XTolvex', 'sin fecha', 1, 'segunda'),"
        " ('ADMIN', 46000, 'A', " +
        empresa + ", 92, 'ADMIN', 'XTolvex', 46001, 1, 'otra')");
    auto solicitud = [](int32_t sesion) {
        TProviderRequest s;
        s.Params = {{"PSM_COD_EMPR", Variant(servidor::EmpresaDemoFormatoA)},
                    {"PIN_RMT_LOGP", Variant(sesion)}};
        return s;
    };
    auto falla = [&](servidor::TCacheSentencias* c) {
        try {
            servidor::AtenderProveedor(bd.Handle(), "DtsPGnDloge", solicitud(91), c);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string();
    };
    const std::string aparte = falla(nullptr);
    EXPECT_EQ(aparte, "El valor de la columna FEC_PROC no es numérico.");
    const std::string otra = servidor::AtenderProveedor(bd.Handle(), "DtsPGnDloge", solicitud(92));
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_EQ(falla(&cache), aparte);
        EXPECT_EQ(servidor::AtenderProveedor(bd.Handle(), "DtsPGnDloge", solicitud(92), &cache),
                  otra);
    }
}

// A cached statement keeps the room of a small result's rows for its next
// request; a large one, or one that fails, gives its memory back.
TEST_F(ProveedoresTest, OnlyASmallResultKeepsItsRoomWithTheStatement) {
    servidor::TBaseDatos bd;
    servidor::TCacheSentencias cache(bd.Handle());
    Base().Ejecutar("CREATE TABLE ZZ_FILAS (N INTEGER)");
    Base().Ejecutar(
        "INSERT INTO ZZ_FILAS WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s"
        " WHERE x < 300) SELECT x FROM s");
    Base().Ejecutar("INSERT INTO ZZ_FILAS VALUES ('no es número')");
    const char* const sql = "SELECT N FROM ZZ_FILAS WHERE N <= :P_N ORDER BY N";
    struct Caso {
        Variant hasta;
        bool falla;
        bool guarda;
    };
    const Caso casos[] = {
        {Variant(3), false, true},     {Variant(300), false, false}, {Variant(2), false, true},
        {Variant("zzz"), true, false},  // a text passes every number: the last row fails
        {Variant(1), false, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(VarToStr(c.hasta));
        TProviderRequest solicitud;
        solicitud.Params = {{"P_N", c.hasta}};
        if (c.falla) {
            EXPECT_THROW(servidor::EjecutarProveedor(bd.Handle(), sql, solicitud, &cache),
                         Exception);
        } else {
            EXPECT_EQ(servidor::EjecutarProveedor(bd.Handle(), sql, solicitud, &cache),
                      servidor::EjecutarProveedor(bd.Handle(), sql, solicitud));
        }
        servidor::TSentenciaPrestada s(cache, sql);
        ASSERT_NE(s.Almacen(), nullptr);
        EXPECT_EQ(s.Almacen()->Deleted.capacity() > 0, c.guarda);
    }
}

// A reused statement keeps its packet's fields; a change of the table's
// columns prepares it anew, and the fields follow the new columns.
TEST_F(ProveedoresTest, ReusedFieldsFollowAChangeOfTheTable) {
    servidor::TBaseDatos bd;
    servidor::TCacheSentencias cache(bd.Handle());
    TProviderRequest solicitud;
    solicitud.Params = {{"PSM_COD_EMPR", Variant(servidor::EmpresaDemoFormatoA)}};
    auto atender = [&] {
        return servidor::AtenderProveedor(bd.Handle(), "DtsGnEmpre", solicitud, &cache);
    };
    auto aparte = [&] { return servidor::AtenderProveedor(bd.Handle(), "DtsGnEmpre", solicitud); };
    EXPECT_EQ(atender(), aparte());
    EXPECT_EQ(atender(), aparte());
    Base().Ejecutar("ALTER TABLE GN_EMPRE ADD COLUMN ZZ_NUEVA VARCHAR(7) DEFAULT 'nueva'");
    const std::string despues = atender();
    EXPECT_EQ(despues, aparte());
    EXPECT_NE(despues.find("attrname=\"ZZ_NUEVA\" fieldtype=\"string\" WIDTH=\"7\""),
              std::string::npos);
    EXPECT_EQ(atender(), despues);
}

// The packet writer kept with a statement's fields follows every change of its
// table made by another connection: new names for the same columns, new kinds
// under the same names, a name that needs its own fieldname, and columns
// added. A statement prepared apart on a connection that has not yet seen the
// change gives the new fields too.
TEST_F(ProveedoresTest, TheKeptPacketWriterFollowsTheTablesNewFields) {
    servidor::TBaseDatos bd;
    servidor::TCacheSentencias cache(bd.Handle());
    Base().Ejecutar("CREATE TABLE ZZ_CAMBIA (A INTEGER, B VARCHAR(5))");
    Base().Ejecutar("INSERT INTO ZZ_CAMBIA VALUES (1, 'uno'), (2, NULL)");
    const char* const sql = "SELECT * FROM ZZ_CAMBIA WHERE A >= :P_A";
    TProviderRequest solicitud;
    solicitud.Params = {{"P_A", Variant(1)}};
    TProviderRequest libre;
    libre.CommandText = "SELECT * FROM ZZ_CAMBIA WHERE A >= 1";
    servidor::TBaseDatos otra;
    struct Caso {
        const char* cambio;  // nullptr: the table as it is
        const char* campos;  // the packet's field definitions
    };
    const Caso casos[] = {
        {nullptr,
         "<FIELD attrname=\"A\" fieldtype=\"i4\"/>"
         "<FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"5\"/>"},
        {"ALTER TABLE ZZ_CAMBIA RENAME COLUMN B TO C",
         "<FIELD attrname=\"A\" fieldtype=\"i4\"/>"
         "<FIELD attrname=\"C\" fieldtype=\"string\" WIDTH=\"5\"/>"},
        {"DROP TABLE ZZ_CAMBIA; CREATE TABLE ZZ_CAMBIA (A BIGINT, C VARCHAR(9));"
         " INSERT INTO ZZ_CAMBIA VALUES (3, 'tres')",
         "<FIELD attrname=\"A\" fieldtype=\"i8\"/>"
         "<FIELD attrname=\"C\" fieldtype=\"string\" WIDTH=\"9\"/>"},
        {"ALTER TABLE ZZ_CAMBIA RENAME COLUMN C TO \"Mi Campo\"",
         "<FIELD attrname=\"A\" fieldtype=\"i8\"/>"
         "<FIELD attrname=\"_Mi_Campo\" fieldname=\"Mi Campo\" fieldtype=\"string\" "
         "WIDTH=\"9\"/>"},
        {"ALTER TABLE ZZ_CAMBIA ADD COLUMN D DATE",
         "<FIELD attrname=\"A\" fieldtype=\"i8\"/>"
         "<FIELD attrname=\"_Mi_Campo\" fieldname=\"Mi Campo\" fieldtype=\"string\" "
         "WIDTH=\"9\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cambio ? c.cambio : "la tabla como se creó");
        if (c.cambio) Base().Ejecutar(c.cambio);
        const std::string aparte = servidor::EjecutarProveedor(bd.Handle(), sql, solicitud);
        EXPECT_NE(aparte.find(std::string("<FIELDS>") + c.campos + "</FIELDS>"), std::string::npos)
            << aparte;
        // The first request after the change finds it; the next ones reuse
        // what that one kept.
        for (int vez = 0; vez < 2; ++vez)
            EXPECT_EQ(servidor::EjecutarProveedor(bd.Handle(), sql, solicitud, &cache), aparte);
        // The client's own query, on a connection that saw the table before.
        EXPECT_NE(servidor::AtenderProveedor(otra.Handle(), "DtsPTemporal", libre)
                      .find(std::string("<FIELDS>") + c.campos + "</FIELDS>"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace pruebas

namespace pruebas {
namespace {

// Rows taken straight from the statement give the bytes of rows read first
// and converted after: for the system's tables and for values of another
// kind than their column declares.
TEST_F(ProveedoresTest, RowsStraightFromTheStatementGiveTheSamePacket) {
    servidor::TBaseDatos bd;
    Base().Ejecutar(
        "CREATE TABLE ZZ_MEZCLA (ENTERO INTEGER, CORTO SMALLINT, LOGICO BOOLEAN, REAL_ DOUBLE,"
        " FECHA DATETIME, SOLO_FECHA DATE, TEXTO VARCHAR(10), FIJO CHAR(4), LARGO TEXT, DATOS "
        "BLOB)");
    Base().Ejecutar(
        "INSERT INTO ZZ_MEZCLA VALUES"
        " (1, 2, 5, 2.5, 46000.25, 46000, 'uno', 'ABCD', 'texto largo', x'00FF41'),"
        " (2.6, -3.5, 0, 7, 46001, 46001.75, 42, 3.25, x'C3B1', 'texto'),"
        " (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        " (-9007199254740993, 32767, -1, -0.0, -1.5, 0, '', '', '', x'')");
    Base().Ejecutar("CREATE TABLE ZZ_MALA (NUMERO INTEGER)");
    Base().Ejecutar("INSERT INTO ZZ_MALA VALUES (1), ('no es número')");
    const double fecha = static_cast<double>(Base().Entero("SELECT MIN(FEC_PROC) FROM NM_NCMOV"));
    const std::string casos[] = {
        servidor::SqlMovimientosComprobante,
        "SELECT * FROM GN_EMPRE",
        "SELECT * FROM BI_EMPLE",
        "SELECT * FROM GN_DLOGE",
        "SELECT * FROM GN_RGPRO",
        "SELECT * FROM ZZ_MEZCLA",
        "SELECT * FROM ZZ_MEZCLA WHERE 0",
        "SELECT * FROM ZZ_MALA",
    };
    for (const std::string& sql : casos) {
        SCOPED_TRACE(sql);
        auto paquete = [&](bool directo) {
            servidor::TSentencia s(bd.Handle(), sql);
            if (sqlite3_bind_parameter_count(s.Handle()) > 0) s.Bind(1, fecha);
            try {
                return servidor::PaqueteDeSentencia(bd.Handle(), s.Handle(), SIZE_MAX, directo);
            } catch (const Exception& e) {
                return "error: " + e.Message();
            }
        };
        const std::string directo = paquete(true);
        EXPECT_EQ(directo, paquete(false));
        EXPECT_NE(
            directo.find(sql.find("ZZ_MALA") != std::string::npos ? "no es numérico" : "<ROWDATA>"),
            std::string::npos)
            << directo.substr(0, 200);
    }
}

}  // namespace
}  // namespace pruebas

// What the module asks of the application server: the clean-up of a
// session's rows and the place names.
#include "gnlibre_comun.h"
#include "rtl/Text.h"

namespace gnlibre {
namespace {

class Limpieza : public GnLibreTest {};

TEST_F(Limpieza, RequestsCarryTheStatementAndTypedKeys) {
    auto cnx = ConectarFalso({});
    Dtm->LimpiarLogErrores(cnx.get(), 300, 40000, " jdoe ", " xtolvex ");
    Dtm->LimpiarRegistroProc(cnx.get(), 300, 40000, " jdoe ", " xtolvex ");
    const auto& ll = Guion().Llamadas;
    ASSERT_EQ(ll.size(), 3u);
    const char* tablas[] = {"GN_DLOGE", "GN_LOGPR", "GN_RGPRO"};
    for (size_t i = 0; i < ll.size(); ++i) {
        SCOPED_TRACE(tablas[i]);
        const Variant& s = ll[i].Solicitud;
        ASSERT_TRUE(s.IsArray());
        EXPECT_EQ(s.ArrayLowBound(), 0);
        EXPECT_EQ(s.ArrayHighBound(), 4);
        EXPECT_TRUE(Pos(std::string("DELETE FROM ") + tablas[i], s[0].AsString()) > 0);
        EXPECT_EQ(s[1].VType(), varSmallint);
        EXPECT_EQ(s[1].AsInteger(), 300);
        EXPECT_EQ(s[2].VType(), varInteger);
        EXPECT_EQ(s[2].AsInteger(), 40000);
    }
    // The log deletions trim and capitalise; the register deletion sends what it got.
    EXPECT_EQ(ll[0].Solicitud[3].AsString(), "JDOE");
    EXPECT_EQ(ll[0].Solicitud[4].AsString(), "XTOLVEX");
    EXPECT_EQ(ll[1].Solicitud[3].AsString(), "JDOE");
    EXPECT_EQ(ll[1].Solicitud[4].AsString(), "XTOLVEX");
    EXPECT_EQ(ll[2].Solicitud[3].AsString(), " jdoe ");
    EXPECT_EQ(ll[2].Solicitud[4].AsString(), " xtolvex ");
    EXPECT_EQ(ll[0].Solicitud[0].AsString(),
              " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = "
              ":PIN_RMT_LOGP)    AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND "
              "(UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ");
    EXPECT_EQ(ll[2].Solicitud[0].AsString(),
              " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = "
              ":PIN_RMT_IPRO) AND        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        "
              "(UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ");
}

TEST_F(Limpieza, OnlyResultOneFails) {
    struct Caso {
        const char* nombre;
        std::vector<TGuion::TRespuesta> respuestas;
        std::string error;  // empty: no failure
        size_t llamadas;
    };
    const Caso casos[] = {
        {"detail refused",
         {{Variant(int32_t(1)), "sin permiso"}},
         "Error al Borrar el Detalle del Log de Errores: sin permiso",
         1},
        {"warning kept for the second",
         {{Variant(int32_t(0)), "aviso"}, {Variant(int32_t(1))}},
         "Error al Borrar el Log de Errores: aviso",
         2},
        {"other results succeed", {{Variant(int32_t(2)), "x"}, {Variant(int32_t(-1))}}, "", 2},
        {"null succeeds", {{Variant::Null()}, {Variant("0")}}, "", 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto cnx = ConectarFalso(c.respuestas);
        if (c.error.empty()) {
            EXPECT_NO_THROW(Dtm->LimpiarLogErrores(cnx.get(), 1, 2, "u", "p"));
        } else {
            try {
                Dtm->LimpiarLogErrores(cnx.get(), 1, 2, "u", "p");
                ADD_FAILURE() << "no failure";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.error);
                EXPECT_EQ(e.ClassName(), "Exception");
            }
        }
        EXPECT_EQ(Guion().Llamadas.size(), c.llamadas);
    }
    // The second call is sent the message the first one left.
    auto cnx = ConectarFalso({{Variant(int32_t(0)), "aviso"}});
    Dtm->LimpiarLogErrores(cnx.get(), 1, 2, "u", "p");
    EXPECT_EQ(Guion().Llamadas[1].MensajeRecibido, "aviso");

    auto cnx2 = ConectarFalso({{Variant(int32_t(1)), "bloqueado"}});
    try {
        Dtm->LimpiarRegistroProc(cnx2.get(), 1, 2, "u", "p");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error al Borrar el Registro del Proceso: bloqueado");
    }
}

TEST_F(Limpieza, StandInServerDeletesOnlyTheSessionsRows) {
    auto cnx = Conectar();
    cnx->AppServer();
    const std::string e = std::to_string(servidor::EmpresaDemoFormatoA);
    {
        TSqlite db(RutaServidor());
        for (const char* sesion : {"55", "56"}) {
            db.Ejecutar(
                "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP,"
                " COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('JDOE', 1, 'A', " +
                e + ", " + sesion + ", 'JDOE    ', 'XTOLVEX ', 1, 1, 't')");
            db.Ejecutar("INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (" +
                        e + ", " + sesion + ", 'JDOE', 'XTOLVEX')");
            db.Ejecutar("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (" +
                        e + ", " + sesion + ", 'JDOE', 'XTolvex')");
        }
    }
    // A register row whose fixed-width codes carry their blanks is the session's too.
    TSqlite(RutaServidor())
        .Ejecutar("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (" + e +
                  ", 55, 'JDOE    ', 'XTOLVEX ')");
    Dtm->LimpiarLogErrores(cnx.get(), servidor::EmpresaDemoFormatoA, 55, " jdoe", "XTolvex ");
    Dtm->LimpiarRegistroProc(cnx.get(), servidor::EmpresaDemoFormatoA, 55, "jdoe", "xtolvex");
    TSqlite db(RutaServidor());
    for (const char* t : {"GN_DLOGE", "GN_LOGPR"}) {
        EXPECT_EQ(db.Entero(std::string("SELECT COUNT(*) FROM ") + t + " WHERE RMT_LOGP = 55"), 0)
            << t;
        EXPECT_EQ(db.Entero(std::string("SELECT COUNT(*) FROM ") + t + " WHERE RMT_LOGP = 56"), 1)
            << t;
    }
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = 55"), 0);
    EXPECT_EQ(db.Entero("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = 56"), 1);
}

TEST_F(Limpieza, MissingConnectionOrMethodPropagates) {
    EXPECT_THROW(Dtm->LimpiarLogErrores(nullptr, 1, 2, "u", "p"), Exception);
    auto sinMetodos = std::make_unique<TDCOMConnection>(nullptr);
    sinMetodos->SetServerName("PruebasGnLibre.NoRegistrado");
    EXPECT_ANY_THROW(Dtm->LimpiarRegistroProc(sinMetodos.get(), 1, 2, "u", "p"));
}

class Lugares : public GnLibreTest {};

TEST_F(Lugares, LocalLookupsFillNamesOrNoExiste) {
    auto cnx = Conectar();
    struct Caso {
        const char* nombre;
        Variant pais, dpto, mpio, loca;
        const char *nomPais, *nomDpto, *nomMpio, *nomLoca;
    };
    const Caso casos[] = {
        {"existing town, no locality", Variant(57), Variant(5), Variant(1), Variant::Null(),
         "COLOMBIA", "ANTIOQUIA", "MEDELLÍN", ""},
        {"unknown town", Variant(57), Variant(5), Variant(999), Variant::Null(), "COLOMBIA",
         "ANTIOQUIA", "NO EXISTE", ""},
        {"locality found", Variant(57), Variant(11), Variant(1), Variant(2), "COLOMBIA",
         "BOGOTÁ D.C.", "BOGOTÁ D.C.", "CHAPINERO"},
        {"locality 0", Variant(57), Variant(5), Variant(1), Variant(0), "COLOMBIA", "ANTIOQUIA",
         "MEDELLÍN", ""},
        {"unknown locality", Variant(57), Variant(5), Variant(1), Variant(77), "COLOMBIA",
         "ANTIOQUIA", "MEDELLÍN", "NO EXISTE"},
        {"country 0 is filtered", Variant(0), Variant(5), Variant(1), Variant::Null(), "NO EXISTE",
         "NO EXISTE", "NO EXISTE", ""},
        {"department 0 is filtered", Variant(57), Variant(0), Variant(0), Variant::Null(),
         "COLOMBIA", "NO EXISTE", "NO EXISTE", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::string p = "?", d = "?", m = "?", l = "?";
        Dtm->LocalQuerys(cnx.get(), c.pais, c.dpto, c.mpio, c.loca, p, d, m, l);
        EXPECT_EQ(p, c.nomPais);
        EXPECT_EQ(d, c.nomDpto);
        EXPECT_EQ(m, c.nomMpio);
        EXPECT_EQ(l, c.nomLoca);
    }
    // Later calls use the rows already read: no server is asked.
    std::string p, d, m, l;
    Dtm->LocalQuerys(nullptr, Variant(58), Variant(1), Variant(1), Variant::Null(), p, d, m, l);
    EXPECT_EQ(m, "CARACAS");
}

TEST_F(Lugares, FailedOpenStaysClosedAndIsRetried) {
    std::string p, d, m, l;
    EXPECT_ANY_THROW(Dtm->LocalQuerys(nullptr, Variant(57), Variant(5), Variant(1), Variant::Null(),
                                      p, d, m, l));
    EXPECT_FALSE(Dtm->QryPais->Active());
    auto cnx = Conectar();
    Dtm->LocalQuerys(cnx.get(), Variant(57), Variant(5), Variant(1), Variant::Null(), p, d, m, l);
    EXPECT_EQ(p, "COLOMBIA");
}

TEST_F(Lugares, DiviPolWritesNamesIntoTheFields) {
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("NOM_PAIS", ftString, 40);
    ds.FieldDefs().Add("NOM_MPIO", ftString, 40);
    ds.CreateDataSet();
    ds.Append();
    auto cnx = Conectar();
    Dtm->DiviPol(cnx.get(), &ds, {Variant(57), Variant(5), Variant(1)}, {"NOM_PAIS", "NOM_MPIO"});
    EXPECT_EQ(ds.FieldByName("NOM_PAIS")->AsString(), "COLOMBIA");
    EXPECT_EQ(ds.FieldByName("NOM_MPIO")->AsString(), "ANTIOQUIA");
    // A field the dataset lacks fails after the fields before it were written.
    EXPECT_THROW(Dtm->DiviPol(cnx.get(), &ds, {Variant(58), Variant(1)}, {"NOM_PAIS", "NO_HAY"}),
                 EDatabaseError);
    EXPECT_EQ(ds.FieldByName("NOM_PAIS")->AsString(), "VENEZUELA");
}

TEST_F(Lugares, DiviPolSendsZeroForNullAndRaisesTheServersMessage) {
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("A", ftString, 40);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("A")->SetAsString("antes");
    auto cnx = ConectarFalso({{Variant(int32_t(1)), "código inválido"}});
    try {
        Dtm->DiviPol(cnx.get(), &ds, {Variant::Null(), Variant(5)}, {"A"});
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "código inválido");
    }
    EXPECT_EQ(ds.FieldByName("A")->AsString(), "antes");
    const Variant& codigos = Guion().Llamadas.at(0).Solicitud;
    EXPECT_EQ(codigos[0].AsInteger(), 0);
    EXPECT_FALSE(codigos[0].IsNull());
    EXPECT_EQ(codigos[1].AsInteger(), 5);

    // Fewer names than fields: the variant layer's index error.
    auto cnx2 = ConectarFalso({{Variant(int32_t(0)), nullptr, Variant::ArrayOf({Variant("X")})}});
    EXPECT_THROW(Dtm->DiviPol(cnx2.get(), &ds, {Variant(1), Variant(2)}, {"A", "A"}),
                 EVariantBadIndexError);
    EXPECT_EQ(ds.FieldByName("A")->AsString(), "X");
}

}  // namespace
}  // namespace gnlibre

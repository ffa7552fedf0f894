// EjecutarSQL runs the session's deletions that the client sends, with their
// four values bound, and nothing else.
#include <gtest/gtest.h>

#include "rtl/Text.h"
#include "server/XTolvexDmr.h"
#include "servidor_comun.h"

namespace pruebas {
namespace {

// The texts exactly as the general library sends them, blanks included.
const std::string kDloge =
    " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
    "AND"
    " (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) ="
    " UPPER(RTRIM(:PST_COD_PROG))) ";
const std::string kLogpr =
    " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
    "AND"
    " (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) ="
    " UPPER(RTRIM(:PST_COD_PROG))) ";
const std::string kRgpro =
    " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) "
    "AND "
    "       (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
    "(:PST_COD_PROG)) ";

class EjecutarSqlTest : public ServidorTest {
protected:
    void SetUp() override {
        ServidorTest::SetUp();
        FCnx = Conectar();
        // Two sessions of one user, and the same session number of another
        // company and another user: only the first one's rows may go.
        for (const char* fila : {"22002, 500, 'JDOE', 'XTOLVEX'", "22002, 501, 'JDOE', 'XTOLVEX'",
                                 "220, 500, 'JDOE', 'XTOLVEX'", "22002, 500, 'OTRO', 'XTOLVEX'"}) {
            const std::string f = fila;
            Base().Ejecutar(
                "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP,"
                " COD_USUA, COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('JDOE', 46000, 'A', " +
                f + ", 46000, 1, 'error')");
            Base().Ejecutar(
                "INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (" + f + ")");
            Base().Ejecutar(
                "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (" + f + ")");
        }
    }

    int Ejecutar(Variant params, std::string& mensaje) {
        Variant out;
        Variant msg(mensaje);
        const int r = FCnx->AppServer().Call("EjecutarSQL", {&params, &out, &msg}).AsInteger();
        mensaje = msg.AsString();
        return r;
    }
    static Variant Solicitud(const std::string& sql, const char* usuario = "JDOE",
                             const char* programa = "XTOLVEX") {
        return Variant::ArrayOf({Variant(sql), Variant(int16_t{22002}), Variant(int32_t{500}),
                                 Variant(usuario), Variant(programa)});
    }
    int64_t Filas(const char* tabla) {
        return Base().Entero(std::string("SELECT COUNT(*) FROM ") + tabla);
    }

    std::unique_ptr<TDCOMConnection> FCnx;
};

TEST_F(EjecutarSqlTest, EachDeletionRemovesOnlyTheSessionsRows) {
    for (const auto& [sql, tabla, sesion] :
         {std::tuple{kDloge, "GN_DLOGE", "RMT_LOGP"}, std::tuple{kLogpr, "GN_LOGPR", "RMT_LOGP"},
          std::tuple{kRgpro, "GN_RGPRO", "RMT_IPRO"}}) {
        SCOPED_TRACE(tabla);
        std::string mensaje;
        EXPECT_EQ(Ejecutar(Solicitud(sql), mensaje), 0);
        EXPECT_EQ(mensaje, "");
        EXPECT_EQ(Filas(tabla), 3);
        EXPECT_EQ(
            Base().Entero(std::string("SELECT COUNT(*) FROM ") + tabla +
                          " WHERE COD_EMPR = 22002 AND " + sesion + " = 500 AND COD_USUA = 'JDOE'"),
            0);
    }
}

TEST_F(EjecutarSqlTest, TheLogDeletionsCompareUserAndProgramInCapitals) {
    std::string mensaje;
    EXPECT_EQ(Ejecutar(Solicitud(kDloge, "jdoe", "xtolvex"), mensaje), 0);
    EXPECT_EQ(Filas("GN_DLOGE"), 3);
}

TEST_F(EjecutarSqlTest, ASuccessLeavesTheCallersMessageAsItWas) {
    std::string mensaje = "aviso de la llamada anterior";
    EXPECT_EQ(Ejecutar(Solicitud(kLogpr), mensaje), 0);
    EXPECT_EQ(mensaje, "aviso de la llamada anterior");
}

TEST_F(EjecutarSqlTest, AnythingElseIsRefusedAndChangesNothing) {
    const std::string refused =
        "EjecutarSQL: sentencia no autorizada; el servidor sólo ejecuta las sentencias del "
        "sistema.";
    const std::string shape = "EjecutarSQL: se esperaban la sentencia y sus cuatro parámetros.";
    struct Caso {
        const char* Nombre;
        Variant Params;
        std::string Mensaje;
    };
    const Caso casos[] = {
        {"another statement", Solicitud("DELETE FROM GN_DLOGE"), refused},
        {"a second statement after an allowed one", Solicitud(kDloge + "; DELETE FROM GN_LOGPR"),
         refused},
        {"allowed text with its blanks trimmed", Solicitud(Trim(kDloge)), refused},
        {"allowed text in small letters", Solicitud(LowerCase(kDloge)), refused},
        {"a schema change", Solicitud("DROP TABLE GN_RGPRO"), refused},
        {"no statement text",
         Variant::ArrayOf({Variant(int32_t{1}), Variant(int16_t{22002}), Variant(int32_t{500}),
                           Variant("JDOE"), Variant("XTOLVEX")}),
         refused},
        {"four elements",
         Variant::ArrayOf(
             {Variant(kDloge), Variant(int16_t{22002}), Variant(int32_t{500}), Variant("JDOE")}),
         shape},
        {"not an array", Variant(kDloge), shape},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        std::string mensaje = "previo";
        EXPECT_EQ(Ejecutar(caso.Params, mensaje), 1);
        EXPECT_EQ(mensaje, caso.Mensaje);
    }
    EXPECT_EQ(Filas("GN_DLOGE"), 4);
    EXPECT_EQ(Filas("GN_LOGPR"), 4);
    EXPECT_EQ(Filas("GN_RGPRO"), 4);
}

TEST_F(EjecutarSqlTest, AValueThatCannotBeBoundIsAFailureNotACrash) {
    const struct {
        Variant Valor;
        const char* Mensaje;
    } casos[] = {
        {Variant::ArrayOf({Variant("JDOE")}),
         "EjecutarSQL: Parámetro 3 no válido: un arreglo no se puede enlazar."},
        {Variant::FromError(0), "EjecutarSQL: Parámetro 3 no válido: tipo Error no soportado."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Mensaje);
        Variant params = Solicitud(kRgpro);
        params[3] = c.Valor;
        std::string mensaje;
        EXPECT_EQ(Ejecutar(params, mensaje), 1);
        EXPECT_EQ(mensaje, c.Mensaje);
        EXPECT_EQ(Filas("GN_RGPRO"), 4);
    }
}

}  // namespace
}  // namespace pruebas

// The stand-in server's frame through the remote layer: registration, its
// database file, logins and the methods that do not touch providers.
#include <gtest/gtest.h>

#include <functional>

#include "data/DBClient.h"

#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "server/XTolvexDmr.h"
#include "servidor_comun.h"

namespace pruebas {
namespace {

int Generic(TDCOMConnection& c, Variant in, Variant& out) {
    out = Variant::CreateArray(0, -1);
    return c.AppServer().Call("Generic", {&in, &out}).AsInteger();
}

using ServidorMetodosTest = ServidorTest;

TEST_F(ServidorMetodosTest, IsFoundByNameAndIdentifierAndKeepsItsDatabaseInTheDataFolder) {
    for (const auto& [guid, nombre] :
         {std::pair<std::string, std::string>{"", "XTolvex.XTolvexDmr"},
          {"{6b4a3378-77d3-43f7-bc02-eb8785d8a34f}", ""}}) {
        TDCOMConnection c(nullptr);
        c.SetServerGUID(guid);
        c.SetServerName(nombre);
        c.Open();
        const Variant fecha = c.AppServer().Call("BuscarFechaServidor", {});
        EXPECT_EQ(fecha.VType(), varDate);
    }
    const std::string ruta = FHome.DataHome() + "/Brontec/Quillon/XTolvex.db";
    EXPECT_EQ(servidor::RutaBaseDatos(), ruta);
    EXPECT_TRUE(FileExists(ruta));
    // Schema and demo data came with the first connection.
    EXPECT_EQ(Base().Entero("SELECT COUNT(*) FROM GN_USUAR"), 2);
    EXPECT_GT(Base().Entero("SELECT COUNT(*) FROM NM_NCMOV"), 0);
}

TEST_F(ServidorMetodosTest, TheDatabaseFileIsASetting) {
    const std::string ruta = FHome.Path() + "/otra/servidor.db";
    setenv("QUILLON_SERVER_DB", ruta.c_str(), 1);
    auto c = Conectar();
    EXPECT_TRUE(FileExists(ruta));
    EXPECT_FALSE(FileExists(FHome.DataHome() + "/Brontec/Quillon/XTolvex.db"));
}

TEST_F(ServidorMetodosTest, AnUnknownMethodOrAWrongArgumentCountRaisesInTheCaller) {
    auto c = Conectar();
    try {
        c->AppServer().Call("BorrarTodo", {});
        FAIL() << "no exception";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "Method 'BorrarTodo' not supported by automation object");
    }
    Variant in;
    EXPECT_THROW(c->AppServer().Call("Generic", {&in}), EOleSysError);
}

TEST_F(ServidorMetodosTest, ProgramLoginChecksUserAndPassword) {
    const std::string clave = servidor::ClaveDemo();
    const CasoLogin casos[] = {
        {"valid", DatosLogin("ADMIN", clave), 0, ""},
        {"user in small letters with blanks", DatosLogin(" nomina ", clave), 0, ""},
        {"wrong password", DatosLogin("ADMIN", clave + "x"), 1,
         "Usuario o contraseña incorrectos."},
        {"password case matters", DatosLogin("ADMIN", UpperCase(clave)), 1,
         "Usuario o contraseña incorrectos."},
        {"unknown user", DatosLogin("NADIE", clave), 1, "Usuario o contraseña incorrectos."},
        {"empty user", DatosLogin("", ""), 1, "Usuario o contraseña incorrectos."},
        {"short array", Variant::ArrayOf({Variant("QUILLON"), Variant("ADMIN"), Variant(clave)}), 1,
         "Datos de inicio de sesión incompletos."},
        {"not an array", Variant("ADMIN"), 1, "Datos de inicio de sesión incompletos."},
        {"company at the top of 16 bits", DatosLogin("ADMIN", clave, 32767), 0, ""},
        {"company past 16 bits (87538 is 22002 in 16 bits)", DatosLogin("ADMIN", clave, 87538), 1,
         "Código de empresa no válido: 87538 (debe estar entre -32768 y 32767)."},
        {"company below 16 bits", DatosLogin("ADMIN", clave, -40000), 1,
         "Código de empresa no válido: -40000 (debe estar entre -32768 y 32767)."},
    };
    auto c = Conectar();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        std::string error;
        EXPECT_EQ(Login(*c, caso.Login, error), caso.Resultado);
        EXPECT_EQ(error, caso.Error);
    }
}

TEST_F(ServidorMetodosTest, TheProcessNeedsALoginOnItsOwnConnection) {
    const std::string refusal =
        "Sesión no iniciada: el servidor exige ProgramLogin antes de Procesar.";
    auto c = Conectar();
    Variant out;
    EXPECT_EQ(Generic(*c, Variant::ArrayOf({Variant("Procesar")}), out), 1);
    ASSERT_EQ(out.ArrayCount(), 1);
    EXPECT_EQ(out[0].AsString(), refusal);

    Variant in = Variant::CreateArray(0, -1);
    Variant salida = Variant::CreateArray(0, -1);
    Variant error("");
    EXPECT_EQ(c->AppServer().Call("Procesar", {&in, &salida, &error}).AsInteger(), 1);
    EXPECT_EQ(error.AsString(), refusal);

    // A refused login leaves the connection without a session, and a refused
    // second login ends the first one.
    std::string e;
    EXPECT_EQ(Login(*c, DatosLogin("ADMIN", "mala"), e), 1);
    EXPECT_EQ(Generic(*c, Variant::ArrayOf({Variant("Procesar")}), out), 1);
    EXPECT_EQ(out[0].AsString(), refusal);
    EXPECT_EQ(Login(*c, DatosLogin("ADMIN", servidor::ClaveDemo()), e), 0);
    EXPECT_EQ(Login(*c, DatosLogin("ADMIN", "mala"), e), 1);
    EXPECT_EQ(Generic(*c, Variant::ArrayOf({Variant("Procesar")}), out), 1);
    EXPECT_EQ(out[0].AsString(), refusal);
}

// A worker's request as the framework sends it, through both entries: Generic
// puts the error text in front of the result data, Procesar returns the data.
TEST_F(ServidorMetodosTest, ALoggedInWorkerGetsTheFlatFileText) {
    const TDateTime fecha = EncodeDate(2026, 1, 31);
    auto w = ConectarConSesion();
    const int64_t filas =
        Base().Entero("SELECT COUNT(*) FROM NM_NCMOV WHERE FEC_PROC = " + std::to_string(fecha));
    ASSERT_GT(filas, 0);
    const std::string n = std::to_string(filas);
    const Variant datos = Variant::ArrayOf(
        {Variant("<%PARAMETROS%>"),
         Variant("TotalReg;Usuar;NombProg;Format;ForAno;ForMes;ForDia;Separa;gDtFecha"),
         Variant(static_cast<int32_t>(filas)),
         Variant("ADMIN"),
         Variant("XTolvex"),
         Variant(int32_t{3}),
         Variant(int32_t{4}),
         Variant(int32_t{1}),
         Variant(int32_t{1}),
         Variant("/"),
         Variant::FromDate(fecha),
         Variant(),
         Variant("<%__THREADID%>1"),
         Variant("<%__SESSIONID%>321"),
         Variant("<%__IDXMINIMO%>1"),
         Variant("<%__IDXMAXIMO%>" + n),
         Variant("<%__DEBUGMODE%>0"),
         Variant("<%__SQL%>SELECT"),
         Variant("<%__TRX%>0"),
         Variant("<%__PROGRESSBUFFER%>1"),
         Variant("<%__LOGCACHE%>0"),
         Variant("<%__XMLDADA%>")});
    auto regproc = [](const Variant& v) {
        for (int i = 0; i < v.ArrayCount(); ++i)
            if (v[i].IsStr() && v[i].AsString().rfind("<%REGPROC%>", 0) == 0)
                return v[i].AsString().substr(11);
        return std::string("(absent)");
    };

    std::vector<Variant> in = {Variant("Procesar")};
    for (int i = 0; i < datos.ArrayCount(); ++i) in.push_back(datos[i]);
    Variant out;
    EXPECT_EQ(Generic(*w, Variant::ArrayOf(in), out), 0);
    ASSERT_GE(out.ArrayCount(), 2);
    EXPECT_EQ(out[0].AsString(), "");
    EXPECT_FALSE(out[1].AsString().empty());
    EXPECT_EQ(regproc(out), n);

    Variant entrada = datos;
    Variant salida = Variant::CreateArray(0, -1);
    Variant error("");
    EXPECT_EQ(w->AppServer().Call("Procesar", {&entrada, &salida, &error}).AsInteger(), 0);
    EXPECT_EQ(error.AsString(), "");
    ASSERT_GE(salida.ArrayCount(), 1);
    EXPECT_EQ(salida[0].AsString(), out[1].AsString());
    EXPECT_EQ(regproc(salida), n);
}

TEST_F(ServidorMetodosTest, GenericAnswersTheControlCallsAndRefusesUnknownFunctions) {
    const Variant bloque = Variant::ArrayOf(
        {Variant("<%PARAMETROS%>"), Variant("gInSesionID"), Variant(int32_t{4711}), Variant("")});
    struct Caso {
        const char* Nombre;
        Variant In;
        int Resultado;
        std::string Texto;
    };
    auto con = [](std::initializer_list<Variant> v) { return Variant::ArrayOf(v); };
    const Caso casos[] = {
        {"ping", con({Variant("&Ping")}), 0, "Servidor de aplicaciones XTolvex activo."},
        {"close", con({Variant("&CerrarProceso"), Variant(int32_t{4711})}), 0, ""},
        {"close without session", con({Variant("&CerrarProceso")}), 1,
         "&CerrarProceso: falta el número de sesión."},
        {"cancel",
         con({Variant("&SolicitarCancelacion"), bloque[0], bloque[1], bloque[2], bloque[3]}), 0,
         ""},
        {"cancel without block", con({Variant("&SolicitarCancelacion"), Variant(int32_t{4711})}), 1,
         "&SolicitarCancelacion: falta el número de sesión (gInSesionID)."},
        {"unknown", con({Variant("Borrar")}), 1,
         "Función remota no soportada por el servidor: 'Borrar'."},
        {"no function name", Variant::CreateArray(0, -1), 1,
         "Solicitud remota sin nombre de función."},
        {"not an array", Variant("&Ping"), 1, "Solicitud remota sin nombre de función."},
        {"name that is no text", con({Variant::ArrayOf({Variant("&Ping")})}), 1,
         "Solicitud remota sin nombre de función."},
    };
    auto c = Conectar();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        Variant out;
        EXPECT_EQ(Generic(*c, caso.In, out), caso.Resultado);
        ASSERT_TRUE(out.IsArray());
        ASSERT_EQ(out.ArrayCount(), 1);
        EXPECT_EQ(out[0].AsString(), caso.Texto);
    }
}

// Whatever the server refuses leaves the whole database as it was: no commit
// of any table, not only of the tables the call names.
TEST_F(ServidorMetodosTest, RefusedCallsCommitNothing) {
    auto c = ConectarConSesion();
    const std::string clave = servidor::ClaveDemo();
    const Variant bloque =
        Variant::ArrayOf({Variant("<%PARAMETROS%>"), Variant("TotalReg;gDtFecha"),
                          Variant(int32_t{5}), Variant("ayer"), Variant("")});
    auto generic = [&](std::initializer_list<Variant> v) {
        Variant out;
        return Generic(*c, Variant::ArrayOf(v), out);
    };
    auto ejecutar = [&](Variant params) {
        Variant out, msg("");
        return c->AppServer().Call("EjecutarSQL", {&params, &out, &msg}).AsInteger();
    };
    const int64_t antes = Base().VersionDatos();
    struct Caso {
        const char* Nombre;
        std::function<int()> Llamada;
    };
    const Caso casos[] = {
        {"a wrong password",
         [&] {
             std::string e;
             return Login(*c, DatosLogin("ADMIN", clave + "1"), e);
         }},
        {"a login whose company is no number",
         [&] {
             Variant l = DatosLogin("ADMIN", clave);
             l[4] = Variant("empresa");
             std::string e;
             return Login(*c, l, e);
         }},
        {"a statement outside the allow-list",
         [&] {
             return ejecutar(Variant::ArrayOf({Variant("UPDATE GN_USUAR SET CLA_USUA = ''"),
                                               Variant(int16_t{1}), Variant(int32_t{1}),
                                               Variant("A"), Variant("B")}));
         }},
        {"an allowed statement with a value that cannot be bound",
         [&] {
             return ejecutar(Variant::ArrayOf({Variant(servidor::SentenciasPermitidas[0]),
                                               Variant(int16_t{1}), Variant(int32_t{1}),
                                               Variant::ArrayOf({Variant("A")}), Variant("B")}));
         }},
        {"a process block with a date that is none",
         [&] {
             return generic(
                 {Variant("Procesar"), bloque[0], bloque[1], bloque[2], bloque[3], bloque[4]});
         }},
        {"a process call without a block",
         [&] {
             return generic({Variant("Procesar"), Variant(int32_t{7})});
         }},
        {"a cancellation without its block",
         [&] {
             return generic({Variant("&SolicitarCancelacion"), Variant("x")});
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        EXPECT_EQ(caso.Llamada(), 1);
    }
    TClientDataSet cds(nullptr);
    cds.SetRemoteServer(c.get());
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("DELETE FROM GN_EMPRE");
    EXPECT_THROW(cds.Open(), Exception);
    EXPECT_EQ(Base().VersionDatos(), antes);

    // The probe does see the server's commits: a run writes its progress row
    // (after a new login, since the refused one ended the session).
    std::string e;
    ASSERT_EQ(Login(*c, DatosLogin("ADMIN", clave), e), 0) << e;
    const Variant valido =
        Variant::ArrayOf({Variant("Procesar"), Variant("<%PARAMETROS%>"), Variant("gDtFecha"),
                          Variant::FromDate(EncodeDate(2026, 1, 31)), Variant("")});
    Variant out;
    EXPECT_EQ(Generic(*c, valido, out), 0) << (out.ArrayCount() ? out[0].AsString() : "");
    EXPECT_NE(Base().VersionDatos(), antes);
}

TEST_F(ServidorMetodosTest, DiviPolNamesEachLevelOfThePlace) {
    auto c = Conectar();
    struct Caso {
        Variant Codigos;
        int Resultado;
        std::vector<std::string> Nombres;
        std::string Mensaje;
    };
    auto cod = [](std::initializer_list<Variant> v) { return Variant::ArrayOf(v); };
    const Caso casos[] = {
        {cod({Variant(57), Variant(5), Variant(1), Variant(14)}),
         0,
         {"COLOMBIA", "ANTIOQUIA", "MEDELLÍN", "EL POBLADO"},
         ""},
        {cod({Variant(57), Variant(5), Variant(999)}),
         0,
         {"COLOMBIA", "ANTIOQUIA", "NO EXISTE"},
         ""},
        {cod({Variant(1)}), 0, {"NO EXISTE"}, ""},
        // Null travels as 0: no locality; a department 0 names nothing.
        {cod({Variant(57), Variant(5), Variant(1), Variant(0)}),
         0,
         {"COLOMBIA", "ANTIOQUIA", "MEDELLÍN", ""},
         ""},
        {cod({Variant(57), Variant(0)}), 0, {"COLOMBIA", "NO EXISTE"}, ""},
        {cod({Variant("x")}), 1, {}, "DiviPol: el código 1 no es un número."},
        {Variant::CreateArray(0, -1),
         1,
         {},
         "DiviPol: se esperaban de uno a cuatro códigos de la división política."},
    };
    for (const auto& caso : casos) {
        Variant codigos = caso.Codigos;
        Variant nombres = Variant::CreateArray(0, -1);
        Variant mensaje("");
        EXPECT_EQ(c->AppServer().Call("DiviPol", {&codigos, &nombres, &mensaje}).AsInteger(),
                  caso.Resultado);
        EXPECT_EQ(mensaje.AsString(), caso.Mensaje);
        ASSERT_EQ(nombres.ArrayCount(), static_cast<int>(caso.Nombres.size()));
        for (size_t i = 0; i < caso.Nombres.size(); ++i)
            EXPECT_EQ(nombres[static_cast<int>(i)].AsString(), caso.Nombres[i]);
    }
}

TEST_F(ServidorMetodosTest, SetAppserverIsTakenBeforeTheLogin) {
    auto c = Conectar();
    Variant protocolo("SOCKET"), parametro("localhost:211");
    EXPECT_EQ(c->AppServer().Call("Set_Appserver", {&protocolo, &parametro}).AsInteger(), 0);
    std::string e;
    EXPECT_EQ(Login(*c, DatosLogin("ADMIN", servidor::ClaveDemo()), e), 0);
}

}  // namespace
}  // namespace pruebas

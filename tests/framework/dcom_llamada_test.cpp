#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/uTmqDCOM.h"
#include "framework/uTmqDevLog.h"
#include "framework/uTmqParametros.h"
#include "remote/DCOMConnection.h"
#include "remote/RemoteServer.h"
#include "server/Registro.h"
#include "support/TempHome.h"

namespace {

// A server whose generic entry answers as the test tells it, and keeps the
// request it received.
class TServidorGuion : public TRemoteServerObject {
public:
    TServidorGuion() {
        RegisterMethod("Generic", 2, [](std::vector<Variant>& a) {
            Recibido = a[0];
            OutRecibido = a[1];
            return Responder(a[0], a[1]);
        });
    }
    static inline std::function<Variant(Variant& In, Variant& Out)> Responder;
    static inline Variant Recibido;
    static inline Variant OutRecibido;
};

constexpr const char* cGuion = "PruebaDCOM.Guion";

std::vector<std::string> Texts(const Variant& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.ArrayCount(); ++i) out.push_back(VarToStr(a[a.ArrayLowBound() + i]));
    return out;
}

class DcomLlamadaTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterServerClass(cGuion, "{5E0F8C3A-1D2B-4C6E-9A7F-3B8D2E1C4F60}",
                            [] { return std::make_unique<TServidorGuion>(); });
        TServidorGuion::Responder = [](Variant&, Variant& Out) {
            Out = Variant::ArrayOf({Variant("")});
            return Variant(0);
        };
        TServidorGuion::Recibido = Variant();
        Conexion = std::make_unique<TDCOMConnection>(nullptr);
        Conexion->SetServerName(cGuion);
        Cliente = std::make_unique<TmqDCOMClient>(nullptr, Conexion.get());
    }
    void TearDown() override {
        Cliente.reset();
        Conexion.reset();
        UnregisterServerClass(cGuion);
        TServidorGuion::Responder = nullptr;
    }
    // The server answers Out with this array and this code.
    void Responde(Variant Out, Variant Code = Variant(0)) {
        TServidorGuion::Responder = [Out, Code](Variant&, Variant& O) {
            O = Out;
            return Code;
        };
    }

    std::unique_ptr<TDCOMConnection> Conexion;
    std::unique_ptr<TmqDCOMClient> Cliente;
};

}  // namespace

TEST_F(DcomLlamadaTest, TheRequestIsTheFunctionNameFollowedByTheData) {
    struct Case {
        const char* what;
        Variant dataIn;
        std::vector<std::string> request;
    };
    const Case cases[] = {
        {"unassigned", Variant(), {"Procesar"}},
        {"empty array", Variant::CreateArray(0, -1), {"Procesar"}},
        {"Null", Variant::Null(), {"Procesar"}},
        {"no array", Variant(5), {"Procesar"}},
        {"data", Variant::ArrayOf({Variant("a"), Variant(2)}), {"Procesar", "a", "2"}},
    };
    for (const Case& c : cases) {
        Variant out;
        std::string error;
        EXPECT_EQ(Cliente->ExecRemoteFunction("Procesar", c.dataIn, out, error), 0)
            << c.what << error;
        EXPECT_EQ(Texts(TServidorGuion::Recibido), c.request) << c.what;
        EXPECT_TRUE(TServidorGuion::Recibido[0].IsStr());
        // The result goes out as an empty array for the server to fill.
        EXPECT_TRUE(TServidorGuion::OutRecibido.IsArray());
        EXPECT_EQ(TServidorGuion::OutRecibido.ArrayCount(), 0);
    }
}

TEST_F(DcomLlamadaTest, TheResultIsUnpacked) {
    struct Case {
        const char* what;
        Variant out;
        Variant code;
        int result;
        std::string error;
        std::vector<std::string> data;
    };
    const Case cases[] = {
        {"data",
         Variant::ArrayOf({Variant(""), Variant("texto"), Variant(7)}),
         Variant(0),
         0,
         "",
         {"texto", "7"}},
        {"error text alone",
         Variant::ArrayOf({Variant("rechazado")}),
         Variant(3),
         3,
         "rechazado",
         {}},
        {"the server's code and data",
         Variant::ArrayOf({Variant("falla"), Variant("x")}),
         Variant(2),
         2,
         "falla",
         {"x"}},
        {"no array", Variant(9), Variant(5), 5, "", {}},
        {"code as text", Variant::ArrayOf({Variant("")}), Variant("0"), 0, "", {}},
    };
    for (const Case& c : cases) {
        Responde(c.out, c.code);
        Variant out;
        std::string error;
        EXPECT_EQ(Cliente->ExecRemoteFunction("F", Variant(), out, error), c.result) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        ASSERT_TRUE(out.IsArray()) << c.what;
        EXPECT_EQ(out.ArrayLowBound(), 0);
        EXPECT_EQ(Texts(out), c.data) << c.what;
    }
}

TEST_F(DcomLlamadaTest, AResultThatCannotBeReadGivesOneAndTheReason) {
    const std::string lead = "Error al llamar la función remota 'F'\r\nError: ";
    // Left as the empty array that was sent: there is no error text to read.
    Responde(Variant::CreateArray(0, -1));
    Variant out;
    std::string error;
    EXPECT_EQ(Cliente->ExecRemoteFunction("F", Variant(), out, error), 1);
    EXPECT_EQ(error, lead + "Variant or safe array index out of bounds");

    // An error text or a code that does not convert.
    Responde(Variant::ArrayOf({Variant::Null()}));
    EXPECT_EQ(Cliente->ExecRemoteFunction("F", Variant(), out, error), 1);
    EXPECT_EQ(error.rfind(lead, 0), 0u) << error;
    EXPECT_EQ(error.find("[AppServer.Generic]"), std::string::npos) << error;
    Responde(Variant::ArrayOf({Variant("")}), Variant("cero"));
    EXPECT_EQ(Cliente->ExecRemoteFunction("F", Variant(), out, error), 1);
    EXPECT_EQ(error.rfind(lead, 0), 0u) << error;
    EXPECT_EQ(error.find("[AppServer.Generic]"), std::string::npos) << error;
}

TEST_F(DcomLlamadaTest, AFailingServerCallIsReworded) {
    TServidorGuion::Responder = [](Variant&, Variant&) -> Variant {
        throw Exception("caída del servidor");
    };
    Variant out;
    std::string error;
    EXPECT_EQ(Cliente->ExecRemoteFunction("&Ping", Variant(), out, error), 1);
    const std::string lead =
        "Error al llamar la función remota '&Ping'\r\nError: [AppServer.Generic].";
    EXPECT_EQ(error.rfind(lead, 0), 0u) << error;
    EXPECT_NE(error.find("caída del servidor"), std::string::npos) << error;

    // Quotes in the name are doubled.
    EXPECT_EQ(Cliente->ExecRemoteFunction("a'b", Variant(), out, error), 1);
    EXPECT_EQ(error.rfind("Error al llamar la función remota 'a''b'\r\n", 0), 0u) << error;

    // An unknown server and a missing connection fail the same way, without a crash.
    Conexion->SetServerName("Nadie.Registrado");
    EXPECT_EQ(Cliente->ExecRemoteFunction("F", Variant(), out, error), 1);
    EXPECT_EQ(
        error.rfind("Error al llamar la función remota 'F'\r\nError: [AppServer.Generic].", 0), 0u);
    TmqDCOMClient sinConexion(nullptr, nullptr);
    EXPECT_EQ(sinConexion.ExecRemoteFunction("F", Variant(), out, error), 1);
    EXPECT_EQ(
        error.rfind("Error al llamar la función remota 'F'\r\nError: [AppServer.Generic].", 0), 0u);
}

TEST_F(DcomLlamadaTest, TheServersLogAndErrorsAreTakenOutOfTheData) {
    TmqDevLog servidor(nullptr);
    servidor.AddError("Cuenta sin tercero", "510506", "", "Procesar");
    const std::string paquete = servidor.GetXMLErrors();
    ASSERT_FALSE(paquete.empty());

    Cliente->mqLog->SetDebugMode(true);
    Responde(Variant::ArrayOf({Variant(""), Variant("<%TEXTOLOG%>"), Variant("plano"),
                               Variant("<%XMLERRORS%>" + paquete)}));
    Variant out;
    std::string error;
    EXPECT_EQ(Cliente->ExecRemoteFunction("Procesar", Variant(), out, error), 0);
    EXPECT_EQ(Texts(out), std::vector<std::string>{"plano"});
    // A log tag with nothing after it attaches the text NULL.
    EXPECT_EQ(Cliente->mqLog->GetLog(), "NULL\r\n\r\n");
    EXPECT_TRUE(Cliente->mqLog->HayErrores());
    EXPECT_EQ(Cliente->mqLog->Entorno(), TTipoEntorno::teCliente);

    // A failure that the server reports keeps its code and text; its tags
    // are taken out all the same.
    Cliente->mqLog->Clear(true);
    Responde(Variant::ArrayOf({Variant("falló"), Variant("<%XMLERRORS%>" + paquete),
                               Variant("resto"), Variant("<%TEXTOLOG%>srv")}),
             Variant(1));
    EXPECT_EQ(Cliente->ExecRemoteFunction("Procesar", Variant(), out, error), 1);
    EXPECT_EQ(error, "falló");
    EXPECT_EQ(Texts(out), std::vector<std::string>{"resto"});
    EXPECT_EQ(Cliente->mqLog->GetLog(), "srv\r\n\r\n");
    EXPECT_TRUE(Cliente->mqLog->HayErrores());

    // Without the tags nothing is attached.
    Cliente->mqLog->Clear(true);
    Responde(Variant::ArrayOf({Variant(""), Variant("plano")}));
    EXPECT_EQ(Cliente->ExecRemoteFunction("Procesar", Variant(), out, error), 0);
    EXPECT_FALSE(Cliente->mqLog->HayLog());
    EXPECT_FALSE(Cliente->mqLog->HayErrorOAviso());
}

TEST_F(DcomLlamadaTest, TheStatefulCallSendsTheParametersOrTheDataGiven) {
    Responde(Variant::ArrayOf({Variant("hecho"), Variant("r")}));
    Cliente->mqLog->SetDebugMode(true);

    // Parameters go as their block.
    Cliente->Init().mqParams->SetParam("gInSesionID", int32_t(77));
    EXPECT_EQ(Cliente->ExecRemoteFunction("&SolicitarCancelacion"), 0);
    EXPECT_EQ(Texts(TServidorGuion::Recibido),
              (std::vector<std::string>{"&SolicitarCancelacion", "<%PARAMETROS%>", "gInSesionID",
                                        "77", ""}));
    EXPECT_EQ(Cliente->StError(), "hecho");
    EXPECT_EQ(Cliente->wErrorText(), "hecho");
    EXPECT_EQ(Texts(Cliente->vDataOut), std::vector<std::string>{"r"});
    EXPECT_EQ(VarToStr(Cliente->getDataOut(0, Variant("d"))), "r");
    EXPECT_EQ(VarToStr(Cliente->getDataOut(1, Variant("d"))), "d");
    EXPECT_NE(
        Cliente->mqLog->GetLog().find("] Ejecutando función Remota: &SolicitarCancelacion\r\n"),
        std::string::npos);

    // setDataIn clears the parameters: the data goes unchanged.
    Cliente->setDataIn(Variant::ArrayOf({Variant(int32_t(77))}));
    EXPECT_EQ(Cliente->mqParams->Count(), 0);
    EXPECT_EQ(Cliente->ExecRemoteFunction("&CerrarProceso"), 0);
    EXPECT_EQ(Texts(TServidorGuion::Recibido), (std::vector<std::string>{"&CerrarProceso", "77"}));
    EXPECT_EQ(VarToStr(Cliente->getDataIn(0, Variant())), "77");

    // Parameters set after setDataIn replace the data.
    Cliente->setDataIn(Variant::ArrayOf({Variant("x")})).mqParams->SetParam("A", 1);
    Cliente->ExecRemoteFunction("F");
    EXPECT_EQ(Texts(TServidorGuion::Recibido),
              (std::vector<std::string>{"F", "<%PARAMETROS%>", "A", "1", ""}));

    // Init empties everything.
    Cliente->SetJSONParams("{}");
    Cliente->Init();
    EXPECT_EQ(Cliente->vDataIn.ArrayCount(), 0);
    EXPECT_EQ(Cliente->vDataOut.ArrayCount(), 0);
    EXPECT_EQ(Cliente->StError(), "");
    EXPECT_EQ(Cliente->JSONParams(), "");
    EXPECT_EQ(Cliente->mqParams->Count(), 0);
}

TEST_F(DcomLlamadaTest, GetValueFromGivesTheDefaultUnlessTheCallSucceeds) {
    Responde(Variant::ArrayOf({Variant(""), Variant("v0"), Variant("v1")}));
    EXPECT_EQ(VarToStr(Cliente->getValueFrom("F", Variant("d"), 1)), "v1");
    EXPECT_EQ(VarToStr(Cliente->getValueFrom("F", Variant("d"), 2)), "d");
    EXPECT_EQ(VarToStr(Cliente->getValueFrom("F", Variant("d"), -1)), "d");
    Responde(Variant::ArrayOf({Variant("mal"), Variant("v0")}), Variant(1));
    EXPECT_EQ(VarToStr(Cliente->getValueFrom("F", Variant("d"), 0)), "d");
}

// Against the stand-in application server.
TEST(DcomServidorTest, ControlCallsOnTheApplicationServer) {
    testsupport::TempHome home;
    testsupport::EnvGuard db("QUILLON_SERVER_DB", std::nullopt);
    servidor::RegistrarServidor();
    {
        TDCOMConnection conexion(nullptr);
        conexion.SetServerName(servidor::ServidorProgID);
        TmqDCOMClient cliente(nullptr, &conexion);

        EXPECT_EQ(cliente.Init().ExecRemoteFunction("&Ping"), 0);
        EXPECT_FALSE(cliente.StError().empty());

        cliente.Init().setDataIn(Variant::ArrayOf({Variant(int32_t(4711))}));
        EXPECT_EQ(cliente.ExecRemoteFunction("&CerrarProceso"), 0) << cliente.StError();

        // The process needs a login on the connection: the server refuses it.
        cliente.Init();
        EXPECT_NE(cliente.ExecRemoteFunction("Procesar"), 0);
        EXPECT_FALSE(cliente.StError().empty());
    }
}

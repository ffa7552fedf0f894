// The connection to the application server as a client uses it: finding the
// server class, late-bound calls with arguments by reference, failures, and
// provider requests that load into a client dataset.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <thread>

#include "data/DBClient.h"
#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "remote/DCOMConnection.h"

namespace {

const char* const kProgID = "Prueba.ServidorEco";
const char* const kClassID = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";

std::atomic<int> gInstancias{0};

// Records what reached it, so a test can see that nothing was shared.
struct TRastro {
    std::mutex Lock;
    Variant Recibido;
    TProviderRequest Solicitud;
};
TRastro gRastro;

// A small server: methods that echo, change their arguments, fail, and one
// provider that answers with a fixed packet.
class TServidorEco : public TRemoteServerObject {
public:
    TServidorEco() {
        ++gInstancias;
        RegisterMethod("Eco", 1, [](std::vector<Variant>& a) { return a[0]; });
        RegisterMethod("Duplicar", 2, [](std::vector<Variant>& a) {
            {
                std::lock_guard l(gRastro.Lock);
                gRastro.Recibido = a[0];
            }
            a[1] = Variant::ArrayOf({a[0], a[0]});
            a[0] = Variant("cambiado por el servidor");
            return Variant(int32_t{0});
        });
        RegisterMethod("Fallar", 0, [](std::vector<Variant>&) -> Variant {
            throw Exception("Error en el servidor: tabla bloqueada");
        });
        RegisterMethod("Contar", 0, [this](std::vector<Variant>&) {
            return Variant(static_cast<int32_t>(++FLlamadas));
        });
        RegisterProvider("DtsPrueba", [](const TProviderRequest& r) {
            {
                std::lock_guard l(gRastro.Lock);
                gRastro.Solicitud = r;
            }
            TFieldDefs defs;
            defs.Add("COD_EMPR", ftSmallint);
            defs.Add("NOM_EMPR", ftString, 40);
            TRecordStore store;
            store.Init(defs);
            std::vector<uint32_t> rows;
            for (int i = 1; i <= 3; ++i) {
                const uint32_t row = store.AppendRow();
                store.Set(row, 0, Variant(static_cast<long long>(i)));
                store.Set(row, 1, Variant("Empresa " + std::to_string(i)));
                rows.push_back(row);
            }
            return WriteDataPacket(defs, store, rows);
        });
        RegisterProvider("DtsRoto", [](const TProviderRequest&) -> std::string {
            throw Exception("Consulta no permitida");
        });
    }
    ~TServidorEco() override { --gInstancias; }

private:
    int FLlamadas = 0;
};

class ConexionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterServerClass(kProgID, kClassID, [] { return std::make_unique<TServidorEco>(); });
    }
    void TearDown() override { UnregisterServerClass(kProgID); }
};

TEST_F(ConexionTest, FindsTheClassByIdentifierWithoutRegardToCaseOrByName) {
    struct Caso {
        std::string GUID, Name;
    };
    const Caso casos[] = {
        {kClassID, ""},
        {"{0a1b2c3d-0000-4000-8000-00000000abcd}", ""},
        {"", kProgID},
        {"", "prueba.servidoreco"},
        {kClassID, "Otro.Nombre"},  // the identifier decides
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.GUID + " / " + c.Name);
        TDCOMConnection cnx(nullptr);
        cnx.SetServerGUID(c.GUID);
        cnx.SetServerName(c.Name);
        EXPECT_FALSE(cnx.Connected());
        cnx.Open();
        EXPECT_TRUE(cnx.Connected());
        Variant v("hola");
        EXPECT_EQ(cnx.AppServer().Call("Eco", {&v}).AsString(), "hola");
    }
}

TEST_F(ConexionTest, EachConnectionHasItsOwnInstanceUntilItCloses) {
    const int antes = gInstancias;
    TDCOMConnection a(nullptr), b(nullptr);
    a.SetServerName(kProgID);
    b.SetServerName(kProgID);
    // AppServer connects a closed connection.
    EXPECT_EQ(a.AppServer().Call("Contar", {}).AsInteger(), 1);
    EXPECT_EQ(a.AppServer().Call("Contar", {}).AsInteger(), 2);
    EXPECT_EQ(b.AppServer().Call("Contar", {}).AsInteger(), 1);
    EXPECT_EQ(gInstancias, antes + 2);
    a.Close();
    EXPECT_FALSE(a.Connected());
    EXPECT_EQ(gInstancias, antes + 1);
    // Reconnecting makes a new instance.
    EXPECT_EQ(a.AppServer().Call("Contar", {}).AsInteger(), 1);
}

TEST_F(ConexionTest, ArgumentsByReferenceComeBackAsCopies) {
    TDCOMConnection cnx(nullptr);
    cnx.SetServerName(kProgID);
    Variant entrada = Variant::ArrayOf({Variant("a"), Variant(int32_t{7})});
    Variant salida = Variant::CreateArray(0, -1);
    EXPECT_EQ(cnx.AppServer().Call("Duplicar", {&entrada, &salida}).AsInteger(), 0);
    EXPECT_EQ(entrada.AsString(), "cambiado por el servidor");
    ASSERT_EQ(salida.ArrayCount(), 2);
    EXPECT_EQ(salida[1][0].AsString(), "a");
    EXPECT_EQ(salida[1][1].AsInteger(), 7);
    // What the server kept does not change with the client's values.
    salida[0][0] = Variant("cambiado por el cliente");
    std::lock_guard l(gRastro.Lock);
    EXPECT_EQ(gRastro.Recibido[0].AsString(), "a");
}

TEST_F(ConexionTest, FailuresReachTheCallerAsThePlatformRaisesThem) {
    TDCOMConnection cnx(nullptr);
    cnx.SetServerName(kProgID);
    try {
        cnx.AppServer().Call("NoExiste", {});
        FAIL() << "no exception";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "Method 'NoExiste' not supported by automation object");
    }
    try {
        cnx.AppServer().Call("Fallar", {});
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "Error en el servidor: tabla bloqueada");
        EXPECT_EQ(e.Source(), kProgID);
    }
    Variant sobra;
    EXPECT_THROW(cnx.AppServer().Call("Eco", {}), EOleSysError);
    EXPECT_THROW(cnx.AppServer().Call("Fallar", {&sobra}), EOleSysError);
    // Every one of them is an Exception, which is what callers catch.
    EXPECT_THROW(cnx.AppServer().Call("NoExiste", {}), Exception);
    // The connection survives its failed calls.
    Variant v(int32_t{5});
    EXPECT_EQ(cnx.AppServer().Call("Eco", {&v}).AsInteger(), 5);
}

TEST_F(ConexionTest, ConnectingWithoutARegisteredServerFails) {
    TDCOMConnection cnx(nullptr);
    cnx.SetServerName("Nadie.Registrado");
    try {
        cnx.Open();
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), "Class not registered");
        EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    }
    EXPECT_FALSE(cnx.Connected());
    EXPECT_THROW(cnx.AppServer(), EOleSysError);

    UnregisterServerClass(kClassID);
    TDCOMConnection quitado(nullptr);
    quitado.SetServerGUID(kClassID);
    EXPECT_THROW(quitado.Open(), EOleSysError);

    TDCOMConnection vacio(nullptr);
    vacio.SetName("DCOMCnction");
    try {
        vacio.Open();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot connect, DCOMCnction must contain a valid ServerName or ServerGUID");
    }
}

TEST_F(ConexionTest, AClientDataSetOpensThroughAProvider) {
    TDCOMConnection cnx(nullptr);
    cnx.SetServerName(kProgID);
    TClientDataSet cds(nullptr);
    cds.SetRemoteServer(&cnx);
    cds.SetProviderName("DtsPrueba");
    cds.SetCommandText("SELECT * FROM GN_EMPRE");
    cds.Params().CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput).SetAsSmallInt(300);
    cds.Params().CreateParam(ftString, "PST_COD_PROG", ptInput);
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName("NOM_EMPR")->AsString(), "Empresa 1");
    cds.Last();
    EXPECT_EQ(cds.FieldByName("COD_EMPR")->AsInteger(), 3);

    std::lock_guard l(gRastro.Lock);
    EXPECT_EQ(gRastro.Solicitud.CommandText, "SELECT * FROM GN_EMPRE");
    ASSERT_EQ(gRastro.Solicitud.Params.size(), 2u);
    EXPECT_EQ(gRastro.Solicitud.Params[0].Name, "PSM_COD_EMPR");
    EXPECT_EQ(gRastro.Solicitud.Params[0].Value.AsInteger(), 300);
    ASSERT_NE(gRastro.Solicitud.FindParam("pst_cod_prog"), nullptr);
    EXPECT_TRUE(gRastro.Solicitud.FindParam("pst_cod_prog")->Value.IsNull() ||
                gRastro.Solicitud.FindParam("pst_cod_prog")->Value.IsEmpty());
}

TEST_F(ConexionTest, AProviderFailureLeavesTheDataSetClosed) {
    TDCOMConnection cnx(nullptr);
    cnx.SetServerName(kProgID);
    TClientDataSet cds(nullptr);
    cds.SetRemoteServer(&cnx);
    for (const char* proveedor : {"DtsRoto", "DtsNoExiste"}) {
        SCOPED_TRACE(proveedor);
        cds.SetProviderName(proveedor);
        EXPECT_THROW(cds.Open(), Exception);
        EXPECT_FALSE(cds.Active());
    }
    try {
        cnx.GetRecords("DtsRoto", {});
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "Consulta no permitida");
    }
    try {
        cnx.GetRecords("DtsNoExiste", {});
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "Provider not exported: DtsNoExiste");
    }
}

// Calls on different connections run at the same time: every thread waits
// inside its call until all of them are inside theirs.
TEST_F(ConexionTest, DifferentConnectionsRunInParallel) {
    constexpr int kHilos = 6;
    std::mutex m;
    std::condition_variable cv;
    int dentro = 0;
    bool todos = false;
    RegisterServerClass("Prueba.Encuentro", "{0A1B2C3D-0000-4000-8000-0000000000EE}", [&] {
        struct TEncuentro : TRemoteServerObject {
            explicit TEncuentro(std::function<bool()> esperar) {
                RegisterMethod("Esperar", 0,
                               [esperar](std::vector<Variant>&) { return Variant(esperar()); });
            }
        };
        return std::make_unique<TEncuentro>([&] {
            std::unique_lock l(m);
            if (++dentro == kHilos) {
                todos = true;
                cv.notify_all();
            }
            // A generous bound only so that a serialised layer fails instead of hanging.
            return cv.wait_for(l, std::chrono::seconds(60), [&] { return todos; });
        });
    });
    std::vector<std::thread> hilos;
    std::atomic<int> encontrados{0};
    for (int i = 0; i < kHilos; ++i) {
        hilos.emplace_back([&] {
            TDCOMConnection cnx(nullptr);
            cnx.SetServerName("Prueba.Encuentro");
            if (cnx.AppServer().Call("Esperar", {}).AsBoolean()) ++encontrados;
        });
    }
    for (auto& h : hilos) h.join();
    UnregisterServerClass("Prueba.Encuentro");
    EXPECT_EQ(encontrados, kHilos);
}

// A request's parameter is found by its name without the blanks around it and
// without regard to case; of two that match, the first.
TEST(ProviderRequestTest, FindParamTakesTheFirstNameThatMatchesTrimmedWithoutRegardToCase) {
    TProviderRequest r;
    r.Params = {{"P_A", Variant(0)},
                {" p_b ", Variant(1)},
                {"P_B", Variant(2)},
                {"p_a", Variant(3)},
                {"P_ÑU", Variant(4)}};
    struct Caso {
        const char* buscado;
        int hallado;  // index of the parameter found, -1 for none
    };
    const Caso casos[] = {
        {"P_A", 0},  {"p_a", 0},  {" P_A\t", 0}, {"P_B", 1},  {"p_b", 1},
        {"P_ÑU", 4}, {"p_Ñu", 4}, {"p_ñu", -1},  {"P_C", -1}, {"", -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.buscado);
        const TRemoteParam* p = r.FindParam(c.buscado);
        if (c.hallado < 0) EXPECT_EQ(p, nullptr);
        else EXPECT_EQ(p, &r.Params[static_cast<size_t>(c.hallado)]);
    }
}

}  // namespace

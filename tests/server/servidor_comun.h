#pragma once
// What the server's tests share: a fresh data folder per test, the server
// registered, connections made as the plug-in makes them, and a direct look
// at the server's database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "remote/DCOMConnection.h"
#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "support/SqliteDirecta.h"
#include "support/TempHome.h"

namespace pruebas {

// The login array of a worker (alias, user, password, type, company,
// program, address, protocol, "N").
inline Variant DatosLogin(const std::string& Usuario, const std::string& Clave,
                          int32_t Empresa = servidor::EmpresaDemoFormatoA) {
    return Variant::ArrayOf({Variant("QUILLON"), Variant(Usuario), Variant(Clave), Variant("A"),
                             Variant(Empresa), Variant("XTolvex"), Variant("127.0.0.1"),
                             Variant("DCOM"), Variant("N")});
}

// ProgramLogin on a connection: its result, with the error text in Error.
inline int Login(TDCOMConnection& c, Variant Datos, std::string& Error) {
    Variant out = Variant::CreateArray(0, -1);
    Variant err("");
    const int r = c.AppServer().Call("ProgramLogin", {&Datos, &out, &err}).AsInteger();
    Error = err.AsString();
    return r;
}

// One login attempt and what it must answer.
struct CasoLogin {
    const char* Nombre;
    Variant Login;
    int Resultado;
    std::string Error;
};

// A direct connection to the server's database, to set up and inspect rows.
using TBaseDirecta = testsupport::TSqliteDirecta;

class ServidorTest : public ::testing::Test {
protected:
    void SetUp() override { servidor::RegistrarServidor(); }
    void TearDown() override {}

    // A connection as the main window has it: by the server's name.
    std::unique_ptr<TDCOMConnection> Conectar() {
        auto c = std::make_unique<TDCOMConnection>(nullptr);
        c->SetServerName(servidor::ServidorProgID);
        c->Open();
        return c;
    }
    // A worker's connection: logged in.
    std::unique_ptr<TDCOMConnection> ConectarConSesion() {
        auto c = Conectar();
        Variant login = DatosLogin("ADMIN", servidor::ClaveDemo());
        Variant out = Variant::CreateArray(0, -1);
        Variant error("");
        EXPECT_EQ(c->AppServer().Call("ProgramLogin", {&login, &out, &error}).AsInteger(), 0)
            << error.AsString();
        return c;
    }
    // The database opened directly (it exists once a connection was made).
    TBaseDirecta& Base() {
        if (!FBase) FBase = std::make_unique<TBaseDirecta>(servidor::RutaBaseDatos());
        return *FBase;
    }

    testsupport::TempHome FHome;

private:
    std::unique_ptr<TBaseDirecta> FBase;
    // Each test's server database is the one of its own home.
    testsupport::EnvGuard FDb{"QUILLON_SERVER_DB", std::nullopt};
};

}  // namespace pruebas

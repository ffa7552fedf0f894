#pragma once
// What the general library's tests share: a fresh home per test, the
// stand-in server registered, a direct look at SQLite files, and a small
// server of our own that records what the module sends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "general/UGnLibre.h"
#include "host/QuillonOPR.h"
#include "remote/DCOMConnection.h"
#include "remote/RemoteServer.h"
#include "report/Report.h"
#include "rtl/Files.h"
#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "support/SqliteDirecta.h"
#include "support/TempHome.h"

namespace gnlibre {

// The texts of a report's last prepared pages, one per printed text box, in order.
inline std::vector<std::string> TextosReporte(const TfrxReport* pRpt) {
    std::vector<std::string> textos;
    for (const TfrxPreparedPage& page : pRpt->PreparedPages())
        for (const TfrxPreparedObject& o : page.Objects)
            if (o.Kind == TfrxPreparedObject::TKind::okText) textos.push_back(o.PlainText());
    return textos;
}

// A plain SQLite connection to set up and inspect rows.
using TSqlite = testsupport::TSqliteDirecta;

// Each test gets its own home, product root and server database.
class GnLibreTest : public ::testing::Test {
protected:
    void SetUp() override {
        servidor::RegistrarServidor();
        Dtm = std::make_unique<TDtmGnLibre>(nullptr);
    }
    void TearDown() override { Dtm.reset(); }

    // A connection to the stand-in server, as the main window has it.
    std::unique_ptr<TDCOMConnection> Conectar() {
        auto c = std::make_unique<TDCOMConnection>(nullptr);
        c->SetServerName(servidor::ServidorProgID);
        c->Open();
        return c;
    }
    std::string RutaServidor() const { return servidor::RutaBaseDatos(); }

    testsupport::TempHome Home;
    std::unique_ptr<TDtmGnLibre> Dtm;

private:
    // Each test's server database is the one of its own home.
    testsupport::EnvGuard FDb{"QUILLON_SERVER_DB", std::nullopt};
};

// The error report of a company of the demo database, as the module prints
// it: the company's row comes from the server's provider, and the files
// handed to the shell are kept instead of opened.
class ReporteTest : public GnLibreTest {
protected:
    void SetUp() override {
        GnLibreTest::SetUp();
        FShellAnterior = SetShellHandler([this](const TShellCall& c) {
            Abiertos.push_back(c.File);
            return intptr_t(42);
        });
        Cnx = Conectar();
        Empresa = std::make_unique<YClientDataSet>(nullptr);
        Empresa->SetRemoteServer(Cnx.get());
        Empresa->SetProviderName("DtsGnEmpre");
        Empresa->Params()
            .CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput)
            .SetAsSmallInt(servidor::EmpresaDemoFormatoA);
        Empresa->Open();
        Dtm->gSmCodigoEmpresa = servidor::EmpresaDemoFormatoA;
        Dtm->gStCodUsua = "JDOE";
        Dtm->gStCodProg = "XTolvex";
        Dtm->gStTituloRpt = " ";
    }
    void TearDown() override {
        SetShellHandler(FShellAnterior);
        Dtm.reset();
        Empresa.reset();
        Cnx.reset();
        GnLibreTest::TearDown();
    }
    // A row of the server's error log for the session.
    void FilaServidor(int32_t Sesion, const std::string& Texto,
                      int16_t EmpresaFila = servidor::EmpresaDemoFormatoA) {
        TSqlite db(RutaServidor());
        db.Ejecutar(
            "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
            " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('JDOE', 46000, 'A', " +
            std::to_string(EmpresaFila) + ", " + std::to_string(Sesion) +
            ", 'JDOE', 'XTOLVEX', 46000, 1, '" + Texto + "')");
    }

    std::vector<std::string> Abiertos;  // the files handed to the shell
    std::unique_ptr<TDCOMConnection> Cnx;
    std::unique_ptr<YClientDataSet> Empresa;

private:
    TShellHandler FShellAnterior;
};

// A server whose EjecutarSQL and DiviPol answer from a script and keep what
// they were sent.
struct TLlamada {
    std::string Metodo;
    Variant Solicitud;
    std::string MensajeRecibido;
};

struct TGuion {
    // Per call: result and the message the server puts back (nullptr: untouched).
    struct TRespuesta {
        TRespuesta(Variant r, const char* m = nullptr, Variant n = Variant())
            : Resultado(std::move(r)), Mensaje(m), Nombres(std::move(n)) {}
        Variant Resultado;
        const char* Mensaje = nullptr;
        Variant Nombres;
    };
    std::vector<TRespuesta> Respuestas;
    std::vector<TLlamada> Llamadas;
};

inline TGuion& Guion() {
    static TGuion g;
    return g;
}

class TServidorFalso : public TRemoteServerObject {
public:
    TServidorFalso() {
        auto atender = [](const char* metodo) {
            return [metodo](std::vector<Variant>& a) {
                TGuion& g = Guion();
                g.Llamadas.push_back({metodo, a[0], VarToStr(a[2])});
                const size_t i = g.Llamadas.size() - 1;
                if (i >= g.Respuestas.size()) return Variant(int32_t(0));
                const TGuion::TRespuesta& r = g.Respuestas[i];
                if (r.Mensaje) a[2] = Variant(std::string(r.Mensaje));
                if (!r.Nombres.IsEmpty()) a[1] = r.Nombres;
                return r.Resultado;
            };
        };
        RegisterMethod("EjecutarSQL", 3, atender("EjecutarSQL"));
        RegisterMethod("DiviPol", 3, atender("DiviPol"));
    }
};

inline constexpr const char* ServidorFalsoProgID = "PruebasGnLibre.Falso";
inline constexpr const char* ServidorFalsoClassID = "{0C6E2D7A-51F4-4B7B-9C55-2E1A7C3F9D10}";

inline std::unique_ptr<TDCOMConnection> ConectarFalso(std::vector<TGuion::TRespuesta> pRespuestas) {
    Guion() = TGuion{};
    Guion().Respuestas = std::move(pRespuestas);
    RegisterServerClass(ServidorFalsoProgID, ServidorFalsoClassID,
                        [] { return std::make_unique<TServidorFalso>(); });
    auto c = std::make_unique<TDCOMConnection>(nullptr);
    c->SetServerName(ServidorFalsoProgID);
    c->Open();
    return c;
}

}  // namespace gnlibre

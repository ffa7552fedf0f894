#pragma once
// What the process client's tests share: a fresh home and server database per
// test, the host's session as the plug-in's load leaves it, a manual message
// clock (sleeps and timers need no waiting), the base connection, and a
// recording stand-in server for the exact requests a run sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/DBClient.h"
#include "framework/uTmqDCOM.h"
#include "framework/uTmqDevLog.h"
#include "framework/uTmqProcesoClient.h"
#include "general/UGnLibre.h"
#include "host/QuillonOPR.h"
#include "host/Ugnproce.h"
#include "remote/RemoteServer.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "support/TempHome.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "variant/Variant.h"

namespace clientetest {

// ---------------------------------------------------------------------------
// A recording server: every call is kept; "Procesar" answers through a
// handler that sees only its own request, so workers may call it at once.

inline constexpr const char* cProgIDFalso = "Prueba.ServidorRegistro";
inline constexpr const char* cClassIDFalso = "{0D7C1B3E-5A41-4E0B-9C55-7F1A2B3C4D5E}";
inline constexpr double cFechaServidor = 46000.25;

// What a worker's "Procesar" answers: the result code and the result data
// [error text, data...].
struct TRespuesta {
    int Codigo = 0;
    Variant Salida;
};

// The value of a tag in a request (nothing when the tag is absent).
inline std::string Etiqueta(const Variant& Datos, const std::string& Tag) {
    for (int i = Datos.ArrayLowBound(); i <= Datos.ArrayHighBound(); ++i)
        if (Datos[i].IsStr() && Datos[i].AsString().rfind(Tag, 0) == 0)
            return Datos[i].AsString().substr(Tag.size());
    return "<ausente>";
}

// The default answer: a text naming the range and the count of its records.
inline TRespuesta RespuestaRango(const Variant& Datos) {
    const int minimo = StrToIntDef(Etiqueta(Datos, "<%__IDXMINIMO%>"), 0);
    const int maximo = StrToIntDef(Etiqueta(Datos, "<%__IDXMAXIMO%>"), 0);
    const int cuenta = minimo > 0 ? maximo - minimo + 1 : 0;
    return {0, Variant::ArrayOf({Variant(""),
                                 Variant("rango " + IntToStr(minimo) + "-" + IntToStr(maximo)),
                                 Variant("<%REGPROC%>" + IntToStr(cuenta))})};
}

struct TRegistroFalso {
    std::mutex Cerrojo;
    std::vector<Variant> Logins;
    // The COM apartments open on the thread of each login, and that thread.
    std::vector<int> ApartamentosLogin;
    std::vector<std::thread::id> HilosLogin;
    std::vector<std::pair<std::string, std::string>> SetAppserver;
    // Generic requests: [function name, data...].
    std::vector<Variant> Generic;
    // Requests of the Procesar method.
    std::vector<Variant> Procesar;
    std::vector<std::string> Sentencias;
    int CodigoLogin = 0;
    std::string ErrorLogin;
    std::function<TRespuesta(const Variant& Datos)> Responder = RespuestaRango;

    void Reiniciar() {
        std::lock_guard g(Cerrojo);
        Logins.clear();
        ApartamentosLogin.clear();
        HilosLogin.clear();
        SetAppserver.clear();
        Generic.clear();
        Procesar.clear();
        Sentencias.clear();
        CodigoLogin = 0;
        ErrorLogin.clear();
        Responder = RespuestaRango;
    }
    // The "Procesar" requests through Generic, in thread order.
    std::vector<Variant> PeticionesProcesar() {
        std::lock_guard g(Cerrojo);
        std::vector<std::pair<int, Variant>> r;
        for (const Variant& v : Generic)
            if (VarToStr(v[0]) == "Procesar")
                r.emplace_back(StrToIntDef(Etiqueta(v, "<%__THREADID%>"), 0), v);
        std::sort(r.begin(), r.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Variant> s;
        for (auto& p : r) s.push_back(p.second);
        return s;
    }
    std::vector<std::string> Funciones() {
        std::lock_guard g(Cerrojo);
        std::vector<std::string> r;
        for (const Variant& v : Generic) r.push_back(VarToStr(v[0]));
        return r;
    }
};

inline TRegistroFalso& Falso() {
    static TRegistroFalso registro;
    return registro;
}

class TServidorFalso : public TRemoteServerObject {
public:
    TServidorFalso() {
        RegisterMethod("ProgramLogin", 3, [](std::vector<Variant>& a) {
            TRegistroFalso& f = Falso();
            std::lock_guard g(f.Cerrojo);
            f.Logins.push_back(a[0]);
            f.ApartamentosLogin.push_back(ApartmentCount());
            f.HilosLogin.push_back(std::this_thread::get_id());
            a[2] = Variant(f.ErrorLogin);
            return Variant(static_cast<int32_t>(f.CodigoLogin));
        });
        RegisterMethod("Set_Appserver", 2, [](std::vector<Variant>& a) {
            TRegistroFalso& f = Falso();
            std::lock_guard g(f.Cerrojo);
            f.SetAppserver.emplace_back(VarToStr(a[0]), VarToStr(a[1]));
            return Variant(static_cast<int32_t>(0));
        });
        RegisterMethod("BuscarFechaServidor", 0,
                       [](std::vector<Variant>&) { return Variant::FromDate(cFechaServidor); });
        RegisterMethod("EjecutarSQL", 3, [](std::vector<Variant>& a) {
            TRegistroFalso& f = Falso();
            std::lock_guard g(f.Cerrojo);
            f.Sentencias.push_back(VarToStr(a[0][0]));
            return Variant(static_cast<int32_t>(0));
        });
        RegisterMethod("Generic", 2, [](std::vector<Variant>& a) {
            TRegistroFalso& f = Falso();
            std::function<TRespuesta(const Variant&)> responder;
            {
                std::lock_guard g(f.Cerrojo);
                f.Generic.push_back(a[0]);
                responder = f.Responder;
            }
            const std::string funcion = VarToStr(a[0][0]);
            if (funcion != "Procesar") {
                a[1] = Variant::ArrayOf({Variant("respuesta " + funcion)});
                return Variant(static_cast<int32_t>(0));
            }
            const int n = a[0].ArrayCount() - 1;
            Variant datos = Variant::CreateArray(0, n - 1);
            for (int i = 0; i < n; ++i) datos[i] = a[0][i + 1];
            TRespuesta r = responder(datos);
            a[1] = r.Salida;
            return Variant(static_cast<int32_t>(r.Codigo));
        });
        RegisterMethod("Procesar", 3, [](std::vector<Variant>& a) {
            TRegistroFalso& f = Falso();
            std::function<TRespuesta(const Variant&)> responder;
            {
                std::lock_guard g(f.Cerrojo);
                f.Procesar.push_back(a[0]);
                responder = f.Responder;
            }
            TRespuesta r = responder(a[0]);
            // The method's own form: the data without the error text in front.
            a[2] = Variant(VarToStr(r.Salida[0]));
            const int n = r.Salida.ArrayCount() - 1;
            Variant datos = Variant::CreateArray(0, n - 1);
            for (int i = 0; i < n; ++i) datos[i] = r.Salida[i + 1];
            a[1] = datos;
            return Variant(static_cast<int32_t>(r.Codigo));
        });
    }
};

// ---------------------------------------------------------------------------
// The fixture.

// A local dataset of Cantidad records: ID 1..n and the key LLAVE from
// Llaves (one character per record) when given.
inline std::unique_ptr<TClientDataSet> Registros(int Cantidad, const std::string& Llaves = {}) {
    auto q = std::make_unique<TClientDataSet>(nullptr);
    q->FieldDefs().Add("ID", ftInteger);
    q->FieldDefs().Add("LLAVE", ftString, 10);
    q->CreateDataSet();
    for (int i = 1; i <= Cantidad; ++i) {
        q->Append();
        q->FieldByName("ID")->SetAsInteger(i);
        if (!Llaves.empty()) q->FieldByName("LLAVE")->SetAsString(std::string(1, Llaves[i - 1]));
        q->Post();
    }
    q->First();
    return q;
}

class ClienteTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDb.Set(FHome.Path() + "/servidor.db");
        servidor::RegistrarServidor();
        RegisterServerClass(cProgIDFalso, cClassIDFalso,
                            [] { return std::make_unique<TServidorFalso>(); });
        Falso().Reiniciar();

        Application().SetMainThread();
        FRelojAnterior = SetMessageClock(Reloj);
        Dialogs().Reset();

        FSesion = std::make_unique<TSesionGuardada>(
            gStCodiUsua, gStNombProg, gStCodiEmpr, gStPassUsua, gStTipoUsuario, gStDirIP,
            gStProtocolo, gStAliasCnx, gStParSrv, gInSessionID);
        gStCodiUsua = "ADMIN";
        gStNombProg = "XTolvex";
        gStCodiEmpr = std::to_string(servidor::EmpresaDemoFormatoB);
        gInSessionID = 4711;
        gStPassUsua = servidor::ClaveDemo();
        gStTipoUsuario = "A";
        gStDirIP = "127.0.0.1";
        gStProtocolo = "DCOM";
        gStAliasCnx = "QUILLON";
        gStParSrv = "srv";

        Base = std::make_unique<YDCOMConnection>(nullptr);
        Base->SetServerName(servidor::ServidorProgID);
    }

    void TearDown() override {
        Base.reset();
        FSesion.reset();
        SetMessageClock(FRelojAnterior);
        Dialogs().Reset();
        UnregisterServerClass(cProgIDFalso);
    }

    // Calls of the main thread go to the recording server instead.
    void UsarServidorFalso() {
        Base->Close();
        Base->SetServerName(cProgIDFalso);
    }

    // A client as the main window makes it, in debug mode so that its log
    // keeps the lines a run writes.
    std::unique_ptr<TmqProcesoClient> NuevoCliente(TComponent* Owner = nullptr) {
        auto c = std::make_unique<TmqProcesoClient>(Owner, Base.get());
        c->SetDebugMode(true);
        return c;
    }

    // The voucher entries of a date through the stand-in server's provider.
    std::unique_ptr<YClientDataSet> Comprobante(TDateTime Fecha) {
        auto q = std::make_unique<YClientDataSet>(nullptr);
        q->SetRemoteServer(Base.get());
        q->SetProviderName("DtsPTolvex");
        q->Params().CreateParam(ftDate, "PDTFEC_PROC", ptInput).SetAsDate(Fecha);
        q->Open();
        return q;
    }

    // The lines of the client's developer log that begin with Texto (after the stamp).
    static std::vector<std::string> LineasLog(TmqProcesoClient& c, const std::string& Texto) {
        std::vector<std::string> r;
        TStringList l;
        l.SetText(c.mqLog().GetLog());
        for (const std::string& linea : l) {
            const auto p = linea.find("] ");
            if (p != std::string::npos && linea.compare(p + 2, Texto.size(), Texto) == 0)
                r.push_back(linea.substr(p + 2));
        }
        return r;
    }

    // The ranges of a run as the workers' requests carry them.
    static std::vector<std::pair<int, int>> Rangos() {
        std::vector<std::pair<int, int>> r;
        for (const Variant& p : Falso().PeticionesProcesar())
            r.emplace_back(StrToIntDef(Etiqueta(p, "<%__IDXMINIMO%>"), -1),
                           StrToIntDef(Etiqueta(p, "<%__IDXMAXIMO%>"), -1));
        return r;
    }

    testsupport::TempHome FHome;
    std::shared_ptr<TManualClock> Reloj = std::make_shared<TManualClock>(1000);
    std::unique_ptr<YDCOMConnection> Base;

private:
    std::shared_ptr<TMessageClock> FRelojAnterior;
    // The session globals of the host, each given back to itself.
    using TSesionGuardada =
        testsupport::SavedGlobals<std::string, std::string, std::string, std::string, std::string,
                                  std::string, std::string, std::string, std::string, int32_t>;
    std::unique_ptr<TSesionGuardada> FSesion;
    testsupport::EnvGuard FDb{"QUILLON_SERVER_DB"};
};

// The first voucher date of the demo company of layout B (about 280 entries).
inline TDateTime FechaDemo() { return EncodeDate(2026, 1, 30); }

// The nine parameters of the plug-in's run.
inline void Parametros(TmqProcesoClient& c, int Registros) {
    TmqParametros& p = *c.mqParams;
    p.SetParam("TotalReg", Variant(static_cast<int32_t>(Registros)));
    p.SetParam("Usuar", Variant("ADMIN"));
    p.SetParam("NombProg", Variant("XTolvex"));
    p.SetParam("Format", Variant(static_cast<int32_t>(3)));
    p.SetParam("ForAno", Variant(static_cast<int32_t>(4)));
    p.SetParam("ForMes", Variant(static_cast<int32_t>(1)));
    p.SetParam("ForDia", Variant(static_cast<int32_t>(1)));
    p.SetParam("Separa", Variant("/"));
    p.SetParam("gDtFecha", Variant(static_cast<double>(FechaDemo())));
}

}  // namespace clientetest

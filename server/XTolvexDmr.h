#pragma once
// The stand-in application server "XTolvex.XTolvexDmr": one instance per
// client connection, each with its own connection to the server's database
// and its own session. Its methods and providers are those the plug-in and its
// framework call; see the registration in Registro.h.
#include <memory>
#include <string>

#include "remote/RemoteServer.h"
#include "server/BaseDatos.h"
#include "server/CacheSentencias.h"
#include "server/ProcesoContable.h"

namespace servidor {

// The statements that EjecutarSQL runs, exactly as the client sends them.
extern const char* const SentenciasPermitidas[3];

class TXTolvexDmr : public TRemoteServerObject {
public:
    // Opens the database (RutaBaseDatos() unless a file is given).
    explicit TXTolvexDmr(const std::string& RutaBaseDatos = {});
    ~TXTolvexDmr() override;

    sqlite3* BaseDatos() const { return FBaseDatos.Handle(); }
    const TSesionServidor& Sesion() const { return FSesion; }

    // The server's methods. Results: 0 = success unless said otherwise.
    // Generic(In, Out): In = [function name, data...]; Out = [error text, data...].
    int Generic(Variant& In, Variant& Out);
    int Procesar(Variant& In, Variant& Out, std::string& Error);
    int ProgramLogin(Variant& Login, Variant& Out, std::string& Error);
    int Set_Appserver(const std::string& Protocol, const std::string& ServerParameter);
    TDateTime BuscarFechaServidor();
    // 1 = failure, with Message.
    int EjecutarSQL(Variant& Params, Variant& Out, std::string& Message);
    int DiviPol(Variant& Codes, Variant& Names, std::string& Message);

private:
    int FuncionProcesar(const Variant& Datos, Variant& Salida, std::string& Error);

    TBaseDatos FBaseDatos;
    // After the connection: its statements go before it closes.
    TCacheSentencias FSentencias{FBaseDatos.Handle()};
    TSesionServidor FSesion;
    std::string FProtocolo;
    std::string FParametroServidor;
};

}  // namespace servidor

#pragma once
// The request of one worker to the server's "Procesar", as the framework
// builds it, and a call that raises when the process fails: shared by the
// benchmarks that run the process alone.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "server/ProcesoContable.h"
#include "variant/Variant.h"

namespace banco {

// Company 220, day-month-year dates, one worker's range of a voucher of Total entries.
inline Variant SolicitudProcesar(double Fecha, int32_t Total, int Hilo, int64_t Desde,
                                 int64_t Hasta) {
    return Variant::ArrayOf(
        {Variant("<%PARAMETROS%>"),
         Variant("TotalReg;Usuar;NombProg;Format;ForAno;ForMes;ForDia;Separa;gDtFecha"),
         Variant(Total),
         Variant("NOMINA"),
         Variant("XTolvex"),
         Variant(3),
         Variant(4),
         Variant(1),
         Variant(1),
         Variant("/"),
         Variant(Fecha),
         Variant(),
         Variant("<%__THREADID%>" + std::to_string(Hilo)),
         Variant("<%__SESSIONID%>9001"),
         Variant("<%__IDXMINIMO%>" + std::to_string(Desde)),
         Variant("<%__IDXMAXIMO%>" + std::to_string(Hasta)),
         Variant("<%__DEBUGMODE%>0"),
         Variant("<%__SQL%>"),
         Variant("<%__TRX%>0"),
         Variant("<%__PROGRESSBUFFER%>1"),
         Variant("<%__LOGCACHE%>0"),
         Variant("<%__XMLDADA%>")});
}

// The ranges of Hilos workers over Total entries, as the framework splits them.
inline std::vector<Variant> SolicitudesPorRangos(double Fecha, int32_t Total, int Hilos) {
    std::vector<Variant> r;
    const int64_t porHilo = Total / Hilos;
    for (int i = 0; i < Hilos; ++i)
        r.push_back(SolicitudProcesar(Fecha, Total, i + 1, i * porHilo + 1,
                                      i == Hilos - 1 ? Total : (i + 1) * porHilo));
    return r;
}

// Runs the request on the connection; the text composed.
inline std::string TextoProcesar(sqlite3* db, const Variant& In) {
    servidor::TSesionServidor s;
    s.Usuario = "NOMINA";
    s.Empresa = 220;
    s.Programa = "XTolvex";
    s.Autenticado = true;
    Variant out;
    std::string error;
    if (servidor::Procesar(db, s, In, out, error) != 0) throw Exception(error);
    return out[0].AsString();
}

// Runs the request on the connection; the length of the text composed.
inline int64_t CorrerProcesar(sqlite3* db, const Variant& In) {
    return static_cast<int64_t>(TextoProcesar(db, In).size());
}

}  // namespace banco

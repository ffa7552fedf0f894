#pragma once
// The server's accounting process: "Procesar" composes the flat accounting
// file's text for a range of the voucher's entries, keeps the session's
// progress row and error log, and honours cancellation.
#include <cstdint>
#include <string>

#include "variant/Variant.h"

struct sqlite3;

namespace servidor {

struct TSesionServidor {
    int32_t SessionID = 0;
    std::string Usuario;
    int16_t Empresa = 0;
    std::string Programa;
    bool Autenticado = false;
};

// The server's "Procesar": In = the request data (a Generic request's elements after the
// function name), Out = the result data (the elements after the error text). 0 = success,
// otherwise Error says why.
//
// In: the parameter block (TotalReg, Usuar, NombProg, Format, ForAno, ForMes,
// ForDia, Separa, gDtFecha) followed by the worker's tags; the session number
// comes from "<%__SESSIONID%>" (it is stored into Sesion.SessionID). With
// records in "<%__XMLDADA%>" (a data packet of the voucher query's fields,
// one record for each of the range's record numbers) exactly those records
// are composed, in the order sent; without them the range is read from the
// voucher.
// Out: [the flat file's text, "<%REGPROC%>" + count, then, when they apply,
// "<%CANCELADO%>", "<%XMLERRORS%>" + error packet, "<%TEXTOLOG%>" + log text].
// Entries that could not be composed cleanly make the result 1 with the text
// still in Out; a request that cannot be read gives 1 and changes nothing.
int Procesar(sqlite3* db, TSesionServidor& Sesion, const Variant& In, Variant& Out,
             std::string& Error);
// The session's run in progress is cancelled; without one nothing is kept
// (see Cancelacion.h). Thread-safe, process-wide.
void SolicitarCancelacion(sqlite3* db, int32_t SessionID);
// The session's run has ended: its request to cancel goes with it.
void CerrarProceso(sqlite3* db, int32_t SessionID);

}  // namespace servidor

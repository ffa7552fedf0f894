#pragma once
// The stand-in server's database: every table that the plug-in and its
// framework read or write through the server, and the demo data.
//
// Storage conventions (the providers map declared types onto dataset fields):
// - SMALLINT, INTEGER: whole numbers; FLOAT: doubles.
// - CHAR(n) fixed-length and VARCHAR(n) texts are stored without padding.
// - TEXT is a memo; BLOB a binary field.
// - DATETIME columns hold a REAL: the OLE Automation date (days since
//   30 December 1899, the fraction being the time of day). Voucher dates carry
//   no time of day, so FEC_PROC = ? matches a voucher date bound as a double.
#include <cstdint>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Export.h"

struct sqlite3;

namespace servidor {

void CrearEsquema(sqlite3* db);     // every table, CREATE ... IF NOT EXISTS
void CargarDatosDemo(sqlite3* db);  // the demo data, into a new (empty) database

// The voucher query: the entries of one voucher date, in the order in which
// the provider "DtsPTolvex" serves them and "Procesar" counts its record
// numbers (1 = the first row of this statement). Both must use this text, so
// that a worker's range names the same records that the client listed.
// Parameter :PDTFEC_PROC (the first and only one): the voucher date, bound as
// a REAL.
inline constexpr const char* SqlMovimientosComprobante =
    "SELECT TIP_CONT, OBS_ERVA, NRO_DOCU, FEC_PROC, COD_CUEN, COD_TREL, CCO_RELA, NAT_TRAN, "
    "VAL_TRAN,"
    " COD_CONT, SUB_CUE1, SUB_CUE2, SUB_CUE3, SUB_CUE4, SUB_CUE5"
    " FROM NM_NCMOV WHERE FEC_PROC = :PDTFEC_PROC ORDER BY RMT_NCMO";

// The companies of the demo data: one for each record layout of the flat file
// and one without a layout. The voucher query reads a date across companies,
// so each company has its own voucher dates: the last day of January,
// February and March 2026 minus the company's position in this list (22002 on
// 31/01, 28/02 and 31/03; 220 on 30/01, 27/02 and 30/03; ...; 900 on 27/01,
// 24/02 and 27/03), about 280 entries each. The first voucher of 22026 holds
// one entry without account. Users "ADMIN" (type "A") and "NOMINA" (type "U").
inline constexpr int16_t EmpresaDemoFormatoA = 22002;
inline constexpr int16_t EmpresaDemoFormatoB = 220;
inline constexpr int16_t EmpresaDemoFormatoB2 = 22026;
inline constexpr int16_t EmpresaDemoFormatoB3 = 22001;
inline constexpr int16_t EmpresaDemoSinFormato = 900;

// The first number between parentheses of a declared type: CHAR(8) -> 8; 0
// when there is none.
int AnchoDeclarado(const std::string& Tipo);
// The declared width of a table's column (AnchoDeclarado of its type); 0 when
// the column has none or does not exist.
int AnchoColumna(sqlite3* db, const char* Tabla, const char* Columna);

// The demo users' password: the setting QUILLON_DEMO_PASSWORD, default "quillon".
QUILLON_EXPORT std::string ClaveDemo();
// Adds (or replaces) a user of GN_USUAR; the password is stored as a
// crypto_pwhash_str hash (HashClave). Raises Exception on failure.
void CrearUsuario(sqlite3* db, const std::string& Usuario, const std::string& Nombre,
                  const std::string& Clave, const std::string& Tipo);

// Appends Cantidad synthetic, balanced accounting entries of one company and
// voucher date to NM_NCMOV, in one transaction. Returns the number inserted.
int InsertarMovimientosSinteticos(sqlite3* db, int16_t Empresa, TDateTime Fecha, int Cantidad);

}  // namespace servidor

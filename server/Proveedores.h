#pragma once
// The server's providers: each runs one SELECT statement with the client
// dataset's parameters bound by name and answers with the XML data packet of
// the rows. Only "DtsPTemporal" runs the client's own command text, and only
// when it is one read-only SELECT statement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/RemoteServer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace servidor {

class TCacheSentencias;

// The server's providers: "DtsPTolvex", "DtsPBiEmple", "DtsGnEmpre",
// "DtsPGnRgpro", "DtsPGnDloge" and "DtsPTemporal".
const std::vector<std::string>& NombresProveedores();

// Answers a provider's request; raises Exception for an unknown provider.
// With a cache (of db's statements), the fixed providers' statements are
// prepared once and reused.
std::string AtenderProveedor(sqlite3* db, const std::string& Proveedor,
                             const TProviderRequest& Solicitud, TCacheSentencias* Cache = nullptr);

// The statement of a provider that runs one of its own, empty for the others
// ("DtsPTolvex", "DtsPTemporal") and for an unknown name. AtenderProveedor
// with such a provider is EjecutarProveedor with its statement.
std::string_view SentenciaDeProveedor(const std::string& Proveedor);

// Runs Sql with the request's parameters (by name, without regard to case;
// a parameter the client did not send is NULL) and returns the packet.
std::string EjecutarProveedor(sqlite3* db, std::string_view Sql, const TProviderRequest& Solicitud,
                              TCacheSentencias* Cache = nullptr);

// "DtsPTemporal": the client's command text, refused with a Spanish message
// unless it is exactly one read-only SELECT statement of the system's tables
// (not the users table nor the schema) and ordinary functions. Its values and
// its result are limited in size: the settings QUILLON_SERVER_MAX_VALOR
// (bytes of one value, default 16 MiB; a row shares the result's limit among
// its columns) and QUILLON_SERVER_MAX_RESULTADO (bytes of the rows read,
// default 32 MiB).
// It also has a time (QUILLON_SERVER_SEGUNDOS, default 5 seconds) and the
// bytes its sorts and temporary tables may write to temporary files
// (QUILLON_SERVER_MAX_TEMPORAL, default 64 MiB).
std::string ProveedorTemporal(sqlite3* db, const TProviderRequest& Solicitud);
size_t MaxValorTemporal();
size_t MaxResultadoTemporal();
size_t MaxAlmacenTemporal();
size_t SegundosTemporal();

// Gives db the text-search functions (like, glob, instr, replace, trim and
// its kin) in a shape that refuses arguments whose lengths multiplied pass
// what the server permits one call.
void RegistrarFuncionesAcotadas(sqlite3* db);

// Raised by PaqueteDeSentencia when the rows pass MaxBytes.
class EResultadoExcesivo : public Exception {
public:
    explicit EResultadoExcesivo(size_t MaxBytes);
    size_t MaxBytes() const { return FMaxBytes; }

private:
    size_t FMaxBytes;
};

// The XML data packet of a prepared statement's rows (the statement is run to
// its end). Field kinds follow the columns' declared types. The rows are
// counted in bytes as they are read; past MaxBytes, EResultadoExcesivo.
// Directo: when every column has a declared type, the rows go straight into
// the packet instead of being read all first as for columns without one (the
// same bytes); the fixed providers go that way, the client's own text the
// other, where MaxBytes applies.
std::string PaqueteDeSentencia(sqlite3* db, sqlite3_stmt* Stmt, size_t MaxBytes = SIZE_MAX,
                               bool Directo = false);

}  // namespace servidor

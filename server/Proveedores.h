#pragma once
// The server's providers: each runs one SELECT statement with the client
// dataset's parameters bound by name and answers with the XML data packet of
// the rows. Only "DtsPTemporal" runs the client's own command text, and only
// when it is one read-only SELECT statement.
#include <string>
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

// Runs Sql with the request's parameters (by name, without regard to case;
// a parameter the client did not send is NULL) and returns the packet.
std::string EjecutarProveedor(sqlite3* db, const std::string& Sql, const TProviderRequest& Solicitud,
                              TCacheSentencias* Cache = nullptr);

// "DtsPTemporal": the client's command text, refused with a Spanish message
// unless it is exactly one read-only SELECT statement.
std::string ProveedorTemporal(sqlite3* db, const TProviderRequest& Solicitud);

// The XML data packet of a prepared statement's rows (the statement is run to
// its end). Field kinds follow the columns' declared types. Directo: when
// every column has one, the rows go straight into the packet instead of
// being read all first as for columns without one (the same bytes); the
// fixed providers go that way, the client's own text the other.
std::string PaqueteDeSentencia(sqlite3* db, sqlite3_stmt* Stmt, bool Directo = false);

}  // namespace servidor

#pragma once
// The server's database file and its connections. Every server instance opens
// its own connection (WAL journal, a busy timeout), so that connections of
// different clients work in parallel. The file is created with its schema and
// the demo data on first use.
#include <string>

#include "variant/Variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace servidor {

// The setting QUILLON_SERVER_DB, else "XTolvex.db" in the product's data
// folder ($XDG_DATA_HOME/Brontec/Quillon/), which is created when missing.
std::string RutaBaseDatos();

// An open connection to the server's database; closed with the object.
class TBaseDatos {
public:
    // Opens the file (RutaBaseDatos() when Ruta is empty), creating schema and
    // demo data when the file is new. Safe when several connections, of this
    // or other processes, open a new file at once. Raises Exception with a
    // Spanish text when the file cannot be opened or prepared.
    explicit TBaseDatos(const std::string& Ruta = {});
    ~TBaseDatos();
    TBaseDatos(const TBaseDatos&) = delete;
    TBaseDatos& operator=(const TBaseDatos&) = delete;

    sqlite3* Handle() const { return FDb; }
    const std::string& Ruta() const { return FRuta; }

private:
    sqlite3* FDb = nullptr;
    std::string FRuta;
};

// Binds a variant to a statement parameter (1-based) in the form that the
// platform's BindVariant (db/SqliteBind.h) gives its kind. Raises Exception
// for arrays and other kinds.
void EnlazarVariant(sqlite3* db, sqlite3_stmt* Stmt, int Index, const Variant& Valor);

}  // namespace servidor

#pragma once
// Small helpers over SQLite for the server's own modules: a prepared statement
// that finalizes itself, and failures raised with the database's message.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Exceptions.h"

namespace servidor {

// Raises Exception "Error en la base de datos del servidor: <message>".
[[noreturn]] void FallaSql(sqlite3* db, std::string_view Contexto);

// Runs statements that return no rows; raises on failure.
void EjecutarSql(sqlite3* db, const char* Sql);

// How many times the statement was prepared anew (at a step that found the
// schema changed).
inline int Preparaciones(sqlite3_stmt* Stmt) {
    return sqlite3_stmt_status(Stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

class TSentencia {
public:
    TSentencia(sqlite3* db, std::string_view Sql);
    ~TSentencia();
    TSentencia(const TSentencia&) = delete;
    TSentencia& operator=(const TSentencia&) = delete;

    sqlite3_stmt* Handle() const { return FStmt; }
    // Parameters are 1-based, as SQLite counts them.
    TSentencia& Bind(int Index, int64_t Value);
    TSentencia& Bind(int Index, double Value);
    TSentencia& Bind(int Index, std::string_view Value);
    TSentencia& BindNull(int Index);
    // One step: true while a row is available; raises on failure.
    bool Paso();
    // Runs a statement that returns no rows, then resets it for the next use.
    void Ejecutar();
    void Reiniciar();

    bool EsNulo(int Col) const { return sqlite3_column_type(FStmt, Col) == SQLITE_NULL; }
    int64_t Entero(int Col) const { return sqlite3_column_int64(FStmt, Col); }
    double Real(int Col) const { return sqlite3_column_double(FStmt, Col); }
    // The column's text, valid until the next step; empty for Null.
    std::string_view Texto(int Col) const;

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when the scope ends without Confirmar.
class TTransaccion {
public:
    explicit TTransaccion(sqlite3* db);
    ~TTransaccion();
    void Confirmar();

private:
    sqlite3* FDb;
    bool FAbierta = false;
};

}  // namespace servidor

#include "server/SentenciaSql.h"

namespace servidor {

void FallaSql(sqlite3* db, std::string_view Contexto) {
    std::string msg = "Error en la base de datos del servidor: ";
    msg += db ? sqlite3_errmsg(db) : "no hay conexión";
    if (!Contexto.empty()) {
        msg += " (";
        msg += Contexto;
        msg += ")";
    }
    throw Exception(msg);
}

void EjecutarSql(sqlite3* db, const char* Sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, Sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw Exception("Error en la base de datos del servidor: " + msg);
    }
}

TSentencia::TSentencia(sqlite3* db, std::string_view Sql) : FDb(db) {
    if (sqlite3_prepare_v2(db, Sql.data(), static_cast<int>(Sql.size()), &FStmt, nullptr) !=
        SQLITE_OK) {
        FallaSql(db, Sql);
    }
}

TSentencia::~TSentencia() { sqlite3_finalize(FStmt); }

TSentencia& TSentencia::Bind(int Index, int64_t Value) {
    if (sqlite3_bind_int64(FStmt, Index, Value) != SQLITE_OK) FallaSql(FDb, "bind");
    return *this;
}

TSentencia& TSentencia::Bind(int Index, double Value) {
    if (sqlite3_bind_double(FStmt, Index, Value) != SQLITE_OK) FallaSql(FDb, "bind");
    return *this;
}

TSentencia& TSentencia::Bind(int Index, std::string_view Value) {
    if (sqlite3_bind_text(FStmt, Index, Value.data(), static_cast<int>(Value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        FallaSql(FDb, "bind");
    }
    return *this;
}

TSentencia& TSentencia::BindNull(int Index) {
    if (sqlite3_bind_null(FStmt, Index) != SQLITE_OK) FallaSql(FDb, "bind");
    return *this;
}

bool TSentencia::Paso() {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    FallaSql(FDb, "");
}

void TSentencia::Ejecutar() {
    try {
        while (Paso()) {}
    } catch (...) {
        Reiniciar();
        throw;
    }
    Reiniciar();
}

void TSentencia::Reiniciar() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
}

std::string_view TSentencia::Texto(int Col) const {
    const unsigned char* p = sqlite3_column_text(FStmt, Col);
    if (!p) return {};
    return std::string_view(reinterpret_cast<const char*>(p),
                            static_cast<size_t>(sqlite3_column_bytes(FStmt, Col)));
}

TTransaccion::TTransaccion(sqlite3* db) : FDb(db) {
    EjecutarSql(db, "BEGIN IMMEDIATE");
    FAbierta = true;
}

TTransaccion::~TTransaccion() {
    if (FAbierta) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TTransaccion::Confirmar() {
    EjecutarSql(FDb, "COMMIT");
    FAbierta = false;
}

}  // namespace servidor

#include "server/CacheSentencias.h"

#include "server/SentenciaSql.h"

namespace servidor {

namespace {

sqlite3_stmt* Preparar(sqlite3* db, const std::string& Sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, Sql.c_str(), static_cast<int>(Sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        FallaSql(db, Sql);
    }
    return stmt;
}

}  // namespace

TCacheSentencias::~TCacheSentencias() {
    for (auto& [sql, e] : FSentencias) sqlite3_finalize(e.Stmt);
}

TSentenciaPrestada::TSentenciaPrestada(TCacheSentencias& Cache, const std::string& Sql) {
    auto it = Cache.FSentencias.find(Sql);
    if (it != Cache.FSentencias.end() && it->second.EnUso) {
        FStmt = Preparar(Cache.FDb, Sql);
        return;
    }
    if (it == Cache.FSentencias.end()) {
        sqlite3_stmt* stmt = Preparar(Cache.FDb, Sql);
        it = Cache.FSentencias.emplace(Sql, TCacheSentencias::TEntrada{stmt, false, nullptr, 0})
                 .first;
    }
    FEntrada = &it->second;
    FEntrada->EnUso = true;
    FStmt = FEntrada->Stmt;
}

int TSentenciaPrestada::Preparacion() const {
    return sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

const TFieldDefs* TSentenciaPrestada::Campos() const {
    if (!FEntrada || !FEntrada->Campos || FEntrada->Preparacion != Preparacion()) return nullptr;
    return FEntrada->Campos.get();
}

void TSentenciaPrestada::GuardarCampos(const TFieldDefs& Campos) {
    if (!FEntrada) return;
    FEntrada->Campos = std::make_unique<TFieldDefs>(Campos);
    FEntrada->Preparacion = Preparacion();
}

TSentenciaPrestada::~TSentenciaPrestada() {
    if (!FEntrada) {
        sqlite3_finalize(FStmt);
        return;
    }
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    FEntrada->EnUso = false;
}

}  // namespace servidor

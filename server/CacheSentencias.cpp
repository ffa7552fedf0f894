#include "server/CacheSentencias.h"

#include "server/SentenciaSql.h"

namespace servidor {

namespace {

sqlite3_stmt* Preparar(sqlite3* db, std::string_view Sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, Sql.data(), static_cast<int>(Sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        FallaSql(db, Sql);
    }
    return stmt;
}

}  // namespace

TCacheSentencias::~TCacheSentencias() {
    for (auto& e : FSentencias) sqlite3_finalize(e->Stmt);
}

TCacheSentencias::TEntrada* TCacheSentencias::Buscar(std::string_view Sql) {
    for (auto& e : FSentencias)
        if (std::string_view(e->Sql) == Sql) return e.get();
    return nullptr;
}

TSentenciaPrestada::TSentenciaPrestada(TCacheSentencias& Cache, std::string_view Sql) {
    TCacheSentencias::TEntrada* e = Cache.Buscar(Sql);
    if (e && e->EnUso) {
        FStmt = Preparar(Cache.FDb, Sql);
        return;
    }
    if (!e) {
        auto nueva = std::make_unique<TCacheSentencias::TEntrada>();
        nueva->Sql = std::string(Sql);
        nueva->Stmt = Preparar(Cache.FDb, Sql);
        e = Cache.FSentencias.emplace_back(std::move(nueva)).get();
    }
    FEntrada = e;
    FEntrada->EnUso = true;
    FStmt = FEntrada->Stmt;
}

const TCamposGuardados* TSentenciaPrestada::Campos() const {
    if (!FEntrada || !FEntrada->Campos || FEntrada->Preparacion != Preparaciones(FStmt))
        return nullptr;
    return FEntrada->Campos.get();
}

const TCamposGuardados* TSentenciaPrestada::GuardarCampos(const TFieldDefs& Campos) {
    if (!FEntrada) return nullptr;
    FEntrada->Campos = std::make_unique<TCamposGuardados>(Campos);
    FEntrada->Preparacion = Preparaciones(FStmt);
    return FEntrada->Campos.get();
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

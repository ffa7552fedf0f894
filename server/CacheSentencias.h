#pragma once
// The providers' statements of one connection, prepared on first use and kept
// for the connection's life: a request then only resets, binds and steps.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/DB.h"
#include "data/DataPacket.h"
#include "data/RecordStore.h"

namespace servidor {

// What the requests of a statement share: the packet's fields of its columns,
// as the provider derived them, and the writer of their packets.
struct TCamposGuardados {
    explicit TCamposGuardados(const TFieldDefs& Defs) : Campos(Defs), Escritor(Defs) {}
    TFieldDefs Campos;
    TDataPacketWriter Escritor;
};

class TCacheSentencias {
public:
    explicit TCacheSentencias(sqlite3* db) : FDb(db) {}
    ~TCacheSentencias();
    TCacheSentencias(const TCacheSentencias&) = delete;
    TCacheSentencias& operator=(const TCacheSentencias&) = delete;

    sqlite3* Db() const { return FDb; }

private:
    friend class TSentenciaPrestada;
    struct TEntrada {
        std::string Sql;
        sqlite3_stmt* Stmt = nullptr;
        bool EnUso = false;
        // The fields and the statement's preparation they belong to.
        std::unique_ptr<TCamposGuardados> Campos;
        int Preparacion = 0;
        // The store the rows of each request pass through, emptied each time.
        TRecordStore Almacen;
    };
    TEntrada* Buscar(std::string_view Sql);
    sqlite3* FDb;
    // The fixed providers' statements, a handful: comparing lengths first
    // tells them apart sooner than hashing the whole text of each request
    // would. Entries stay where they are while a statement is lent.
    std::vector<std::unique_ptr<TEntrada>> FSentencias;
};

// A statement of the cache for one request: reset and its parameters cleared
// when the request ends, however it ends. A statement already lent (a request
// inside another) is prepared apart and finalized.
class TSentenciaPrestada {
public:
    TSentenciaPrestada(TCacheSentencias& Cache, std::string_view Sql);
    ~TSentenciaPrestada();
    TSentenciaPrestada(const TSentenciaPrestada&) = delete;
    TSentenciaPrestada& operator=(const TSentenciaPrestada&) = delete;

    sqlite3_stmt* Handle() const { return FStmt; }

    // The fields kept with the statement, or nullptr when none are kept or
    // the statement was prepared anew since.
    const TCamposGuardados* Campos() const;
    // Keeps the fields of the statement's columns, and a writer of their
    // packets, for the next requests; the kept ones, or nullptr when the
    // statement was prepared apart.
    const TCamposGuardados* GuardarCampos(const TFieldDefs& Campos);
    // The store kept with the statement for its rows, or nullptr when it was
    // prepared apart.
    TRecordStore* Almacen() const { return FEntrada ? &FEntrada->Almacen : nullptr; }

private:
    TCacheSentencias::TEntrada* FEntrada = nullptr;
    sqlite3_stmt* FStmt = nullptr;
};

}  // namespace servidor

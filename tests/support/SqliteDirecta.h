#pragma once
// A plain SQLite connection beside the code under test, to set up rows and
// to look at what it wrote. Header only: the programs that use it link SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TSqliteDirecta {
public:
    explicit TSqliteDirecta(const std::string& Ruta) {
        if (sqlite3_open(Ruta.c_str(), &FDb) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(FDb);
        sqlite3_busy_timeout(FDb, 30000);
    }
    ~TSqliteDirecta() { sqlite3_close(FDb); }
    TSqliteDirecta(const TSqliteDirecta&) = delete;
    TSqliteDirecta& operator=(const TSqliteDirecta&) = delete;

    void Ejecutar(const std::string& Sql) {
        char* err = nullptr;
        if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            ADD_FAILURE() << Sql << ": " << (err ? err : "");
            sqlite3_free(err);
        }
    }
    // The first column of the first row as a number; -1 (and a failure) without one.
    int64_t Entero(const std::string& Sql) {
        sqlite3_stmt* s = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        else ADD_FAILURE() << Sql << ": " << sqlite3_errmsg(FDb);
        sqlite3_finalize(s);
        return n;
    }
    // Each row's first column as text, in order.
    std::vector<std::string> Textos(const std::string& Sql) {
        std::vector<std::string> r;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << Sql << ": " << sqlite3_errmsg(FDb);
            return r;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            r.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(s);
        return r;
    }
    // Moves whenever another connection commits anything.
    int64_t VersionDatos() { return Entero("PRAGMA data_version"); }

private:
    sqlite3* FDb = nullptr;
};

}  // namespace testsupport

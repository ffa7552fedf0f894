// A second program on the server's database, for the tests that need two
// processes on one file.
//   db_writer write <db> <tag> <rows> <pause-us>: adds the rows (tag, 1..rows),
//     each in a write transaction of one long-lived connection, during which a
//     new connection of the same process is opened and closed.
//   db_writer busy <db>: tries to begin a write transaction without waiting;
//     exit 0 when another connection holds the write lock, 1 when it got it.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "rtl/Exceptions.h"
#include "server/BaseDatos.h"

namespace {

bool Ejecutar(sqlite3* db, const std::string& Sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", Sql.c_str(), error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
}

int Escribir(const std::string& Ruta, const std::string& Marca, int Filas, int PausaUs) {
    servidor::TBaseDatos principal(Ruta);
    sqlite3* db = principal.Handle();
    if (!Ejecutar(db,
                  "CREATE TABLE IF NOT EXISTS PRUEBA_PROCESOS (MARCA TEXT NOT NULL, NUMERO INTEGER "
                  "NOT NULL,"
                  " RELLENO TEXT, UNIQUE (MARCA, NUMERO))"))
        return 2;
    for (int i = 1; i <= Filas; ++i) {
        if (!Ejecutar(db, "BEGIN IMMEDIATE")) return 2;
        if (!Ejecutar(db, "INSERT INTO PRUEBA_PROCESOS VALUES ('" + Marca + "', " +
                              std::to_string(i) + ", randomblob(600))"))
            return 2;
        // Another connection of this process while the first holds its locks.
        {
            servidor::TBaseDatos otra(Ruta);
            if (!Ejecutar(otra.Handle(), "SELECT COUNT(*) FROM PRUEBA_PROCESOS")) return 2;
        }
        if (PausaUs > 0) ::usleep(static_cast<useconds_t>(PausaUs));
        if (!Ejecutar(db, "COMMIT")) return 2;
    }
    return 0;
}

int Ocupada(const std::string& Ruta) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Ruta.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> cierre(db, sqlite3_close);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY) return 0;
    if (rc == SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return 1;
    }
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string modo = argc > 1 ? argv[1] : "";
        if (modo == "write" && argc == 6)
            return Escribir(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
        if (modo == "busy" && argc == 3) return Ocupada(argv[2]);
        std::fprintf(stderr, "usage: db_writer write <db> <tag> <rows> <pause-us> | busy <db>\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// Two programs on one server database: each process's connections keep the
// locks SQLite took, whatever other connections the process opens meanwhile,
// so that neither program writes over the other's work.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "server/BaseDatos.h"
#include "support/TempHome.h"

#ifndef QUILLON_DB_WRITER
#error "QUILLON_DB_WRITER names the helper program"
#endif

extern char** environ;

namespace pruebas {
namespace {

pid_t Lanzar(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    std::string programa = QUILLON_DB_WRITER;
    argv.push_back(programa.data());
    std::vector<std::string> copia = Args;
    for (std::string& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int Esperar(pid_t Pid) {
    int estado = 0;
    if (Pid < 0 || ::waitpid(Pid, &estado, 0) != Pid) return -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

int Correr(const std::vector<std::string>& Args) { return Esperar(Lanzar(Args)); }

std::string Texto(sqlite3* db, const char* Sql) {
    sqlite3_stmt* s = nullptr;
    std::string r;
    if (sqlite3_prepare_v2(db, Sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        r = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return r;
}

class BaseDatosProcesos : public ::testing::Test {
protected:
    void SetUp() override {
        FRuta = FHome.Path() + "/compartida.db";
        // Made once, so that the programs find the schema and the demo data.
        servidor::TBaseDatos crear(FRuta);
    }

    testsupport::TempHome FHome;
    std::string FRuta;
};

TEST_F(BaseDatosProcesos, AnotherProcessSeesTheWriteLockAfterTheProcessOpensMoreConnections) {
    servidor::TBaseDatos escritora(FRuta);
    ASSERT_EQ(sqlite3_exec(escritora.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(escritora.Handle(), "CREATE TABLE BLOQUEO (X)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(Correr({"busy", FRuta}), 0) << "with one connection";
    {
        servidor::TBaseDatos otra(FRuta);
        EXPECT_EQ(Correr({"busy", FRuta}), 0) << "while a second connection is open";
    }
    EXPECT_EQ(Correr({"busy", FRuta}), 0) << "after the second connection closed";
    ASSERT_EQ(sqlite3_exec(escritora.Handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Correr({"busy", FRuta}), 1) << "once the write transaction ended";
}

TEST_F(BaseDatosProcesos, TwoProcessesWritingAtOnceKeepTheFileWholeAndEveryRow) {
    constexpr int kFilas = 150;
    // Different pauses inside the write transactions shift how the two
    // programs meet.
    for (const char* pausa : {"0", "200", "2000"}) {
        SCOPED_TRACE(std::string("pause ") + pausa + " us");
        const std::string a = std::string("A") + pausa, b = std::string("B") + pausa;
        const pid_t pa = Lanzar({"write", FRuta, a, std::to_string(kFilas), pausa});
        const pid_t pb = Lanzar({"write", FRuta, b, std::to_string(kFilas), pausa});
        EXPECT_EQ(Esperar(pa), 0);
        EXPECT_EQ(Esperar(pb), 0);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(FRuta.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(Texto(db, "PRAGMA integrity_check"), "ok");
        for (const std::string& marca : {a, b}) {
            const std::string sql =
                "SELECT COUNT(DISTINCT NUMERO) FROM PRUEBA_PROCESOS WHERE MARCA = '" + marca + "'";
            EXPECT_EQ(Texto(db, sql.c_str()), std::to_string(kFilas)) << marca;
        }
        sqlite3_close(db);
    }
}

}  // namespace
}  // namespace pruebas

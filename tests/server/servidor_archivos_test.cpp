// The server's database, its WAL and shared-memory files and the folders the
// server makes for them are its owner's alone. CI runs as root, which reads
// any file whatever its mode: these tests check the mode bits themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "server/XTolvexDmr.h"
#include "servidor_comun.h"

namespace pruebas {
namespace {

mode_t Modo(const std::string& Ruta) {
    struct stat st {};
    if (::stat(Ruta.c_str(), &st) != 0) return 07777;  // no such file
    return st.st_mode & 07777;
}

// Whatever the process's umask, even one that lets everybody read and write.
class ServidorArchivosTest : public ServidorTest {
protected:
    void SetUp() override {
        ServidorTest::SetUp();
        FUmask = ::umask(0);
    }
    void TearDown() override {
        ::umask(FUmask);
        ServidorTest::TearDown();
    }

private:
    mode_t FUmask = 0;
};

TEST_F(ServidorArchivosTest, TheDatabaseFilesAndTheFoldersMadeForThemAreTheOwnersOnly) {
    struct Caso {
        const char* Nombre;
        std::string Base;                   // the QUILLON_SERVER_DB setting; empty: the data folder
        std::vector<std::string> Carpetas;  // folders that exist before, with mode 0755
        std::vector<std::string> Antiguos;  // files that exist before, with mode 0644
        std::vector<std::string> Privadas;  // folders that must be 0700 afterwards
    };
    const std::string h = FHome.Path();
    const std::string datos = FHome.DataHome();
    const Caso casos[] = {
        {"the data folder", "", {datos}, {}, {datos + "/Brontec", datos + "/Brontec/Quillon"}},
        {"a new folder of the setting", h + "/n1/n2/s.db", {}, {}, {h + "/n1", h + "/n1/n2"}},
        {"an existing folder keeps its mode", h + "/existe/s.db", {h + "/existe"}, {}, {}},
        {"files of an older version are tightened",
         h + "/viejo/s.db",
         {h + "/viejo"},
         {h + "/viejo/s.db", h + "/viejo/s.db-wal", h + "/viejo/s.db-shm"},
         {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        for (const std::string& c : caso.Carpetas) {
            ::mkdir(c.c_str(), 0755);
            ::chmod(c.c_str(), 0755);
        }
        for (const std::string& f : caso.Antiguos) {
            std::ofstream(f).flush();
            ::chmod(f.c_str(), 0644);
        }
        if (caso.Base.empty()) unsetenv("QUILLON_SERVER_DB");
        else setenv("QUILLON_SERVER_DB", caso.Base.c_str(), 1);
        const std::string db = servidor::RutaBaseDatos();
        {
            servidor::TXTolvexDmr servidor;
            // A write and a read: the WAL and shared-memory files are in use.
            ASSERT_EQ(sqlite3_exec(servidor.BaseDatos(), "CREATE TABLE IF NOT EXISTS PRUEBA (X)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            servidor::TXTolvexDmr otro;
            ASSERT_EQ(sqlite3_exec(otro.BaseDatos(), "SELECT COUNT(*) FROM PRUEBA", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            for (const char* sufijo : {"", "-wal", "-shm"})
                EXPECT_EQ(Modo(db + sufijo), 0600u) << db + sufijo;
        }
        EXPECT_EQ(Modo(db), 0600u);
        for (const std::string& c : caso.Privadas) EXPECT_EQ(Modo(c), 0700u) << c;
        for (const std::string& c : caso.Carpetas) EXPECT_EQ(Modo(c), 0755u) << c;
    }
}

}  // namespace
}  // namespace pruebas

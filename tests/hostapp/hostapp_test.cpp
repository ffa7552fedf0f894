// The stand-in host program as a user runs it: its own process, its command
// line, its printout, against the stand-in server's demo database in a fresh
// home.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "rtl/Files.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#ifndef QUILLON_HOST_APP
#error "QUILLON_HOST_APP names the host program"
#endif

namespace {

struct TSalida {
    int Codigo = -1;
    std::string Out, Err;
};

std::vector<std::string> Lineas(const std::string& Texto) {
    std::vector<std::string> r;
    size_t i = 0;
    while (i < Texto.size()) {
        size_t fin = Texto.find('\n', i);
        if (fin == std::string::npos) fin = Texto.size();
        r.push_back(Texto.substr(i, fin - i));
        i = fin + 1;
    }
    return r;
}

class HostApp : public ::testing::Test {
protected:
    // Runs the program with the arguments; without a display, so that no
    // window and no viewer can open, and with the demo password.
    // Base: the server database's file; empty, the one of the data folder.
    TSalida Correr(const std::vector<std::string>& Args, const std::string& Base = {}) {
        std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QUILLON_SERVER_DB -u QUILLON_CLAVE ";
        if (!Base.empty()) cmd += "'QUILLON_SERVER_DB=" + Base + "' ";
        cmd += "'" + std::string(QUILLON_HOST_APP) + "'";
        for (const std::string& a : Args) cmd += " '" + a + "'";
        const std::string out = Home.Path() + "/out.txt", err = Home.Path() + "/err.txt";
        cmd += " >'" + out + "' 2>'" + err + "' </dev/null";
        const int rc = std::system(cmd.c_str());
        TSalida s;
        s.Codigo = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        s.Out = testsupport::ReadAll(out);
        s.Err = testsupport::ReadAll(err);
        return s;
    }
    std::string BaseServidor() const { return Home.DataHome() + "/Brontec/Quillon/XTolvex.db"; }

    testsupport::TempHome Home;
};

// A missing value is named, never taken from the next option; bad values and
// unknown options are refused before anything runs.
TEST_F(HostApp, OptionErrorsAreReportedInSpanishAndNothingRuns) {
    struct Caso {
        std::vector<std::string> args;
        const char* mensaje;
    };
    const Caso casos[] = {
        {{"--fecha"}, "Falta el valor de la opción --fecha (--ayuda lista las opciones).\n"},
        {{"--fecha", "--empresa", "900"},
         "Falta el valor de la opción --fecha (--ayuda lista las opciones).\n"},
        {{"--empresa", "220", "--salida", "--usuario", "ADMIN"},
         "Falta el valor de la opción --salida (--ayuda lista las opciones).\n"},
        {{"--separador", "--orden", "DMA"},
         "Falta el valor de la opción --separador (--ayuda lista las opciones).\n"},
        {{"--ano", "3"}, "Valor no válido para --ano: 3\n"},
        {{"--empresa", "abc"}, "Valor no válido para --empresa: abc\n"},
        {{"--orden", "XYZ"}, "Valor no válido para --orden: XYZ\n"},
        {{"--nada", "1"}, "Opción desconocida: --nada (--ayuda lista las opciones).\n"},
        // The window's options are read by the same parser.
        {{"--visual", "--sin-ventana"},
         "Falta el valor de la opción --visual (--ayuda lista las opciones).\n"},
        {{"--sin-ventana", "--fecha"},
         "Falta el valor de la opción --fecha (--ayuda lista las opciones).\n"},
        // A value may begin with one hyphen: a negative company is a value.
        {{"--empresa", "-5"}, "La empresa no es de la demostración: indique --fecha.\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const TSalida s = Correr(c.args);
        EXPECT_EQ(s.Codigo, 2);
        EXPECT_EQ(s.Err, c.mensaje);
        EXPECT_EQ(s.Out, "");
    }
    // Nothing ran: the server's database was never created.
    EXPECT_TRUE(testsupport::ReadAll(BaseServidor()).empty());
}

TEST_F(HostApp, UsageTextIsWrittenWithItsAccents) {
    const TSalida s = Correr({"--ayuda"});
    EXPECT_EQ(s.Codigo, 0);
    const std::vector<std::string> l = Lineas(s.Out);
    for (const char* linea :
         {"  --empresa CÓDIGO       empresa de la sesión (por omisión, 220)",
          "  --ano 2|4              cifras del año", "  --sesion NÚMERO        número de la sesión",
          "  --plugin RUTA          la librería del programa",
          "  --sin-ventana          corre desde la línea de comandos aunque haya pantalla"})
        EXPECT_NE(std::find(l.begin(), l.end(), linea), l.end()) << linea;
    for (const char* sinTilde : {"omision", "la sesion", "numero", "libreria", "caracter", " ano"})
        EXPECT_EQ(s.Out.find(sinTilde), std::string::npos) << sinTilde;
}

// Runs that end with errors: 900 has no record layout, one entry of 22026
// has no account. The printout lists what the error report prints and names
// the report's PDF, whose text holds every entry listed.
TEST_F(HostApp, RunWithErrorsPrintsTheErrorReportsEntriesAndItsPdf) {
    struct Caso {
        const char* empresa;
        const char* archivoPlano;  // the third line
        const char* entrada;
    };
    const Caso casos[] = {
        {"900", "No se grabó el archivo plano.",
         "900: La empresa 900 no tiene formato de registro para el archivo plano contable."},
        {"22026", nullptr, "36001186: Registro 58: el movimiento no tiene cuenta contable."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.empresa);
        const TSalida s = Correr({"--empresa", c.empresa, "--sesion", "4321"});
        EXPECT_EQ(s.Codigo, 1) << s.Err;
        const std::vector<std::string> l = Lineas(s.Out);
        ASSERT_GE(l.size(), 5u) << s.Out;
        EXPECT_EQ(l[0], "[PLANO CONTABLE CALDER] Proceso terminado con errores.");
        if (c.archivoPlano) {
            EXPECT_EQ(l[2], c.archivoPlano);
        }

        const auto cabecera = std::find_if(l.begin(), l.end(), [](const std::string& x) {
            return x.rfind("Reporte de errores (", 0) == 0;
        });
        ASSERT_NE(cabecera, l.end()) << s.Out;
        std::vector<std::string> entradas;
        for (auto it = cabecera + 1; it != l.end() && it->rfind("  ", 0) == 0; ++it)
            entradas.push_back(it->substr(2));
        EXPECT_EQ(*cabecera, "Reporte de errores (" + std::to_string(entradas.size()) +
                                 (entradas.size() == 1 ? " entrada):" : " entradas):"));
        EXPECT_NE(std::find(entradas.begin(), entradas.end(), c.entrada), entradas.end()) << s.Out;

        const std::string prefijo = "PDF del reporte de errores: ";
        ASSERT_EQ(l.back().rfind(prefijo, 0), 0u) << s.Out;
        const std::string pdf = l.back().substr(prefijo.size());
        EXPECT_EQ(pdf.rfind(Home.DataHome() + "/Brontec/Quillon/Tmp/", 0), 0u) << pdf;
        const std::string texto = Home.Path() + "/reporte.txt";
        ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + texto + "'").c_str()), 0);
        const std::string impreso = testsupport::ReadAll(texto);
        for (const std::string& e : entradas)
            EXPECT_NE(impreso.find(e), std::string::npos) << e << "\n" << impreso;
    }
}

TEST_F(HostApp, SuccessfulRunPrintsNoErrorReport) {
    const TSalida s = Correr({"--empresa", "220", "--salida", Home.Path() + "/plano"});
    EXPECT_EQ(s.Codigo, 0) << s.Err;
    const std::vector<std::string> l = Lineas(s.Out);
    ASSERT_EQ(l.size(), 4u) << s.Out;
    EXPECT_EQ(l[0], "[PLANO CONTABLE CALDER] Proceso terminado Exitosamente");
    EXPECT_EQ(l[2], "Archivo plano: " + Home.Path() + "/plano.txt");
    EXPECT_EQ(l[3].rfind("Líneas: ", 0), 0u);
    EXPECT_EQ(s.Out.find("Reporte de errores"), std::string::npos);
}

// The folder of the flat file, or of the report's PDF, on a full disk: the
// host shows the write error, the earlier flat file stays as it was, and no
// path of a file that was not written is printed.
TEST_F(HostApp, FullDiskKeepsTheEarlierFileAndPrintsNoPathOfAFileNotWritten) {
    struct Caso {
        const char* Nombre;
        std::string Carpeta;
        std::vector<std::string> Args;
        std::vector<std::string> Lineas;  // printed among others
        const char* Ausente;              // printed by none
    } casos[] = {
        {"flat file",
         Home.Path() + "/salida",
         {"--empresa", "220", "--salida", Home.Path() + "/salida/plano"},
         {"[Quillon] Stream write error.", "No se grabó el archivo plano."},
         "Líneas: "},
        {"error report",
         Home.DataHome() + "/Brontec/Quillon/Tmp",
         {"--empresa", "22026", "--sesion", "4321", "--salida", Home.Path() + "/plano"},
         {"No se pudo preparar el reporte de errores: Stream write error"},
         "PDF del reporte de errores: "},
    };
    const std::string viejo = "VIEJO|1\r\nVIEJO|2\r\n";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nombre);
        ASSERT_TRUE(ForceDirectories(c.Carpeta));
        testsupport::SmallDisk disk(c.Carpeta, 256 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << "no small disk for this test: " << disk.Error();
        WriteFileBytes(c.Carpeta + "/plano.txt", viejo);
        disk.Fill();
        const std::set<std::string> antes = testsupport::Entries(c.Carpeta);

        const TSalida s = Correr(c.Args);
        EXPECT_EQ(s.Codigo, 1) << s.Out << s.Err;
        const std::vector<std::string> l = Lineas(s.Out);
        for (const std::string& x : c.Lineas)
            EXPECT_NE(std::find(l.begin(), l.end(), x), l.end()) << x << "\n" << s.Out;
        EXPECT_EQ(s.Out.find(c.Ausente), std::string::npos) << s.Out;
        EXPECT_EQ(testsupport::ReadAll(c.Carpeta + "/plano.txt"), viejo);
        EXPECT_EQ(testsupport::Entries(c.Carpeta), antes);
    }
}

// The server's database on a file system that cannot be written: the host
// says which file and why, not that it could not make one.
TEST_F(HostApp, DatabaseOnAReadOnlyMountIsNamedWithTheReason) {
    testsupport::SmallDisk disco(8 << 20);
    if (!disco.Mounted()) GTEST_SKIP() << disco.Error();
    const std::string base = disco.Dir() + "/XTolvex.db";
    ASSERT_EQ(Correr({"--empresa", "220"}, base).Codigo, 0);
    ASSERT_TRUE(disco.RemountReadOnly());
    const char* motivo = "el sistema de archivos que la contiene está montado sólo para lectura.\n";
    struct Caso {
        std::string Base, Error;
    };
    const Caso casos[] = {
        {base,
         "No se pudo abrir para escritura la base de datos del servidor '" + base + "': " + motivo},
        {disco.Dir() + "/nueva.db", "No se pudo crear la base de datos del servidor '" +
                                        disco.Dir() + "/nueva.db': " + motivo},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Base);
        const TSalida s = Correr({"--empresa", "220"}, c.Base);
        EXPECT_EQ(s.Codigo, 1);
        EXPECT_EQ(s.Err, c.Error);
    }
}

// The server's database on a full disk: the run fails, and the server's
// failure, which its own error log could not take, is the report's entry.
// Another connection keeps the WAL and shared-memory files, emptied, so that
// the run can read and fails at its first write.
TEST_F(HostApp, DatabaseOnAFullDiskReportsTheServersFailure) {
    testsupport::SmallDisk disco(8 << 20);
    if (!disco.Mounted()) GTEST_SKIP() << disco.Error();
    const std::string base = disco.Dir() + "/XTolvex.db";
    ASSERT_EQ(Correr({"--empresa", "220"}, base).Codigo, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "SELECT COUNT(*) FROM GN_EMPRE; PRAGMA wal_checkpoint(TRUNCATE)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    disco.Fill();

    const TSalida s = Correr({"--empresa", "220", "--sesion", "4321"}, base);
    EXPECT_EQ(s.Codigo, 1) << s.Err;
    const std::vector<std::string> l = Lineas(s.Out);
    ASSERT_GE(l.size(), 5u) << s.Out;
    EXPECT_EQ(l[0], "[PLANO CONTABLE CALDER] Proceso terminado con errores.");
    EXPECT_EQ(l[3], "Reporte de errores (1 entrada):") << s.Out;
    EXPECT_EQ(l[4].rfind("  Error en la base de datos del servidor: database or disk is full", 0),
              0u)
        << s.Out;

    // With room again the same run succeeds on the same file.
    disco.Free();
    EXPECT_EQ(Correr({"--empresa", "220", "--sesion", "4321"}, base).Codigo, 0);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// When the server cannot write its error log, the errors it could not write
// come back in the run's error text and are the report's entries; the flat
// file is saved all the same. A trigger makes the log refuse its rows.
TEST_F(HostApp, ErrorsTheServerCouldNotLogAreTheReportsEntries) {
    const std::string base = Home.Path() + "/servidor.db";
    ASSERT_EQ(Correr({"--empresa", "220"}, base).Codigo, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER SIN_LOG BEFORE INSERT ON GN_DLOGE BEGIN SELECT "
                           "RAISE(ABORT, 'sin espacio'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const TSalida s = Correr(
        {"--empresa", "22026", "--sesion", "4321", "--salida", Home.Path() + "/plano"}, base);
    EXPECT_EQ(s.Codigo, 1) << s.Err;
    const std::vector<std::string> l = Lineas(s.Out);
    ASSERT_GE(l.size(), 7u) << s.Out;
    EXPECT_EQ(l[0], "[PLANO CONTABLE CALDER] Proceso terminado con errores.");
    EXPECT_EQ(l[2], "Archivo plano: " + Home.Path() + "/plano.txt");
    EXPECT_EQ(l[4], "Reporte de errores (2 entradas):") << s.Out;
    EXPECT_EQ(l[5],
              "  No se pudo grabar el registro de errores del servidor: Error en la base de datos "
              "del servidor:"
              " sin espacio")
        << s.Out;
    EXPECT_EQ(l[6], "  36001186: Registro 58: el movimiento no tiene cuenta contable.") << s.Out;
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/DBClient.h"
#include "framework/uTmqDevLog.h"
#include "rtl/Files.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

struct Entrada {
    std::string tipo, clave, mensaje, parametros, modulo;
    bool entornoNulo;
    std::string entorno;
};

// The entries of a PaqueteXMLErrores, read back through a client dataset.
std::vector<Entrada> Entradas(const std::string& xml) {
    std::vector<Entrada> r;
    if (xml.empty()) return r;
    TClientDataSet cds(nullptr);
    cds.SetXMLData(xml);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        r.push_back({cds.FieldByName("Tipo")->AsString(), cds.FieldByName("Clave")->AsString(),
                     cds.FieldByName("Mensaje")->AsString(),
                     cds.FieldByName("Parametros")->AsString(),
                     cds.FieldByName("Modulo")->AsString(), cds.FieldByName("Entorno")->IsNull(),
                     cds.FieldByName("Entorno")->AsString()});
    }
    return r;
}

std::string UltimaLinea(const TmqDevLog& log) {
    std::string t = log.GetLog();
    if (t.size() < 2) return "";
    t.resize(t.size() - 2);
    const std::size_t p = t.rfind("\r\n");
    return p == std::string::npos ? t : t.substr(p + 2);
}

class DevLogErrores : public ::testing::Test {
protected:
    DevLogErrores() { log.SetEntorno(TTipoEntorno::teCliente); }
    TmqDevLog log{nullptr};
};

TEST_F(DevLogErrores, ANewListIsEmpty) {
    EXPECT_FALSE(log.HayErrorOAviso());
    EXPECT_FALSE(log.HayErrores());
    EXPECT_FALSE(log.HayWarnings());
    EXPECT_EQ(log.GetXMLErrors(), "");
}

TEST_F(DevLogErrores, EntriesAreRecordedInEveryModeAndLoggedInDebugMode) {
    log.AddWarning("solo aviso", "", "", "");
    EXPECT_FALSE(log.HayLog());
    EXPECT_TRUE(log.HayErrorOAviso());
    EXPECT_TRUE(log.HayWarnings());
    EXPECT_FALSE(log.HayErrores());

    log.SetDebugMode(true).AddWarning("mensaje", "", "", "");
    const std::string linea = UltimaLinea(log);
    ASSERT_GE(linea.size(), 15u);
    EXPECT_EQ(linea.substr(0, 5), "[CLI ");
    EXPECT_EQ(linea.substr(14), " WARNING: mensaje");

    const auto e = Entradas(log.GetXMLErrors());
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].tipo, "WARNING");
    EXPECT_EQ(e[1].mensaje, "mensaje");
    EXPECT_EQ(e[1].entorno, "CLI");
}

TEST_F(DevLogErrores, LineOfAnEntryDropsEmptyParts) {
    log.SetDebugMode(true);
    struct Caso {
        const char *mensaje, *clave, *parametros, *modulo, *linea;
    };
    const Caso casos[] = {
        {"Msg", "K1", "P=1", "Mod", "ERROR: [Mod] (K1) Msg PARAMS = P=1"},
        {"Msg", "", "P=1", "Mod", "ERROR: [Mod] Msg PARAMS = P=1"},
        {"Msg", "K1", "", "", "ERROR: (K1) Msg"},
        {"Msg", "", "", "Mod", "ERROR: [Mod] Msg"},
        {"", "", "", "", "ERROR: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linea);
        log.AddError(c.mensaje, c.clave, c.parametros, c.modulo);
        EXPECT_EQ(UltimaLinea(log).substr(15), c.linea);
    }
    const auto e = Entradas(log.GetXMLErrors());
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].clave, "K1");
    EXPECT_EQ(e[0].parametros, "P=1");
    EXPECT_EQ(e[0].modulo, "Mod");
}

TEST(DevLogErroresEntorno, EntornoFollowsTheLog) {
    struct Caso {
        TTipoEntorno entorno;
        const char* texto;
    };
    for (const Caso& c :
         {Caso{TTipoEntorno::teServidor, "SRV"}, Caso{TTipoEntorno::teNoDefinido, ""}}) {
        TmqDevLog log(nullptr);
        log.SetEntorno(c.entorno).AddError("m", "", "", "");
        const auto e = Entradas(log.GetXMLErrors());
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].entorno, c.texto);
    }
    // A list without a log stores null.
    TmqLogErrores suelta(nullptr, nullptr);
    suelta.AddError("m", "", "", "").AddWarning("w", "", "", "");
    const auto e = Entradas(suelta.GetXMLErrors());
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(e[0].entornoNulo);
    EXPECT_TRUE(suelta.HayErrores());
}

TEST_F(DevLogErrores, PacketsCarryTheEntries) {
    log.AddError("uno", "K", "P", "M").AddWarning("dos ñ", "", "", "");
    const std::string xml = log.GetXMLErrors();

    TmqDevLog otro(nullptr);
    otro.AppendErrors(xml);
    const auto e = Entradas(otro.GetXMLErrors());
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].tipo, "ERROR");
    EXPECT_EQ(e[0].mensaje, "uno");
    EXPECT_EQ(e[0].clave, "K");
    EXPECT_EQ(e[1].mensaje, "dos ñ");
    EXPECT_EQ(e[1].entorno, "CLI");

    // Into a list that holds entries: after them; a list's own packet doubles it.
    otro.AddError("tres", "", "", "");
    otro.AppendErrors(xml);
    const auto f = Entradas(otro.GetXMLErrors());
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[2].mensaje, "tres");
    EXPECT_EQ(f[3].mensaje, "uno");
    EXPECT_EQ(f[4].mensaje, "dos ñ");
    log.AppendErrors(log.GetXMLErrors());
    EXPECT_EQ(Entradas(log.GetXMLErrors()).size(), 4u);
}

TEST_F(DevLogErrores, EmptyNullAndUnreadablePacketsAddNothing) {
    for (const char* xml : {"", "NULL", "null", "Null", "<no es un paquete", "basura"}) {
        SCOPED_TRACE(xml);
        TmqDevLog vacio(nullptr);
        vacio.AppendErrors(xml);
        EXPECT_FALSE(vacio.HayErrorOAviso());
        // The list stays usable.
        vacio.AddError("despues", "", "", "");
        EXPECT_EQ(Entradas(vacio.GetXMLErrors()).size(), 1u);

        log.Clear(true).AddError("antes", "", "", "");
        log.AppendErrors(xml);
        EXPECT_EQ(Entradas(log.GetXMLErrors()).size(), 1u);
    }
}

// A packet of another layout, appended to an empty list, becomes the list's
// layout; entries then cannot be stored, which is swallowed and leaves the
// plain line (no module part) in the log.
TEST_F(DevLogErrores, AStoringFailureIsSwallowedAndLogsThePlainLine) {
    TClientDataSet ajeno(nullptr);
    ajeno.FieldDefs().Add("X", ftString, 10);
    ajeno.CreateDataSet();
    ajeno.Append();
    ajeno.FieldByName("X")->SetAsString("x");
    ajeno.Post();
    log.SetDebugMode(true).AppendErrors(ajeno.XMLData());
    EXPECT_TRUE(log.HayErrorOAviso());

    struct Caso {
        const char *mensaje, *clave, *parametros, *modulo, *linea;
    };
    const Caso casos[] = {
        {"M", "K", "P", "Mod", "ERROR: (K) M PARAMS = P"},
        {"M", "", "", "Mod", "ERROR: M"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linea);
        EXPECT_NO_THROW(log.AddError(c.mensaje, c.clave, c.parametros, c.modulo));
        EXPECT_EQ(UltimaLinea(log).substr(15), c.linea);
    }
    TClientDataSet lista(nullptr);
    lista.SetXMLData(log.GetXMLErrors());
    EXPECT_EQ(lista.RecordCount(), 1);
    EXPECT_NE(lista.FindField("X"), nullptr);
    EXPECT_EQ(lista.FindField("Tipo"), nullptr);
}

TEST_F(DevLogErrores, ClearingErrors) {
    log.SetDebugMode(true).AddError("e", "", "", "");
    log.Clear(false);
    EXPECT_TRUE(log.HayErrores());
    log.Add("linea").Clear(true);
    EXPECT_FALSE(log.HayErrorOAviso());
    EXPECT_FALSE(log.HayLog());
    log.AddWarning("w", "", "", "").ClearErrors();
    EXPECT_FALSE(log.HayWarnings());
    log.AddError("e", "", "", "").ClearLog();
    EXPECT_EQ(log.GetXMLErrors(), "");
}

class DevLogListado : public DevLogErrores {
protected:
    void SetUp() override {
        FShellAnterior = SetShellHandler([this](const TShellCall& c) {
            llamadas.push_back(c);
            return intptr_t{42};
        });
    }
    void TearDown() override { SetShellHandler(std::move(FShellAnterior)); }
    std::string Tmp() const { return home.DataHome() + "/Brontec/Quillon/Tmp/"; }
    std::vector<std::string> Archivos(const std::string& carpeta) const {
        std::vector<std::string> r;
        if (!fs::exists(carpeta)) return r;
        for (const auto& e : fs::directory_iterator(carpeta))
            r.push_back(e.path().filename().string());
        return r;
    }

    testsupport::TempHome home;
    std::vector<TShellCall> llamadas;

private:
    TShellHandler FShellAnterior;
};

TEST_F(DevLogListado, NothingToShow) {
    log.ShowErrors("", "");
    log.AddWarning("w", "", "", "");
    log.ShowErrors("", "ERROR");
    log.ShowErrors("", "O'Brien");
    EXPECT_TRUE(llamadas.empty());
    EXPECT_TRUE(Archivos(Tmp()).empty());
    EXPECT_TRUE(log.HayWarnings());  // the filter is off again
}

TEST_F(DevLogListado, ListingBesideTheLogFileInAnsi) {
    log.setRutaArchivo("PROG");
    log.AddError("Ñandú", "K", "", "M").AddWarning("aviso", "", "", "");
    log.ShowErrors("", " warning ");
    const std::string listado = home.DataHome() + "/Brontec/Quillon/Wrk/PROG.ERR";
    ASSERT_TRUE(fs::exists(listado));
    const std::string bytes = testsupport::ReadAll(listado);
    EXPECT_EQ(bytes.front(), '[');
    EXPECT_EQ(bytes.substr(bytes.find("] [CLI]")), "] [CLI] WARNING: aviso\r\n");
    ASSERT_EQ(llamadas.size(), 1u);
    EXPECT_EQ(llamadas[0].File, "notepad.exe");
    EXPECT_EQ(llamadas[0].Parameters, listado);
    EXPECT_EQ(llamadas[0].ShowCmd, SW_SHOWNORMAL);

    // Every entry without a type; the listing is replaced.
    log.ShowErrors("", "");
    const std::string todo = testsupport::ReadAll(listado);
    EXPECT_NE(todo.find("] [CLI] ERROR: [M] (K) \xD1"
                        "and\xFA\r\n"),
              std::string::npos);
    EXPECT_NE(todo.find("WARNING: aviso\r\n"), std::string::npos);
    EXPECT_EQ(std::count(todo.begin(), todo.end(), '\n'), 2);
    EXPECT_TRUE(log.HayErrores());
    EXPECT_EQ(Entradas(log.GetXMLErrors()).size(), 2u);
}

TEST_F(DevLogListado, DefaultNameInTmpAndGivenName) {
    log.AddError("e", "", "", "");
    log.ShowErrors("", "");
    const auto archivos = Archivos(Tmp());
    ASSERT_EQ(archivos.size(), 1u);
    const std::string& nombre = archivos[0];
    ASSERT_EQ(nombre.size(), std::string("ERRORS_").size() + 14 + 4);
    EXPECT_EQ(nombre.substr(0, 7), "ERRORS_");
    EXPECT_EQ(nombre.find_first_not_of("0123456789", 7), 21u);
    EXPECT_EQ(nombre.substr(21), ".ERR");

    const std::string propio = home.Path() + "/nueva/lista.txt";
    log.ShowErrors(propio, "error");
    EXPECT_TRUE(fs::exists(propio));
    ASSERT_EQ(llamadas.size(), 2u);
    EXPECT_EQ(llamadas[1].Parameters, propio);
}

TEST_F(DevLogListado, AnUnwritableListingRaisesAndOpensNothing) {
    log.AddError("e", "", "", "");
    fs::create_directories(home.Path() + "/carpeta");
    EXPECT_THROW(log.ShowErrors(home.Path() + "/carpeta", "ERROR"), EInOutError);
    EXPECT_TRUE(llamadas.empty());
    EXPECT_EQ(Entradas(log.GetXMLErrors()).size(), 1u);
    EXPECT_TRUE(log.HayErrores());
}

}  // namespace

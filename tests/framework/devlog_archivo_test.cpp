#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/uTmqDevLog.h"
#include "framework/uTmqUtils.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "support/TempHome.h"
#include "ui/Menus.h"

namespace {

namespace fs = std::filesystem;

class DevLogArchivo : public ::testing::Test {
protected:
    void SetUp() override {
        FShellAnterior = SetShellHandler([this](const TShellCall& c) {
            llamadas.push_back(c);
            return intptr_t{42};
        });
        log.SetEntorno(TTipoEntorno::teCliente);
    }
    void TearDown() override { SetShellHandler(std::move(FShellAnterior)); }

    std::string Wrk() const { return home.DataHome() + "/Brontec/Quillon/Wrk/"; }
    static void Escribir(const std::string& ruta, const std::string& texto) {
        fs::create_directories(fs::path(ruta).parent_path());
        std::ofstream(ruta, std::ios::binary) << texto;
    }

    testsupport::TempHome home;
    TmqDevLog log{nullptr};
    std::vector<TShellCall> llamadas;

private:
    TShellHandler FShellAnterior;
};

TEST_F(DevLogArchivo, SetRutaArchivoNamesTheProgramsFileUnderWrk) {
    log.setRutaArchivo(" PROG ");
    EXPECT_EQ(log.CodPrograma(), " PROG ");
    EXPECT_EQ(log.Archivo(), Wrk() + "PROG.log");
    EXPECT_TRUE(fs::is_directory(Wrk()));
}

TEST_F(DevLogArchivo, MarkerSwitchesDebugModeOnOnce) {
    log.CheckDebugRequest();  // no file name: nothing to look for
    EXPECT_FALSE(log.DebugMode());

    log.setRutaArchivo("PROG");
    log.CheckDebugRequest();
    EXPECT_FALSE(log.DebugMode());

    Escribir(Wrk() + "PROG.bgr", "");
    EXPECT_EQ(&log.CheckDebugRequest(), &log);
    EXPECT_TRUE(log.DebugMode());
    EXPECT_FALSE(fs::exists(Wrk() + "PROG.bgr"));
    // It never switches debug mode off.
    log.CheckDebugRequest();
    EXPECT_TRUE(log.DebugMode());

    // A file name without an extension gets the marker's one added.
    TmqDevLog otro(nullptr);
    otro.SetArchivo(home.Path() + "/sinext");
    Escribir(home.Path() + "/sinext.bgr", "");
    otro.CheckDebugRequest();
    EXPECT_TRUE(otro.DebugMode());
}

TEST_F(DevLogArchivo, GuardarLogWritesUtf8WithMarkAndCrLf) {
    log.SetDebugMode(true).Add("año\nsegunda");
    log.GuardarLog(" PROG ");
    const std::string ruta = Wrk() + "PROG.log";
    ASSERT_TRUE(fs::exists(ruta));
    EXPECT_EQ(fs::canonical(log.Archivo()), fs::canonical(ruta));
    const std::string bytes = testsupport::ReadAll(ruta);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::string cola = "] año\r\nsegunda\r\n";
    ASSERT_GE(bytes.size(), cola.size());
    EXPECT_EQ(bytes.substr(bytes.size() - cola.size()), cola);
    // Three lines: the header, the entry and its second line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 3);

    // Replaced, not appended.
    log.Clear(false).Add("otra");
    log.GuardarLog("PROG");
    EXPECT_EQ(testsupport::ReadAll(ruta).find("año"), std::string::npos);
}

TEST_F(DevLogArchivo, GuardarLogWithoutCodeUsesArchivo) {
    log.SetDebugMode(true).Add("x");
    log.GuardarLog("");  // no code, no file name: nothing is written
    EXPECT_FALSE(fs::exists(home.DataHome() + "/Brontec"));

    const std::string propio = home.Path() + "/logs/mio.log";
    log.SetArchivo(propio).GuardarLog("");
    EXPECT_TRUE(fs::exists(propio));
    EXPECT_EQ(log.Archivo(), propio);

    // A bare name is placed in the product's "Tmp"; Archivo keeps the name given.
    log.SetArchivo("solo.log").GuardarLog("");
    EXPECT_TRUE(fs::exists(home.DataHome() + "/Brontec/Quillon/Tmp/solo.log"));
    EXPECT_EQ(log.Archivo(), "solo.log");
}

TEST_F(DevLogArchivo, GuardarLogWritesNothingOutsideDebugModeOrWithoutLines) {
    log.setRutaArchivo("PROG");
    log.GuardarLog("PROG");
    log.SetDebugMode(true).GuardarLog("PROG");  // no lines
    log.Add("x").SetDebugMode(false).GuardarLog("PROG");
    EXPECT_FALSE(fs::exists(Wrk() + "PROG.log"));
}

TEST_F(DevLogArchivo, AFailedSaveKeepsLinesAndArchivo) {
    Escribir(home.Path() + "/soy-archivo", "x");
    log.SetDebugMode(true).Add("x");
    log.SetArchivo(home.Path() + "/soy-archivo/log.log");
    EXPECT_THROW(log.GuardarLog(""), EInOutError);
    EXPECT_EQ(log.Archivo(), home.Path() + "/soy-archivo/log.log");
    EXPECT_TRUE(log.HayLog());
}

TEST_F(DevLogArchivo, ShowLogOpensAnExistingFileInDebugModeOnly) {
    log.setRutaArchivo("PROG");
    log.SetDebugMode(true).ShowLog();  // no file yet
    Escribir(log.Archivo(), "x");
    log.SetDebugMode(false).ShowLog();
    EXPECT_TRUE(llamadas.empty());
    log.SetDebugMode(true).ShowLog();
    ASSERT_EQ(llamadas.size(), 1u);
    EXPECT_EQ(llamadas[0].File, log.Archivo());
    EXPECT_EQ(llamadas[0].Parameters, "");
    EXPECT_EQ(llamadas[0].Verb, "");
    EXPECT_EQ(llamadas[0].ShowCmd, 3);  // maximised
}

class DevLogMenu : public DevLogArchivo {
protected:
    void SetUp() override {
        DevLogArchivo::SetUp();
        auto* previo = new TMenuItem(menu.get());
        previo->SetCaption("Archivo");
        menu->Items()->Add(previo);
        log.ConfigurarMenuDebug(menu.get());
    }
    TMenuItem* Opciones() const { return menu->Items()->Items(menu->Items()->Count() - 1); }
    std::unique_ptr<TMainMenu> menu = std::make_unique<TMainMenu>(nullptr);
};

TEST_F(DevLogMenu, ItemsAtTheEndOfTheMenu) {
    ASSERT_EQ(menu->Items()->Count(), 2);
    TMenuItem* opciones = Opciones();
    EXPECT_EQ(opciones->Caption(), "Opciones");
    ASSERT_EQ(opciones->Count(), 2);
    EXPECT_EQ(opciones->Items(0)->Caption(), "Debug");
    EXPECT_EQ(opciones->Items(1)->Caption(), "Log File");
    EXPECT_EQ(opciones->Owner(), &log);
}

TEST_F(DevLogMenu, DebugItemStartsUncheckedAndFlipsTheMode) {
    log.SetDebugMode(true);
    TMenuItem* debug = Opciones()->Items(0);
    EXPECT_FALSE(debug->Checked());
    debug->Click();
    EXPECT_TRUE(debug->Checked());
    EXPECT_TRUE(log.DebugMode());
    debug->Click();
    EXPECT_FALSE(debug->Checked());
    EXPECT_FALSE(log.DebugMode());
}

TEST_F(DevLogMenu, LogFileOpensArchivoThenTheProgramsFileElseRaises) {
    TMenuItem* archivo = Opciones()->Items(1);
    log.SetCodPrograma(" PROG ");
    try {
        archivo->Click();
        FAIL() << "no file: the item must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "No se ha definido nombre de archivo o no existe archivo en la ruta especificada");
    }
    EXPECT_TRUE(llamadas.empty());

    Escribir(Wrk() + "PROG.log", "x");
    log.SetArchivo(home.Path() + "/no-existe.log");
    archivo->Click();
    ASSERT_EQ(llamadas.size(), 1u);
    EXPECT_EQ(llamadas[0].File, Wrk() + "PROG.log");

    Escribir(home.Path() + "/propio.log", "x");
    log.SetArchivo(home.Path() + "/propio.log");
    archivo->Click();
    ASSERT_EQ(llamadas.size(), 2u);
    EXPECT_EQ(llamadas[1].File, home.Path() + "/propio.log");
    EXPECT_EQ(llamadas[1].Parameters, "");
}

TEST_F(DevLogMenu, FreeingTheLogRemovesItsItems) {
    auto propio = std::make_unique<TmqDevLog>(nullptr);
    propio->ConfigurarMenuDebug(menu.get());
    EXPECT_EQ(menu->Items()->Count(), 3);
    propio.reset();
    EXPECT_EQ(menu->Items()->Count(), 2);
    EXPECT_EQ(Opciones()->Owner(), &log);
}

TEST_F(DevLogMenu, FreeingTheMenuFirstLeavesTheLogSound) {
    auto propio = std::make_unique<TmqDevLog>(nullptr);
    propio->ConfigurarMenuDebug(menu.get());
    menu.reset();
    EXPECT_EQ(propio->ComponentCount(), 1);  // only the error list is left
    propio.reset();
}

}  // namespace

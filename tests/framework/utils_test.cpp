#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/uTmqUtils.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "support/TempHome.h"
#include "ui/Controls.h"

namespace {

namespace fs = std::filesystem;

// Installs a window finder for one test and restores the previous one.
class VentanasDePrueba {
public:
    explicit VentanasDePrueba(std::vector<std::pair<std::string, std::string>> ventanas)
        : FAnterior(SetBuscarVentanaSuperior(
              [this, ventanas](const std::string& clase, const std::string& titulo) {
                  for (const auto& [c, t] : ventanas)
                      if (c == clase && (titulo.empty() || t == titulo)) return true;
                  return false;
              })) {}
    ~VentanasDePrueba() { SetBuscarVentanaSuperior(std::move(FAnterior)); }

private:
    TBuscarVentanaSuperior FAnterior;
};

TEST(UtilsIDE, NeedsBothWindowsOfTheEnvironment) {
    if (DebuggerPresent()) GTEST_SKIP() << "running under a debugger";
    EXPECT_FALSE(EjecutandoDesdeIDE());  // default finder: no windows
    struct Caso {
        const char* nombre;
        std::vector<std::pair<std::string, std::string>> ventanas;
        bool resultado;
    };
    const Caso casos[] = {
        {"none", {}, false},
        {"builder alone", {{"TAppBuilder", "Proyecto"}}, false},
        {"inspector alone", {{"TPropertyInspector", "Object Inspector"}}, false},
        {"inspector with another title",
         {{"TAppBuilder", "X"}, {"TPropertyInspector", "Inspector"}},
         false},
        {"both", {{"TAppBuilder", "Cualquiera"}, {"TPropertyInspector", "Object Inspector"}}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        VentanasDePrueba ventanas(c.ventanas);
        EXPECT_EQ(EjecutandoDesdeIDE(), c.resultado);
    }
}

TEST(UtilsIDE, TheDefaultFinderAsksTheWindowRegistry) {
    if (DebuggerPresent()) GTEST_SKIP() << "running under a debugger";
    const HWND builder = CreateForeignWindow("TAppBuilder", "Proyecto1");
    EXPECT_FALSE(EjecutandoDesdeIDE());
    const HWND inspector = CreateForeignWindow("TPropertyInspector", "Object Inspector");
    EXPECT_TRUE(EjecutandoDesdeIDE());
    DestroyForeignWindow(inspector);
    DestroyForeignWindow(builder);
    EXPECT_FALSE(EjecutandoDesdeIDE());
}

TEST(UtilsTexto, RellenarIzquierda) {
    struct Caso {
        const char* texto;
        int longitud;
        char32_t caracter;
        const char* resultado;
    };
    const Caso casos[] = {
        {"7", 3, U'0', "007"}, {"12345", 3, U'0', "345"}, {"abc", 3, U'0', "abc"},
        {"abc", 0, U'0', ""},  {"abc", -2, U'0', ""},     {"", 2, U'-', "--"},
        {"ñ", 3, U'·', "··ñ"}, {"añb", 2, U'0', "ñb"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(RellenarIzquierda(c.texto, c.longitud, c.caracter), c.resultado);
    }
}

TEST(UtilsTexto, TruncarTexto) {
    const std::string t4000(4000, 'x');
    EXPECT_EQ(TruncarTexto(t4000, 4000), t4000);
    EXPECT_EQ(TruncarTexto(t4000 + "y", 4000), std::string(3997, 'x') + "...");
    EXPECT_EQ(TruncarTexto("ñññññ", 4), "ñ...");
    EXPECT_EQ(TruncarTexto("ñññññ", 5), "ñññññ");
    EXPECT_EQ(TruncarTexto("abcdef", 3), "...");
    // Below three there is only room for full stops.
    EXPECT_EQ(TruncarTexto("abcdef", 2), "..");
    EXPECT_EQ(TruncarTexto("abcdef", -1), "");
}

TEST(UtilsRutas, NormalizarRuta) {
    const std::pair<const char*, const char*> casos[] = {
        {"C:/a//b///c/x.txt", "C:/a/b//c/x.txt"},
        {"//server/share//x.txt", "//server/share/x.txt"},
        {"//srv//a///b/x", "//srv/a//b/x"},
        {"x.txt", "/x.txt"},
        {"  /tmp/a/ x y.txt ", "/tmp/a/ x y.txt "},
        {"/tmp/a", "/tmp/a"},
        {"/tmp/a/", "/tmp/a/"},
        {"/tmp/10:30.txt", "/tmp/10:30.txt"},
        {"", "/"},
    };
    for (const auto& [ruta, esperado] : casos) {
        SCOPED_TRACE(ruta);
        EXPECT_EQ(NormalizarRuta(ruta), esperado);
    }
}

class UtilsCarpetas : public ::testing::Test {
protected:
    testsupport::TempHome home;
    std::string Producto() const { return home.DataHome() + "/Brontec/Quillon/"; }
};

TEST_F(UtilsCarpetas, ProductFolderAndItsSubfolders) {
    EXPECT_EQ(CarpetaEspecial(CSIDL_LOCAL_APPDATA, false), home.DataHome());
    EXPECT_EQ(RutaEnAppDataLocal("", false), home.DataHome());

    EXPECT_EQ(RutaEnCarpetaProducto("", false), Producto());
    EXPECT_FALSE(fs::exists(Producto()));

    EXPECT_EQ(RutaEnCarpetaProducto("/Wrk/", true), Producto() + "Wrk/");
    EXPECT_TRUE(fs::is_directory(Producto() + "Wrk"));

    // A file name: its folder is made, the file is not.
    EXPECT_EQ(RutaEnCarpetaProducto("/Tmp/Sub/x.log", true), Producto() + "Tmp/Sub/x.log");
    EXPECT_TRUE(fs::is_directory(Producto() + "Tmp/Sub"));
    EXPECT_FALSE(fs::exists(Producto() + "Tmp/Sub/x.log"));
}

TEST_F(UtilsCarpetas, FolderFailuresAreSwallowed) {
    const std::string archivo = home.Path() + "/soy-archivo";
    std::ofstream(archivo) << "x";
    setenv("XDG_DATA_HOME", archivo.c_str(), 1);
    EXPECT_EQ(RutaEnCarpetaProducto("/Wrk/", true), archivo + "/Brontec/Quillon/Wrk/");
}

class UtilsGuardar : public UtilsCarpetas {};

TEST_F(UtilsGuardar, WhereTheFileGoes) {
    const std::string tmp = GuardarTextoArchivo("x", "nota.txt", false, false, false);
    EXPECT_EQ(tmp, Producto() + "Tmp/nota.txt");
    EXPECT_TRUE(fs::exists(tmp));

    const std::string log = GuardarTextoArchivo("x", "/Wrk/PROG.log", false, true, true);
    EXPECT_TRUE(fs::exists(Producto() + "Wrk/PROG.log"));
    EXPECT_EQ(fs::canonical(log), fs::canonical(Producto() + "Wrk/PROG.log"));

    // A path with a folder part is used as it is; missing folders are made.
    const std::string propia = home.Path() + "/a/b/c/salida.txt";
    EXPECT_EQ(GuardarTextoArchivo("x", propia, false, false, false), propia);
    EXPECT_TRUE(fs::exists(propia));

    // The file lies where the returned path says.
    const std::string conBlancos = "  " + home.Path() + "/d/ e.txt";
    const std::string devuelta = GuardarTextoArchivo("x", conBlancos, false, false, false);
    EXPECT_EQ(devuelta, home.Path() + "/d/ e.txt");
    EXPECT_TRUE(fs::exists(devuelta));
}

// Folder names holding a ":" (a time of day, say) are folders like any other:
// the whole missing chain is made and nothing beside it.
TEST_F(UtilsGuardar, FolderNamesWithColonAreMade) {
    struct Caso {
        std::string rel;                  // below the temporary home
        std::vector<std::string> hechas;  // every folder there afterwards
    } casos[] = {
        {"/nueva/10:30/f.txt", {"/nueva", "/nueva/10:30"}},
        {"/nueva/10:30:45/g:h.txt", {"/nueva", "/nueva/10:30:45"}},
        {"/n:/a/f.txt", {"/n:", "/n:/a"}},
    };
    for (const Caso& c : casos) {
        const std::string base = home.Path() + "/w";
        fs::remove_all(base);
        const std::string ruta = base + c.rel;
        EXPECT_EQ(GuardarTextoArchivo("x", ruta, false, false, false), ruta);
        EXPECT_EQ(testsupport::ReadAll(ruta), "x\r\n") << c.rel;
        std::vector<std::string> hechas;
        for (const auto& e : fs::recursive_directory_iterator(base))
            if (e.is_directory()) hechas.push_back(e.path().string().substr(base.size()));
        std::sort(hechas.begin(), hechas.end());
        EXPECT_EQ(hechas, c.hechas) << c.rel;
    }
}

TEST_F(UtilsGuardar, LinesEndWithCrLfAndAppendingLeavesOneEmptyLine) {
    const std::string ruta = home.Path() + "/t.txt";
    GuardarTextoArchivo("A\r\nB", ruta, false, false, false);
    EXPECT_EQ(testsupport::ReadAll(ruta), "A\r\nB\r\n");
    GuardarTextoArchivo("C", ruta, true, false, false);
    EXPECT_EQ(testsupport::ReadAll(ruta), "A\r\nB\r\n\r\nC\r\n");
    // Without append the file is replaced; lone CR and LF break lines too.
    GuardarTextoArchivo("x\ny\rz\r\n", ruta, false, false, false);
    EXPECT_EQ(testsupport::ReadAll(ruta), "x\r\ny\r\nz\r\n");
    // Appending to a missing file writes the new text alone.
    const std::string nuevo = home.Path() + "/nuevo.txt";
    GuardarTextoArchivo("solo", nuevo, true, false, false);
    EXPECT_EQ(testsupport::ReadAll(nuevo), "solo\r\n");
}

TEST_F(UtilsGuardar, Encodings) {
    const std::string utf8 = home.Path() + "/u.txt";
    GuardarTextoArchivo("año €", utf8, false, true, false);
    EXPECT_EQ(testsupport::ReadAll(utf8),
              "\xEF\xBB\xBF"
              "año €\r\n");
    // Appending keeps one mark, at the start.
    GuardarTextoArchivo("ñ", utf8, true, true, false);
    EXPECT_EQ(testsupport::ReadAll(utf8),
              "\xEF\xBB\xBF"
              "año €\r\n\r\nñ\r\n");
    GuardarTextoArchivo("", utf8, false, true, false);
    EXPECT_EQ(testsupport::ReadAll(utf8), "\xEF\xBB\xBF");

    const std::string ansi = home.Path() + "/a.txt";
    GuardarTextoArchivo("año €ā", ansi, false, false, false);
    EXPECT_EQ(testsupport::ReadAll(ansi), "a\xF1o \x80?\r\n");
    // The old ANSI lines are read back as what they were.
    GuardarTextoArchivo("ñ", ansi, true, false, false);
    EXPECT_EQ(testsupport::ReadAll(ansi), "a\xF1o \x80?\r\n\r\n\xF1\r\n");
    // A file that carries the mark is read as UTF-8 even without the option.
    GuardarTextoArchivo("é", utf8, false, true, false);
    GuardarTextoArchivo("x", utf8, true, false, false);
    EXPECT_EQ(testsupport::ReadAll(utf8), "\xE9\r\n\r\nx\r\n");
}

TEST_F(UtilsGuardar, WriteFailuresReachTheCaller) {
    const std::string archivo = home.Path() + "/soy-archivo";
    std::ofstream(archivo) << "x";
    EXPECT_THROW(GuardarTextoArchivo("x", archivo + "/dentro.txt", false, false, false),
                 EInOutError);
    // A folder in the way of the file.
    fs::create_directories(home.Path() + "/carpeta");
    EXPECT_THROW(GuardarTextoArchivo("x", home.Path() + "/carpeta", false, true, false),
                 EInOutError);
}

// Records what the shell is asked and restores the previous handler.
class UtilsAbrir : public UtilsCarpetas {
protected:
    void SetUp() override {
        FAnterior = SetShellHandler([this](const TShellCall& c) {
            llamadas.push_back(c);
            return intptr_t{42};
        });
        FHandleAnterior = SetHandleAplicacion([] { return intptr_t{77}; });
    }
    void TearDown() override {
        SetShellHandler(std::move(FAnterior));
        SetHandleAplicacion(std::move(FHandleAnterior));
    }
    std::vector<TShellCall> llamadas;

private:
    TShellHandler FAnterior;
    THandleAplicacion FHandleAnterior;
};

TEST_F(UtilsAbrir, OpensExistingFilesOnly) {
    AbrirArchivo(home.Path() + "/no-existe.txt", false);
    AbrirArchivo(home.Path() + "/no-existe.txt", true);
    EXPECT_TRUE(llamadas.empty());

    const std::string ruta = home.Path() + "/log con blancos.log";
    std::ofstream(ruta) << "x";
    AbrirArchivo(ruta, false);
    AbrirArchivo(ruta, true);
    ASSERT_EQ(llamadas.size(), 2u);
    EXPECT_EQ(llamadas[0].ParentWindow, 77);
    EXPECT_EQ(llamadas[0].Verb, "");
    EXPECT_EQ(llamadas[0].File, ruta);
    EXPECT_EQ(llamadas[0].Parameters, "");
    EXPECT_EQ(llamadas[0].Directory, "");
    EXPECT_EQ(llamadas[0].ShowCmd, SW_SHOWNORMAL);
    EXPECT_EQ(llamadas[1].File, "notepad.exe");
    EXPECT_EQ(llamadas[1].Parameters, ruta);
    EXPECT_EQ(llamadas[1].ParentWindow, 77);
}

TEST_F(UtilsAbrir, AFailingShellIsSilent) {
    const std::string ruta = home.Path() + "/x.log";
    std::ofstream(ruta) << "x";
    SetShellHandler([](const TShellCall&) -> intptr_t { throw Exception("sin shell"); });
    EXPECT_NO_THROW(AbrirArchivo(ruta, false));
}

}  // namespace

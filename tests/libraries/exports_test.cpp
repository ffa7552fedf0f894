// The libraries that the host loads, as built: each exports the entries that
// its host calls and nothing of its own besides, and none carries a copy of
// the platform's state, which lives in libquillon-host.so alone.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "libraries/ElfSymbols.h"

#if !defined(QUILLON_PLUGIN_LIB) || !defined(QUILLON_SERVER_LIB) || !defined(QUILLON_HOST_LIB) || \
    !defined(QUILLON_SOURCE_DIR)
#error "the build names the libraries and the source folder"
#endif

namespace pruebaslib {
namespace {

bool EsDelCompilador(const std::string& Nombre) {
    const std::string primero = PrimerNombre(Nombre);
    return primero == "std" || primero == "__gnu_cxx";
}

// What the library exports, in readable form. The standard library's own
// templates, instantiated for the library, the toolchain exports by design (a
// weak or unique definition that the process shares); only those are left out.
std::set<std::string> Exportados(const std::string& Ruta) {
    std::set<std::string> r;
    for (const TSimbolo& s : LeerSimbolos(Ruta, SHT_DYNSYM)) {
        if (!s.Definido || s.Union == STB_LOCAL) continue;
        if (EsDelCompilador(s.Nombre) && s.Union != STB_GLOBAL) continue;
        r.insert(Legible(s.Nombre));
    }
    return r;
}

TEST(LibraryExports, PluginExportsExactlyTheHostContract) {
    const std::set<std::string> contrato = {
        "XOpLoadDll",        "XOpLoadDllW",      "XOpUnLoadDll",      "getServerGuidNet",
        "getServerGuidNetW", "getServerNameNet", "getServerNameNetW", "getServerPublicT",
        "getServerPublicTW", "CambiarAltura",    "CambiarTamano",     "CambiarTamanoW",
    };
    EXPECT_EQ(Exportados(QUILLON_PLUGIN_LIB), contrato);

    // And the host finds each of them as it loads the library.
    void* lib = dlopen(QUILLON_PLUGIN_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const std::string& entrada : contrato)
        EXPECT_NE(dlsym(lib, entrada.c_str()), nullptr) << entrada;
    dlclose(lib);
}

TEST(LibraryExports, ServerLibraryExportsWhatTheHostProgramCalls) {
    const std::set<std::string> contrato = {"servidor::RegistrarServidor()",
                                            "servidor::ClaveDemo[abi:cxx11]()"};
    EXPECT_EQ(Exportados(QUILLON_SERVER_LIB), contrato);
}

// The names of the platform: every class, namespace and function that
// libquillon-host.so defines, and every class its headers declare (also one
// whose code only a library over it uses).
std::set<std::string> NombresDeLaPlataforma() {
    std::set<std::string> r;
    for (const TSimbolo& s : LeerSimbolos(QUILLON_HOST_LIB, SHT_DYNSYM)) {
        if (!s.Definido) continue;
        const std::string n = PrimerNombre(s.Nombre);
        if (!n.empty() && n != "std" && n != "__gnu_cxx") r.insert(n);
    }
    const std::regex declaracion(
        R"((?:\bclass|\bstruct|\bnamespace|QUILLON_EXCEPTION_CLASS\()\s*(\w+)\s*(?:final\b\s*)?[:{,])");
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(QUILLON_SOURCE_DIR "/platform")) {
        if (e.path().extension() != ".h") continue;
        std::ifstream in(e.path());
        std::stringstream texto;
        texto << in.rdbuf();
        const std::string t = texto.str();
        for (std::sregex_iterator i(t.begin(), t.end(), declaracion), fin; i != fin; ++i)
            r.insert((*i)[1]);
    }
    return r;
}

// Objects that the compiler may emit in every library that uses them
// (typeinfo, vtables, guard variables, local statics of inline functions):
// a library built with hidden symbols keeps a private copy of each, so for
// the platform's there must be none, or the process holds two states, two
// types of one exception.
TEST(LibraryExports, LibrariesHoldNoCopyOfThePlatformsObjects) {
    const std::set<std::string> plataforma = NombresDeLaPlataforma();
    ASSERT_TRUE(plataforma.count("Exception") && plataforma.count("TForm") &&
                plataforma.count("TComponent"));
    std::set<std::string> delAnfitrion;
    for (const TSimbolo& s : LeerSimbolos(QUILLON_HOST_LIB, SHT_DYNSYM))
        if (s.Definido) delAnfitrion.insert(s.Nombre);

    for (const char* ruta : {QUILLON_PLUGIN_LIB, QUILLON_SERVER_LIB}) {
        SCOPED_TRACE(ruta);
        const std::vector<TSimbolo> todos = LeerSimbolos(ruta, SHT_SYMTAB);
        ASSERT_FALSE(todos.empty()) << "the library was stripped: nothing to check";
        std::set<std::string> copias;
        for (const TSimbolo& s : todos) {
            // What the library exports the dynamic linker shares; a local
            // definition is the library's own copy.
            if (!s.Definido || s.Union != STB_LOCAL || (s.Tipo != STT_OBJECT && s.Tipo != STT_TLS))
                continue;
            if (delAnfitrion.count(s.Nombre) || plataforma.count(PrimerNombre(s.Nombre)))
                copias.insert(Legible(s.Nombre));
        }
        EXPECT_EQ(copias, std::set<std::string>{});
    }
}

}  // namespace
}  // namespace pruebaslib

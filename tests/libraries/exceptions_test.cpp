// The plug-in loaded as the host loads it, over the one platform library:
// the platform's exceptions that cross between the two are caught by their
// type, and each side sees the other's type information as its own.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "classes/Classes.h"
#include "host/Ugnproce.h"
#include "plugin/CTolvex.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"
#include "rtl/WideStrings.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "support/TempHome.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

#ifndef QUILLON_PLUGIN_LIB
#error "the build names the plug-in library"
#endif

namespace pruebaslib {
namespace {

// Inside a handler: the type that the raise named, as the thrower saw it.
// With one platform in the process it is the very object the catcher sees.
const std::type_info* TipoLanzado() { return abi::__cxa_current_exception_type(); }

class PluginLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("QUILLON_SERVER_DB");
        servidor::RegistrarServidor();
        SetFormatSettings(TFormatSettings::SpanishColombia());
        Application().SetMainThread();
        Dialogs().Reset();
        // What the load needs: the demo user on a company of the demo data.
        THostSession& s = HostSession();
        s.CodiUsua = "ADMIN";
        s.CodiEmpr = "220";
        s.PassUsua = servidor::ClaveDemo();
        s.Empresas = {{220, "Empresa B", "800.2", "Colombia", ""}};

        Lib = dlopen(QUILLON_PLUGIN_LIB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Lib, nullptr) << dlerror();
        Cargar = reinterpret_cast<TXOpLoadDllW>(dlsym(Lib, "XOpLoadDllW"));
        Descargar = reinterpret_cast<TXOpUnLoadDll>(dlsym(Lib, "XOpUnLoadDll"));
        Tamano = reinterpret_cast<TCambiarTamanoW>(dlsym(Lib, "CambiarTamanoW"));
        ASSERT_TRUE(Cargar && Descargar && Tamano);
    }

    void TearDown() override {
        if (Descargar) Descargar();
        Application().OnException = nullptr;
        Dialogs().Reset();
        HostSession() = THostSession{};
        // The library stays loaded: the process's platform may still hold
        // what it registered.
    }

    // The plug-in's main window, loaded as the host loads it.
    TWinControl* Ventana() {
        const std::u16string protocolo = u"DCOM", alias = u"QUILLON", srv = u"localhost",
                             usu = u"ADMIN", pas = Utf8ToUtf16(servidor::ClaveDemo()), emp = u"220",
                             version = u"7.1;2026-03-01";
        const int32_t h = Cargar(0, protocolo.c_str(), alias.c_str(), srv.c_str(), usu.c_str(),
                                 pas.c_str(), emp.c_str(), nullptr, version.c_str());
        return FindControl(h);
    }

    testsupport::TempHome Home;
    void* Lib = nullptr;
    TXOpLoadDllW Cargar = nullptr;
    TXOpUnLoadDll Descargar = nullptr;
    TCambiarTamanoW Tamano = nullptr;
};

// The platform raises, the plug-in's entry lets it through, the host catches
// the conversion error by its type.
TEST_F(PluginLibrary, APlatformErrorThroughAnEntryIsCaughtByItsType) {
    ASSERT_NE(Ventana(), nullptr);
    UnicodeStr ancho = UnicodeStrFromUtf8("ancho"), alto = UnicodeStrFromUtf8("700");
    bool atrapado = false;
    try {
        Tamano(ancho, alto);
    } catch (const EConvertError& e) {
        atrapado = true;
        EXPECT_EQ(TipoLanzado(), &typeid(EConvertError));
    }
    UnicodeStrRelease(ancho);
    UnicodeStrRelease(alto);
    EXPECT_TRUE(atrapado);
}

// Accept with a date that is none: the plug-in catches the platform's
// conversion error by its base type and raises its own message, which the
// platform's message loop catches by type and hands to the application's
// handler, the object the plug-in made.
TEST_F(PluginLibrary, ErrorsCrossBetweenThePluginAndThePlatformByType) {
    TWinControl* ventana = Ventana();
    ASSERT_NE(ventana, nullptr);
    auto* fecha = dynamic_cast<TEdit*>(ventana->FindComponent("EdtFecComp"));
    auto* aceptar = dynamic_cast<TControl*>(ventana->FindComponent("BitBtnAcepta"));
    ASSERT_TRUE(fecha && aceptar);
    fecha->SetText("no es fecha");

    // Straight to the host: the plug-in's own raise.
    try {
        aceptar->Click();
        ADD_FAILURE() << "nothing was raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Fecha no Válida.");
        EXPECT_EQ(TipoLanzado(), &typeid(Exception));
    }

    // Through the platform's message loop.
    int vistos = 0;
    Application().OnException = [&](TComponent*, const Exception& e) {
        ++vistos;
        EXPECT_EQ(e.Message(), "Fecha no Válida.");
        EXPECT_EQ(TipoLanzado(), &typeid(Exception));
    };
    Application().PostWork([aceptar] { aceptar->Click(); });
    Application().ProcessMessages();
    EXPECT_EQ(vistos, 1);
}

}  // namespace
}  // namespace pruebaslib

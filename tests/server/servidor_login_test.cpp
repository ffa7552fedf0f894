// Logins under attack: guesses in a row lock the user, unknown users are
// locked the same way, and hashes are stored at the interactive cost.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/Usuarios.h"
#include "server/XTolvexDmr.h"
#include "servidor_comun.h"

namespace pruebas {
namespace {

const char* const kRechazado = "Usuario o contraseña incorrectos.";
const char* const kBloqueado =
    "Usuario bloqueado por intentos fallidos de inicio de sesión. Intente de nuevo en 5 minutos.";

using ServidorLoginTest = ServidorTest;

// Each attempt in order, from its own connection as a guesser would make them.
TEST_F(ServidorLoginTest, GuessesInARowLockTheUserWhateverComesNext) {
    const std::string clave = servidor::ClaveDemo();
    const CasoLogin casos[] = {
        {"guess 1", DatosLogin("ADMIN", "a"), 1, kRechazado},
        {"guess 2", DatosLogin("admin", "b"), 1, kRechazado},
        {"guess 3", DatosLogin(" ADMIN", "c"), 1, kRechazado},
        {"guess 4", DatosLogin("ADMIN", "d"), 1, kRechazado},
        {"guess 5 locks", DatosLogin("ADMIN", "e"), 1, kRechazado},
        {"the right password while locked", DatosLogin("ADMIN", clave), 1, kBloqueado},
        {"another spelling of the locked user", DatosLogin("admin ", clave), 1, kBloqueado},
        {"another user is not locked", DatosLogin("NOMINA", clave), 0, ""},
        {"an unknown user, guess 1", DatosLogin("NADIE", "a"), 1, kRechazado},
        {"an unknown user, guess 2", DatosLogin("NADIE", "b"), 1, kRechazado},
        {"an unknown user, guess 3", DatosLogin("NADIE", "c"), 1, kRechazado},
        {"an unknown user, guess 4", DatosLogin("NADIE", "d"), 1, kRechazado},
        {"an unknown user, guess 5", DatosLogin("NADIE", "e"), 1, kRechazado},
        {"an unknown user is locked as a known one", DatosLogin("NADIE", "f"), 1, kBloqueado},
    };
    auto primera = Conectar();
    const int64_t antes = Base().VersionDatos();
    for (const CasoLogin& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        auto c = Conectar();
        std::string error;
        EXPECT_EQ(Login(*c, caso.Login, error), caso.Resultado);
        EXPECT_EQ(error, caso.Error);
        EXPECT_EQ(Base().VersionDatos(), antes);
    }
}

TEST_F(ServidorLoginTest, AGoodLoginForgetsTheFailuresBeforeIt) {
    const std::string clave = servidor::ClaveDemo();
    auto c = Conectar();
    std::string error;
    for (int ronda = 0; ronda < 3; ++ronda) {
        for (int i = 1; i < servidor::TControlIntentos::kFallosPermitidos; ++i)
            EXPECT_EQ(Login(*c, DatosLogin("NOMINA", "mala"), error), 1);
        EXPECT_EQ(Login(*c, DatosLogin("NOMINA", clave), error), 0) << error;
    }
}

// No stored user code is longer than its column (8 characters): a longer
// name is refused at once and takes no room in the failure table, however
// long; a name within the width fails as any unknown user.
TEST_F(ServidorLoginTest, NamesLongerThanTheUserCodeColumnAreRefusedAndNotKept) {
    const char* const kLargo = "Código de usuario no válido: tiene más de 8 caracteres.";
    const CasoLogin casos[] = {
        {"nine letters", DatosLogin("ADMINISTR", "a"), 1, kLargo},
        {"a megabyte", DatosLogin(std::string(1 << 20, 'X'), "a"), 1, kLargo},
        {"blanks around do not count", DatosLogin("  NADIE8CH  ", "a"), 1, kRechazado},
        {"eight letters of two bytes each", DatosLogin("ÑÑÑÑÑÑÑÑ", "a"), 1, kRechazado},
    };
    auto c = Conectar();
    for (const CasoLogin& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        const size_t antes = servidor::ControlIntentos().Usuarios();
        std::string error;
        EXPECT_EQ(Login(*c, caso.Login, error), caso.Resultado);
        EXPECT_EQ(error, caso.Error);
        EXPECT_EQ(servidor::ControlIntentos().Usuarios(), antes + (caso.Error == kLargo ? 0 : 1));
    }
}

TEST(ControlIntentos, TheLockEndsAndOldFailuresAreForgotten) {
    using namespace std::chrono;
    steady_clock::time_point ahora = steady_clock::now();
    servidor::TControlIntentos control([&] { return ahora; });
    const int n = servidor::TControlIntentos::kFallosPermitidos;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(control.MinutosBloqueo("u"), 0) << i;
        control.Fallo("u");
    }
    struct Paso {
        seconds Despues;
        int64_t Minutos;
    };
    // Time since the lock: the minutes left, rounded up.
    const Paso pasos[] = {{seconds(0), 5},   {seconds(61), 4},  {seconds(239), 2},
                          {seconds(240), 1}, {seconds(299), 1}, {seconds(300), 0}};
    const steady_clock::time_point bloqueo = ahora;
    for (const Paso& p : pasos) {
        ahora = bloqueo + p.Despues;
        EXPECT_EQ(control.MinutosBloqueo("u"), p.Minutos) << p.Despues.count();
    }
    // After the lock a user has his failures again; those older than the lock's
    // length do not add up.
    for (int i = 0; i < n - 1; ++i) control.Fallo("u");
    ahora += minutes(6);
    control.Fallo("u");
    EXPECT_EQ(control.MinutosBloqueo("u"), 0);
}

TEST(ControlIntentos, FollowsABoundedNumberOfNames) {
    servidor::TControlIntentos control;
    const size_t n = servidor::TControlIntentos::kMaxUsuarios;
    for (size_t i = 0; i < n + 500; ++i) control.Fallo("nombre" + std::to_string(i));
    EXPECT_LE(control.Usuarios(), n);
    // The newest failures are still counted.
    for (int i = 1; i < servidor::TControlIntentos::kFallosPermitidos; ++i)
        control.Fallo("nombre" + std::to_string(n + 499));
    EXPECT_EQ(control.MinutosBloqueo("nombre" + std::to_string(n + 499)), 5);
}

// More logins at once than hashes may run: the others wait their turn, and
// each gets its own answer (a good password, a wrong one, an unknown user).
TEST_F(ServidorLoginTest, OverlappingLoginsPastTheHashTurnsEachGetTheirOwnAnswer) {
    const int n = 2 * servidor::MaxHashesSimultaneos() + 3;
    ASSERT_GE(servidor::MaxHashesSimultaneos(), 1);
    std::vector<CasoLogin> casos;
    int errados = 0;
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 0)
            casos.push_back({"good", DatosLogin("ADMIN", servidor::ClaveDemo()), 0, ""});
        else if (i % 3 == 1 && ++errados < servidor::TControlIntentos::kFallosPermitidos)
            casos.push_back({"wrong password", DatosLogin("NOMINA", "mala"), 1, kRechazado});
        else
            casos.push_back(
                {"unknown user", DatosLogin("NADIE" + std::to_string(i), "x"), 1, kRechazado});
    }
    std::vector<std::unique_ptr<TDCOMConnection>> conexiones;
    for (int i = 0; i < n; ++i) conexiones.push_back(Conectar());
    std::vector<int> resultados(static_cast<size_t>(n), -1);
    std::vector<std::string> errores(static_cast<size_t>(n));
    std::vector<std::thread> hilos;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        hilos.emplace_back(
            [&, k] { resultados[k] = Login(*conexiones[k], casos[k].Login, errores[k]); });
    }
    for (std::thread& h : hilos) h.join();
    for (size_t k = 0; k < casos.size(); ++k) {
        SCOPED_TRACE(std::string(casos[k].Nombre) + " #" + std::to_string(k));
        EXPECT_EQ(resultados[k], casos[k].Resultado);
        EXPECT_EQ(errores[k], casos[k].Error);
    }
}

// At the real cost: the demo users are stored at the interactive cost, and a
// weaker stored hash is replaced at the user's next good login, once.
TEST_F(ServidorLoginTest, HashesAreStoredAtTheInteractiveCost) {
    const std::string clave = servidor::ClaveDemo();
    struct CostoReal {
        CostoReal() { unsetenv("QUILLON_PRUEBAS_CLAVES_BARATAS"); }
        ~CostoReal() { setenv("QUILLON_PRUEBAS_CLAVES_BARATAS", "1", 1); }
    } real;
    auto interactivo = [](const std::string& h) {
        return crypto_pwhash_str_needs_rehash(h.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                              crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0;
    };
    auto c = Conectar();
    auto hash = [this](const char* u) {
        return Base()
            .Textos(std::string("SELECT CLA_USUA FROM GN_USUAR WHERE COD_USUA = '") + u + "'")
            .at(0);
    };
    EXPECT_TRUE(interactivo(hash("ADMIN")));
    EXPECT_TRUE(interactivo(hash("NOMINA")));

    // A hash of the lowest cost, as older databases hold them.
    char debil[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(debil, clave.data(), clave.size(), crypto_pwhash_OPSLIMIT_MIN,
                                crypto_pwhash_MEMLIMIT_MIN),
              0);
    Base().Ejecutar(std::string("UPDATE GN_USUAR SET CLA_USUA = '") + debil +
                    "' WHERE COD_USUA = 'ADMIN'");
    std::string error;
    EXPECT_EQ(Login(*c, DatosLogin("ADMIN", clave + "x"), error), 1);
    EXPECT_EQ(hash("ADMIN"), debil) << "a refused login replaced the hash";
    ASSERT_EQ(Login(*c, DatosLogin("admin", clave), error), 0) << error;
    const std::string nuevo = hash("ADMIN");
    EXPECT_TRUE(interactivo(nuevo));
    EXPECT_EQ(crypto_pwhash_str_verify(nuevo.c_str(), clave.data(), clave.size()), 0);
    ASSERT_EQ(Login(*c, DatosLogin("ADMIN", clave), error), 0) << error;
    EXPECT_EQ(hash("ADMIN"), nuevo);

    // The cheap setting of the test programs never lowers a stored hash.
    setenv("QUILLON_PRUEBAS_CLAVES_BARATAS", "1", 1);
    ASSERT_EQ(Login(*c, DatosLogin("ADMIN", clave), error), 0) << error;
    EXPECT_EQ(hash("ADMIN"), nuevo);
}

}  // namespace
}  // namespace pruebas

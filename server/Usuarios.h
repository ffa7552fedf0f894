#pragma once
// Logins of the server's sessions: the users of GN_USUAR with their
// passwords stored as crypto_pwhash_str hashes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/ProcesoContable.h"
#include "variant/Variant.h"

struct sqlite3;

namespace servidor {

// Checks the login array (alias, user, password, user type, company,
// program, client address, protocol, "N") against the users table. On success
// the session holds the user, company and program and is authenticated, and
// the result is 0; a hash stored at a lower cost than CostoClaves() is
// replaced. Otherwise the result is 1, Error says why in Spanish and the
// session is left unauthenticated. Repeated failures lock the user for a while
// (ControlIntentos); an unknown user costs as much time as a wrong password.
int IniciarSesion(sqlite3* db, TSesionServidor& Sesion, const Variant& Login, std::string& Error);

// True when Clave matches the stored hash.
bool ClaveValida(const std::string& Hash, const std::string& Clave);

// The cost of the password hashes: libsodium's interactive limits. Test
// programs set QUILLON_PRUEBAS_CLAVES_BARATAS=1 for its minimum, so that
// their many logins and new databases stay quick; nothing else reads it.
struct TCostoClave {
    unsigned long long Operaciones;
    size_t Memoria;
};
TCostoClave CostoClaves();

// How many password hashes (of HashClave and ClaveValida, so of logins) run
// at once in the process: one for every kProcesadoresPorHash processors of
// the machine, at least one; the others wait. Eight overlapping logins at the
// interactive cost took about 2.4 times as long each as one alone, with no
// more of them ending per second past about this many.
constexpr unsigned kProcesadoresPorHash = 4;
int MaxHashesSimultaneos();

// Clave's hash at CostoClaves(). Raises Exception on failure.
std::string HashClave(const std::string& Clave);

// True when Hash was made with less work or memory than CostoClaves() asks
// for (or with another method): it is replaced at the user's next good login.
bool HashDebil(const std::string& Hash);

// The failed logins per user: after kFallosPermitidos failures in a row the
// user is locked for kBloqueo, whatever password comes meanwhile. Failures
// older than kBloqueo are forgotten; a good login forgets them all. At most
// kMaxUsuarios users are followed (unknown names count as users too, so
// that a lock tells nothing about who exists); the stalest go first.
class TControlIntentos {
public:
    using TReloj = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int kFallosPermitidos = 5;
    static constexpr std::chrono::minutes kBloqueo{5};
    static constexpr size_t kMaxUsuarios = 10000;

    explicit TControlIntentos(TReloj Reloj = {});

    // The whole minutes (rounded up) that Usuario is still locked; 0 when free.
    int64_t MinutosBloqueo(const std::string& Usuario);
    void Fallo(const std::string& Usuario);
    void Exito(const std::string& Usuario);
    size_t Usuarios();

private:
    struct TIntentos {
        int Fallos = 0;
        std::chrono::steady_clock::time_point Ultimo{};
        std::chrono::steady_clock::time_point Hasta{};
    };
    std::chrono::steady_clock::time_point Ahora() const;
    void Podar(std::chrono::steady_clock::time_point Ahora);

    TReloj FReloj;
    std::mutex FCerrojo;
    std::map<std::string, TIntentos> FUsuarios;
};

// The process's control, keyed by database file and user.
TControlIntentos& ControlIntentos();

}  // namespace servidor

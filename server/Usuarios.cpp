#include "server/Usuarios.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <thread>
#include <vector>

#include "rtl/Settings.h"
#include "rtl/Text.h"
#include "server/Esquema.h"
#include "server/SentenciaSql.h"

namespace servidor {

namespace {

constexpr int kElementosLogin = 9;
const char* const kLoginRechazado = "Usuario o contraseña incorrectos.";

void IniciarSodio() {
    if (sodium_init() < 0) throw Exception("No se pudo iniciar la biblioteca criptográfica.");
}

bool ClavesBaratas() { return SettingText("QUILLON_PRUEBAS_CLAVES_BARATAS") == "1"; }

// A hash of a random password at the current cost: an unknown user is checked
// against it, so that his refusal takes as long as a wrong password.
const std::string& HashFicticio() {
    static std::mutex cerrojo;
    static std::map<std::pair<unsigned long long, size_t>, std::string> hashes;
    const TCostoClave costo = CostoClaves();
    std::lock_guard guard(cerrojo);
    std::string& h = hashes[{costo.Operaciones, costo.Memoria}];
    if (h.empty()) {
        unsigned char azar[32];
        randombytes_buf(azar, sizeof azar);
        h = HashClave(std::string(reinterpret_cast<const char*>(azar), sizeof azar));
    }
    return h;
}

// "m=<KiB>" and "t=<passes>" of an argon2 hash text.
bool ParametrosHash(const std::string& Hash, unsigned long long& Memoria,
                    unsigned long long& Pasadas) {
    auto leer = [&](const char* clave, unsigned long long& v) {
        const size_t p = Hash.find(clave);
        if (p == std::string::npos) return false;
        char* fin = nullptr;
        v = std::strtoull(Hash.c_str() + p + std::strlen(clave), &fin, 10);
        return fin != Hash.c_str() + p + std::strlen(clave);
    };
    return Hash.rfind("$argon2", 0) == 0 && leer("$m=", Memoria) && leer(",t=", Pasadas);
}

// A turn to hash: each hash maps, faults in and unmaps a block of its own
// (64 MiB at the interactive cost) under the process's one memory-map lock,
// and reads it through many times. Past a few at once every login gets slower
// and no more of them end per second; the rest wait their turn here.
class TTurnoHash {
public:
    TTurnoHash() { Turnos().acquire(); }
    ~TTurnoHash() { Turnos().release(); }
    TTurnoHash(const TTurnoHash&) = delete;
    TTurnoHash& operator=(const TTurnoHash&) = delete;

private:
    static std::counting_semaphore<>& Turnos() {
        static std::counting_semaphore<> turnos(MaxHashesSimultaneos());
        return turnos;
    }
};

// The failure table's key of a user of a database: a digest of both, so that
// a name of any length takes the same few bytes.
std::string ClaveUsuario(sqlite3* db, const std::string& Usuario) {
    const char* archivo = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string nombre = std::string(archivo ? archivo : "") + '\n' + Usuario;
    unsigned char resumen[crypto_generichash_BYTES];
    crypto_generichash(resumen, sizeof resumen,
                       reinterpret_cast<const unsigned char*>(nombre.data()), nombre.size(),
                       nullptr, 0);
    return std::string(reinterpret_cast<const char*>(resumen), sizeof resumen);
}

std::string TextoBloqueo(int64_t Minutos) {
    return "Usuario bloqueado por intentos fallidos de inicio de sesión. Intente de nuevo en " +
           std::to_string(Minutos) + (Minutos == 1 ? " minuto." : " minutos.");
}

// A good login with a hash of an older, lower cost stores the password anew;
// the login stands even when the database cannot take the new hash now.
void RenovarHash(sqlite3* db, const std::string& Usuario, const std::string& Clave) {
    try {
        TSentencia s(db,
                     "UPDATE GN_USUAR SET CLA_USUA = ?1 WHERE UPPER(RTRIM(COD_USUA)) = UPPER(?2)");
        s.Bind(1, std::string_view(HashClave(Clave))).Bind(2, std::string_view(Usuario));
        s.Ejecutar();
    } catch (const Exception&) {}
}

}  // namespace

int MaxHashesSimultaneos() {
    return static_cast<int>(std::max(
        1u,
        (std::thread::hardware_concurrency() + kProcesadoresPorHash - 1) / kProcesadoresPorHash));
}

TCostoClave CostoClaves() {
    if (ClavesBaratas()) return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

std::string HashClave(const std::string& Clave) {
    IniciarSodio();
    const TCostoClave costo = CostoClaves();
    char hash[crypto_pwhash_STRBYTES];
    TTurnoHash turno;
    if (crypto_pwhash_str(hash, Clave.data(), Clave.size(), costo.Operaciones, costo.Memoria) != 0)
        throw Exception("No se pudo calcular el resumen de la contraseña.");
    return hash;
}

bool HashDebil(const std::string& Hash) {
    IniciarSodio();
    const TCostoClave costo = CostoClaves();
    if (crypto_pwhash_str_needs_rehash(Hash.c_str(), costo.Operaciones, costo.Memoria) == 0)
        return false;
    // A stronger hash than asked for (a test program's cheap setting) stays.
    unsigned long long memoriaKiB = 0, pasadas = 0;
    if (Hash.rfind(crypto_pwhash_STRPREFIX, 0) == 0 && ParametrosHash(Hash, memoriaKiB, pasadas))
        return memoriaKiB * 1024 < costo.Memoria || pasadas < costo.Operaciones;
    return true;
}

bool ClaveValida(const std::string& Hash, const std::string& Clave) {
    IniciarSodio();
    TTurnoHash turno;
    return crypto_pwhash_str_verify(Hash.c_str(), Clave.data(), Clave.size()) == 0;
}

// ---------------------------------------------------------------------------

TControlIntentos::TControlIntentos(TReloj Reloj) : FReloj(std::move(Reloj)) {}

std::chrono::steady_clock::time_point TControlIntentos::Ahora() const {
    return FReloj ? FReloj() : std::chrono::steady_clock::now();
}

int64_t TControlIntentos::MinutosBloqueo(const std::string& Usuario) {
    std::lock_guard guard(FCerrojo);
    auto it = FUsuarios.find(Usuario);
    if (it == FUsuarios.end()) return 0;
    const auto ahora = Ahora();
    if (it->second.Hasta <= ahora) return 0;
    const auto resta =
        std::chrono::duration_cast<std::chrono::seconds>(it->second.Hasta - ahora).count();
    return (resta + 59) / 60;
}

void TControlIntentos::Fallo(const std::string& Usuario) {
    std::lock_guard guard(FCerrojo);
    const auto ahora = Ahora();
    auto it = FUsuarios.find(Usuario);
    if (it == FUsuarios.end()) {
        if (FUsuarios.size() >= kMaxUsuarios) Podar(ahora);
        it = FUsuarios.emplace(Usuario, TIntentos{}).first;
    }
    TIntentos& i = it->second;
    if (ahora - i.Ultimo > kBloqueo) i.Fallos = 0;
    i.Ultimo = ahora;
    if (++i.Fallos >= kFallosPermitidos) {
        i.Fallos = 0;
        i.Hasta = ahora + kBloqueo;
    }
}

void TControlIntentos::Exito(const std::string& Usuario) {
    std::lock_guard guard(FCerrojo);
    FUsuarios.erase(Usuario);
}

size_t TControlIntentos::Usuarios() {
    std::lock_guard guard(FCerrojo);
    return FUsuarios.size();
}

void TControlIntentos::Podar(std::chrono::steady_clock::time_point Ahora) {
    for (auto it = FUsuarios.begin(); it != FUsuarios.end();) {
        if (it->second.Hasta <= Ahora && Ahora - it->second.Ultimo > kBloqueo)
            it = FUsuarios.erase(it);
        else ++it;
    }
    if (FUsuarios.size() < kMaxUsuarios) return;
    // A tenth at a time, so that a flood of new names does not scan the whole
    // table at every failure.
    std::vector<std::chrono::steady_clock::time_point> ultimos;
    ultimos.reserve(FUsuarios.size());
    for (const auto& [usuario, intentos] : FUsuarios) ultimos.push_back(intentos.Ultimo);
    const auto corte = ultimos.begin() + static_cast<std::ptrdiff_t>(kMaxUsuarios / 10);
    std::nth_element(ultimos.begin(), corte, ultimos.end());
    for (auto it = FUsuarios.begin(); it != FUsuarios.end();) {
        if (it->second.Ultimo < *corte && it->second.Hasta <= Ahora) it = FUsuarios.erase(it);
        else ++it;
    }
    // Every name locked and recent: the stalest goes all the same.
    if (FUsuarios.size() >= kMaxUsuarios) {
        auto viejo = FUsuarios.begin();
        for (auto it = FUsuarios.begin(); it != FUsuarios.end(); ++it)
            if (it->second.Ultimo < viejo->second.Ultimo) viejo = it;
        FUsuarios.erase(viejo);
    }
}

TControlIntentos& ControlIntentos() {
    static TControlIntentos control;
    return control;
}

// ---------------------------------------------------------------------------

int IniciarSesion(sqlite3* db, TSesionServidor& Sesion, const Variant& Login, std::string& Error) {
    // A failed login never leaves an earlier one standing.
    Sesion.Autenticado = false;
    Error.clear();
    if (!Login.IsArray() || Login.ArrayCount() != kElementosLogin) {
        Error = "Datos de inicio de sesión incompletos.";
        return 1;
    }
    const int lo = Login.ArrayLowBound();
    std::string usuario;
    std::string clave;
    int64_t empresa = 0;
    std::string programa;
    try {
        usuario = Trim(VarToStr(Login[lo + 1]));
        clave = VarToStr(Login[lo + 2]);
        empresa = Login[lo + 4].IsNull() ? 0 : Login[lo + 4].AsInt64();
        programa = Trim(VarToStr(Login[lo + 5]));
    } catch (const Exception&) {
        Error = "Datos de inicio de sesión no válidos.";
        return 1;
    }
    // The session keeps a 16-bit company code: a wider one would name another company.
    if (empresa < INT16_MIN || empresa > INT16_MAX) {
        Error = "Código de empresa no válido: " + std::to_string(empresa) + " (debe estar entre " +
                std::to_string(INT16_MIN) + " y " + std::to_string(INT16_MAX) + ").";
        return 1;
    }
    if (usuario.empty()) {
        Error = kLoginRechazado;
        return 1;
    }
    // No stored user is longer than the column; a longer name is refused
    // before it is looked up or kept among the failures.
    if (const int ancho = AnchoColumna(db, "GN_USUAR", "COD_USUA");
        ancho > 0 && Length(usuario) > ancho) {
        Error =
            "Código de usuario no válido: tiene más de " + std::to_string(ancho) + " caracteres.";
        return 1;
    }
    IniciarSodio();
    const std::string usuarioMayus = UpperCase(usuario);
    const std::string claveControl = ClaveUsuario(db, usuarioMayus);
    TControlIntentos& control = ControlIntentos();
    if (const int64_t minutos = control.MinutosBloqueo(claveControl); minutos > 0) {
        Error = TextoBloqueo(minutos);
        return 1;
    }
    std::string hash;
    {
        TSentencia s(db, "SELECT CLA_USUA FROM GN_USUAR WHERE UPPER(RTRIM(COD_USUA)) = UPPER(?1)");
        s.Bind(1, std::string_view(usuario));
        if (s.Paso()) hash = std::string(s.Texto(0));
    }
    const bool existe = !hash.empty();
    const bool valida = ClaveValida(existe ? hash : HashFicticio(), clave) && existe;
    if (!valida) {
        control.Fallo(claveControl);
        Error = kLoginRechazado;
        return 1;
    }
    control.Exito(claveControl);
    if (HashDebil(hash)) RenovarHash(db, usuario, clave);
    Sesion.Usuario = usuarioMayus;
    Sesion.Empresa = static_cast<int16_t>(empresa);
    Sesion.Programa = programa;
    Sesion.Autenticado = true;
    return 0;
}

}  // namespace servidor

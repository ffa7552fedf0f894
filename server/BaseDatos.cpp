#include "server/BaseDatos.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "db/SqliteBind.h"
#include "db/SqliteLibrary.h"
#include "rtl/Files.h"
#include "rtl/Settings.h"
#include "server/CupoTemporal.h"
#include "server/Esquema.h"
#include "server/Proveedores.h"
#include "server/SentenciaSql.h"

namespace servidor {

namespace {

constexpr int kBusyTimeoutMs = 30000;
// PRAGMA user_version of a database whose schema and demo data are current.
// 2: the general library's tables and the error numbering; a database of an
// earlier version gets them when it is opened.
constexpr int kVersionDatos = 2;

// Holds an exclusive advisory lock on a file beside the database while the
// schema and the demo data are made: two connections that find the same new
// file must not both load the demo data.
class TCerrojoArchivo {
public:
    explicit TCerrojoArchivo(const std::string& Ruta) {
        FFd = ::open(Ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0)
            throw Exception(
                "No se pudo crear el archivo de bloqueo de la base de datos del servidor: " + Ruta);
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(FFd);
                throw Exception("No se pudo bloquear la base de datos del servidor: " + Ruta);
            }
        }
    }
    ~TCerrojoArchivo() {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
    }
    TCerrojoArchivo(const TCerrojoArchivo&) = delete;
    TCerrojoArchivo& operator=(const TCerrojoArchivo&) = delete;

private:
    int FFd = -1;
};

int VersionDatos(sqlite3* db) {
    TSentencia s(db, "PRAGMA user_version");
    return s.Paso() ? static_cast<int>(s.Entero(0)) : 0;
}

void Preparar(sqlite3* db, const std::string& Ruta) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    EjecutarSql(db, "PRAGMA foreign_keys = ON");
    // Threads of this process take the mutex, other processes the file lock:
    // two connections that find the same new file must not both load the demo
    // data, nor turn it to WAL at once (each would hold its read lock while
    // waiting for the other's, and one gets "database is locked" at once).
    static std::mutex local;
    std::lock_guard guard(local);
    TCerrojoArchivo cerrojo(Ruta + ".init-lock");
    // The journal mode is a property of the file; asking for it again is cheap.
    {
        TSentencia s(db, "PRAGMA journal_mode = WAL");
        s.Paso();
    }
    // In WAL mode a commit stays durable against a crash of the process without a
    // flush per commit; the progress row is committed often during a run.
    EjecutarSql(db, "PRAGMA synchronous = NORMAL");
    if (VersionDatos(db) >= kVersionDatos) return;
    CrearEsquema(db);
    CargarDatosDemo(db);
    EjecutarSql(db, ("PRAGMA user_version = " + std::to_string(kVersionDatos)).c_str());
}

// The missing folders of Carpeta, each made readable by its owner only;
// folders that exist already are left as they are.
bool CrearCarpetaPrivada(const std::string& Carpeta) {
    std::string d = ExcludeTrailingPathDelimiter(Carpeta);
    if (d.empty() || DirectoryExists(d)) return true;
    const std::string padre = ExtractFileDir(d);
    if (!padre.empty() && padre != d && !CrearCarpetaPrivada(padre)) return false;
    if (::mkdir(d.c_str(), 0700) == 0) return ::chmod(d.c_str(), 0700) == 0;
    return errno == EEXIST && DirectoryExists(d);
}

// Why the file cannot be written, in the user's words.
std::string MotivoEscritura(const std::string& Ruta, int Error) {
    struct statvfs fs {};
    const std::string carpeta = ExtractFileDir(Ruta);
    if (Error == EROFS ||
        (::statvfs(carpeta.empty() ? "." : carpeta.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)))
        return "el sistema de archivos que la contiene está montado sólo para lectura.";
    switch (Error) {
        case EACCES:
        case EPERM: return "no hay permiso para escribir el archivo o su carpeta.";
        case ENOSPC:
        case EDQUOT: return "el disco está lleno.";
        case ENOENT: return "su carpeta no existe.";
        case ENOTDIR: return "una parte de la ruta no es una carpeta.";
        default: return std::string("error del sistema ") + std::to_string(Error) + ".";
    }
}

// The database file, its WAL and shared-memory files hold the users' password
// hashes and the payroll entries. Their modes are set by path, never through a
// descriptor of their own: closing any descriptor of a file drops every POSIX
// lock this process holds on it, the locks of the other connections of the
// process among them, and another process would then write over them.
void Privado(const std::string& Ruta) {
    struct stat st {};
    if (::stat(Ruta.c_str(), &st) == 0 && (st.st_mode & 07777) != 0600) ::chmod(Ruta.c_str(), 0600);
}

// SQLite gives the WAL and shared-memory files the mode of the database file,
// so the file is made (or tightened) before SQLite opens it. mknod makes it
// without opening it.
void CrearPrivado(const std::string& Ruta) {
    if (::mknod(Ruta.c_str(), S_IFREG | 0600, 0) != 0 && errno != EEXIST) {
        const int error = errno;
        throw Exception("No se pudo crear la base de datos del servidor '" + Ruta +
                        "': " + MotivoEscritura(Ruta, error));
    }
    Privado(Ruta);
}

// SQLite opens a file it may not write for reading only, and says so only at
// the first write.
void ExigirEscritura(sqlite3* db, const std::string& Ruta) {
    if (sqlite3_db_readonly(db, "main") != 1) return;
    const int error = ::access(Ruta.c_str(), W_OK) == 0 ? EACCES : errno;
    throw Exception("No se pudo abrir para escritura la base de datos del servidor '" + Ruta +
                    "': " + MotivoEscritura(Ruta, error));
}

}  // namespace

std::string RutaBaseDatos() {
    const std::string ruta = QuillonServerDatabase();
    if (ruta.empty()) throw Exception("No se encontró la carpeta de datos de la aplicación.");
    // A file named by the setting keeps its folder as it is.
    if (SettingPresent("QUILLON_SERVER_DB")) return ruta;
    const std::string dir = ExtractFilePath(ruta);
    if (!CrearCarpetaPrivada(dir))
        throw Exception("No se pudo crear la carpeta de datos del servidor: " + dir);
    return ruta;
}

TBaseDatos::TBaseDatos(const std::string& Ruta) : FRuta(Ruta.empty() ? RutaBaseDatos() : Ruta) {
    const std::string carpeta = ExtractFilePath(FRuta);
    if (!carpeta.empty() && !CrearCarpetaPrivada(carpeta))
        throw Exception("No se pudo crear la carpeta de la base de datos del servidor: " + carpeta);
    const bool enMemoria = FRuta == ":memory:";
    if (!enMemoria) CrearPrivado(FRuta);
    InitializeSqlite();
    const int rc = sqlite3_open_v2(FRuta.c_str(), &FDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   VfsServidor());
    if (rc != SQLITE_OK) {
        std::string msg = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
        sqlite3_close(FDb);
        FDb = nullptr;
        throw Exception("No se pudo abrir la base de datos del servidor '" + FRuta + "': " + msg);
    }
    try {
        if (!enMemoria) ExigirEscritura(FDb, FRuta);
        RegistrarFuncionesAcotadas(FDb);
        Preparar(FDb, FRuta);
        // Left by an earlier version or another connection with a wider mode.
        if (!enMemoria)
            for (const char* sufijo : {"-wal", "-shm", ".init-lock"}) Privado(FRuta + sufijo);
    } catch (...) {
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

TBaseDatos::~TBaseDatos() {
    if (FDb) sqlite3_close(FDb);
}

void EnlazarVariant(sqlite3* db, sqlite3_stmt* Stmt, int Index, const Variant& Valor) {
    switch (BindVariant(Stmt, Index, Valor)) {
        case TSqliteBind::Bound: return;
        case TSqliteBind::Failed: FallaSql(db, "bind");
        case TSqliteBind::Array:
            throw Exception("Parámetro " + std::to_string(Index) +
                            " no válido: un arreglo no se puede enlazar.");
        case TSqliteBind::Unsupported:
            throw Exception("Parámetro " + std::to_string(Index) + " no válido: tipo " +
                            VarTypeAsText(Valor.VType()) + " no soportado.");
    }
}

}  // namespace servidor

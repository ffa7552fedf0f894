#include "server/CupoTemporal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "rtl/Exceptions.h"

namespace servidor {

namespace {

struct TCupo {
    bool Activo = false;
    bool Agotado = false;
    sqlite3_int64 Restante = 0;
};

thread_local TCupo gCupo;

// A temporary file: the file of the underlying layer follows this header in
// the same block, and Tamano is the size it was charged for.
struct TArchivoTemporal {
    sqlite3_file Base;
    sqlite3_int64 Tamano;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TArchivoTemporal* Temporal(sqlite3_file* f) { return reinterpret_cast<TArchivoTemporal*>(f); }

int Cerrar(sqlite3_file* f) { return Temporal(f)->Real()->pMethods->xClose(Temporal(f)->Real()); }
int Leer(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return Temporal(f)->Real()->pMethods->xRead(Temporal(f)->Real(), b, n, o);
}
int Escribir(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    TArchivoTemporal* t = Temporal(f);
    const sqlite3_int64 fin = o + n;
    if (fin > t->Tamano && gCupo.Activo) {
        if (fin - t->Tamano > gCupo.Restante) {
            gCupo.Agotado = true;
            return SQLITE_FULL;
        }
        gCupo.Restante -= fin - t->Tamano;
    }
    const int rc = t->Real()->pMethods->xWrite(t->Real(), b, n, o);
    if (rc == SQLITE_OK && fin > t->Tamano) t->Tamano = fin;
    return rc;
}
int Truncar(sqlite3_file* f, sqlite3_int64 n) {
    return Temporal(f)->Real()->pMethods->xTruncate(Temporal(f)->Real(), n);
}
int Sincronizar(sqlite3_file* f, int m) {
    return Temporal(f)->Real()->pMethods->xSync(Temporal(f)->Real(), m);
}
int Tamano(sqlite3_file* f, sqlite3_int64* n) {
    return Temporal(f)->Real()->pMethods->xFileSize(Temporal(f)->Real(), n);
}
int Bloquear(sqlite3_file* f, int m) {
    return Temporal(f)->Real()->pMethods->xLock(Temporal(f)->Real(), m);
}
int Desbloquear(sqlite3_file* f, int m) {
    return Temporal(f)->Real()->pMethods->xUnlock(Temporal(f)->Real(), m);
}
int Reservado(sqlite3_file* f, int* r) {
    return Temporal(f)->Real()->pMethods->xCheckReservedLock(Temporal(f)->Real(), r);
}
int Control(sqlite3_file* f, int op, void* a) {
    return Temporal(f)->Real()->pMethods->xFileControl(Temporal(f)->Real(), op, a);
}
int Sector(sqlite3_file* f) {
    return Temporal(f)->Real()->pMethods->xSectorSize(Temporal(f)->Real());
}
int Caracteristicas(sqlite3_file* f) {
    return Temporal(f)->Real()->pMethods->xDeviceCharacteristics(Temporal(f)->Real());
}

// Version 1: no shared memory nor mapping, which temporary files do not use.
sqlite3_io_methods MetodosTemporal() {
    sqlite3_io_methods m{};
    m.iVersion = 1;
    m.xClose = Cerrar;
    m.xRead = Leer;
    m.xWrite = Escribir;
    m.xTruncate = Truncar;
    m.xSync = Sincronizar;
    m.xFileSize = Tamano;
    m.xLock = Bloquear;
    m.xUnlock = Desbloquear;
    m.xCheckReservedLock = Reservado;
    m.xFileControl = Control;
    m.xSectorSize = Sector;
    m.xDeviceCharacteristics = Caracteristicas;
    return m;
}
const sqlite3_io_methods kMetodosTemporal = MetodosTemporal();

sqlite3_vfs gVfs;

sqlite3_vfs* Real() { return static_cast<sqlite3_vfs*>(gVfs.pAppData); }

int Abrir(sqlite3_vfs*, sqlite3_filename Nombre, sqlite3_file* f, int Flags, int* FlagsSalida) {
    constexpr int kTemporales = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                                SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;
    // The database, its journal and WAL are the underlying layer's own files.
    if (!(Flags & kTemporales)) return Real()->xOpen(Real(), Nombre, f, Flags, FlagsSalida);
    TArchivoTemporal* t = Temporal(f);
    t->Base.pMethods = nullptr;
    t->Tamano = 0;
    const int rc = Real()->xOpen(Real(), Nombre, t->Real(), Flags, FlagsSalida);
    if (t->Real()->pMethods) t->Base.pMethods = &kMetodosTemporal;
    return rc;
}

int Borrar(sqlite3_vfs*, const char* n, int s) { return Real()->xDelete(Real(), n, s); }
int Acceso(sqlite3_vfs*, const char* n, int f, int* r) { return Real()->xAccess(Real(), n, f, r); }
int RutaCompleta(sqlite3_vfs*, const char* n, int m, char* s) {
    return Real()->xFullPathname(Real(), n, m, s);
}
void* AbrirBiblioteca(sqlite3_vfs*, const char* n) { return Real()->xDlOpen(Real(), n); }
void ErrorBiblioteca(sqlite3_vfs*, int n, char* m) { Real()->xDlError(Real(), n, m); }
void (*SimboloBiblioteca(sqlite3_vfs*, void* h, const char* s))(void) {
    return Real()->xDlSym(Real(), h, s);
}
void CerrarBiblioteca(sqlite3_vfs*, void* h) { Real()->xDlClose(Real(), h); }
int Azar(sqlite3_vfs*, int n, char* b) { return Real()->xRandomness(Real(), n, b); }
int Dormir(sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); }
int Hora(sqlite3_vfs*, double* t) { return Real()->xCurrentTime(Real(), t); }
int UltimoError(sqlite3_vfs*, int n, char* m) { return Real()->xGetLastError(Real(), n, m); }
int Hora64(sqlite3_vfs*, sqlite3_int64* t) { return Real()->xCurrentTimeInt64(Real(), t); }

}  // namespace

const char* VfsServidor() {
    static std::once_flag una;
    std::call_once(una, [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real) throw Exception("No se encontró la capa de archivos de la base de datos.");
        gVfs.iVersion = 2;
        gVfs.szOsFile = static_cast<int>(sizeof(TArchivoTemporal)) + real->szOsFile;
        gVfs.mxPathname = real->mxPathname;
        gVfs.zName = "quillon-servidor";
        gVfs.pAppData = real;
        gVfs.xOpen = Abrir;
        gVfs.xDelete = Borrar;
        gVfs.xAccess = Acceso;
        gVfs.xFullPathname = RutaCompleta;
        gVfs.xDlOpen = AbrirBiblioteca;
        gVfs.xDlError = ErrorBiblioteca;
        gVfs.xDlSym = SimboloBiblioteca;
        gVfs.xDlClose = CerrarBiblioteca;
        gVfs.xRandomness = Azar;
        gVfs.xSleep = Dormir;
        gVfs.xCurrentTime = Hora;
        gVfs.xGetLastError = UltimoError;
        gVfs.xCurrentTimeInt64 = Hora64;
        if (sqlite3_vfs_register(&gVfs, 0) != SQLITE_OK)
            throw Exception("No se pudo registrar la capa de archivos de la base de datos.");
    });
    return gVfs.zName;
}

TCupoTemporal::TCupoTemporal(size_t MaxBytes) {
    gCupo.Activo = true;
    gCupo.Agotado = false;
    gCupo.Restante = static_cast<sqlite3_int64>(std::min<size_t>(MaxBytes, INT64_MAX));
}

TCupoTemporal::~TCupoTemporal() { gCupo.Activo = false; }

bool TCupoTemporal::Agotado() const { return gCupo.Agotado; }

}  // namespace servidor

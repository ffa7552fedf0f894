#include "server/ProcesoContable.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "data/DBClient.h"
#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"
#include "server/Cancelacion.h"
#include "server/Esquema.h"
#include "server/Formatos.h"
#include "server/SentenciaSql.h"

namespace servidor {

namespace {

constexpr const char* kMarcaParametros = "<%PARAMETROS%>";
constexpr const char* kModulo = "Procesar";
constexpr const char* kDescripcionProgreso = "Generando archivo plano contable";
// The progress row is written every this many entries at least (the client's
// progress buffer may ask for a longer interval), so that twenty workers of a
// session do not queue on the database's write lock for every entry.
constexpr int64_t kMinIntervaloProgreso = 5000;

// ---------------------------------------------------------------------------
// Reading the request.

class EPeticion : public Exception {
public:
    using Exception::Exception;
};

// The blanks and control characters off both ends, a..z in capitals.
std::string NombreNormal(std::string_view s) { return UpperCase(Trim(s)); }

bool LeerEntero64(std::string_view s, int64_t& v) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

struct TPeticion {
    std::map<std::string, Variant> Parametros;  // by normalised name
    const Variant* In = nullptr;

    const Variant* Parametro(const char* Nombre) const {
        auto it = Parametros.find(NombreNormal(Nombre));
        if (it == Parametros.end() || it->second.IsEmpty() || it->second.IsNull()) return nullptr;
        return &it->second;
    }

    // The tag's value as the framework reads tagged parameters: the last
    // string element that begins with it, the text after the tag trimmed;
    // "NULL" when nothing follows the tag; empty when it is absent. A tag
    // inside a text (a record of the packet, a parameter's value) is data.
    std::string Etiqueta(std::string_view Tag) const {
        const int lo = In->ArrayLowBound(), hi = In->ArrayHighBound();
        for (int i = hi; i >= lo; --i) {
            const Variant& e = (*In)[i];
            if (!e.IsStr()) continue;
            const std::string t = e.AsString();
            if (t.rfind(Tag, 0) != 0) continue;
            std::string valor = Trim(std::string_view(t).substr(Tag.size()));
            return valor.empty() ? std::string("NULL") : valor;
        }
        return {};
    }
};

TPeticion LeerPeticion(const Variant& In) {
    TPeticion p;
    p.In = &In;
    if (!In.IsArray() || In.ArrayCount() < 2) {
        throw EPeticion("La solicitud del proceso no trae el bloque de parámetros.");
    }
    const int lo = In.ArrayLowBound();
    const int n = In.ArrayCount();
    const Variant& marca = In[lo];
    if (!marca.IsStr() || marca.AsString() != kMarcaParametros) {
        throw EPeticion("La solicitud del proceso no trae el bloque de parámetros.");
    }
    const Variant& nombres = In[lo + 1];
    if (!nombres.IsStr()) {
        throw EPeticion(
            "El bloque de parámetros no es válido: los nombres de los parámetros no son un texto.");
    }
    const std::string lista = nombres.AsString();
    if (lista.empty()) return p;
    size_t inicio = 0;
    for (int i = 0;; ++i) {
        const size_t fin = lista.find(';', inicio);
        const std::string nombre =
            lista.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio);
        if (i + 2 <= n - 1) {
            // A repeated name takes the later value, as the parameter list reads a block.
            p.Parametros.insert_or_assign(NombreNormal(nombre), In[lo + i + 2]);
        }
        if (fin == std::string::npos) break;
        inicio = fin + 1;
    }
    return p;
}

int32_t ParametroEntero(const TPeticion& p, const char* Nombre, int32_t Defecto) {
    const Variant* v = p.Parametro(Nombre);
    if (!v) return Defecto;
    if (v->IsArray())
        throw EPeticion(std::string("El parámetro ") + Nombre + " no es un número entero.");
    try {
        if (v->IsFloat()) {
            const double d = v->AsDouble();
            if (!(d >= INT32_MIN && d <= INT32_MAX) || d != std::trunc(d)) {
                throw EPeticion(std::string("El parámetro ") + Nombre +
                                " no es un número entero: " + VarToStr(*v));
            }
            return static_cast<int32_t>(d);
        }
        if (v->IsStr()) {
            int64_t x = 0;
            const std::string t = Trim(v->AsString());
            if (!LeerEntero64(t, x) || x < INT32_MIN || x > INT32_MAX) {
                throw EPeticion(std::string("El parámetro ") + Nombre +
                                " no es un número entero: " + t);
            }
            return static_cast<int32_t>(x);
        }
        return v->AsInteger();
    } catch (const EPeticion&) {
        throw;
    } catch (const Exception&) {
        throw EPeticion(std::string("El parámetro ") + Nombre + " no es un número entero.");
    }
}

std::string ParametroTexto(const TPeticion& p, const char* Nombre) {
    const Variant* v = p.Parametro(Nombre);
    if (!v) return {};
    if (v->IsArray()) throw EPeticion(std::string("El parámetro ") + Nombre + " no es un texto.");
    return VarToStr(*v);
}

// Within the date range of the run time (1 January 0001 to 31 December 9999).
bool FechaValida(double d) { return d >= -693593.0 && d < 2958466.0; }

TDateTime ParametroFecha(const TPeticion& p, const char* Nombre) {
    const Variant* v = p.Parametro(Nombre);
    if (!v)
        throw EPeticion(std::string("Falta el parámetro ") + Nombre +
                        " (la fecha del comprobante).");
    double d = 0;
    if (v->IsNumeric() || v->VType() == varDate) {
        d = v->AsDouble();
    } else if (v->IsStr()) {
        long double x = 0;
        if (!TryStrToFloat(Trim(v->AsString()), x)) {
            throw EPeticion(std::string("El parámetro ") + Nombre +
                            " no es una fecha válida: " + v->AsString());
        }
        d = static_cast<double>(x);
    } else {
        throw EPeticion(std::string("El parámetro ") + Nombre + " no es una fecha válida.");
    }
    if (!FechaValida(d)) {
        throw EPeticion(std::string("El parámetro ") + Nombre + " no es una fecha válida.");
    }
    return d;
}

int64_t EtiquetaEntera(const TPeticion& p, std::string_view Tag, const char* Que, bool& Presente) {
    const std::string t = p.Etiqueta(Tag);
    Presente = !t.empty();
    if (!Presente) return 0;
    int64_t v = 0;
    if (!LeerEntero64(t, v)) {
        throw EPeticion(std::string("El valor de ") + Que + " no es un número entero: " + t);
    }
    return v;
}

// ---------------------------------------------------------------------------
// Errors met while composing: the packet of the error list and the rows of
// the session's error log.

struct TErrorProceso {
    TDateTime Fecha;
    std::string Clave;
    std::string Mensaje;
    std::string Parametros;
};

std::string PaqueteErrores(const std::vector<TErrorProceso>& Errores) {
    TClientDataSet cds(nullptr);
    cds.FieldDefs().Add("Fecha", ftDateTime);
    cds.FieldDefs().Add("Tipo", ftString, 25);
    cds.FieldDefs().Add("Clave", ftString, 250);
    cds.FieldDefs().Add("Mensaje", ftString, 4000);
    cds.FieldDefs().Add("Parametros", ftString, 4000);
    cds.FieldDefs().Add("Entorno", ftString, 5);
    cds.FieldDefs().Add("Modulo", ftString, 4000);
    cds.CreateDataSet();
    TField* fecha = cds.FieldByName("Fecha");
    TField* tipo = cds.FieldByName("Tipo");
    TField* clave = cds.FieldByName("Clave");
    TField* mensaje = cds.FieldByName("Mensaje");
    TField* parametros = cds.FieldByName("Parametros");
    TField* entorno = cds.FieldByName("Entorno");
    TField* modulo = cds.FieldByName("Modulo");
    for (const TErrorProceso& e : Errores) {
        cds.Append();
        fecha->SetAsDateTime(e.Fecha);
        tipo->SetAsString("ERROR");
        clave->SetAsString(e.Clave);
        mensaje->SetAsString(e.Mensaje);
        parametros->SetAsString(e.Parametros);
        entorno->SetAsString("SRV");
        modulo->SetAsString(kModulo);
        cds.Post();
    }
    return cds.XMLData();
}

struct TContexto {
    sqlite3* Db;
    const TSesionServidor* Sesion;
    int32_t SessionID;
    int32_t ThreadID;
    TDateTime FechaComprobante;
};

// The workers of a run write at the same moments (they all start together and
// page alike): SQLite's busy wait sleeps a millisecond and more at every
// collision, while this lock hands the write on at once. It is held only
// around writes, with no statement of the connection open.
std::mutex& CerrojoEscritura() {
    static std::mutex cerrojo;
    return cerrojo;
}

// An error as the session's error log holds it.
std::string TextoError(const TErrorProceso& e) {
    return e.Clave.empty() ? e.Mensaje : e.Clave + ": " + e.Mensaje;
}

// A commit that fills the WAL past its threshold checkpoints it at once, in
// the committing connection, with its flushes to disk: under the write lock
// that stops every other worker. While a connection processes, its own
// automatic checkpoint is off; after each of its writes, with the lock
// released, a WAL past ten times SQLite's threshold is checkpointed passively
// (others go on writing meanwhile). A run's progress rows are far fewer
// pages: the checkpoint is left to the connection's next write after the
// process (the client's own, as it clears the session's rows), and the WAL
// stays bounded however many runs a connection makes.
constexpr int kPaginasPuntoControl = 1000;  // SQLite's own threshold
constexpr int kPaginasPuntoControlEnProceso = 10 * kPaginasPuntoControl;

class TPuntoControlAparte {
public:
    explicit TPuntoControlAparte(sqlite3* db) : FDb(db), FAnterior(tActual) {
        sqlite3_wal_hook(db, &TPuntoControlAparte::Commit, this);
        tActual = this;
    }
    ~TPuntoControlAparte() {
        tActual = FAnterior;
        sqlite3_wal_autocheckpoint(FDb, kPaginasPuntoControl);
    }
    TPuntoControlAparte(const TPuntoControlAparte&) = delete;
    TPuntoControlAparte& operator=(const TPuntoControlAparte&) = delete;

    // After a write of this thread's connection, outside the write lock.
    static void Despues() {
        TPuntoControlAparte* p = tActual;
        if (!p || p->FPaginas < kPaginasPuntoControlEnProceso) return;
        p->FPaginas = 0;
        // A checkpoint that cannot finish now (readers on old pages) is taken up again later.
        sqlite3_wal_checkpoint_v2(p->FDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

private:
    static int Commit(void* Ctx, sqlite3*, const char*, int Paginas) {
        static_cast<TPuntoControlAparte*>(Ctx)->FPaginas = Paginas;
        return SQLITE_OK;
    }

    static thread_local TPuntoControlAparte* tActual;
    sqlite3* FDb;
    TPuntoControlAparte* FAnterior;
    int FPaginas = 0;
};

thread_local TPuntoControlAparte* TPuntoControlAparte::tActual = nullptr;

// The write lock for one write; the checkpoint due, if any, once it is released.
class TEscrituraCompartida {
public:
    TEscrituraCompartida() : FCerrojo(CerrojoEscritura()) {}
    ~TEscrituraCompartida() {
        FCerrojo.unlock();
        TPuntoControlAparte::Despues();
    }
    TEscrituraCompartida(const TEscrituraCompartida&) = delete;
    TEscrituraCompartida& operator=(const TEscrituraCompartida&) = delete;

private:
    std::unique_lock<std::mutex> FCerrojo;
};

void GrabarErrores(const TContexto& c, const std::vector<TErrorProceso>& Errores) {
    if (Errores.empty()) return;
    TEscrituraCompartida escritura;
    TTransaccion trx(c.Db);
    TSentencia cab(
        c.Db,
        "INSERT OR IGNORE INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
        " ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (?1, ?2, ?3, ?4, ?5, ?3, ?6, 'A')");
    cab.Bind(1, static_cast<int64_t>(c.Sesion->Empresa))
        .Bind(2, static_cast<int64_t>(c.SessionID))
        .Bind(3, c.Sesion->Usuario)
        .Bind(4, c.Sesion->Programa)
        .Bind(5, c.FechaComprobante)
        .Bind(6, Now());
    cab.Ejecutar();
    TSentencia det(
        c.Db,
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"
        " COD_PROG, FEC_PROC, RMT_THRD, TXT_ERRO) VALUES (?1, ?2, 'A', ?3, ?4, ?1, ?5, ?6, ?7, "
        "?8)");
    for (const TErrorProceso& e : Errores) {
        det.Bind(1, c.Sesion->Usuario)
            .Bind(2, e.Fecha)
            .Bind(3, static_cast<int64_t>(c.Sesion->Empresa))
            .Bind(4, static_cast<int64_t>(c.SessionID))
            .Bind(5, c.Sesion->Programa)
            .Bind(6, c.FechaComprobante)
            .Bind(7, static_cast<int64_t>(c.ThreadID))
            .Bind(8, TextoError(e));
        det.Ejecutar();
    }
    trx.Confirmar();
}

// The error text of a run whose errors the log could not take: the failure,
// then the errors, a line each, as far as a report shows them.
std::string TextoErroresSinGrabar(const std::string& Falla,
                                  const std::vector<TErrorProceso>& Errores) {
    constexpr size_t kMaxLineas = 100;
    std::string t = "No se pudo grabar el registro de errores del servidor: " + Falla;
    for (size_t i = 0; i < Errores.size() && i < kMaxLineas; ++i) {
        t += "\r\n" + TextoError(Errores[i]);
    }
    if (Errores.size() > kMaxLineas)
        t += "\r\n... y " + std::to_string(Errores.size() - kMaxLineas) + " errores más.";
    return t;
}

// ---------------------------------------------------------------------------
// The session's progress row. Every worker of a session shares it: each adds
// the entries it handled.

class TProgreso {
public:
    TProgreso(const TContexto& c, int64_t Total)
        : FCtx(c),
          FSumar(c.Db,
                 "UPDATE GN_RGPRO SET NRO_REGI = COALESCE(NRO_REGI, 0) + ?5, COD_EMPL = ?6,"
                 " NOM_EMPL = ?7, ACT_HORA = ?8"
                 " WHERE COD_EMPR = ?1 AND RMT_IPRO = ?2 AND COD_USUA = ?3 AND COD_PROG = ?4"),
          FEmpleado(
              c.Db,
              "SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = ?1 AND COD_EMPL = ?2") {
        TSentencia ins(
            c.Db,
            "INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, COD_EMPL, NOM_EMPL,"
            " NUM_RGPR, NRO_REGI, DES_RGPR, ACT_HORA) VALUES (?1, ?2, ?3, ?4, 0, '', ?5, 0, ?6, ?7)"
            " ON CONFLICT (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) DO UPDATE SET"
            " NUM_RGPR = excluded.NUM_RGPR, DES_RGPR = excluded.DES_RGPR, ACT_HORA = "
            "excluded.ACT_HORA");
        Claves(ins);
        ins.Bind(5, Total).Bind(6, std::string_view(kDescripcionProgreso)).Bind(7, Now());
        TEscrituraCompartida escritura;
        ins.Ejecutar();
    }

    // Adds Hechos entries; the employee shown is the last entry's.
    void Avanzar(int64_t Hechos, std::string_view NroDocu) {
        double codEmpl = 0;
        std::string nombre;
        long double x = 0;
        if (!NroDocu.empty() && TryStrToFloat(Trim(NroDocu), x, TFormatSettings::Invariant())) {
            codEmpl = static_cast<double>(x);
            FEmpleado.Bind(1, static_cast<int64_t>(FCtx.Sesion->Empresa)).Bind(2, codEmpl);
            if (FEmpleado.Paso()) {
                nombre = std::string(FEmpleado.Texto(0));
                if (!FEmpleado.EsNulo(1)) {
                    nombre += ' ';
                    nombre += FEmpleado.Texto(1);
                }
            }
            FEmpleado.Reiniciar();
        }
        Claves(FSumar);
        FSumar.Bind(5, Hechos).Bind(6, codEmpl).Bind(7, nombre).Bind(8, Now());
        TEscrituraCompartida escritura;
        FSumar.Ejecutar();
    }

private:
    void Claves(TSentencia& s) {
        s.Bind(1, static_cast<int64_t>(FCtx.Sesion->Empresa))
            .Bind(2, static_cast<int64_t>(FCtx.SessionID))
            .Bind(3, FCtx.Sesion->Usuario)
            .Bind(4, FCtx.Sesion->Programa);
    }

    const TContexto& FCtx;
    TSentencia FSumar;
    TSentencia FEmpleado;
};

// ---------------------------------------------------------------------------

std::string Hora() { return FormatDateTime("hh:nn:ss", Now()); }

void Log(std::string& Texto, bool Debug, const std::string& Linea) {
    if (!Debug) return;
    if (!Texto.empty()) Texto += "\r\n";
    Texto += "[SRV " + Hora() + "] " + Linea;
}

std::string FechaTexto(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }

// The voucher's entries page by page: the rows and the order of the voucher
// query (SqlMovimientosComprobante), continued after the last key read, so
// that no statement stays open while the progress row is written.
constexpr const char* kSqlPagina =
    "SELECT TIP_CONT, NRO_DOCU, FEC_PROC, COD_CUEN, COD_TREL, CCO_RELA, NAT_TRAN, VAL_TRAN, "
    "RMT_NCMO"
    " FROM NM_NCMOV WHERE FEC_PROC = ?1 AND RMT_NCMO > ?2 ORDER BY RMT_NCMO LIMIT ?3";

// The key of record number ?2 + 1 in the voucher query's order, and whether
// that entry is the voucher's. Only the date's index is walked, never the
// rows before a worker's range: skipping the rows themselves cost the last of
// eight workers as much as its range. With no upper bound the walk needs no
// comparison per entry; the voucher's entries come first in the index, so
// when the entry found is the voucher's, all the entries before it are too.
constexpr const char* kSqlClaveRegistro =
    "SELECT RMT_NCMO, FEC_PROC = ?1 FROM NM_NCMOV WHERE FEC_PROC >= ?1"
    " ORDER BY FEC_PROC, RMT_NCMO LIMIT 1 OFFSET ?2";

enum { cTipCont, cNroDocu, cFecProc, cCodCuen, cCodTrel, cCcoRela, cNatTran, cValTran, cRmtNcmo };

// The texts of an entry, each through Texto(column, view, null flag).
template <typename FTexto>
void LeerTextos(const FTexto& Texto, TMovimientoContable& m) {
    bool nulo = false;
    Texto(cTipCont, m.TipCont, nulo);
    Texto(cNatTran, m.NatTran, nulo);
    Texto(cNroDocu, m.NroDocu, m.NroDocuNulo);
    Texto(cCodCuen, m.CodCuen, m.CodCuenNulo);
    Texto(cCodTrel, m.CodTrel, m.CodTrelNulo);
    Texto(cCcoRela, m.CcoRela, m.CcoRelaNulo);
}

// Only blanks and control characters, as Trim sees them.
bool EnBlanco(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Every call into SQLite takes the connection's lock, and a row has a dozen
// columns: a text column asks for its type only when it has no text, since
// SQLite hands out no text for Null (nor when it runs out of memory, which the
// type then tells apart), and the date of a Null reads as 0 without asking.
void LeerMovimiento(const TSentencia& s, TMovimientoContable& m) {
    sqlite3_stmt* st = s.Handle();
    auto texto = [st](int c, std::string_view& v, bool& nulo) {
        const unsigned char* p = sqlite3_column_text(st, c);
        if (p) {
            nulo = false;
            v = std::string_view(reinterpret_cast<const char*>(p),
                                 static_cast<size_t>(sqlite3_column_bytes(st, c)));
        } else {
            nulo = sqlite3_column_type(st, c) == SQLITE_NULL;
            v = std::string_view();
        }
    };
    LeerTextos(texto, m);
    m.FecProc = sqlite3_column_double(st, cFecProc);
    m.ValTranNulo = sqlite3_column_type(st, cValTran) == SQLITE_NULL;
    m.ValTran = m.ValTranNulo ? 0.0 : sqlite3_column_double(st, cValTran);
}

TErrorProceso ErrorSinCuenta(const TMovimientoContable& m, int64_t Registro) {
    const std::string doc(m.NroDocu);
    return {Now(), doc,
            "Registro " + std::to_string(Registro) + ": el movimiento no tiene cuenta contable.",
            "NRO_DOCU=" + doc + "; TIP_CONT=" + std::string(m.TipCont) +
                "; NAT_TRAN=" + std::string(m.NatTran) +
                "; VAL_TRAN=" + (m.ValTranNulo ? std::string() : FloatToStr(m.ValTran))};
}

// ---------------------------------------------------------------------------
// The records that a worker sends ("<%__XMLDADA%>"): its range as the client
// copied it, in the client's order, which keeps each key's entries in one
// worker. The packet comes from outside: it is read and checked whole before
// anything is written.

// The packet's fields, by the columns of the voucher's page statement.
constexpr int kCamposPaquete = cRmtNcmo;

struct TCampoPaquete {
    const char* Nombre;
    bool Texto;  // otherwise a number or a date
};

constexpr TCampoPaquete kCampos[kCamposPaquete] = {
    {"TIP_CONT", true}, {"NRO_DOCU", true}, {"FEC_PROC", false}, {"COD_CUEN", true},
    {"COD_TREL", true}, {"CCO_RELA", true}, {"NAT_TRAN", true},  {"VAL_TRAN", false}};

struct TPaqueteRegistros {
    TFieldDefs Defs;
    TRecordStore Store;
    int Columna[kCamposPaquete] = {};

    int64_t Cantidad() const { return static_cast<int64_t>(Store.Order.size()); }
    const TStoreColumn& Campo(int k) const {
        return Store.Columns[static_cast<size_t>(Columna[k])];
    }
};

double Numero(const TStoreColumn& c, uint32_t Fila) {
    return c.Kind == TColumnKind::Int ? static_cast<double>(c.Ints[Fila]) : c.Floats[Fila];
}

std::unique_ptr<TPaqueteRegistros> LeerPaqueteRegistros(std::string_view Xml) {
    auto p = std::make_unique<TPaqueteRegistros>();
    try {
        ReadDataPacket(Xml, p->Defs, p->Store);
    } catch (const Exception& e) {
        throw EPeticion("El paquete de registros enviado no es válido: " + e.Message());
    }
    for (int k = 0; k < kCamposPaquete; ++k) {
        const std::string nombre = kCampos[k].Nombre;
        const int c = p->Defs.IndexOf(nombre);
        if (c < 0)
            throw EPeticion("El paquete de registros enviado no trae el campo " + nombre + ".");
        p->Columna[k] = c;
        if ((p->Campo(k).Kind == TColumnKind::Str) != kCampos[k].Texto) {
            throw EPeticion("El campo " + nombre + " del paquete de registros enviado no es " +
                            (kCampos[k].Texto ? "un texto." : "un número."));
        }
    }
    int64_t registro = 0;
    const TStoreColumn& fecha = p->Campo(cFecProc);
    const TStoreColumn& valor = p->Campo(cValTran);
    for (const uint32_t fila : p->Store.Order) {
        ++registro;
        if (!fecha.Nulls[fila] && !FechaValida(Numero(fecha, fila))) {
            throw EPeticion("El registro " + std::to_string(registro) +
                            " del paquete de registros enviado trae una fecha no válida.");
        }
        if (!valor.Nulls[fila] && !std::isfinite(Numero(valor, fila))) {
            throw EPeticion("El registro " + std::to_string(registro) +
                            " del paquete de registros enviado trae un valor no válido.");
        }
    }
    return p;
}

void LeerMovimiento(const TPaqueteRegistros& p, uint32_t Fila, TMovimientoContable& m) {
    auto texto = [&](int k, std::string_view& v, bool& nulo) {
        const TStoreColumn& c = p.Campo(k);
        nulo = c.Nulls[Fila] != 0;
        v = nulo ? std::string_view() : c.Str(Fila);
    };
    LeerTextos(texto, m);
    const TStoreColumn& fecha = p.Campo(cFecProc);
    m.FecProc = fecha.Nulls[Fila] ? 0.0 : Numero(fecha, Fila);
    const TStoreColumn& valor = p.Campo(cValTran);
    m.ValTranNulo = valor.Nulls[Fila] != 0;
    m.ValTran = m.ValTranNulo ? 0.0 : Numero(valor, Fila);
}

int ProcesarPeticion(sqlite3* db, TSesionServidor& Sesion, const Variant& In, Variant& Out,
                     std::string& Error) {
    if (!db) throw Exception("El servidor no tiene conexión con su base de datos.");
    if (!Sesion.Autenticado) throw EPeticion("No ha iniciado sesión en el servidor.");

    // Everything is read and checked before anything is written.
    const TPeticion pet = LeerPeticion(In);
    const int32_t totalReg = ParametroEntero(pet, "TotalReg", 0);
    const std::string usuar = ParametroTexto(pet, "Usuar");
    const std::string nombProg = ParametroTexto(pet, "NombProg");
    TFormatoFecha formato;
    formato.Format = ParametroEntero(pet, "Format", 0);
    formato.ForAno = ParametroEntero(pet, "ForAno", 0);
    formato.ForMes = ParametroEntero(pet, "ForMes", 0);
    formato.ForDia = ParametroEntero(pet, "ForDia", 0);
    formato.Separa = ParametroTexto(pet, "Separa");
    const TDateTime fecha = ParametroFecha(pet, "gDtFecha");

    bool hayHilo = false, haySesion = false, hayMin = false, hayMax = false, hayBuffer = false;
    const int64_t hilo = EtiquetaEntera(pet, "<%__THREADID%>", "<%__THREADID%>", hayHilo);
    const int64_t sesionTag = EtiquetaEntera(pet, "<%__SESSIONID%>", "<%__SESSIONID%>", haySesion);
    const int64_t idxMin = EtiquetaEntera(pet, "<%__IDXMINIMO%>", "<%__IDXMINIMO%>", hayMin);
    const int64_t idxMax = EtiquetaEntera(pet, "<%__IDXMAXIMO%>", "<%__IDXMAXIMO%>", hayMax);
    const int64_t buffer =
        EtiquetaEntera(pet, "<%__PROGRESSBUFFER%>", "<%__PROGRESSBUFFER%>", hayBuffer);
    const bool debug = pet.Etiqueta("<%__DEBUGMODE%>") == "1";
    if (hayMin != hayMax) {
        throw EPeticion("El rango de registros no es válido: falta uno de sus extremos.");
    }
    if (hayMin && ((idxMin == 0) != (idxMax == 0) || idxMin < 0 || idxMax < idxMin)) {
        throw EPeticion("El rango de registros no es válido: " + std::to_string(idxMin) + " a " +
                        std::to_string(idxMax) + ".");
    }
    if (haySesion && (sesionTag < INT32_MIN || sesionTag > INT32_MAX)) {
        throw EPeticion("El número de sesión no es válido: " + std::to_string(sesionTag) + ".");
    }
    if (hayHilo && (hilo < 0 || hilo > INT32_MAX)) {
        throw EPeticion("El número de hilo no es válido: " + std::to_string(hilo) + ".");
    }
    // Records sent by the worker are its range; without them the range is read here.
    std::unique_ptr<TPaqueteRegistros> paquete;
    if (const std::string xml = pet.Etiqueta("<%__XMLDADA%>"); !xml.empty() && xml != "NULL") {
        paquete = LeerPaqueteRegistros(xml);
        const int64_t enRango = !hayMin       ? paquete->Cantidad()
                                : idxMin == 0 ? 0
                                              : idxMax - idxMin + 1;
        if (paquete->Cantidad() != enRango) {
            throw EPeticion("El paquete de registros enviado trae " +
                            std::to_string(paquete->Cantidad()) + " registros y el rango " +
                            std::to_string(idxMin) + " a " + std::to_string(idxMax) + " tiene " +
                            std::to_string(enRango) + ".");
        }
    }
    if (haySesion) Sesion.SessionID = static_cast<int32_t>(sesionTag);

    const TContexto ctx{db, &Sesion, Sesion.SessionID, static_cast<int32_t>(hilo), fecha};
    const TPuntoControlAparte puntoControl(db);
    std::string log;
    Log(log, debug,
        "Procesar: hilo " + std::to_string(ctx.ThreadID) + ", sesión " +
            std::to_string(ctx.SessionID) + ", empresa " + std::to_string(Sesion.Empresa) +
            ", usuario " + usuar + ", programa " + nombProg);

    // Counting walks the whole voucher, which for one worker among many costs
    // as much as its own range: the count is taken only where it shows (the
    // log, the progress total, the error of a company without a layout) or
    // bounds the run (no range). Otherwise the range's end bounds the pages,
    // and a range past the end stops at the first short page. Records sent
    // count themselves.
    const bool contar =
        debug || (!paquete && (!hayMin || totalReg <= 0 ||
                               DisenoEmpresa(Sesion.Empresa) == TDisenoRegistro::Ninguno));
    int64_t cantidad = 0;
    if (contar) {
        TSentencia cuenta(db, "SELECT COUNT(*) FROM NM_NCMOV WHERE FEC_PROC = ?1");
        cuenta.Bind(1, fecha);
        if (cuenta.Paso()) cantidad = cuenta.Entero(0);
    }
    // Record numbers count from 1 in the voucher query's order; no range means
    // the whole voucher, 0 to 0 an empty range. A range past the end keeps the
    // entries that exist.
    int64_t desde = 1, hasta = cantidad;
    if (paquete) {
        if (hayMin && idxMin > 0) desde = idxMin;
        hasta = desde + paquete->Cantidad() - 1;
    } else if (hayMin) {
        desde = idxMin;
        hasta = contar ? std::min(idxMax, cantidad) : idxMax;
    }
    const int64_t aProcesar = (desde >= 1 && hasta >= desde) ? hasta - desde + 1 : 0;
    Log(log, debug,
        "Comprobante del " + FechaTexto(fecha) + ": " + std::to_string(cantidad) +
            " registros; rango " + std::to_string(hayMin ? idxMin : desde) + " a " +
            std::to_string(hayMin ? idxMax : hasta) + ", " + std::to_string(aProcesar) +
            (paquete ? " enviados por el cliente" : " por procesar"));
    Log(log, debug,
        "Formato de fecha: orden " + std::to_string(formato.Format) + ", año " +
            std::to_string(formato.ForAno) + ", mes " + std::to_string(formato.ForMes) + ", día " +
            std::to_string(formato.ForDia) + ", separador \"" + formato.Separa + "\"");

    const TTrabajoCorrida corrida(db, ctx.SessionID);
    TProgreso progreso(ctx, totalReg > 0 ? totalReg : aProcesar);
    const int64_t intervalo = std::max<int64_t>(kMinIntervaloProgreso, hayBuffer ? buffer : 0);

    std::vector<TErrorProceso> errores;
    TComponedorPlano componedor(Sesion.Empresa, formato, FormatSettings());
    if (componedor.Diseno() == TDisenoRegistro::Ninguno && aProcesar > 0) {
        errores.push_back({Now(), std::to_string(Sesion.Empresa),
                           "La empresa " + std::to_string(Sesion.Empresa) +
                               " no tiene formato de registro para el archivo plano contable.",
                           "Registros: " + std::to_string(aProcesar)});
    }

    std::string texto;
    // Without the count the range may reach far past the voucher's end.
    constexpr int64_t kMaxReservados = 200000;
    texto.reserve(static_cast<size_t>(contar ? aProcesar : std::min(aProcesar, kMaxReservados)) *
                  128);
    int64_t hechos = 0;
    bool cancelado = false;
    // One entry: its line, numbered by its record number (in the voucher, or
    // in the client's copy for records sent) so that the ranges of several
    // workers join into one file, and its error when it has no account.
    const auto componer = [&](const TMovimientoContable& mov, int64_t registro) {
        componedor.AgregarLinea(texto, mov, registro);
        if (componedor.Diseno() != TDisenoRegistro::Ninguno &&
            (mov.CodCuenNulo || EnBlanco(mov.CodCuen))) {
            errores.push_back(ErrorSinCuenta(mov, registro));
        }
        ++hechos;
    };
    if (paquete) {
        // The records sent, in the order sent.
        TMovimientoContable mov;
        int64_t leidos = 0;
        for (const uint32_t fila : paquete->Store.Order) {
            if (corrida.Cancelada()) {
                cancelado = true;
                break;
            }
            LeerMovimiento(*paquete, fila, mov);
            componer(mov, desde + hechos);
            if (++leidos == intervalo) {
                progreso.Avanzar(leidos, mov.NroDocu);
                leidos = 0;
            }
        }
        if (leidos > 0) progreso.Avanzar(leidos, mov.NroDocu);
    }
    // The range starts after the key of the record before it; a range that
    // starts past the voucher's end has nothing to read.
    int64_t ultimaClave = INT64_MIN;
    bool hayInicio = !paquete && aProcesar > 0;
    if (hayInicio && desde > 1) {
        TSentencia clave(db, kSqlClaveRegistro);
        clave.Bind(1, fecha).Bind(2, desde - 2);
        hayInicio = clave.Paso() && clave.Entero(1) == 1;
        if (hayInicio) ultimaClave = clave.Entero(0);
    }
    if (hayInicio) {
        TSentencia pagina(db, kSqlPagina);
        TMovimientoContable mov;
        std::string ultimoDoc;
        while (hechos < aProcesar && !cancelado) {
            const int64_t limite = std::min(intervalo, aProcesar - hechos);
            pagina.Bind(1, fecha).Bind(2, ultimaClave).Bind(3, limite);
            int64_t leidos = 0;
            ultimoDoc.clear();
            while (pagina.Paso()) {
                if (corrida.Cancelada()) {
                    cancelado = true;
                    break;
                }
                LeerMovimiento(pagina, mov);
                componer(mov, desde + hechos);
                ultimaClave = pagina.Entero(cRmtNcmo);
                // The row's texts live until the next step: keep the page's
                // last document for the progress row. Without the count a
                // page may end short, at the voucher's end: then every row
                // may be the last.
                if (++leidos == limite || !contar) ultimoDoc.assign(mov.NroDocu);
            }
            pagina.Reiniciar();
            if (leidos > 0) progreso.Avanzar(leidos, ultimoDoc);
            if (leidos < limite) break;  // cancelled, or the voucher shrank meanwhile
        }
    }
    if (cancelado) Log(log, debug, "Proceso cancelado por el usuario");
    Log(log, debug,
        "Registros procesados: " + std::to_string(hechos) +
            "; errores: " + std::to_string(errores.size()));

    // Errors the log cannot take travel in the error text, one a line, which
    // the client adds to its error report; the reply then has no error list.
    std::string sinGrabar;
    try {
        GrabarErrores(ctx, errores);
    } catch (const Exception& e) {
        sinGrabar = TextoErroresSinGrabar(e.Message(), errores);
    }

    std::vector<Variant> salida;
    salida.reserve(5);
    salida.emplace_back(std::move(texto));
    salida.emplace_back(std::string("<%REGPROC%>") + std::to_string(hechos));
    if (cancelado) salida.emplace_back(std::string("<%CANCELADO%>"));
    if (!errores.empty() && sinGrabar.empty())
        salida.emplace_back(std::string("<%XMLERRORS%>") + PaqueteErrores(errores));
    if (debug) salida.emplace_back(std::string("<%TEXTOLOG%>") + log);
    Out = Variant::ArrayOf(std::move(salida));

    if (!sinGrabar.empty()) {
        Error = std::move(sinGrabar);
        return 1;
    }
    if (!errores.empty()) {
        Error = errores.size() == 1
                    ? std::string("El archivo plano contable se generó con 1 error.")
                    : "El archivo plano contable se generó con " + std::to_string(errores.size()) +
                          " errores.";
        return 1;
    }
    Error.clear();
    return 0;
}

}  // namespace

int Procesar(sqlite3* db, TSesionServidor& Sesion, const Variant& In, Variant& Out,
             std::string& Error) {
    Error.clear();
    try {
        return ProcesarPeticion(db, Sesion, In, Out, Error);
    } catch (const Exception& e) {
        Out = Variant::CreateArray(0, -1);
        Error = e.Message();
    } catch (const std::exception& e) {
        Out = Variant::CreateArray(0, -1);
        Error = std::string("Error en el proceso del servidor: ") + e.what();
    }
    return 1;
}

}  // namespace servidor

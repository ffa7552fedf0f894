#include "server/Proveedores.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "rtl/Settings.h"
#include "rtl/Text.h"
#include "server/BaseDatos.h"
#include "server/CacheSentencias.h"
#include "server/CupoTemporal.h"
#include "server/Esquema.h"
#include "server/PaqueteDirecto.h"
#include "server/SentenciaSql.h"

namespace servidor {

namespace {

struct TProveedorFijo {
    const char* Nombre;
    const char* Sql;
};

// The voucher provider shares its statement with the process, so that the
// record numbers a worker receives name the rows the client listed.
const TProveedorFijo kProveedores[] = {
    {"DtsPTolvex", nullptr},
    {"DtsPBiEmple",
     "SELECT COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE"
     " WHERE COD_EMPR = :P_COD_EMPR AND COD_EMPL = :P_COD_EMPL"},
    {"DtsGnEmpre", "SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"},
    {"DtsPGnRgpro",
     "SELECT * FROM GN_RGPRO WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_IPRO = :PIN_RMT_IPRO"},
    {"DtsPGnDloge",
     "SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, TXT_ERRO FROM GN_DLOGE"
     " WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP ORDER BY RMT_ERRO"},
};

struct TCampo {
    std::string Nombre;
    TFieldType Tipo = ftString;
    int Ancho = 0;
    bool Declarado = false;  // the kind came from the column's declared type
};

// Declared types of the schema, as dataset fields.
std::optional<TCampo> CampoDeclarado(const char* declC) {
    if (!declC || !*declC) return std::nullopt;
    const std::string decl = UpperCase(declC);
    auto has = [&](const char* w) { return decl.find(w) != std::string::npos; };
    TCampo c;
    c.Declarado = true;
    if (has("SMALLINT") || has("TINYINT")) c.Tipo = ftSmallint;
    else if (has("BIGINT")) c.Tipo = ftLargeint;
    else if (has("INT")) c.Tipo = ftInteger;
    else if (has("BOOL") || decl == "BIT") c.Tipo = ftBoolean;
    else if (has("DATETIME") || has("TIMESTAMP")) c.Tipo = ftDateTime;
    else if (has("DATE")) c.Tipo = ftDate;
    else if (has("TIME")) c.Tipo = ftTime;
    else if (has("CHAR")) {
        c.Ancho = AnchoDeclarado(decl);
        if (c.Ancho <= 0) c.Tipo = ftMemo;
        else c.Tipo = (has("VARCHAR") || has("VARYING")) ? ftString : ftFixedChar;
    } else if (has("CLOB") || has("TEXT")) c.Tipo = ftMemo;
    // Blobs travel as bytes: a picture as text would lose every byte that is no UTF-8.
    else if (has("BLOB")) c.Tipo = ftBlob;
    else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL") ||
             has("MONEY"))
        c.Tipo = ftFloat;
    else return std::nullopt;
    return c;
}

std::string TextoReal(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A text or blob column's bytes.
std::string BytesColumna(sqlite3_stmt* stmt, int c) {
    const void* p = sqlite3_column_type(stmt, c) == SQLITE_BLOB
                        ? sqlite3_column_blob(stmt, c)
                        : static_cast<const void*>(sqlite3_column_text(stmt, c));
    const int bytes = sqlite3_column_bytes(stmt, c);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(bytes)) : std::string();
}

bool EsSelect(std::string_view sql) {
    // Leading blanks and comments are skipped; the first word must be SELECT
    // (or WITH, which SQLite only accepts in front of a statement).
    size_t i = 0;
    while (i < sql.size()) {
        if (static_cast<unsigned char>(sql[i]) <= ' ') {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            auto e = sql.find('\n', i);
            i = e == std::string_view::npos ? sql.size() : e + 1;
        } else if (sql.substr(i, 2) == "/*") {
            auto e = sql.find("*/", i + 2);
            i = e == std::string_view::npos ? sql.size() : e + 2;
        } else {
            break;
        }
    }
    size_t j = i;
    while (j < sql.size() && ((sql[j] >= 'A' && sql[j] <= 'Z') || (sql[j] >= 'a' && sql[j] <= 'z')))
        ++j;
    const std::string palabra = UpperCase(sql.substr(i, j - i));
    return palabra == "SELECT" || palabra == "WITH";
}

bool SoloBlancos(const char* p) {
    if (!p) return true;
    for (; *p; ++p) {
        if (*p == ';' || static_cast<unsigned char>(*p) <= ' ') continue;
        return false;
    }
    return true;
}

// The work a DtsPTemporal statement may do, in steps of the SQL engine, and
// how often the engine reports its progress.
constexpr long kPasosTemporal = 5'000'000;
constexpr int kPasosPorAviso = 100;

// The moment this thread's DtsPTemporal statement must end by, and whether it
// passed it; no limit outside such a statement.
struct TLimiteTiempo {
    std::chrono::steady_clock::time_point Limite = std::chrono::steady_clock::time_point::max();
    bool Vencido = false;
    bool Paso() {
        if (std::chrono::steady_clock::now() >= Limite) Vencido = true;
        return Vencido;
    }
};
thread_local TLimiteTiempo gTiempo;

// A positive whole setting, or Defecto when it is unset or no positive number.
size_t AjustePositivo(const char* Nombre, size_t Defecto) {
    const std::string texto = SettingText(Nombre);
    const char* v = texto.c_str();
    if (!*v) return Defecto;
    char* fin = nullptr;
    const unsigned long long n = std::strtoull(v, &fin, 10);
    return (*fin == '\0' && n > 0) ? static_cast<size_t>(n) : Defecto;
}

// Functions whose work grows with the product of their first two arguments'
// lengths (a search of one text in another): one call is one step of the
// engine, out of reach of the work budget and the clock. Every connection of
// the server takes them in the shape below, which refuses arguments whose
// product passes kMaxProductoArgumentos and otherwise lets SQLite's own
// function answer, on a private connection of the thread.
struct TFuncionAcotada {
    const char* Nombre;
    int Argumentos;
};
const TFuncionAcotada kFuncionesAcotadas[] = {
    {"like", 2},    {"like", 3}, {"glob", 2},  {"instr", 2},
    {"replace", 3}, {"trim", 2}, {"ltrim", 2}, {"rtrim", 2},
};
// A megabyte searched for a hundred bytes; no query of the system comes near.
constexpr uint64_t kMaxProductoArgumentos = 100'000'000;

// The refusal of the last bounded call of this thread.
thread_local std::string gRechazoFuncion;

class TEvaluador {
public:
    ~TEvaluador() {
        for (sqlite3_stmt* s : FSentencias) sqlite3_finalize(s);
        sqlite3_close(FDb);
    }
    // The statement that calls SQLite's own F; null when it cannot be made.
    sqlite3_stmt* Sentencia(const TFuncionAcotada& F) {
        const size_t i = static_cast<size_t>(&F - kFuncionesAcotadas);
        if (!FDb && sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                    nullptr) != SQLITE_OK)
            return nullptr;
        if (!FSentencias[i]) {
            std::string sql = std::string("SELECT ") + F.Nombre + "(?1";
            for (int a = 2; a <= F.Argumentos; ++a) sql += ", ?" + std::to_string(a);
            sql += ")";
            sqlite3_prepare_v2(FDb, sql.c_str(), -1, &FSentencias[i], nullptr);
        }
        return FSentencias[i];
    }
    sqlite3* Db() const { return FDb; }

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FSentencias[std::size(kFuncionesAcotadas)] = {};
};

void LlamarAcotada(sqlite3_context* Ctx, int Argc, sqlite3_value** Argv) {
    const auto& f = *static_cast<const TFuncionAcotada*>(sqlite3_user_data(Ctx));
    const uint64_t a = static_cast<uint64_t>(sqlite3_value_bytes(Argv[0]));
    const uint64_t b = static_cast<uint64_t>(sqlite3_value_bytes(Argv[1]));
    // Each call may take a while: the statement's time is looked at before.
    if (gTiempo.Paso()) {
        sqlite3_result_error(Ctx, "interrupted", -1);
        return;
    }
    if (a * b > kMaxProductoArgumentos) {
        gRechazoFuncion =
            std::string("la función ") + f.Nombre + " recibe argumentos de " + std::to_string(a) +
            " y " + std::to_string(b) + " bytes: el producto de sus largos pasa de " +
            std::to_string(kMaxProductoArgumentos) + ", el máximo que el servidor permite.";
        sqlite3_result_error(Ctx, gRechazoFuncion.c_str(), -1);
        return;
    }
    thread_local TEvaluador evaluador;
    sqlite3_stmt* s = evaluador.Sentencia(f);
    if (!s) {
        sqlite3_result_error_nomem(Ctx);
        return;
    }
    // The caller's limits hold in the private connection too.
    sqlite3* db = sqlite3_context_db_handle(Ctx);
    for (int limite : {SQLITE_LIMIT_LENGTH, SQLITE_LIMIT_LIKE_PATTERN_LENGTH})
        sqlite3_limit(evaluador.Db(), limite, sqlite3_limit(db, limite, -1));
    int rc = SQLITE_OK;
    for (int i = 0; i < Argc && rc == SQLITE_OK; ++i) rc = sqlite3_bind_value(s, i + 1, Argv[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) sqlite3_result_value(Ctx, sqlite3_column_value(s, 0));
    else if (rc == SQLITE_TOOBIG || sqlite3_errcode(evaluador.Db()) == SQLITE_TOOBIG)
        sqlite3_result_error_toobig(Ctx);
    else if (rc == SQLITE_NOMEM || sqlite3_errcode(evaluador.Db()) == SQLITE_NOMEM)
        sqlite3_result_error_nomem(Ctx);
    else sqlite3_result_error(Ctx, sqlite3_errmsg(evaluador.Db()), -1);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
}

// The functions a client's statement may call: the ordinary scalar and
// aggregate ones. Those that reveal the server's insides (pointers, build
// options, the connection's changes) or reach outside it are left out, and so
// are printf and format: past the length limit they answer Null instead of
// failing, so a cut value could not be told from a real one.
const std::set<std::string>& FuncionesPermitidas() {
    static const std::set<std::string> f = {
        // scalar
        "abs",
        "char",
        "coalesce",
        "concat",
        "concat_ws",
        "glob",
        "hex",
        "ifnull",
        "iif",
        "instr",
        "length",
        "like",
        "likelihood",
        "likely",
        "lower",
        "ltrim",
        "max",
        "min",
        "nullif",
        "octet_length",
        "quote",
        "random",
        "randomblob",
        "replace",
        "round",
        "rtrim",
        "sign",
        "substr",
        "substring",
        "trim",
        "typeof",
        "unhex",
        "unicode",
        "unlikely",
        "upper",
        "zeroblob",
        // dates
        "current_date",
        "current_time",
        "current_timestamp",
        "date",
        "datetime",
        "julianday",
        "strftime",
        "time",
        "timediff",
        "unixepoch",
        // mathematics
        "ceil",
        "ceiling",
        "exp",
        "floor",
        "ln",
        "log",
        "log10",
        "log2",
        "mod",
        "pi",
        "pow",
        "power",
        "sqrt",
        "trunc",
        // aggregate
        "avg",
        "count",
        "group_concat",
        "string_agg",
        "sum",
        "total",
    };
    return f;
}

// The first column of each row, in capitals.
std::set<std::string> Nombres(sqlite3* db, const char* Sql) {
    std::set<std::string> t;
    TSentencia s(db, Sql);
    while (s.Paso()) t.emplace(UpperCase(s.Texto(0)));
    return t;
}

// Checks every action of a client's statement while it is prepared: reading
// of the system's tables and ordinary functions only.
struct TControlLectura {
    std::set<std::string> Tablas;   // the system's tables that may be read
    std::set<std::string> Modulos;  // the virtual-table kinds, usable as tables by name
    bool Reservada = false;
    std::string Funcion;  // the first function refused
};

// The tables of the system's data that a client's statement may read are
// those of the schema, less the users table with its password hashes. The
// schema tables, the pragma functions and other virtual tables are no data of
// the system.
TControlLectura ControlLectura(sqlite3* db) {
    TControlLectura c;
    c.Tablas = Nombres(db,
                       "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view')"
                       " AND name NOT LIKE 'sqlite!_%' ESCAPE '!' AND UPPER(name) <> 'GN_USUAR'");
    c.Modulos = Nombres(db, "SELECT name FROM pragma_module_list");
    return c;
}

bool NombreReservado(const TControlLectura& c, const std::string& Tabla) {
    return Tabla == "GN_USUAR" || Tabla.rfind("SQLITE_", 0) == 0 ||
           Tabla.rfind("PRAGMA_", 0) == 0 || c.Modulos.count(Tabla) > 0;
}

int AutorizarLectura(void* ctx, int accion, const char* a, const char* b, const char*,
                     const char*) {
    auto* control = static_cast<TControlLectura*>(ctx);
    switch (accion) {
        case SQLITE_READ: {
            const std::string tabla = UpperCase(a ? a : "");
            if (control->Tablas.count(tabla)) return SQLITE_OK;
            // A read without columns (COUNT(*)) names its table, which may also
            // be one of the statement's own WITH tables.
            if (b && !*b && !tabla.empty() && !NombreReservado(*control, tabla)) return SQLITE_OK;
            control->Reservada = true;
            return SQLITE_DENY;
        }
        case SQLITE_FUNCTION:
            if (b && FuncionesPermitidas().count(LowerCase(b))) return SQLITE_OK;
            if (control->Funcion.empty()) control->Funcion = b ? b : "";
            return SQLITE_DENY;
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE: return SQLITE_OK;
        case SQLITE_PRAGMA: control->Reservada = true; return SQLITE_DENY;
        default:
            // A table-valued pragma first names the schema table.
            if (a && SameText(std::string_view(a).substr(0, 7), "sqlite_"))
                control->Reservada = true;
            return SQLITE_DENY;
    }
}

void EnlazarSolicitud(sqlite3* db, sqlite3_stmt* stmt, const TProviderRequest& sol) {
    const int n = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= n; ++i) {
        const char* nombre = sqlite3_bind_parameter_name(stmt, i);
        const TRemoteParam* p = nullptr;
        if (nombre && (*nombre == ':' || *nombre == '@' || *nombre == '$') && nombre[1]) {
            p = sol.FindParam(nombre + 1);
        } else if (i <= static_cast<int>(sol.Params.size())) {
            // A "?" or "?NNN" parameter takes the client's parameter at its place.
            p = &sol.Params[static_cast<size_t>(i - 1)];
        }
        if (p) EnlazarVariant(db, stmt, i, p->Value);
    }
}

}  // namespace

void RegistrarFuncionesAcotadas(sqlite3* db) {
    for (const TFuncionAcotada& f : kFuncionesAcotadas)
        if (sqlite3_create_function_v2(db, f.Nombre, f.Argumentos,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       const_cast<TFuncionAcotada*>(&f), LlamarAcotada, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            FallaSql(db, f.Nombre);
}

const std::vector<std::string>& NombresProveedores() {
    static const std::vector<std::string> nombres = [] {
        std::vector<std::string> n;
        for (const auto& p : kProveedores) n.push_back(p.Nombre);
        n.push_back("DtsPTemporal");
        return n;
    }();
    return nombres;
}

std::string AtenderProveedor(sqlite3* db, const std::string& Proveedor,
                             const TProviderRequest& Solicitud, TCacheSentencias* Cache) {
    if (SameText(Proveedor, "DtsPTemporal")) return ProveedorTemporal(db, Solicitud);
    if (SameText(Proveedor, "DtsPTolvex")) {
        // The shared statement takes the voucher date as its first parameter.
        TProviderRequest fecha;
        const TRemoteParam* p = Solicitud.FindParam("PDTFEC_PROC");
        fecha.Params.push_back(TRemoteParam{"PDTFEC_PROC", p ? p->Value : Variant::Null()});
        return EjecutarProveedor(db, SqlMovimientosComprobante, fecha, Cache);
    }
    const std::string_view sql = SentenciaDeProveedor(Proveedor);
    if (sql.empty()) throw Exception("Provider not exported: " + Proveedor);
    return EjecutarProveedor(db, sql, Solicitud, Cache);
}

std::string_view SentenciaDeProveedor(const std::string& Proveedor) {
    for (const auto& p : kProveedores)
        if (SameText(Proveedor, p.Nombre) && p.Sql) return p.Sql;
    return {};
}

namespace {

// The fields of a statement's columns: the declared kinds, and names made
// unique as the client's field list would name them.
std::vector<TCampo> CamposDeSentencia(sqlite3_stmt* Stmt) {
    const int cols = sqlite3_column_count(Stmt);
    std::vector<TCampo> campos(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        auto decl = CampoDeclarado(sqlite3_column_decltype(Stmt, c));
        if (decl) campos[static_cast<size_t>(c)] = *decl;
        const char* nombre = sqlite3_column_name(Stmt, c);
        std::string unico = nombre ? nombre : "";
        // A dataset's fields need names of their own: a repeated column name
        // takes "_1", "_2", ... as the client's field list would name it.
        for (int n = 1;; ++n) {
            bool repetido = false;
            for (int k = 0; k < c && !repetido; ++k)
                repetido = SameText(campos[static_cast<size_t>(k)].Nombre, unico);
            if (!repetido) break;
            unico = std::string(nombre ? nombre : "") + "_" + std::to_string(n);
        }
        campos[static_cast<size_t>(c)].Nombre = std::move(unico);
    }
    return campos;
}

bool TodosDeclarados(const std::vector<TCampo>& Campos) {
    return std::all_of(Campos.begin(), Campos.end(), [](const TCampo& c) { return c.Declarado; });
}

TFieldDefs Definiciones(const std::vector<TCampo>& Campos) {
    TFieldDefs defs;
    for (const auto& c : Campos) defs.Add(c.Nombre, c.Tipo, c.Ancho);
    return defs;
}

}  // namespace

std::string PaqueteDeSentencia(sqlite3* db, sqlite3_stmt* Stmt, size_t MaxBytes, bool Directo) {
    const int cols = sqlite3_column_count(Stmt);
    std::vector<TCampo> campos = CamposDeSentencia(Stmt);
    if (Directo && TodosDeclarados(campos))
        return PaqueteDeFilasDeclaradas(db, Stmt, Definiciones(campos));
    // Rows are read first: columns without a declared type (expressions) take
    // the kind of their first value, texts the width of their longest value.
    struct TCelda {
        int Tipo;
        int64_t Entero;
        double Real;
        std::string Texto;
    };
    std::vector<std::vector<TCelda>> filas;
    // What the rows hold in memory, counted as they are read.
    size_t bytes = 0;
    for (;;) {
        const int rc = sqlite3_step(Stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) FallaSql(db, "");
        std::vector<TCelda> fila;
        fila.reserve(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            TCelda v{sqlite3_column_type(Stmt, c), 0, 0, {}};
            if (v.Tipo == SQLITE_INTEGER) v.Entero = sqlite3_column_int64(Stmt, c);
            else if (v.Tipo == SQLITE_FLOAT) v.Real = sqlite3_column_double(Stmt, c);
            else if (v.Tipo != SQLITE_NULL) v.Texto = BytesColumna(Stmt, c);
            bytes += sizeof(TCelda) + v.Texto.size();
            if (bytes > MaxBytes) throw EResultadoExcesivo(MaxBytes);
            fila.push_back(std::move(v));
        }
        bytes += sizeof(fila);
        filas.push_back(std::move(fila));
    }
    for (int c = 0; c < cols; ++c) {
        TCampo& campo = campos[static_cast<size_t>(c)];
        if (campo.Declarado) continue;
        int tipo = SQLITE_NULL;
        int ancho = 1;
        bool cabe32 = true;
        for (const auto& f : filas) {
            const TCelda& v = f[static_cast<size_t>(c)];
            if (tipo == SQLITE_NULL) tipo = v.Tipo;
            if (v.Tipo == SQLITE_TEXT || v.Tipo == SQLITE_BLOB)
                ancho = std::max(ancho, Length(v.Texto));
            if (v.Tipo == SQLITE_INTEGER && (v.Entero < INT32_MIN || v.Entero > INT32_MAX))
                cabe32 = false;
        }
        if (tipo == SQLITE_INTEGER) campo.Tipo = cabe32 ? ftInteger : ftLargeint;
        else if (tipo == SQLITE_FLOAT) campo.Tipo = ftFloat;
        else if (tipo == SQLITE_BLOB) campo.Tipo = ftBlob;
        else {
            campo.Tipo = ftString;
            campo.Ancho = ancho;
        }
    }

    const TFieldDefs defs = Definiciones(campos);
    TRecordStore store;
    store.Init(defs);
    store.Reserve(filas.size());
    std::vector<uint32_t> orden;
    orden.reserve(filas.size());
    for (const auto& f : filas) {
        const uint32_t row = store.AppendRow();
        for (int c = 0; c < cols; ++c) {
            const TCelda& v = f[static_cast<size_t>(c)];
            if (v.Tipo == SQLITE_NULL) continue;
            const TColumnKind kind = ColumnKindOf(campos[static_cast<size_t>(c)].Tipo);
            Variant valor;
            if (kind == TColumnKind::Int)
                valor = Variant(static_cast<long long>(v.Tipo == SQLITE_FLOAT ? std::llround(v.Real)
                                                                              : v.Entero));
            else if (kind == TColumnKind::Float)
                valor = Variant(v.Tipo == SQLITE_INTEGER ? static_cast<double>(v.Entero) : v.Real);
            else if (v.Tipo == SQLITE_INTEGER) valor = Variant(std::to_string(v.Entero));
            else if (v.Tipo == SQLITE_FLOAT) valor = Variant(TextoReal(v.Real));
            else valor = Variant(v.Texto);
            if (kind != TColumnKind::Str && v.Tipo != SQLITE_INTEGER && v.Tipo != SQLITE_FLOAT)
                throw Exception("El valor de la columna " + campos[static_cast<size_t>(c)].Nombre +
                                " no es numérico.");
            store.Set(row, c, valor);
        }
        orden.push_back(row);
    }
    return WriteDataPacket(defs, store, orden);
}

namespace {

// A statement is prepared anew at its first step when the schema changed
// after its fields were read for the packet: a statement of the cache, or a
// new one whose preparation still saw the schema from before another
// connection's change. The request then runs again, on the new columns.
template <class F>
std::string PaqueteDeColumnasVigentes(sqlite3_stmt* Stmt, F&& Paquete) {
    for (int vez = 0;; ++vez) {
        const int preparacion = Preparaciones(Stmt);
        std::string paquete = Paquete();
        if (vez > 0 || Preparaciones(Stmt) == preparacion) return paquete;
        sqlite3_reset(Stmt);  // the parameters stay bound
    }
}

// The packet of a statement of the cache, whose fields are the same at every
// request and are kept with it, with the writer of their packets.
std::string PaqueteGuardado(sqlite3* db, TSentenciaPrestada& s) {
    if (const TCamposGuardados* guardados = s.Campos())
        return PaqueteDeFilasDeclaradas(db, s.Handle(), guardados->Campos, s.Almacen(),
                                        &guardados->Escritor);
    const std::vector<TCampo> campos = CamposDeSentencia(s.Handle());
    if (!TodosDeclarados(campos)) return PaqueteDeSentencia(db, s.Handle(), SIZE_MAX, true);
    const TFieldDefs defs = Definiciones(campos);
    const TCamposGuardados* nuevos = s.GuardarCampos(defs);
    return PaqueteDeFilasDeclaradas(db, s.Handle(), defs, s.Almacen(),
                                    nuevos ? &nuevos->Escritor : nullptr);
}

}  // namespace

std::string EjecutarProveedor(sqlite3* db, std::string_view Sql, const TProviderRequest& Solicitud,
                              TCacheSentencias* Cache) {
    if (Cache) {
        TSentenciaPrestada s(*Cache, Sql);
        EnlazarSolicitud(db, s.Handle(), Solicitud);
        return PaqueteDeColumnasVigentes(s.Handle(), [&] { return PaqueteGuardado(db, s); });
    }
    TSentencia s(db, Sql);
    EnlazarSolicitud(db, s.Handle(), Solicitud);
    return PaqueteDeColumnasVigentes(
        s.Handle(), [&] { return PaqueteDeSentencia(db, s.Handle(), SIZE_MAX, true); });
}

namespace {

// A sort writes its rows to temporary files in runs and, to merge them, holds
// one row of every run in memory at once: its rows must stay small, whatever
// the limit of other values. A value of the system's sorted queries is a few
// kilobytes at most.
constexpr size_t kMaxValorOrden = 16 * 1024;
constexpr int kCacheOrden = -32768;  // KiB

// True when the statement sorts (ORDER BY, GROUP BY, DISTINCT and the like).
bool Ordena(sqlite3* db, const std::string& Sql) {
    TSentencia plan(db, "EXPLAIN " + Sql);
    while (plan.Paso())
        if (plan.Texto(1) == "SorterOpen") return true;
    return false;
}

}  // namespace

EResultadoExcesivo::EResultadoExcesivo(size_t MaxBytes)
    : Exception("el resultado de la consulta pasa de " + std::to_string(MaxBytes) +
                " bytes, el máximo que el servidor entrega."),
      FMaxBytes(MaxBytes) {}

size_t MaxValorTemporal() {
    return std::min<size_t>(AjustePositivo("QUILLON_SERVER_MAX_VALOR", 16u << 20), INT_MAX);
}
size_t MaxResultadoTemporal() { return AjustePositivo("QUILLON_SERVER_MAX_RESULTADO", 32u << 20); }
size_t MaxAlmacenTemporal() { return AjustePositivo("QUILLON_SERVER_MAX_TEMPORAL", 64u << 20); }
size_t SegundosTemporal() { return AjustePositivo("QUILLON_SERVER_SEGUNDOS", 5); }

std::string ProveedorTemporal(sqlite3* db, const TProviderRequest& Solicitud) {
    const std::string& sql = Solicitud.CommandText;
    if (Trim(sql).empty()) throw Exception("DtsPTemporal: no se recibió ninguna sentencia SQL.");
    if (!EsSelect(sql))
        throw Exception("DtsPTemporal: sólo se permiten consultas SELECT de lectura.");
    sqlite3_stmt* stmt = nullptr;
    const char* resto = nullptr;
    TControlLectura control = ControlLectura(db);
    sqlite3_set_authorizer(db, AutorizarLectura, &control);
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &resto);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        if (!control.Funcion.empty())
            throw Exception("DtsPTemporal: la función " + control.Funcion +
                            " no está permitida en las consultas.");
        if (control.Reservada)
            throw Exception("DtsPTemporal: la consulta lee datos reservados del servidor.");
        if (rc == SQLITE_AUTH)
            throw Exception("DtsPTemporal: sólo se permiten consultas SELECT de lectura.");
        throw Exception("DtsPTemporal: la sentencia SQL no es válida: " + msg);
    }
    struct TFinal {
        sqlite3_stmt* s;
        ~TFinal() { sqlite3_finalize(s); }
    } final{stmt};
    if (!stmt || !SoloBlancos(resto))
        throw Exception("DtsPTemporal: sólo se permite una sentencia por consulta.");
    if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0)
        throw Exception("DtsPTemporal: sólo se permiten consultas SELECT de lectura.");
    // No value that the statement makes, reads or is given may pass the
    // limit, so that one step of the engine cannot build hundreds of
    // megabytes. The values of one row live together: a wide row shares the
    // result's size. The connection's own limit comes back afterwards.
    const size_t maxResultado = MaxResultadoTemporal();
    const bool ordena = Ordena(db, sql);
    const size_t maxValor = std::max<size_t>(
        1, std::min({MaxValorTemporal(),
                     maxResultado / static_cast<size_t>(sqlite3_column_count(stmt)),
                     ordena ? kMaxValorOrden : SIZE_MAX}));
    struct TLimite {
        sqlite3* db;
        int Anterior;
        int CacheAnterior;
        ~TLimite() {
            sqlite3_limit(db, SQLITE_LIMIT_LENGTH, Anterior);
            if (CacheAnterior != 0)
                sqlite3_exec(db, ("PRAGMA cache_size = " + std::to_string(CacheAnterior)).c_str(),
                             nullptr, nullptr, nullptr);
        }
    } limite{db, sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(maxValor)), 0};
    if (ordena) {
        // The sort keeps kCacheOrden in memory before it writes a run to a
        // temporary file; fewer runs mean fewer rows held while they merge.
        TSentencia cache(db, "PRAGMA cache_size");
        if (cache.Paso()) limite.CacheAnterior = static_cast<int>(cache.Entero(0));
        EjecutarSql(db, ("PRAGMA cache_size = " + std::to_string(kCacheOrden)).c_str());
    }
    // The client's text may never end (a recursive WITH without a stop): the
    // statement gets a budget of work, counted in steps of the SQL engine,
    // and a time, for steps that take long one by one.
    const size_t segundos = SegundosTemporal();
    struct TPresupuesto {
        sqlite3* db;
        long Restante = kPasosTemporal / kPasosPorAviso;
        bool Agotado = false;
        ~TPresupuesto() {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            gTiempo = {};
        }
    } presupuesto{db};
    gTiempo = {std::chrono::steady_clock::now() +
                   std::chrono::seconds(std::min<size_t>(segundos, 1'000'000'000)),
               false};
    sqlite3_progress_handler(
        db, kPasosPorAviso,
        [](void* ctx) -> int {
            auto* p = static_cast<TPresupuesto*>(ctx);
            if (gTiempo.Paso()) return 1;
            if (--p->Restante > 0) return 0;
            p->Agotado = true;
            return 1;
        },
        &presupuesto);
    // What its sorts and temporary tables may write to temporary files.
    const size_t maxTemporal = MaxAlmacenTemporal();
    const TCupoTemporal cupo(maxTemporal);
    gRechazoFuncion.clear();
    try {
        EnlazarSolicitud(db, stmt, Solicitud);
        return PaqueteDeSentencia(db, stmt, maxResultado);
    } catch (const EResultadoExcesivo& e) {
        throw Exception("DtsPTemporal: " + e.Message());
    } catch (const Exception&) {
        if (gTiempo.Vencido)
            throw Exception("DtsPTemporal: la consulta pasa de " + std::to_string(segundos) +
                            (segundos == 1 ? " segundo" : " segundos") +
                            ", el tiempo que el servidor permite a una consulta.");
        if (presupuesto.Agotado)
            throw Exception(
                "DtsPTemporal: la consulta excede el trabajo que el servidor permite a una "
                "consulta.");
        if (cupo.Agotado())
            throw Exception(
                "DtsPTemporal: la consulta necesita más de " + std::to_string(maxTemporal) +
                " bytes de almacenamiento temporal, el máximo que el servidor permite.");
        if (!gRechazoFuncion.empty()) throw Exception("DtsPTemporal: " + gRechazoFuncion);
        if (sqlite3_errcode(db) == SQLITE_TOOBIG)
            throw Exception("DtsPTemporal: la consulta forma un valor de más de " +
                            std::to_string(maxValor) +
                            " bytes, el máximo que el servidor permite.");
        if (sqlite3_errcode(db) == SQLITE_NOMEM)
            throw Exception(
                "DtsPTemporal: la consulta necesita más memoria de la que el servidor le permite.");
        throw;
    }
}

}  // namespace servidor

#include "server/XTolvexDmr.h"

#include <sqlite3.h>

#include <iterator>

#include "rtl/DateTime.h"
#include "rtl/Text.h"
#include "server/Cancelacion.h"
#include "server/Proveedores.h"
#include "server/SentenciaSql.h"
#include "server/Usuarios.h"

namespace servidor {

// The deletions of the session's error-log and process-register rows.
const char* const SentenciasPermitidas[3] = {
    " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)"
    "    AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))"
    "    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ",
    " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)"
    "    AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))"
    "    AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) ",
    " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) "
    "AND"
    "        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
    "(:PST_COD_PROG)) ",
};

namespace {

constexpr int kElementosEjecutarSQL = 5;

// How each allowed statement runs on SQLite. The servers compare fixed-width
// texts without their trailing blanks; the register's deletion compares
// through UPPER, whose result carries no column collation, so it names the
// RTRIM collation. The parameters keep their order.
const char* const FormasSqlite[3] = {
    SentenciasPermitidas[0],
    SentenciasPermitidas[1],
    " DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) "
    "AND"
    "        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA) COLLATE RTRIM) AND"
    "        (UPPER (COD_PROG) = UPPER (:PST_COD_PROG) COLLATE RTRIM) ",
};

// The elements of an array after the first Skip ones, re-based at 0.
Variant Resto(const Variant& Arreglo, int Skip) {
    const int lo = Arreglo.ArrayLowBound();
    const int n = Arreglo.ArrayCount() - Skip;
    if (n <= 0) return Variant::CreateArray(0, -1);
    Variant r = Variant::CreateArray(0, n - 1);
    for (int i = 0; i < n; ++i) r[i] = Arreglo[lo + Skip + i];
    return r;
}

// [Primero, the elements of Datos...]
Variant Anteponer(const Variant& Primero, const Variant& Datos) {
    const int n = Datos.IsArray() ? Datos.ArrayCount() : 0;
    Variant r = Variant::CreateArray(0, n);
    r[0] = Primero;
    for (int i = 0; i < n; ++i) r[i + 1] = Datos[Datos.ArrayLowBound() + i];
    return r;
}

// The value of a parameter of a parameter block: ["<%PARAMETROS%>", "a;b",
// value a, value b, ""]. False when the data is no block or lacks the name.
bool ValorDeBloque(const Variant& Datos, const std::string& Nombre, Variant& Valor) {
    if (!Datos.IsArray() || Datos.ArrayCount() < 2) return false;
    const int lo = Datos.ArrayLowBound();
    if (!Datos[lo].IsStr() || Datos[lo].AsString() != "<%PARAMETROS%>") return false;
    const std::string nombres = VarToStr(Datos[lo + 1]);
    int indice = 0;
    size_t inicio = 0;
    for (;;) {
        const size_t fin = nombres.find(';', inicio);
        const std::string n =
            nombres.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio);
        if (SameText(Trim(n), Nombre)) {
            const int pos = lo + 2 + indice;
            if (pos > Datos.ArrayHighBound()) return false;
            Valor = Datos[pos];
            return true;
        }
        if (fin == std::string::npos) return false;
        inicio = fin + 1;
        ++indice;
    }
}

bool LeerEntero(const Variant& v, int32_t& n) {
    try {
        if (v.IsEmpty() || v.IsNull() || v.IsArray()) return false;
        n = v.AsInteger();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

Variant Texto(const std::string& s) { return Variant(s); }

}  // namespace

TXTolvexDmr::TXTolvexDmr(const std::string& RutaBaseDatos) : FBaseDatos(RutaBaseDatos) {
    RegisterMethod("Generic", 2, [this](std::vector<Variant>& a) {
        return Variant(static_cast<int32_t>(Generic(a[0], a[1])));
    });
    RegisterMethod("Procesar", 3, [this](std::vector<Variant>& a) {
        std::string error = VarToStr(a[2]);
        const int r = Procesar(a[0], a[1], error);
        a[2] = Texto(error);
        return Variant(static_cast<int32_t>(r));
    });
    RegisterMethod("ProgramLogin", 3, [this](std::vector<Variant>& a) {
        std::string error;
        const int r = ProgramLogin(a[0], a[1], error);
        a[2] = Texto(error);
        return Variant(static_cast<int32_t>(r));
    });
    RegisterMethod("Set_Appserver", 2, [this](std::vector<Variant>& a) {
        return Variant(static_cast<int32_t>(Set_Appserver(VarToStr(a[0]), VarToStr(a[1]))));
    });
    RegisterMethod("BuscarFechaServidor", 0, [this](std::vector<Variant>&) {
        return Variant::FromDate(BuscarFechaServidor());
    });
    RegisterMethod("EjecutarSQL", 3, [this](std::vector<Variant>& a) {
        std::string mensaje = VarToStr(a[2]);
        const int r = EjecutarSQL(a[0], a[1], mensaje);
        // The message is the caller's own until the server has something to say.
        if (r != 0) a[2] = Texto(mensaje);
        return Variant(static_cast<int32_t>(r));
    });
    RegisterMethod("DiviPol", 3, [this](std::vector<Variant>& a) {
        std::string mensaje = VarToStr(a[2]);
        const int r = DiviPol(a[0], a[1], mensaje);
        a[2] = Texto(mensaje);
        return Variant(static_cast<int32_t>(r));
    });
    for (const std::string& nombre : NombresProveedores()) {
        // A provider with a statement of its own is looked up here, once,
        // rather than by name at every request.
        if (const std::string_view sql = SentenciaDeProveedor(nombre); !sql.empty()) {
            RegisterProvider(nombre, [this, sql](const TProviderRequest& solicitud) {
                return EjecutarProveedor(BaseDatos(), sql, solicitud, &FSentencias);
            });
            continue;
        }
        RegisterProvider(nombre, [this, nombre](const TProviderRequest& solicitud) {
            return AtenderProveedor(BaseDatos(), nombre, solicitud, &FSentencias);
        });
    }
}

TXTolvexDmr::~TXTolvexDmr() = default;

int TXTolvexDmr::FuncionProcesar(const Variant& Datos, Variant& Salida, std::string& Error) {
    // Only a worker's own connection, after its login, may run the process.
    if (!FSesion.Autenticado) {
        Error = "Sesión no iniciada: el servidor exige ProgramLogin antes de Procesar.";
        Salida = Variant::CreateArray(0, -1);
        return 1;
    }
    return servidor::Procesar(BaseDatos(), FSesion, Datos, Salida, Error);
}

int TXTolvexDmr::Generic(Variant& In, Variant& Out) {
    if (!In.IsArray() || In.ArrayCount() == 0 || !In[In.ArrayLowBound()].IsStr()) {
        Out = Variant::ArrayOf({Texto("Solicitud remota sin nombre de función.")});
        return 1;
    }
    const std::string funcion = Trim(VarToStr(In[In.ArrayLowBound()]));
    const Variant datos = Resto(In, 1);
    try {
        if (SameText(funcion, "Procesar")) {
            Variant salida = Variant::CreateArray(0, -1);
            std::string error;
            const int r = FuncionProcesar(datos, salida, error);
            Out = Anteponer(Texto(error), salida);
            return r;
        }
        if (SameText(funcion, "&SolicitarCancelacion")) {
            Variant valor;
            int32_t sesion = 0;
            if (!ValorDeBloque(datos, "gInSesionID", valor) || !LeerEntero(valor, sesion)) {
                Out = Variant::ArrayOf(
                    {Texto("&SolicitarCancelacion: falta el número de sesión (gInSesionID).")});
                return 1;
            }
            SolicitarCancelacion(BaseDatos(), sesion);
            Out = Variant::ArrayOf({Texto("")});
            return 0;
        }
        if (SameText(funcion, "&CerrarProceso")) {
            int32_t sesion = 0;
            if (datos.ArrayCount() < 1 || !LeerEntero(datos[0], sesion)) {
                Out = Variant::ArrayOf({Texto("&CerrarProceso: falta el número de sesión.")});
                return 1;
            }
            CerrarProceso(BaseDatos(), sesion);
            Out = Variant::ArrayOf({Texto("")});
            return 0;
        }
        if (SameText(funcion, "&Ping")) {
            Out = Variant::ArrayOf({Texto("Servidor de aplicaciones XTolvex activo.")});
            return 0;
        }
    } catch (const Exception& e) {
        Out = Variant::ArrayOf({Texto(e.Message())});
        return 1;
    }
    Out = Variant::ArrayOf(
        {Texto("Función remota no soportada por el servidor: '" + funcion + "'.")});
    return 1;
}

int TXTolvexDmr::Procesar(Variant& In, Variant& Out, std::string& Error) {
    Error.clear();
    try {
        Variant salida = Variant::CreateArray(0, -1);
        const int r = FuncionProcesar(In, salida, Error);
        Out = salida;
        return r;
    } catch (const Exception& e) {
        Error = e.Message();
        return 1;
    }
}

int TXTolvexDmr::ProgramLogin(Variant& Login, Variant& Out, std::string& Error) {
    return IniciarSesion(BaseDatos(), FSesion, Login, Error);
}

int TXTolvexDmr::Set_Appserver(const std::string& Protocol, const std::string& ServerParameter) {
    FProtocolo = Protocol;
    FParametroServidor = ServerParameter;
    return 0;
}

TDateTime TXTolvexDmr::BuscarFechaServidor() { return Now(); }

int TXTolvexDmr::EjecutarSQL(Variant& Params, Variant& Out, std::string& Message) {
    if (!Params.IsArray() || Params.ArrayCount() != kElementosEjecutarSQL) {
        Message = "EjecutarSQL: se esperaban la sentencia y sus cuatro parámetros.";
        return 1;
    }
    const int lo = Params.ArrayLowBound();
    const std::string sql = Params[lo].IsStr() ? Params[lo].AsString() : std::string();
    const char* forma = nullptr;
    for (size_t i = 0; i < std::size(SentenciasPermitidas); ++i)
        if (sql == SentenciasPermitidas[i]) forma = FormasSqlite[i];
    if (!forma) {
        Message =
            "EjecutarSQL: sentencia no autorizada; el servidor sólo ejecuta las sentencias del "
            "sistema.";
        return 1;
    }
    try {
        TSentencia s(BaseDatos(), forma);
        for (int i = 1; i < kElementosEjecutarSQL; ++i)
            EnlazarVariant(BaseDatos(), s.Handle(), i, Params[lo + i]);
        s.Ejecutar();
    } catch (const Exception& e) {
        Message = "EjecutarSQL: " + e.Message();
        return 1;
    }
    // The client clears the session's error log as it starts each run.
    int32_t sesion = 0;
    if (sql == SentenciasPermitidas[0] && LeerEntero(Params[lo + 2], sesion))
        IniciarCorrida(BaseDatos(), sesion);
    return 0;
}

int TXTolvexDmr::DiviPol(Variant& Codes, Variant& Names, std::string& Message) {
    static const char* const kConsultas[4] = {
        "SELECT nom_pais FROM GN_PAISE WHERE cod_pais = ?1",
        "SELECT nom_mpio FROM GN_DIVIP WHERE cod_pais = ?1 AND cod_dpto = ?2 AND cod_mpio = 0"
        " AND cod_loca = 0",
        "SELECT nom_mpio FROM GN_DIVIP WHERE cod_pais = ?1 AND cod_dpto = ?2 AND cod_mpio = ?3"
        " AND cod_loca = 0",
        "SELECT nom_mpio FROM GN_DIVIP WHERE cod_pais = ?1 AND cod_dpto = ?2 AND cod_mpio = ?3"
        " AND cod_loca = ?4",
    };
    if (!Codes.IsArray() || Codes.ArrayCount() < 1 || Codes.ArrayCount() > 4) {
        Message = "DiviPol: se esperaban de uno a cuatro códigos de la división política.";
        return 1;
    }
    const int n = Codes.ArrayCount();
    std::vector<int32_t> codigos(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Variant& c = Codes[Codes.ArrayLowBound() + i];
        int32_t v = 0;
        if (!c.IsNull() && !LeerEntero(c, v)) {
            Message = "DiviPol: el código " + std::to_string(i + 1) + " no es un número.";
            return 1;
        }
        codigos[static_cast<size_t>(i)] = v;
    }
    try {
        Variant nombres = Variant::CreateArray(0, n - 1);
        for (int nivel = 0; nivel < n; ++nivel) {
            // As the client's own lookups have it: a code of 0 names no place,
            // and a locality code of 0 means there is no locality.
            if (codigos[static_cast<size_t>(nivel)] <= 0) {
                nombres[nivel] = Texto(nivel == 3 && codigos[3] == 0 ? "" : "NO EXISTE");
                continue;
            }
            TSentencia s(BaseDatos(), kConsultas[nivel]);
            for (int k = 0; k <= nivel; ++k)
                s.Bind(k + 1, static_cast<int64_t>(codigos[static_cast<size_t>(k)]));
            nombres[nivel] = Texto(s.Paso() ? Trim(s.Texto(0)) : std::string("NO EXISTE"));
        }
        Names = nombres;
    } catch (const Exception& e) {
        Message = "DiviPol: " + e.Message();
        return 1;
    }
    return 0;
}

}  // namespace servidor

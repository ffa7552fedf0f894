#include "server/Esquema.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "rtl/Exceptions.h"
#include "rtl/Settings.h"
#include "server/SentenciaSql.h"
#include "server/Usuarios.h"

namespace servidor {

namespace {

// One savepoint around the whole schema: one commit instead of one per table,
// and it nests inside a caller's transaction.
constexpr const char* kEsquema = R"SQL(
SAVEPOINT CREAR_ESQUEMA;
CREATE TABLE IF NOT EXISTS NM_NCMOV (
    RMT_NCMO INTEGER PRIMARY KEY,
    COD_EMPR SMALLINT NOT NULL,
    TIP_CONT CHAR(1),
    OBS_ERVA CHAR(250),
    NRO_DOCU CHAR(20),
    FEC_PROC DATETIME,
    COD_CUEN CHAR(30),
    COD_TREL CHAR(30),
    CCO_RELA CHAR(30),
    NAT_TRAN CHAR(1),
    VAL_TRAN FLOAT,
    COD_CONT VARCHAR(10),
    SUB_CUE1 VARCHAR(30),
    SUB_CUE2 VARCHAR(30),
    SUB_CUE3 VARCHAR(30),
    SUB_CUE4 VARCHAR(30),
    SUB_CUE5 VARCHAR(30)
);
CREATE INDEX IF NOT EXISTS NM_NCMOV_FEC_PROC ON NM_NCMOV (FEC_PROC);

-- Looked up by its key for each entry: the rows are stored in key order.
CREATE TABLE IF NOT EXISTS BI_EMPLE (
    COD_EMPR SMALLINT NOT NULL,
    COD_EMPL FLOAT NOT NULL,
    NOM_EMPL VARCHAR(40),
    APE_EMPL VARCHAR(40),
    PRIMARY KEY (COD_EMPR, COD_EMPL)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS GN_EMPRE (
    COD_EMPR SMALLINT NOT NULL PRIMARY KEY,
    NOM_EMPR VARCHAR(100),
    NIT_EMPR VARCHAR(20),
    PAI_EMPR SMALLINT,
    BMP_REPO BLOB
);

CREATE TABLE IF NOT EXISTS GN_LOGPR (
    COD_EMPR SMALLINT NOT NULL,
    RMT_LOGP INTEGER NOT NULL,
    COD_USUA CHAR(8) NOT NULL,
    COD_PROG CHAR(8) NOT NULL,
    FEC_PROC DATETIME,
    ACT_USUA VARCHAR(8),
    ACT_HORA DATETIME,
    ACT_ESTA CHAR(1),
    PRIMARY KEY (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG)
);

CREATE TABLE IF NOT EXISTS GN_DLOGE (
    RMT_ERRO INTEGER PRIMARY KEY AUTOINCREMENT,
    ACT_USUA VARCHAR(8) NOT NULL,
    ACT_HORA DATETIME NOT NULL,
    ACT_ESTA CHAR(1) NOT NULL,
    COD_EMPR SMALLINT NOT NULL,
    RMT_LOGP INTEGER NOT NULL,
    COD_USUA CHAR(8) NOT NULL,
    COD_PROG CHAR(8) NOT NULL,
    FEC_PROC DATETIME NOT NULL,
    RMT_THRD INTEGER NOT NULL,
    TXT_ERRO TEXT
);
CREATE INDEX IF NOT EXISTS GN_DLOGE_SESION ON GN_DLOGE (COD_EMPR, RMT_LOGP);
-- The error number is the database's: a row written with RMT_ERRO 0 (as the
-- log writer does on Oracle, whose trigger numbers it) is written again
-- without it, so that it gets the next number.
CREATE TRIGGER IF NOT EXISTS GN_DLOGE_NUMERAR BEFORE INSERT ON GN_DLOGE
WHEN NEW.RMT_ERRO = 0
BEGIN
    INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,
                          FEC_PROC, RMT_THRD, TXT_ERRO)
    VALUES (NEW.ACT_USUA, NEW.ACT_HORA, NEW.ACT_ESTA, NEW.COD_EMPR, NEW.RMT_LOGP, NEW.COD_USUA,
            NEW.COD_PROG, NEW.FEC_PROC, NEW.RMT_THRD, NEW.TXT_ERRO);
    SELECT RAISE(IGNORE);
END;

-- The general library's tables: programs, flag log and table counters.
-- Fixed-width texts compare without their trailing blanks, as on the servers.
CREATE TABLE IF NOT EXISTS GN_PROGR (
    COD_PROG CHAR(8) COLLATE RTRIM NOT NULL PRIMARY KEY,
    NOM_PROG VARCHAR(60)
);

CREATE TABLE IF NOT EXISTS GN_DLOGF (
    ACT_USUA VARCHAR(8),
    ACT_HORA DATETIME,
    ACT_ESTA CHAR(1) COLLATE RTRIM,
    COD_EMPR SMALLINT NOT NULL,
    RMT_LOGP INTEGER,
    COD_USUA CHAR(8) COLLATE RTRIM,
    COD_PROG CHAR(8) COLLATE RTRIM,
    FEC_PROC DATETIME,
    RMT_FLAG INTEGER NOT NULL,
    TXT_FLAG VARCHAR(255),
    PRIMARY KEY (COD_EMPR, RMT_FLAG)
);

CREATE TABLE IF NOT EXISTS GN_CORMT (
    COD_EMPR SMALLINT NOT NULL,
    NOM_TABL VARCHAR(30) NOT NULL,
    RMT_MAXI INTEGER,
    PRIMARY KEY (COD_EMPR, NOM_TABL)
);

CREATE TABLE IF NOT EXISTS GN_RGPRO (
    COD_EMPR SMALLINT NOT NULL,
    RMT_IPRO INTEGER NOT NULL,
    COD_USUA CHAR(8) NOT NULL,
    COD_PROG CHAR(8) NOT NULL,
    COD_EMPL FLOAT,
    NOM_EMPL VARCHAR(80),
    NUM_RGPR INTEGER,
    NRO_REGI INTEGER,
    DES_RGPR VARCHAR(100),
    ACT_HORA DATETIME,
    PRIMARY KEY (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG)
);

CREATE TABLE IF NOT EXISTS GN_PAISE (
    cod_pais SMALLINT NOT NULL PRIMARY KEY,
    nom_pais VARCHAR(40),
    abr_pais VARCHAR(8),
    ind_pais INTEGER,
    cod_mone SMALLINT,
    act_usua VARCHAR(8),
    act_hora DATETIME,
    act_esta VARCHAR(1)
);

CREATE TABLE IF NOT EXISTS GN_DIVIP (
    cod_pais SMALLINT NOT NULL,
    cod_dpto SMALLINT NOT NULL,
    cod_mpio SMALLINT NOT NULL,
    cod_loca SMALLINT NOT NULL,
    nom_mpio VARCHAR(30),
    PRIMARY KEY (cod_pais, cod_dpto, cod_mpio, cod_loca)
);

CREATE TABLE IF NOT EXISTS GN_USUAR (
    COD_USUA VARCHAR(8) NOT NULL PRIMARY KEY,
    NOM_USUA VARCHAR(60),
    CLA_USUA TEXT NOT NULL,
    TIP_USUA VARCHAR(10)
);
RELEASE CREAR_ESQUEMA;
)SQL";

struct TEmpresaDemo {
    int16_t Codigo;
    const char* Nombre;
    const char* Nit;
};

constexpr std::array<TEmpresaDemo, 5> kEmpresas{{
    {EmpresaDemoFormatoA, "Industrias Andinas del Café S.A.S.", "900123456-7"},
    {EmpresaDemoFormatoB, "Compañía Nacional de Tejidos S.A.", "860001234-5"},
    {EmpresaDemoFormatoB2, "Distribuidora Ñandú Ltda.", "830045678-1"},
    {EmpresaDemoFormatoB3, "Servicios Logísticos del Pacífico S.A.S.", "805012345-9"},
    {EmpresaDemoSinFormato, "Fundación Educativa Montaña Azul", "811098765-3"},
}};

constexpr std::array<const char*, 25> kNombres{
    "José",  "María",   "Ángela",  "Andrés", "Lucía",  "Sebastián", "Inés",   "Óscar",  "Mónica",
    "Raúl",  "Beatriz", "Joaquín", "Sofía",  "Martín", "Verónica",  "Héctor", "Camila", "Iván",
    "Paula", "Germán",  "Natalia", "Julián", "Rocío",  "Tomás",     "Elena"};
constexpr std::array<const char*, 25> kApellidos{
    "Martínez Peña",   "Gómez Muñoz",     "Rodríguez Ávila",    "López Núñez",
    "Hernández Ortiz", "Díaz Córdoba",    "Pérez Íñiguez",      "Sánchez Gutiérrez",
    "Ramírez Beltrán", "Torres Cañas",    "Vargas Jiménez",     "Castaño Álvarez",
    "Rojas Méndez",    "Moreno Suárez",   "Jaramillo Quiñones", "Ospina Sáenz",
    "Restrepo Ibáñez", "Cárdenas León",   "Giraldo Peñaloza",   "Zuluaga Ríos",
    "Montoya Durán",   "Velásquez Marín", "Agudelo Nariño",     "Londoño Échever",
    "Salazar Patiño"};

constexpr std::array<const char*, 3> kCentrosCosto{"1001", "1002", "2001"};
constexpr const char* kNitSalud = "800251440";
constexpr const char* kNitPension = "800229739";
constexpr const char* kNitCaja = "890900841";

// One entry of NM_NCMOV; empty optional texts are stored as Null.
struct TMovimiento {
    const char* TipCont;
    const char* ObsErva;
    std::string NroDocu;
    std::string CodCuen;  // empty: no account
    std::string CodTrel;  // empty: Null
    std::string CcoRela;  // empty: Null
    const char* NatTran;
    double Valor;
};

class TInsertadorMovimientos {
public:
    explicit TInsertadorMovimientos(sqlite3* db)
        : FIns(
              db,
              "INSERT INTO NM_NCMOV (COD_EMPR, TIP_CONT, OBS_ERVA, NRO_DOCU, FEC_PROC, COD_CUEN,"
              " COD_TREL, CCO_RELA, NAT_TRAN, VAL_TRAN, COD_CONT, SUB_CUE1, SUB_CUE2, SUB_CUE3,"
              " SUB_CUE4, SUB_CUE5) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
              " ?14, ?15, ?16)") {}

    void Insertar(int16_t Empresa, TDateTime Fecha, const TMovimiento& m) {
        FIns.Bind(1, static_cast<int64_t>(Empresa));
        FIns.Bind(2, std::string_view(m.TipCont));
        FIns.Bind(3, std::string_view(m.ObsErva));
        if (m.NroDocu.empty()) FIns.BindNull(4);
        else FIns.Bind(4, m.NroDocu);
        FIns.Bind(5, static_cast<double>(Fecha));
        if (m.CodCuen.empty()) FIns.BindNull(6);
        else FIns.Bind(6, m.CodCuen);
        if (m.CodTrel.empty()) FIns.BindNull(7);
        else FIns.Bind(7, m.CodTrel);
        if (m.CcoRela.empty()) FIns.BindNull(8);
        else FIns.Bind(8, m.CcoRela);
        FIns.Bind(9, std::string_view(m.NatTran));
        FIns.Bind(10, m.Valor);
        FIns.Bind(11, std::string_view(std::string_view(m.TipCont) == "N"   ? "NOM"
                                       : std::string_view(m.TipCont) == "P" ? "PRO"
                                                                            : "APO"));
        // The account's levels: class, group, account, sub-account, auxiliary.
        static constexpr int kLargos[5] = {1, 2, 4, 6, 8};
        for (int i = 0; i < 5; ++i) {
            if (m.CodCuen.size() >= static_cast<size_t>(kLargos[i])) {
                FIns.Bind(12 + i, std::string_view(m.CodCuen).substr(0, kLargos[i]));
            } else {
                FIns.BindNull(12 + i);
            }
        }
        FIns.Ejecutar();
    }

private:
    TSentencia FIns;
};

double Pesos(int64_t centavos) { return static_cast<double>(centavos) / 100.0; }

int64_t Porcentaje(int64_t centavos, int64_t milesimas) {
    // Rounded to whole pesos, as payroll contributions are.
    return (centavos * milesimas / 1000 + 50) / 100 * 100;
}

// The entries of one employee for one voucher date; debits and credits balance
// within each voucher type.
void MovimientosEmpleado(int16_t Empresa, TDateTime Fecha, int Indice, double CodEmpl,
                         TInsertadorMovimientos& Ins, bool SinCuenta) {
    const std::string doc = std::to_string(static_cast<int64_t>(CodEmpl));
    const std::string cc = (Indice % 7 == 6) ? std::string() : kCentrosCosto[Indice % 3];
    const int64_t sueldo = 130000000 + Indice * 1234567;  // centavos
    const int64_t auxilio = (sueldo <= 260000000) ? 16200000 : 0;
    const int64_t salud = Porcentaje(sueldo, 40);
    const int64_t pension = Porcentaje(sueldo, 40);
    const int64_t neto = sueldo + auxilio - salud - pension;
    const int64_t cesantias = Porcentaje(sueldo + auxilio, 83);
    const int64_t saludEmp = Porcentaje(sueldo, 85);
    const int64_t caja = Porcentaje(sueldo, 40);

    auto add = [&](const char* tipo, const char* obs, std::string cuenta, std::string tercero,
                   const char* nat, int64_t valor) {
        Ins.Insertar(Empresa, Fecha,
                     TMovimiento{tipo, obs, doc, std::move(cuenta), std::move(tercero), cc, nat,
                                 Pesos(valor)});
    };
    const char* nom = "NÓMINA MENSUAL";
    add("N", nom, SinCuenta ? std::string() : "51050601", doc, "D", sueldo);
    if (auxilio > 0) {
        // Some transport aids carry no third party.
        add("N", nom, "51052701", Indice % 9 == 4 ? std::string() : doc, "D", auxilio);
    }
    add("N", nom, "23700501", kNitSalud, "C", salud);
    add("N", nom, "23803001", kNitPension, "C", pension);
    add("N", nom, "25050501", doc, "C", neto);
    if (Indice % 10 == 3) {
        // A reversed deduction: negative values on both sides.
        add("N", nom, "51050601", doc, "D", -5000000);
        add("N", nom, "25050501", doc, "C", -5000000);
    }
    const char* pro = "PROVISIÓN PRESTACIONES SOCIALES";
    add("P", pro, "51053001", doc, "D", cesantias);
    add("P", pro, "26100501", doc, "C", cesantias);
    const char* apo = "APORTES SEGURIDAD SOCIAL";
    add("A", apo, "51056901", kNitSalud, "D", saludEmp);
    add("A", apo, "23700501", kNitSalud, "C", saludEmp);
    const char* par = "APORTES PARAFISCALES";
    add("S", par, "51057201", kNitCaja, "D", caja);
    add("S", par, "23701001", kNitCaja, "C", caja);
}

double CodigoEmpleado(int16_t Empresa, int Indice) {
    // Document numbers of the demo staff: distinct per company.
    return 1000000.0 * (static_cast<int>(Empresa) % 1000 + 10) + 1001 + Indice * 37;
}

void CargarPaises(sqlite3* db) {
    TSentencia pais(
        db,
        "INSERT INTO GN_PAISE (cod_pais, nom_pais, abr_pais, ind_pais, cod_mone, act_usua,"
        " act_hora, act_esta) VALUES (?1, ?2, ?3, ?4, ?5, 'ADMIN', ?6, 'A')");
    struct P {
        int cod;
        const char* nom;
        const char* abr;
        int ind;
        int mone;
    };
    const P paises[] = {{0, "NO DEFINIDO", "ND", 0, 0},  {57, "COLOMBIA", "COL", 57, 1},
                        {58, "VENEZUELA", "VEN", 58, 2}, {51, "PERÚ", "PER", 51, 3},
                        {593, "ECUADOR", "ECU", 593, 4}, {34, "ESPAÑA", "ESP", 34, 5}};
    const double hora = EncodeDate(2026, 1, 2);
    for (const P& p : paises) {
        pais.Bind(1, static_cast<int64_t>(p.cod))
            .Bind(2, std::string_view(p.nom))
            .Bind(3, std::string_view(p.abr))
            .Bind(4, static_cast<int64_t>(p.ind))
            .Bind(5, static_cast<int64_t>(p.mone))
            .Bind(6, hora);
        pais.Ejecutar();
    }
    TSentencia divip(db,
                     "INSERT INTO GN_DIVIP (cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio)"
                     " VALUES (?1, ?2, ?3, ?4, ?5)");
    struct D {
        int pais, dpto, mpio, loca;
        const char* nom;
    };
    const D lugares[] = {
        {57, 0, 0, 0, "SIN DEPARTAMENTO"}, {57, 5, 0, 0, "ANTIOQUIA"},
        {57, 5, 1, 0, "MEDELLÍN"},         {57, 5, 88, 0, "BELLO"},
        {57, 5, 266, 0, "ENVIGADO"},       {57, 5, 1, 1, "POPULAR"},
        {57, 5, 1, 14, "EL POBLADO"},      {57, 11, 0, 0, "BOGOTÁ D.C."},
        {57, 11, 1, 0, "BOGOTÁ D.C."},     {57, 11, 1, 1, "USAQUÉN"},
        {57, 11, 1, 2, "CHAPINERO"},       {57, 11, 1, 11, "SUBA"},
        {57, 76, 0, 0, "VALLE DEL CAUCA"}, {57, 76, 1, 0, "CALI"},
        {57, 76, 520, 0, "PALMIRA"},       {57, 76, 1, 2, "SAN ANTONIO"},
        {57, 8, 0, 0, "ATLÁNTICO"},        {57, 8, 1, 0, "BARRANQUILLA"},
        {57, 52, 0, 0, "NARIÑO"},          {57, 52, 1, 0, "PASTO"},
        {57, 52, 356, 0, "IPIALES"},       {58, 1, 0, 0, "DISTRITO CAPITAL"},
        {58, 1, 1, 0, "CARACAS"},          {593, 17, 0, 0, "PICHINCHA"},
        {593, 17, 1, 0, "QUITO"},
    };
    for (const D& d : lugares) {
        divip.Bind(1, static_cast<int64_t>(d.pais))
            .Bind(2, static_cast<int64_t>(d.dpto))
            .Bind(3, static_cast<int64_t>(d.mpio))
            .Bind(4, static_cast<int64_t>(d.loca))
            .Bind(5, std::string_view(d.nom));
        divip.Ejecutar();
    }
}

constexpr int kEmpleadosPorEmpresa = 25;

}  // namespace

void CrearEsquema(sqlite3* db) {
    try {
        EjecutarSql(db, kEsquema);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO CREAR_ESQUEMA; RELEASE CREAR_ESQUEMA", nullptr, nullptr,
                     nullptr);
        throw;
    }
}

int AnchoDeclarado(const std::string& decl) {
    auto open = decl.find('(');
    if (open == std::string::npos) return 0;
    int n = 0;
    for (size_t i = open + 1; i < decl.size() && decl[i] >= '0' && decl[i] <= '9' && n < 1000000;
         ++i)
        n = n * 10 + (decl[i] - '0');
    return n;
}

int AnchoColumna(sqlite3* db, const char* Tabla, const char* Columna) {
    TSentencia s(db, "SELECT type FROM pragma_table_info(?1) WHERE UPPER(name) = UPPER(?2)");
    s.Bind(1, std::string_view(Tabla)).Bind(2, std::string_view(Columna));
    return s.Paso() ? AnchoDeclarado(std::string(s.Texto(0))) : 0;
}

std::string ClaveDemo() { return ReadSetting("QUILLON_DEMO_PASSWORD").value_or("quillon"); }

void CrearUsuario(sqlite3* db, const std::string& Usuario, const std::string& Nombre,
                  const std::string& Clave, const std::string& Tipo) {
    const std::string hash = HashClave(Clave);
    TSentencia ins(db,
                   "INSERT OR REPLACE INTO GN_USUAR (COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA)"
                   " VALUES (?1, ?2, ?3, ?4)");
    ins.Bind(1, Usuario).Bind(2, Nombre).Bind(3, hash).Bind(4, Tipo);
    ins.Ejecutar();
}

void CargarDatosDemo(sqlite3* db) {
    {
        // A database made before the programs' master had them gets them too.
        TTransaccion trx(db);
        TSentencia prog(db, "INSERT OR IGNORE INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES (?1, ?2)");
        for (const auto& [codigo, nombre] :
             {std::pair{"NOMINA", "Nómina"}, std::pair{"XTOLVEX", "Interfaz contable"}}) {
            prog.Bind(1, std::string_view(codigo)).Bind(2, std::string_view(nombre));
            prog.Ejecutar();
        }
        trx.Confirmar();
    }
    TTransaccion trx(db);
    {
        // Several connections may open a new database at once: the first one loads.
        TSentencia hay(db, "SELECT COUNT(*) FROM GN_EMPRE");
        if (hay.Paso() && hay.Entero(0) > 0) return;
    }

    TSentencia empre(db,
                     "INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO)"
                     " VALUES (?1, ?2, ?3, 57, NULL)");
    TSentencia emple(db,
                     "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL)"
                     " VALUES (?1, ?2, ?3, ?4)");
    TInsertadorMovimientos movs(db);

    for (size_t k = 0; k < kEmpresas.size(); ++k) {
        const TEmpresaDemo& e = kEmpresas[k];
        empre.Bind(1, static_cast<int64_t>(e.Codigo))
            .Bind(2, std::string_view(e.Nombre))
            .Bind(3, std::string_view(e.Nit));
        empre.Ejecutar();
        for (int i = 0; i < kEmpleadosPorEmpresa; ++i) {
            emple.Bind(1, static_cast<int64_t>(e.Codigo))
                .Bind(2, CodigoEmpleado(e.Codigo, i))
                .Bind(3, std::string_view(kNombres[(i + k) % kNombres.size()]))
                .Bind(4, std::string_view(kApellidos[(i * 7 + k) % kApellidos.size()]));
            emple.Ejecutar();
        }
        // The voucher query reads a date across companies, so each company has
        // its own month-end dates: the last day of the month minus its position.
        for (uint16_t mes = 1; mes <= 3; ++mes) {
            const auto dia = static_cast<uint16_t>(DaysInAMonth(2026, mes) - k);
            const TDateTime fecha = EncodeDate(2026, mes, dia);
            for (int i = 0; i < kEmpleadosPorEmpresa; ++i) {
                // One entry without account on the first voucher of the third company.
                const bool sinCuenta = (k == 2 && mes == 1 && i == 5);
                MovimientosEmpleado(e.Codigo, fecha, i, CodigoEmpleado(e.Codigo, i), movs,
                                    sinCuenta);
            }
        }
    }
    CargarPaises(db);
    const std::string clave = ClaveDemo();
    CrearUsuario(db, "ADMIN", "Administrador del sistema", clave, "A");
    CrearUsuario(db, "NOMINA", "Analista de Nómina", clave, "U");
    trx.Confirmar();
}

int InsertarMovimientosSinteticos(sqlite3* db, int16_t Empresa, TDateTime Fecha, int Cantidad) {
    if (Cantidad <= 0) return 0;
    static constexpr const char* kTipos[4] = {"N", "P", "A", "S"};
    static constexpr const char* kObs[4] = {"NÓMINA MENSUAL", "PROVISIÓN PRESTACIONES SOCIALES",
                                            "APORTES SEGURIDAD SOCIAL", "APORTES PARAFISCALES"};
    static constexpr const char* kDebitos[4] = {"51050601", "51053001", "51056901", "51057201"};
    static constexpr const char* kCreditos[4] = {"25050501", "26100501", "23700501", "23701001"};
    TTransaccion trx(db);
    TInsertadorMovimientos movs(db);
    for (int i = 0; i < Cantidad; ++i) {
        // Pairs: a debit and the credit that balances it.
        const int par = i / 2;
        const int tipo = par % 4;
        const bool debito = (i % 2) == 0;
        const int emp = par % 50;
        const std::string doc = std::to_string(static_cast<int64_t>(CodigoEmpleado(Empresa, emp)));
        const int64_t centavos = 5000000 + static_cast<int64_t>(par % 997) * 12345 + (par % 3) * 50;
        movs.Insertar(
            Empresa, Fecha,
            TMovimiento{kTipos[tipo], kObs[tipo], doc, debito ? kDebitos[tipo] : kCreditos[tipo],
                        doc, (par % 11 == 10) ? std::string() : kCentrosCosto[par % 3],
                        debito ? "D" : "C", Pesos(centavos)});
    }
    trx.Confirmar();
    return Cantidad;
}

}  // namespace servidor

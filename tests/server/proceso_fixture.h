#pragma once
// A fresh server database with the schema and no data, the entries a test
// puts into it, and the requests that a worker sends to "Procesar".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "server/Esquema.h"
#include "server/ProcesoContable.h"
#include "server/SentenciaSql.h"
#include "support/TempHome.h"
#include "variant/Variant.h"

namespace procesotest {

struct TMov {
    int16_t Empresa;
    std::optional<std::string> TipCont, NroDocu, CodCuen, CodTrel, CcoRela, NatTran;
    std::optional<double> ValTran;
};

// The nine run parameters and the worker's tags, as the framework sends them.
struct TSolicitud {
    int32_t TotalReg = 0;
    std::string Usuar = "NOMINA";
    std::string NombProg = "XTolvex";
    int32_t Format = 3, ForAno = 4, ForMes = 1, ForDia = 1;
    std::string Separa = "/";
    double Fecha = 0;
    int ThreadId = 1;
    int32_t SessionId = 77;
    std::optional<std::pair<int64_t, int64_t>> Rango;  // absent: no range tags
    bool Debug = false;
    int ProgressBuffer = 1;
    std::string XmlDada;  // the records the worker sends; empty: none

    Variant Construir() const {
        std::vector<Variant> v = {
            Variant("<%PARAMETROS%>"),
            Variant("TotalReg;Usuar;NombProg;Format;ForAno;ForMes;ForDia;Separa;gDtFecha"),
            Variant(TotalReg),
            Variant(Usuar),
            Variant(NombProg),
            Variant(Format),
            Variant(ForAno),
            Variant(ForMes),
            Variant(ForDia),
            Variant(Separa),
            Variant(Fecha),
            Variant()};
        v.emplace_back("<%__THREADID%>" + std::to_string(ThreadId));
        v.emplace_back("<%__SESSIONID%>" + std::to_string(SessionId));
        if (Rango) {
            v.emplace_back("<%__IDXMINIMO%>" + std::to_string(Rango->first));
            v.emplace_back("<%__IDXMAXIMO%>" + std::to_string(Rango->second));
        }
        v.emplace_back(std::string("<%__DEBUGMODE%>") + (Debug ? "1" : "0"));
        v.emplace_back(std::string("<%__SQL%>SELECT ..."));
        v.emplace_back(std::string("<%__TRX%>0"));
        v.emplace_back("<%__PROGRESSBUFFER%>" + std::to_string(ProgressBuffer));
        v.emplace_back(std::string("<%__LOGCACHE%>0"));
        v.emplace_back("<%__XMLDADA%>" + XmlDada);
        return Variant::ArrayOf(std::move(v));
    }
};

// The result data split: element 0 and the tags' values.
struct TResultado {
    int Codigo = 0;
    std::string Error;
    std::string Texto;
    std::optional<std::string> RegProc, Cancelado, XmlErrores, TextoLog;
    int Elementos = 0;
};

inline std::optional<std::string> Tag(const Variant& Out, const std::string& tag) {
    for (int i = Out.ArrayLowBound(); i <= Out.ArrayHighBound(); ++i) {
        if (!Out[i].IsStr()) continue;
        const std::string t = Out[i].AsString();
        if (t.rfind(tag, 0) == 0) return t.substr(tag.size());
    }
    return std::nullopt;
}

class BaseProceso : public ::testing::Test {
protected:
    void SetUp() override {
        Ruta = Home.Path() + "/servidor.db";
        Db = Abrir();
        servidor::CrearEsquema(Db);
        Sesion.Usuario = "NOMINA";
        Sesion.Empresa = 220;
        Sesion.Programa = "XTolvex";
        Sesion.Autenticado = true;
    }
    void TearDown() override { sqlite3_close(Db); }

    sqlite3* Abrir() {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(Ruta.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 30000);
        servidor::EjecutarSql(db, "PRAGMA journal_mode = WAL");
        return db;
    }

    void Insertar(double Fecha, const std::vector<TMov>& Movs) {
        servidor::TSentencia s(
            Db,
            "INSERT INTO NM_NCMOV (COD_EMPR, TIP_CONT, OBS_ERVA, NRO_DOCU, FEC_PROC,"
            " COD_CUEN, COD_TREL, CCO_RELA, NAT_TRAN, VAL_TRAN)"
            " VALUES (?1, ?2, 'x', ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        for (const TMov& m : Movs) {
            s.Bind(1, static_cast<int64_t>(m.Empresa));
            auto texto = [&](int i, const std::optional<std::string>& v) {
                if (v) s.Bind(i, *v);
                else s.BindNull(i);
            };
            texto(2, m.TipCont);
            texto(3, m.NroDocu);
            s.Bind(4, Fecha);
            texto(5, m.CodCuen);
            texto(6, m.CodTrel);
            texto(7, m.CcoRela);
            texto(8, m.NatTran);
            if (m.ValTran) s.Bind(9, *m.ValTran);
            else s.BindNull(9);
            s.Ejecutar();
        }
    }

    int64_t Contar(const char* Sql) {
        servidor::TSentencia s(Db, Sql);
        return s.Paso() ? s.Entero(0) : -1;
    }

    TResultado Correr(const TSolicitud& Sol) { return Correr(Sol.Construir()); }

    TResultado Correr(const Variant& In) {
        TResultado r;
        Variant out;
        r.Codigo = servidor::Procesar(Db, Sesion, In, out, r.Error);
        if (!out.IsArray()) return r;
        r.Elementos = out.ArrayCount();
        if (r.Elementos > 0 && out[0].IsStr()) r.Texto = out[0].AsString();
        r.RegProc = Tag(out, "<%REGPROC%>");
        r.Cancelado = Tag(out, "<%CANCELADO%>");
        r.XmlErrores = Tag(out, "<%XMLERRORS%>");
        r.TextoLog = Tag(out, "<%TEXTOLOG%>");
        return r;
    }

    testsupport::TempHome Home;
    std::string Ruta;
    sqlite3* Db = nullptr;
    servidor::TSesionServidor Sesion;
};

}  // namespace procesotest

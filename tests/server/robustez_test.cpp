// Bad requests to the server: each is answered with a result code and a
// Spanish text, never a crash, and refused statements change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "data/DBClient.h"
#include "proceso_fixture.h"
#include "servidor_comun.h"

namespace {

using procesotest::TResultado;
using procesotest::TSolicitud;

constexpr double kFechaRobustez = 43669;  // 23/07/2019

class ProcesarRobusto : public procesotest::BaseProceso {
protected:
    void SetUp() override {
        BaseProceso::SetUp();
        FSettings = SetFormatSettings(TFormatSettings::Invariant());
        Insertar(kFechaRobustez,
                 {{220, "N", "801", "510", "900", std::nullopt, "D", 250.5},
                  {220, "P", std::nullopt, "2610", std::nullopt, "1001", "C", -1234.56}});
    }
    void TearDown() override {
        SetFormatSettings(FSettings);
        BaseProceso::TearDown();
    }
    static Variant Cambiar(int Indice, const Variant& Valor) {
        TSolicitud s;
        s.Fecha = kFechaRobustez;
        s.TotalReg = 2;
        Variant v = s.Construir();
        v[Indice] = Valor;
        return v;
    }

private:
    TFormatSettings FSettings;
};

TEST_F(ProcesarRobusto, FloatsNoIntegerHoldsAreRefused) {
    // Index 2 is TotalReg; floats far outside the integers once made the
    // conversion itself undefined.
    const double casos[] = {1e300, -1e300, 3.77033e+59, 2147483648.0, -2147483649.0, NAN, INFINITY};
    for (double d : casos) {
        const TResultado r = Correr(Cambiar(2, Variant(d)));
        EXPECT_EQ(r.Codigo, 1) << d;
        EXPECT_EQ(r.Error.rfind("El parámetro TotalReg no es un número entero: ", 0), 0u)
            << r.Error;
        EXPECT_EQ(r.Elementos, 0) << d;
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_RGPRO"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_DLOGE"), 0);
    // The ends of the range still read.
    EXPECT_EQ(Correr(Cambiar(2, Variant(2147483647.0))).Error, "");
}

TEST_F(ProcesarRobusto, SeededMutationsOfARequestAreAnswered) {
    TSolicitud s;
    s.Fecha = kFechaRobustez;
    s.TotalReg = 2;
    const Variant base = s.Construir();
    const Variant valores[] = {Variant(),
                               Variant::Null(),
                               Variant(1e300),
                               Variant(-7),
                               Variant(""),
                               Variant("<%PARAMETROS%>"),
                               Variant("TotalReg;;gDtFecha;\"x"),
                               Variant("<%__IDXMINIMO%>1"),
                               Variant("<%__IDXMAXIMO%>99999999999"),
                               Variant("<%__THREADID%>-1"),
                               Variant("<%__SESSIONID%>9"),
                               Variant("<%__PROGRESSBUFFER%>0"),
                               Variant::FromDate(-1e9),
                               Variant::ArrayOf({Variant(1), Variant("x")}),
                               Variant(true),
                               Variant(Currency::FromScaled(INT64_MIN))};
    std::mt19937 azar(2019);
    for (int i = 0; i < 300; ++i) {
        std::vector<Variant> v;
        for (int k = base.ArrayLowBound(); k <= base.ArrayHighBound(); ++k) v.push_back(base[k]);
        const int cambios = 1 + static_cast<int>(azar() % 3);
        for (int k = 0; k < cambios; ++k) {
            const size_t pos = azar() % (v.size() + 1);
            const Variant& valor = valores[azar() % std::size(valores)];
            switch (azar() % 3) {
                case 0:
                    if (pos < v.size()) v[pos] = valor;
                    break;
                case 1:
                    if (pos < v.size()) v.erase(v.begin() + static_cast<long>(pos));
                    break;
                default: v.insert(v.begin() + static_cast<long>(pos), valor);
            }
        }
        const TResultado r = Correr(Variant::ArrayOf(v));
        ASSERT_TRUE(r.Codigo == 0 || r.Codigo == 1) << i;
        if (r.Codigo == 1 && r.Elementos == 0) {
            EXPECT_FALSE(r.Error.empty()) << i;
        }
    }
}

class ServidorRobusto : public pruebas::ServidorTest {};

TEST_F(ServidorRobusto, AQueryWithoutEndIsStoppedWithAnError) {
    auto c = Conectar();
    TClientDataSet cds(nullptr);
    cds.SetRemoteServer(c.get());
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");
    try {
        cds.Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "DtsPTemporal: la consulta excede el trabajo que el servidor permite a una consulta.");
    }
    EXPECT_FALSE(cds.Active());
    // The connection is still good, and so are queries with an end.
    cds.SetCommandText(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000)"
        " SELECT COUNT(*) AS N FROM c");
    cds.Open();
    EXPECT_EQ(cds.FieldByName("N")->AsInteger(), 1000);
}

TEST_F(ServidorRobusto, ADateNoPacketHoldsIsAnErrorOfTheProvider) {
    auto c = Conectar();
    Base().Ejecutar("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC) VALUES (1, 1e300)");
    TClientDataSet cds(nullptr);
    cds.SetRemoteServer(c.get());
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("SELECT FEC_PROC FROM NM_NCMOV WHERE COD_EMPR = 1");
    try {
        cds.Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_NE(
            e.Message().find("Cannot write the value 1E300 of field 'FEC_PROC' in a data packet"),
            std::string::npos)
            << e.Message();
    }
}

TEST_F(ServidorRobusto, SeededRequestsChangeNothingWhenRefused) {
    auto c = ConectarConSesion();
    const int64_t antes = Base().Entero("SELECT COUNT(*) FROM GN_EMPRE") +
                          Base().Entero("SELECT COUNT(*) FROM NM_NCMOV") +
                          Base().Entero("SELECT COUNT(*) FROM GN_USUAR");
    const std::string textos[] = {"SELECT",
                                  "DELETE FROM GN_DLOGE",
                                  "; DROP TABLE GN_EMPRE",
                                  " WHERE 1=1",
                                  "INSERT INTO GN_EMPRE VALUES (1)",
                                  "UPDATE NM_NCMOV SET VAL_TRAN = 0",
                                  "'",
                                  "--",
                                  "/*",
                                  "GN_USUAR",
                                  ":PSM_COD_EMPR",
                                  "PRAGMA writable_schema=1",
                                  "ATTACH 'x.db' AS x",
                                  "\xC3",
                                  "(",
                                  ")"};
    std::mt19937 azar(5);
    for (int i = 0; i < 300; ++i) {
        std::string sql;
        const int partes = 1 + static_cast<int>(azar() % 4);
        for (int k = 0; k < partes; ++k) sql += textos[azar() % std::size(textos)];
        // EjecutarSQL takes only its own statements.
        Variant params =
            Variant::ArrayOf({Variant(sql), Variant(1), Variant(2), Variant("A"), Variant("B")});
        Variant out;
        Variant msg("");
        EXPECT_EQ(c->AppServer().Call("EjecutarSQL", {&params, &out, &msg}).AsInteger(), 1) << sql;
        EXPECT_FALSE(msg.AsString().empty()) << sql;
        // DtsPTemporal answers a read or refuses.
        TClientDataSet cds(nullptr);
        cds.SetRemoteServer(c.get());
        cds.SetProviderName("DtsPTemporal");
        cds.SetCommandText(sql);
        try {
            cds.Open();
        } catch (const Exception&) {}
        // Generic with the text as function name and as data.
        Variant in = Variant::ArrayOf({Variant(sql), Variant(sql)});
        Variant gout;
        EXPECT_EQ(c->AppServer().Call("Generic", {&in, &gout}).AsInteger(), 1) << sql;
    }
    EXPECT_EQ(Base().Entero("SELECT COUNT(*) FROM GN_EMPRE") +
                  Base().Entero("SELECT COUNT(*) FROM NM_NCMOV") +
                  Base().Entero("SELECT COUNT(*) FROM GN_USUAR"),
              antes);
}

}  // namespace

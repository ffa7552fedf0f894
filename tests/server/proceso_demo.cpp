// The demo database: companies of every layout, balanced vouchers, users.
#include <gtest/gtest.h>
#include <sodium.h>

#include "proceso_fixture.h"

using namespace procesotest;

namespace {

class DatosDemo : public BaseProceso {
protected:
    void SetUp() override {
        BaseProceso::SetUp();
        servidor::CargarDatosDemo(Db);
    }
};

TEST_F(DatosDemo, EveryVoucherBalancesAndBelongsToOneCompany) {
    servidor::TSentencia s(Db,
                           "SELECT FEC_PROC, COUNT(DISTINCT COD_EMPR), COUNT(*),"
                           " SUM(CASE WHEN NAT_TRAN = 'D' THEN VAL_TRAN ELSE -VAL_TRAN END)"
                           " FROM NM_NCMOV GROUP BY FEC_PROC");
    int vouchers = 0;
    while (s.Paso()) {
        ++vouchers;
        EXPECT_EQ(s.Entero(1), 1) << s.Real(0);
        EXPECT_GE(s.Entero(2), 200) << s.Real(0);
        EXPECT_NEAR(s.Real(3), 0.0, 0.005) << s.Real(0);
    }
    EXPECT_EQ(vouchers, 15);
    for (int16_t e : {servidor::EmpresaDemoFormatoA, servidor::EmpresaDemoFormatoB,
                      servidor::EmpresaDemoFormatoB2, servidor::EmpresaDemoFormatoB3,
                      servidor::EmpresaDemoSinFormato}) {
        const std::string sql =
            "SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = " + std::to_string(e);
        EXPECT_EQ(Contar(sql.c_str()), 1) << e;
    }
    // Every entry's document is an employee of its company.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM NM_NCMOV m WHERE NOT EXISTS (SELECT 1 FROM BI_EMPLE e"
                     " WHERE e.COD_EMPR = m.COD_EMPR AND e.COD_EMPL = CAST(m.NRO_DOCU AS REAL))"),
              0);
}

TEST_F(DatosDemo, UsersAreStoredHashed) {
    servidor::TSentencia s(Db, "SELECT COD_USUA, CLA_USUA FROM GN_USUAR ORDER BY COD_USUA");
    int usuarios = 0;
    const std::string clave = servidor::ClaveDemo();
    while (s.Paso()) {
        ++usuarios;
        const std::string hash(s.Texto(1));
        EXPECT_EQ(hash.find(clave), std::string::npos);
        EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), clave.data(), clave.size()), 0)
            << s.Texto(0);
        EXPECT_NE(crypto_pwhash_str_verify(hash.c_str(), "otra", 4), 0);
    }
    EXPECT_EQ(usuarios, 2);
}

TEST_F(DatosDemo, LoadingTwiceAddsNothing) {
    const int64_t antes = Contar("SELECT COUNT(*) FROM NM_NCMOV");
    servidor::CargarDatosDemo(Db);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM NM_NCMOV"), antes);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM GN_USUAR"), 2);
}

TEST_F(DatosDemo, EachCompanysVouchersCompose) {
    // company, a voucher date of it, errors expected
    struct Caso {
        int16_t Empresa;
        TDateTime Fecha;
        int Codigo;
    };
    const Caso casos[] = {
        {22002, EncodeDate(2026, 1, 31), 0}, {220, EncodeDate(2026, 2, 27), 0},
        {22026, EncodeDate(2026, 1, 29), 1},  // the entry without account
        {22026, EncodeDate(2026, 3, 29), 0}, {22001, EncodeDate(2026, 3, 28), 0},
        {900, EncodeDate(2026, 1, 27), 1},  // no layout
    };
    for (const Caso& c : casos) {
        Sesion.Empresa = c.Empresa;
        TSolicitud s;
        s.Fecha = c.Fecha;
        const TResultado r = Correr(s);
        EXPECT_EQ(r.Codigo, c.Codigo) << c.Empresa << ": " << r.Error;
        EXPECT_NE(r.RegProc.value_or("0"), "0") << c.Empresa;
        EXPECT_EQ(r.XmlErrores.has_value(), c.Codigo != 0) << c.Empresa;
    }
}

}  // namespace

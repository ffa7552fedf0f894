// The process base and the connection settings.
#include <gtest/gtest.h>

#include "framework/uTmqParametros.h"
#include "framework/uTmqProceso.h"
#include "general/UGnLibre.h"
#include "support/TempHome.h"

namespace {

class TProcesoPrueba : public TmqProceso {
public:
    using TmqProceso::TmqProceso;
    int Aplicado = 0;

protected:
    void AplicarDebugMode() override { ++Aplicado; }
};

TEST(TmqProcesoBase, ValoresInicialesYModoDepuracion) {
    testsupport::TempHome home;
    TComponent dueno(nullptr);
    auto* p = new TProcesoPrueba(&dueno);
    EXPECT_FALSE(p->DebugMode());
    EXPECT_FALSE(p->ManejaTrx());
    EXPECT_FALSE(p->ManejaLogCache());
    EXPECT_EQ(p->ProgressBuffer(), 1);
    ASSERT_NE(p->mqParams, nullptr);
    ASSERT_NE(p->gDtmLibre(), nullptr);
    EXPECT_EQ(p->gDtmLibre()->Owner(), p);
    EXPECT_EQ(p->mqParams->Owner(), p);
    EXPECT_EQ(p->Aplicado, 0);

    // The mode is applied on every write, also when it does not change.
    p->SetDebugMode(false);
    p->SetDebugMode(true);
    p->SetDebugMode(true);
    EXPECT_EQ(p->Aplicado, 3);
    EXPECT_TRUE(p->DebugMode());

    p->SetInCodiEmpr(300);
    EXPECT_EQ(p->InCodiEmpr(), 300);
}

TEST(TmqProcesoBase, ParametrosDeConexionSeVacian) {
    TregParamCNX c;
    c.SetFStAliasCnx("a");
    c.SetFStPassUsua("b");
    c.SetFStTipoUsuario("c");
    c.SetFStDirIP("d");
    c.SetFStParSrv("e");
    c.SetFStProtocolo("f");
    EXPECT_EQ(c.FStAliasCnx + c.FStPassUsua + c.FStTipoUsuario + c.FStDirIP + c.FStParSrv +
                  c.FStProtocolo,
              "abcdef");
    c.Inicializar();
    EXPECT_EQ(c.FStAliasCnx + c.FStPassUsua + c.FStTipoUsuario + c.FStDirIP + c.FStParSrv +
                  c.FStProtocolo,
              "");
}

}  // namespace

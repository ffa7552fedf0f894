// The load, unload and resize entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/uTmqProcesoClient.h"
#include "plugin_fixture.h"
#include "rtl/WideStrings.h"
#include "ui/Controls.h"

namespace {

using pruebasplugin::PluginTest;

using CargaTest = PluginTest;

// Owned by one of the library's objects, it notes that object's reference
// when its owner frees it.
class TTestigo : public TComponent {
public:
    TTestigo(TComponent* AOwner, const std::string& Dueno, std::vector<std::string>& Orden)
        : TComponent(AOwner), FOrden(Orden), FDueno(Dueno) {}
    ~TTestigo() override { FOrden.push_back(FDueno); }

private:
    std::vector<std::string>& FOrden;
    std::string FDueno;
};

// Rows of the server's error log for one session of company 220.
int FilasDeSesion(const char* Tabla, int32_t Sesion) {
    servidor::TBaseDatos base;
    sqlite3_stmt* st = nullptr;
    const std::string sql =
        std::string("SELECT COUNT(*) FROM ") + Tabla + " WHERE COD_EMPR = 220 AND RMT_LOGP = ?1";
    EXPECT_EQ(sqlite3_prepare_v2(base.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_int(st, 1, Sesion);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

void AnotarErrorDeSesion(int32_t Sesion) {
    servidor::TBaseDatos base;
    const std::string s = std::to_string(Sesion);
    const std::string sql =
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
        "COD_PROG, "
        "FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ADMIN', 46000, 'A', 220, " +
        s +
        ", 'ADMIN', 'XTolvex', 46000, 1, 'anterior');"
        "INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (220, " +
        s + ", 'ADMIN', 'XTolvex');";
    ASSERT_EQ(sqlite3_exec(base.Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST_F(CargaTest, LoadCreatesInOrderAndUnloadFreesInReverse) {
    Cargar();
    ASSERT_EQ(Application().ComponentCount(), 4);
    const std::vector<TComponent*> creados = {DtmGnLibre, DtmTolvex, FrmTolvex, FrmFmtFecha};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Application().Components(i), creados[i]) << i;

    std::vector<std::string> orden;
    const char* nombres[] = {"DtmGnLibre", "DtmTolvex", "FrmTolvex", "FrmFmtFecha"};
    for (int i = 0; i < 4; ++i) new TTestigo(creados[i], nombres[i], orden);
    FrmTolvex->OnClose = [&](TComponent*, TCloseAction&) { orden.push_back("cerrada"); };
    // What earlier runs of this session left in the error log goes with the
    // window's process client; another session's rows stay.
    AnotarErrorDeSesion(5150);
    AnotarErrorDeSesion(5151);

    XOpUnLoadDll();
    EXPECT_EQ(orden, (std::vector<std::string>{"FrmFmtFecha", "cerrada", "FrmTolvex", "DtmTolvex",
                                               "DtmGnLibre"}));
    EXPECT_EQ(FilasDeSesion("GN_DLOGE", 5150), 0);
    EXPECT_EQ(FilasDeSesion("GN_LOGPR", 5150), 0);
    EXPECT_EQ(FilasDeSesion("GN_DLOGE", 5151), 1);
    EXPECT_EQ(FilasDeSesion("GN_LOGPR", 5151), 1);
}

TEST_F(CargaTest, WindowFreedByItsOwnerIsNoLongerResized) {
    Cargar();
    delete FrmTolvex;  // as the application object frees what it owns
    EXPECT_EQ(FrmTolvex, nullptr);
    EXPECT_EQ(gFrmTolvex, nullptr);
    CambiarTamano(640, 480);  // nothing left to resize
    CambiarAltura(420);
    XOpUnLoadDll();
    EXPECT_EQ(DtmGnLibre, nullptr);
}

TEST_F(CargaTest, LoadMakesTheFourObjectsAndReturnsTheWindowsHandle) {
    const int32_t h = Cargar();
    ASSERT_NE(DtmGnLibre, nullptr);
    ASSERT_NE(DtmTolvex, nullptr);
    ASSERT_NE(FrmTolvex, nullptr);
    ASSERT_NE(FrmFmtFecha, nullptr);
    EXPECT_EQ(gFrmTolvex, FrmTolvex);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(FindControl(h), FrmTolvex);
    for (TComponent* c :
         {static_cast<TComponent*>(DtmGnLibre), static_cast<TComponent*>(DtmTolvex),
          static_cast<TComponent*>(FrmTolvex), static_cast<TComponent*>(FrmFmtFecha)})
        EXPECT_EQ(c->Owner(), &Application());
    EXPECT_FALSE(FrmFmtFecha->Visible());
    ASSERT_NE(FrmTolvex->gMqProceso, nullptr);
    EXPECT_EQ(FrmTolvex->gMqProceso->Owner(), FrmTolvex);
    // The data module's datasets reach the server through the window's connection.
    EXPECT_EQ(DtmTolvex->QryTolvex->RemoteServer(), FrmTolvex->DCOMCnction);
    // The session intake ran first, with a null pointer read as empty text.
    EXPECT_EQ(gStProtocolo, "DCOM");
    EXPECT_EQ(gStAliasCnx, "QUILLON");
    EXPECT_EQ(gStParSrv, "localhost");
    EXPECT_EQ(gStParEmp, "220");
    EXPECT_EQ(gStParHpv, "");
    EXPECT_EQ(gStVersionCliente, "7.1");
    EXPECT_EQ(gStFechaCliente, "2026-03-01");
}

TEST_F(CargaTest, SystemStringLoadLeavesTheCallersStrings) {
    BSTR a[8];
    const char* textos[8] = {"DCOM", "QUILLON",          "srv",         "ADMIN", "clave",
                             "220",  "uno \"dos tres\"", "9;2027-01-01"};
    for (int i = 0; i < 8; ++i) a[i] = SysAllocStringUtf8(textos[i]);
    const int32_t h = XOpLoadDll(0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    EXPECT_EQ(h, static_cast<int32_t>(FrmTolvex->Handle()));
    EXPECT_EQ(gStParSrv, "srv");
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(gSlParams->Count(), 2);
    EXPECT_EQ(gStVersionCliente, "9");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(SysStringToUtf8(a[i]), textos[i]);
        SysFreeString(a[i]);
    }
}

TEST_F(CargaTest, UnloadFreesEverythingOnceAndLeavesTheSession) {
    const int32_t h = Cargar();
    XOpUnLoadDll();
    EXPECT_EQ(FrmFmtFecha, nullptr);
    EXPECT_EQ(FrmTolvex, nullptr);
    EXPECT_EQ(gFrmTolvex, nullptr);
    EXPECT_EQ(DtmTolvex, nullptr);
    EXPECT_EQ(DtmGnLibre, nullptr);
    EXPECT_EQ(gFormatoFecha, nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(Application().ComponentCount(), 0);
    EXPECT_EQ(gStProtocolo, "DCOM");
    EXPECT_EQ(gStNombProg, "XTolvex");
    XOpUnLoadDll();  // nothing left to free
    // A new load after the unload works as the first.
    EXPECT_TRUE(IsWindow(Cargar()));
}

TEST_F(CargaTest, ResizeEntries) {
    CambiarAltura(300);  // before the load: nothing to resize
    CambiarTamano(300, 300);
    Cargar();
    CambiarAltura(420);
    EXPECT_EQ(FrmTolvex->Height(), 420);
    CambiarTamano(640, 480);
    EXPECT_EQ(FrmTolvex->Width(), 640);
    EXPECT_EQ(FrmTolvex->Height(), 480);

    UnicodeStr ancho = UnicodeStrFromUtf8(" 800"), alto = UnicodeStrFromUtf8("600");
    CambiarTamanoW(ancho, alto);
    EXPECT_EQ(FrmTolvex->Width(), 800);
    EXPECT_EQ(FrmTolvex->Height(), 600);
    EXPECT_EQ(UnicodeStrRefCount(ancho), 1);  // the entry's reference is given back

    UnicodeStr malo = UnicodeStrFromUtf8("80x");
    EXPECT_THROW(CambiarTamanoW(ancho, malo), EConvertError);
    EXPECT_THROW(CambiarTamanoW(malo, alto), EConvertError);
    EXPECT_EQ(FrmTolvex->Width(), 800);
    EXPECT_EQ(FrmTolvex->Height(), 600);
    EXPECT_EQ(UnicodeStrRefCount(malo), 1);
    EXPECT_THROW(CambiarTamanoW(nullptr, alto), EConvertError);  // nor is the empty text
    EXPECT_EQ(FrmTolvex->Width(), 800);
    UnicodeStrRelease(ancho);
    UnicodeStrRelease(alto);
    UnicodeStrRelease(malo);

    XOpUnLoadDll();
    CambiarTamano(10, 10);  // after the unload: nothing to resize
}

TEST_F(CargaTest, FailingLoadReachesTheHostAndKeepsWhatItMade) {
    HostSession().CodiEmpr = "empresa";  // the process client needs a whole number
    EXPECT_THROW(Cargar(), EConvertError);
    EXPECT_NE(DtmGnLibre, nullptr);
    EXPECT_NE(DtmTolvex, nullptr);
    EXPECT_EQ(FrmFmtFecha, nullptr);
    XOpUnLoadDll();
    EXPECT_EQ(DtmGnLibre, nullptr);
    EXPECT_EQ(FrmTolvex, nullptr);
}

}  // namespace

#pragma once
// What the plug-in's tests share: a fresh home and server database per test,
// the stand-in server registered, a host session on a demo company, pinned
// locale settings, the library loaded as the host loads it, and entries of
// one's own in the server's voucher table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "general/UGnLibre.h"
#include "host/Ugnproce.h"
#include "plugin/CTolvex.h"
#include "plugin/DTolvex.h"
#include "plugin/UFmtFech.h"
#include "plugin/UTolvex.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Text.h"
#include "server/BaseDatos.h"
#include "server/Esquema.h"
#include "server/Registro.h"
#include "support/TempHome.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

namespace pruebasplugin {

// Day-first dates, a point as the decimal separator.
inline TFormatSettings Configuracion() {
    TFormatSettings s = TFormatSettings::Invariant();
    s.ShortDateFormat = "dd/MM/yyyy";
    s.DateSeparator = "/";
    return s;
}

// One row of NM_NCMOV; an empty optional is Null.
struct TEntrada {
    std::optional<std::string> TipCont;
    std::optional<std::string> NroDocu;
    std::optional<std::string> CodCuen;
    std::optional<std::string> CodTrel;
    std::optional<std::string> CcoRela;
    std::optional<std::string> NatTran;
    std::optional<double> ValTran;
};

inline std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        servidor::RegistrarServidor();
        Application().SetMainThread();
        Application().SetTag(0);
        Dialogs().Reset();
        THostSession s;
        s.CodiUsua = "ADMIN";
        s.CodiEmpr = "220";
        s.SessionID = 5150;
        s.PassUsua = servidor::ClaveDemo();
        s.TipoUsuario = "A";
        s.DirIP = "127.0.0.1";
        s.LimiteHilos = 20;
        s.Empresas = {{22002, "Empresa A", "800.1", "Colombia", ""},
                      {220, "Empresa B", "800.2", "Colombia", ""},
                      {22026, "Empresa B2", "800.3", "Colombia", ""},
                      {22001, "Empresa B3", "800.4", "Colombia", ""},
                      {900, "Sin formato", "800.5", "Colombia", ""}};
        HostSession() = s;
        gDtFecha = 0;
        gInFormat = gInForAno = gInForMes = gInForDia = 0;
        gStSepara.clear();
    }

    void TearDown() override {
        XOpUnLoadDll();
        Dialogs().Reset();
        HostSession() = THostSession{};
        Application().SetTag(0);
    }

    // The load as the host makes it; the company is the session's.
    int32_t Cargar() {
        const std::u16string protocolo = U("DCOM"), alias = U("QUILLON"), srv = U("localhost"),
                             usu = U("ADMIN"), pas = U(servidor::ClaveDemo()),
                             emp = U(HostSession().CodiEmpr), version = U("7.1;2026-03-01");
        return XOpLoadDllW(0, protocolo.c_str(), alias.c_str(), srv.c_str(), usu.c_str(),
                           pas.c_str(), emp.c_str(), nullptr, version.c_str());
    }

    // The user picks a company in the base window's selector.
    void ElegirEmpresa(int16_t Codigo) {
        auto& items = FrmTolvex->cmbEmpresa->Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Codigo == Codigo) FrmTolvex->cmbEmpresa->ClickItem(static_cast<int>(i));
        ASSERT_EQ(Application().Tag(), Codigo);
    }

    // The user types the voucher date and asks for the entries.
    void Consultar(TDateTime Fecha) {
        FrmTolvex->EdtFecComp->SetText(FormatDateTime("dd/mm/yyyy", Fecha));
        FrmTolvex->XYDBQbe1->Click();
    }

    // Appends entries of one voucher date to the server's table, in order.
    void Insertar(TDateTime Fecha, const std::vector<TEntrada>& Entradas, int16_t Empresa = 220) {
        servidor::TBaseDatos base;  // creates the database with its demo data when new
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(base.Handle(),
                               "INSERT INTO NM_NCMOV (COD_EMPR, TIP_CONT, OBS_ERVA, NRO_DOCU, "
                               "FEC_PROC, COD_CUEN, COD_TREL, CCO_RELA, NAT_TRAN, VAL_TRAN) "
                               "VALUES (?1, ?2, 'PRUEBA', ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                               -1, &st, nullptr),
            SQLITE_OK);
        auto texto = [&](int i, const std::optional<std::string>& v) {
            if (v) sqlite3_bind_text(st, i, v->c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_null(st, i);
        };
        for (const TEntrada& e : Entradas) {
            sqlite3_bind_int(st, 1, Empresa);
            texto(2, e.TipCont);
            texto(3, e.NroDocu);
            sqlite3_bind_double(st, 4, Fecha);
            texto(5, e.CodCuen);
            texto(6, e.CodTrel);
            texto(7, e.CcoRela);
            texto(8, e.NatTran);
            if (e.ValTran) sqlite3_bind_double(st, 9, *e.ValTran);
            else sqlite3_bind_null(st, 9);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(base.Handle());
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }

    std::string Ruta(const std::string& Nombre) const { return FHome.Path() + "/" + Nombre; }

    testsupport::TempHome FHome;
    TFormatSettingsScope FConfig{Configuracion()};

private:
    // Each test's server database is the one of its own home.
    testsupport::EnvGuard FDb{"QUILLON_SERVER_DB", std::nullopt};
};

}  // namespace pruebasplugin

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Ugnproce.h"
#include "ui/Dialogs.h"

namespace {

THostSession Sesion() {
    THostSession s;
    s.CodiUsua = "ADMIN";
    s.CodiEmpr = "2";
    s.SessionID = 4711;
    s.PassUsua = "secreta";
    s.TipoUsuario = "A";
    s.DirIP = "10.0.0.5";
    s.LimiteHilos = 8;
    s.Empresas = {{1, "Alfa S.A.", "800.1", "Colombia", ""},
                  {2, "Beta Ltda.", "900.2", "Perú", "logo.bmp"}};
    return s;
}

class BaseWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostSession() = Sesion();
        Dialogs().Reset();
        Application().SetTag(0);
    }
    void TearDown() override {
        HostSession() = THostSession{};
        Dialogs().Reset();
    }
};

std::string Empresa(TFrmFormaProcesos& f, const char* field) {
    return f.QryEmpresa->FieldByName(field)->AsString();
}

TEST_F(BaseWindowTest, FormCreateTakesTheSessionAndTheCompany) {
    std::unique_ptr<TFrmFormaProcesos> f(NewForm<TFrmFormaProcesos>(nullptr));
    EXPECT_EQ(gStCodiUsua, "ADMIN");
    EXPECT_EQ(gStCodiEmpr, "2");
    EXPECT_EQ(gInSessionID, 4711);
    EXPECT_EQ(gStPassUsua, "secreta");
    EXPECT_EQ(gStTipoUsuario, "A");
    EXPECT_EQ(gStDirIP, "10.0.0.5");
    EXPECT_EQ(f->SmLimiteHilos, 8);
    EXPECT_EQ(Application().Tag(), 2);
    ASSERT_EQ(f->QryEmpresa->RecordCount(), 1);
    EXPECT_EQ(Empresa(*f, "COD_EMPR"), "2");
    EXPECT_EQ(Empresa(*f, "NOM_EMPR"), "Beta Ltda.");
    EXPECT_EQ(Empresa(*f, "NIT_EMPR"), "900.2");
    EXPECT_EQ(Empresa(*f, "BMP_REPO"), "logo.bmp");
    EXPECT_EQ(f->cmbEmpresa->ItemIndex(), 1);
    EXPECT_EQ(f->Menu(), f->MainMenu1);
    EXPECT_EQ(f->DtsFrm->Owner(), f.get());
    EXPECT_EQ(f->DCOMCnction->ClassName(), "YDCOMConnection");
}

// The company row keeps its logo's bytes, also those that are no text, and
// passes them on in its data packet.
TEST_F(BaseWindowTest, CompanyRowKeepsTheLogosBytes) {
    const std::string logo = std::string("\x89PNG\r\n\x1a\n\0\xFF\xC3(", 12);
    HostSession().Empresas[1].Logo = logo;
    std::unique_ptr<TFrmFormaProcesos> f(NewForm<TFrmFormaProcesos>(nullptr));
    EXPECT_EQ(f->QryEmpresa->FieldByName("BMP_REPO")->DataType(), ftGraphic);
    EXPECT_EQ(Empresa(*f, "BMP_REPO"), logo);
    TClientDataSet copia(nullptr);
    copia.SetXMLData(f->QryEmpresa->XMLData());
    EXPECT_EQ(copia.FieldByName("BMP_REPO")->AsString(), logo);
}

TEST_F(BaseWindowTest, CompanyChangeMovesTagGlobalAndRow) {
    std::unique_ptr<TFrmFormaProcesos> f(NewForm<TFrmFormaProcesos>(nullptr));
    f->cmbEmpresa->ClickItem(0);
    EXPECT_EQ(Application().Tag(), 1);
    EXPECT_EQ(gStCodiEmpr, "1");
    EXPECT_EQ(Empresa(*f, "NOM_EMPR"), "Alfa S.A.");
    EXPECT_EQ(f->QryEmpresa->RecordCount(), 1);
}

TEST_F(BaseWindowTest, CompanyWithoutListStillGivesTagAndRow) {
    HostSession().Empresas.clear();
    HostSession().CodiEmpr = "7";
    std::unique_ptr<TFrmFormaProcesos> f(NewForm<TFrmFormaProcesos>(nullptr));
    EXPECT_EQ(Application().Tag(), 7);
    EXPECT_EQ(Empresa(*f, "COD_EMPR"), "7");
    EXPECT_EQ(Empresa(*f, "NOM_EMPR"), "");
}

// The derived window's handlers are the ones bound, and they call the base.
class TFrmPrograma : public TFrmFormaProcesos {
public:
    using TFrmFormaProcesos::TFrmFormaProcesos;
    std::vector<std::string> log;
    void FormCreate(TComponent* Sender) override {
        log.push_back("create:" + gStNombProg);
        TFrmFormaProcesos::FormCreate(Sender);
        log.push_back("after:" + gStCodiUsua);
    }
    void cmbEmpresaChange(TComponent* Sender) override {
        TFrmFormaProcesos::cmbEmpresaChange(Sender);
        log.push_back("empresa:" + std::to_string(Application().Tag()));
    }
};

TEST_F(BaseWindowTest, DerivedHandlersAreBound) {
    gStNombProg = "XPrueba";
    gStCodiUsua.clear();
    std::unique_ptr<TFrmPrograma> f(NewForm<TFrmPrograma>(nullptr));
    f->cmbEmpresa->ClickItem(0);
    f->cmbEmpresa->ClickItem(0);  // the same company again: no change
    EXPECT_EQ(f->log, (std::vector<std::string>{"create:XPrueba", "after:ADMIN", "empresa:1"}));
}

TEST_F(BaseWindowTest, ResizeAndReportPreview) {
    std::unique_ptr<TFrmFormaProcesos> f(NewForm<TFrmFormaProcesos>(nullptr));
    f->CambiarTamano(803, 597);
    EXPECT_EQ(f->Width(), 803);
    EXPECT_EQ(f->Height(), 597);
    f->CambiarAltura(400);
    EXPECT_EQ(f->Height(), 400);
    EXPECT_EQ(f->Width(), 803);
    TComponent modulo(nullptr);
    TComponent* p = &modulo;
    f->MqAsignarRptPreview(p, 0);
    EXPECT_EQ(p, &modulo);
    EXPECT_EQ(f->RptPreview(), &modulo);
}

TEST_F(BaseWindowTest, TitleStrip) {
    std::unique_ptr<TFrmFormaProcesos> f(NewForm<TFrmFormaProcesos>(nullptr));
    f->NotasQuillon->SetTituloForma("PLANO CONTABLE CALDER");
    EXPECT_EQ(f->NotasQuillon->TituloForma(), "PLANO CONTABLE CALDER");
}

}  // namespace

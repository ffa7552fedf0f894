// Every file a run or its windows replace (the flat file, the developer log,
// the settings file, the error report's PDF) survives a save that fails: on
// a full disk, past a file-size limit, and in a process killed while it
// writes. The user gets the failure; nothing new or cut short is left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/uTmqProcesoClient.h"
#include "framework/uTmqUtils.h"
#include "plugin_fixture.h"
#include "report/Report.h"
#include "rtl/Files.h"
#include "support/SmallDisk.h"
#include "variant/Variant.h"

namespace {

using pruebasplugin::PluginTest;
using testsupport::Entries;
using testsupport::ReadAll;

const TDateTime kVoucher220 = EncodeDate(2026, 1, 30);
const TDateTime kVoucherConErrores =
    EncodeDate(2026, 1, 29);  // company 22026: an entry without account

std::string Raised(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
    return "";
}

std::string Lines(const std::string& Prefix, int Count) {
    std::string out;
    for (int i = 0; i < Count; ++i)
        out += Prefix + "|" + std::to_string(i) + "|" + std::string(40, 'x') + "\r\n";
    return out;
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileReplacementTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        Cargar();
    }

    std::string Salida() const { return Ruta("salida"); }
    std::string Wrk() const {
        return ExcludeTrailingPathDelimiter(RutaEnCarpetaProducto("/Wrk/", true));
    }
    std::string Tmp() const {
        return ExcludeTrailingPathDelimiter(RutaEnCarpetaProducto("/Tmp/", true));
    }
    std::string Version() const { return FHome.Root() + "/Quillon/Version"; }
    std::string Textos() const { return Version() + "/Textos.ini"; }

    // Accept with the entries of a voucher date and the flat file going to
    // Plano (".txt" appended); returns once the run and its completion ended.
    void Ejecutar(TDateTime Fecha, const std::string& Plano) {
        Consultar(Fecha);
        Dialogs().Push(TDialogAnswer::Confirm(Plano));
        FrmTolvex->BitBtnAcepta->Click();
    }

    // The date-format window shown and confirmed with OK.
    void ConfirmarFormato() {
        Dialogs().Push(TDialogAnswer::Form([](TCustomForm*) { FrmFmtFecha->BitBtnOk->Click(); }));
        FrmTolvex->BtnFormatoFechaServidorClick(FrmTolvex);
    }

    // The errors button; the path of the PDF it handed to the shell, if any.
    std::string Errores(std::string& Abierto) {
        Abierto.clear();
        const TShellHandler anterior = SetShellHandler([&](const TShellCall& c) -> intptr_t {
            Abierto = c.File;
            return 42;
        });
        const std::string raised = Raised([] { FrmTolvex->BitBtnErrores->Click(); });
        SetShellHandler(anterior);
        return raised;
    }
};

// Each writer with its folder on a small disk that the test fills: the user's
// action raises the write error, the earlier file stays byte for byte, and
// nothing else is left in the folder. With room again the same action
// replaces the file, which keeps its mode.
TEST_F(FileReplacementTest, FullDiskKeepsTheEarlierFile) {
    const std::string viejoIni =
        "[VERSION]\r\nVersion=7.1\r\n[FormatoFechaServidor]\r\nOrden=AMD\r\n";
    std::string abierto;
    struct Case {
        const char* Name;
        std::string Folder;
        std::string Old;  // the earlier file in Folder; empty: none
        std::string OldBytes;
        std::function<void()> Prepare;  // before the disk fills, and again before the second try
        std::function<std::string()> Act;
        std::string Expected;  // what the action raises on the full disk
    } cases[] = {
        {"flat file", Salida(), "plano.txt", Lines("VIEJO", 3000), [] {},
         [&] { return Raised([&] { Ejecutar(kVoucher220, Salida() + "/plano"); }); },
         "EInOutError: Stream write error"},
        {"developer log", Wrk(), "XTolvex.log", Lines("[CLI 10:00:00] viejo", 2000),
         [&] { WriteFileBytes(Wrk() + "/XTolvex.bgr", ""); },  // debug mode for the next run
         [&] { return Raised([&] { Ejecutar(kVoucher220, Ruta("plano")); }); },
         "EInOutError: Stream write error"},
        {"settings file", Version(), "Textos.ini", viejoIni, [] {},
         [&] { return Raised([&] { ConfirmarFormato(); }); },
         "EIniFileException: Unable to write to " + Textos()},
        {"error report", Tmp(), "", "",
         [&] {
             if (FrmTolvex->BitBtnErrores->Enabled()) return;
             ElegirEmpresa(22026);
             Ejecutar(kVoucherConErrores, Ruta("errores"));
             ASSERT_TRUE(FrmTolvex->BitBtnErrores->Enabled());
         },
         [&] { return Errores(abierto); }, "EInOutError: Stream write error"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(ForceDirectories(c.Folder));
        testsupport::SmallDisk disk(c.Folder, 512 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << "no small disk for this test: " << disk.Error();
        const std::string old = c.Folder + "/" + c.Old;
        if (!c.Old.empty()) {
            WriteFileBytes(old, c.OldBytes);
            ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
        }
        c.Prepare();
        disk.Fill();
        std::set<std::string> before = Entries(c.Folder);
        before.erase("XTolvex.bgr");  // the run uses the debug marker up

        EXPECT_EQ(c.Act(), c.Expected);
        if (!c.Old.empty()) {
            EXPECT_EQ(ReadAll(old), c.OldBytes);
        }
        EXPECT_EQ(Entries(c.Folder), before);
        EXPECT_EQ(abierto, "");  // no report path was handed on

        disk.Free();
        c.Prepare();
        EXPECT_EQ(c.Act(), "");
        if (!c.Old.empty()) {
            EXPECT_NE(ReadAll(old), c.OldBytes);
            EXPECT_EQ(ModeOf(old), 0640u);
        } else {
            EXPECT_EQ(ExtractFileDir(abierto), c.Folder);
            EXPECT_TRUE(FileExists(abierto));
        }
    }
}

// Each writer in a process of its own whose files may not grow past a limit
// below the new content: killed at that very write, or refused with the
// write error. The earlier file stays byte for byte and nothing is left.
TEST_F(FileReplacementTest, KilledOrRefusedSaveKeepsTheEarlierFile) {
    // The report prepared as the errors button prepares it, kept to be saved again.
    ElegirEmpresa(22026);
    Ejecutar(kVoucherConErrores, Ruta("errores"));
    TfrxReport* reporte = nullptr;
    const TfrxPreviewHandler vista = SetPreviewHandler([&](TfrxReport& r) {
        reporte = &r;
        return true;
    });
    FrmTolvex->BitBtnErrores->Click();
    SetPreviewHandler(vista);
    ASSERT_NE(reporte, nullptr);

    TmqProcesoClient& p = *FrmTolvex->gMqProceso;
    ForceDirectories(Salida());
    ForceDirectories(Version());
    struct Case {
        const char* Name;
        std::string Old;
        std::string OldBytes;
        std::function<void()> Save;
        std::string Refused;  // what the save raises past the limit
    } cases[] = {
        {"flat file", Salida() + "/plano.txt", Lines("VIEJO", 3000),
         [&] {
             FrmTolvex->SvdGrabar->SetFileName(Salida() + "/plano");
             p.SetDataOut(Variant::ArrayOf({Variant(Lines("NUEVO", 5000))}));
             FrmTolvex->OnTerminateProceso(&p, false, false);
         },
         "EInOutError: Stream write error"},
        {"developer log", Wrk() + "/XTolvex.log", Lines("[CLI 10:00:00] viejo", 2000),
         [&] {
             p.mqLog().SetDebugMode(true);
             for (int i = 0; i < 3000; ++i) p.mqLog().Add("nueva entrada " + std::to_string(i));
             p.SetDataOut(Variant::CreateArray(0, -1));
             FrmTolvex->OnTerminateProceso(&p, false, false);
         },
         "EInOutError: Stream write error"},
        {"settings file", Textos(), "[VERSION]\r\nVersion=7.1\r\n[Otros]\r\n" + Lines("Clave", 100),
         [&] { ConfirmarFormato(); }, "EIniFileException: Unable to write to " + Textos()},
        {"error report", Tmp() + "/anterior.pdf", "%PDF-1.5 anterior\n" + std::string(5000, 'p'),
         [&] { reporte->SaveToPDF(Tmp() + "/anterior.pdf"); }, "EInOutError: Stream write error"},
    };
    const rlim_t limite = 1024;
    for (Case& c : cases) {
        WriteFileBytes(c.Old, c.OldBytes);
        const std::string folder = ExtractFileDir(c.Old);
        const std::set<std::string> before = Entries(folder);
        for (testsupport::TOverLimit mode :
             {testsupport::TOverLimit::Killed, testsupport::TOverLimit::Refused}) {
            const bool killed = mode == testsupport::TOverLimit::Killed;
            SCOPED_TRACE(std::string(c.Name) + (killed ? ", killed" : ", refused"));
            const testsupport::TChildEnd end =
                testsupport::UnderFileSizeLimit(limite, mode, c.Save);
            EXPECT_EQ(end.Killed, killed) << end.Report;
            if (!killed) {
                EXPECT_EQ(end.Report, c.Refused);
            }
            EXPECT_EQ(ReadAll(c.Old), c.OldBytes);
            EXPECT_EQ(Entries(folder), before);
        }
        // Without the limit the same save goes through.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Raised(c.Save), "");
        EXPECT_NE(ReadAll(c.Old), c.OldBytes);
    }
}

}  // namespace

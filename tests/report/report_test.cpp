// The band report: layout of data bands on two data sets, expressions and
// variables, bold markup, odd-line shading, page breaks and the PDF preview.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cairo.h>

#include "data/DBClient.h"
#include "report/Pictures.h"
#include "report/Report.h"
#include "report/ReportDrawing.h"
#include "rtl/Files.h"
#include "support/Imagenes.h"
#include "support/TempHome.h"

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr TColor kShade = 15329769;  // light grey, 233 233 233

// Page objects of a PDF: "/Type /Page" not followed by "s".
int PdfPageCount(const std::string& pdf) {
    int count = 0;
    for (size_t at = pdf.find("/Type"); at != std::string::npos; at = pdf.find("/Type", at + 1)) {
        size_t i = at + 5;
        while (i < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[i]))) ++i;
        if (pdf.compare(i, 5, "/Page") == 0 && i + 5 < pdf.size() && pdf[i + 5] != 's') ++count;
    }
    return count;
}

// A report shaped like the error report: a letter page with a header on the
// company data set, two data bands (client entries, then server rows) and a
// footer of variables.
struct ErrorReport {
    TClientDataSet errores{nullptr};
    TClientDataSet dloge{nullptr};
    TClientDataSet empre{nullptr};
    TfrxReport report{nullptr};
    TfrxDBDataset dsErrores{nullptr}, dsDloge{nullptr}, dsEmpre{nullptr};
    TfrxMasterData* band1 = nullptr;
    TfrxMasterData* band2 = nullptr;
    TfrxMemoView* name = nullptr;
    TfrxMemoView* nit = nullptr;
    TfrxMemoView* title = nullptr;
    std::map<std::string, std::string> vars{{"gStTituloReporte", "Reporte Errores"},
                                            {"gStRptDefinicion", "Definición"},
                                            {"gStNomProg", "XTolvex"},
                                            {"gStCodUsua", "ADMIN"}};
    std::vector<std::string> asked;

    ErrorReport() {
        errores.SetName("CdsRptErrores");
        errores.FieldDefs().Add("TXT_ERRO", ftString, 1024);
        errores.CreateDataSet();
        dloge.SetName("QryGnDloge");
        dloge.FieldDefs().Add("COD_EMPR", ftSmallint);
        dloge.FieldDefs().Add("TXT_ERRO", ftMemo);
        dloge.CreateDataSet();
        empre.SetName("QryGnEmpre");
        empre.FieldDefs().Add("NOM_EMPR", ftString, 200);
        empre.FieldDefs().Add("NIT_EMPR", ftString, 20);
        empre.CreateDataSet();
        empre.Append();
        empre.FieldByName("NOM_EMPR")->SetAsString("Empresa Demo S.A.");
        empre.FieldByName("NIT_EMPR")->SetAsString("900123456");
        empre.Post();

        dsErrores.SetUserName("CdsRptErrores");
        dsErrores.SetDataSet(&errores);
        dsErrores.SetFieldNames({"TXT_ERRO"});
        dsDloge.SetUserName("QryGnDloge");
        dsDloge.SetDataSet(&dloge);
        dsDloge.SetFieldNames({"COD_EMPR", "TXT_ERRO"});
        dsEmpre.SetUserName("QryGnEmpre");
        dsEmpre.SetDataSet(&empre);
        dsEmpre.SetFieldNames({"NOM_EMPR", "NIT_EMPR"});
        report.SetName("RptErrores");
        report.AddDataSet(&dsErrores);
        report.AddDataSet(&dsDloge);
        report.AddDataSet(&dsEmpre);
        report.OnGetValue = [this](const std::string& n, Variant& v) {
            asked.push_back(n);
            auto it = vars.find(n);
            if (it != vars.end()) v = it->second;
        };

        auto* page = new TfrxReportPage(&report);
        page->SetPaperSize(TfrxPaperSize::psLetter);

        auto* header = new TfrxPageHeader(page);
        header->Height = 25;
        header->Stretched = true;
        name = Memo(header, 40, 3, 120, 5, "[QryGnEmpre.\"NOM_EMPR\"]", 10, true);
        name->StretchMode = TfrxStretchMode::smActualHeight;
        nit = Memo(header, 110, 8, 50, 4, "NIT: [QryGnEmpre.\"NIT_EMPR\"]", 8, true);
        title = Memo(header, 40, 12, 120, 4, "[gStTituloReporte]", 8, true);
        Memo(header, 40, 16, 120, 4, "[gStRptDefinicion]", 8, true);
        for (auto [top, text] :
             {std::pair{8.0, "Página: [PAGE#]"}, {12.0, "Fecha: [DATE]"}, {16.0, "Hora: [TIME]"}}) {
            auto* m = Memo(header, 170, top, 26, 4, text, 6, true);
            m->VAlign = TfrxVAlign::vaCenter;
        }

        band1 = Data(page, &dsErrores, "[CdsRptErrores.\"TXT_ERRO\"]");
        band2 = Data(page, &dsDloge, "[QryGnDloge.\"TXT_ERRO\"]");

        auto* footer = new TfrxPageFooter(page);
        footer->Height = 4;
        auto* prog = Memo(footer, 0, 0, 40, 4, "Quillon: [gStNomProg]", 8, false);
        prog->HAlign = TfrxHAlign::haRight;
        Memo(footer, 60, 0, 50, 4, "Usuario: [gStCodUsua]", 8, false);
    }

    static TfrxMemoView* Memo(TfrxBand* band, double l, double t, double w, double h,
                              const std::string& text, double size, bool bold) {
        auto* m = new TfrxMemoView(band);
        m->SetBounds(l, t, w, h);
        m->Text = text;
        m->Font.Size = size;
        m->Font.Bold = bold;
        return m;
    }

    static TfrxMasterData* Data(TfrxReportPage* page, TfrxDBDataset* ds, const std::string& text) {
        auto* band = new TfrxMasterData(page);
        band->DataSet = ds;
        band->Height = 6;
        band->Stretched = true;
        band->AllowSplit = true;
        auto* m = Memo(band, 0, 1, page->PrintableWidth(), 5, text, 8, false);
        m->StretchMode = TfrxStretchMode::smActualHeight;
        m->AllowHTMLTags = true;
        m->Highlight = {"(<LINE> MOD 2)<>0", kShade};
        return band;
    }

    void AddErrors(int n, const std::string& prefix = "Error ") {
        for (int i = 1; i <= n; ++i) {
            errores.Append();
            errores.FieldByName("TXT_ERRO")->SetAsString(prefix + std::to_string(i));
            errores.Post();
        }
    }
    void AddServerRows(int n, const std::string& prefix = "Servidor ") {
        for (int i = 1; i <= n; ++i) {
            dloge.Append();
            dloge.FieldByName("COD_EMPR")->SetAsInteger(1);
            dloge.FieldByName("TXT_ERRO")->SetAsString(prefix + std::to_string(i));
            dloge.Post();
        }
    }

    // The prepared objects of one band, over all pages.
    std::vector<const TfrxPreparedObject*> Rows(const TfrxBand* band) const {
        std::vector<const TfrxPreparedObject*> out;
        for (const auto& p : report.PreparedPages())
            for (const auto& o : p.Objects)
                if (o.Source && o.Source->Band() == band) out.push_back(&o);
        return out;
    }
    const TfrxPreparedObject* Find(int page, const TfrxView* view) const {
        for (const auto& o : report.PreparedPages().at(static_cast<size_t>(page)).Objects)
            if (o.Source == view) return &o;
        return nullptr;
    }
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetShellHandler([this](const TShellCall& c) -> intptr_t {
            opened_.push_back(c.File);
            return 42;
        });
    }
    void TearDown() override { SetShellHandler(previous_); }

    testsupport::TempHome home_;
    TShellHandler previous_;
    std::vector<std::string> opened_;
};

// Letter paper less 20 mm of margins, a 25 mm header and a 4 mm footer leave
// 230.4 mm: 38 rows of 6 mm per page, rows of both bands counted together.
TEST_F(ReportTest, LongListsBreakIntoTheExpectedPagesOfAValidPdf) {
    struct Case {
        int client, server, pages;
    };
    for (Case c : {Case{0, 0, 1},
                   {38, 0, 1},
                   {39, 0, 2},
                   {20, 18, 1},
                   {20, 19, 2},
                   {38, 38, 2},
                   {38, 39, 3}}) {
        SCOPED_TRACE(testing::Message() << c.client << " + " << c.server);
        ErrorReport r;
        r.AddErrors(c.client);
        r.AddServerRows(c.server);
        ASSERT_TRUE(r.report.PrepareReport());
        EXPECT_EQ(r.report.PreparedPageCount(), c.pages);
        EXPECT_EQ(r.Rows(r.band1).size(), static_cast<size_t>(c.client));
        EXPECT_EQ(r.Rows(r.band2).size(), static_cast<size_t>(c.server));

        std::string file = home_.Path() + "/r.pdf";
        r.report.SaveToPDF(file);
        std::string pdf = testsupport::ReadAll(file);
        EXPECT_EQ(pdf.substr(0, 4), "%PDF");
        EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
        EXPECT_EQ(PdfPageCount(pdf), c.pages);
    }
}

TEST_F(ReportTest, RowsPrintClientEntriesFirstThenServerRowsWithinTheMargins) {
    ErrorReport r;
    r.AddErrors(2);
    r.AddServerRows(2);
    r.report.PrepareReport();
    std::vector<std::string> texts;
    double lastTop = 0;
    for (const auto& o : r.report.PreparedPages()[0].Objects) {
        if (o.BandKind != TfrxBandKind::bkMasterData) continue;
        texts.push_back(o.PlainText());
        EXPECT_GT(o.Top, lastTop);
        lastTop = o.Top;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Error 1", "Error 2", "Servidor 1", "Servidor 2"}));
    // First row: below the 10 mm margin and the 25 mm header, 1 mm into its band.
    EXPECT_DOUBLE_EQ(r.Rows(r.band1)[0]->Top, 36);
    EXPECT_DOUBLE_EQ(r.Rows(r.band1)[0]->Left, 10);
    EXPECT_DOUBLE_EQ(r.Rows(r.band1)[0]->Width, 195.9);
    // The footer sits on the bottom margin.
    const TfrxPreparedObject* foot = nullptr;
    for (const auto& o : r.report.PreparedPages()[0].Objects)
        if (o.BandKind == TfrxBandKind::bkPageFooter) foot = &o;
    ASSERT_NE(foot, nullptr);
    EXPECT_DOUBLE_EQ(foot->Top + foot->Height, 279.4 - 10);
}

TEST_F(ReportTest, VariablesAreAskedByTheirExactNameAndBuiltInsAreNot) {
    ErrorReport r;
    r.vars.erase("gStRptDefinicion");  // the handler leaves it untouched
    r.title->Text = "[gStTituloReporte] [gsttituloreporte]";
    r.AddErrors(1);
    r.report.PrepareReport();

    std::set<std::string> asked(r.asked.begin(), r.asked.end());
    EXPECT_EQ(asked, (std::set<std::string>{"gStTituloReporte", "gsttituloreporte",
                                            "gStRptDefinicion", "gStNomProg", "gStCodUsua"}));
    const auto& page = r.report.PreparedPages()[0];
    std::set<std::string> texts;
    for (const auto& o : page.Objects) texts.insert(o.PlainText());
    EXPECT_TRUE(texts.count("Reporte Errores "));  // the misspelt name is the handler's business
    EXPECT_TRUE(texts.count("Quillon: XTolvex"));
    EXPECT_TRUE(texts.count("Usuario: ADMIN"));
    EXPECT_TRUE(texts.count("Página: 1"));
    EXPECT_TRUE(texts.count("Empresa Demo S.A."));
    EXPECT_TRUE(texts.count("NIT: 900123456"));
    // An untouched value prints nothing.
    const TfrxPreparedObject* def = nullptr;
    for (const auto& o : page.Objects)
        if (o.Source && static_cast<const TfrxMemoView*>(o.Source)->Text == "[gStRptDefinicion]")
            def = &o;
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->PlainText(), "");
}

TEST_F(ReportTest, ExpressionsWithoutAValueAndLiteralBrackets) {
    ErrorReport r;
    r.empre.Close();  // no company row: its fields print empty
    r.title->Text = "a[]b [x c] d";
    r.vars["x c"] = "X";
    r.AddErrors(1, "[gStCodUsua] no se expande");
    r.report.PrepareReport();
    EXPECT_EQ(r.Find(0, r.name)->PlainText(), "");
    EXPECT_EQ(r.Find(0, r.nit)->PlainText(), "NIT: ");
    EXPECT_EQ(r.Find(0, r.title)->PlainText(), "a[]b X d");
    // Values taken from the data are printed as they are.
    EXPECT_EQ(r.Rows(r.band1)[0]->PlainText(), "[gStCodUsua] no se expande1");
}

TEST_F(ReportTest, UnknownDataSetOrFieldFailsAndKeepsTheEarlierPages) {
    ErrorReport r;
    r.AddErrors(39);
    r.report.PrepareReport();
    ASSERT_EQ(r.report.PreparedPageCount(), 2);
    for (std::string text : {"[Nada.\"TXT_ERRO\"]", "[QryGnEmpre.\"PAI_EMPR\"]"}) {
        SCOPED_TRACE(text);
        r.title->Text = text;
        EXPECT_THROW(r.report.PrepareReport(), EReportError);
        EXPECT_EQ(r.report.PreparedPageCount(), 2);
    }
    // A field in the list that the dataset lacks.
    r.dsEmpre.SetFieldNames({});
    r.title->Text = "[QryGnEmpre.\"NO_HAY\"]";
    EXPECT_THROW(r.report.PrepareReport(), EReportError);
}

TEST(BoldMarkup, SplitsTextIntoRuns) {
    struct Case {
        std::string text;
        std::vector<TfrxTextRun> runs;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"plain", {{"plain", false}}},
        {"<b>208</b>  Invalid object name 'T1'.",
         {{"208", true}, {"  Invalid object name 'T1'.", false}}},
        {"<b></b>  ", {{"  ", false}}},
        {"a <B>b</B> c", {{"a ", false}, {"b", true}, {" c", false}}},
        {"<b>open to the end", {{"open to the end", true}}},
        {"x</b>y", {{"xy", false}}},
        {"<b>a<b>b</b>c", {{"ab", true}, {"c", false}}},
        {"1 < 2 <i>x</i> <br>", {{"1 < 2 <i>x</i> <br>", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseBoldMarkup(c.text), c.runs);
    }
}

TEST_F(ReportTest, BoldMarkupOfTheDataIsRenderedAndOnlyWhereAllowed) {
    ErrorReport r;
    r.errores.Append();
    r.errores.FieldByName("TXT_ERRO")->SetAsString("<b>208</b>  Invalid object name 'T1'.");
    r.errores.Post();
    r.report.PrepareReport();
    auto rows = r.Rows(r.band1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Runs,
              (std::vector<TfrxTextRun>{{"208", true}, {"  Invalid object name 'T1'.", false}}));

    static_cast<TfrxMemoView*>(r.band1->Views()[0])->AllowHTMLTags = false;
    r.report.PrepareReport();
    EXPECT_EQ(r.Rows(r.band1)[0]->PlainText(), "<b>208</b>  Invalid object name 'T1'.");
}

TEST(HighlightCondition, Evaluates) {
    struct Case {
        const char* condition;
        int line;
        bool result;
    };
    for (Case c : {Case{"(<LINE> MOD 2)<>0", 1, true},
                   {"(<LINE> MOD 2)<>0", 2, false},
                   {"(<LINE> MOD 2)<>0", 3, true},
                   {"(<line#> mod 2) = 0", 4, true},
                   {"<LINE> > 2 AND NOT (<LINE> = 4)", 3, true},
                   {"<LINE> > 2 AND NOT (<LINE> = 4)", 4, false},
                   {"<LINE> <= 1 OR <LINE> >= 10", 10, true},
                   {"<LINE> DIV 3 - 1", 3, false},
                   {"", 1, false},
                   {"  ", 1, false}}) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(EvaluateLineCondition(c.condition, c.line), c.result);
    }
    for (const char* bad :
         {"<LINE> MOD 0", "(<LINE> MOD 2", "<LINE> MOD 2)", "<PAGE> = 1", "LINE = 1", "1 =="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(EvaluateLineCondition(bad, 1), EReportError);
    }
}

TEST_F(ReportTest, OddLinesAreShadedAndEachBandCountsFromOne) {
    ErrorReport r;
    r.AddErrors(3);
    r.AddServerRows(2);
    r.report.PrepareReport();
    auto colors = [&](const TfrxBand* band) {
        std::vector<TColor> out;
        for (auto* o : r.Rows(band)) out.push_back(o->Color);
        return out;
    };
    EXPECT_EQ(colors(r.band1), (std::vector<TColor>{kShade, clNone, kShade}));
    EXPECT_EQ(colors(r.band2), (std::vector<TColor>{kShade, clNone}));
    // Shading changes no font.
    for (auto* o : r.Rows(r.band1)) {
        EXPECT_FALSE(o->Font.Bold);
        EXPECT_EQ(o->Font.Size, 8);
    }
}

TEST_F(ReportTest, ClosedEmptyOrUnboundDataSetsPrintNoRows) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        ErrorReport r;
        r.AddErrors(3);
        r.AddServerRows(3);
        if (variant == 0) {
            r.errores.Close();
            r.dloge.Close();
        } else if (variant == 1) {
            r.errores.EmptyDataSet();
            r.dloge.EmptyDataSet();
        } else {
            r.dsErrores.SetDataSet(nullptr);
            r.dsDloge.SetDataSet(nullptr);
        }
        r.report.PrepareReport();
        ASSERT_EQ(r.report.PreparedPageCount(), 1);
        EXPECT_TRUE(r.Rows(r.band1).empty());
        EXPECT_TRUE(r.Rows(r.band2).empty());
        // Header and footer alone.
        EXPECT_EQ(r.report.PreparedPages()[0].Objects.size(), 9u);
    }
}

TEST_F(ReportTest, LongTextsGrowTheirBandAndMoveTheLinesBelow) {
    ErrorReport r;
    r.empre.Edit();
    r.empre.FieldByName("NOM_EMPR")->SetAsString(std::string(150, 'N'));
    r.empre.Post();
    r.AddErrors(1, std::string(600, 'e') + " ");
    r.AddErrors(1);
    r.report.PrepareReport();

    const auto* name = r.Find(0, r.name);
    ASSERT_NE(name, nullptr);
    double growth = name->Height - 5;
    EXPECT_GT(growth, 3);
    // The lines below the name move down by what it grew; the page's own
    // figures at the right do not.
    EXPECT_DOUBLE_EQ(r.Find(0, r.nit)->Top, 10 + 8 + growth);
    EXPECT_DOUBLE_EQ(r.Find(0, r.title)->Top, 10 + 12 + growth);
    for (const auto& o : r.report.PreparedPages()[0].Objects) {
        if (o.Source && o.Source->Left == 170) {
            EXPECT_LT(o.Top, 10 + 25);
        }
    }

    auto rows = r.Rows(r.band1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GT(rows[0]->Height, 5 + 3);
    // The next row starts 1 mm below the grown band of the first.
    EXPECT_DOUBLE_EQ(rows[1]->Top, rows[0]->Top + rows[0]->Height + 1);
    EXPECT_GE(rows[0]->Top, 10 + 25 + growth);
}

TEST_F(ReportTest, ARowTallerThanThePageRestSplitsWithoutLosingText) {
    ErrorReport r;
    r.AddErrors(36);  // 14.4 mm left on the first page
    std::string longText;
    for (int i = 0; i < 120; ++i)
        longText += "<b>" + std::to_string(i) + "</b> palabra" + std::to_string(i) + " ";
    r.AddServerRows(1, longText);
    r.AddServerRows(1, "ultima ");
    r.report.PrepareReport();
    auto parts = r.Rows(r.band2);
    ASSERT_GE(parts.size(), 3u);  // the long row on at least two pages, then the last row
    EXPECT_GE(r.report.PreparedPageCount(), 2);

    std::string joined;
    int bold = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        joined += parts[i]->PlainText();
        for (const auto& run : parts[i]->Runs) bold += run.Bold ? 1 : 0;
        EXPECT_LE(parts[i]->Top + parts[i]->Height, 279.4 - 10 - 4 + 1e-6);
        EXPECT_EQ(parts[i]->Color, kShade);  // both parts keep the row's shading
    }
    std::string expected;
    for (const auto& run : ParseBoldMarkup(longText + "1")) expected += run.Text;
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(bold, 120);
    EXPECT_EQ(parts.back()->PlainText(), "ultima 1");
    EXPECT_EQ(parts.back()->Color, clNone);
}

TEST_F(ReportTest, PageNumbersFollowThePages) {
    ErrorReport r;
    r.AddErrors(80);
    r.report.PrepareReport();
    ASSERT_EQ(r.report.PreparedPageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        std::set<std::string> texts;
        for (const auto& o : r.report.PreparedPages()[static_cast<size_t>(p)].Objects)
            texts.insert(o.PlainText());
        EXPECT_TRUE(texts.count("Página: " + std::to_string(p + 1))) << p;
    }
    // Preparing again without clearing appends and keeps counting.
    r.report.PrepareReport(false);
    EXPECT_EQ(r.report.PreparedPageCount(), 6);
    r.report.PrepareReport();
    EXPECT_EQ(r.report.PreparedPageCount(), 3);
}

TEST_F(ReportTest, ShowReportWritesThePdfIntoTheProductTmpFolderAndOpensIt) {
    ErrorReport r;
    r.AddErrors(3);
    std::string file = r.report.ShowReport();
    const std::string folder = home_.DataHome() + "/Brontec/Quillon/Tmp/";
    EXPECT_EQ(file.substr(0, folder.size()), folder);
    EXPECT_EQ(ExtractFileExt(file), ".pdf");
    EXPECT_EQ(testsupport::ReadAll(file).substr(0, 4), "%PDF");
    EXPECT_EQ(opened_, std::vector<std::string>{file});

    // A second preview never overwrites the first.
    std::string second = r.report.ShowPreparedReport();
    EXPECT_NE(second, file);
    EXPECT_TRUE(FileExists(file));

    r.report.SetPreviewFolder(home_.Path() + "/otra");
    std::string third = r.report.ShowPreparedReport();
    EXPECT_EQ(ExtractFilePath(third), home_.Path() + "/otra/");
    EXPECT_TRUE(FileExists(third));
}

// The preview handler decides between its own window and the shell: the PDF
// is written in every case, and the shell gets it only when no window showed.
TEST_F(ReportTest, PreviewHandlerShowsTheReportOrLeavesItToTheShell) {
    struct Case {
        const char* name;
        bool installed, shows;
    };
    for (Case c : {Case{"no handler", false, false},
                   {"window shown", true, true},
                   {"no display", true, false}}) {
        SCOPED_TRACE(c.name);
        opened_.clear();
        ErrorReport r;
        r.AddErrors(2);
        std::vector<int> pagesSeen;
        TfrxPreviewHandler previous =
            SetPreviewHandler(c.installed ? TfrxPreviewHandler([&](TfrxReport& shown) {
                pagesSeen.push_back(shown.PreparedPageCount());
                EXPECT_EQ(&shown, &r.report);
                return c.shows;
            })
                                          : TfrxPreviewHandler());
        const std::string file = r.report.ShowReport();
        SetPreviewHandler(previous);
        EXPECT_EQ(testsupport::ReadAll(file).substr(0, 4), "%PDF");
        EXPECT_EQ(pagesSeen, c.installed ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(opened_, c.shows ? std::vector<std::string>{} : std::vector<std::string>{file});
    }
}

TEST_F(ReportTest, AnUnwritablePreviewFolderRaisesAndOpensNothing) {
    ErrorReport r;
    WriteFileBytes(home_.Path() + "/archivo", "x");
    r.report.SetPreviewFolder(home_.Path() + "/archivo/sub");
    EXPECT_THROW(r.report.ShowReport(), EFCreateError);
    EXPECT_TRUE(opened_.empty());
    EXPECT_THROW(r.report.SaveToPDF(home_.Path() + "/no/existe/r.pdf"), EFCreateError);
    EXPECT_FALSE(FileExists(home_.Path() + "/no/existe/r.pdf"));

    TfrxReport empty(nullptr);
    EXPECT_THROW(empty.ShowPreparedReport(), EReportError);
}

// Drawn with Cairo: a shaded row is grey at its empty right end, an unshaded
// one white, and the bold header text puts ink on the page.
TEST_F(ReportTest, DrawnPageShowsShadingAndText) {
    ErrorReport r;
    r.AddErrors(4);
    r.AddServerRows(2);
    r.report.PrepareReport();
    constexpr double scale = 150 / 72.0;  // 150 dpi
    const auto& page = r.report.PreparedPages()[0];
    int w = static_cast<int>(page.Width / 25.4 * 150),
        h = static_cast<int>(page.Height / 25.4 * 150);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    DrawPreparedPage(r.report, 0, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    if (const char* out = std::getenv("REPORT_PNG_OUT")) cairo_surface_write_to_png(s, out);

    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    auto pixel = [&](double xmm, double ymm) {
        int x = static_cast<int>(xmm / 25.4 * 150), y = static_cast<int>(ymm / 25.4 * 150);
        uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return v & 0xFFFFFF;
    };
    auto rows = r.Rows(r.band1);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(pixel(200, rows[0]->Top + 2.5), 0xE9E9E9u);
    EXPECT_EQ(pixel(200, rows[1]->Top + 2.5), 0xFFFFFFu);
    EXPECT_EQ(pixel(200, rows[2]->Top + 2.5), 0xE9E9E9u);
    EXPECT_EQ(pixel(200, r.Rows(r.band2)[0]->Top + 2.5), 0xE9E9E9u);
    int ink = 0;
    for (double x = 50; x < 100; x += 0.2)
        for (double y = 13.5; y < 17.5; y += 0.2) ink += pixel(x, y) != 0xFFFFFFu;
    EXPECT_GT(ink, 20);
    cairo_surface_destroy(s);
}

// A PNG chunk with its length and check sum.
std::string PngChunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((data.size() >> shift) & 0xFF);
    out += type + data;
    const std::string summed = type + data;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(summed.data()), static_cast<uInt>(summed.size()));
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

// A whole black-and-white PNG of the given size: small in the file however
// many pixels it declares.
std::string BlankPng(uint32_t w, uint32_t h) {
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int shift : {24, 16, 8, 0}) ihdr += static_cast<char>((v >> shift) & 0xFF);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit grey, no interlace
    const std::string raw(static_cast<size_t>(h) * (1 + (w + 7) / 8), '\0');
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string idat(size, '\0');
    compress2(reinterpret_cast<Bytef*>(idat.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    idat.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) +
           PngChunk("IEND", "");
}

// The PNG with a chunk put after its header.
std::string WithChunk(const std::string& png, const std::string& chunk) {
    return png.substr(0, 8 + 25) + chunk + png.substr(8 + 25);
}

// A bitmap of 4 colours (red, green, blue, yellow) whose rows are run-length
// compressed in the given bits.
std::string RleBmp(int bits, int w, int h, const std::string& rows) {
    using testsupport::Poner16;
    using testsupport::Poner32;
    std::string cab;
    Poner32(cab, 40);
    Poner32(cab, static_cast<uint32_t>(w));
    Poner32(cab, static_cast<uint32_t>(h));
    Poner16(cab, 1);
    Poner16(cab, static_cast<uint32_t>(bits));
    Poner32(cab, bits == 8 ? 1 : 2);
    Poner32(cab, static_cast<uint32_t>(rows.size()));
    Poner32(cab, 2835);
    Poner32(cab, 2835);
    Poner32(cab, 4);
    Poner32(cab, 0);
    const std::string paleta("\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0\0\xFF\xFF\0",
                             16);  // red, green, blue, yellow
    std::string out = "BM";
    Poner32(out, static_cast<uint32_t>(14 + cab.size() + paleta.size() + rows.size()));
    Poner32(out, 0);
    Poner32(out, static_cast<uint32_t>(14 + cab.size() + paleta.size()));
    return out + cab + paleta + rows;
}

// A picture field holding a picture is fitted into its box and centred;
// bytes that are no picture, or a picture beyond what a logo may be, print
// nothing.
TEST_F(ReportTest, PictureFromAFieldIsFittedAndCentred) {
    cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* rc = cairo_create(red);
    cairo_set_source_rgb(rc, 1, 0, 0);
    cairo_paint(rc);
    cairo_destroy(rc);
    std::string png;
    cairo_surface_write_to_png_stream(
        red,
        [](void* closure, const unsigned char* data, unsigned int len) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), len);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(red);

    std::string rleRows;
    for (int y = 0; y < 10; ++y) rleRows += std::string("\x0A\0\0\0", 4);
    rleRows += std::string("\0\x01", 2);
    const struct {
        const char* name;
        std::string bytes;
        bool shown;
    } logos[] = {
        {"PNG", png, true},
        {"run-length bitmap", RleBmp(8, 10, 10, rleRows), true},
        {"no picture", "BM not a png", false},
        {"PNG of more pixels than a logo has", BlankPng(8193, 8193), false},
    };
    for (const auto& l : logos) {
        SCOPED_TRACE(l.name);
        TClientDataSet empre(nullptr);
        empre.FieldDefs().Add("BMP_REPO", ftWideMemo);
        empre.CreateDataSet();
        empre.Append();
        empre.FieldByName("BMP_REPO")->SetAsString(l.bytes);
        empre.Post();
        TfrxDBDataset ds(nullptr);
        ds.SetUserName("QryGnEmpre");
        ds.SetDataSet(&empre);
        TfrxReport report(nullptr);
        report.AddDataSet(&ds);
        auto* page = new TfrxReportPage(&report);
        auto* header = new TfrxPageHeader(page);
        header->Height = 25;
        auto* logo = new TfrxPictureView(header);
        logo->SetBounds(0, 0, 40, 25);
        logo->DataSetName = "QryGnEmpre";
        logo->DataField = "BMP_REPO";
        report.PrepareReport();

        constexpr int dpi = 72;  // one pixel per point
        const auto& p = report.PreparedPages()[0];
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(p.Width / 25.4 * dpi),
                                       static_cast<int>(p.Height / 25.4 * dpi));
        cairo_t* cr = cairo_create(s);
        DrawPreparedPage(report, 0, cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        auto pixel = [&](double xmm, double ymm) {
            int x = static_cast<int>(xmm / 25.4 * dpi), y = static_cast<int>(ymm / 25.4 * dpi);
            return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s) +
                                                      x * 4) &
                   0xFFFFFF;
        };
        // The square picture fills the box's height: 25 mm wide from 7.5 mm.
        EXPECT_EQ(pixel(10 + 20, 10 + 12.5), l.shown ? 0xFF0000u : 0xFFFFFFu);
        EXPECT_EQ(pixel(10 + 3, 10 + 12.5), 0xFFFFFFu);
        EXPECT_EQ(pixel(10 + 37, 10 + 12.5), 0xFFFFFFu);
        cairo_surface_destroy(s);
    }
}

std::string Jpeg(const std::vector<std::vector<testsupport::TRgb>>& p, bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buf, &size);
    info.image_width = static_cast<JDIMENSION>(p[0].size());
    info.image_height = static_cast<JDIMENSION>(p.size());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> line(p[0].size() * 3);
    for (const auto& row : p) {
        for (size_t x = 0; x < row.size(); ++x) {
            line[x * 3] = row[x].R;
            line[x * 3 + 1] = row[x].G;
            line[x * 3 + 2] = row[x].B;
        }
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buf), size);
    free(buf);
    return out;
}

// Logos come as PNG, as Windows bitmaps of the usual depths and headers, or
// as JPEG; each decodes upright and unmirrored. Damaged or unknown bytes
// give no picture, and nothing breaks.
TEST(Pictures, EachFormatDecodesUprightAndDamagedBytesGiveNone) {
    using testsupport::TFormaBmp;
    using testsupport::TRgb;
    // An odd width makes the bitmap rows padded.
    const auto cuartos = testsupport::Cuartos(14, 10);
    auto dosColores = cuartos;
    for (auto& fila : dosColores)
        for (size_t x = 0; x < fila.size(); ++x)
            fila[x] = x < fila.size() / 2 ? TRgb{255, 0, 0} : TRgb{0, 0, 255};
    const std::string bmp24 = testsupport::Bmp(cuartos);
    std::string rle = bmp24;
    rle[30] = 1;  // run-length compression
    std::string ancho0 = bmp24;
    ancho0[18] = ancho0[19] = 0;
    std::string enorme = bmp24;
    enorme[20] = 0x10;  // 1,048,590 pixels wide: more than the bytes hold
    std::string paletaCorta = testsupport::Bmp(cuartos, TFormaBmp{8});
    paletaCorta.resize(14 + 40 + 6);
    const std::string png = testsupport::Png(cuartos);
    // JPEG blurs colour over blocks of pixels: a larger picture keeps clear quarters.
    const auto grandes = testsupport::Cuartos(64, 48);
    const std::string jpeg = Jpeg(grandes);

    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::vector<TRgb>> expected;  // empty: no picture
        int tolerance;
    } cases[] = {
        {"PNG", png, cuartos, 0},
        {"BMP 24 bits, rows from the bottom", bmp24, cuartos, 0},
        {"BMP 32 bits, rows from the top", testsupport::Bmp(cuartos, TFormaBmp{32, true}), cuartos,
         0},
        {"BMP 8 bits with a palette", testsupport::Bmp(cuartos, TFormaBmp{8}), cuartos, 0},
        {"BMP 16 bits with 5-6-5 masks", testsupport::Bmp(cuartos, TFormaBmp{16}), cuartos, 8},
        {"BMP 1 bit", testsupport::Bmp(dosColores, TFormaBmp{1}), dosColores, 0},
        {"BMP core header", testsupport::Bmp(cuartos, TFormaBmp{24, false, 12}), cuartos, 0},
        {"BMP version 5 header", testsupport::Bmp(cuartos, TFormaBmp{24, true, 124}), cuartos, 0},
        {"JPEG", jpeg, grandes, 40},
        {"empty", "", {}, 0},
        {"plain text", "logo.bmp", {}, 0},
        {"bitmap signature alone", "BM", {}, 0},
        {"bitmap cut short", bmp24.substr(0, bmp24.size() - 3), {}, 0},
        {"bitmap palette cut short", paletaCorta, {}, 0},
        {"compressed bitmap", rle, {}, 0},
        {"bitmap without width", ancho0, {}, 0},
        {"bitmap wider than its bytes", enorme, {}, 0},
        {"PNG cut short", png.substr(0, png.size() / 2), {}, 0},
        {"JPEG header only", jpeg.substr(0, 20), {}, 0},
        {"a PNG signature and then text", std::string("\x89PNG\r\n\x1a\nnada", 12), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_surface_t* s = DecodePicture(c.bytes);
        if (c.expected.empty()) {
            EXPECT_EQ(s, nullptr);
            if (s) cairo_surface_destroy(s);
            continue;
        }
        ASSERT_NE(s, nullptr);
        const int h = static_cast<int>(c.expected.size()),
                  w = static_cast<int>(c.expected[0].size());
        ASSERT_EQ(cairo_image_surface_get_width(s), w);
        ASSERT_EQ(cairo_image_surface_get_height(s), h);
        // Two pixels of each quarter, away from the borders between them.
        for (int y : {h / 8, h / 2 - 1 - h / 8, h / 2 + h / 8, h - 1 - h / 8})
            for (int x : {w / 8, w / 2 - 1 - w / 8, w / 2 + w / 8, w - 1 - w / 8}) {
                const TRgb got = testsupport::PixelDe(s, x, y);
                const TRgb& want = c.expected[y][x];
                EXPECT_TRUE(testsupport::Cerca(got, want, c.tolerance))
                    << x << "," << y << ": " << int(got.R) << " " << int(got.G) << " "
                    << int(got.B);
            }
        cairo_surface_destroy(s);
    }
}

// A JPEG whose frame declares another size than its data has.
std::string WithFrameSize(std::string jpeg, uint16_t w, uint16_t h) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
            (jpeg[i + 1] == '\xC0' || jpeg[i + 1] == '\xC2')) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
    ADD_FAILURE() << "no frame";
    return jpeg;
}

// Small pictures that declare more than a logo can be, or chunks longer than
// their file, are refused before their pixels or coefficients are allocated;
// what a picture holds besides its pixels (text) is not decoded. A child
// process decodes the crafted pictures with its address space limited, so
// that they show themselves within bounded memory (not under the
// sanitizers, which reserve vast address space of their own).
TEST(Pictures, PicturesDeclaringTooMuchAreRefusedInBoundedMemory) {
    const std::string png = testsupport::Png(testsupport::Cuartos(14, 10));
    const std::string huge = std::string("\x7F\xFF\xFF\xF0", 4) + "tEXtComment";
    const std::string progressive = Jpeg(testsupport::Cuartos(64, 48), true);
    const struct {
        const char* name;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"PNG with a text chunk",
         WithChunk(png, PngChunk("tEXt", std::string("Comment\0logo", 12))), true},
        {"PNG with a compressed text chunk",
         WithChunk(png, PngChunk("zTXt", std::string("C\0\0x\x9c", 5))), true},
        {"progressive JPEG", progressive, true},
        {"PNG text chunk of 2 GB in a small file", WithChunk(png, huge + std::string(200, 'x')),
         false},
        {"PNG chunk one byte longer than the file", png.substr(0, png.size() - 1), false},
        {"PNG header chunk of the wrong length",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0cIHDR", 16) + png.substr(16), false},
        {"PNG with more pixels than a logo has", BlankPng(8193, 8193), false},
        {"PNG wider than a logo is", BlankPng(40000, 1), false},
        {"progressive JPEG whose coefficients exceed the working memory",
         WithFrameSize(progressive, 6000, 6000), false},
        {"progressive JPEG with more pixels than a logo has",
         WithFrameSize(progressive, 20000, 20000), false},
        {"JPEG wider than a logo is", WithFrameSize(Jpeg(testsupport::Cuartos(64, 48)), 65000, 8),
         false},
    };
    // Within the limits: the largest picture a logo may be decodes.
    cairo_surface_t* largest = DecodePicture(BlankPng(8192, 8192));
    ASSERT_NE(largest, nullptr);
    cairo_surface_destroy(largest);
    auto decodeAll = [&] {
        int failed = 0;
        for (const auto& c : cases) {
            cairo_surface_t* s = DecodePicture(c.bytes);
            if ((s != nullptr) != c.shown) failed |= 1 << (&c - cases);
            if (s) cairo_surface_destroy(s);
        }
        return failed;
    };
    const int failed = decodeAll();
    for (const auto& c : cases)
        EXPECT_EQ(failed & (1 << (&c - cases)), 0)
            << c.name << (c.shown ? ": not shown" : ": shown");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512u << 20);
        const rlimit as{limit, limit};
        setrlimit(RLIMIT_AS, &as);
#endif
        _exit(decodeAll() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "within limited memory: " << status;
}

// Run-length compressed bitmaps, 8 and 4 bits: encoded runs, runs of indices
// as they are (padded), the end of a row, a move, the end of the bitmap. The
// expected pictures are rows from the top: R red, G green, B blue, Y yellow,
// and . for a pixel a move skipped (transparent).
TEST(Pictures, RunLengthBitmapsDecodeTheirRunsAndEscapes) {
    auto bytes = [](std::initializer_list<int> v) {
        std::string s;
        for (int b : v) s += static_cast<char>(b);
        return s;
    };
    // From the bottom: a run of blue and one of yellow; five indices as they
    // are and a green; two red and a move over the rest of the row and most
    // of the next one; two green; the end.
    const std::string rle8 = bytes({3,      2, 3, 3, 0, 0, /**/ 0, 5, 0, 1, 2, 3, 0, 0, 1, 1, 0, 0,
                                    /**/ 2, 0, 0, 2, 2, 1, 2,      1, 0, 1});
    // The same in 4 bits, with a bottom row of alternating indices.
    const std::string rle4 =
        bytes({6,      0x23, 0, 0, /**/ 0, 5, 0x01, 0x23, 0x00, 0, 1, 0x10, 0, 0,
               /**/ 2, 0x00, 0, 2, 2,      1, 2,    0x11, 0,    1});
    const std::vector<std::string> picture8 = {"....GG", "RR....", "RGBYRG", "BBBYYY"};
    const std::vector<std::string> picture4 = {"....GG", "RR....", "RGBYRG", "BYBYBY"};
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;  // empty: no picture
    } cases[] = {
        {"8 bits", RleBmp(8, 6, 4, rle8), picture8},
        {"4 bits", RleBmp(4, 6, 4, rle4), picture4},
        {"a run longer than its row is cut at the edge",
         RleBmp(8, 6, 2, bytes({9, 1, 0, 0, 6, 2, 0, 1})),
         {"BBBBBB", "GGGGGG"}},
        {"cut before the end of the bitmap", RleBmp(8, 6, 4, rle8.substr(0, rle8.size() - 2)), {}},
        {"a run of indices cut short", RleBmp(8, 6, 4, bytes({0, 5, 0, 1})), {}},
        {"a move past the right edge", RleBmp(8, 6, 4, bytes({0, 2, 7, 0, 0, 1})), {}},
        {"a move past the top", RleBmp(8, 6, 4, bytes({0, 2, 0, 5, 0, 1})), {}},
        {"a run above the top row", RleBmp(8, 6, 1, bytes({0, 0, 1, 1, 0, 1})), {}},
        {"8-bit compression of 4-bit pixels", RleBmp(8, 6, 4, rle8).replace(30, 1, 1, '\2'), {}},
        {"4-bit compression of 8-bit pixels", RleBmp(4, 6, 4, rle4).replace(30, 1, 1, '\1'), {}},
        {"rows from the top", RleBmp(8, 6, 4, rle8).replace(22, 4, "\xFC\xFF\xFF\xFF"), {}},
    };
    const std::map<char, uint32_t> colours = {
        {'R', 0xFFFF0000u}, {'G', 0xFF00FF00u}, {'B', 0xFF0000FFu}, {'Y', 0xFFFFFF00u}, {'.', 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_surface_t* s = DecodePicture(c.bytes);
        if (c.expected.empty()) {
            EXPECT_EQ(s, nullptr);
            if (s) cairo_surface_destroy(s);
            continue;
        }
        ASSERT_NE(s, nullptr);
        const int h = static_cast<int>(c.expected.size()),
                  w = static_cast<int>(c.expected[0].size());
        ASSERT_EQ(cairo_image_surface_get_width(s), w);
        ASSERT_EQ(cairo_image_surface_get_height(s), h);
        cairo_surface_flush(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t got = reinterpret_cast<const uint32_t*>(
                    cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
                EXPECT_EQ(got, colours.at(c.expected[y][x])) << x << "," << y;
            }
        cairo_surface_destroy(s);
    }
}

}  // namespace

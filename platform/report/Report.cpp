#include "report/Report.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <string_view>

#include "report/ReportTextLayout.h"
#include "rtl/Files.h"
#include "rtl/Text.h"

QUILLON_EXCEPTION_CLASS_IMPL(EReportError);
// Out of line so that the vtable and type information live in one object file.
TfrxDBDataset::~TfrxDBDataset() = default;
TfrxView::~TfrxView() = default;
TfrxMemoView::~TfrxMemoView() = default;
TfrxPictureView::~TfrxPictureView() = default;
TfrxReportPage::~TfrxReportPage() = default;
TfrxBand::~TfrxBand() = default;
TfrxReportTitle::~TfrxReportTitle() = default;
TfrxPageHeader::~TfrxPageHeader() = default;
TfrxPageFooter::~TfrxPageFooter() = default;
TfrxMasterData::~TfrxMasterData() = default;

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its parsed configuration for the life of the process, in
// pointers stored as offsets that the leak checker cannot follow.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

using reportlayout::JoinRuns;

namespace {

bool StartsNoCase(std::string_view s, size_t at, std::string_view what) {
    return s.size() >= at + what.size() && SameText(s.substr(at, what.size()), what);
}

// ---------------------------------------------------------------------------
// Highlight conditions.

class TConditionParser {
public:
    TConditionParser(std::string_view text, int line) : FText(text), FLine(line) {}

    int64_t Run() {
        int64_t v = ParseOr();
        Skip();
        if (FPos != FText.size()) Fail();
        return v;
    }

private:
    [[noreturn]] void Fail() const {
        throw EReportError("Invalid highlight condition: " + std::string(FText));
    }
    void Skip() {
        while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    }
    bool Word(std::string_view w) {
        Skip();
        if (!StartsNoCase(FText, FPos, w)) return false;
        size_t end = FPos + w.size();
        if (end < FText.size() &&
            (std::isalnum(static_cast<unsigned char>(FText[end])) || FText[end] == '_'))
            return false;
        FPos = end;
        return true;
    }
    bool Sym(std::string_view s) {
        Skip();
        if (FText.substr(FPos, s.size()) != s) return false;
        FPos += s.size();
        return true;
    }
    int64_t ParseOr() {
        int64_t v = ParseAnd();
        while (Word("OR")) {
            int64_t r = ParseAnd();
            v = (v != 0 || r != 0) ? 1 : 0;
        }
        return v;
    }
    int64_t ParseAnd() {
        int64_t v = ParseNot();
        while (Word("AND")) {
            int64_t r = ParseNot();
            v = (v != 0 && r != 0) ? 1 : 0;
        }
        return v;
    }
    int64_t ParseNot() {
        if (Word("NOT")) return ParseNot() == 0 ? 1 : 0;
        return ParseCompare();
    }
    int64_t ParseCompare() {
        int64_t a = ParseAdd();
        Skip();
        if (IsLineToken()) Fail();
        if (Sym("<>")) return a != ParseAdd();
        if (Sym("<=")) return a <= ParseAdd();
        if (Sym(">=")) return a >= ParseAdd();
        if (Sym("=")) return a == ParseAdd();
        if (Sym("<")) return a < ParseAdd();
        if (Sym(">")) return a > ParseAdd();
        return a;
    }
    int64_t ParseAdd() {
        int64_t v = ParseMul();
        for (;;) {
            if (Sym("+")) v += ParseMul();
            else if (Sym("-")) v -= ParseMul();
            else return v;
        }
    }
    int64_t ParseMul() {
        int64_t v = ParseUnary();
        for (;;) {
            if (Sym("*")) {
                v *= ParseUnary();
            } else if (Word("MOD") || Word("DIV")) {
                bool isMod = SameText(FText.substr(FPos - 3, 3), "MOD");
                int64_t r = ParseUnary();
                if (r == 0)
                    throw EReportError("Division by zero in highlight condition: " +
                                       std::string(FText));
                v = isMod ? v % r : v / r;
            } else {
                return v;
            }
        }
    }
    int64_t ParseUnary() {
        if (Sym("-")) return -ParseUnary();
        return ParsePrimary();
    }
    bool IsLineToken() const {
        return StartsNoCase(FText, FPos, "<LINE>") || StartsNoCase(FText, FPos, "<LINE#>");
    }
    int64_t ParsePrimary() {
        Skip();
        if (StartsNoCase(FText, FPos, "<LINE>")) {
            FPos += 6;
            return FLine;
        }
        if (StartsNoCase(FText, FPos, "<LINE#>")) {
            FPos += 7;
            return FLine;
        }
        if (Sym("(")) {
            int64_t v = ParseOr();
            if (!Sym(")")) Fail();
            return v;
        }
        if (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
            int64_t v = 0;
            while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
                if (v > (INT64_MAX - 9) / 10) Fail();
                v = v * 10 + (FText[FPos++] - '0');
            }
            return v;
        }
        Fail();
    }

    std::string_view FText;
    int FLine;
    size_t FPos = 0;
};

std::string UniquePdfName(const std::string& folder, const std::string& component) {
    static std::atomic<unsigned> counter{0};
    std::string base;
    for (char c : component)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') base += c;
    if (base.empty()) base = "Reporte";
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    for (;;) {
        std::string name = folder + base + "_" + stamp + "_" + std::to_string(++counter) + ".pdf";
        if (!FileExists(name)) return name;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

std::vector<TfrxTextRun> ParseBoldMarkup(std::string_view Text) {
    std::vector<TfrxTextRun> runs;
    bool bold = false;
    std::string cur;
    auto flush = [&] {
        if (cur.empty()) return;
        if (!runs.empty() && runs.back().Bold == bold) runs.back().Text += cur;
        else runs.push_back({cur, bold});
        cur.clear();
    };
    size_t i = 0;
    while (i < Text.size()) {
        if (Text[i] == '<' && StartsNoCase(Text, i, "<b>")) {
            flush();
            bold = true;
            i += 3;
        } else if (Text[i] == '<' && StartsNoCase(Text, i, "</b>")) {
            flush();
            bold = false;
            i += 4;
        } else {
            cur += Text[i++];
        }
    }
    flush();
    return runs;
}

bool EvaluateLineCondition(std::string_view Condition, int Line) {
    std::string_view c = Condition;
    while (!c.empty() && std::isspace(static_cast<unsigned char>(c.front()))) c.remove_prefix(1);
    if (c.empty()) return false;
    return TConditionParser(Condition, Line).Run() != 0;
}

std::string TfrxPreparedObject::PlainText() const { return JoinRuns(Runs); }

// ---------------------------------------------------------------------------

TfrxDBDataset::TfrxDBDataset(TComponent* AOwner) : TComponent(AOwner) {}

bool TfrxDBDataset::HasField(std::string_view FieldName) const {
    if (FFieldNames.empty()) return true;
    for (const auto& f : FFieldNames)
        if (SameText(f, FieldName)) return true;
    return false;
}

bool TfrxDBDataset::HasData() const {
    return FDataSet != nullptr && FDataSet->Active() && !FDataSet->IsEmpty();
}

TfrxView::TfrxView(TfrxBand* ABand) : TComponent(ABand), FBand(ABand) {}

void TfrxView::SetBounds(double ALeft, double ATop, double AWidth, double AHeight) {
    Left = ALeft;
    Top = ATop;
    Width = AWidth;
    Height = AHeight;
}

TfrxMemoView::TfrxMemoView(TfrxBand* ABand) : TfrxView(ABand) {}
TfrxPictureView::TfrxPictureView(TfrxBand* ABand) : TfrxView(ABand) {}

TfrxBand::TfrxBand(TfrxReportPage* APage, TfrxBandKind AKind)
    : TComponent(APage), FPage(APage), FKind(AKind) {}

std::vector<TfrxView*> TfrxBand::Views() const {
    std::vector<TfrxView*> out;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* v = dynamic_cast<TfrxView*>(Components(i))) out.push_back(v);
    return out;
}

TfrxReportPage::TfrxReportPage(TfrxReport* AReport) : TComponent(AReport), FReport(AReport) {}

std::vector<TfrxBand*> TfrxReportPage::Bands() const {
    std::vector<TfrxBand*> out;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TfrxBand*>(Components(i))) out.push_back(b);
    return out;
}

void TfrxReportPage::SetPaperSize(TfrxPaperSize Size) {
    switch (Size) {
        case TfrxPaperSize::psA4:
            PaperWidth = 210;
            PaperHeight = 297;
            break;
        case TfrxPaperSize::psLetter:
            PaperWidth = 215.9;
            PaperHeight = 279.4;
            break;
    }
}

double TfrxReportPage::PageWidth() const {
    return Orientation == TfrxOrientation::poPortrait ? PaperWidth : PaperHeight;
}

double TfrxReportPage::PageHeight() const {
    return Orientation == TfrxOrientation::poPortrait ? PaperHeight : PaperWidth;
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

TfrxReport::TfrxReport(TComponent* AOwner) : TComponent(AOwner) {}
TfrxReport::~TfrxReport() = default;

std::vector<TfrxReportPage*> TfrxReport::Pages() const {
    std::vector<TfrxReportPage*> out;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* p = dynamic_cast<TfrxReportPage*>(Components(i))) out.push_back(p);
    return out;
}

void TfrxReport::AddDataSet(TfrxDBDataset* DataSet) {
    if (DataSet && std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end())
        FDataSets.push_back(DataSet);
}

void TfrxReport::RemoveDataSet(TfrxDBDataset* DataSet) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

TfrxDBDataset* TfrxReport::FindDataSet(std::string_view UserName) const {
    for (TfrxDBDataset* d : FDataSets)
        if (SameText(d->UserName(), UserName)) return d;
    return nullptr;
}

std::string TfrxReport::ShowReport(bool ClearLastReport) {
    PrepareReport(ClearLastReport);
    return ShowPreparedReport();
}

std::string TfrxReport::EffectivePreviewFolder() const {
    if (!FPreviewFolder.empty()) return IncludeTrailingPathDelimiter(FPreviewFolder);
    std::string base = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, true);
    if (base.empty())
        throw EFCreateError(
            "Cannot create file \"Brontec/Quillon/Tmp/\". No local application data folder");
    return IncludeTrailingPathDelimiter(base) + "Brontec/Quillon/Tmp/";
}

namespace {
TfrxPreviewHandler& PreviewHandler() {
    static TfrxPreviewHandler handler;
    return handler;
}
}  // namespace

TfrxPreviewHandler SetPreviewHandler(TfrxPreviewHandler Handler) {
    TfrxPreviewHandler previous = std::move(PreviewHandler());
    PreviewHandler() = std::move(Handler);
    return previous;
}

std::string TfrxReport::ShowPreparedReport() {
    std::string folder = EffectivePreviewFolder();
    if (!ForceDirectories(ExcludeTrailingPathDelimiter(folder)))
        throw EFCreateError("Cannot create file \"" + folder + "\". The folder cannot be created");
    std::string file = UniquePdfName(folder, Name());
    SaveToPDF(file);
    // A copy: the handler may install another one while its window is open.
    const TfrxPreviewHandler preview = PreviewHandler();
    if (!preview || !preview(*this)) ShellExecute(0, "open", file, "", folder, SW_SHOWNORMAL);
    return file;
}

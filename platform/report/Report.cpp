#include "report/Report.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <ctime>
#include <exception>
#include <string_view>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include "report/Pictures.h"
#include "rtl/DateTime.h"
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

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;
// Inner spacing of a text box, so that text never touches a shaded edge.
constexpr double kGapX = 0.5;
constexpr double kGapY = 0.25;
constexpr double kEps = 1e-6;

double Pt(double mm) { return mm * kPtPerMm; }
double Mm(double pt) { return pt / kPtPerMm; }

bool StartsNoCase(std::string_view s, size_t at, std::string_view what) {
    return s.size() >= at + what.size() && SameText(s.substr(at, what.size()), what);
}

void SetSourceColor(cairo_t* cr, TColor c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// Pango wants valid UTF-8; broken bytes from a data set become U+FFFD.
std::string ValidUtf8(const std::string& s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

std::string JoinRuns(const std::vector<TfrxTextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.Text;
    return out;
}

// Runs split at a byte offset of their joined text.
std::pair<std::vector<TfrxTextRun>, std::vector<TfrxTextRun>> SplitRuns(
    const std::vector<TfrxTextRun>& runs, size_t at) {
    std::vector<TfrxTextRun> head, tail;
    size_t pos = 0;
    for (const auto& r : runs) {
        size_t end = pos + r.Text.size();
        if (end <= at) {
            head.push_back(r);
        } else if (pos >= at) {
            tail.push_back(r);
        } else {
            head.push_back({r.Text.substr(0, at - pos), r.Bold});
            tail.push_back({r.Text.substr(at - pos), r.Bold});
        }
        pos = end;
    }
    return {head, tail};
}

// Text layout shared by measuring and drawing, so that both agree: points as
// user units and no hinting of metrics.
class TTextLayout {
public:
    // A font map of its own, released with the layout: the shared default
    // one keeps every face it ever matched for the life of the process.
    TTextLayout() {
        FFontMap = pango_cairo_font_map_new();
        FContext = pango_font_map_create_context(FFontMap);
        Setup(FContext);
    }
    ~TTextLayout() {
        g_object_unref(FContext);
        g_object_unref(FFontMap);
    }
    // Drawing on a Cairo context from now on.
    void Target(cairo_t* cr) {
        pango_cairo_update_context(cr, FContext);
        Setup(FContext);
    }
    TTextLayout(const TTextLayout&) = delete;
    TTextLayout& operator=(const TTextLayout&) = delete;

    // A layout of the object's text in its box; the caller unrefs it.
    PangoLayout* Make(const TfrxPreparedObject& o, const std::vector<TfrxTextRun>& runs) const {
        PangoLayout* layout = pango_layout_new(FContext);
        PangoFontDescription* fd = pango_font_description_new();
        // The family list lets fontconfig fall back to any sans face.
        std::string family = o.Font.Name.empty() ? std::string("Sans") : o.Font.Name + ",Sans";
        pango_font_description_set_family(fd, family.c_str());
        pango_font_description_set_weight(fd, o.Font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_size(fd, static_cast<gint>(std::lround(o.Font.Size * PANGO_SCALE)));
        pango_layout_set_font_description(layout, fd);
        pango_font_description_free(fd);

        std::string text = JoinRuns(runs);
        PangoAttrList* attrs = pango_attr_list_new();
        size_t pos = 0;
        for (const auto& r : runs) {
            if (r.Bold && !o.Font.Bold && !r.Text.empty()) {
                PangoAttribute* a = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
                a->start_index = static_cast<guint>(pos);
                a->end_index = static_cast<guint>(pos + r.Text.size());
                pango_attr_list_insert(attrs, a);
            }
            pos += r.Text.size();
        }
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);

        if (o.WordWrap) {
            double w = std::max(0.0, o.Width - 2 * kGapX);
            pango_layout_set_width(layout, static_cast<int>(Pt(w) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            switch (o.HAlign) {
                case TfrxHAlign::haLeft: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
                case TfrxHAlign::haRight: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
                case TfrxHAlign::haCenter: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
            }
        }
        return layout;
    }

    // Height of the text in millimetres, gaps included.
    double TextHeight(const TfrxPreparedObject& o, const std::vector<TfrxTextRun>& runs) const {
        PangoLayout* layout = Make(o, runs);
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        g_object_unref(layout);
        return Mm(static_cast<double>(h) / PANGO_SCALE) + 2 * kGapY;
    }

    // The byte offset where the text stops fitting into a box of that height
    // (millimetres); with Force at least one line is kept. 0 when no line fits.
    size_t FittingBytes(const TfrxPreparedObject& o, double heightMm, bool force) const {
        PangoLayout* layout = Make(o, o.Runs);
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        double limitPt = Pt(heightMm - kGapY);
        size_t fit = 0;
        bool any = false;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            double bottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
            if (bottom > limitPt + kEps && !(force && !any)) break;
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            fit = static_cast<size_t>(line->start_index + line->length);
            any = true;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        // The break's own blanks end the line that fits.
        std::string text = JoinRuns(o.Runs);
        while (fit < text.size() && (text[fit] == ' ' || text[fit] == '\n')) ++fit;
        g_object_unref(layout);
        return fit;
    }

private:
    static void Setup(PangoContext* ctx) {
        pango_cairo_context_set_resolution(ctx, 72.0);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(ctx, fo);
        cairo_font_options_destroy(fo);
    }
    PangoFontMap* FFontMap = nullptr;
    PangoContext* FContext = nullptr;
};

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
        if (end < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[end])) || FText[end] == '_'))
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
                if (r == 0) throw EReportError("Division by zero in highlight condition: " + std::string(FText));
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

// Undoes DisableControls however the walk ends.
struct TControlsGuard {
    TDataSet* DataSet;
    explicit TControlsGuard(TDataSet* ds) : DataSet(ds) { DataSet->DisableControls(); }
    ~TControlsGuard() { DataSet->EnableControls(); }
};

}  // namespace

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

TfrxBand::TfrxBand(TfrxReportPage* APage, TfrxBandKind AKind) : TComponent(APage), FPage(APage), FKind(AKind) {}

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
        case TfrxPaperSize::psA4: PaperWidth = 210; PaperHeight = 297; break;
        case TfrxPaperSize::psLetter: PaperWidth = 215.9; PaperHeight = 279.4; break;
    }
}

double TfrxReportPage::PageWidth() const {
    return Orientation == TfrxOrientation::poPortrait ? PaperWidth : PaperHeight;
}

double TfrxReportPage::PageHeight() const {
    return Orientation == TfrxOrientation::poPortrait ? PaperHeight : PaperWidth;
}

// ---------------------------------------------------------------------------
// Preparation: design pages into prepared pages.

namespace {

struct TPreparedBand {
    std::vector<TfrxPreparedObject> Objects;  // Top relative to the band
    double Height = 0;
};

class TReportBuilder {
public:
    TReportBuilder(const TfrxReport& report, std::vector<TfrxPreparedPage>& pages)
        : FReport(report), FPages(pages), FNow(Now()) {}

    void Build(const TfrxReportPage& page) {
        FPage = &page;
        FTitle = FHeader = FFooter = nullptr;
        std::vector<const TfrxMasterData*> data;
        for (const TfrxBand* b : page.Bands()) {
            switch (b->Kind()) {
                case TfrxBandKind::bkReportTitle: if (!FTitle) FTitle = b; break;
                case TfrxBandKind::bkPageHeader: if (!FHeader) FHeader = b; break;
                case TfrxBandKind::bkPageFooter: if (!FFooter) FFooter = b; break;
                case TfrxBandKind::bkMasterData: data.push_back(static_cast<const TfrxMasterData*>(b)); break;
            }
        }
        FLimit = page.PageHeight() - page.BottomMargin - (FFooter ? FFooter->Height : 0);
        StartPage();
        if (FTitle) Place(BuildBand(*FTitle), FTitle->AllowSplit);
        for (const TfrxMasterData* band : data) {
            TDataSet* ds = band->DataSet ? band->DataSet->DataSet() : nullptr;
            if (!ds || !ds->Active()) continue;
            TControlsGuard guard(ds);
            FLine = 0;
            for (ds->First(); !ds->Eof(); ds->Next()) {
                ++FLine;
                Place(BuildBand(*band), band->AllowSplit);
            }
            FLine = 0;
        }
        FinishPage();
    }

private:
    TfrxPreparedPage& Current() { return FPages.back(); }

    void StartPage() {
        TfrxPreparedPage p;
        p.Width = FPage->PageWidth();
        p.Height = FPage->PageHeight();
        FPages.push_back(std::move(p));
        FY = FPage->TopMargin;
        if (FHeader) {
            TPreparedBand hb = BuildPageBand(*FHeader);
            Emit(hb);
            FY += hb.Height;
        }
        FBandStart = FY;
    }

    void FinishPage() {
        if (!FFooter) return;
        TPreparedBand fb = BuildPageBand(*FFooter);
        FY = FPage->PageHeight() - FPage->BottomMargin - FFooter->Height;
        Emit(fb);
    }

    void NewPage() {
        FinishPage();
        StartPage();
    }

    void Emit(const TPreparedBand& band) {
        for (TfrxPreparedObject o : band.Objects) {
            o.Left += FPage->LeftMargin;
            o.Top += FY;
            Current().Objects.push_back(std::move(o));
        }
    }

    // Puts a band at the current position, moving to a new page or
    // splitting it when it does not fit.
    void Place(TPreparedBand band, bool allowSplit) {
        for (;;) {
            double avail = FLimit - FY;
            bool pageHasBands = FY > FBandStart + kEps;
            if (band.Height <= avail + kEps) break;
            if (!allowSplit || avail <= kEps) {
                if (pageHasBands) {
                    NewPage();
                    continue;
                }
                break;  // taller than a whole page: printed as it is
            }
            auto [head, tail, progress] = Split(band, avail, !pageHasBands);
            if (!progress) {
                if (pageHasBands) {
                    NewPage();
                    continue;
                }
                break;
            }
            Emit(head);
            NewPage();
            band = std::move(tail);
        }
        Emit(band);
        FY += band.Height;
    }

    struct TSplit {
        TPreparedBand Head, Tail;
        bool Progress = false;  // some text line stays on this page
    };

    TSplit Split(const TPreparedBand& band, double avail, bool force) {
        TSplit s;
        s.Head.Height = avail;
        s.Tail.Height = band.Height - avail;
        for (const auto& o : band.Objects) {
            double bottom = o.Top + o.Height;
            if (bottom <= avail + kEps) {
                s.Head.Objects.push_back(o);
                continue;
            }
            if (o.Top >= avail - kEps) {
                TfrxPreparedObject t = o;
                t.Top -= avail;
                s.Tail.Objects.push_back(std::move(t));
                continue;
            }
            // The object straddles the page's end.
            double room = avail - o.Top;
            if (o.Kind == TfrxPreparedObject::TKind::okPicture) {
                TfrxPreparedObject t = o;
                t.Top = 0;
                s.Tail.Height = std::max(s.Tail.Height, t.Height);
                s.Tail.Objects.push_back(std::move(t));
                continue;
            }
            size_t fit = FText.FittingBytes(o, room, force);
            std::string all = o.PlainText();
            if (fit >= all.size()) {
                // All its text fits: the box ends with the page.
                TfrxPreparedObject h = o;
                h.Height = room;
                s.Head.Objects.push_back(std::move(h));
                s.Progress = true;
                continue;
            }
            auto [headRuns, tailRuns] = SplitRuns(o.Runs, fit);
            if (fit > 0) {
                TfrxPreparedObject h = o;
                h.Runs = std::move(headRuns);
                h.Height = room;
                s.Head.Objects.push_back(std::move(h));
                s.Progress = true;
            }
            TfrxPreparedObject t = o;
            t.Runs = std::move(tailRuns);
            t.Top = 0;
            t.Height = std::max(bottom - avail, FText.TextHeight(t, t.Runs));
            if (fit == 0) t.Height = std::max(t.Height, o.Height);
            s.Tail.Height = std::max(s.Tail.Height, t.Height);
            s.Tail.Objects.push_back(std::move(t));
        }
        return s;
    }

    // A page's header or footer: it belongs to no record, so its line is 0.
    TPreparedBand BuildPageBand(const TfrxBand& band) {
        const int line = FLine;
        FLine = 0;
        TPreparedBand built = BuildBand(band);
        FLine = line;
        return built;
    }

    TPreparedBand BuildBand(const TfrxBand& band) {
        struct TItem {
            TfrxPreparedObject Obj;
            double DesignTop, DesignBottom, Growth = 0, Shift = 0;
            TfrxShiftMode ShiftMode;
        };
        std::vector<TItem> items;
        double designBottom = 0;
        for (const TfrxView* v : band.Views()) {
            TItem it{{}, v->Top, v->Top + v->Height, 0, 0, v->ShiftMode};
            TfrxPreparedObject& o = it.Obj;
            o.Left = v->Left;
            o.Top = v->Top;
            o.Width = v->Width;
            o.Height = v->Height;
            o.Source = v;
            o.BandKind = band.Kind();
            o.Line = FLine;
            if (auto* m = dynamic_cast<const TfrxMemoView*>(v)) {
                o.Kind = TfrxPreparedObject::TKind::okText;
                o.Font = m->Font;
                o.HAlign = m->HAlign;
                o.VAlign = m->VAlign;
                o.WordWrap = m->WordWrap;
                o.Color = m->Color;
                if (m->Highlight.Color != clNone && EvaluateLineCondition(m->Highlight.Condition, FLine))
                    o.Color = m->Highlight.Color;
                std::string text = ValidUtf8(Expand(m->Text));
                if (m->AllowHTMLTags) o.Runs = ParseBoldMarkup(text);
                else if (!text.empty()) o.Runs = {{text, false}};
                if (m->StretchMode == TfrxStretchMode::smActualHeight) {
                    double h = FText.TextHeight(o, o.Runs);
                    if (h > o.Height) {
                        it.Growth = h - o.Height;
                        o.Height = h;
                    }
                }
            } else if (auto* p = dynamic_cast<const TfrxPictureView*>(v)) {
                o.Kind = TfrxPreparedObject::TKind::okPicture;
                o.Center = p->Center;
                o.KeepAspectRatio = p->KeepAspectRatio;
                o.Picture = FieldText(p->DataSetName, p->DataField, "[" + p->DataSetName + "]");
            }
            designBottom = std::max(designBottom, it.DesignBottom);
            items.push_back(std::move(it));
        }
        // Objects below a grown one move down with it.
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return items[a].DesignTop < items[b].DesignTop; });
        for (size_t k = 0; k < order.size(); ++k) {
            TItem& cur = items[order[k]];
            if (cur.ShiftMode != TfrxShiftMode::smAlways) continue;
            for (size_t j = 0; j < k; ++j) {
                const TItem& above = items[order[j]];
                bool isAbove = above.DesignBottom <= cur.DesignTop + kEps;
                bool overlaps = above.Obj.Left < cur.Obj.Left + cur.Obj.Width - kEps &&
                                cur.Obj.Left < above.Obj.Left + above.Obj.Width - kEps;
                if (isAbove && overlaps) cur.Shift = std::max(cur.Shift, above.Shift + above.Growth);
            }
            cur.Obj.Top += cur.Shift;
        }
        TPreparedBand out;
        out.Height = band.Height;
        if (band.Stretched) {
            double spacing = std::max(0.0, band.Height - designBottom);
            for (const auto& it : items)
                out.Height = std::max(out.Height, it.Obj.Top + it.Obj.Height + spacing);
        }
        for (auto& it : items) out.Objects.push_back(std::move(it.Obj));
        return out;
    }

    // The text with every [expression] replaced by its value.
    std::string Expand(const std::string& text) {
        std::string out;
        size_t i = 0;
        while (i < text.size()) {
            size_t open = text.find('[', i);
            if (open == std::string::npos) break;
            size_t close = text.find(']', open + 1);
            if (close == std::string::npos) break;
            out.append(text, i, open - i);
            std::string expr = text.substr(open + 1, close - open - 1);
            if (expr.empty()) out += "[]";
            else out += Evaluate(expr);
            i = close + 1;
        }
        out.append(text, i, std::string::npos);
        return out;
    }

    std::string Evaluate(const std::string& expr) {
        if (SameText(expr, "PAGE#")) return std::to_string(FPages.size());
        if (SameText(expr, "LINE#")) return std::to_string(FLine);
        if (SameText(expr, "DATE")) return DateToStr(FNow);
        if (SameText(expr, "TIME")) return TimeToStr(FNow);
        // DataSet."FIELD"
        size_t dot = expr.find(".\"");
        if (dot != std::string::npos && dot > 0 && expr.size() >= dot + 3 && expr.back() == '"')
            return FieldText(expr.substr(0, dot), expr.substr(dot + 2, expr.size() - dot - 3), "[" + expr + "]");
        Variant value;
        if (FReport.OnGetValue) FReport.OnGetValue(expr, value);
        return VarToStr(value);
    }

    std::string FieldText(const std::string& dataSetName, const std::string& fieldName, const std::string& expr) {
        TfrxDBDataset* rds = FReport.FindDataSet(dataSetName);
        if (!rds) throw EReportError("Unknown data set \"" + dataSetName + "\" in " + expr);
        if (!rds->HasField(fieldName))
            throw EReportError("Field \"" + fieldName + "\" is not offered by data set \"" + dataSetName + "\"");
        TDataSet* ds = rds->DataSet();
        // A data set without records prints nothing.
        if (!ds || !ds->Active() || ds->IsEmpty()) return {};
        TField* f = ds->FindField(fieldName);
        if (!f) throw EReportError("Field \"" + fieldName + "\" not found in data set \"" + dataSetName + "\"");
        return f->AsString();
    }

    const TfrxReport& FReport;
    std::vector<TfrxPreparedPage>& FPages;
    TDateTime FNow;
    TTextLayout FText;
    const TfrxReportPage* FPage = nullptr;
    const TfrxBand* FTitle = nullptr;
    const TfrxBand* FHeader = nullptr;
    const TfrxBand* FFooter = nullptr;
    double FY = 0;
    double FBandStart = 0;
    double FLimit = 0;
    int FLine = 0;
};

void DrawPicture(cairo_t* cr, const TfrxPreparedObject& o) {
    // Bytes that are no picture print nothing.
    cairo_surface_t* img = DecodePicture(o.Picture);
    if (!img) return;
    double iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
    double bw = Pt(o.Width), bh = Pt(o.Height);
    if (iw > 0 && ih > 0 && bw > 0 && bh > 0) {
        double sx = bw / iw, sy = bh / ih;
        if (o.KeepAspectRatio) sx = sy = std::min(sx, sy);
        double x = Pt(o.Left), y = Pt(o.Top);
        if (o.Center) {
            x += (bw - iw * sx) / 2;
            y += (bh - ih * sy) / 2;
        }
        cairo_save(cr);
        cairo_rectangle(cr, Pt(o.Left), Pt(o.Top), bw, bh);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, sx, sy);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(img);
}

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

void DrawPage(const TfrxPreparedPage& page, cairo_t* Cr, TTextLayout& text) {
    cairo_save(Cr);
    text.Target(Cr);
    cairo_rectangle(Cr, 0, 0, Pt(page.Width), Pt(page.Height));
    SetSourceColor(Cr, clWhite);
    cairo_fill(Cr);
    for (const TfrxPreparedObject& o : page.Objects) {
        double x = Pt(o.Left), y = Pt(o.Top), w = Pt(o.Width), h = Pt(o.Height);
        if (o.Color != clNone) {
            cairo_rectangle(Cr, x, y, w, h);
            SetSourceColor(Cr, o.Color);
            cairo_fill(Cr);
        }
        if (o.Kind == TfrxPreparedObject::TKind::okPicture) {
            DrawPicture(Cr, o);
            continue;
        }
        if (o.Runs.empty()) continue;
        PangoLayout* layout = text.Make(o, o.Runs);
        int lw = 0, lh = 0;
        pango_layout_get_size(layout, &lw, &lh);
        double tw = static_cast<double>(lw) / PANGO_SCALE, th = static_cast<double>(lh) / PANGO_SCALE;
        double tx = x + Pt(kGapX);
        if (!o.WordWrap) {
            double room = w - 2 * Pt(kGapX);
            if (o.HAlign == TfrxHAlign::haRight) tx += room - tw;
            else if (o.HAlign == TfrxHAlign::haCenter) tx += (room - tw) / 2;
        }
        double ty = y + Pt(kGapY);
        if (o.VAlign == TfrxVAlign::vaBottom) ty = y + h - Pt(kGapY) - th;
        else if (o.VAlign == TfrxVAlign::vaCenter) ty = y + (h - th) / 2;
        cairo_save(Cr);
        cairo_rectangle(Cr, x, y, w, h);
        cairo_clip(Cr);
        SetSourceColor(Cr, o.Font.Color);
        cairo_move_to(Cr, tx, ty);
        pango_cairo_show_layout(Cr, layout);
        cairo_restore(Cr);
        g_object_unref(layout);
    }
    cairo_restore(Cr);
}

}  // namespace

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

bool TfrxReport::PrepareReport(bool ClearLastReport) {
    // Built aside, so that a failure keeps the earlier pages as they were.
    std::vector<TfrxPreparedPage> pages;
    if (!ClearLastReport) pages = FPreparedPages;
    TReportBuilder builder(*this, pages);
    for (const TfrxReportPage* page : Pages()) builder.Build(*page);
    FPreparedPages = std::move(pages);
    return !FPreparedPages.empty();
}

std::string TfrxReport::ShowReport(bool ClearLastReport) {
    PrepareReport(ClearLastReport);
    return ShowPreparedReport();
}

std::string TfrxReport::EffectivePreviewFolder() const {
    if (!FPreviewFolder.empty()) return IncludeTrailingPathDelimiter(FPreviewFolder);
    std::string base = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, true);
    if (base.empty()) throw EFCreateError("Cannot create file \"Brontec/Quillon/Tmp/\". No local application data folder");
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

namespace {
// Cairo's writes go to the file's replacement; the first failure is kept to
// be raised as it was, and cairo stops writing.
struct TPdfSink {
    TFileReplacement File;
    std::exception_ptr Failure;
    explicit TPdfSink(const std::string& FileName) : File(FileName) {}
};

cairo_status_t WritePdf(void* Closure, const unsigned char* Data, unsigned int Length) {
    auto* sink = static_cast<TPdfSink*>(Closure);
    if (sink->Failure) return CAIRO_STATUS_WRITE_ERROR;
    try {
        sink->File.Write(std::string_view(reinterpret_cast<const char*>(Data), Length));
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        sink->Failure = std::current_exception();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}
}  // namespace

// The file takes its name only once the whole document is on the disk: a
// failure leaves an earlier file of that name as it was and no new one.
void TfrxReport::SaveToPDF(const std::string& FileName) const {
    if (FPreparedPages.empty()) throw EReportError("The report has no prepared pages");
    const auto& first = FPreparedPages.front();
    TPdfSink sink(FileName);
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(WritePdf, &sink, Pt(first.Width), Pt(first.Height));
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        TTextLayout text;
        for (const TfrxPreparedPage& p : FPreparedPages) {
            cairo_pdf_surface_set_size(surface, Pt(p.Width), Pt(p.Height));
            DrawPage(p, cr, text);
            cairo_show_page(cr);
        }
        status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    }
    cairo_surface_destroy(surface);
    if (sink.Failure) std::rethrow_exception(sink.Failure);
    if (status != CAIRO_STATUS_SUCCESS)
        throw EFCreateError("Cannot create file \"" + FileName + "\". " + cairo_status_to_string(status));
    sink.File.Commit();
}

void TfrxReport::DrawPreparedPage(int Index, cairo_t* Cr) const {
    if (Index < 0 || Index >= PreparedPageCount())
        throw EReportError("Page index out of bounds (" + std::to_string(Index) + ")");
    TTextLayout text;
    DrawPage(FPreparedPages[static_cast<size_t>(Index)], Cr, text);
}

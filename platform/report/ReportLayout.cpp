// The layout builder: design pages into prepared pages.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "report/Report.h"
#include "report/ReportTextLayout.h"
#include "rtl/DateTime.h"
#include "rtl/Text.h"

using namespace reportlayout;

namespace {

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

// Undoes DisableControls however the walk ends.
struct TControlsGuard {
    TDataSet* DataSet;
    explicit TControlsGuard(TDataSet* ds) : DataSet(ds) { DataSet->DisableControls(); }
    ~TControlsGuard() { DataSet->EnableControls(); }
};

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
                case TfrxBandKind::bkReportTitle:
                    if (!FTitle) FTitle = b;
                    break;
                case TfrxBandKind::bkPageHeader:
                    if (!FHeader) FHeader = b;
                    break;
                case TfrxBandKind::bkPageFooter:
                    if (!FFooter) FFooter = b;
                    break;
                case TfrxBandKind::bkMasterData:
                    data.push_back(static_cast<const TfrxMasterData*>(b));
                    break;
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
                if (m->Highlight.Color != clNone &&
                    EvaluateLineCondition(m->Highlight.Condition, FLine))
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
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return items[a].DesignTop < items[b].DesignTop;
        });
        for (size_t k = 0; k < order.size(); ++k) {
            TItem& cur = items[order[k]];
            if (cur.ShiftMode != TfrxShiftMode::smAlways) continue;
            for (size_t j = 0; j < k; ++j) {
                const TItem& above = items[order[j]];
                bool isAbove = above.DesignBottom <= cur.DesignTop + kEps;
                bool overlaps = above.Obj.Left < cur.Obj.Left + cur.Obj.Width - kEps &&
                                cur.Obj.Left < above.Obj.Left + above.Obj.Width - kEps;
                if (isAbove && overlaps)
                    cur.Shift = std::max(cur.Shift, above.Shift + above.Growth);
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
            return FieldText(expr.substr(0, dot), expr.substr(dot + 2, expr.size() - dot - 3),
                             "[" + expr + "]");
        Variant value;
        if (FReport.OnGetValue) FReport.OnGetValue(expr, value);
        return VarToStr(value);
    }

    std::string FieldText(const std::string& dataSetName, const std::string& fieldName,
                          const std::string& expr) {
        TfrxDBDataset* rds = FReport.FindDataSet(dataSetName);
        if (!rds) throw EReportError("Unknown data set \"" + dataSetName + "\" in " + expr);
        if (!rds->HasField(fieldName))
            throw EReportError("Field \"" + fieldName + "\" is not offered by data set \"" +
                               dataSetName + "\"");
        TDataSet* ds = rds->DataSet();
        // A data set without records prints nothing.
        if (!ds || !ds->Active() || ds->IsEmpty()) return {};
        TField* f = ds->FindField(fieldName);
        if (!f)
            throw EReportError("Field \"" + fieldName + "\" not found in data set \"" +
                               dataSetName + "\"");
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

}  // namespace

bool TfrxReport::PrepareReport(bool ClearLastReport) {
    // Built aside, so that a failure keeps the earlier pages as they were.
    std::vector<TfrxPreparedPage> pages;
    if (!ClearLastReport) pages = FPreparedPages;
    TReportBuilder builder(*this, pages);
    for (const TfrxReportPage* page : Pages()) builder.Build(*page);
    FPreparedPages = std::move(pages);
    return !FPreparedPages.empty();
}

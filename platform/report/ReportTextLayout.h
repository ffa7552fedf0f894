#pragma once
// The text layout of the report layer, shared by the layout builder (which
// measures) and the drawing (which shows), so that both agree: points as user
// units and no hinting of metrics. Only the report layer includes it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "report/Report.h"

namespace reportlayout {

inline constexpr double kPtPerMm = 72.0 / 25.4;
// Inner spacing of a text box, so that text never touches a shaded edge.
inline constexpr double kGapX = 0.5;
inline constexpr double kGapY = 0.25;
inline constexpr double kEps = 1e-6;

inline double Pt(double mm) { return mm * kPtPerMm; }
inline double Mm(double pt) { return pt / kPtPerMm; }

// Pango wants valid UTF-8; broken bytes from a data set become U+FFFD.
inline std::string ValidUtf8(const std::string& s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

inline std::string JoinRuns(const std::vector<TfrxTextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.Text;
    return out;
}

// Lays out the text of prepared text boxes on one Pango context of its own.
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
        pango_font_description_set_weight(fd,
                                          o.Font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_size(fd,
                                        static_cast<gint>(std::lround(o.Font.Size * PANGO_SCALE)));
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
                case TfrxHAlign::haLeft:
                    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
                    break;
                case TfrxHAlign::haRight:
                    pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
                    break;
                case TfrxHAlign::haCenter:
                    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
                    break;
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

}  // namespace reportlayout

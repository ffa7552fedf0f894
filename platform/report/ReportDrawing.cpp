// The drawing of prepared pages with Cairo: on a caller's context, and as PDF.
#include "report/ReportDrawing.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include <cairo-pdf.h>

#include "report/Pictures.h"
#include "report/ReportTextLayout.h"
#include "rtl/Files.h"

using namespace reportlayout;

namespace {

void SetSourceColor(cairo_t* cr, TColor c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
}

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
        double tw = static_cast<double>(lw) / PANGO_SCALE,
               th = static_cast<double>(lh) / PANGO_SCALE;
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
        throw EFCreateError("Cannot create file \"" + FileName + "\". " +
                            cairo_status_to_string(status));
    sink.File.Commit();
}

void DrawPreparedPage(const TfrxReport& Report, int Index, cairo_t* Cr) {
    if (Index < 0 || Index >= Report.PreparedPageCount())
        throw EReportError("Page index out of bounds (" + std::to_string(Index) + ")");
    TTextLayout text;
    DrawPage(Report.PreparedPages()[static_cast<size_t>(Index)], Cr, text);
}

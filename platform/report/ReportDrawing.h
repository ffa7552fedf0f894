#pragma once
// The drawing entry of the report layer: one prepared page on a Cairo context.
// Apart from the report's interface, so that only those who draw (the preview
// of the display) compile against Cairo.
#include <cairo.h>

#include "report/Report.h"

// Draws one prepared page, white paper first, on a Cairo context whose user
// units are points and whose origin is the paper's corner. Raises EReportError
// "Page index out of bounds (<Index>)" for a page the report does not have.
void DrawPreparedPage(const TfrxReport& Report, int Index, cairo_t* Cr);

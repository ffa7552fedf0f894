#pragma once
// The progress gauge.
#include <cstdint>
#include <string>

#include "ui/Controls.h"

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

// Progress between MinValue and MaxValue (0 and 100 to start with); Progress
// is kept within them. A MaxValue below MinValue, or a MinValue above
// MaxValue, raises EInvalidOperation "Value must be between <a> and <b>".
class TGauge : public TControl {
public:
    ~TGauge() override;
    explicit TGauge(TComponent* AOwner);
    std::string ClassName() const override { return "TGauge"; }
    int32_t MinValue() const { return FMinValue; }
    void SetMinValue(int32_t Value);
    int32_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int32_t Value);
    int32_t Progress() const { return FProgress; }
    void SetProgress(int32_t Value);
    void AddProgress(int32_t Value);
    // Whole percent of the way from MinValue to MaxValue; 0 for an empty range.
    int32_t PercentDone() const;
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor Value) {
        FForeColor = Value;
        Invalidate();
    }
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value) {
        FBackColor = Value;
        Invalidate();
    }
    TGaugeKind Kind() const { return FKind; }
    void SetKind(TGaugeKind Value) { FKind = Value; }
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value) {
        FShowText = Value;
        Invalidate();
    }

private:
    int32_t FMinValue = 0;
    int32_t FMaxValue = 100;
    int32_t FProgress = 0;
    TColor FForeColor = clBlack;
    TColor FBackColor = clWhite;
    TGaugeKind FKind = gkHorizontalBar;
    bool FShowText = true;
};

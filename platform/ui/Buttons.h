#pragma once
// Buttons with a glyph.
#include <string>

#include "ui/StdCtrls.h"

enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

// A button with a picture. Its kind gives the caption ("OK", "Cancel", ...)
// while the caption is empty, the modal result (bkOK: mrOk, bkCancel:
// mrCancel, ...) and Default/Cancel; a bkClose button closes its form.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);
    std::string ClassName() const override { return "TBitBtn"; }
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind Value);
    // The picture, by name (headless: nothing is drawn).
    const std::string& Glyph() const { return FGlyph; }
    void SetGlyph(const std::string& Value) { FGlyph = Value; }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Value) { FNumGlyphs = Value; }
    void Click() override;

private:
    TBitBtnKind FKind = bkCustom;
    std::string FGlyph;
    int FNumGlyphs = 1;
};

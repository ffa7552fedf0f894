#pragma once
// A band report: report title, page header, master data bands walking a data
// set, page footer. Objects are placed in millimetres from the top left corner
// of the printable area. A prepared report is a list of pages of laid-out
// boxes; it is written as PDF with Pango and Cairo and shown in the preview
// window of the display, or handed to the shell service when there is none.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "data/DB.h"
#include "rtl/Exceptions.h"
#include "classes/Graphics.h"
#include "variant/Variant.h"

QUILLON_EXCEPTION_CLASS(EReportError, Exception);

enum class TfrxHAlign { haLeft, haRight, haCenter };
enum class TfrxVAlign { vaTop, vaBottom, vaCenter };
// smDontStretch keeps the designed height; smActualHeight grows (never
// shrinks) to the height of the text.
enum class TfrxStretchMode { smDontStretch, smActualHeight };
// smAlways: the object moves down by what objects above it have grown.
enum class TfrxShiftMode { smDontShift, smAlways };
enum class TfrxPaperSize { psA4, psLetter };
enum class TfrxOrientation { poPortrait, poLandscape };

struct TfrxFont {
    std::string Name = "Arial";
    double Size = 10;  // points
    bool Bold = false;
    TColor Color = clBlack;
};

// A piece of text with one weight, after the bold markup is read.
struct TfrxTextRun {
    std::string Text;
    bool Bold = false;
    friend bool operator==(const TfrxTextRun&, const TfrxTextRun&) = default;
};

// Splits text at "<b>" and "</b>" (letters in either case). Nothing else is
// markup: any other "<" is text. Runs of one weight are merged, empty ones
// dropped; an unclosed "<b>" holds to the end.
std::vector<TfrxTextRun> ParseBoldMarkup(std::string_view Text);

// Evaluates a highlight condition such as "(<LINE> MOD 2)<>0" for a line
// number (from 1). Integers, <LINE> (or <Line#>), + - * DIV MOD, comparisons
// = <> < > <= >=, AND OR NOT and parentheses. Raises EReportError for any
// other text.
bool EvaluateLineCondition(std::string_view Condition, int Line);

class TfrxReport;
class TfrxBand;

// A data set that a report can name: its user name, the dataset bound to it
// and the fields it offers (all the dataset's fields when the list is empty).
// The bound dataset must outlive the binding.
class TfrxDBDataset : public TComponent {
public:
    ~TfrxDBDataset() override;
    explicit TfrxDBDataset(TComponent* AOwner);
    std::string ClassName() const override { return "TfrxDBDataset"; }

    const std::string& UserName() const { return FUserName; }
    void SetUserName(const std::string& Value) { FUserName = Value; }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value) { FDataSet = Value; }
    const std::vector<std::string>& FieldNames() const { return FFieldNames; }
    void SetFieldNames(std::vector<std::string> Value) { FFieldNames = std::move(Value); }

    // The field is offered (without regard to case).
    bool HasField(std::string_view FieldName) const;
    // The bound dataset is open and has records.
    bool HasData() const;

private:
    std::string FUserName;
    TDataSet* FDataSet = nullptr;
    std::vector<std::string> FFieldNames;
};

// Row shading: when Condition holds for the line, the object is filled with
// Color. The font stays as it is.
struct TfrxHighlight {
    std::string Condition;
    TColor Color = clNone;
};

// Something placed on a band. Position and size in millimetres, relative to
// the band's top left corner.
class TfrxView : public TComponent {
public:
    ~TfrxView() override;
    explicit TfrxView(TfrxBand* ABand);
    std::string ClassName() const override { return "TfrxView"; }
    TfrxBand* Band() const { return FBand; }
    void SetBounds(double ALeft, double ATop, double AWidth, double AHeight);

    double Left = 0, Top = 0, Width = 0, Height = 0;
    TfrxShiftMode ShiftMode = TfrxShiftMode::smAlways;

private:
    TfrxBand* FBand;
};

// A text box. Text may hold expressions in brackets: [DataSet."FIELD"] for a
// field of a named data set, [PAGE#], [LINE#], [DATE], [TIME], and any other
// [name] is a variable asked from the report's OnGetValue.
class TfrxMemoView : public TfrxView {
public:
    ~TfrxMemoView() override;
    explicit TfrxMemoView(TfrxBand* ABand);
    std::string ClassName() const override { return "TfrxMemoView"; }

    std::string Text;
    TfrxFont Font;
    TfrxHAlign HAlign = TfrxHAlign::haLeft;
    TfrxVAlign VAlign = TfrxVAlign::vaTop;
    TfrxStretchMode StretchMode = TfrxStretchMode::smDontStretch;
    bool WordWrap = true;
    // "<b>" and "</b>" in the expanded text are rendered as bold.
    bool AllowHTMLTags = false;
    TColor Color = clNone;
    TfrxHighlight Highlight;
};

// A picture taken from a field holding the bytes of a PNG, BMP or JPEG
// image, fitted into the box and centred. Anything else prints nothing.
class TfrxPictureView : public TfrxView {
public:
    ~TfrxPictureView() override;
    explicit TfrxPictureView(TfrxBand* ABand);
    std::string ClassName() const override { return "TfrxPictureView"; }

    std::string DataSetName;  // user name of the data set
    std::string DataField;
    bool Center = true;
    bool KeepAspectRatio = true;
};

class TfrxReportPage;

enum class TfrxBandKind { bkReportTitle, bkPageHeader, bkMasterData, bkPageFooter };

class TfrxBand : public TComponent {
public:
    TfrxBand(TfrxReportPage* APage, TfrxBandKind AKind);
    ~TfrxBand() override;
    std::string ClassName() const override { return "TfrxBand"; }
    TfrxBandKind Kind() const { return FKind; }
    TfrxReportPage* Page() const { return FPage; }
    // The band's objects in the order they were created.
    std::vector<TfrxView*> Views() const;

    // Millimetres. Bands print one below the other: the report title, the
    // page header, the data bands in the order they were created; the page
    // footer sits at the foot of each page. Top is kept for the layout only.
    double Top = 0;
    double Height = 0;
    // The band grows to hold its grown objects.
    bool Stretched = false;
    // A band too tall for the rest of the page continues on the next one.
    bool AllowSplit = false;

private:
    TfrxReportPage* FPage;
    TfrxBandKind FKind;
};

class TfrxReportTitle : public TfrxBand {
public:
    explicit TfrxReportTitle(TfrxReportPage* APage)
        : TfrxBand(APage, TfrxBandKind::bkReportTitle) {}
    ~TfrxReportTitle() override;
    std::string ClassName() const override { return "TfrxReportTitle"; }
};

class TfrxPageHeader : public TfrxBand {
public:
    explicit TfrxPageHeader(TfrxReportPage* APage) : TfrxBand(APage, TfrxBandKind::bkPageHeader) {}
    ~TfrxPageHeader() override;
    std::string ClassName() const override { return "TfrxPageHeader"; }
};

class TfrxPageFooter : public TfrxBand {
public:
    explicit TfrxPageFooter(TfrxReportPage* APage) : TfrxBand(APage, TfrxBandKind::bkPageFooter) {}
    ~TfrxPageFooter() override;
    std::string ClassName() const override { return "TfrxPageFooter"; }
};

// Printed once per record of its data set; nothing when the data set has no
// dataset, or it is closed or empty.
class TfrxMasterData : public TfrxBand {
public:
    explicit TfrxMasterData(TfrxReportPage* APage) : TfrxBand(APage, TfrxBandKind::bkMasterData) {}
    ~TfrxMasterData() override;
    std::string ClassName() const override { return "TfrxMasterData"; }
    TfrxDBDataset* DataSet = nullptr;
};

// A design page: paper, margins and bands.
class TfrxReportPage : public TComponent {
public:
    ~TfrxReportPage() override;
    explicit TfrxReportPage(TfrxReport* AReport);
    std::string ClassName() const override { return "TfrxReportPage"; }
    TfrxReport* Report() const { return FReport; }
    std::vector<TfrxBand*> Bands() const;

    // Sets the paper's width and height (portrait) for a known size.
    void SetPaperSize(TfrxPaperSize Size);
    // Paper size in millimetres as printed (after the orientation).
    double PageWidth() const;
    double PageHeight() const;
    double PrintableWidth() const { return PageWidth() - LeftMargin - RightMargin; }

    double PaperWidth = 210, PaperHeight = 297;  // portrait, millimetres
    TfrxOrientation Orientation = TfrxOrientation::poPortrait;
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;

private:
    TfrxReport* FReport;
};

// A laid-out box of a prepared page: millimetres from the paper's corner.
struct TfrxPreparedObject {
    enum class TKind { okText, okPicture };
    TKind Kind = TKind::okText;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    TColor Color = clNone;
    // Text boxes.
    std::vector<TfrxTextRun> Runs;
    TfrxFont Font;
    TfrxHAlign HAlign = TfrxHAlign::haLeft;
    TfrxVAlign VAlign = TfrxVAlign::vaTop;
    bool WordWrap = true;
    // Pictures.
    std::string Picture;  // the field's bytes (PNG, BMP or JPEG)
    bool Center = true;
    bool KeepAspectRatio = true;
    // The design object and band it came from, and the data line (0 outside
    // data bands).
    const TfrxView* Source = nullptr;
    TfrxBandKind BandKind = TfrxBandKind::bkPageHeader;
    int Line = 0;

    std::string PlainText() const;
};

struct TfrxPreparedPage {
    double Width = 0, Height = 0;  // millimetres
    std::vector<TfrxPreparedObject> Objects;
};

enum TfrxPreviewButton : unsigned {
    pbPrint = 1u << 0,
    pbLoad = 1u << 1,
    pbSave = 1u << 2,
    pbExport = 1u << 3,
    pbZoom = 1u << 4,
    pbFind = 1u << 5,
    pbOutline = 1u << 6,
    pbPageSetup = 1u << 7,
    pbTools = 1u << 8,
    pbEdit = 1u << 9,
    pbNavigator = 1u << 10,
    pbExportQuick = 1u << 11,
};

// What the preview window offers: its zoom when it opens and its buttons.
// The PDF viewer of the desktop, used when no preview window can show,
// ignores them.
struct TfrxPreviewOptions {
    double Zoom = 1.0;
    unsigned Buttons = pbPrint | pbLoad | pbSave | pbExport | pbZoom | pbFind | pbOutline |
                       pbPageSetup | pbTools | pbEdit | pbNavigator;
    bool AllowEdit = true;
};

struct TfrxPrintOptions {
    bool ShowDialog = true;  // false: print on the default printer
};

using TfrxGetValueEvent = std::function<void(const std::string& VarName, Variant& Value)>;

// Shows a prepared report in a window and returns once the window is closed;
// false when it cannot show one (no display), and the report then goes to the
// shell service. The display's preview library installs one when it loads.
using TfrxPreviewHandler = std::function<bool(TfrxReport& Report)>;
// Installs the handler (nullptr: none) and returns the previous one.
TfrxPreviewHandler SetPreviewHandler(TfrxPreviewHandler Handler);

class TfrxReport : public TComponent {
public:
    explicit TfrxReport(TComponent* AOwner);
    ~TfrxReport() override;
    std::string ClassName() const override { return "TfrxReport"; }

    // The design pages, in order.
    std::vector<TfrxReportPage*> Pages() const;

    // The data sets that expressions may name. Not owned.
    void AddDataSet(TfrxDBDataset* DataSet);
    void RemoveDataSet(TfrxDBDataset* DataSet);
    // By user name, without regard to case; nullptr when absent.
    TfrxDBDataset* FindDataSet(std::string_view UserName) const;
    const std::vector<TfrxDBDataset*>& DataSets() const { return FDataSets; }

    // Lays out every design page into prepared pages. With ClearLastReport
    // the pages of an earlier preparation are discarded, otherwise the new
    // ones follow them. Raises EReportError for an expression naming an
    // unknown data set or field, or for a bad highlight condition.
    bool PrepareReport(bool ClearLastReport = true);
    const std::vector<TfrxPreparedPage>& PreparedPages() const { return FPreparedPages; }
    int PreparedPageCount() const { return static_cast<int>(FPreparedPages.size()); }

    // Prepares the report afresh and shows it (ShowPreparedReport).
    std::string ShowReport(bool ClearLastReport = true);
    // Writes the prepared pages as PDF into the preview folder and returns
    // its path. The preview handler shows the report; when there is none, or
    // it shows nothing, the file goes to the shell service. The file is
    // written either way, so the path always names the report as shown.
    // A file that cannot be written raises as SaveToPDF does, before anything
    // is shown or opened.
    std::string ShowPreparedReport();
    // Writes the prepared pages as PDF to the file, replacing it only once the
    // whole document is written (TFileReplacement). Raises EFCreateError when
    // the file cannot be created and EInOutError "Stream write error" when it
    // cannot be written whole; then no file of that name is new or cut short.
    void SaveToPDF(const std::string& FileName) const;
    // Drawing a prepared page on a context of one's own: report/ReportDrawing.h.

    // Where the preview's PDF files go; empty means the product's "Tmp"
    // folder under the local application data.
    const std::string& PreviewFolder() const { return FPreviewFolder; }
    void SetPreviewFolder(const std::string& Value) { FPreviewFolder = Value; }
    std::string EffectivePreviewFolder() const;

    TfrxPreviewOptions PreviewOptions;
    TfrxPrintOptions PrintOptions;
    // Asked for every [name] that is no field and no built-in.
    TfrxGetValueEvent OnGetValue;

private:
    std::vector<TfrxDBDataset*> FDataSets;
    std::vector<TfrxPreparedPage> FPreparedPages;
    std::string FPreviewFolder;
};

#pragma once
// Datasets: field definitions and typed fields, parameters, states,
// navigation, bookmarks, filters, locate, index order, calculated fields and
// data sources with their links. A dataset keeps its records in memory in a
// compact column store; descendants (client datasets, queries) fill it when
// they open.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "variant/Variant.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFields;
struct TRecordStore;  // the column store (data/RecordStore.h)
struct TStoreColumn;

enum TFieldType {
    ftUnknown,
    ftString,  // fixed maximum size, 8-bit (ANSI) characters
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftAutoInc,
    ftMemo,
    ftFixedChar,
    ftWideString,  // the system's text, UTF-16 on the platform's wire
    ftLargeint,
    ftWideMemo,
    ftBlob,    // bytes, kept as they are
    ftGraphic  // bytes of a picture
};

// The platform's name of a field type ("String", "Integer", ...).
std::string FieldTypeName(TFieldType Type);

// The day and time of day that a date, time or date-time field keeps of a
// value, as the run time splits it: a date its day, a time its time of day (the
// date parts at 30 December 1899). False for a value that no such field holds:
// no number, or a day outside 1 January 0001 to 31 December 9999.
bool DateTimeFieldStamp(TFieldType Type, double Value, TTimeStamp& Stamp);

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

using TFieldAttributes = unsigned;
inline constexpr TFieldAttributes faHiddenCol = 1;
inline constexpr TFieldAttributes faReadonly = 2;
inline constexpr TFieldAttributes faRequired = 4;
inline constexpr TFieldAttributes faLink = 8;
inline constexpr TFieldAttributes faUnNamed = 16;
inline constexpr TFieldAttributes faFixed = 32;

using TProviderFlags = unsigned;
inline constexpr TProviderFlags pfInUpdate = 1;
inline constexpr TProviderFlags pfInWhere = 2;
inline constexpr TProviderFlags pfInKey = 4;
inline constexpr TProviderFlags pfHidden = 8;

using TLocateOptions = unsigned;
inline constexpr TLocateOptions loCaseInsensitive = 1;
inline constexpr TLocateOptions loPartialKey = 2;

using TFilterOptions = unsigned;
inline constexpr TFilterOptions foCaseInsensitive = 1;
inline constexpr TFilterOptions foNoPartialCompare = 2;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

QUILLON_EXCEPTION_CLASS(EReconcileError, EDatabaseError);

// Raises EDatabaseError with the message, led by "<component name>: " when
// the component has a name, as the platform words dataset errors.
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);

// ---------------------------------------------------------------------------
// Field definitions: the columns of a dataset's records.

class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(std::string Name, TFieldType DataType, int Size = 0, bool Required = false);

    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    // Characters for texts, digits for BCD, 0 otherwise.
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // Decimals of a BCD column.
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }
    bool Required() const { return (FAttributes & faRequired) != 0; }
    void SetRequired(bool Value);
    TFieldAttributes Attributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes Value) { FAttributes = Value; }

private:
    std::string FName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FPrecision = 0;
    TFieldAttributes FAttributes = 0;
};

class TFieldDefs {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raise EListError "List index out of bounds (<i>)". Inline: every read of
    // a packet and every binding of a dataset goes through them.
    TFieldDef& operator[](int Index) {
        if (static_cast<size_t>(Index) >= FItems.size()) ListIndexError(Index);
        return FItems[static_cast<size_t>(Index)];
    }
    const TFieldDef& operator[](int Index) const {
        if (static_cast<size_t>(Index) >= FItems.size()) ListIndexError(Index);
        return FItems[static_cast<size_t>(Index)];
    }
    TFieldDef& Items(int Index) { return (*this)[Index]; }
    const TFieldDef& Items(int Index) const { return (*this)[Index]; }
    TFieldDef& Add(const std::string& Name, TFieldType DataType, int Size = 0,
                   bool Required = false);
    TFieldDef& AddFieldDef();
    // Position of the definition of that name (without regard to case), or -1.
    int IndexOf(std::string_view Name) const;
    const TFieldDef* Find(std::string_view Name) const;
    void Clear() { FItems.clear(); }
    void Reserve(int Count) { FItems.reserve(static_cast<size_t>(Count)); }
    void Assign(const TFieldDefs& Source) { FItems = Source.FItems; }
    bool Equals(const TFieldDefs& Other) const;

private:
    friend class TDataSet;
    std::vector<TFieldDef> FItems;
};

// ---------------------------------------------------------------------------
// Fields: typed access to the current record of a dataset.

class TField {
public:
    TField(TDataSet* DataSet, std::string FieldName, TFieldType DataType, int Size,
           TFieldKind FieldKind);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    const std::string& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    TFieldKind FieldKind() const { return FFieldKind; }
    int Size() const { return FSize; }
    // Position in the dataset's field list, from 0.
    int Index() const;
    // 1-based column number of a data field; 0 for calculated fields.
    int FieldNo() const { return FFieldNo; }

    // The label shown in grids; the field name until one is set.
    const std::string& DisplayLabel() const {
        return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
    }
    void SetDisplayLabel(std::string Value) { FDisplayLabel = std::move(Value); }
    int DisplayWidth() const;
    void SetDisplayWidth(int Value) { FDisplayWidth = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags Value) { FProviderFlags = Value; }
    bool IsKey() const { return (FProviderFlags & pfInKey) != 0; }
    // The precision of a BCD field (decimals).
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }

    // Reading. A null value reads as "", 0, 0.0, 0 (date) and False.
    bool IsNull() const;
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // Null for a null value, otherwise a variant of the field's kind.
    Variant AsVariant() const;
    Variant Value() const { return AsVariant(); }
    // The text that grids show.
    std::string DisplayText() const;
    // The text of a value of this field (another record's, as grids read it).
    std::string TextOf(const Variant& Value) const;

    // Writing: the dataset must be in edit or insert mode (calculated fields:
    // also while their values are computed). Raise EDatabaseError with the
    // platform's texts; conversions raise the run time's conversion errors.
    // Texts of 8-bit fields keep the ANSI characters only ("?" for others)
    // and are cut to the field's size.
    void SetAsString(const std::string& Value);
    void SetAsInteger(int32_t Value);
    void SetAsLargeInt(int64_t Value);
    void SetAsFloat(double Value);
    void SetAsCurrency(Currency Value);
    void SetAsDateTime(TDateTime Value);
    void SetAsBoolean(bool Value);
    // Null or unassigned clears the field.
    void SetAsVariant(const Variant& Value);
    void SetValue(const Variant& Value) { SetAsVariant(Value); }
    void Clear();

    bool IsStringField() const;    // any text kind, memos included
    bool IsNumericField() const;   // integers, floats, currency, BCD
    bool IsDateTimeField() const;  // date, time, date-time
    bool IsBlobField() const;      // blob and graphic: bytes, never converted

private:
    friend class TDataSet;
    friend class TFields;
    Variant Normalize(const Variant& Value) const;
    void CheckRange(double Value) const;
    // Raises EDatabaseError for a date the field cannot hold.
    double CheckDate(double Value) const;
    TDataSet* FDataSet;
    std::string FFieldName;
    TFieldType FDataType;
    int FSize;
    TFieldKind FFieldKind;
    int FFieldNo = 0;
    int FColumn = -1;  // column of the store, or slot of the calculated buffer
    std::string FDisplayLabel;
    int FDisplayWidth = 0;
    bool FVisible = true;
    bool FRequired = false;
    bool FReadOnly = false;
    int FPrecision = 0;
    TProviderFlags FProviderFlags = pfInUpdate | pfInWhere;
};

// A binary column: its value is the bytes as stored (AsString gives them
// back unchanged), never text of any code page.
class TBlobField : public TField {
public:
    TBlobField(TDataSet* DataSet, std::string FieldName, TFieldType DataType = ftBlob,
               TFieldKind FieldKind = fkData)
        : TField(DataSet, std::move(FieldName), DataType, 0, FieldKind) {}
    // Bytes of the current value; 0 when null.
    int BlobSize() const { return static_cast<int>(AsString().size()); }
};

// The bytes of a picture (PNG, BMP, JPEG ...); how they are shown is the
// viewer's business.
class TGraphicField : public TBlobField {
public:
    TGraphicField(TDataSet* DataSet, std::string FieldName, TFieldKind FieldKind = fkData)
        : TBlobField(DataSet, std::move(FieldName), ftGraphic, FieldKind) {}
};

class TFields {
public:
    explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raise EListError "List index out of bounds (<i>)".
    TField* operator[](int Index) const {
        if (static_cast<size_t>(Index) >= FItems.size()) ListIndexError(Index);
        return FItems[static_cast<size_t>(Index)].get();
    }
    TField* Fields(int Index) const { return (*this)[Index]; }
    // Without regard to case; nullptr when absent.
    TField* FindField(std::string_view FieldName) const;
    // Raises "<dataset name>: Field '<name>' not found".
    TField* FieldByName(std::string_view FieldName) const;
    int IndexOf(const TField* Field) const;
    // Frees every field. The dataset must be closed.
    void Clear();

    std::vector<std::unique_ptr<TField>>::const_iterator begin() const { return FItems.begin(); }
    std::vector<std::unique_ptr<TField>>::const_iterator end() const { return FItems.end(); }

private:
    friend class TDataSet;
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TField>> FItems;
};

// ---------------------------------------------------------------------------
// Parameters of a dataset's command.

class TParam {
public:
    TParam() = default;
    TParam(std::string Name, TFieldType DataType, TParamType ParamType);

    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }

    // Unassigned and Null both count as no value.
    bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
    void Clear() { FValue = Variant::Null(); }
    const Variant& Value() const { return FValue; }
    // Keeps the data type; an unset data type takes the value's kind.
    void SetValue(const Variant& Value);

    std::string AsString() const;
    int32_t AsInteger() const;
    int16_t AsSmallInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    TDateTime AsDate() const { return AsDateTime(); }
    bool AsBoolean() const;
    // Each setter also sets the data type, as the platform does.
    void SetAsString(const std::string& Value);
    void SetAsInteger(int32_t Value);
    void SetAsSmallInt(int16_t Value);
    void SetAsWord(uint16_t Value);
    void SetAsLargeInt(int64_t Value);
    void SetAsFloat(double Value);
    void SetAsCurrency(Currency Value);
    void SetAsDate(TDateTime Value);
    void SetAsTime(TDateTime Value);
    void SetAsDateTime(TDateTime Value);
    void SetAsBoolean(bool Value);
    void Assign(const TParam& Source);

private:
    std::string FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    Variant FValue = Variant::Null();
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams& Other);
    TParams& operator=(const TParams& Other);
    TParams(TParams&&) noexcept = default;
    TParams& operator=(TParams&&) noexcept = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raise EListError "List index out of bounds (<i>)".
    TParam& operator[](int Index) const {
        if (static_cast<size_t>(Index) >= FItems.size()) ListIndexError(Index);
        return *FItems[static_cast<size_t>(Index)];
    }
    TParam& Items(int Index) const { return (*this)[Index]; }
    // Without regard to case; nullptr when absent.
    TParam* FindParam(std::string_view Name) const;
    // Raises EDatabaseError "Parameter '<name>' not found".
    TParam& ParamByName(std::string_view Name) const;
    TParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
    TParam& AddParameter();
    void RemoveParam(TParam* Param);
    void Clear() { FItems.clear(); }
    void Assign(const TParams& Source) { *this = Source; }
    bool IsEqual(const TParams& Other) const;

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// ---------------------------------------------------------------------------
// Bookmarks: a record's identity, valid while the dataset keeps its records.

struct TBookmark {
    int64_t Row = -1;
    uint64_t Generation = 0;
    bool IsNull() const { return Row < 0; }
    friend bool operator==(const TBookmark& a, const TBookmark& b) {
        return a.Row == b.Row && a.Generation == b.Generation;
    }
};

// ---------------------------------------------------------------------------
// Data sources and links: what controls bound to a dataset are told.

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode
};

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataChangeEvent = std::function<void(TDataSource* Sender, TField* Field)>;
using TDataSourceNotifyEvent = std::function<void(TDataSource* Sender)>;

// A control's tie to a data source. Descendants override what they need.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    // The data source's dataset is open.
    bool Active() const;
    // The dataset is in edit or insert mode.
    bool Editing() const;

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
    virtual void RecordChanged(TField* Field) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    // The dataset stops telling its links of changes until EnableControls:
    // a link that takes in the current record only when asked takes it now.
    virtual void ControlsDisabled() {}
    void DataEvent(TDataEvent Event, intptr_t Info);

private:
    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
};

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;
    std::string ClassName() const override { return "TDataSource"; }

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // The dataset's state, dsInactive without an open dataset.
    TDataSetState State() const;
    void Edit();

    // Field is the changed field, or nullptr for a move or a whole change.
    TDataChangeEvent OnDataChange;
    TDataSourceNotifyEvent OnStateChange;
    TDataSourceNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void ControlsDisabled();
    void DataEvent(TDataEvent Event, intptr_t Info);
    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    TDataSetState FState = dsInactive;
    std::vector<TDataLink*> FDataLinks;
};

// ---------------------------------------------------------------------------
// The dataset.

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;
    std::string ClassName() const override { return "TDataSet"; }

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool Value);
    TDataSetState State() const { return FState; }

    // Fields and their definitions.
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    int FieldCount() const { return FFields.Count(); }
    TField* FindField(std::string_view FieldName) const { return FFields.FindField(FieldName); }
    TField* FieldByName(std::string_view FieldName) const { return FFields.FieldByName(FieldName); }
    Variant FieldValues(std::string_view FieldName) const {
        return FieldByName(FieldName)->AsVariant();
    }
    // A persistent field, made before the dataset opens: data fields take
    // their values from the column of the same name, calculated fields from
    // OnCalcFields. Raises when the dataset is open.
    TField& CreateField(const std::string& FieldName, TFieldType DataType, int Size = 0,
                        TFieldKind FieldKind = fkData);
    // The names of the fields, in order.
    std::vector<std::string> GetFieldNames() const;

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int Distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    // 1-based position in the current order; -1 when empty or on a new record.
    int RecNo() const;
    void SetRecNo(int Value);
    // Records that pass the filter.
    int RecordCount() const;
    bool IsEmpty() const;

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();
    void UpdateRecord();

    // Bookmarks.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& Bookmark);
    bool BookmarkValid(const TBookmark& Bookmark) const;
    void FreeBookmark(TBookmark& Bookmark) const { Bookmark = TBookmark{}; }
    int CompareBookmarks(const TBookmark& A, const TBookmark& B) const;

    // Filter: "FIELD = 'text'", comparisons = <> < > <= >=, numbers, text in
    // single quotes ('' for a quote), AND, OR, NOT, parentheses, IS [NOT] NULL;
    // a text ending in * compares the start unless foNoPartialCompare.
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& Value);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions Value);

    // Locate on one field or on several ("cod_pais;cod_dpto" with an array of
    // values). Moves to the first match in the current order.
    bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);

    // Order by fields separated by ";", ascending; empty for the natural order.
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& Value);

    // Controls bound through data sources stop following the dataset while
    // disabled; enabling the last time tells them of the whole change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // The value of a data field at a record of the current order (1-based),
    // without moving: for grids that draw several rows. Null outside the range.
    Variant GetFieldValueAt(int RecNo, const TField* Field) const;

    // Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

protected:
    // Descendants load their records here: set FieldDefs, then call
    // BeginLoad and append rows. The default raises "Missing data provider
    // or data packet".
    virtual void InternalOpen();
    virtual void InternalClose() {}
    // Storing a posted record and removing one; descendants may extend them.
    virtual void InternalPost();
    virtual void InternalDelete();

    // Loading: a fresh, empty store with the columns of FieldDefs.
    void BeginLoad();
    int LoadAppendRecord();
    void LoadSetValue(int Row, int Column, const Variant& Value);
    // Removes every record of an open dataset; fields, filter and order stay.
    void ClearRecords();
    // Takes over a complete store whose columns match FieldDefs.
    void AdoptStore(std::unique_ptr<TRecordStore> Store);
    // An empty store to load into: the last one closed, with its room, when
    // it was small (see Close), else a new one.
    std::unique_ptr<TRecordStore> SpareStore();
    TRecordStore* Store() const { return FStore.get(); }
    // The records in their natural order (row numbers of the store).
    const std::vector<uint32_t>& NaturalOrder() const;

    void CheckActive() const;
    void CheckInactive() const;
    // Inline: a dataset read in code (a lookup) has no sources and sends
    // several of these per open.
    void DataEvent(TDataEvent Event, intptr_t Info = 0) {
        if (FDisableCount > 0 || !FDataSources.empty()) SendDataEvent(Event, Info);
    }
    void SetState(TDataSetState Value);
    // Creates the store and the fields after InternalOpen; used by Open.
    void OpenCursor();

public:
    struct TFilterExpr;

private:
    void BeginInsert(bool AtEnd);
    friend class TField;
    friend class TFields;
    friend class TDataSource;

    void CreateDefaultFields();
    void BindFields();
    void DestroyDefaultFields();
    void RebuildView(int64_t KeepRow);
    void PlaceRowInView(uint32_t Row);
    bool RowPassesFilter(uint32_t Row) const;
    void SendDataEvent(TDataEvent Event, intptr_t Info);
    int CompareRows(uint32_t A, uint32_t B) const;
    void ParseIndex();
    void ParseFilter();
    void CalculateFields();
    void AfterMove(int Distance);
    void CheckRequiredFields();
    int64_t CurrentRow() const {
        if (FCur < 0 || FCur >= static_cast<int>(FView.size())) return -1;
        return FView[static_cast<size_t>(FCur)];
    }
    Variant GetFieldValue(const TField& Field) const;
    // The store's column behind the value GetFieldValue would give, when that
    // value is the cell itself (a data field of its column's own kind, read
    // from a stored record); nullptr otherwise.
    const TStoreColumn* StoredCell(const TField& Field, uint32_t& Row) const;
    void SetFieldValue(TField& Field, const Variant& Value);
    Variant RowValue(uint32_t Row, int Column) const;
    std::vector<const TField*> ResolveFieldList(const std::string& Names) const;
    int FindRecord(const std::vector<const TField*>& Fields, const Variant& Values,
                   TLocateOptions Options) const;
    void DoEvent(const TDataSetNotifyEvent& Event);

    TDataSetState FState = dsInactive;
    TFields FFields;
    TFieldDefs FFieldDefs;
    bool FDefaultFields = false;
    std::unique_ptr<TRecordStore> FStore;
    std::unique_ptr<TRecordStore> FSpareStore;  // emptied, kept by Close for the next load
    uint64_t FGeneration = 0;
    std::vector<uint32_t> FView;  // rows in the current order that pass the filter
    int FCur = -1;                // position in FView
    bool FBof = true;
    bool FEof = true;
    // The record being edited or inserted.
    std::vector<Variant> FEditBuf;
    int64_t FEditRow = -1;  // row edited; -1 for a new record
    bool FModified = false;
    int FInsertPos = -1;  // natural position of an inserted record
    int FSavedCur = -1;
    bool FInsertAppend = false;
    // Calculated fields of the current record.
    std::vector<Variant> FCalcBuf;
    int64_t FCalcRow = -2;
    // What the last binding of the fields read and gave: a dataset reopened
    // on the same definitions with the same fields binds them the same way.
    struct TBoundName {
        std::string Name;
        TFieldType DataType;
        bool Data;
    };
    struct TBinding {
        std::vector<TBoundName> Defs, Fields;
        std::vector<int> Columns;
        int Slots = 0;
    } FBinding;
    bool BindingHolds() const;
    std::string FFilter;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::shared_ptr<TFilterExpr> FFilterExpr;
    std::string FIndexFieldNames;
    std::vector<int> FIndexColumns;
    int FDisableCount = 0;
    bool FEventPending = false;
    std::vector<TDataSource*> FDataSources;
};

#include "data/DB.h"

#include <algorithm>
#include <cmath>

#include "data/FilterExpr.h"
#include "data/RecordStore.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Text.h"

QUILLON_EXCEPTION_CLASS_IMPL(EReconcileError);

namespace {

const char* const SDataSetClosed = "Cannot perform this operation on a closed dataset";
const char* const SDataSetOpen = "Cannot perform this operation on an open dataset";
const char* const SDataSetEmpty = "Cannot perform this operation on an empty dataset";
const char* const SNotEditing = "Dataset not in edit or insert mode";
const char* const SRecordNotFound = "Record not found";
const char* const SNoDataProvider = "Missing data provider or data packet";

// Out of line, so that a lookup that finds its parameter builds no text.
[[noreturn, gnu::noinline]] void ParamNotFound(std::string_view name) {
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

std::string FieldNotFound(std::string_view name) {
    return "Field '" + std::string(name) + "' not found";
}

bool IsWriteState(TDataSetState s) {
    return s == dsEdit || s == dsInsert || s == dsSetKey || s == dsCalcFields || s == dsFilter ||
           s == dsNewValue || s == dsInternalCalc;
}

std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> out;
    size_t b = 0;
    while (b <= names.size()) {
        size_t e = names.find(';', b);
        if (e == std::string::npos) e = names.size();
        std::string n = Trim(std::string_view(names).substr(b, e - b));
        if (!n.empty()) out.push_back(n);
        b = e + 1;
    }
    return out;
}

// Text of a number as the general float text, without trailing noise.
std::string NumberText(double v) { return FloatToStr(static_cast<long double>(v)); }

}  // namespace

namespace {
// The field class of a type: binary kinds get their own.
std::unique_ptr<TField> NewField(TDataSet* DataSet, const std::string& Name, TFieldType Type,
                                 int Size, TFieldKind Kind) {
    if (Type == ftGraphic) return std::make_unique<TGraphicField>(DataSet, Name, Kind);
    if (Type == ftBlob) return std::make_unique<TBlobField>(DataSet, Name, ftBlob, Kind);
    return std::make_unique<TField>(DataSet, Name, Type, Size, Kind);
}
}  // namespace

void DatabaseError(const std::string& Message, const TComponent* Component) {
    if (Component && !Component->Name().empty())
        throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

bool DateTimeFieldStamp(TFieldType Type, double Value, TTimeStamp& Stamp) {
    if (Type == ftTime) {
        // Any number will do for a time; past the calendar's range the run
        // time shows no time of day.
        if (!std::isfinite(Value)) return false;
        if (!TryDateTimeToTimeStamp(Value, Stamp)) Stamp.Time = 0;
        Stamp.Date = DateDelta;
        return true;
    }
    if (!TryDateTimeToTimeStamp(Value, Stamp) || !IsValidTimeStampDate(Stamp)) return false;
    if (Type == ftDate) Stamp.Time = 0;
    return true;
}

std::string FieldTypeName(TFieldType Type) {
    static const char* const names[] = {
        "Unknown",   "String",     "Smallint", "Integer",  "Word",     "Boolean", "Float",
        "Currency",  "BCD",        "Date",     "Time",     "DateTime", "AutoInc", "Memo",
        "FixedChar", "WideString", "Largeint", "WideMemo", "Blob",     "Graphic"};
    int i = static_cast<int>(Type);
    return i >= 0 && i <= static_cast<int>(ftGraphic) ? names[i] : "Unknown";
}

// ---------------------------------------------------------------------------
// TFieldDef, TFieldDefs

TFieldDef::TFieldDef(std::string Name, TFieldType DataType, int Size, bool Required)
    : FName(std::move(Name)), FDataType(DataType), FSize(Size) {
    SetRequired(Required);
}

void TFieldDef::SetRequired(bool Value) {
    if (Value) FAttributes |= faRequired;
    else FAttributes &= ~faRequired;
}

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
    if ((DataType == ftString || DataType == ftFixedChar || DataType == ftWideString) && Size <= 0)
        Size = 20;
    FItems.emplace_back(Name, DataType, Size, Required);
    return FItems.back();
}

TFieldDef& TFieldDefs::AddFieldDef() {
    FItems.emplace_back();
    return FItems.back();
}

int TFieldDefs::IndexOf(std::string_view Name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i].Name(), Name)) return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view Name) const {
    int i = IndexOf(Name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

bool TFieldDefs::Equals(const TFieldDefs& Other) const {
    if (Count() != Other.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const TFieldDef& a = FItems[i];
        const TFieldDef& b = Other.FItems[i];
        if (!SameText(a.Name(), b.Name()) || a.DataType() != b.DataType() || a.Size() != b.Size())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TField

TField::TField(TDataSet* DataSet, std::string FieldName, TFieldType DataType, int Size,
               TFieldKind FieldKind)
    : FDataSet(DataSet),
      FFieldName(std::move(FieldName)),
      FDataType(DataType),
      FSize(Size),
      FFieldKind(FieldKind) {
    if ((FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString) &&
        FSize <= 0)
        FSize = 20;
}

TField::~TField() = default;

int TField::Index() const { return FDataSet ? FDataSet->Fields().IndexOf(this) : -1; }

int TField::DisplayWidth() const {
    if (FDisplayWidth > 0) return FDisplayWidth;
    if (FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString)
        return FSize;
    return 10;
}

bool TField::IsStringField() const {
    switch (FDataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftWideMemo: return true;
        default: return false;
    }
}

bool TField::IsBlobField() const { return FDataType == ftBlob || FDataType == ftGraphic; }

bool TField::IsNumericField() const {
    switch (FDataType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD: return true;
        default: return false;
    }
}

bool TField::IsDateTimeField() const {
    return FDataType == ftDate || FDataType == ftTime || FDataType == ftDateTime;
}

void TField::CheckRange(double v) const {
    double lo, hi;
    switch (FDataType) {
        case ftSmallint:
            lo = -32768;
            hi = 32767;
            break;
        case ftWord:
            lo = 0;
            hi = 65535;
            break;
        case ftInteger:
        case ftAutoInc:
            lo = -2147483648.0;
            hi = 2147483647.0;
            break;
        default: return;
    }
    if (v < lo || v > hi)
        throw EDatabaseError(NumberText(v) + " is not a valid value for field '" + DisplayLabel() +
                             "'. The allowed range is " + NumberText(lo) + " to " + NumberText(hi));
}

double TField::CheckDate(double v) const {
    TTimeStamp ts;
    if (!DateTimeFieldStamp(FDataType, v, ts))
        throw EDatabaseError(NumberText(v) + " is not a valid value for field '" + DisplayLabel() +
                             "'");
    // A date-time keeps its value; a date or a time what is shown of it.
    return FDataType == ftDateTime ? v : TimeStampToDateTime(ts);
}

// The value converted to the field's kind, ready for the store.
Variant TField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    switch (FDataType) {
        case ftString:
        case ftFixedChar: {
            std::string s = AnsiToUtf8(Utf8ToAnsi(v.AsString()));
            if (static_cast<int>(s.size()) > FSize && Length(s) > FSize) s = Copy(s, 1, FSize);
            return Variant(std::move(s));
        }
        case ftWideString: {
            std::string s = v.AsString();
            if (static_cast<int>(s.size()) > FSize && Length(s) > FSize) s = Copy(s, 1, FSize);
            return Variant(std::move(s));
        }
        case ftMemo: return Variant(AnsiToUtf8(Utf8ToAnsi(v.AsString())));
        case ftWideMemo:
        case ftBlob:
        case ftGraphic: return Variant(v.AsString());
        case ftBoolean: return Variant(v.AsBoolean());
        case ftSmallint:
        case ftWord:
        case ftInteger:
        case ftAutoInc: {
            if (v.IsFloat()) CheckRange(v.AsDouble());
            int64_t x = v.AsInt64();
            CheckRange(static_cast<double>(x));
            if (FDataType == ftSmallint) return Variant(static_cast<int16_t>(x));
            if (FDataType == ftWord) return Variant(static_cast<uint16_t>(x));
            return Variant(static_cast<int32_t>(x));
        }
        case ftLargeint: return Variant(static_cast<long long>(v.AsInt64()));
        case ftFloat:
        case ftCurrency: return Variant(v.AsDouble());
        case ftBCD: return Variant(v.AsCurrency());
        case ftDate:
        case ftTime:
        case ftDateTime: return Variant::FromDate(CheckDate(v.AsDateTime()));
        default: return Variant(v.AsString());
    }
}

bool TField::IsNull() const {
    uint32_t row;
    if (const TStoreColumn* c = FDataSet ? FDataSet->StoredCell(*this, row) : nullptr)
        return c->Nulls[row] != 0;
    Variant v = FDataSet ? FDataSet->GetFieldValue(*this) : Variant::Null();
    return v.IsNull() || v.IsEmpty();
}

Variant TField::AsVariant() const {
    return FDataSet ? FDataSet->GetFieldValue(*this) : Variant::Null();
}

std::string TField::AsString() const {
    // Texts and floats of the store need no variant on the way.
    uint32_t row;
    if (const TStoreColumn* c = FDataSet ? FDataSet->StoredCell(*this, row) : nullptr) {
        if (c->Nulls[row]) return "";
        if (c->Kind == TColumnKind::Str) return std::string(c->Str(row));
        if (FDataType == ftFloat || FDataType == ftCurrency)
            return FloatToStr(static_cast<long double>(c->Floats[row]));
    }
    return TextOf(AsVariant());
}

std::string TField::TextOf(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return "";
    switch (FDataType) {
        case ftBoolean: return v.AsBoolean() ? "True" : "False";
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint: return IntToStr(v.AsInt64());
        case ftFloat:
        case ftCurrency:
        case ftBCD: return FloatToStr(v.AsExtended());
        case ftDate: return DateToStr(v.AsDateTime());
        case ftTime: return TimeToStr(v.AsDateTime());
        case ftDateTime: return DateTimeToStr(v.AsDateTime());
        default: return v.AsString();
    }
}

std::string TField::DisplayText() const { return AsString(); }

int32_t TField::AsInteger() const {
    if (IsNull()) return 0;
    if (IsStringField()) return StrToInt(AsString());
    if (FDataType == ftBoolean) return AsBoolean() ? 1 : 0;
    if (IsDateTimeField()) return static_cast<int32_t>(std::trunc(AsVariant().AsDateTime()));
    return AsVariant().AsInteger();
}

int64_t TField::AsLargeInt() const {
    if (IsNull()) return 0;
    if (IsStringField()) return StrToInt64(AsString());
    if (FDataType == ftBoolean) return AsBoolean() ? 1 : 0;
    if (IsDateTimeField()) return static_cast<int64_t>(std::trunc(AsVariant().AsDateTime()));
    return AsVariant().AsInt64();
}

double TField::AsFloat() const {
    uint32_t row;
    if (const TStoreColumn* c = FDataSet ? FDataSet->StoredCell(*this, row) : nullptr)
        if (c->Kind == TColumnKind::Float && FDataType != ftBCD)
            return c->Nulls[row] ? 0 : c->Floats[row];
    if (IsNull()) return 0;
    if (IsStringField()) return static_cast<double>(StrToFloat(AsString()));
    if (FDataType == ftBoolean) return AsBoolean() ? 1 : 0;
    if (IsDateTimeField()) return AsVariant().AsDateTime();
    return AsVariant().AsDouble();
}

Currency TField::AsCurrency() const {
    if (IsNull()) return Currency{};
    if (FDataType == ftBCD) return AsVariant().AsCurrency();
    return Currency::FromDouble(AsFloat());
}

TDateTime TField::AsDateTime() const {
    uint32_t row;
    if (const TStoreColumn* c = FDataSet ? FDataSet->StoredCell(*this, row) : nullptr)
        if (IsDateTimeField()) return c->Nulls[row] ? 0 : c->Floats[row];
    if (IsNull()) return 0;
    if (IsStringField()) return StrToDateTime(AsString());
    if (FDataType == ftBoolean) return AsBoolean() ? 1 : 0;
    return AsVariant().AsDateTime();
}

bool TField::AsBoolean() const {
    if (IsNull()) return false;
    if (IsStringField()) {
        std::string s = Trim(AsString());
        if (SameText(s, "True") || SameText(s, "T") || SameText(s, "Y") || SameText(s, "Yes") ||
            s == "1")
            return true;
        if (SameText(s, "False") || SameText(s, "F") || SameText(s, "N") || SameText(s, "No") ||
            s == "0" || s.empty())
            return false;
        throw EConvertError("'" + s + "' is not a valid boolean value for field '" +
                            DisplayLabel() + "'");
    }
    Variant v = AsVariant();
    if (FDataType == ftBoolean) return v.AsBoolean();
    return v.AsDouble() != 0;
}

void TField::SetAsVariant(const Variant& Value) {
    if (!FDataSet) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
    FDataSet->SetFieldValue(*this, Value);
}

void TField::Clear() { SetAsVariant(Variant::Null()); }

void TField::SetAsString(const std::string& Value) {
    if (IsStringField() || IsBlobField()) return SetAsVariant(Variant(Value));
    std::string t = Trim(Value);
    if (t.empty()) return Clear();
    switch (FDataType) {
        case ftBoolean: {
            if (SameText(t, "True") || SameText(t, "T") || SameText(t, "Y") || SameText(t, "Yes"))
                return SetAsVariant(Variant(true));
            if (SameText(t, "False") || SameText(t, "F") || SameText(t, "N") || SameText(t, "No"))
                return SetAsVariant(Variant(false));
            throw EConvertError("'" + Value + "' is not a valid boolean value for field '" +
                                DisplayLabel() + "'");
        }
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint: return SetAsVariant(Variant(static_cast<long long>(StrToInt64(t))));
        case ftFloat:
        case ftCurrency:
        case ftBCD: return SetAsVariant(Variant(static_cast<double>(StrToFloat(t))));
        case ftDate: return SetAsVariant(Variant::FromDate(StrToDate(t)));
        case ftTime: return SetAsVariant(Variant::FromDate(StrToTime(t)));
        case ftDateTime: return SetAsVariant(Variant::FromDate(StrToDateTime(t)));
        default: return SetAsVariant(Variant(Value));
    }
}

void TField::SetAsInteger(int32_t Value) { SetAsVariant(Variant(Value)); }
void TField::SetAsLargeInt(int64_t Value) { SetAsVariant(Variant(static_cast<long long>(Value))); }
void TField::SetAsFloat(double Value) { SetAsVariant(Variant(Value)); }
void TField::SetAsCurrency(Currency Value) { SetAsVariant(Variant(Value)); }
void TField::SetAsDateTime(TDateTime Value) { SetAsVariant(Variant::FromDate(Value)); }
void TField::SetAsBoolean(bool Value) { SetAsVariant(Variant(Value)); }

// ---------------------------------------------------------------------------
// TFields

TField* TFields::FindField(std::string_view FieldName) const {
    for (const auto& f : FItems)
        if (SameText(f->FieldName(), FieldName)) return f.get();
    return nullptr;
}

TField* TFields::FieldByName(std::string_view FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) DatabaseError(FieldNotFound(FieldName), FDataSet);
    return f;
}

int TFields::IndexOf(const TField* Field) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Field) return static_cast<int>(i);
    return -1;
}

void TFields::Clear() {
    if (FDataSet) FDataSet->CheckInactive();
    FItems.clear();
    if (FDataSet) FDataSet->FDefaultFields = false;
}

// ---------------------------------------------------------------------------
// TParam, TParams

namespace {
TFieldType FieldTypeOfVariant(const Variant& v) {
    switch (v.VType() & varTypeMask) {
        case varSmallint:
        case varShortInt:
        case varByte: return ftSmallint;
        case varInteger: return ftInteger;
        case varWord: return ftWord;
        case varLongWord:
        case varInt64:
        case varUInt64: return ftLargeint;
        case varSingle:
        case varDouble: return ftFloat;
        case varCurrency: return ftCurrency;
        case varDate: return ftDateTime;
        case varBoolean: return ftBoolean;
        case varOleStr:
        case varString:
        case varUString: return ftString;
        default: return ftUnknown;
    }
}
}  // namespace

TParam::TParam(std::string Name, TFieldType DataType, TParamType ParamType)
    : FName(std::move(Name)), FDataType(DataType), FParamType(ParamType) {}

void TParam::SetValue(const Variant& Value) {
    FValue = Value.IsEmpty() ? Variant::Null() : Value;
    if (FDataType == ftUnknown) FDataType = FieldTypeOfVariant(Value);
}

std::string TParam::AsString() const { return IsNull() ? std::string() : VarToStr(FValue); }
int32_t TParam::AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
int16_t TParam::AsSmallInt() const { return static_cast<int16_t>(AsInteger()); }
double TParam::AsFloat() const { return IsNull() ? 0 : FValue.AsDouble(); }
Currency TParam::AsCurrency() const { return IsNull() ? Currency{} : FValue.AsCurrency(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : FValue.AsDateTime(); }
bool TParam::AsBoolean() const { return IsNull() ? false : FValue.AsBoolean(); }

void TParam::SetAsString(const std::string& Value) {
    FDataType = ftString;
    FValue = Variant(Value);
}
void TParam::SetAsInteger(int32_t Value) {
    FDataType = ftInteger;
    FValue = Variant(Value);
}
void TParam::SetAsSmallInt(int16_t Value) {
    FDataType = ftSmallint;
    FValue = Variant(Value);
}
void TParam::SetAsWord(uint16_t Value) {
    FDataType = ftWord;
    FValue = Variant(Value);
}
void TParam::SetAsLargeInt(int64_t Value) {
    FDataType = ftLargeint;
    FValue = Variant(static_cast<long long>(Value));
}
void TParam::SetAsFloat(double Value) {
    FDataType = ftFloat;
    FValue = Variant(Value);
}
void TParam::SetAsCurrency(Currency Value) {
    FDataType = ftCurrency;
    FValue = Variant(Value);
}
void TParam::SetAsDate(TDateTime Value) {
    FDataType = ftDate;
    FValue = Variant::FromDate(Value);
}
void TParam::SetAsTime(TDateTime Value) {
    FDataType = ftTime;
    FValue = Variant::FromDate(Value);
}
void TParam::SetAsDateTime(TDateTime Value) {
    FDataType = ftDateTime;
    FValue = Variant::FromDate(Value);
}
void TParam::SetAsBoolean(bool Value) {
    FDataType = ftBoolean;
    FValue = Variant(Value);
}

void TParam::Assign(const TParam& Source) { *this = Source; }

TParams::TParams(const TParams& Other) { *this = Other; }

TParams& TParams::operator=(const TParams& Other) {
    if (this == &Other) return *this;
    std::vector<std::unique_ptr<TParam>> items;
    items.reserve(Other.FItems.size());
    for (const auto& p : Other.FItems) items.push_back(std::make_unique<TParam>(*p));
    FItems = std::move(items);
    return *this;
}

TParam* TParams::FindParam(std::string_view Name) const {
    for (const auto& p : FItems)
        if (SameText(p->Name(), Name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) const {
    TParam* p = FindParam(Name);
    if (!p) ParamNotFound(Name);
    return *p;
}

TParam& TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType) {
    FItems.push_back(std::make_unique<TParam>(Name, DataType, ParamType));
    return *FItems.back();
}

TParam& TParams::AddParameter() {
    FItems.push_back(std::make_unique<TParam>());
    return *FItems.back();
}

void TParams::RemoveParam(TParam* Param) {
    auto it =
        std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == Param; });
    if (it != FItems.end()) FItems.erase(it);
}

bool TParams::IsEqual(const TParams& Other) const {
    if (Count() != Other.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam& a = *FItems[i];
        const TParam& b = *Other.FItems[i];
        if (a.Name() != b.Name() || a.DataType() != b.DataType() ||
            a.ParamType() != b.ParamType() || !(a.Value() == b.Value()))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TDataLink, TDataSource

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* Value) {
    if (Value == FDataSource) return;
    if (FDataSource) {
        auto& v = FDataSource->FDataLinks;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    FDataSource = Value;
    if (FDataSource) FDataSource->FDataLinks.push_back(this);
    DataEvent(deUpdateState, 0);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

bool TDataLink::Active() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active() && FDataSource->Enabled();
}

bool TDataLink::Editing() const {
    TDataSet* ds = DataSet();
    return Active() && (ds->State() == dsEdit || ds->State() == dsInsert);
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
    if (Event == deUpdateState) {
        bool active = Active();
        if (active != FActive) {
            FActive = active;
            ActiveChanged();
        }
        bool editing = Editing();
        if (editing != FEditing) {
            FEditing = editing;
            EditingChanged();
        }
        return;
    }
    if (!FActive) return;
    switch (Event) {
        case deFieldChange:
        case deRecordChange: RecordChanged(reinterpret_cast<TField*>(Info)); break;
        case deDataSetChange: DataSetChanged(); break;
        case deDataSetScroll: DataSetScrolled(static_cast<int>(Info)); break;
        case deLayoutChange: LayoutChanged(); break;
        case deUpdateRecord: UpdateData(); break;
        default: break;
    }
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    auto links = FDataLinks;
    for (TDataLink* l : links) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet) {
        auto& v = FDataSet->FDataSources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    FDataSet = Value;
    if (FDataSet) FDataSet->FDataSources.push_back(this);
    DataEvent(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const {
    return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
    if (FDataSet && State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
    if (Event == deUpdateState) {
        TDataSetState s = State();
        if (s != FState) {
            FState = s;
            if (OnStateChange) OnStateChange(this);
        }
    } else if (FEnabled && FDataSet) {
        switch (Event) {
            case deFieldChange:
            case deRecordChange:
                if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
                break;
            case deDataSetChange:
            case deDataSetScroll:
            case deLayoutChange:
                if (OnDataChange) OnDataChange(this, nullptr);
                break;
            case deUpdateRecord:
                if (OnUpdateData) OnUpdateData(this);
                break;
            default: break;
        }
    }
    auto links = FDataLinks;
    for (TDataLink* l : links) {
        if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end())
            l->DataEvent(Event, Info);
    }
}

void TDataSource::ControlsDisabled() {
    auto links = FDataLinks;
    for (TDataLink* l : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end())
            l->ControlsDisabled();
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this) {}

TDataSet::~TDataSet() {
    auto sources = FDataSources;
    for (TDataSource* s : sources) s->SetDataSet(nullptr);
}

void TDataSet::CheckActive() const {
    if (FState == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (FState != dsInactive) DatabaseError(SDataSetOpen, this);
}

void TDataSet::DoEvent(const TDataSetNotifyEvent& Event) {
    if (Event) Event(this);
}

void TDataSet::SendDataEvent(TDataEvent Event, intptr_t Info) {
    if (FDisableCount > 0) {
        FEventPending = true;
        return;
    }
    auto sources = FDataSources;
    for (TDataSource* s : sources) {
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->DataEvent(Event, Info);
    }
}

void TDataSet::SetState(TDataSetState Value) {
    if (Value == FState) return;
    FState = Value;
    DataEvent(deUpdateState);
}

void TDataSet::DisableControls() {
    if (FDisableCount++ > 0) return;
    auto sources = FDataSources;
    for (TDataSource* s : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->ControlsDisabled();
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0 && FEventPending) {
        FEventPending = false;
        DataEvent(deUpdateState);
        DataEvent(deDataSetChange);
    }
}

TField& TDataSet::CreateField(const std::string& FieldName, TFieldType DataType, int Size,
                              TFieldKind FieldKind) {
    CheckInactive();
    if (FFields.FindField(FieldName))
        DatabaseError("Duplicate field name '" + FieldName + "'", this);
    if (FDefaultFields) {
        FFields.FItems.clear();
        FDefaultFields = false;
    }
    FFields.FItems.push_back(NewField(this, FieldName, DataType, Size, FieldKind));
    return *FFields.FItems.back();
}

std::vector<std::string> TDataSet::GetFieldNames() const {
    std::vector<std::string> names;
    for (const auto& f : FFields) names.push_back(f->FieldName());
    return names;
}

void TDataSet::InternalOpen() { DatabaseError(SNoDataProvider, this); }

void TDataSet::InternalPost() {
    TRecordStore& st = *FStore;
    const int n = static_cast<int>(st.Columns.size());
    if (FEditRow < 0) {
        uint32_t row = st.AppendRow();
        for (int c = 0; c < n; ++c) st.Set(row, c, FEditBuf[c]);
        if (FInsertAppend || FInsertPos < 0 || FInsertPos >= static_cast<int>(st.Order.size()))
            st.Order.push_back(row);
        else st.Order.insert(st.Order.begin() + FInsertPos, row);
        PlaceRowInView(row);
    } else {
        uint32_t row = static_cast<uint32_t>(FEditRow);
        for (int c = 0; c < n; ++c) st.Set(row, c, FEditBuf[c]);
        if (!FIndexColumns.empty() || FFilterExpr) {
            auto it = std::find(FView.begin(), FView.end(), row);
            if (it != FView.end()) {
                FCur = static_cast<int>(it - FView.begin());
                FView.erase(it);
            }
            FSavedCur = FCur;
            FInsertAppend = false;
            PlaceRowInView(row);
        }
    }
}

void TDataSet::InternalDelete() {
    int64_t r = CurrentRow();
    if (r < 0) return;
    uint32_t row = static_cast<uint32_t>(r);
    FStore->Deleted[row] = 1;
    auto& order = FStore->Order;
    auto it = std::find(order.begin(), order.end(), row);
    if (it != order.end()) order.erase(it);
    FView.erase(FView.begin() + FCur);
    if (FCur >= static_cast<int>(FView.size())) FCur = static_cast<int>(FView.size()) - 1;
}

void TDataSet::BeginLoad() {
    FStore = std::make_unique<TRecordStore>();
    FStore->Init(FFieldDefs);
}

int TDataSet::LoadAppendRecord() {
    if (!FStore) BeginLoad();
    uint32_t row = FStore->AppendRow();
    FStore->Order.push_back(row);
    return static_cast<int>(row);
}

void TDataSet::LoadSetValue(int Row, int Column, const Variant& Value) {
    TField probe(nullptr, FFieldDefs[Column].Name(), FFieldDefs[Column].DataType(),
                 FFieldDefs[Column].Size(), fkData);
    FStore->Set(static_cast<uint32_t>(Row), Column, probe.Normalize(Value));
}

void TDataSet::ClearRecords() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) Cancel();
    FStore->Init(FFieldDefs);
    ++FGeneration;
    FView.clear();
    FCur = -1;
    FBof = FEof = true;
    CalculateFields();
    DataEvent(deDataSetChange);
}

void TDataSet::AdoptStore(std::unique_ptr<TRecordStore> Store) { FStore = std::move(Store); }

std::unique_ptr<TRecordStore> TDataSet::SpareStore() {
    if (FSpareStore) return std::move(FSpareStore);
    return std::make_unique<TRecordStore>();
}

const std::vector<uint32_t>& TDataSet::NaturalOrder() const {
    static const std::vector<uint32_t> empty;
    return FStore ? FStore->Order : empty;
}

void TDataSet::CreateDefaultFields() {
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        const TFieldDef& d = FFieldDefs[i];
        auto f = NewField(this, d.Name(), d.DataType(), d.Size(), fkData);
        f->SetRequired(d.Required());
        f->SetReadOnly((d.Attributes() & faReadonly) != 0);
        f->SetVisible((d.Attributes() & faHiddenCol) == 0);
        f->SetPrecision(d.Precision());
        FFields.FItems.push_back(std::move(f));
    }
    FDefaultFields = true;
}

void TDataSet::DestroyDefaultFields() {
    if (FDefaultFields) {
        FFields.FItems.clear();
        FDefaultFields = false;
    }
}

bool TDataSet::BindingHolds() const {
    // Read through local pointers: the names' compares cannot then make the
    // lists be read again.
    const TBinding& b = FBinding;
    const std::vector<TFieldDef>& defs = FFieldDefs.FItems;
    const std::vector<std::unique_ptr<TField>>& fields = FFields.FItems;
    const size_t nd = defs.size(), nf = fields.size();
    if (nd != b.Defs.size() || nf != b.Fields.size()) return false;
    const TFieldDef* d = defs.data();
    const TBoundName* bd = b.Defs.data();
    for (size_t i = 0; i < nd; ++i)
        if (d[i].DataType() != bd[i].DataType || d[i].Name() != bd[i].Name) return false;
    const std::unique_ptr<TField>* f = fields.data();
    const TBoundName* bf = b.Fields.data();
    for (size_t i = 0; i < nf; ++i) {
        const TField& x = *f[i];
        if ((x.FFieldKind == fkData) != bf[i].Data) return false;
        if (bf[i].Data && (x.FDataType != bf[i].DataType || x.FFieldName != bf[i].Name))
            return false;
    }
    return true;
}

void TDataSet::BindFields() {
    if (BindingHolds()) {
        size_t i = 0;
        for (const auto& f : FFields) {
            const int col = FBinding.Columns[i++];
            f->FColumn = col;
            f->FFieldNo = f->FFieldKind == fkData ? col + 1 : 0;
        }
    } else {
        FBinding = TBinding();
        int slot = 0;
        for (const auto& f : FFields) {
            if (f->FFieldKind == fkData) {
                int col = FFieldDefs.IndexOf(f->FFieldName);
                if (col < 0) DatabaseError(FieldNotFound(f->FFieldName), this);
                TColumnKind ck = ColumnKindOf(FFieldDefs[col].DataType());
                TColumnKind fk = ColumnKindOf(f->FDataType);
                if ((ck == TColumnKind::Str) != (fk == TColumnKind::Str))
                    DatabaseError("Type mismatch for field '" + f->FFieldName +
                                      "', expecting: " + FieldTypeName(f->FDataType) +
                                      " actual: " + FieldTypeName(FFieldDefs[col].DataType()),
                                  this);
                f->FColumn = col;
                f->FFieldNo = col + 1;
            } else {
                f->FColumn = slot++;
                f->FFieldNo = 0;
            }
        }
        // Kept once the whole binding held.
        TBinding b;
        for (int i = 0; i < FFieldDefs.Count(); ++i)
            b.Defs.push_back({FFieldDefs[i].Name(), FFieldDefs[i].DataType(), true});
        for (const auto& f : FFields) {
            b.Fields.push_back({f->FFieldName, f->FDataType, f->FFieldKind == fkData});
            b.Columns.push_back(f->FColumn);
        }
        b.Slots = slot;
        FBinding = std::move(b);
    }
    // Most datasets have no calculated fields.
    if (FBinding.Slots) FCalcBuf.assign(static_cast<size_t>(FBinding.Slots), Variant::Null());
    else FCalcBuf.clear();
}

void TDataSet::OpenCursor() {
    FStore.reset();
    InternalOpen();
    if (!FStore) BeginLoad();
    if (FFields.Count() == 0) CreateDefaultFields();
    BindFields();
    ParseIndex();
    if (FFiltered) ParseFilter();
}

void TDataSet::Open() {
    if (Active()) return;
    DoEvent(BeforeOpen);
    try {
        FState = dsOpening;
        OpenCursor();
        ++FGeneration;
        FEditBuf.clear();
        FEditRow = -1;
        FModified = false;
        FCalcRow = -2;
        FState = dsBrowse;
        RebuildView(-1);
        FCur = FView.empty() ? -1 : 0;
        FBof = true;
        FEof = FView.empty();
        CalculateFields();
    } catch (...) {
        FState = dsInactive;
        FStore.reset();
        FView.clear();
        FFilterExpr.reset();
        DestroyDefaultFields();
        InternalClose();
        throw;
    }
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    DoEvent(AfterOpen);
    DoEvent(AfterScroll);
}

void TDataSet::Close() {
    if (!Active()) return;
    DoEvent(BeforeClose);
    FState = dsInactive;
    // A dataset opened over and over on a record or two (a lookup) would
    // otherwise make and free every vector of its store each time; a larger
    // store gives its memory back.
    constexpr size_t kSpareStoreBytes = 16 * 1024;
    if (FStore && FStore->Bytes() <= kSpareStoreBytes) {
        FStore->Empty();
        FSpareStore = std::move(FStore);
    }
    FStore.reset();
    FView.clear();
    FCur = -1;
    FBof = FEof = true;
    FEditBuf.clear();
    FCalcBuf.clear();
    FFilterExpr.reset();
    FIndexColumns.clear();
    ++FGeneration;
    DestroyDefaultFields();
    InternalClose();
    DataEvent(deUpdateState);
    DoEvent(AfterClose);
}

void TDataSet::SetActive(bool Value) {
    if (Value) Open();
    else Close();
}

Variant TDataSet::RowValue(uint32_t Row, int Column) const { return FStore->Get(Row, Column); }

Variant TDataSet::GetFieldValue(const TField& Field) const {
    if (FState == dsInactive || Field.FColumn < 0) return Variant::Null();
    if (Field.FFieldKind != fkData) {
        size_t slot = static_cast<size_t>(Field.FColumn);
        return slot < FCalcBuf.size() ? FCalcBuf[slot] : Variant::Null();
    }
    Variant v;
    if ((FState == dsEdit || FState == dsInsert) && !FEditBuf.empty()) {
        v = FEditBuf[static_cast<size_t>(Field.FColumn)];
    } else {
        int64_t row = FState == dsCalcFields ? FCalcRow : CurrentRow();
        if (row < 0 || !FStore) return Variant::Null();
        v = FStore->Get(static_cast<uint32_t>(row), Field.FColumn);
    }
    // A persistent field of another numeric kind than its column reads in its own kind.
    if (!v.IsNull() && FStore && FStore->Columns[Field.FColumn].Type != Field.FDataType)
        return Field.Normalize(v);
    return v;
}

void TDataSet::SetFieldValue(TField& Field, const Variant& Value) {
    CheckActive();
    if (Field.FFieldKind != fkData) {
        if (!IsWriteState(FState)) DatabaseError(SNotEditing, this);
        size_t slot = static_cast<size_t>(Field.FColumn);
        if (slot < FCalcBuf.size()) FCalcBuf[slot] = Field.Normalize(Value);
        return;
    }
    if (Field.FReadOnly)
        throw EDatabaseError("Field '" + Field.DisplayLabel() + "' cannot be modified");
    if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing, this);
    FEditBuf[static_cast<size_t>(Field.FColumn)] = Field.Normalize(Value);
    FModified = true;
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&Field));
}

const TStoreColumn* TDataSet::StoredCell(const TField& Field, uint32_t& Row) const {
    if (FState == dsInactive || Field.FColumn < 0 || Field.FFieldKind != fkData || !FStore)
        return nullptr;
    if ((FState == dsEdit || FState == dsInsert) && !FEditBuf.empty()) return nullptr;
    const int64_t row = FState == dsCalcFields ? FCalcRow : CurrentRow();
    if (row < 0) return nullptr;
    const TStoreColumn& c = FStore->Columns[static_cast<size_t>(Field.FColumn)];
    if (c.Type != Field.FDataType) return nullptr;
    Row = static_cast<uint32_t>(row);
    return &c;
}

Variant TDataSet::GetFieldValueAt(int RecNo, const TField* Field) const {
    if (!Active() || !Field || Field->FFieldKind != fkData || Field->FColumn < 0)
        return Variant::Null();
    if (RecNo < 1 || RecNo > static_cast<int>(FView.size())) return Variant::Null();
    Variant v = FStore->Get(FView[static_cast<size_t>(RecNo - 1)], Field->FColumn);
    if (!v.IsNull() && FStore->Columns[Field->FColumn].Type != Field->FDataType)
        return Field->Normalize(v);
    return v;
}

void TDataSet::CalculateFields() {
    if (FCalcBuf.empty()) return;
    std::fill(FCalcBuf.begin(), FCalcBuf.end(), Variant::Null());
    int64_t row = CurrentRow();
    if (row < 0 || !OnCalcFields) return;
    TDataSetState saved = FState;
    FState = dsCalcFields;
    FCalcRow = row;
    try {
        OnCalcFields(this);
    } catch (...) {
        FState = saved;
        throw;
    }
    FState = saved;
}

void TDataSet::AfterMove(int Distance) {
    CalculateFields();
    DataEvent(deDataSetScroll, Distance);
    DoEvent(AfterScroll);
}

// --- order and filter

int TDataSet::CompareRows(uint32_t A, uint32_t B) const {
    for (int col : FIndexColumns) {
        const TStoreColumn& c = FStore->Columns[col];
        bool na = c.Nulls[A] != 0, nb = c.Nulls[B] != 0;
        if (na || nb) {
            if (na != nb) return na ? -1 : 1;
            continue;
        }
        int r = 0;
        switch (c.Kind) {
            case TColumnKind::Int:
                r = c.Ints[A] < c.Ints[B] ? -1 : c.Ints[A] > c.Ints[B] ? 1 : 0;
                break;
            case TColumnKind::Float:
                r = c.Floats[A] < c.Floats[B] ? -1 : c.Floats[A] > c.Floats[B] ? 1 : 0;
                break;
            case TColumnKind::Str:
                r = c.Str(A).compare(c.Str(B));
                r = r < 0 ? -1 : r > 0 ? 1 : 0;
                break;
        }
        if (r) return r;
    }
    return 0;
}

bool TDataSet::RowPassesFilter(uint32_t Row) const {
    return !FFilterExpr || FFilterExpr->Eval(*FStore, Row);
}

void TDataSet::RebuildView(int64_t KeepRow) {
    FView.clear();
    if (!FStore) return;
    FView.reserve(FStore->Order.size());
    for (uint32_t row : FStore->Order)
        if (RowPassesFilter(row)) FView.push_back(row);
    if (!FIndexColumns.empty())
        std::stable_sort(FView.begin(), FView.end(),
                         [this](uint32_t a, uint32_t b) { return CompareRows(a, b) < 0; });
    FCur = FView.empty() ? -1 : 0;
    if (KeepRow >= 0) {
        auto it = std::find(FView.begin(), FView.end(), static_cast<uint32_t>(KeepRow));
        if (it != FView.end()) FCur = static_cast<int>(it - FView.begin());
    }
}

void TDataSet::PlaceRowInView(uint32_t Row) {
    if (!RowPassesFilter(Row)) {
        FCur = std::min(std::max(FSavedCur, 0), static_cast<int>(FView.size()) - 1);
        return;
    }
    size_t pos;
    if (!FIndexColumns.empty()) {
        auto it = std::upper_bound(FView.begin(), FView.end(), Row, [this](uint32_t a, uint32_t b) {
            return CompareRows(a, b) < 0;
        });
        pos = static_cast<size_t>(it - FView.begin());
    } else if (FInsertAppend) {
        pos = FView.size();
    } else {
        pos = FSavedCur < 0 ? 0 : std::min(static_cast<size_t>(FSavedCur), FView.size());
    }
    FView.insert(FView.begin() + static_cast<std::ptrdiff_t>(pos), Row);
    FCur = static_cast<int>(pos);
}

void TDataSet::ParseIndex() {
    FIndexColumns.clear();
    if (FIndexFieldNames.empty()) return;
    for (const std::string& name : SplitNames(FIndexFieldNames)) {
        TField* f = FFields.FindField(name);
        int col = f && f->FFieldKind == fkData ? f->FColumn : -1;
        if (!f && FFields.Count() == 0) col = FFieldDefs.IndexOf(name);
        if (col < 0) DatabaseError(FieldNotFound(name), this);
        FIndexColumns.push_back(col);
    }
}

void TDataSet::ParseFilter() {
    FFilterExpr = FFiltered ? TFilterExpr::Parse(*this, FFilter, FFilterOptions) : nullptr;
}

void TDataSet::SetIndexFieldNames(const std::string& Value) {
    if (!Active()) {
        FIndexFieldNames = Value;
        return;
    }
    CheckBrowseMode();
    std::string old = FIndexFieldNames;
    FIndexFieldNames = Value;
    try {
        ParseIndex();
    } catch (...) {
        FIndexFieldNames = old;
        ParseIndex();
        throw;
    }
    RebuildView(CurrentRow());
    FBof = FView.empty() || FCur == 0;
    FEof = FView.empty();
    CalculateFields();
    DataEvent(deDataSetChange);
}

void TDataSet::SetFilter(const std::string& Value) {
    if (Active() && FFiltered) {
        CheckBrowseMode();
        FFilterExpr = TFilterExpr::Parse(*this, Value, FFilterOptions);
        FFilter = Value;
        RebuildView(-1);
        First();
        DataEvent(deDataSetChange);
        return;
    }
    FFilter = Value;
}

void TDataSet::SetFiltered(bool Value) {
    if (Value == FFiltered) return;
    if (Active()) {
        CheckBrowseMode();
        FFilterExpr = Value ? TFilterExpr::Parse(*this, FFilter, FFilterOptions) : nullptr;
        FFiltered = Value;
        RebuildView(-1);
        First();
        DataEvent(deDataSetChange);
        return;
    }
    FFiltered = Value;
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
    FFilterOptions = Value;
    if (Active() && FFiltered) SetFilter(FFilter);
}

// --- navigation

void TDataSet::First() {
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    int old = FCur;
    FCur = FView.empty() ? -1 : 0;
    FBof = true;
    FEof = FView.empty();
    AfterMove(FCur - old);
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    int old = FCur;
    FCur = static_cast<int>(FView.size()) - 1;
    FEof = true;
    FBof = FView.empty();
    AfterMove(FCur - old);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int Distance) {
    CheckBrowseMode();
    if (Distance == 0) return 0;
    DoEvent(BeforeScroll);
    int size = static_cast<int>(FView.size());
    int old = FCur;
    if (size == 0) {
        FBof = FEof = true;
    } else if (Distance > 0) {
        FBof = false;
        if (!FEof) {
            long target = static_cast<long>(FCur) + Distance;
            if (target > size - 1) {
                FCur = size - 1;
                FEof = true;
            } else {
                FCur = static_cast<int>(target);
            }
        }
    } else {
        FEof = false;
        if (!FBof) {
            long target = static_cast<long>(FCur) + Distance;
            if (target < 0) {
                FCur = 0;
                FBof = true;
            } else {
                FCur = static_cast<int>(target);
            }
        }
    }
    int moved = FCur - old;
    AfterMove(moved);
    return moved;
}

int TDataSet::RecNo() const {
    if (!Active() || (FState == dsInsert && FEditRow < 0)) return -1;
    return FCur < 0 ? -1 : FCur + 1;
}

void TDataSet::SetRecNo(int Value) {
    CheckBrowseMode();
    if (FView.empty()) return;
    int target = std::min(std::max(Value, 1), static_cast<int>(FView.size()));
    if (target - 1 == FCur) return;
    DoEvent(BeforeScroll);
    int old = FCur;
    FCur = target - 1;
    FBof = FEof = false;
    AfterMove(FCur - old);
}

int TDataSet::RecordCount() const {
    CheckActive();
    return static_cast<int>(FView.size());
}

bool TDataSet::IsEmpty() const {
    if (!Active()) return true;
    if (FState == dsInsert) return false;
    return FView.empty();
}

// --- editing

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        UpdateRecord();
        if (FModified) Post();
        else Cancel();
    }
}

void TDataSet::UpdateRecord() {
    if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

void TDataSet::Append() { BeginInsert(true); }

void TDataSet::Insert() { BeginInsert(false); }

// A new record, at the end or before the current one.
void TDataSet::BeginInsert(bool AtEnd) {
    CheckBrowseMode();
    DoEvent(BeforeInsert);
    FSavedCur = FCur;
    FEditBuf.assign(FStore->Columns.size(), Variant::Null());
    FEditRow = -1;
    FInsertAppend = true;
    FInsertPos = -1;
    const int64_t row = AtEnd ? -1 : CurrentRow();
    if (row >= 0) {
        auto& order = FStore->Order;
        auto it = std::find(order.begin(), order.end(), static_cast<uint32_t>(row));
        FInsertPos = static_cast<int>(it - order.begin());
        FInsertAppend = false;
    }
    FModified = false;
    std::fill(FCalcBuf.begin(), FCalcBuf.end(), Variant::Null());
    SetState(dsInsert);
    DoEvent(OnNewRecord);
    DataEvent(deDataSetChange);
    DoEvent(AfterInsert);
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    if (FView.empty()) return Insert();
    DoEvent(BeforeEdit);
    FEditRow = CurrentRow();
    const size_t n = FStore->Columns.size();
    FEditBuf.resize(n);
    for (size_t c = 0; c < n; ++c)
        FEditBuf[c] = FStore->Get(static_cast<uint32_t>(FEditRow), static_cast<int>(c));
    FModified = false;
    SetState(dsEdit);
    DoEvent(AfterEdit);
}

void TDataSet::CheckRequiredFields() {
    for (const auto& f : FFields) {
        if (f->FFieldKind != fkData || !f->FRequired || f->FReadOnly || f->FColumn < 0) continue;
        const Variant& v = FEditBuf[static_cast<size_t>(f->FColumn)];
        if (v.IsNull() || v.IsEmpty())
            throw EDatabaseError("Field '" + f->DisplayLabel() + "' must have a value");
    }
}

void TDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    UpdateRecord();
    DoEvent(BeforePost);
    CheckRequiredFields();
    InternalPost();
    FEditBuf.clear();
    FEditRow = -1;
    FModified = false;
    FBof = FEof = false;
    FState = dsBrowse;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    DoEvent(AfterPost);
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DoEvent(BeforeCancel);
    bool inserting = FState == dsInsert;
    FEditBuf.clear();
    FEditRow = -1;
    FModified = false;
    if (inserting) FCur = std::min(FSavedCur, static_cast<int>(FView.size()) - 1);
    FState = dsBrowse;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    DoEvent(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) return Cancel();
    if (FView.empty()) DatabaseError(SDataSetEmpty, this);
    DoEvent(BeforeDelete);
    if (FState == dsEdit) {
        FEditBuf.clear();
        FEditRow = -1;
        FModified = false;
        FState = dsBrowse;
        DataEvent(deUpdateState);
    }
    InternalDelete();
    FBof = FEof = FView.empty();
    CalculateFields();
    DataEvent(deDataSetChange);
    DoEvent(AfterDelete);
    DoEvent(AfterScroll);
}

// --- bookmarks

TBookmark TDataSet::GetBookmark() const {
    if (!Active()) return TBookmark{};
    int64_t row = FState == dsEdit ? FEditRow : CurrentRow();
    if (FState == dsInsert || row < 0) return TBookmark{};
    return TBookmark{row, FGeneration};
}

bool TDataSet::BookmarkValid(const TBookmark& Bookmark) const {
    if (!Active() || Bookmark.IsNull() || Bookmark.Generation != FGeneration) return false;
    if (Bookmark.Row >= static_cast<int64_t>(FStore->RowCount()) || FStore->Deleted[Bookmark.Row])
        return false;
    return std::find(FView.begin(), FView.end(), static_cast<uint32_t>(Bookmark.Row)) !=
           FView.end();
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    CheckBrowseMode();
    if (!BookmarkValid(Bookmark)) DatabaseError(SRecordNotFound, this);
    auto it = std::find(FView.begin(), FView.end(), static_cast<uint32_t>(Bookmark.Row));
    DoEvent(BeforeScroll);
    int old = FCur;
    FCur = static_cast<int>(it - FView.begin());
    FBof = FEof = false;
    AfterMove(FCur - old);
}

int TDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
    if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull() ? 0 : A.IsNull() ? -1 : 1;
    auto pa = std::find(FView.begin(), FView.end(), static_cast<uint32_t>(A.Row));
    auto pb = std::find(FView.begin(), FView.end(), static_cast<uint32_t>(B.Row));
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// --- locate

std::vector<const TField*> TDataSet::ResolveFieldList(const std::string& Names) const {
    std::vector<const TField*> fields;
    for (const std::string& n : SplitNames(Names)) fields.push_back(FieldByName(n));
    return fields;
}

int TDataSet::FindRecord(const std::vector<const TField*>& Fields, const Variant& Values,
                         TLocateOptions Options) const {
    std::vector<Variant> keys;
    if (Fields.size() == 1 && !(Values.IsArray() && Values.ArrayCount() == 1)) {
        keys.push_back(Values);
    } else {
        for (size_t i = 0; i < Fields.size(); ++i)
            keys.push_back(Values[Values.ArrayLowBound() + static_cast<int>(i)]);
    }
    const bool ci = (Options & loCaseInsensitive) != 0;
    const bool partial = (Options & loPartialKey) != 0;
    std::vector<std::string> keyText(keys.size());
    std::vector<bool> keyNull(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        keyNull[i] = keys[i].IsNull() || keys[i].IsEmpty();
        if (!keyNull[i] && Fields[i]->IsStringField()) keyText[i] = keys[i].AsString();
    }
    for (size_t pos = 0; pos < FView.size(); ++pos) {
        uint32_t row = FView[pos];
        bool match = true;
        for (size_t i = 0; match && i < Fields.size(); ++i) {
            const TField* f = Fields[i];
            if (f->FFieldKind != fkData || f->FColumn < 0) {
                match = false;
                break;
            }
            const TStoreColumn& c = FStore->Columns[f->FColumn];
            bool isNull = c.Nulls[row] != 0;
            if (keyNull[i] || isNull) {
                match = keyNull[i] && isNull;
                continue;
            }
            if (c.Kind == TColumnKind::Str) {
                const std::string_view s = c.Str(row);
                const std::string& k = keyText[i];
                if (partial) {
                    std::string_view head = s.substr(0, std::min(s.size(), k.size()));
                    match = head.size() == k.size() && (ci ? SameText(head, k) : head == k);
                } else {
                    match = ci ? SameText(s, k) : s == k;
                }
            } else {
                try {
                    match = FStore->Get(row, f->FColumn).Compare(keys[i]) ==
                            TVariantRelationship::vrEqual;
                } catch (const Exception&) {
                    match = false;
                }
            }
        }
        if (match) return static_cast<int>(pos);
    }
    return -1;
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options) {
    CheckBrowseMode();
    std::vector<const TField*> fields = ResolveFieldList(KeyFields);
    if (fields.empty()) return false;
    int pos = FindRecord(fields, KeyValues, Options);
    if (pos < 0) return false;
    DoEvent(BeforeScroll);
    int old = FCur;
    FCur = pos;
    FBof = FEof = false;
    AfterMove(FCur - old);
    return true;
}

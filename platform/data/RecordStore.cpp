#include "data/RecordStore.h"

void TStoreColumn::SetStr(uint32_t Row, std::string_view S) {
    if (S.size() <= Len[Row]) {
        if (!S.empty()) Pool.replace(Off[Row], S.size(), S.data(), S.size());
        Len[Row] = static_cast<uint32_t>(S.size());
        return;
    }
    if (Pool.size() + S.size() > UINT32_MAX)
        throw EDatabaseError("The dataset cannot hold more text");
    if (S.data() >= Pool.data() && S.data() < Pool.data() + Pool.size()) {
        std::string copy(S);  // the pool may move while it grows
        return SetStr(Row, copy);
    }
    Off[Row] = static_cast<uint32_t>(Pool.size());
    Len[Row] = static_cast<uint32_t>(S.size());
    Pool.append(S.data(), S.size());
}

TColumnKind ColumnKindOf(TFieldType Type) {
    switch (Type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftBoolean:
        case ftAutoInc:
        case ftLargeint: return TColumnKind::Int;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDate:
        case ftTime:
        case ftDateTime: return TColumnKind::Float;
        default: return TColumnKind::Str;
    }
}

void TRecordStore::Init(const TFieldDefs& Defs) {
    Clear();
    Reuse(Defs);
}

void TRecordStore::Reuse(const TFieldDefs& Defs) {
    Empty();
    const int n = Defs.Count();
    Columns.resize(static_cast<size_t>(n));
    // A store mostly takes the fields it had: a column's kind follows its type.
    for (int i = 0; i < n; ++i) {
        const TFieldType t = Defs[i].DataType();
        TStoreColumn& c = Columns[static_cast<size_t>(i)];
        if (c.Type == t) continue;
        c.Type = t;
        c.Kind = ColumnKindOf(t);
    }
}

void TRecordStore::Empty() {
    // Without rows the columns hold nothing (a dataset empties the store it
    // keeps, and its next load lays it out again); the vectors of the other
    // kinds are empty.
    if (Deleted.empty()) return;
    for (auto& c : Columns) {
        c.Nulls.clear();
        switch (c.Kind) {
            case TColumnKind::Int: c.Ints.clear(); break;
            case TColumnKind::Float: c.Floats.clear(); break;
            case TColumnKind::Str:
                c.Pool.clear();
                c.Off.clear();
                c.Len.clear();
                break;
        }
    }
    Deleted.clear();
    Order.clear();
}

size_t TRecordStore::Bytes() const {
    size_t n = Deleted.capacity() + Order.capacity() * sizeof(uint32_t) +
               Columns.capacity() * sizeof(TStoreColumn);
    for (const auto& c : Columns)
        n += c.Ints.capacity() * sizeof(int64_t) + c.Floats.capacity() * sizeof(double) +
             c.Pool.capacity() + (c.Off.capacity() + c.Len.capacity()) * sizeof(uint32_t) +
             c.Nulls.capacity();
    return n;
}

void TRecordStore::Reserve(size_t Rows) {
    Deleted.reserve(Rows);
    Order.reserve(Rows);
    for (auto& c : Columns) {
        c.Nulls.reserve(Rows);
        switch (c.Kind) {
            case TColumnKind::Int: c.Ints.reserve(Rows); break;
            case TColumnKind::Float: c.Floats.reserve(Rows); break;
            case TColumnKind::Str:
                c.Off.reserve(Rows);
                c.Len.reserve(Rows);
                break;
        }
    }
}

uint32_t TRecordStore::AppendRow() {
    uint32_t row = RowCount();
    Deleted.push_back(0);
    for (auto& c : Columns) {
        c.Nulls.push_back(1);
        switch (c.Kind) {
            case TColumnKind::Int: c.Ints.push_back(0); break;
            case TColumnKind::Float: c.Floats.push_back(0); break;
            case TColumnKind::Str:
                c.Off.push_back(0);
                c.Len.push_back(0);
                break;
        }
    }
    return row;
}

Variant TRecordStore::Get(uint32_t Row, int Column) const {
    const TStoreColumn& c = Columns[Column];
    if (c.Nulls[Row]) return Variant::Null();
    switch (c.Type) {
        case ftSmallint: return Variant(static_cast<int16_t>(c.Ints[Row]));
        case ftWord: return Variant(static_cast<uint16_t>(c.Ints[Row]));
        case ftInteger:
        case ftAutoInc: return Variant(static_cast<int32_t>(c.Ints[Row]));
        case ftLargeint: return Variant(static_cast<long long>(c.Ints[Row]));
        case ftBoolean: return Variant(c.Ints[Row] != 0);
        case ftFloat:
        case ftCurrency: return Variant(c.Floats[Row]);
        case ftBCD: return Variant(Currency::FromDouble(c.Floats[Row]));
        case ftDate:
        case ftTime:
        case ftDateTime: return Variant::FromDate(c.Floats[Row]);
        default: return Variant(std::string(c.Str(Row)));
    }
}

void TRecordStore::Set(uint32_t Row, int Column, const Variant& Value) {
    TStoreColumn& c = Columns[Column];
    if (Value.IsNull() || Value.IsEmpty()) {
        c.Nulls[Row] = 1;
        switch (c.Kind) {
            case TColumnKind::Int: c.Ints[Row] = 0; break;
            case TColumnKind::Float: c.Floats[Row] = 0; break;
            case TColumnKind::Str: c.Len[Row] = 0; break;
        }
        return;
    }
    switch (c.Kind) {
        case TColumnKind::Int:
            c.Ints[Row] = c.Type == ftBoolean ? (Value.AsBoolean() ? 1 : 0) : Value.AsInt64();
            break;
        case TColumnKind::Float:
            c.Floats[Row] = (c.Type == ftDate || c.Type == ftTime || c.Type == ftDateTime)
                                ? Value.AsDateTime()
                                : Value.AsDouble();
            break;
        case TColumnKind::Str: c.SetStr(Row, Value.AsString()); break;
    }
    c.Nulls[Row] = 0;
}

void TRecordStore::Clear() {
    for (auto& c : Columns) {
        std::vector<int64_t>().swap(c.Ints);
        std::vector<double>().swap(c.Floats);
        std::string().swap(c.Pool);
        std::vector<uint32_t>().swap(c.Off);
        std::vector<uint32_t>().swap(c.Len);
        std::vector<uint8_t>().swap(c.Nulls);
    }
    std::vector<uint8_t>().swap(Deleted);
    std::vector<uint32_t>().swap(Order);
}

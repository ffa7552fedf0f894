#pragma once
// The column store behind a dataset: one vector per column (integers,
// floats or texts) with a null mark per value, so that many records stay
// cheap. Rows are never moved: deleting one only marks it, so row numbers
// serve as bookmarks until the store is emptied.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/DB.h"

enum class TColumnKind : uint8_t { Int, Float, Str };

TColumnKind ColumnKindOf(TFieldType Type);

struct TStoreColumn {
    TFieldType Type = ftUnknown;
    TColumnKind Kind = TColumnKind::Str;  // ColumnKindOf(Type), set with it
    std::vector<int64_t> Ints;
    std::vector<double> Floats;
    // Texts live one after another in a pool; a cell holds its offset and length.
    std::string Pool;
    std::vector<uint32_t> Off, Len;
    std::vector<uint8_t> Nulls;  // 1 = null

    std::string_view Str(uint32_t Row) const {
        return std::string_view(Pool.data() + Off[Row], Len[Row]);
    }
    // A text that fits the old one's room takes its place; a longer one goes
    // to the end of the pool.
    void SetStr(uint32_t Row, std::string_view S);
};

// Every column holds one value per row, in the vectors of its kind (rows are
// added by AppendRow): a store without rows holds no value at all.
struct TRecordStore {
    std::vector<TStoreColumn> Columns;
    std::vector<uint8_t> Deleted;
    std::vector<uint32_t> Order;  // live rows in their natural order

    // Empty columns for the definitions.
    void Init(const TFieldDefs& Defs);
    // The same, keeping the room the vectors have: for a store taken over to
    // load another packet.
    void Reuse(const TFieldDefs& Defs);
    // No rows; the columns and the room of their vectors stay.
    void Empty();
    // The bytes the vectors hold room for.
    size_t Bytes() const;
    uint32_t RowCount() const { return static_cast<uint32_t>(Deleted.size()); }
    void Reserve(size_t Rows);
    // A new row with every value null; not yet placed in Order.
    uint32_t AppendRow();
    bool IsNull(uint32_t Row, int Column) const { return Columns[Column].Nulls[Row] != 0; }
    // The value as a variant of the column's kind; Null for a null value.
    Variant Get(uint32_t Row, int Column) const;
    // Stores an already converted value; Null or unassigned make it null.
    void Set(uint32_t Row, int Column, const Variant& Value);
    void Clear();
};

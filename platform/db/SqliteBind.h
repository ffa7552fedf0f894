#pragma once
// A variant bound to a parameter of an SQLite statement: which form each kind
// of value takes, for the data access layer and the stand-in server alike.
// Each caller words its own errors.
#include "data/DB.h"
#include "variant/Variant.h"

struct sqlite3_stmt;

enum class TSqliteBind {
    Bound,
    Failed,       // SQLite refused it: its error is on the statement's connection
    Array,        // an array has no form; nothing was bound
    Unsupported,  // nor has a kind without a column value; nothing was bound
};

// Binds Value to the 1-based parameter Index. Unassigned and Null bind NULL.
// Type, when set, decides the form: texts as text; integers and Booleans as
// integers; floats, currency and BCD as doubles; a date as its day count
// without the time, a time as the fraction of the day alone, a date-time
// whole. Otherwise the variant's kind does: integers and Booleans as integers
// (an unsigned one above the Int64 range as a double), floats, currency and
// dates as doubles (a date as its day count, the way DATETIME columns hold
// it), texts as text.
TSqliteBind BindVariant(sqlite3_stmt* Stmt, int Index, const Variant& Value,
                        TFieldType Type = ftUnknown);

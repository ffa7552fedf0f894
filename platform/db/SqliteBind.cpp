#include "db/SqliteBind.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

int BindText(sqlite3_stmt* st, int idx, const std::string& s) {
    return sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// SQLite's result codes are not negative.
constexpr int kNoForm = -1;

// The form of the variant's own kind, or kNoForm.
int BindByKind(sqlite3_stmt* st, int idx, const Variant& v, TVarType kind) {
    switch (kind) {
        case varBoolean: return sqlite3_bind_int64(st, idx, v.AsBoolean() ? 1 : 0);
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64: return sqlite3_bind_int64(st, idx, v.AsInt64());
        case varUInt64: {
            const uint64_t u = v.AsUInt64();
            return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                       ? sqlite3_bind_double(st, idx, static_cast<double>(u))
                       : sqlite3_bind_int64(st, idx, static_cast<int64_t>(u));
        }
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate: return sqlite3_bind_double(st, idx, v.AsDouble());
        case varOleStr:
        case varString:
        case varUString: return BindText(st, idx, v.AsString());
        default: return kNoForm;
    }
}

}  // namespace

TSqliteBind BindVariant(sqlite3_stmt* Stmt, int Index, const Variant& Value, TFieldType Type) {
    // The kind is asked once: a request binds every parameter of it.
    const TVarType kind = Value.VType();
    int rc;
    if (kind == varNull || kind == varEmpty) {
        rc = sqlite3_bind_null(Stmt, Index);
    } else if (kind & varArray) {
        return TSqliteBind::Array;
    } else {
        switch (Type) {
            case ftString:
            case ftFixedChar:
            case ftWideString:
            case ftMemo:
            case ftWideMemo: rc = BindText(Stmt, Index, Value.AsString()); break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftLargeint:
            case ftAutoInc: rc = sqlite3_bind_int64(Stmt, Index, Value.AsInt64()); break;
            case ftBoolean: rc = sqlite3_bind_int64(Stmt, Index, Value.AsBoolean() ? 1 : 0); break;
            case ftFloat:
            case ftCurrency:
            case ftBCD: rc = sqlite3_bind_double(Stmt, Index, Value.AsDouble()); break;
            case ftDate:
                rc = sqlite3_bind_double(Stmt, Index, std::trunc(Value.AsDateTime()));
                break;
            case ftTime: {
                const double d = Value.AsDateTime();
                rc = sqlite3_bind_double(Stmt, Index, std::fabs(d - std::trunc(d)));
                break;
            }
            case ftDateTime: rc = sqlite3_bind_double(Stmt, Index, Value.AsDateTime()); break;
            default:
                rc = BindByKind(Stmt, Index, Value, kind);
                if (rc == kNoForm) return TSqliteBind::Unsupported;
        }
    }
    return rc == SQLITE_OK ? TSqliteBind::Bound : TSqliteBind::Failed;
}

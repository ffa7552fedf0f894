#include "db/ADClient.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "data/RecordStore.h"
#include "db/SqliteBind.h"
#include "db/SqliteLibrary.h"
#include "rtl/Text.h"

namespace {

const char* const SOnlyNewRecords = "Only new records can be written through this query";

// Each statement is finalized when its holder goes.
struct TStmtFree {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFree>;

[[noreturn]] void RaiseEngine(sqlite3* db) {
    throw EADDBEngineException(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw EADDBEngineException(sqlite3_extended_errcode(db), msg);
    }
}

sqlite3_stmt* Compile(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(st);
        RaiseEngine(db);
    }
    return st;
}

// Binds a value; DataType decides its form, an unset type the variant's kind.
void BindValue(sqlite3* db, sqlite3_stmt* st, int idx, const Variant& v, TFieldType type) {
    switch (BindVariant(st, idx, v, type)) {
        case TSqliteBind::Bound: return;
        case TSqliteBind::Failed: RaiseEngine(db);
        case TSqliteBind::Array:
        case TSqliteBind::Unsupported:
            throw EDatabaseError("A value of type " + VarTypeAsText(v.VType()) +
                                 " cannot be bound to a parameter");
    }
}

// Binds every "?N" marker of a statement: bind gets the marker's position
// and N - 1, the index of its value.
void BindMarkers(sqlite3_stmt* st, const std::function<void(int, int)>& bind) {
    const int n = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= n; ++i) {
        const char* name = sqlite3_bind_parameter_name(st, i);
        if (!name || name[0] != '?') continue;
        bind(i, std::atoi(name + 1) - 1);
    }
}

// A step to the end of a statement that returns no rows worth keeping.
void StepToEnd(sqlite3* db, sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        EADDBEngineException e(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
        sqlite3_reset(st);
        throw e;
    }
}

std::string QuoteName(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// --- result columns

struct TColumnType {
    TADDataType Type = dtUnknown;
    int Size = 0;
    int Scale = 0;
    bool Fixed = false;
};

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The type of a declared column type, read as the server dialects mean it.
TColumnType TypeOfDeclaration(const char* decl) {
    TColumnType t;
    if (!decl || !*decl) return t;
    const std::string u = UpperCase(decl);
    const size_t open = u.find('(');
    const std::string base = u.substr(0, open);
    std::vector<int> args;
    bool maxSize = false;
    if (open != std::string::npos) {
        std::string inner = u.substr(open + 1, u.find(')', open) - open - 1);
        size_t b = 0;
        while (b <= inner.size()) {
            size_t e = inner.find(',', b);
            if (e == std::string::npos) e = inner.size();
            std::string a = Trim(inner.substr(b, e - b));
            if (a == "MAX") maxSize = true;
            else if (!a.empty()) args.push_back(std::atoi(a.c_str()));
            b = e + 1;
        }
    }
    const int size = args.empty() ? 0 : args[0];
    if (Has(base, "INT")) {
        t.Type = Has(base, "BIG") || Has(base, "INT8")                          ? dtInt64
                 : Has(base, "SMALL") || Has(base, "TINY") || Has(base, "INT2") ? dtInt16
                                                                                : dtInt32;
    } else if (Has(base, "BOOL") || Has(base, "BIT")) {
        t.Type = dtBoolean;
    } else if (Has(base, "MONEY") || Has(base, "CURRENCY")) {
        t.Type = dtCurrency;
    } else if (Has(base, "DEC") || Has(base, "NUMERIC") || Has(base, "NUMBER")) {
        t.Size = args.empty() ? 18 : args[0];
        t.Scale = args.size() > 1 ? args[1] : 0;
        t.Type = t.Size <= 18 ? dtBCD : dtFmtBCD;
    } else if (Has(base, "REAL") || Has(base, "FLOA") || Has(base, "DOUB")) {
        t.Type = dtDouble;
    } else if (Has(base, "DATETIME") || Has(base, "TIMESTAMP")) {
        t.Type = dtDateTimeStamp;
    } else if (Has(base, "DATE")) {
        t.Type = dtDate;
    } else if (Has(base, "TIME")) {
        t.Type = dtTime;
    } else if (Has(base, "NTEXT") || Has(base, "NCLOB")) {
        t.Type = dtWideMemo;
    } else if (Has(base, "TEXT") || Has(base, "CLOB") || Has(base, "MEMO")) {
        t.Type = dtMemo;
    } else if (Has(base, "CHAR") || Has(base, "NATIONAL")) {
        const bool wide = base[0] == 'N' || Has(base, "NATIONAL");
        const bool varying = Has(base, "VAR") || Has(base, "VARYING");
        if (maxSize || (varying && size <= 0)) {
            t.Type = wide ? dtWideMemo : dtMemo;
        } else {
            t.Type = wide ? dtWideString : dtAnsiString;
            t.Size = size > 0 ? size : 1;
            t.Fixed = !varying;
        }
    } else if (Has(base, "BLOB") || Has(base, "BINARY") || Has(base, "IMAGE")) {
        t.Type = dtBlob;
    }
    return t;
}

TFieldType FieldTypeOf(const TColumnType& t) {
    switch (t.Type) {
        case dtBoolean: return ftBoolean;
        case dtInt16: return ftSmallint;
        case dtInt32: return ftInteger;
        case dtInt64: return ftLargeint;
        case dtDouble: return ftFloat;
        case dtCurrency: return ftCurrency;
        case dtBCD:
        case dtFmtBCD: return ftBCD;
        case dtDate: return ftDate;
        case dtTime: return ftTime;
        case dtDateTime:
        case dtDateTimeStamp: return ftDateTime;
        case dtAnsiString: return t.Fixed ? ftFixedChar : ftString;
        case dtWideString: return ftWideString;
        case dtMemo: return ftMemo;
        // Raw bytes too: they must not pass through the ANSI code page.
        case dtWideMemo:
        case dtBlob:
        default: return ftWideMemo;
    }
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T") as a date-time;
// false for any other text.
bool ParseIsoDateTime(const std::string& s, TDateTime& out) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0;
    int n = 0;
    if (std::sscanf(s.c_str(), "%4u-%2u-%2u%n", &y, &mo, &d, &n) != 3 || n != 10) return false;
    TDateTime date;
    if (!TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(mo),
                       static_cast<uint16_t>(d), date))
        return false;
    TDateTime time = 0;
    if (s.size() > 10) {
        if (s[10] != ' ' && s[10] != 'T') return false;
        int m = 0;
        std::string rest = s.substr(11);
        int got = std::sscanf(rest.c_str(), "%2u:%2u%n:%2u%n", &h, &mi, &m, &se, &m);
        if (got < 2) return false;
        if (static_cast<size_t>(m) < rest.size() && rest[m] == '.') {
            std::string frac = rest.substr(m + 1, 3);
            while (frac.size() < 3) frac += '0';
            ms = static_cast<unsigned>(std::atoi(frac.c_str()));
        }
        if (!TryEncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(mi),
                           static_cast<uint16_t>(se), static_cast<uint16_t>(ms), time))
            return false;
    }
    out = date + time;
    return true;
}

Variant ColumnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: return Variant(static_cast<long long>(sqlite3_column_int64(st, c)));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(st, c));
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(st, c);
            int n = sqlite3_column_bytes(st, c);
            return Variant(
                std::string(static_cast<const char*>(p ? p : ""), static_cast<size_t>(n)));
        }
        default: return Variant::Null();
    }
}

}  // namespace

// ---------------------------------------------------------------------------

EADDBEngineException::EADDBEngineException(int ErrorCode, const std::string& EngineMessage)
    : EDatabaseError("[Phys][SQLite] " + EngineMessage), FErrorCode(ErrorCode) {}

TADDataType TADFormatOptions::Map(TADDataType Source) const {
    if (!OwnMapRules) return Source;
    for (const TADMapRule& r : MapRules)
        if (r.SourceDataType == Source) return r.TargetDataType;
    return Source;
}

// ---------------------------------------------------------------------------
// TADParams

TADParam& TADParams::operator[](int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FItems.size())) ListIndexError(Index);
    return *FItems[static_cast<size_t>(Index)];
}

TADParam* TADParams::FindParam(std::string_view Name) const {
    for (const auto& p : FItems)
        if (SameText(p->Name(), Name)) return p.get();
    return nullptr;
}

TADParam& TADParams::ParamByName(std::string_view Name) const {
    TADParam* p = FindParam(Name);
    if (!p) throw EDatabaseError("Parameter '" + std::string(Name) + "' not found");
    return *p;
}

TADParam& TADParams::CreateParam(TFieldType DataType, const std::string& Name,
                                 TParamType ParamType) {
    FItems.push_back(std::make_unique<TADParam>(Name, DataType, ParamType));
    return *FItems.back();
}

// ---------------------------------------------------------------------------
// TADConnection

TADConnection::TADConnection(TComponent* AOwner) : TComponent(AOwner) {}

TADConnection::~TADConnection() {
    Disconnect();
    auto queries = FQueries;
    for (TADQuery* q : queries) q->ConnectionGone();
}

void TADConnection::SetDriverName(const std::string& Value) {
    if (Value == FDriverName) return;
    Close();
    FDriverName = Value;
}

bool TADConnection::TranslatesDialect() const { return !SameText(FDriverName, "SQLite"); }

void TADConnection::SetConnected(bool Value) {
    if (Value) Open();
    else Close();
}

void TADConnection::Open() {
    if (FDb) return;
    const std::string file = FParams.Values("Database");
    if (Trim(file).empty()) DatabaseError("The connection has no Database parameter", this);
    // Only the plain "SQLite" driver makes a new database; a server
    // database that is not there is an error, not an empty file.
    int flags = SQLITE_OPEN_READWRITE;
    if (!TranslatesDialect()) flags |= SQLITE_OPEN_CREATE;
    InitializeSqlite();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw EADDBEngineException(code, msg + ": " + file);
    }
    sqlite3_extended_result_codes(db, 1);
    // As long as the server's own connections wait for one another.
    sqlite3_busy_timeout(db, 30000);
    try {
        // A file that is no database shows here rather than at the first query.
        Exec(db, "SELECT COUNT(*) FROM sqlite_master");
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    FDb = db;
    try {
        if (AfterConnect) AfterConnect(this);
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TADConnection::Close() { Disconnect(); }

void TADConnection::Disconnect() {
    if (!FDb) return;
    auto queries = FQueries;
    for (TADQuery* q : queries) q->ConnectionClosing();
    // Closing rolls back what was not committed.
    sqlite3_close_v2(FDb);
    FDb = nullptr;
}

sqlite3* TADConnection::Handle() {
    if (!FDb) Open();
    return FDb;
}

bool TADConnection::InTransaction() const { return FDb && sqlite3_get_autocommit(FDb) == 0; }

void TADConnection::StartTransaction() {
    sqlite3* db = Handle();
    if (InTransaction()) DatabaseError("A transaction is already active", this);
    Exec(db, "BEGIN IMMEDIATE");
}

void TADConnection::Commit() {
    if (!InTransaction()) return;
    Exec(FDb, "COMMIT");
}

void TADConnection::Rollback() {
    if (!InTransaction()) return;
    Exec(FDb, "ROLLBACK");
}

int TADConnection::ExecSQL(const std::string& SQL) { return ExecSQL(SQL, std::vector<Variant>{}); }

int TADConnection::ExecSQL(const std::string& SQL, const std::vector<Variant>& Params) {
    Trace(SQL);
    TADCommandText cmd = ADPreprocessSQL(SQL, TranslatesDialect());
    if (cmd.ParamNames.size() != Params.size())
        DatabaseError("The statement has " + std::to_string(cmd.ParamNames.size()) +
                          " parameters but " + std::to_string(Params.size()) + " values were given",
                      this);
    sqlite3* db = Handle();
    int changed = 0;
    for (const std::string& text : cmd.Statements) {
        TStmtPtr st(Compile(db, text));
        BindMarkers(st.get(),
                    [&](int i, int p) { BindValue(db, st.get(), i, Params[p], ftUnknown); });
        StepToEnd(db, st.get());
        if (!sqlite3_stmt_readonly(st.get())) changed += sqlite3_changes(db);
    }
    return changed;
}

void TADConnection::RegisterQuery(TADQuery* Query) {
    if (std::find(FQueries.begin(), FQueries.end(), Query) == FQueries.end())
        FQueries.push_back(Query);
}

void TADConnection::UnregisterQuery(TADQuery* Query) {
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), Query), FQueries.end());
}

// ---------------------------------------------------------------------------
// TADQuery

TADQuery::TADQuery(TComponent* AOwner) : TDataSet(AOwner) {}

TADQuery::~TADQuery() {
    Unprepare();
    if (FConnection) FConnection->UnregisterQuery(this);
}

void TADQuery::SetConnection(TADConnection* Value) {
    if (Value == FConnection) return;
    Unprepare();
    if (FConnection) FConnection->UnregisterQuery(this);
    FConnection = Value;
    if (FConnection) FConnection->RegisterQuery(this);
}

void TADQuery::ConnectionClosing() { Unprepare(); }

void TADQuery::ConnectionGone() {
    Unprepare();
    FConnection = nullptr;
}

void TADQuery::CheckText() {
    std::string text = FSQL.Text();
    if (FParsed && text == FParsedText) return;
    Unprepare();
    TADParams fresh;
    for (const std::string& name : ADParamNames(text)) {
        TADParam& p = fresh.CreateParam(ftUnknown, name, ptInput);
        if (TADParam* old = FParams.FindParam(name)) {
            p.Assign(*old);
            p.SetName(name);
        }
    }
    FParams = std::move(fresh);
    FParsedText = std::move(text);
    FParsed = true;
}

TADParams& TADQuery::Params() {
    CheckText();
    return FParams;
}

TADParam& TADQuery::ParamByName(std::string_view Name) { return Params().ParamByName(Name); }

TADConnection& TADQuery::CheckConnection() {
    if (!FConnection) DatabaseError("Connection not defined", this);
    return *FConnection;
}

void TADQuery::Prepare() {
    CheckText();
    if (FPrepared) return;
    TADConnection& c = CheckConnection();
    sqlite3* db = c.Handle();
    if (FStmts.empty()) {
        FCommand = ADPreprocessSQL(FParsedText, c.TranslatesDialect());
        FStmts.assign(FCommand.Statements.size(), nullptr);
    }
    for (size_t i = 0; i < FStmts.size(); ++i)
        if (!FStmts[i]) FStmts[i] = Compile(db, FCommand.Statements[i]);
    FPrepared = true;
}

void TADQuery::Unprepare() {
    for (sqlite3_stmt* s : FStmts) sqlite3_finalize(s);
    FStmts.clear();
    FCommand = TADCommandText{};
    FPrepared = false;
}

sqlite3_stmt* TADQuery::StatementAt(size_t Index) {
    if (!FStmts[Index]) {
        FStmts[Index] = Compile(FConnection->Handle(), FCommand.Statements[Index]);
        if (std::find(FStmts.begin(), FStmts.end(), nullptr) == FStmts.end()) FPrepared = true;
    }
    return FStmts[Index];
}

void TADQuery::BindAll(sqlite3_stmt* Stmt) {
    sqlite3* db = FConnection->Handle();
    sqlite3_reset(Stmt);
    sqlite3_clear_bindings(Stmt);
    BindMarkers(Stmt, [&](int i, int p) {
        const TADParam* param = FParams.FindParam(FCommand.ParamNames[static_cast<size_t>(p)]);
        if (param) BindValue(db, Stmt, i, param->Value(), param->DataType());
    });
}

void TADQuery::Run(bool Fetch) {
    CheckText();
    TADConnection& c = CheckConnection();
    c.Trace(FParsedText);
    sqlite3* db = c.Handle();
    if (Fetch) {
        // Opening compiles every statement first: nothing runs when none returns rows.
        Prepare();
    } else if (!FPrepared && FStmts.empty()) {
        // A batch compiles each statement just before it runs, so that one
        // may use what an earlier one created.
        FCommand = ADPreprocessSQL(FParsedText, c.TranslatesDialect());
        FStmts.assign(FCommand.Statements.size(), nullptr);
        FPrepared = FStmts.empty();
    }
    if (Fetch) {
        bool rows = false;
        for (sqlite3_stmt* s : FStmts) rows = rows || sqlite3_column_count(s) > 0;
        if (!rows) DatabaseError("The command does not return a result set", this);
    }
    FRowsAffected = 0;
    bool fetched = false;
    for (size_t i = 0; i < FStmts.size(); ++i) {
        sqlite3_stmt* st = StatementAt(i);
        BindAll(st);
        if (Fetch && !fetched && sqlite3_column_count(st) > 0) {
            FetchInto(st);
            fetched = true;
        } else {
            StepToEnd(db, st);
            if (!sqlite3_stmt_readonly(st)) FRowsAffected += sqlite3_changes(db);
        }
        sqlite3_reset(st);
    }
}

void TADQuery::ExecSQL() {
    if (Active()) Close();
    Run(false);
}

void TADQuery::FetchInto(sqlite3_stmt* Stmt) {
    sqlite3* db = FConnection->Handle();
    const int n = sqlite3_column_count(Stmt);
    std::vector<std::vector<Variant>> rows;
    int rc;
    while ((rc = sqlite3_step(Stmt)) == SQLITE_ROW) {
        std::vector<Variant> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = ColumnValue(Stmt, c);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        EADDBEngineException e(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
        sqlite3_reset(Stmt);
        throw e;
    }
    const TADFormatOptions& fo = FConnection->FormatOptions();
    FieldDefs().Clear();
    std::vector<TFieldType> types;
    for (int c = 0; c < n; ++c) {
        TColumnType t = TypeOfDeclaration(sqlite3_column_decltype(Stmt, c));
        if (t.Type == dtUnknown) {
            // An expression: the kind of its first value.
            t.Type = dtWideMemo;
            for (const auto& r : rows) {
                const Variant& v = r[static_cast<size_t>(c)];
                if (v.IsNull()) continue;
                t.Type = v.VType() == varDouble ? dtDouble : v.IsStr() ? dtWideMemo : dtInt64;
                break;
            }
        }
        if (t.Type == dtInt32 || t.Type == dtInt16) {
            // SQLite integers are 64-bit whatever the declaration says.
            const double lo = t.Type == dtInt16 ? -32768.0 : -2147483648.0;
            const double hi = t.Type == dtInt16 ? 32767.0 : 2147483647.0;
            for (const auto& r : rows) {
                const Variant& v = r[static_cast<size_t>(c)];
                if (v.VType() == varInt64 && (v.AsInt64() < lo || v.AsInt64() > hi)) {
                    t.Type = dtInt64;
                    break;
                }
            }
        }
        TADDataType mapped = fo.Map(t.Type);
        if (mapped != t.Type) {
            if (mapped == dtAnsiString && t.Type == dtWideString) {
                // keeps size and fixed length
            } else if ((mapped == dtAnsiString || mapped == dtWideString) && t.Size <= 0) {
                mapped = mapped == dtAnsiString ? dtMemo : dtWideMemo;
            }
            t.Type = mapped;
        }
        TFieldType ft = FieldTypeOf(t);
        if (ft == ftString || ft == ftFixedChar || ft == ftWideString) {
            // SQLite keeps longer texts than declared: the field grows to
            // hold them rather than cutting what was stored.
            for (const auto& r : rows) {
                const Variant& v = r[static_cast<size_t>(c)];
                if (v.IsStr()) t.Size = std::max(t.Size, Length(v.AsString()));
            }
        }
        std::string name = sqlite3_column_name(Stmt, c) ? sqlite3_column_name(Stmt, c) : "";
        if (name.empty()) name = "COLUMN" + std::to_string(c + 1);
        // The same name twice gets a number, as the second field must be reachable.
        std::string unique = name;
        for (int k = 1; FieldDefs().IndexOf(unique) >= 0; ++k)
            unique = name + "_" + std::to_string(k);
        int size = ft == ftString || ft == ftFixedChar || ft == ftWideString ? t.Size
                   : ft == ftBCD                                             ? t.Size
                                                                             : 0;
        TFieldDef& def = FieldDefs().Add(unique, ft, size);
        if (ft == ftBCD) def.SetPrecision(t.Scale);
        types.push_back(ft);
    }
    BeginLoad();
    for (const auto& r : rows) {
        int row = LoadAppendRecord();
        for (int c = 0; c < n; ++c) {
            const Variant& v = r[static_cast<size_t>(c)];
            TFieldType ft = types[static_cast<size_t>(c)];
            TDateTime dt;
            if (v.IsStr() && (ft == ftDate || ft == ftTime || ft == ftDateTime) &&
                ParseIsoDateTime(v.AsString(), dt))
                LoadSetValue(row, c, Variant::FromDate(dt));
            else LoadSetValue(row, c, v);
        }
    }
    FRowsAffected = static_cast<int>(rows.size());
}

void TADQuery::InternalOpen() {
    FPending.clear();
    for (TAutoInc& a : FAutoInc) a.Next = a.Options.AutoIncrementSeed;
    Run(true);
}

void TADQuery::InternalClose() { FPending.clear(); }

// --- auto-increment fields

TADQuery::TAutoInc* TADQuery::FindAutoInc(const TField& Field) {
    for (TAutoInc& a : FAutoInc)
        if (SameText(a.FieldName, Field.FieldName())) return &a;
    if (Field.DataType() != ftAutoInc) return nullptr;
    TAutoInc a;
    a.FieldName = Field.FieldName();
    a.Next = a.Options.AutoIncrementSeed;
    FAutoInc.push_back(a);
    return &FAutoInc.back();
}

TField& TADQuery::CreateAutoIncField(const std::string& FieldName, int32_t Seed, int32_t Step) {
    TField& f = CreateField(FieldName, ftAutoInc);
    f.SetReadOnly(true);
    TADAutoIncOptions& o = AutoIncOptions(FieldName);
    o.AutoIncrementSeed = Seed;
    o.AutoIncrementStep = Step;
    FindAutoInc(f)->Next = Seed;
    return f;
}

TADAutoIncOptions& TADQuery::AutoIncOptions(std::string_view FieldName) {
    TField* f = FindField(FieldName);
    TAutoInc* a = f ? FindAutoInc(*f) : nullptr;
    if (!a)
        DatabaseError("Field '" + std::string(FieldName) + "' is not an auto-increment field",
                      this);
    return a->Options;
}

// --- writing new records

std::vector<std::pair<TField*, Variant>> TADQuery::InsertRecord(
    const std::function<Variant(const TField&)>& Value) {
    const std::string table = ADUpdateTableName(FParsedText);
    if (table.empty())
        DatabaseError("The table to write to cannot be found in the statement", this);
    std::vector<TField*> written, numbered;
    for (const auto& f : Fields()) {
        if (f->FieldKind() != fkData) continue;
        TAutoInc* a = FindAutoInc(*f);
        if (a && a->Options.ServerAutoIncrement) numbered.push_back(f.get());
        else if (f->ProviderFlags() & pfInUpdate) written.push_back(f.get());
    }
    std::string sql = "INSERT INTO " + QuoteName(table);
    if (written.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string cols, marks;
        for (size_t i = 0; i < written.size(); ++i) {
            cols += (i ? ", " : "") + QuoteName(written[i]->FieldName());
            marks += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        sql += " (" + cols + ") VALUES (" + marks + ")";
    }
    sqlite3* db = CheckConnection().Handle();
    TStmtPtr st(Compile(db, sql));
    for (size_t i = 0; i < written.size(); ++i)
        BindValue(db, st.get(), static_cast<int>(i + 1), Value(*written[i]),
                  written[i]->DataType());
    StepToEnd(db, st.get());
    std::vector<std::pair<TField*, Variant>> given;
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);
    for (TField* f : numbered) {
        // The number the database gave: read back by the new row's id. A
        // table without row ids keeps the client's number.
        sqlite3_stmt* raw = nullptr;
        std::string q = "SELECT " + QuoteName(f->FieldName()) + " FROM " + QuoteName(table) +
                        " WHERE rowid = ?1";
        if (sqlite3_prepare_v2(db, q.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            continue;
        }
        TStmtPtr read(raw);
        sqlite3_bind_int64(raw, 1, rowid);
        if (sqlite3_step(raw) == SQLITE_ROW) given.emplace_back(f, ColumnValue(raw, 0));
    }
    return given;
}

void TADQuery::StoreValue(uint32_t Row, const TField& Field, const Variant& Value) {
    int col = FieldDefs().IndexOf(Field.FieldName());
    if (col >= 0) Store()->Set(Row, col, Value);
}

void TADQuery::InternalPost() {
    if (State() != dsInsert) {
        // Only a new record still waiting in the cache may change.
        TBookmark b = GetBookmark();
        if (b.IsNull() || std::find(FPending.begin(), FPending.end(),
                                    static_cast<uint32_t>(b.Row)) == FPending.end())
            DatabaseError(SOnlyNewRecords, this);
        TDataSet::InternalPost();
        return;
    }
    for (const auto& f : Fields()) {
        TAutoInc* a = f->FieldKind() == fkData ? FindAutoInc(*f) : nullptr;
        if (!a || a->Options.AutoGenerateValue != arAutoInc || !f->IsNull()) continue;
        const bool readOnly = f->ReadOnly();
        f->SetReadOnly(false);
        try {
            f->SetAsInteger(a->Next);
        } catch (...) {
            f->SetReadOnly(readOnly);
            throw;
        }
        f->SetReadOnly(readOnly);
        a->Next += a->Options.AutoIncrementStep;
    }
    if (FCachedUpdates) {
        TDataSet::InternalPost();
        FPending.push_back(Store()->RowCount() - 1);
        return;
    }
    // Written first: a record the database refuses never enters the dataset.
    auto given = InsertRecord([](const TField& f) { return f.AsVariant(); });
    TDataSet::InternalPost();
    const uint32_t row = Store()->RowCount() - 1;
    for (auto& [field, value] : given) StoreValue(row, *field, value);
}

void TADQuery::InternalDelete() {
    TBookmark b = GetBookmark();
    auto it = b.IsNull()
                  ? FPending.end()
                  : std::find(FPending.begin(), FPending.end(), static_cast<uint32_t>(b.Row));
    if (it == FPending.end()) DatabaseError(SOnlyNewRecords, this);
    FPending.erase(it);
    TDataSet::InternalDelete();
}

void TADQuery::SetCachedUpdates(bool Value) {
    if (Value == FCachedUpdates) return;
    if (!FPending.empty())
        DatabaseError("Pending updates must be applied or cancelled first", this);
    FCachedUpdates = Value;
}

int TADQuery::ApplyUpdates(int MaxErrors) {
    if (Active()) CheckBrowseMode();
    FApplyError.clear();
    if (FPending.empty()) return 0;
    TADConnection& c = CheckConnection();
    const bool own = !c.InTransaction();
    if (own) c.StartTransaction();
    int errors = 0;
    bool stopped = false;
    std::vector<uint32_t> left;
    std::vector<std::pair<uint32_t, std::vector<std::pair<TField*, Variant>>>> numbers;
    for (uint32_t row : FPending) {
        if (stopped) {
            left.push_back(row);
            continue;
        }
        try {
            auto given = InsertRecord([&](const TField& f) {
                int col = FieldDefs().IndexOf(f.FieldName());
                return col < 0 ? Variant::Null() : Store()->Get(row, col);
            });
            numbers.emplace_back(row, std::move(given));
        } catch (const Exception& e) {
            if (errors == 0) FApplyError = e.Message();
            ++errors;
            left.push_back(row);
            if (MaxErrors >= 0 && errors > MaxErrors) stopped = true;
        }
        // A failure that ended the transaction took the rows before it along:
        // every record stays pending.
        if (!c.InTransaction()) return errors;
    }
    if (own) {
        if (stopped) {
            // Over the limit: nothing of this batch is kept.
            c.Rollback();
            return errors;
        }
        try {
            c.Commit();
        } catch (...) {
            c.Rollback();
            throw;
        }
    }
    // The caller's own transaction holds what was written: it decides.
    for (auto& [row, given] : numbers)
        for (auto& [field, value] : given) StoreValue(row, *field, value);
    FPending = std::move(left);
    return errors;
}

void TADQuery::CommitUpdates() { FPending.clear(); }

void TADQuery::CancelUpdates() {
    if (!Active()) {
        FPending.clear();
        return;
    }
    Cancel();
    TRecordStore* st = Store();
    for (uint32_t row : FPending) {
        st->Deleted[row] = 1;
        st->Order.erase(std::remove(st->Order.begin(), st->Order.end(), row), st->Order.end());
    }
    FPending.clear();
    // Setting the order again rebuilds the visible records.
    const std::string order = IndexFieldNames();
    SetIndexFieldNames(order);
}

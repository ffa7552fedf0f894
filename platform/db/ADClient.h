#pragma once
// The direct database connection and its queries. Whatever the driver name
// ("MSSQL", "ORA", "SQLite"), a connection opens the SQLite database file
// named by its Database parameter; statements written for the server
// dialects are adapted on the way (db/ADDialect.h). Parameters are always
// bound, never spliced into the statement text.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "data/DB.h"
#include "db/ADDialect.h"
#include "rtl/Exceptions.h"
#include "variant/Variant.h"

struct sqlite3;
struct sqlite3_stmt;

class TADConnection;
class TADQuery;

// A failure reported by the database engine. The message carries the
// engine's text led by the driver's prefix "[Phys][SQLite] ".
class EADDBEngineException : public EDatabaseError {
public:
    EADDBEngineException(int ErrorCode, const std::string& EngineMessage);
    std::string ClassName() const override { return "EADDBEngineException"; }
    // The engine's own (extended) result code.
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// ---------------------------------------------------------------------------
// Data types as the database layer sees them, and the rules that map the
// types of result columns onto other types.

enum TADDataType {
    dtUnknown,
    dtBoolean,
    dtInt16,
    dtInt32,
    dtInt64,
    dtDouble,
    dtCurrency,
    dtBCD,
    dtFmtBCD,
    dtDate,
    dtTime,
    dtDateTime,
    dtDateTimeStamp,
    dtAnsiString,
    dtWideString,
    dtMemo,
    dtWideMemo,
    dtBlob
};

struct TADMapRule {
    TADDataType SourceDataType = dtUnknown;
    TADDataType TargetDataType = dtUnknown;
};

struct TADFormatOptions {
    // The map rules apply only when the connection owns them.
    bool OwnMapRules = false;
    std::vector<TADMapRule> MapRules;
    // The type after the rules (the first rule for the type wins).
    TADDataType Map(TADDataType Source) const;
};

// ---------------------------------------------------------------------------
// Parameters of a query.

class TADParam : public TParam {
public:
    using TParam::TParam;
};

class TADParams {
public:
    // The count as the layer gives it: an unsigned 16-bit number.
    uint16_t Count() const { return static_cast<uint16_t>(FItems.size()); }
    // Raise EListError "List index out of bounds (<i>)".
    TADParam& operator[](int Index) const;
    TADParam& Items(int Index) const { return (*this)[Index]; }
    // Without regard to case; nullptr when absent.
    TADParam* FindParam(std::string_view Name) const;
    // Raises EDatabaseError "Parameter '<name>' not found".
    TADParam& ParamByName(std::string_view Name) const;
    TADParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TADParam>> FItems;
};

// ---------------------------------------------------------------------------
// The connection.

using TADConnectionEvent = std::function<void(TComponent* Sender)>;
using TADTraceEvent = std::function<void(const std::string& SQL)>;

class TADConnection : public TComponent {
public:
    explicit TADConnection(TComponent* AOwner);
    ~TADConnection() override;
    std::string ClassName() const override { return "TADConnection"; }

    // "MSSQL", "ORA", "SQLite" or another name; decides which dialect the
    // statements are written in. Changing it closes an open connection.
    const std::string& DriverName() const { return FDriverName; }
    void SetDriverName(const std::string& Value);
    // name=value settings: Database (the database file), User_Name, Password,
    // Server. Read when the connection opens.
    TStringList& Params() { return FParams; }
    const TStringList& Params() const { return FParams; }
    // Kept for the callers' sake: this layer never asks for a login.
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
    TADFormatOptions& FormatOptions() { return FFormatOptions; }
    const TADFormatOptions& FormatOptions() const { return FFormatOptions; }

    // Opening runs AfterConnect; when AfterConnect fails the connection is
    // closed again and its error raised. "SQLite" creates a missing database
    // file; the server drivers need an existing one.
    bool Connected() const { return FDb != nullptr; }
    void SetConnected(bool Value);
    void Open();
    // Rolls back an open transaction. Queries keep their records.
    void Close();

    // Raises when a transaction is already open. The transaction takes the
    // database's write lock at once, so that what it reads stays true until it
    // writes: a second connection waits at its own start (up to the busy
    // timeout) instead of both reading the same value.
    void StartTransaction();
    // Without an open transaction these do nothing.
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Runs a statement (or a batch) and returns the rows it changed. The
    // values bind, in order, to the distinct parameters of the text. Opens the
    // connection when needed.
    int ExecSQL(const std::string& SQL);
    int ExecSQL(const std::string& SQL, const std::vector<Variant>& Params);
    int ExecSQL(const std::string& SQL, std::initializer_list<Variant> Params) {
        return ExecSQL(SQL, std::vector<Variant>(Params));
    }

    TADConnectionEvent AfterConnect;
    // Told each statement text that the connection or one of its queries runs,
    // as written, before it is adapted to the engine.
    TADTraceEvent OnTrace;
    void Trace(const std::string& SQL) const {
        if (OnTrace) OnTrace(SQL);
    }

    // For the queries of this layer.
    sqlite3* Handle();
    bool TranslatesDialect() const;
    void RegisterQuery(TADQuery* Query);
    void UnregisterQuery(TADQuery* Query);

private:
    void Disconnect();
    std::string FDriverName;
    TStringList FParams;
    bool FLoginPrompt = true;
    TADFormatOptions FFormatOptions;
    sqlite3* FDb = nullptr;
    std::vector<TADQuery*> FQueries;
};

// ---------------------------------------------------------------------------
// The query.

enum TAutoRefreshFlag { arNone, arAutoInc, arDefault };

// How an auto-increment field gets its value.
struct TADAutoIncOptions {
    // arAutoInc: a new record gets the next client value (Seed, Seed + Step,
    // ...) until the database gives its own; arNone: the caller sets it.
    TAutoRefreshFlag AutoGenerateValue = arAutoInc;
    int32_t AutoIncrementSeed = 1;
    int32_t AutoIncrementStep = 1;
    // The database numbers the column: an insert leaves it out and reads the
    // number given back into the record. Otherwise the value is written.
    bool ServerAutoIncrement = true;
};

class TADQuery : public TDataSet {
public:
    explicit TADQuery(TComponent* AOwner);
    ~TADQuery() override;
    std::string ClassName() const override { return "TADQuery"; }

    TADConnection* Connection() const { return FConnection; }
    void SetConnection(TADConnection* Value);

    // The statement text. Its parameters are worked out again whenever the
    // text has changed; parameters that keep their name keep type and value.
    TStringList& SQL() { return FSQL; }
    const TStringList& SQL() const { return FSQL; }
    TADParams& Params();
    TADParam& ParamByName(std::string_view Name);

    // Compiles the statements; Open and ExecSQL do it when needed.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return FPrepared; }
    // Runs the statement (or batch); rows it returns are not kept.
    void ExecSQL();
    // Rows changed by the last ExecSQL, rows fetched by the last Open.
    int RowsAffected() const { return FRowsAffected; }

    // Cached updates: new records are collected in memory and written by
    // ApplyUpdates. Without them a posted new record is written at once.
    // Records read from the database are not written back: editing or
    // deleting one raises.
    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool Value);
    // Writes the pending records and returns how many failed. Records written
    // stop being pending, failed ones stay pending. Without a transaction of
    // the caller's the batch is one transaction of its own, and more failures
    // than MaxErrors (-1: no limit) roll it back, every record left pending.
    int ApplyUpdates(int MaxErrors = -1);
    // The database's message for the first record that the last ApplyUpdates
    // could not write; empty when all were written.
    const std::string& ApplyErrorMessage() const { return FApplyError; }
    // Forgets the change log: pending records stay as they are, not pending.
    void CommitUpdates();
    // Removes the pending records.
    void CancelUpdates();
    bool UpdatesPending() const { return !FPending.empty(); }
    int ChangeCount() const { return static_cast<int>(FPending.size()); }

    // A persistent auto-increment field and its settings. Fields of type
    // ftAutoInc made with CreateField get the default settings.
    TField& CreateAutoIncField(const std::string& FieldName, int32_t Seed = 1, int32_t Step = 1);
    // Raises EDatabaseError when the field is not an auto-increment field.
    TADAutoIncOptions& AutoIncOptions(std::string_view FieldName);

    // For the connection.
    void ConnectionClosing();
    void ConnectionGone();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalPost() override;
    void InternalDelete() override;

private:
    void CheckText();
    TADConnection& CheckConnection();
    // Runs the batch; with Fetch the first result set fills the dataset.
    void Run(bool Fetch);
    sqlite3_stmt* StatementAt(size_t Index);
    void BindAll(sqlite3_stmt* Stmt);
    void FetchInto(sqlite3_stmt* Stmt);
    // Inserts one record with the values that Value gives for the written
    // fields; returns the numbers the database gave its auto-increment fields.
    std::vector<std::pair<TField*, Variant>> InsertRecord(
        const std::function<Variant(const TField&)>& Value);
    void StoreValue(uint32_t Row, const TField& Field, const Variant& Value);
    struct TAutoInc;
    TAutoInc* FindAutoInc(const TField& Field);

    TADConnection* FConnection = nullptr;
    TStringList FSQL;
    std::string FParsedText;
    bool FParsed = false;
    TADParams FParams;
    TADCommandText FCommand;
    std::vector<sqlite3_stmt*> FStmts;  // one per statement, compiled when first needed
    bool FPrepared = false;
    int FRowsAffected = 0;
    bool FCachedUpdates = false;
    std::string FApplyError;
    std::vector<uint32_t> FPending;  // store rows of new records not yet written
    struct TAutoInc {
        std::string FieldName;  // a field of type ftAutoInc
        TADAutoIncOptions Options;
        int32_t Next = 0;
    };
    std::deque<TAutoInc> FAutoInc;  // AutoIncOptions hands out references
};

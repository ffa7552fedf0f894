#pragma once
// The statement text of a direct connection made ready for the SQLite engine:
// named parameters (":NAME") become numbered markers ("?1", "?2" ...), a batch
// is split into its statements, and the few constructs of the server dialects
// that the system's statements use are rewritten so that the same text runs
// on SQLite:
// - session settings ("SET NOCOUNT OFF", "SET DATEFORMAT dmy", "ALTER SESSION
//   SET ...") are dropped: SQLite has no such session state;
// - GETDATE() and SYSDATE become the local time as a date-time number;
// - ISNULL(a, b) and NVL(a, b) become IFNULL(a, b); CHR(n) becomes CHAR(n);
// - "(MAX)" after a character type goes (CAST(x AS NVARCHAR(MAX)));
// - SELECT TOP n becomes a LIMIT n at the end of that select; FROM DUAL goes;
// - "+" between operands of which one is plainly text (a literal, CHAR(...),
//   a CAST to a character type, a text function) becomes "||". Two bare
//   columns cannot be told apart from numbers here and keep "+";
// - a comparison (=, <>, <, ...) that is no assignment of an UPDATE and has no
//   number literal on either side gets COLLATE RTRIM after its right operand:
//   the servers compare fixed-width texts without their trailing blanks.
// Quoted texts, quoted names and comments are never touched.
#include <string>
#include <vector>

struct TADCommandText {
    // Distinct parameter names in order of first appearance, as first written;
    // "?N" in the statements stands for ParamNames[N - 1].
    std::vector<std::string> ParamNames;
    // The statements to run, in order; dropped session settings leave none.
    std::vector<std::string> Statements;
};

// Translate is false for the "SQLite" driver, whose statements are SQLite's
// own: they only get their parameters numbered and the batch split.
TADCommandText ADPreprocessSQL(const std::string& SQL, bool Translate);

// Only the distinct parameter names of a statement text.
std::vector<std::string> ADParamNames(const std::string& SQL);

// The table that a query's new records go to: the first name after FROM at
// the outer level of the first statement, without a schema; empty when none.
std::string ADUpdateTableName(const std::string& SQL);

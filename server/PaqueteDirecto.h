#pragma once
// The packet of a statement whose columns all have declared kinds: each row
// goes from the statement straight into the record store, with no copy of
// the rows in between and no variant per value.
#include <string>

#include "data/DB.h"

struct TRecordStore;
class TDataPacketWriter;

struct sqlite3;
struct sqlite3_stmt;

namespace servidor {

// Runs Stmt to its end; Defs holds one field per column, in order. Raises
// Exception when a numeric field's column holds a text or a blob. Almacen,
// when given, is the store the rows pass through, emptied first: a statement
// run again and again keeps its room instead of allocating it anew; and
// Escritor, when given, the writer made for Defs that writes the packet.
std::string PaqueteDeFilasDeclaradas(sqlite3* db, sqlite3_stmt* Stmt, const TFieldDefs& Defs,
                                     TRecordStore* Almacen = nullptr,
                                     const TDataPacketWriter* Escritor = nullptr);

}  // namespace servidor

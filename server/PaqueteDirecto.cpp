#include "server/PaqueteDirecto.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "server/SentenciaSql.h"

namespace servidor {

namespace {

[[noreturn]] void NoNumerico(const TFieldDefs& Defs, int c) {
    throw Exception("El valor de la columna " + Defs[c].Name() + " no es numérico.");
}

// A store kept for the next requests holds the room of this many rows and
// bytes at most; a larger result gives its memory back.
constexpr size_t kFilasConservadas = 64;
constexpr size_t kBytesConservados = 64 * 1024;

bool Grande(const TRecordStore& Store) {
    return Store.Deleted.capacity() > kFilasConservadas || Store.Bytes() > kBytesConservados;
}

}  // namespace

std::string PaqueteDeFilasDeclaradas(sqlite3* db, sqlite3_stmt* Stmt, const TFieldDefs& Defs,
                                     TRecordStore* Almacen, const TDataPacketWriter* Escritor) {
    const int cols = Defs.Count();
    TRecordStore propio;
    TRecordStore& store = Almacen ? *Almacen : propio;
    if (Almacen) store.Reuse(Defs);
    else store.Init(Defs);
    // A large result gives its memory back however the request ends, even
    // halfway through its rows.
    struct TDevolver {
        TRecordStore* Almacen;
        ~TDevolver() {
            if (Almacen && Grande(*Almacen)) Almacen->Clear();
        }
    } devolver{Almacen};
    // Every row is live and in the order read.
    std::vector<uint32_t>& orden = store.Order;
    char buf[32];
    for (;;) {
        const int rc = sqlite3_step(Stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) FallaSql(db, "");
        const uint32_t row = store.AppendRow();
        for (int c = 0; c < cols; ++c) {
            const int tipo = sqlite3_column_type(Stmt, c);
            if (tipo == SQLITE_NULL) continue;
            TStoreColumn& col = store.Columns[static_cast<size_t>(c)];
            switch (col.Kind) {
                case TColumnKind::Int: {
                    int64_t x;
                    if (tipo == SQLITE_INTEGER) x = sqlite3_column_int64(Stmt, c);
                    else if (tipo == SQLITE_FLOAT)
                        x = static_cast<long long>(std::llround(sqlite3_column_double(Stmt, c)));
                    else NoNumerico(Defs, c);
                    col.Ints[row] = col.Type == ftBoolean ? (x != 0 ? 1 : 0) : x;
                    break;
                }
                case TColumnKind::Float:
                    if (tipo == SQLITE_INTEGER)
                        col.Floats[row] = static_cast<double>(sqlite3_column_int64(Stmt, c));
                    else if (tipo == SQLITE_FLOAT) col.Floats[row] = sqlite3_column_double(Stmt, c);
                    else NoNumerico(Defs, c);
                    break;
                case TColumnKind::Str: {
                    // Numbers in a text field: their decimal text, as SQLite's own value.
                    if (tipo == SQLITE_INTEGER) {
                        const auto r =
                            std::to_chars(buf, buf + sizeof buf, sqlite3_column_int64(Stmt, c));
                        col.SetStr(row, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
                    } else if (tipo == SQLITE_FLOAT) {
                        const auto r =
                            std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(Stmt, c));
                        col.SetStr(row, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
                    } else {
                        const void* p =
                            tipo == SQLITE_BLOB
                                ? sqlite3_column_blob(Stmt, c)
                                : static_cast<const void*>(sqlite3_column_text(Stmt, c));
                        const int bytes = sqlite3_column_bytes(Stmt, c);
                        col.SetStr(row, p ? std::string_view(static_cast<const char*>(p),
                                                             static_cast<size_t>(bytes))
                                          : std::string_view());
                    }
                    break;
                }
            }
            col.Nulls[row] = 0;
        }
        orden.push_back(row);
    }
    return Escritor ? Escritor->Write(store, orden) : WriteDataPacket(Defs, store, orden);
}

}  // namespace servidor

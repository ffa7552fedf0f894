#include "db/SqliteLibrary.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// KiB of page buffers each connection allocates in one block on first use:
// as much as a cache of the default size (2000 KiB) holds. Pages beyond the
// block each take the library's process-wide lock of its page-cache
// statistics, when allocated and when freed, and every commit of another
// connection empties a reader's cache.
constexpr int kPageBlockKiB = 2048;

}  // namespace

void InitializeSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        // SQLITE_MISUSE: the library was started already; it still works.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, -kPageBlockKiB);
        sqlite3_initialize();
    });
}

namespace {

// Before main, ahead of anything that might open SQLite directly.
[[maybe_unused]] const bool kSqliteStarted = (InitializeSqlite(), true);

}  // namespace

#pragma once
// The process's one start-up of the SQLite library, before any connection.

// Turns SQLite's memory statistics off and initialises the library, once per
// process. The statistics cost every allocation of every connection one
// process-wide lock, which serialises connections that work in parallel;
// nothing here reads them. Without them sqlite3_memory_used, the status
// counters and the soft and hard heap limits do nothing: limits on a
// statement's memory are set per connection (sqlite3_limit, cache_size).
// Runs by itself when the library is loaded; callers that open connections
// call it too, so that the order of static start-up does not matter. When
// something in the process started SQLite earlier the statistics stay on.
void InitializeSqlite();

#pragma once
// Cancellation of a session's run. A run of a session begins with the first
// "Procesar" of its workers and ends with "&CerrarProceso", which the client
// sends once all of them have ended. A request to cancel reaches only the run
// in progress: the workers still at work and those of the run that start
// later. A request with no run in progress is dropped, so that it cannot stop
// the session's next run. The registry is shared by every connection of the
// process, kept per database file and session.
#include <cstddef>
#include <cstdint>
#include <memory>

struct sqlite3;

namespace servidor {

struct TCorrida;

// A worker's part in its session's run, for as long as the worker works:
// it opens the run when none is in progress.
class TTrabajoCorrida {
public:
    TTrabajoCorrida(sqlite3* db, int32_t SessionID);
    ~TTrabajoCorrida();
    TTrabajoCorrida(const TTrabajoCorrida&) = delete;
    TTrabajoCorrida& operator=(const TTrabajoCorrida&) = delete;

    bool Cancelada() const;

private:
    std::shared_ptr<TCorrida> FCorrida;
};

// A new run of the client is about to start (it clears the session's error
// log first): a run of the session that was left open without workers, by a
// client that never closed it, is dropped with its request to cancel.
void DescartarCorridaInactiva(sqlite3* db, int32_t SessionID);

// The runs the registry holds (every database), for the tests.
size_t CorridasRegistradas();

}  // namespace servidor

#pragma once
// Cancellation of a session's run. A run of a session begins when the client
// starts it (it clears the session's error log first) or, for a caller that
// does not, with the first "Procesar" of its workers; it ends with
// "&CerrarProceso", which the client sends once all of them have ended. A
// request to cancel reaches only the run in progress: its workers at work and
// those that start later, even before the first one has reached the server.
// A request with no run in progress is dropped, so that it cannot stop the
// session's next run. The registry is shared by every connection of the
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

// The client starts a run of the session: a run left open without workers
// (by a client that never closed it) gives way to a new one, uncancelled.
// Runs without workers are kept up to kMaxCorridasEnEspera; past that the
// oldest of them goes.
void IniciarCorrida(sqlite3* db, int32_t SessionID);
inline constexpr size_t kMaxCorridasEnEspera = 1024;

// The runs the registry holds (every database), for the tests.
size_t CorridasRegistradas();

}  // namespace servidor

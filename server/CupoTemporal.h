#pragma once
// The temporary files of the server's connections (sorts, DISTINCT, temporary
// tables) go through the server's own file layer, which counts what a thread
// writes to them while a quota is set and refuses writes past it, as a full
// disk would.
#include <cstddef>

namespace servidor {

// The name of the file layer that the server's connections open their
// database with; registered on first use.
const char* VfsServidor();

// While it lives, the temporary files that this thread's statements write may
// grow by MaxBytes in all; a write past it fails with SQLITE_FULL.
class TCupoTemporal {
public:
    explicit TCupoTemporal(size_t MaxBytes);
    ~TCupoTemporal();
    TCupoTemporal(const TCupoTemporal&) = delete;
    TCupoTemporal& operator=(const TCupoTemporal&) = delete;

    // True once a write was refused.
    bool Agotado() const;
};

}  // namespace servidor

#include "server/Cancelacion.h"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "server/ProcesoContable.h"

namespace servidor {

struct TCorrida {
    std::atomic<bool> Cancelada{false};
    int Trabajando = 0;  // under the registry's lock
    uint64_t Orden = 0;  // when it began
};

namespace {

using TClaveSesion = std::pair<std::string, int32_t>;

struct TRegistroCorridas {
    std::mutex Cerrojo;
    std::map<TClaveSesion, std::shared_ptr<TCorrida>> Corridas;
    uint64_t Siguiente = 0;

    std::shared_ptr<TCorrida> Nueva() {
        auto c = std::make_shared<TCorrida>();
        c->Orden = ++Siguiente;
        return c;
    }
};

TRegistroCorridas& Registro() {
    static TRegistroCorridas registro;
    return registro;
}

TClaveSesion ClaveSesion(sqlite3* db, int32_t SessionID) {
    const char* archivo = db ? sqlite3_db_filename(db, "main") : nullptr;
    return {archivo ? std::string(archivo) : std::string(), SessionID};
}

}  // namespace

TTrabajoCorrida::TTrabajoCorrida(sqlite3* db, int32_t SessionID) {
    TRegistroCorridas& r = Registro();
    std::lock_guard guard(r.Cerrojo);
    auto& c = r.Corridas[ClaveSesion(db, SessionID)];
    if (!c) c = r.Nueva();
    ++c->Trabajando;
    FCorrida = c;
}

TTrabajoCorrida::~TTrabajoCorrida() {
    std::lock_guard guard(Registro().Cerrojo);
    --FCorrida->Trabajando;
}

bool TTrabajoCorrida::Cancelada() const {
    return FCorrida->Cancelada.load(std::memory_order_acquire);
}

void SolicitarCancelacion(sqlite3* db, int32_t SessionID) {
    TRegistroCorridas& r = Registro();
    std::lock_guard guard(r.Cerrojo);
    auto it = r.Corridas.find(ClaveSesion(db, SessionID));
    if (it != r.Corridas.end()) it->second->Cancelada.store(true, std::memory_order_release);
}

void CerrarProceso(sqlite3* db, int32_t SessionID) {
    TRegistroCorridas& r = Registro();
    std::lock_guard guard(r.Cerrojo);
    // Workers still at work keep their run, and see its cancellation, until they end.
    r.Corridas.erase(ClaveSesion(db, SessionID));
}

void IniciarCorrida(sqlite3* db, int32_t SessionID) {
    TRegistroCorridas& r = Registro();
    std::lock_guard guard(r.Cerrojo);
    auto& c = r.Corridas[ClaveSesion(db, SessionID)];
    // Workers at work belong to a run of the session that is still going on.
    if (c && c->Trabajando > 0) return;
    c = r.Nueva();
    size_t enEspera = 0;
    auto vieja = r.Corridas.end();
    for (auto it = r.Corridas.begin(); it != r.Corridas.end(); ++it) {
        if (it->second->Trabajando > 0) continue;
        ++enEspera;
        if (vieja == r.Corridas.end() || it->second->Orden < vieja->second->Orden) vieja = it;
    }
    if (enEspera > kMaxCorridasEnEspera) r.Corridas.erase(vieja);
}

size_t CorridasRegistradas() {
    TRegistroCorridas& r = Registro();
    std::lock_guard guard(r.Cerrojo);
    return r.Corridas.size();
}

}  // namespace servidor

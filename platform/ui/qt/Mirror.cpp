#include "ui/qt/Mirror.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace quillonqt {

namespace {

struct TRegistered {
    std::type_index Type;
    std::type_index Base;
    bool (*Is)(const TControl*);
    TMirrorClass Mirror;
};

// Mirrors are registered and looked up on the user-interface thread.
struct TRegistry {
    std::map<std::type_index, TRegistered> Classes;
    // A control's own class, once resolved, to its mirror.
    std::unordered_map<std::type_index, const TMirrorClass*> Resolved;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// How many registered classes lie above it: the most derived class wins,
// whatever the order of registration.
int Depth(const TRegistered& R) {
    const auto& classes = Registry().Classes;
    int depth = 0;
    for (const TRegistered* r = &R; r->Base != r->Type; ++depth) {
        auto it = classes.find(r->Base);
        if (it == classes.end()) break;
        r = &it->second;
    }
    return depth;
}

}  // namespace

void AddMirror(std::type_index Type, std::type_index Base, bool (*Is)(const TControl*),
               TMirrorClass Mirror) {
    TRegistry& r = Registry();
    r.Classes.insert_or_assign(Type, TRegistered{Type, Base, Is, std::move(Mirror)});
    r.Resolved.clear();
}

const TMirrorClass* MirrorOfClass(std::type_index Type) {
    const auto& classes = Registry().Classes;
    auto it = classes.find(Type);
    return it == classes.end() ? nullptr : &it->second.Mirror;
}

const TMirrorClass* MirrorFor(const TControl* C) {
    TRegistry& r = Registry();
    const std::type_index type(typeid(*C));
    if (auto it = r.Resolved.find(type); it != r.Resolved.end()) return it->second;
    const TRegistered* best = nullptr;
    int bestDepth = -1;
    for (const auto& [t, reg] : r.Classes)
        if (reg.Is(C))
            if (const int d = Depth(reg); d > bestDepth) best = &reg, bestDepth = d;
    const TMirrorClass* mirror = best ? &best->Mirror : nullptr;
    r.Resolved[type] = mirror;
    return mirror;
}

}  // namespace quillonqt

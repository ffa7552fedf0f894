#include "remote/RemoteServer.h"

#include <mutex>
#include <shared_mutex>

#include "rtl/Text.h"

const TRemoteParam* TProviderRequest::FindParam(std::string_view Name) const {
    // Names mostly come spelled as the statement spells them, without blanks
    // about them: the names as they are are compared first, and trimmed only
    // when trimming took something off one. Blanks compare as themselves, so
    // names that match untrimmed match trimmed too.
    const std::string_view buscado = TrimView(Name);
    for (const auto& p : Params) {
        if (SameText(p.Name, Name)) return &p;
        const std::string_view nombre = TrimView(p.Name);
        if ((nombre.size() != p.Name.size() || buscado.size() != Name.size()) &&
            SameText(nombre, buscado))
            return &p;
    }
    return nullptr;
}

TRemoteServerObject::~TRemoteServerObject() = default;

const TRemoteServerObject::TMethod* TRemoteServerObject::FindMethod(const std::string& Name) const {
    for (const auto& m : FMethods)
        if (SameText(m.Name, Name)) return &m;
    return nullptr;
}

const TRemoteServerObject::TProvider* TRemoteServerObject::FindProvider(
    const std::string& Name) const {
    for (const auto& p : FProviders)
        if (SameText(p.Name, Name)) return &p;
    return nullptr;
}

void TRemoteServerObject::RegisterMethod(const std::string& Name, int ParamCount,
                                         TMethodHandler Handler) {
    for (auto& m : FMethods)
        if (SameText(m.Name, Name)) {
            m = TMethod{Name, ParamCount, std::move(Handler)};
            return;
        }
    FMethods.push_back(TMethod{Name, ParamCount, std::move(Handler)});
}

void TRemoteServerObject::RegisterProvider(const std::string& Name, TProviderHandler Handler) {
    for (auto& p : FProviders)
        if (SameText(p.Name, Name)) {
            p = TProvider{Name, std::move(Handler)};
            return;
        }
    FProviders.push_back(TProvider{Name, std::move(Handler)});
}

bool TRemoteServerObject::HasMethod(const std::string& Method) const {
    return FindMethod(Method) != nullptr;
}

bool TRemoteServerObject::HasProvider(const std::string& Provider) const {
    return FindProvider(Provider) != nullptr;
}

Variant TRemoteServerObject::Invoke(const std::string& Method, std::vector<Variant>& Args) {
    const TMethod* m = FindMethod(Method);
    if (!m) throw EOleError("Method '" + Method + "' not supported by automation object");
    if (static_cast<int>(Args.size()) != m->ParamCount)
        throw EOleSysError("Invalid number of parameters", DISP_E_BADPARAMCOUNT);
    return m->Handler(Args);
}

std::string TRemoteServerObject::GetRecords(const std::string& Provider,
                                            const TProviderRequest& Request) {
    const TProvider* p = FindProvider(Provider);
    if (!p) throw Exception("Provider not exported: " + Provider);
    return p->Handler(Request);
}

namespace {

struct TServerClass {
    std::string ProgID;
    std::string ClassID;
    TServerFactory Factory;
};

struct TRegistry {
    std::shared_mutex Lock;
    std::vector<TServerClass> Classes;
};

TRegistry& Registry() {
    static TRegistry r;
    return r;
}

bool Matches(const TServerClass& c, const std::string& key) {
    return SameText(c.ProgID, key) || SameText(c.ClassID, key);
}

}  // namespace

void RegisterServerClass(const std::string& ProgID, const std::string& ClassID,
                         TServerFactory Factory) {
    auto& r = Registry();
    std::unique_lock lock(r.Lock);
    std::erase_if(r.Classes, [&](const TServerClass& c) {
        return SameText(c.ProgID, ProgID) || SameText(c.ClassID, ClassID);
    });
    r.Classes.push_back(TServerClass{ProgID, ClassID, std::move(Factory)});
}

bool UnregisterServerClass(const std::string& ProgIDOrClassID) {
    auto& r = Registry();
    std::unique_lock lock(r.Lock);
    return std::erase_if(r.Classes,
                         [&](const TServerClass& c) { return Matches(c, ProgIDOrClassID); }) > 0;
}

bool IsServerClassRegistered(const std::string& ProgIDOrClassID) {
    auto& r = Registry();
    std::shared_lock lock(r.Lock);
    for (const auto& c : r.Classes)
        if (Matches(c, ProgIDOrClassID)) return true;
    return false;
}

std::string ProgIDToClassID(const std::string& ProgID) {
    auto& r = Registry();
    std::shared_lock lock(r.Lock);
    for (const auto& c : r.Classes)
        if (SameText(c.ProgID, ProgID)) return c.ClassID;
    return {};
}

std::string ClassIDToProgID(const std::string& ClassID) {
    auto& r = Registry();
    std::shared_lock lock(r.Lock);
    for (const auto& c : r.Classes)
        if (SameText(c.ClassID, ClassID)) return c.ProgID;
    return {};
}

std::unique_ptr<TRemoteServerObject> CreateRemoteObject(const std::string& ClassID,
                                                        const std::string& ProgID) {
    TServerFactory factory;
    {
        auto& r = Registry();
        std::shared_lock lock(r.Lock);
        for (const auto& c : r.Classes) {
            if (!ClassID.empty() ? SameText(c.ClassID, Trim(ClassID))
                                 : SameText(c.ProgID, Trim(ProgID))) {
                factory = c.Factory;
                break;
            }
        }
    }
    // The instance is made outside the lock: a server may take its time to
    // open its database, and other connections must not wait for it.
    std::unique_ptr<TRemoteServerObject> obj = factory ? factory() : nullptr;
    if (!obj) throw EOleSysError("Class not registered", REGDB_E_CLASSNOTREG);
    return obj;
}

Variant MarshalCopy(const Variant& Value) {
    if (Value.IsArray()) {
        const int lo = Value.ArrayLowBound();
        const int hi = Value.ArrayHighBound();
        Variant out = Variant::CreateArray(lo, hi);
        for (int i = lo; i <= hi; ++i) out[i] = MarshalCopy(Value[i]);
        return out;
    }
    switch (Value.VType()) {
        case varOleStr: return Variant::FromOleStr(std::string(Value.AsString()));
        case varString: return Variant::FromAnsiStr(std::string(Value.AsString()));
        case varUString: return Variant(std::string(Value.AsString()));
        default: return Value;
    }
}

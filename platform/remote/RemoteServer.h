#pragma once
// Server objects of the application server and the registry in which their
// classes are found. A server class is registered under a name (ProgID) and an
// identifier (ClassID, a GUID in braces); connecting makes one instance of it
// per connection. Methods are called late-bound by name with their arguments
// by reference; providers answer a client dataset's request with an XML data
// packet. Names of methods and providers are compared without regard to case.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "remote/OleErrors.h"
#include "variant/Variant.h"

// One parameter of a provider request as the client dataset sends it: its
// name and its value (unassigned when the client gave it none).
struct TRemoteParam {
    std::string Name;
    Variant Value;
};

// What a client dataset sends when it opens through a provider.
struct TProviderRequest {
    std::vector<TRemoteParam> Params;
    std::string CommandText;

    // The parameter of that name (without regard to case), or nullptr.
    const TRemoteParam* FindParam(std::string_view Name) const;
};

// The base of every server class: a table of methods and providers.
class TRemoteServerObject {
public:
    using TMethodHandler = std::function<Variant(std::vector<Variant>& Args)>;
    using TProviderHandler = std::function<std::string(const TProviderRequest& Request)>;

    TRemoteServerObject() = default;
    virtual ~TRemoteServerObject();
    TRemoteServerObject(const TRemoteServerObject&) = delete;
    TRemoteServerObject& operator=(const TRemoteServerObject&) = delete;

    // Calls a method; the arguments are the method's, by reference. Raises
    // EOleError "Method '<name>' not supported by automation object" for an
    // unknown name and EOleSysError "Invalid number of parameters" when the
    // count differs from the method's.
    Variant Invoke(const std::string& Method, std::vector<Variant>& Args);
    // The XML data packet of a provider; raises "Provider not exported: <name>"
    // for an unknown provider.
    std::string GetRecords(const std::string& Provider, const TProviderRequest& Request);

    bool HasMethod(const std::string& Method) const;
    bool HasProvider(const std::string& Provider) const;

protected:
    void RegisterMethod(const std::string& Name, int ParamCount, TMethodHandler Handler);
    void RegisterProvider(const std::string& Name, TProviderHandler Handler);

private:
    struct TMethod {
        std::string Name;
        int ParamCount;
        TMethodHandler Handler;
    };
    struct TProvider {
        std::string Name;
        TProviderHandler Handler;
    };
    const TMethod* FindMethod(const std::string& Name) const;
    const TProvider* FindProvider(const std::string& Name) const;
    std::vector<TMethod> FMethods;
    std::vector<TProvider> FProviders;
};

using TServerFactory = std::function<std::unique_ptr<TRemoteServerObject>()>;

// Registers a server class; a name or identifier registered before is
// replaced. Safe to call from any thread.
void RegisterServerClass(const std::string& ProgID, const std::string& ClassID,
                         TServerFactory Factory);
// Removes the class registered under that name or identifier; false when none.
bool UnregisterServerClass(const std::string& ProgIDOrClassID);
bool IsServerClassRegistered(const std::string& ProgIDOrClassID);
// The identifier registered for a name and the name for an identifier; empty
// when unknown.
std::string ProgIDToClassID(const std::string& ProgID);
std::string ClassIDToProgID(const std::string& ClassID);

// Makes an instance of the class with that identifier or, when the identifier
// is empty, that name. Raises EOleSysError "Class not registered" when there is
// no such class.
std::unique_ptr<TRemoteServerObject> CreateRemoteObject(const std::string& ClassID,
                                                        const std::string& ProgID);

// A copy of a value that shares no storage with it: what crosses between a
// client and its server.
Variant MarshalCopy(const Variant& Value);

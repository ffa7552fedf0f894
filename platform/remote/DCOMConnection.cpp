#include "remote/DCOMConnection.h"

#include <exception>

#include "rtl/Text.h"

namespace {

// Every failure inside the server reaches the caller as EOleException with
// the server's message; failures of the dispatch itself keep their class.
[[noreturn]] void RaiseServerFailure(const std::string& Source) {
    try {
        throw;
    } catch (const EOleError&) {
        throw;
    } catch (const Exception& e) {
        throw EOleException(e.Message(), DISP_E_EXCEPTION, Source);
    } catch (const std::exception& e) {
        throw EOleException(e.what(), DISP_E_EXCEPTION, Source);
    } catch (...) {
        throw EOleException("Exception occurred", DISP_E_EXCEPTION, Source);
    }
}

}  // namespace

Variant TAppServer::Invoke(const std::string& Method, const std::vector<Variant*>& Args) {
    return FConnection.DoInvoke(Method, Args);
}

TDCOMConnection::TDCOMConnection(TComponent* AOwner) : TComponent(AOwner) {}

TDCOMConnection::~TDCOMConnection() {
    std::lock_guard lock(FLock);
    FServer.reset();
}

bool TDCOMConnection::Connected() const {
    std::lock_guard lock(FLock);
    return FServer != nullptr;
}

void TDCOMConnection::DoConnect() {
    if (FServer) return;
    if (Trim(FServerGUID).empty() && Trim(FServerName).empty()) {
        const std::string name = Name().empty() ? ClassName() : Name();
        throw Exception("Cannot connect, " + name +
                        " must contain a valid ServerName or ServerGUID");
    }
    try {
        FServer = CreateRemoteObject(FServerGUID, FServerName);
    } catch (...) {
        RaiseServerFailure(FServerName);
    }
}

void TDCOMConnection::SetConnected(bool Value) {
    std::lock_guard lock(FLock);
    if (Value) DoConnect();
    else FServer.reset();
}

TAppServer& TDCOMConnection::AppServer() {
    std::lock_guard lock(FLock);
    DoConnect();
    return FAppServer;
}

Variant TDCOMConnection::DoInvoke(const std::string& Method, const std::vector<Variant*>& Args) {
    std::lock_guard lock(FLock);
    DoConnect();
    std::vector<Variant> server;
    server.reserve(Args.size());
    for (const Variant* a : Args) server.push_back(a ? MarshalCopy(*a) : Variant());
    Variant result;
    try {
        result = FServer->Invoke(Method, server);
    } catch (...) {
        RaiseServerFailure(FServerName);
    }
    for (size_t i = 0; i < Args.size(); ++i)
        if (Args[i]) *Args[i] = MarshalCopy(server[i]);
    return MarshalCopy(result);
}

namespace {

// What crosses to the server: the client's names and copies of its values
// that share no storage with them.
TRemoteParam MarshalParam(const std::string& Name, const Variant& Value) {
    return TRemoteParam{Name, MarshalCopy(Value)};
}

}  // namespace

std::string TDCOMConnection::GetRecords(const std::string& ProviderName,
                                        const TProviderRequest& Request) {
    TProviderRequest copy;
    copy.CommandText = Request.CommandText;
    copy.Params.reserve(Request.Params.size());
    for (const auto& p : Request.Params) copy.Params.push_back(MarshalParam(p.Name, p.Value));
    return SendRequest(ProviderName, copy);
}

std::string TDCOMConnection::RequestPacket(const std::string& ProviderName, const TParams& Params,
                                           const std::string& CommandText) {
    // The request is made of copies once, here, rather than built from the
    // dataset's values and copied again on its way to the server.
    TProviderRequest request;
    request.CommandText = CommandText;
    request.Params.reserve(static_cast<size_t>(Params.Count()));
    for (int i = 0; i < Params.Count(); ++i)
        request.Params.push_back(MarshalParam(Params[i].Name(), Params[i].Value()));
    return SendRequest(ProviderName, request);
}

std::string TDCOMConnection::SendRequest(const std::string& ProviderName,
                                         const TProviderRequest& Marshalled) {
    std::lock_guard lock(FLock);
    DoConnect();
    try {
        // The packet is the server's own new string: it crosses by move.
        return FServer->GetRecords(ProviderName, Marshalled);
    } catch (...) {
        RaiseServerFailure(FServerName);
    }
}

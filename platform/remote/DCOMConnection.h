#pragma once
// The connection to the application server. Opening it finds the server class
// by its identifier (ServerGUID) or, without one, by its name (ServerName) and
// makes the connection's own server instance; closing it frees the instance.
// The server object is reached late-bound through AppServer(); client datasets
// reach its providers through the connection. Values cross as copies.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classes/Classes.h"
#include "data/DBClient.h"
#include "remote/RemoteServer.h"
#include "variant/Variant.h"

class TDCOMConnection;

// The server object as the client sees it: methods are called by name with
// their arguments by reference. A by-value argument is passed as a copy that
// the caller does not read back.
class TAppServer {
public:
    explicit TAppServer(TDCOMConnection& Connection) : FConnection(Connection) {}
    Variant Invoke(const std::string& Method, const std::vector<Variant*>& Args);
    Variant Call(const std::string& Method, std::vector<Variant*> Args) {
        return Invoke(Method, Args);
    }

private:
    TDCOMConnection& FConnection;
};

class TDCOMConnection : public TComponent, public IProviderServer {
public:
    explicit TDCOMConnection(TComponent* AOwner);
    ~TDCOMConnection() override;
    std::string ClassName() const override { return "TDCOMConnection"; }

    // The computer the server runs on; the stand-in server runs in this
    // process, whatever the name.
    const std::string& ComputerName() const { return FComputerName; }
    void SetComputerName(const std::string& Value) { FComputerName = Value; }
    const std::string& ServerGUID() const { return FServerGUID; }
    void SetServerGUID(const std::string& Value) { FServerGUID = Value; }
    const std::string& ServerName() const { return FServerName; }
    void SetServerName(const std::string& Value) { FServerName = Value; }

    bool Connected() const;
    // Raises "Cannot connect, <name> must contain a valid ServerName or
    // ServerGUID" without either, EOleSysError "Class not registered" when the
    // class is unknown; a failing server start surfaces with its message.
    void SetConnected(bool Value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Connects when not connected.
    TAppServer& AppServer();

    // A provider request of a client dataset: the packet that the server's
    // provider returns (connecting first when needed). Server failures raise
    // EOleException with the server's message.
    std::string GetRecords(const std::string& ProviderName, const TProviderRequest& Request);
    // The same for a client dataset whose remote server is this connection:
    // its parameters' names and values and its command text are sent.
    std::string RequestPacket(const std::string& ProviderName, const TParams& Params,
                              const std::string& CommandText) override;

private:
    friend class TAppServer;
    Variant DoInvoke(const std::string& Method, const std::vector<Variant*>& Args);
    // A request whose values are already the server's own copies.
    std::string SendRequest(const std::string& ProviderName, const TProviderRequest& Marshalled);
    void DoConnect();

    std::string FComputerName;
    std::string FServerGUID;
    std::string FServerName;
    // One call at a time per connection: its server instance, like an
    // apartment-bound object, is never entered by two threads at once.
    mutable std::recursive_mutex FLock;
    std::unique_ptr<TRemoteServerObject> FServer;
    TAppServer FAppServer{*this};
};

#pragma once
// Client datasets: in-memory datasets loaded from and written to XML data
// packets, created from field definitions, or opened through a named
// provider of an application server.
#include <string>

#include "data/DB.h"

// What a client dataset asks of the application server when it opens with a
// provider name. The remote layer implements it on its connection.
class IProviderServer {
public:
    virtual ~IProviderServer() = default;
    // The XML data packet that the provider returns for the parameters and
    // the dataset's command text. Failures raise.
    virtual std::string RequestPacket(const std::string& ProviderName, const TParams& Params,
                                      const std::string& CommandText) = 0;
};

class TClientDataSet;
struct TPacketPrefix;
using TReconcileErrorEvent = std::function<void(TClientDataSet* DataSet, EReconcileError* E,
                                                TUpdateKind UpdateKind, TReconcileAction& Action)>;

class TClientDataSet : public TDataSet {
public:
    explicit TClientDataSet(TComponent* AOwner);
    ~TClientDataSet() override;
    std::string ClassName() const override { return "TClientDataSet"; }

    // An empty, open dataset with the columns of FieldDefs (or, when there
    // are none, of the persistent data fields).
    void CreateDataSet();
    // Removes every record; the dataset stays open.
    void EmptyDataSet();

    // The XML data packet of every record, in the natural order, field
    // definitions included. Raises the closed-dataset error when closed.
    std::string XMLData() const;
    // Closes the dataset, loads the packet and opens it. A malformed packet,
    // or one without a column for a persistent data field, raises
    // EDatabaseError and leaves the dataset as it was.
    void SetXMLData(const std::string& Value);
    // Closes the dataset and opens it on a copy of Source's records and field
    // definitions, the same as SetXMLData(Source.XMLData()) would give.
    void CopyDataFrom(const TClientDataSet& Source);
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

    // Opening through a provider.
    const std::string& ProviderName() const { return FProviderName; }
    void SetProviderName(const std::string& Value);
    IProviderServer* RemoteServer() const { return FRemoteServer; }
    void SetRemoteServer(IProviderServer* Value);
    const std::string& CommandText() const { return FCommandText; }
    void SetCommandText(const std::string& Value);
    TParams& Params() { return FParams; }
    const TParams& Params() const { return FParams; }
    void SetParams(const TParams& Value) { FParams = Value; }
    void FetchParams() {}

    // No change log is kept: records are final once posted.
    int ChangeCount() const { return 0; }
    void MergeChangeLog() {}
    bool LogChanges() const { return false; }

    TReconcileErrorEvent OnReconcileError;

protected:
    void InternalOpen() override;
    void InternalClose() override;

private:
    // Closes, then opens on the definitions and records of a packet.
    void AdoptPacket(const TFieldDefs& Defs, std::unique_ptr<TRecordStore> Store);
    // A packet waiting to be loaded by the next open.
    std::unique_ptr<TRecordStore> FPendingStore;
    TFieldDefs FPendingDefs;
    // What the reader kept of the last packet loaded, for the next.
    std::unique_ptr<TPacketPrefix> FLastPacket;
    // The definitions before the last ones read: a packet is read into them
    // and they change places with the dataset's, so that reading the same
    // fields again reuses their room.
    TFieldDefs FSpareDefs;
    void ReadPacket(const std::string& Xml, TFieldDefs& Defs, TRecordStore& Store);
    std::string FProviderName;
    IProviderServer* FRemoteServer = nullptr;
    std::string FCommandText;
    TParams FParams;
};

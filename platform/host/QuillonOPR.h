#pragma once
// The host's data-access package: its client dataset, its connection to the
// application server, its query, database and provider classes, and its two
// controls (the query-by-example button and the date picker).
#include <cstdint>
#include <functional>
#include <string>

#include "classes/Classes.h"
#include "data/DBClient.h"
#include "db/ADClient.h"
#include "remote/DCOMConnection.h"
#include "ui/Buttons.h"

// A client dataset served by a named provider of the application server.
class YClientDataSet : public TClientDataSet {
public:
    ~YClientDataSet() override;
    explicit YClientDataSet(TComponent* AOwner);
    std::string ClassName() const override { return "YClientDataSet"; }

    int32_t Company() const { return FCompany; }
    void SetCompany(int32_t Value) { FCompany = Value; }
    bool YAuditFields() const { return FYAuditFields; }
    void SetYAuditFields(bool Value) { FYAuditFields = Value; }
    // Design-time statement lines of the host; the dataset itself runs its
    // provider with CommandText.
    TStringList& SQL() { return FSQL; }
    const TStringList& SQL() const { return FSQL; }

private:
    int32_t FCompany = 0;
    bool FYAuditFields = false;
    TStringList FSQL;
};

// The host's standard reaction to a reconcile error: the error is shown and
// the update is skipped.
void YuvelaReconcileError(TClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                          TReconcileAction& Action);

// A connection to the application server. Besides the connection's own
// identity (ServerGUID, ServerName, ComputerName) it carries an identity of
// its own for protocols other than DCOM: a server GUID, a server name and a
// connection text.
class YDCOMConnection : public TDCOMConnection {
public:
    ~YDCOMConnection() override;
    explicit YDCOMConnection(TComponent* AOwner);
    std::string ClassName() const override { return "YDCOMConnection"; }

    const std::string& YServerGUID() const { return FYServerGUID; }
    void SetYServerGUID(const std::string& Value) { FYServerGUID = Value; }
    const std::string& YServerName() const { return FYServerName; }
    void SetYServerName(const std::string& Value) { FYServerName = Value; }
    const std::string& YConnectionString() const { return FYConnectionString; }
    void SetYConnectionString(const std::string& Value) { FYConnectionString = Value; }

private:
    std::string FYServerGUID;
    std::string FYServerName;
    std::string FYConnectionString;
};

// The host's direct database connection and query: the database layer's own,
// under the host's names.
class YDatabase : public TADConnection {
public:
    explicit YDatabase(TComponent* AOwner);
    std::string ClassName() const override { return "YDatabase"; }
};

class YQuery : public TADQuery {
public:
    explicit YQuery(TComponent* AOwner);
    std::string ClassName() const override { return "YQuery"; }
};

// A dataset provider: it names the dataset that a server-side caller serves.
class YProvider : public TComponent {
public:
    explicit YProvider(TComponent* AOwner);
    std::string ClassName() const override { return "YProvider"; }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value) { FDataSet = Value; }

private:
    TDataSet* FDataSet = nullptr;
};

// The query-by-example button. A click runs OnClick, then OnSetupParametros
// (where the window sets the bound dataset's parameters), then (re)opens the
// bound dataset. The query dialog of the original has nothing to ask here:
// SQLUpperCase and ExcluirCampos are kept as its settings.
class TXYDBQbe : public TBitBtn {
public:
    explicit TXYDBQbe(TComponent* AOwner);
    std::string ClassName() const override { return "TXYDBQbe"; }

    void SetDataset(TDataSet* Value);
    TDataSet* Dataset() const { return FDataset; }
    bool SQLUpperCase() const { return FSQLUpperCase; }
    void SetSQLUpperCase(bool Value) { FSQLUpperCase = Value; }
    TStringList& ExcluirCampos() { return FExcluirCampos; }
    const TStringList& ExcluirCampos() const { return FExcluirCampos; }

    void Click() override;

    std::function<void()> OnSetupParametros;

private:
    TDataSet* FDataset = nullptr;
    bool FSQLUpperCase = false;
    TStringList FExcluirCampos;
};

// The date-picker button. It keeps the chosen date as text ("Unknown" until
// a date is chosen). A click asks the dialogs service for the date (an input
// query answered with the date's text), and the text is updated before
// OnClick runs. A cancelled pick leaves the text as it was and runs no OnClick.
class TXyFecha : public TBitBtn {
public:
    explicit TXyFecha(TComponent* AOwner);
    std::string ClassName() const override { return "TXyFecha"; }

    const std::string& Fecha() const { return FFecha; }
    void SetFecha(const std::string& Value) { FFecha = Value; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value) {
        FFlat = Value;
        Invalidate();
    }

    void Click() override;

private:
    std::string FFecha = "Unknown";
    bool FFlat = false;
};

#include "host/QuillonOPR.h"

#include "ui/Dialogs.h"
#include "ui/Forms.h"

// Out of line so that the vtable and type information live in one object file.
YClientDataSet::~YClientDataSet() = default;
YDCOMConnection::~YDCOMConnection() = default;

YClientDataSet::YClientDataSet(TComponent* AOwner) : TClientDataSet(AOwner) {}

void YuvelaReconcileError(TClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                          TReconcileAction& Action) {
    if (E) Application().ShowException(*E);
    Action = raSkip;
}

YDCOMConnection::YDCOMConnection(TComponent* AOwner) : TDCOMConnection(AOwner) {}

YDatabase::YDatabase(TComponent* AOwner) : TADConnection(AOwner) {}

YQuery::YQuery(TComponent* AOwner) : TADQuery(AOwner) {}

YProvider::YProvider(TComponent* AOwner) : TComponent(AOwner) {}

TXYDBQbe::TXYDBQbe(TComponent* AOwner) : TBitBtn(AOwner) {}

void TXYDBQbe::SetDataset(TDataSet* Value) { FDataset = Value; }

void TXYDBQbe::Click() {
    TBitBtn::Click();
    if (OnSetupParametros) OnSetupParametros();
    if (FDataset) {
        // A new query: whatever was listed goes, the parameters just set apply.
        FDataset->Close();
        FDataset->Open();
    }
}

TXyFecha::TXyFecha(TComponent* AOwner) : TBitBtn(AOwner) {}

void TXyFecha::Click() {
    std::string value = FFecha == "Unknown" ? std::string() : FFecha;
    // A cancelled pick chose nothing: the date stays and no click is told.
    if (!InputQuery(Hint().empty() ? "Fecha" : Hint(), "Fecha", value)) return;
    FFecha = value;
    TBitBtn::Click();
}

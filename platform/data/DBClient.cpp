/*
 * Loads an in-memory dataset from XML packets, field definitions, another dataset or a provider,
 * and writes it back as a packet. Except for a provider's packet, which InternalOpen requests
 * itself, records are built in a separate store, parked in FPendingStore with their definitions,
 * and taken over by InternalOpen when Open runs. Packets are parsed before the open dataset is
 * closed, so a bad one raises with the old records still in place.
 */
#include "data/DBClient.h"

#include <utility>

#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "rtl/Files.h"

TClientDataSet::TClientDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Defined here because unique_ptr needs the complete TPacketPrefix, which the header only
// declares.
TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::ReadPacket(const std::string& Xml, TFieldDefs& Defs, TRecordStore& Store) {
    if (!FLastPacket) FLastPacket = std::make_unique<TPacketPrefix>();
    ReadDataPacket(Xml, Defs, Store, *FLastPacket);
}

void TClientDataSet::InternalOpen() {
    // A parked store wins over the provider, so loading a packet sends no request even when a
    // provider is set.
    if (FPendingStore) {
        FieldDefs().Assign(FPendingDefs);
        AdoptStore(std::move(FPendingStore));
        FPendingDefs.Clear();
        return;
    }
    if (!FProviderName.empty() && FRemoteServer) {
        std::string xml = FRemoteServer->RequestPacket(FProviderName, FParams, FCommandText);
        std::unique_ptr<TRecordStore> store = SpareStore();
        // A packet that does not load leaves the dataset's definitions as they were.
        ReadPacket(xml, FSpareDefs, *store);
        std::swap(FieldDefs(), FSpareDefs);
        AdoptStore(std::move(store));
        return;
    }
    TDataSet::InternalOpen();
}

void TClientDataSet::InternalClose() {
    FPendingStore.reset();
    FPendingDefs.Clear();
}

void TClientDataSet::CreateDataSet() {
    CheckInactive();
    if (FieldDefs().Count() == 0) {
        for (const auto& f : Fields()) {
            // Only data fields get a column in the store.
            if (f->FieldKind() != fkData) continue;
            TFieldDef& d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            d.SetPrecision(f->Precision());
            if (f->ReadOnly()) d.SetAttributes(d.Attributes() | faReadonly);
        }
    }
    if (FieldDefs().Count() == 0) DatabaseError("Cannot create a dataset without fields", this);
    auto store = std::make_unique<TRecordStore>();
    store->Init(FieldDefs());
    FPendingDefs.Assign(FieldDefs());
    FPendingStore = std::move(store);
    Open();
}

void TClientDataSet::EmptyDataSet() { ClearRecords(); }

std::string TClientDataSet::XMLData() const {
    CheckActive();
    return WriteDataPacket(FieldDefs(), *Store(), NaturalOrder());
}

void TClientDataSet::SetXMLData(const std::string& Value) {
    std::unique_ptr<TRecordStore> store = SpareStore();
    TFieldDefs defs;
    ReadPacket(Value, defs, *store);
    AdoptPacket(defs, std::move(store));
}

void TClientDataSet::AdoptPacket(const TFieldDefs& Defs, std::unique_ptr<TRecordStore> Store) {
    // Persistent data fields need their columns: check before anything changes.
    for (const auto& f : Fields()) {
        if (f->FieldKind() == fkData && Defs.IndexOf(f->FieldName()) < 0)
            DatabaseError("Field '" + f->FieldName() + "' not found", this);
    }
    Close();
    // Parked only after Close, since InternalClose discards whatever is pending.
    FPendingDefs.Assign(Defs);
    FPendingStore = std::move(Store);
    Open();
}

void TClientDataSet::CopyDataFrom(const TClientDataSet& Source) {
    Source.CheckActive();
    auto store = std::make_unique<TRecordStore>();
    TFieldDefs defs;
    // False when a value would not survive the packet: 40000 in an ftSmallint column exceeds
    // 32767, so the text route runs and its reader raises the error.
    if (!CopyAsDataPacket(Source.FieldDefs(), *Source.Store(), Source.NaturalOrder(), defs,
                          *store)) {
        SetXMLData(Source.XMLData());
        return;
    }
    AdoptPacket(defs, std::move(store));
}

void TClientDataSet::LoadFromFile(const std::string& FileName) {
    SetXMLData(ReadFileBytes(FileName));
}

void TClientDataSet::SaveToFile(const std::string& FileName) const {
    // XMLData is evaluated first, so a closed dataset raises before the file is written.
    WriteFileBytes(FileName, XMLData());
}

void TClientDataSet::SetProviderName(const std::string& Value) { FProviderName = Value; }

// The pointer is not owned; the server must outlive every open that uses it.
void TClientDataSet::SetRemoteServer(IProviderServer* Value) { FRemoteServer = Value; }

void TClientDataSet::SetCommandText(const std::string& Value) { FCommandText = Value; }

// Datasets: states, navigation, editing, filters, locate, index order,
// bookmarks, calculated fields, parameters, providers and data sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/DBClient.h"
#include "rtl/FormatSettings.h"

namespace {

void ExpectMessage(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

// Records N, NAME, TIPO: (1, Ana, ERROR) (2, null, WARNING) (3, Juan, ERROR) (4, O'Brien, WARNING)
struct Sample {
    TClientDataSet ds{nullptr};
    explicit Sample(bool open = true) {
        ds.SetName("Cds");
        ds.FieldDefs().Add("N", ftInteger, 0, true);
        ds.FieldDefs().Add("NAME", ftString, 20);
        ds.FieldDefs().Add("TIPO", ftString, 25);
        if (!open) return;
        ds.CreateDataSet();
        Add(1, "Ana", "ERROR");
        Add(2, nullptr, "WARNING");
        Add(3, "Juan", "ERROR");
        Add(4, "O'Brien", "WARNING");
        ds.First();
    }
    void Add(int n, const char* name, const char* tipo) {
        ds.Append();
        ds.FieldByName("N")->SetAsInteger(n);
        if (name) ds.FieldByName("NAME")->SetAsString(name);
        ds.FieldByName("TIPO")->SetAsString(tipo);
        ds.Post();
    }
    std::vector<int> Ns() {
        std::vector<int> out;
        TBookmark b = ds.GetBookmark();
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("N")->AsInteger());
        if (ds.BookmarkValid(b)) ds.GotoBookmark(b);
        return out;
    }
    int N() { return ds.FieldByName("N")->AsInteger(); }
};

TEST(DataSet, ClosedDatasetRaisesThePlatformError) {
    Sample s(false);
    const std::string closed = "Cds: Cannot perform this operation on a closed dataset";
    ExpectMessage([&] { s.ds.RecordCount(); }, closed);
    ExpectMessage([&] { s.ds.First(); }, closed);
    ExpectMessage([&] { s.ds.Append(); }, closed);
    ExpectMessage([&] { s.ds.XMLData(); }, closed);
    EXPECT_TRUE(s.ds.IsEmpty());
    EXPECT_EQ(s.ds.RecNo(), -1);
    ExpectMessage([&] { s.ds.Open(); }, "Cds: Missing data provider or data packet");
    EXPECT_FALSE(s.ds.Active());
}

TEST(DataSet, NavigationKeepsBofEofAndRecNo) {
    Sample s;
    EXPECT_TRUE(s.ds.Bof());
    EXPECT_FALSE(s.ds.Eof());
    EXPECT_EQ(s.ds.RecNo(), 1);
    EXPECT_EQ(s.ds.RecordCount(), 4);
    s.ds.Next();
    EXPECT_FALSE(s.ds.Bof());
    EXPECT_EQ(s.N(), 2);
    EXPECT_EQ(s.ds.MoveBy(5), 2);  // stops at the last record
    EXPECT_TRUE(s.ds.Eof());
    EXPECT_EQ(s.N(), 4);
    s.ds.Next();  // stays
    EXPECT_EQ(s.ds.RecNo(), 4);
    s.ds.Prior();
    EXPECT_FALSE(s.ds.Eof());
    EXPECT_EQ(s.ds.MoveBy(-10), -2);
    EXPECT_TRUE(s.ds.Bof());
    s.ds.SetRecNo(3);
    EXPECT_EQ(s.N(), 3);
    s.ds.SetRecNo(99);
    EXPECT_EQ(s.ds.RecNo(), 4);
    s.ds.Last();
    EXPECT_TRUE(s.ds.Eof());

    TClientDataSet empty(nullptr);
    empty.FieldDefs().Add("A", ftInteger);
    empty.CreateDataSet();
    EXPECT_TRUE(empty.Bof() && empty.Eof() && empty.IsEmpty());
    EXPECT_EQ(empty.RecNo(), -1);
    empty.Next();
    EXPECT_TRUE(empty.Eof());
    ExpectMessage([&] { empty.Delete(); }, "Cannot perform this operation on an empty dataset");
}

TEST(DataSet, FieldsAreFoundWithoutRegardToCase) {
    Sample s;
    EXPECT_EQ(s.ds.FindField("name"), s.ds.FieldByName("NAME"));
    EXPECT_EQ(s.ds.FindField("nope"), nullptr);
    ExpectMessage([&] { s.ds.FieldByName("nope"); }, "Cds: Field 'nope' not found");
    EXPECT_EQ(s.ds.GetFieldNames(), (std::vector<std::string>{"N", "NAME", "TIPO"}));
    EXPECT_EQ(s.ds.FieldByName("TIPO")->Index(), 2);
    EXPECT_EQ(s.ds.FieldByName("TIPO")->FieldNo(), 3);
    EXPECT_EQ(s.ds.FieldByName("TIPO")->DisplayLabel(), "TIPO");
}

TEST(DataSet, EditingStates) {
    Sample s;
    ExpectMessage([&] { s.ds.FieldByName("N")->SetAsInteger(9); },
                  "Cds: Dataset not in edit or insert mode");

    s.ds.SetRecNo(2);
    s.ds.Edit();
    EXPECT_EQ(s.ds.State(), dsEdit);
    s.ds.FieldByName("NAME")->SetAsString("Eva");
    EXPECT_EQ(s.ds.FieldByName("NAME")->AsString(), "Eva");
    s.ds.Cancel();
    EXPECT_TRUE(s.ds.FieldByName("NAME")->IsNull());
    EXPECT_EQ(s.ds.State(), dsBrowse);

    s.ds.Edit();
    s.ds.FieldByName("NAME")->SetAsString("Eva");
    s.ds.Post();
    EXPECT_EQ(s.ds.FieldByName("NAME")->AsString(), "Eva");
    EXPECT_EQ(s.ds.RecNo(), 2);

    // Insert goes before the current record, Append to the end.
    s.ds.Insert();
    EXPECT_EQ(s.ds.State(), dsInsert);
    EXPECT_EQ(s.ds.RecNo(), -1);
    s.ds.FieldByName("N")->SetAsInteger(10);
    s.ds.Post();
    EXPECT_EQ(s.ds.RecNo(), 2);
    EXPECT_EQ(s.Ns(), (std::vector<int>{1, 10, 2, 3, 4}));

    // A required field left null.
    s.ds.Append();
    ExpectMessage([&] { s.ds.Post(); }, "Field 'N' must have a value");
    EXPECT_EQ(s.ds.State(), dsInsert);
    s.ds.Cancel();
    EXPECT_EQ(s.ds.RecordCount(), 5);

    // Moving away posts a changed record and drops an untouched new one.
    s.ds.Append();
    s.ds.First();
    EXPECT_EQ(s.ds.RecordCount(), 5);
    s.ds.Append();
    s.ds.FieldByName("N")->SetAsInteger(11);
    s.ds.First();
    EXPECT_EQ(s.ds.RecordCount(), 6);

    // Delete leaves the cursor on the next record, or on the new last one.
    s.ds.SetRecNo(2);
    s.ds.Delete();
    EXPECT_EQ(s.N(), 2);
    s.ds.Last();
    s.ds.Delete();
    EXPECT_EQ(s.N(), 4);
    EXPECT_EQ(s.Ns(), (std::vector<int>{1, 2, 3, 4}));

    // Edit on an empty dataset starts a new record.
    s.ds.EmptyDataSet();
    EXPECT_TRUE(s.ds.IsEmpty());
    s.ds.Edit();
    EXPECT_EQ(s.ds.State(), dsInsert);
}

TEST(DataSet, FieldConversions) {
    TFormatSettingsScope pin(TFormatSettings::Invariant());
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("I", ftSmallint);
    ds.FieldDefs().Add("F", ftFloat);
    ds.FieldDefs().Add("B", ftBoolean);
    ds.FieldDefs().Add("S", ftString, 10);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("I")->SetAsString("42");
    ds.FieldByName("F")->SetAsString("2.5");
    ds.FieldByName("B")->SetAsBoolean(true);
    ds.FieldByName("S")->SetAsString("12");
    EXPECT_EQ(ds.FieldByName("I")->AsString(), "42");
    EXPECT_EQ(ds.FieldByName("F")->AsString(), "2.5");
    EXPECT_EQ(ds.FieldByName("F")->AsInteger(), 2);  // rounds half to even
    EXPECT_EQ(ds.FieldByName("B")->AsString(), "True");
    EXPECT_EQ(ds.FieldByName("S")->AsInteger(), 12);
    ds.FieldByName("I")->SetAsString("");
    EXPECT_TRUE(ds.FieldByName("I")->IsNull());
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 0);
    EXPECT_EQ(ds.FieldByName("I")->AsString(), "");
    EXPECT_TRUE(ds.FieldByName("I")->AsVariant().IsNull());
    ExpectMessage([&] { ds.FieldByName("I")->SetAsInteger(40000); },
                  "40000 is not a valid value for field 'I'. The allowed range is -32768 to 32767");
    ds.FieldByName("S")->SetAsString("abc");
    EXPECT_THROW(ds.FieldByName("S")->AsInteger(), EConvertError);
    EXPECT_THROW(ds.FieldByName("I")->SetAsString("x"), EConvertError);
}

TEST(DataSet, FilterExpressions) {
    const struct {
        const char* filter;
        std::vector<int> ns;
    } cases[] = {
        {"TIPO = 'ERROR'", {1, 3}},
        {"tipo = 'WARNING'", {2, 4}},
        {"N > 2", {3, 4}},
        {"N >= 2 AND N < 4", {2, 3}},
        {"N = 1 OR N = 4", {1, 4}},
        {"NOT (N = 1) AND (TIPO <> 'ERROR' OR N = 3)", {2, 3, 4}},
        {"NAME = 'O''Brien'", {4}},
        {"NAME IS NULL", {2}},
        {"NAME IS NOT NULL", {1, 3, 4}},
        {"NAME <> 'Ana'", {3, 4}},
        {"NAME = 'J*'", {3}},
        {"N <= -1.5e3", {}},
        {"", {1, 2, 3, 4}},
    };
    Sample s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        s.ds.SetFiltered(false);
        s.ds.SetFilter(c.filter);
        s.ds.SetFiltered(true);
        EXPECT_EQ(s.ds.RecordCount(), static_cast<int>(c.ns.size()));
        EXPECT_EQ(s.Ns(), c.ns);
    }
    s.ds.SetFiltered(false);
    EXPECT_EQ(s.ds.RecordCount(), 4);

    // Case-insensitive texts, and a record that stops passing after an edit.
    s.ds.SetFilterOptions(foCaseInsensitive);
    s.ds.SetFilter("TIPO = 'error'");
    s.ds.SetFiltered(true);
    EXPECT_EQ(s.Ns(), (std::vector<int>{1, 3}));
    s.ds.First();
    s.ds.Edit();
    s.ds.FieldByName("TIPO")->SetAsString("WARNING");
    s.ds.Post();
    EXPECT_EQ(s.Ns(), (std::vector<int>{3}));
}

TEST(DataSet, BadFilterExpressionsRaise) {
    Sample s;
    s.ds.SetFiltered(true);
    for (const char* bad :
         {"N = ", "NAME = 'x", "BOGUS = 1", "N = 1 AND", "(N = 1", "N ! 2", "N 1", "N > NULL"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(s.ds.SetFilter(bad), EDatabaseError);
        EXPECT_EQ(s.ds.RecordCount(), 4);  // the earlier (empty) filter stays
    }
    ExpectMessage([&] { s.ds.SetFilter("BOGUS = 1"); }, "Cds: Field 'BOGUS' not found");
}

TEST(DataSet, LocateOnOneOrSeveralFields) {
    Sample s;
    EXPECT_TRUE(s.ds.Locate("N", Variant(3), 0));
    EXPECT_EQ(s.ds.RecNo(), 3);
    EXPECT_FALSE(s.ds.Locate("NAME", Variant("juan"), 0));
    EXPECT_EQ(s.ds.RecNo(), 3);  // a miss does not move
    EXPECT_TRUE(s.ds.Locate("NAME", Variant("juan"), loCaseInsensitive));
    EXPECT_TRUE(s.ds.Locate("name", Variant("O'"), loPartialKey));
    EXPECT_EQ(s.N(), 4);
    EXPECT_FALSE(s.ds.Locate("NAME", Variant("o'"), loPartialKey));
    EXPECT_TRUE(s.ds.Locate("NAME", Variant::Null(), 0));
    EXPECT_EQ(s.N(), 2);
    EXPECT_TRUE(s.ds.Locate("TIPO;N", Variant::ArrayOf({Variant("ERROR"), Variant(3)}), 0));
    EXPECT_EQ(s.N(), 3);
    EXPECT_FALSE(s.ds.Locate("TIPO;N", Variant::ArrayOf({Variant("ERROR"), Variant(2)}), 0));
    EXPECT_TRUE(s.ds.Locate("N", Variant("2"), 0));  // text compared as the number it reads as
    EXPECT_THROW(s.ds.Locate("N;NOPE", Variant::ArrayOf({Variant(1), Variant(1)}), 0),
                 EDatabaseError);
}

TEST(DataSet, IndexFieldNamesOrderTheRecords) {
    Sample s;
    s.ds.SetRecNo(3);  // N = 3
    s.ds.SetIndexFieldNames("TIPO;NAME");
    EXPECT_EQ(s.N(), 3);                                // the current record stays current
    EXPECT_EQ(s.Ns(), (std::vector<int>{1, 3, 2, 4}));  // a null NAME sorts first
    s.Add(0, "Zoe", "ERROR");
    EXPECT_EQ(s.N(), 0);
    EXPECT_EQ(s.ds.RecNo(), 3);
    EXPECT_EQ(s.Ns(), (std::vector<int>{1, 3, 0, 2, 4}));
    s.ds.SetIndexFieldNames("N");
    EXPECT_EQ(s.Ns(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_THROW(s.ds.SetIndexFieldNames("NOPE"), EDatabaseError);
    EXPECT_EQ(s.ds.IndexFieldNames(), "N");
    s.ds.SetIndexFieldNames("");
    EXPECT_EQ(s.Ns(), (std::vector<int>{1, 2, 3, 4, 0}));
    // The packet keeps the natural order.
    TClientDataSet copy(nullptr);
    s.ds.SetIndexFieldNames("N");
    copy.SetXMLData(s.ds.XMLData());
    copy.First();
    EXPECT_EQ(copy.FieldByName("N")->AsInteger(), 1);
}

TEST(DataSet, Bookmarks) {
    Sample s;
    s.ds.SetRecNo(3);
    TBookmark b = s.ds.GetBookmark();
    s.ds.First();
    EXPECT_TRUE(s.ds.BookmarkValid(b));
    s.ds.GotoBookmark(b);
    EXPECT_EQ(s.N(), 3);
    TBookmark none;
    EXPECT_FALSE(s.ds.BookmarkValid(none));

    s.ds.SetFilter("TIPO = 'WARNING'");
    s.ds.SetFiltered(true);
    EXPECT_FALSE(s.ds.BookmarkValid(b));  // filtered out
    ExpectMessage([&] { s.ds.GotoBookmark(b); }, "Cds: Record not found");
    s.ds.SetFiltered(false);
    EXPECT_TRUE(s.ds.BookmarkValid(b));

    s.ds.GotoBookmark(b);
    s.ds.Delete();
    EXPECT_FALSE(s.ds.BookmarkValid(b));
    s.ds.FreeBookmark(b);
    EXPECT_TRUE(b.IsNull());

    TBookmark first = (s.ds.First(), s.ds.GetBookmark());
    s.ds.EmptyDataSet();
    s.Add(1, "Ana", "ERROR");
    EXPECT_FALSE(
        s.ds.BookmarkValid(first));  // a new record in an emptied dataset is another record
    s.ds.Close();
    EXPECT_FALSE(s.ds.BookmarkValid(first));
}

TEST(DataSet, CalculatedFieldsFollowTheCurrentRecord) {
    Sample s(false);
    s.ds.CreateField("N", ftInteger);
    s.ds.CreateField("NAME", ftString, 20);
    s.ds.CreateField("TIPO", ftString, 25);
    TField& calc = s.ds.CreateField("DOBLE", ftInteger, 0, fkCalculated);
    int calls = 0;
    std::vector<TDataSetState> states;
    s.ds.OnCalcFields = [&](TDataSet* ds) {
        ++calls;
        states.push_back(ds->State());
        ds->FieldByName("DOBLE")->SetAsInteger(ds->FieldByName("N")->AsInteger() * 2);
    };
    s.ds.CreateDataSet();
    s.Add(1, "Ana", "ERROR");
    s.Add(5, "Eva", "ERROR");
    s.ds.First();
    EXPECT_EQ(calc.AsInteger(), 2);
    s.ds.Next();
    EXPECT_EQ(calc.AsInteger(), 10);
    EXPECT_GT(calls, 0);
    for (TDataSetState st : states) EXPECT_EQ(st, dsCalcFields);
    EXPECT_EQ(s.ds.State(), dsBrowse);
    ExpectMessage([&] { calc.SetAsInteger(3); }, "Cds: Dataset not in edit or insert mode");
    s.ds.Edit();
    s.ds.FieldByName("N")->SetAsInteger(7);
    s.ds.Post();
    EXPECT_EQ(calc.AsInteger(), 14);
    // Calculated values never reach the packet.
    EXPECT_EQ(s.ds.XMLData().find("DOBLE"), std::string::npos);
    // A failing calculation fails the move that asked for it.
    s.ds.OnCalcFields = [](TDataSet*) {
        throw EConvertError("'x' is not a valid floating point value");
    };
    EXPECT_THROW(s.ds.First(), EConvertError);
    EXPECT_EQ(s.ds.State(), dsBrowse);
}

TEST(DataSet, EventsOfEditingAndScrolling) {
    Sample s;
    std::vector<std::string> log;
    s.ds.BeforePost = [&](TDataSet*) { log.push_back("BeforePost"); };
    s.ds.AfterPost = [&](TDataSet*) { log.push_back("AfterPost"); };
    s.ds.AfterScroll = [&](TDataSet*) { log.push_back("AfterScroll"); };
    s.ds.OnNewRecord = [&](TDataSet* ds) {
        log.push_back("OnNewRecord");
        ds->FieldByName("TIPO")->SetAsString("ERROR");
    };
    s.ds.Append();
    s.ds.FieldByName("N")->SetAsInteger(5);
    s.ds.Post();
    s.ds.Next();
    EXPECT_EQ(log,
              (std::vector<std::string>{"OnNewRecord", "BeforePost", "AfterPost", "AfterScroll"}));
    EXPECT_EQ(s.ds.FieldByName("TIPO")->AsString(), "ERROR");
}

TEST(Params, ByNameAndByPosition) {
    TParams params;
    params.CreateParam(ftSmallint, "PSM_COD_EMPR", ptInput).SetValue(Variant(int16_t{300}));
    params.CreateParam(ftInteger, "PIN_RMT_LOGP", ptInput);
    TParam& p = params.ParamByName("psm_cod_empr");
    EXPECT_EQ(p.AsInteger(), 300);
    EXPECT_EQ(p.DataType(), ftSmallint);
    EXPECT_TRUE(params[1].IsNull());
    EXPECT_EQ(params.FindParam("nope"), nullptr);
    ExpectMessage([&] { params.ParamByName("PST_COD_PROG"); },
                  "Parameter 'PST_COD_PROG' not found");
    EXPECT_THROW(params[2], EListError);

    TParams copy = params;
    copy[0].SetAsInteger(7);
    EXPECT_EQ(params[0].AsInteger(), 300);
    EXPECT_EQ(copy[0].DataType(), ftInteger);
    TParam d;
    d.SetAsDate(45000);
    EXPECT_EQ(d.DataType(), ftDate);
    EXPECT_EQ(d.Value().VType(), varDate);
}

struct FakeServer : IProviderServer {
    std::string provider, command;
    TParams params;
    std::string packet;
    std::string RequestPacket(const std::string& ProviderName, const TParams& Params,
                              const std::string& CommandText) override {
        provider = ProviderName;
        params = Params;
        command = CommandText;
        return packet;
    }
};

TEST(ClientDataSet, OpensThroughItsProvider) {
    Sample source;
    FakeServer server;
    server.packet = source.ds.XMLData();
    TClientDataSet ds(nullptr);
    ds.SetProviderName("DtsPTolvex");
    ds.SetRemoteServer(&server);
    ds.SetCommandText("SELECT 1");
    ds.Params().CreateParam(ftDate, "PDTFEC_PROC", ptInput).SetAsDate(45000);
    ds.Open();
    EXPECT_EQ(server.provider, "DtsPTolvex");
    EXPECT_EQ(server.command, "SELECT 1");
    EXPECT_EQ(server.params.ParamByName("PDTFEC_PROC").AsDateTime(), 45000);
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.Close();
    server.packet = "<broken";
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

// A control that records what its data source tells it.
struct RecordingLink : TDataLink {
    std::vector<std::string> events;
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override {
        events.push_back("scrolled " + std::to_string(distance));
    }
    void RecordChanged(TField* field) override {
        events.push_back("record " + (field ? field->FieldName() : ""));
    }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
};

TEST(DataSource, TellsLinksAndHandlersWhatHappens) {
    Sample s;
    TDataSource src(nullptr);
    RecordingLink link;
    link.SetDataSource(&src);
    int changes = 0;
    TField* changedField = nullptr;
    src.OnDataChange = [&](TDataSource*, TField* f) {
        ++changes;
        changedField = f;
    };
    src.SetDataSet(&s.ds);
    EXPECT_EQ(link.events, (std::vector<std::string>{"active"}));
    EXPECT_EQ(src.State(), dsBrowse);

    link.events.clear();
    s.ds.Next();
    s.ds.Edit();
    s.ds.FieldByName("NAME")->SetAsString("Eva");
    EXPECT_EQ(changedField, s.ds.FieldByName("NAME"));
    s.ds.Post();
    EXPECT_EQ(link.events, (std::vector<std::string>{"scrolled 1", "editing", "record NAME",
                                                     "browsing", "changed"}));

    // Disabled controls hear nothing until the last EnableControls.
    link.events.clear();
    changes = 0;
    s.ds.DisableControls();
    s.ds.DisableControls();
    EXPECT_TRUE(s.ds.ControlsDisabled());
    s.ds.First();
    s.ds.Last();
    s.ds.EnableControls();
    EXPECT_EQ(changes, 0);
    s.ds.EnableControls();
    EXPECT_FALSE(s.ds.ControlsDisabled());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));

    link.events.clear();
    s.ds.Close();
    EXPECT_EQ(link.events, (std::vector<std::string>{"inactive"}));
    EXPECT_EQ(src.State(), dsInactive);
}

TEST(DataSource, SurvivesTheDatasetAndTheLink) {
    auto ds = std::make_unique<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("A", ftInteger);
    ds->CreateDataSet();
    TDataSource src(nullptr);
    src.SetDataSet(ds.get());
    {
        RecordingLink link;
        link.SetDataSource(&src);
    }
    RecordingLink link;
    link.SetDataSource(&src);
    ds.reset();
    EXPECT_EQ(src.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(link.events.back(), "inactive");

    auto src2 = std::make_unique<TDataSource>(nullptr);
    TClientDataSet ds2(nullptr);
    ds2.FieldDefs().Add("A", ftInteger);
    ds2.CreateDataSet();
    src2->SetDataSet(&ds2);
    link.SetDataSource(src2.get());
    src2.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
    ds2.Append();  // no source left to tell
    ds2.Cancel();
}

TEST(DataSet, ComponentNameAndOwner) {
    TComponent owner(nullptr);
    auto* ds = new TClientDataSet(&owner);
    ds->SetName("QryGnDloge");
    EXPECT_EQ(owner.FindComponent("qrygndloge"), ds);
    ExpectMessage([&] { ds->First(); },
                  "QryGnDloge: Cannot perform this operation on a closed dataset");
}

}  // namespace

// A stored record's values read straight from the store, and the same
// record's values read through the edit buffer, are the same texts, numbers,
// dates and null marks, for every kind of field.
TEST(DataSetReading, StoredValuesReadAsTheEditBufferGivesThem) {
    TClientDataSet ds(nullptr);
    const TFieldType kinds[] = {ftString,   ftFixedChar, ftWideString, ftSmallint, ftInteger,
                                ftLargeint, ftFloat,     ftCurrency,   ftBCD,      ftBoolean,
                                ftDate,     ftTime,      ftDateTime,   ftMemo,     ftBlob};
    int n = 0;
    for (TFieldType k : kinds)
        ds.FieldDefs().Add("F" + std::to_string(n++), k, k == ftBCD ? 10 : 20);
    ds.CreateDataSet();
    const double numbers[] = {250.5, -0.1, 1e12, 45000.75, 0};
    for (double v : numbers) {
        ds.Append();
        for (int i = 0; i < n; ++i) {
            TField* f = ds.Fields()[i];
            if (v == 0 && i % 2 == 0) continue;  // nulls
            if (f->IsStringField()) f->SetAsString("t" + std::to_string(v));
            else if (f->DataType() == ftBoolean) f->SetAsBoolean(v > 0);
            else if (f->DataType() == ftSmallint || f->DataType() == ftInteger ||
                     f->DataType() == ftLargeint)
                f->SetAsInteger(static_cast<int32_t>(v / 1e9));
            else f->SetAsFloat(f->IsDateTimeField() && v > 1e6 ? 46000.25 : v);
        }
        ds.Post();
    }
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<std::string> stored, edited;
        auto read = [&](std::vector<std::string>& out) {
            for (int i = 0; i < n; ++i) {
                TField* f = ds.Fields()[i];
                std::string s = f->AsString() + "|" + (f->IsNull() ? "null" : "value");
                if (!f->IsStringField() && f->DataType() != ftBlob) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "|%a|%a", f->AsFloat(),
                                  static_cast<double>(f->AsDateTime()));
                    s += buf;
                }
                out.push_back(s);
            }
        };
        read(stored);
        ds.Edit();
        read(edited);
        ds.Cancel();
        EXPECT_EQ(stored, edited) << "record " << ds.RecNo();
    }
}

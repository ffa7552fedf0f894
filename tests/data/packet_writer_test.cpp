// A packet writer prepared once for a list of fields and kept from packet to
// packet writes each packet as a writer made for it alone does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/DBClient.h"
#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "rtl/DateTime.h"

namespace {

// A client dataset whose store and natural order the test can read, as its
// own packet writer reads them.
struct TOpenDataSet : TClientDataSet {
    TOpenDataSet() : TClientDataSet(nullptr) {}
    using TDataSet::NaturalOrder;
    using TDataSet::Store;
};

// The rows of one packet: a store and the rows to write, in their order.
struct TPacket {
    TRecordStore Store;
    std::vector<uint32_t> Rows;
};

struct TCase {
    std::string Name;
    TFieldDefs Defs;
    // Packets of the same fields, written one after another by one writer.
    std::vector<TPacket> Packets;
};

// The packet's text, or the error that writing it raised.
std::string Outcome(const std::function<std::string()>& Write) {
    try {
        return Write();
    } catch (const EDatabaseError& e) {
        return "error: " + e.Message();
    }
}

// Every kind of field, with the attributes and widths the packet writes.
TFieldDefs EveryType() {
    const struct {
        const char* Name;
        TFieldType Type;
        int Size;
        TFieldAttributes Attributes;
    } fields[] = {
        {"S", ftString, 10, faRequired},
        {"FC", ftFixedChar, 3, 0},
        {"WS", ftWideString, 30, 0},
        {"S0", ftString, 0, 0},  // no width: the platform's default
        {"I2", ftSmallint, 0, 0},
        {"I4", ftInteger, 0, faReadonly},
        {"I8", ftLargeint, 0, 0},
        {"W", ftWord, 0, faHiddenCol},
        {"AI", ftAutoInc, 0, 0},
        {"B", ftBoolean, 0, 0},
        {"F", ftFloat, 0, 0},
        {"C", ftCurrency, 0, 0},
        {"BCD", ftBCD, 12, 0},
        {"BCD0", ftBCD, 0, 0},
        {"D", ftDate, 0, 0},
        {"T", ftTime, 0, 0},
        {"DT", ftDateTime, 0, 0},
        {"M", ftMemo, 0, 0},
        {"WM", ftWideMemo, 0, 0},
        {"BL", ftBlob, 0, 0},
        {"G", ftGraphic, 0, 0},
    };
    TFieldDefs d;
    for (const auto& f : fields) d.Add(f.Name, f.Type, f.Size).SetAttributes(f.Attributes);
    d[d.IndexOf("BCD")].SetPrecision(3);
    return d;
}

// Every column of a row set from one value of its kind.
void FillRow(TRecordStore& s, uint32_t row, int k) {
    const std::string texts[] = {"Añoñí", std::string("a\r\nb\tc\x01\"<&>'"),
                                 std::string("ab\xC3z\xFF"), ""};
    const double floats[] = {0.1, -0.0, NAN, INFINITY, -INFINITY, 1e300};
    for (size_t c = 0; c < s.Columns.size(); ++c) {
        TStoreColumn& col = s.Columns[c];
        col.Nulls[row] = 0;
        switch (col.Kind) {
            case TColumnKind::Int:
                col.Ints[row] = (k % 2 ? -1 : 1) * (int64_t{1} << (k * 7 % 63));
                break;
            case TColumnKind::Float:
                col.Floats[row] = col.Type == ftDate || col.Type == ftTime || col.Type == ftDateTime
                                      ? EncodeDateTime(2026, 12, 31, 23, 59, 58, 987) - k * 1000.25
                                      : floats[k % 6];
                break;
            case TColumnKind::Str: col.SetStr(row, texts[(k + c) % 4]); break;
        }
    }
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    {
        // Every kind with values, a row of nulls and rows with some.
        TCase c{"every type, values and nulls", EveryType(), {}};
        for (int variant = 0; variant < 3; ++variant) {
            TPacket p;
            p.Store.Init(c.Defs);
            for (int k = 0; k < 5 + variant; ++k) {
                const uint32_t row = p.Store.AppendRow();
                if (k != 2) FillRow(p.Store, row, k + variant);
                if (k == 3)
                    for (size_t col = 0; col < p.Store.Columns.size(); col += 2)
                        p.Store.Columns[col].Nulls[row] = 1;
                p.Store.Order.push_back(row);
            }
            p.Rows = p.Store.Order;
            c.Packets.push_back(std::move(p));
        }
        cases.push_back(std::move(c));
    }
    {
        // A dataset's records after edits (texts shorter and longer than
        // before, values made null), deletions and inserts between others:
        // the store's rows are no longer the natural order.
        TCase c{"a dataset after edits, deletions and inserts", {}, {}};
        TOpenDataSet ds;
        ds.FieldDefs().Add("ID", ftInteger, 0, true);
        ds.FieldDefs().Add("NOM", ftString, 20);
        ds.FieldDefs().Add("IMP", ftCurrency);
        ds.FieldDefs().Add("FEC", ftDate);
        ds.CreateDataSet();
        for (int i = 1; i <= 6; ++i) {
            ds.Append();
            ds.FieldByName("ID")->SetAsInteger(i);
            ds.FieldByName("NOM")->SetAsString("nombre " + std::to_string(i));
            ds.FieldByName("IMP")->SetAsFloat(i * 1.25);
            ds.FieldByName("FEC")->SetAsDateTime(EncodeDate(2026, 1, i));
            ds.Post();
        }
        c.Defs.Assign(ds.FieldDefs());
        auto keep = [&] { c.Packets.push_back({*ds.Store(), ds.NaturalOrder()}); };
        keep();
        ds.First();
        ds.Edit();
        ds.FieldByName("NOM")->SetAsString("uno");
        ds.Post();
        ds.Next();
        ds.Edit();
        ds.FieldByName("NOM")->SetAsString("un nombre mucho más largo");
        ds.FieldByName("IMP")->Clear();
        ds.Post();
        ds.Next();
        ds.Delete();
        ds.Insert();
        ds.FieldByName("ID")->SetAsInteger(30);
        ds.Post();
        ds.Last();
        ds.Delete();
        keep();
        ds.First();
        while (!ds.Eof()) ds.Delete();
        keep();
        cases.push_back(std::move(c));
    }
    {
        // Rows given in an order of their own, one of them twice, and rows
        // left out of it (deleted).
        TCase c{"rows in a given order, deleted rows left out", {}, {}};
        c.Defs.Add("N", ftInteger);
        c.Defs.Add("T", ftString, 4);
        TPacket p;
        p.Store.Init(c.Defs);
        for (int k = 0; k < 6; ++k) {
            const uint32_t row = p.Store.AppendRow();
            p.Store.Set(row, 0, Variant(k));
            p.Store.Set(row, 1, Variant("t" + std::to_string(k)));
        }
        p.Store.Deleted[1] = p.Store.Deleted[4] = 1;
        p.Rows = {5, 0, 3, 3, 2};
        c.Packets.push_back(p);
        p.Rows = {};
        c.Packets.push_back(p);
        cases.push_back(std::move(c));
    }
    {
        // Names that are no attribute names, one that is what another's
        // alias would be, the same name twice and names to escape.
        TCase c{"names that need fieldname", {}, {}};
        const char* names[] = {"count(*)", "Mi Campo", "_Mi_Campo", "RowState", "1er", "Año",
                               "",         "a\"b<c",   "X",         "X",        "_"};
        for (const char* n : names) c.Defs.Add(n, ftInteger);
        TPacket p;
        p.Store.Init(c.Defs);
        for (int k = 0; k < 2; ++k) {
            const uint32_t row = p.Store.AppendRow();
            for (size_t i = 0; i < std::size(names); ++i)
                if ((i + k) % 3) p.Store.Set(row, static_cast<int>(i), Variant(int(i * 10 + k)));
            p.Rows.push_back(row);
        }
        c.Packets.push_back(std::move(p));
        cases.push_back(std::move(c));
    }
    {
        TCase c{"no rows", EveryType(), {}};
        TPacket p;
        p.Store.Init(c.Defs);
        c.Packets.push_back(std::move(p));
        cases.push_back(std::move(c));
    }
    {
        TCase c{"no fields", {}, {}};
        TPacket p;
        p.Store.Init(c.Defs);
        p.Rows = {p.Store.AppendRow(), p.Store.AppendRow()};
        c.Packets.push_back(std::move(p));
        cases.push_back(std::move(c));
    }
    {
        // A date that no packet can hold fails the packet, kept writer or not;
        // so does a store without the writer's columns.
        TCase c{"values and stores a packet cannot take", {}, {}};
        c.Defs.Add("N", ftInteger);
        c.Defs.Add("DT", ftDateTime);
        TPacket p;
        p.Store.Init(c.Defs);
        const uint32_t row = p.Store.AppendRow();
        p.Store.Columns[1].Nulls[row] = 0;
        p.Store.Columns[1].Floats[row] = 1e300;
        p.Rows = {row};
        c.Packets.push_back(p);
        TFieldDefs one;
        one.Add("N", ftInteger);
        p.Store.Init(one);
        p.Rows = {p.Store.AppendRow()};
        c.Packets.push_back(std::move(p));
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(DataPacketWriter, AKeptWriterWritesWhatWriteDataPacketWrites) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TDataPacketWriter kept(c.Defs);
        // Each packet twice, the kept writer going from one to the next.
        for (int round = 0; round < 2; ++round) {
            for (size_t k = 0; k < c.Packets.size(); ++k) {
                SCOPED_TRACE("packet " + std::to_string(k) + ", round " + std::to_string(round));
                const TPacket& p = c.Packets[k];
                const std::string alone =
                    Outcome([&] { return WriteDataPacket(c.Defs, p.Store, p.Rows); });
                EXPECT_EQ(Outcome([&] { return kept.Write(p.Store, p.Rows); }), alone);
                EXPECT_EQ(alone.rfind("error: ", 0) == 0,
                          c.Name == "values and stores a packet cannot take")
                    << alone;
            }
        }
    }
}

// Floats take their shortest form that reads back to the same double, in
// plain digits unless the exponent form is shorter: whole numbers (codes,
// counts) too.
TEST(DataPacketWriter, FloatsTakeTheirShortestForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1234, "1234"},
        {-7, "-7"},
        {0, "0"},
        {-0.0, "-0"},
        {100, "100"},
        {100000, "1e+05"},
        {1000000, "1e+06"},
        {1200000, "1200000"},
        {12000000, "1.2e+07"},
        {1000001, "1000001"},
        {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
    };
    TFieldDefs defs;
    defs.Add("F", ftFloat);
    TRecordStore store;
    store.Init(defs);
    std::vector<uint32_t> rows;
    for (const auto& c : cases) {
        const uint32_t row = store.AppendRow();
        store.Columns[0].Nulls[row] = 0;
        store.Columns[0].Floats[row] = c.value;
        rows.push_back(row);
    }
    const std::string xml = TDataPacketWriter(defs).Write(store, rows);
    std::string expected;
    for (const auto& c : cases) expected += std::string("<ROW F=\"") + c.text + "\"/>";
    EXPECT_NE(xml.find("<ROWDATA>" + expected + "</ROWDATA>"), std::string::npos) << xml;
}

}  // namespace

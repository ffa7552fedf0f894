// Dataset helpers of the framework.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DBClient.h"
#include "framework/uTmqHelpers.Data.h"

namespace {

// Records (N, NAME, TIPO) numbered 1 .. count, NAME "n<N>", TIPO "ERROR".
void Fill(TClientDataSet& ds, int count, bool requiredName = false) {
    ds.FieldDefs().Add("N", ftInteger);
    ds.FieldDefs().Add("NAME", ftString, 20, requiredName);
    ds.FieldDefs().Add("TIPO", ftString, 25);
    ds.CreateDataSet();
    for (int i = 1; i <= count; ++i) {
        ds.Append();
        ds.FieldByName("N")->SetAsInteger(i);
        ds.FieldByName("NAME")->SetAsString("n" + std::to_string(i));
        ds.FieldByName("TIPO")->SetAsString("ERROR");
        ds.Post();
    }
    ds.First();
}

std::vector<int> Ns(TDataSet& ds) {
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("N")->AsInteger());
    return out;
}

TEST(XMLDataRango, PacketOfTheRangeWithTheFieldDefinitions) {
    TClientDataSet ds(nullptr);
    Fill(ds, 5);
    ds.SetRecNo(3);
    TClientDataSet back(nullptr);
    const struct {
        int from, to;
        std::vector<int> ns;
    } cases[] = {
        {2, 4, {2, 3, 4}}, {1, 5, {1, 2, 3, 4, 5}}, {4, 99, {4, 5}}, {4, 2, {}}, {0, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        std::string xml = XMLDataRango(ds, c.from, c.to);
        back.SetXMLData(xml);
        EXPECT_TRUE(back.FieldDefs().Equals(ds.FieldDefs()));
        EXPECT_EQ(Ns(back), c.ns);
        EXPECT_EQ(ds.RecNo(), 3);  // back where it stood
        EXPECT_FALSE(ds.ControlsDisabled());
    }
    // The temporary dataset is gone from the owner afterwards.
    EXPECT_EQ(ds.ComponentCount(), 0);
    back.First();
    back.SetXMLData(XMLDataRango(ds, 2, 2));
    EXPECT_EQ(back.FieldByName("NAME")->AsString(), "n2");

    TClientDataSet closed(nullptr);
    EXPECT_EQ(XMLDataRango(closed, 1, 10), "");
}

TEST(XMLDataRango, CopiesByNameWhenTheFieldsAreLaidOutDifferently) {
    // Persistent fields in another order than the packet's columns.
    TClientDataSet src(nullptr);
    Fill(src, 2);
    std::string xml = src.XMLData();
    TClientDataSet ds(nullptr);
    ds.CreateField("TIPO", ftString, 25);
    ds.CreateField("N", ftInteger);
    ds.SetXMLData(xml);
    TClientDataSet back(nullptr);
    back.SetXMLData(XMLDataRango(ds, 1, 2));
    back.First();
    EXPECT_EQ(back.FieldByName("N")->AsInteger(), 1);
    EXPECT_EQ(back.FieldByName("TIPO")->AsString(), "ERROR");
    EXPECT_TRUE(back.FieldByName("NAME")->IsNull());  // the source shows no such field
}

TEST(ValoresCampos, ValuesOfTheNamedFields) {
    TClientDataSet ds(nullptr);
    Fill(ds, 4);
    Variant v;
    // The nesting of the record-range split.
    TDataSet& r = ValoresCampos(IrARegistro(IrAlPrimero(ds), 3), "N;NAME", v);
    EXPECT_EQ(&r, &ds);
    ASSERT_EQ(v.ArrayCount(), 2);
    EXPECT_EQ(v[0].AsInteger(), 3);
    EXPECT_EQ(v[1].AsString(), "n3");
    ValoresCampos(IrAlSiguiente(ds), "", v);
    ASSERT_EQ(v.ArrayCount(), 3);
    EXPECT_EQ(v[0].AsInteger(), 4);
    EXPECT_EQ(v[2].AsString(), "ERROR");
    ValoresCampos(ds, "N; NAME;NOPE", v);  // names are not trimmed
    ASSERT_EQ(v.ArrayCount(), 3);
    EXPECT_EQ(v[0].AsInteger(), 4);
    EXPECT_TRUE(v[1].IsNull());
    EXPECT_TRUE(v[2].IsNull());

    ds.EmptyDataSet();
    ValoresCampos(ds, "N", v);
    EXPECT_TRUE(v.IsArray());
    EXPECT_EQ(v.ArrayCount(), 0);
    ds.Close();
    v = Variant(1);
    ValoresCampos(ds, "N", v);
    EXPECT_EQ(v.ArrayCount(), 0);
}

TEST(CopiarCampos, CopiesIntoTheTargetsCurrentRecordWithoutPosting) {
    TClientDataSet src(nullptr);
    Fill(src, 2);
    src.Last();
    TClientDataSet dst(nullptr);
    dst.FieldDefs().Add("NAME", ftString, 20);
    dst.FieldDefs().Add("N", ftInteger);
    dst.FieldDefs().Add("OTRO", ftString, 5);
    dst.FieldDefs().Add("TIPO", ftString, 25);
    dst.CreateDataSet();

    CopiarCampos(dst, src, {" tipo "});  // excluded names are trimmed and compared without case
    EXPECT_EQ(dst.State(), dsInsert);    // an empty target gets a new record
    EXPECT_EQ(dst.FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(dst.FieldByName("NAME")->AsString(), "n2");
    EXPECT_TRUE(dst.FieldByName("OTRO")->IsNull());
    EXPECT_TRUE(dst.FieldByName("TIPO")->IsNull());
    dst.Post();

    src.First();
    CopiarCampos(dst, src, {});
    EXPECT_EQ(dst.State(), dsEdit);  // a target with records is edited
    EXPECT_EQ(dst.FieldByName("N")->AsInteger(), 1);
    dst.Cancel();
    EXPECT_EQ(dst.FieldByName("N")->AsInteger(), 2);

    src.EmptyDataSet();
    CopiarCampos(dst, src, {});
    EXPECT_EQ(dst.State(), dsBrowse);
}

TEST(CopiarRegistros, AppendsEveryRecordAndRestoresBothDatasets) {
    TClientDataSet src(nullptr);
    Fill(src, 3);
    src.SetRecNo(2);
    TClientDataSet dst(nullptr);
    Fill(dst, 1);
    dst.Append();  // a pending insert is cancelled first
    dst.FieldByName("N")->SetAsInteger(99);

    CopiarRegistros(dst, src, {"NAME"});
    EXPECT_EQ(dst.RecNo(), 1);
    EXPECT_EQ(src.RecNo(), 2);
    EXPECT_FALSE(src.ControlsDisabled());
    EXPECT_FALSE(dst.ControlsDisabled());
    EXPECT_EQ(Ns(dst), (std::vector<int>{1, 1, 2, 3}));
    dst.Last();
    EXPECT_TRUE(dst.FieldByName("NAME")->IsNull());

    // The overload without exclusions; an error list's own packet doubles it.
    TClientDataSet twin(nullptr);
    twin.SetXMLData(dst.XMLData());
    CopiarRegistros(dst, twin);
    EXPECT_EQ(dst.RecordCount(), 8);

    TClientDataSet empty(nullptr);
    Fill(empty, 0);
    CopiarRegistros(dst, empty);
    EXPECT_EQ(dst.RecordCount(), 8);
}

TEST(CopiarRegistros, PassesAFailureOnAfterRestoring) {
    TClientDataSet src(nullptr);
    src.FieldDefs().Add("N", ftInteger);
    src.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        src.Append();
        src.FieldByName("N")->SetAsInteger(i);
        src.Post();
    }
    src.SetRecNo(3);
    TClientDataSet dst(nullptr);
    Fill(dst, 0, /*requiredName=*/true);
    EXPECT_THROW(CopiarRegistros(dst, src), EDatabaseError);
    EXPECT_EQ(src.RecNo(), 3);
    EXPECT_FALSE(src.ControlsDisabled());
    EXPECT_FALSE(dst.ControlsDisabled());
}

TEST(CamposInexistentes, NamesWithoutAField) {
    TClientDataSet ds(nullptr);
    Fill(ds, 2);
    EXPECT_EQ(CamposInexistentes(ds, "N;B;TIPO;C"), "B;C");
    EXPECT_EQ(CamposInexistentes(ds, "name"), "");
    EXPECT_EQ(CamposInexistentes(ds, ""), "");
    ds.EmptyDataSet();
    EXPECT_EQ(CamposInexistentes(ds, "A;B"), "");
}

TEST(IrARegistro, MovesOnlyToAnotherValidNumber) {
    TClientDataSet ds(nullptr);
    Fill(ds, 5);
    ds.SetRecNo(3);
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet*) { ++scrolls; };
    for (int n : {0, -2, 3}) {
        IrARegistro(ds, n);
        EXPECT_EQ(ds.RecNo(), 3);
    }
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(IrARegistro(ds, 5).RecNo(), 5);
    EXPECT_EQ(IrARegistro(ds, 1).RecNo(), 1);
    EXPECT_FALSE(ds.ControlsDisabled());
    // At the last record the next move stays there and marks the end.
    IrAlSiguiente(IrARegistro(ds, 5));
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Close();
    EXPECT_THROW(IrARegistro(ds, 2), EDatabaseError);
    EXPECT_FALSE(ds.ControlsDisabled());
}

}  // namespace

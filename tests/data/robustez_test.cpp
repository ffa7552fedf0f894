// Bad input to datasets: malformed packets and filter expressions must raise
// a database error and leave the dataset as it was, never crash.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "data/DBClient.h"
#include "rtl/Exceptions.h"

namespace {

const std::string kPaquete =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"COD\" fieldtype=\"i4\" required=\"true\"/>"
    "<FIELD attrname=\"NOM\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"FEC\" fieldtype=\"dateTime\"/>"
    "<FIELD attrname=\"DIA\" fieldtype=\"date\"/>"
    "<FIELD attrname=\"HOR\" fieldtype=\"time\"/>"
    "<FIELD attrname=\"ACT\" fieldtype=\"boolean\"/>"
    "<FIELD attrname=\"VAL\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "<FIELD attrname=\"DEC\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"
    "<FIELD attrname=\"UNI\" fieldtype=\"string.uni\" WIDTH=\"16\"/>"
    "<FIELD attrname=\"TXT\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
    "<FIELD attrname=\"PAL\" fieldtype=\"ui2\"/>"
    "<FIELD attrname=\"GRA\" fieldtype=\"i8\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW COD=\"7\" NOM=\"a&amp;b\" FEC=\"20240105T13:04:05060\" DIA=\"20240229\" "
    "HOR=\"07:08:09010\""
    " ACT=\"TRUE\" VAL=\"12.5\" DEC=\"3.25\" UNI=\"Jos&#233;\" TXT=\"l&#13;&#10;&#1;\" "
    "PAL=\"65535\""
    " GRA=\"-9007199254740993\"/>"
    "<ROW RowState=\"8\" NOM=\"z\"/><ROW RowState=\"2\" COD=\"9\"/><ROW COD=\"8\" ACT=\"FALSE\"/>"
    "</ROWDATA></DATAPACKET>";

const std::string kAnterior =
    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"X\" "
    "fieldtype=\"i4\"/></FIELDS>"
    "</METADATA><ROWDATA><ROW X=\"1\"/><ROW X=\"2\"/></ROWDATA></DATAPACKET>";

// Loads Xml into a dataset that holds kAnterior: either it loads and reads
// back the same after a round trip, or it raises a database error and the
// dataset keeps its previous records.
void CargarOConservar(const std::string& Xml) {
    TClientDataSet ds(nullptr);
    ds.SetXMLData(kAnterior);
    const std::string antes = ds.XMLData();
    try {
        ds.SetXMLData(Xml);
    } catch (const EDatabaseError&) {
        ASSERT_TRUE(ds.Active());
        ASSERT_EQ(ds.XMLData(), antes) << Xml;
        return;
    }
    const std::string una = ds.XMLData();
    TClientDataSet copia(nullptr);
    ASSERT_NO_THROW(copia.SetXMLData(una)) << Xml;
    ASSERT_EQ(copia.XMLData(), una) << Xml;
    for (ds.First(); !ds.Eof(); ds.Next())
        for (const auto& f : ds.Fields()) ASSERT_NO_THROW((void)f->AsString()) << Xml;
}

TEST(PaqueteMalformado, SecondMetadataIsRefused) {
    // A second field list after rows were read would give columns that the
    // store does not have.
    const std::string xml =
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"1\"/></ROWDATA>"
        "<METADATA><FIELDS><FIELD attrname=\"B\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW B=\"2\"/></ROWDATA></DATAPACKET>";
    TClientDataSet ds(nullptr);
    ds.SetXMLData(kAnterior);
    try {
        ds.SetXMLData(xml);
        FAIL() << "loaded";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Invalid data packet: more than one METADATA");
    }
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("X")->AsInteger(), 1);
}

TEST(PaqueteMalformado, DecimalOutsideTheCurrencyRangeIsRefused) {
    // Decimal fields are read as currencies; a value that cannot be one is
    // refused when the packet loads, not on every later read of the field.
    struct Caso {
        const char* Valor;
        bool Carga;
    };
    const Caso casos[] = {{"3.25", true},   {"-922337203685477", true},
                          {"3.E25", false}, {"-1e300", false},
                          {"NAN", false},   {"INF", false}};
    for (const Caso& c : casos) {
        const std::string xml =
            std::string(
                "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"fixed\" "
                "DECIMALS=\"2\" WIDTH=\"20\"/></FIELDS></METADATA><ROWDATA><ROW D=\"") +
            c.Valor + "\"/></ROWDATA></DATAPACKET>";
        TClientDataSet ds(nullptr);
        if (c.Carga) {
            ds.SetXMLData(xml);
            EXPECT_NO_THROW((void)ds.FieldByName("D")->AsString()) << c.Valor;
        } else {
            try {
                ds.SetXMLData(xml);
                ADD_FAILURE() << c.Valor << " loaded";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), std::string("Invalid data packet: '") + c.Valor +
                                           "' is not a valid value for field 'D'");
            }
        }
    }
}

TEST(PaqueteMalformado, SeededMutationsLoadOrKeepThePreviousContent) {
    std::mt19937 azar(20240105);
    const std::string piezas[] = {"<",
                                  ">",
                                  "/>",
                                  "\"",
                                  "&#1;",
                                  "&#xF701;",
                                  "<ROW ",
                                  "<FIELD ",
                                  "</ROWDATA>",
                                  "<METADATA>",
                                  "T",
                                  "\xC3",
                                  "\xFF",
                                  "9999999999",
                                  "-",
                                  ".",
                                  "e400",
                                  " RowState=\"8\"",
                                  " RowState=\"2\""};
    for (int i = 0; i < 2000; ++i) {
        std::string xml = kPaquete;
        const int cambios = 1 + static_cast<int>(azar() % 4);
        for (int k = 0; k < cambios && !xml.empty(); ++k) {
            const size_t pos = azar() % xml.size();
            switch (azar() % 4) {
                case 0: xml[pos] = static_cast<char>(azar() % 256); break;
                case 1: xml.erase(pos, 1 + azar() % 12); break;
                case 2: xml.insert(pos, piezas[azar() % std::size(piezas)]); break;
                default: {
                    const size_t desde = azar() % xml.size();
                    xml.insert(pos, xml.substr(desde, 1 + azar() % 40));
                }
            }
        }
        CargarOConservar(xml);
        if (HasFatalFailure()) return;
    }
}

// Elements nested as deep as a packet's length allows, in each place of the
// packet: the reader walks them without a stack of its own, so each packet
// loads or is refused, and the process survives.
TEST(PaqueteMalformado, DeepNestingLoadsOrIsRefusedWithoutCrashing) {
    constexpr int kNiveles = 300000;
    std::string abre, cierra;
    for (int i = 0; i < kNiveles; ++i) abre += "<x>";
    for (int i = 0; i < kNiveles; ++i) cierra += "</x>";
    const std::string campo = "<FIELD attrname=\"A\" fieldtype=\"i4\">";
    std::string secciones;
    for (int i = 0; i < kNiveles; ++i) secciones += "<![";
    for (int i = 0; i < kNiveles; ++i) secciones += "]]>";
    const struct {
        const char* Donde;
        std::string Xml;
        const char* Error;  // nullptr: loads
    } casos[] = {
        {"inside a field",
         "<DATAPACKET><METADATA><FIELDS>" + campo + abre + cierra +
             "</FIELD></FIELDS></METADATA><ROWDATA><ROW A=\"3\"/></ROWDATA></DATAPACKET>",
         nullptr},
        {"a field list at the bottom of a field",
         "<DATAPACKET><METADATA><FIELDS>" + campo + abre + "<FIELDS/>" + cierra +
             "</FIELD></FIELDS></METADATA></DATAPACKET>",
         "Invalid data packet: nested datasets are not supported"},
        {"inside a row",
         "<DATAPACKET><METADATA><FIELDS>" + campo +
             "</FIELD></FIELDS></METADATA><ROWDATA>"
             "<ROW A=\"3\">" +
             abre + cierra + "</ROW></ROWDATA></DATAPACKET>",
         nullptr},
        {"never closed", "<DATAPACKET><METADATA><FIELDS>" + campo + abre,
         "Invalid XML data packet"},
        {"as the document", abre + cierra, "not a DATAPACKET"},
        {"sections of a document type",
         "<!DOCTYPE d [" + secciones + "]><DATAPACKET><METADATA><FIELDS>" + campo +
             "</FIELD></FIELDS></METADATA><ROWDATA><ROW A=\"3\"/></ROWDATA></DATAPACKET>",
         nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Donde);
        TClientDataSet ds(nullptr);
        if (!c.Error) {
            ds.SetXMLData(c.Xml);
            ASSERT_EQ(ds.RecordCount(), 1);
            EXPECT_EQ(ds.FieldByName("A")->AsInteger(), 3);
            continue;
        }
        ds.SetXMLData(kAnterior);
        try {
            ds.SetXMLData(c.Xml);
            ADD_FAILURE() << "loaded";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
        EXPECT_EQ(ds.RecordCount(), 2);
    }
}

// Field names are the same whatever their case (a dataset finds its fields
// so): two names that differ only in case are one field defined twice, and
// the packet is refused as it loads, whether the names are attribute names or
// come under aliases. So every packet that loads writes one that loads again.
TEST(PaqueteMalformado, FieldNamesDifferingOnlyInCaseAreDefinedTwice) {
    const struct {
        const char* Campos;
        const char* Error;
    } casos[] = {
        {"<FIELD attrname=\"n%\" fieldtype=\"i4\"/><FIELD attrname=\"N%\" fieldtype=\"i4\"/>",
         "Invalid data packet: field 'N%' is defined twice"},
        {"<FIELD attrname=\"Cod\" fieldtype=\"i4\"/><FIELD attrname=\"COD\" fieldtype=\"string\"/>",
         "Invalid data packet: field 'COD' is defined twice"},
        {"<FIELD attrname=\"_n_\" fieldname=\"n%\" fieldtype=\"i4\"/>"
         "<FIELD attrname=\"_N_\" fieldname=\"N%\" fieldtype=\"i4\"/>",
         "Invalid data packet: field 'N%' is defined twice"},
        // Only letters of the ASCII range have a case of their own in names.
        {"<FIELD attrname=\"ñ\" fieldtype=\"i4\"/><FIELD attrname=\"_x\" fieldname=\"Ñ\" "
         "fieldtype=\"i4\"/>",
         nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Campos);
        const std::string xml = std::string("<DATAPACKET><METADATA><FIELDS>") + c.Campos +
                                "</FIELDS></METADATA><ROWDATA><ROW/></ROWDATA></DATAPACKET>";
        CargarOConservar(xml);
        if (!c.Error) continue;
        TClientDataSet ds(nullptr);
        try {
            ds.SetXMLData(xml);
            ADD_FAILURE() << "loaded";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
}

TEST(PaqueteMalformado, InvalidBytesInAWideTextDoNotSpoilThePacket) {
    // Bytes F5 to FF lead no UTF-8 sequence; written as they were, they made
    // the reader take the whole packet for ANSI text and garble every other
    // accented letter in it.
    const std::string casos[] = {"a\xF5\xBB\xB9", "\xF8\x88\x80\x80\x80", "\xFF\xBF\xBF",
                                 "\xC0\xAF"};
    for (const std::string& malo : casos) {
        TClientDataSet ds(nullptr);
        ds.FieldDefs().Add("W", ftWideString, 40);
        ds.FieldDefs().Add("N", ftWideString, 40);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName("W")->SetAsString(malo);
        ds.FieldByName("N")->SetAsString("Nuñez");
        ds.Post();
        TClientDataSet copia(nullptr);
        copia.SetXMLData(ds.XMLData());
        EXPECT_EQ(copia.FieldByName("N")->AsString(), "Nuñez");
        const std::string w = copia.FieldByName("W")->AsString();
        EXPECT_EQ(w.find_first_not_of("a?"), std::string::npos) << w;
        EXPECT_EQ(copia.XMLData(), ds.XMLData());
    }
}

TEST(FechaInvalida, DateFieldsTakeTheRunTimesDatesOnly) {
    // Dates outside years 1 to 9999 were stored and then written as texts no
    // reader takes back, or converted with undefined results.
    struct Caso {
        TFieldType Tipo;
        double Valor;
        const char* Error;  // nullptr: accepted
    };
    const Caso casos[] = {
        {ftDate, -693593.5, nullptr},  // 1 January 0001, noon
        {ftDateTime, 2958465.999, nullptr},
        {ftDateTime, 2958466.0, "2958466 is not a valid value for field 'D'"},
        {ftDate, -693594.0, "-693594 is not a valid value for field 'D'"},
        {ftDateTime, 1e300, "1E300 is not a valid value for field 'D'"},
        {ftDate, NAN, "NAN is not a valid value for field 'D'"},
        {ftTime, INFINITY, "INF is not a valid value for field 'D'"},
        {ftTime, 1e15, nullptr},  // only the time of day is kept
        // The last half millisecond of 9999 is shown as year 10000.
        {ftDateTime, 2958465.9999999954, "2958466 is not a valid value for field 'D'"},
        {ftDate, 2958465.9999999954, "2958466 is not a valid value for field 'D'"},
        {ftTime, 2958465.9999999954, nullptr},
        {ftDateTime, -693593.9999999954, nullptr},  // 2 January 0001, midnight
    };
    for (const Caso& c : casos) {
        TClientDataSet ds(nullptr);
        ds.FieldDefs().Add("D", c.Tipo);
        ds.CreateDataSet();
        ds.Append();
        try {
            ds.FieldByName("D")->SetAsDateTime(c.Valor);
            ds.Post();
            EXPECT_EQ(c.Error, nullptr) << c.Valor;
            TClientDataSet copia(nullptr);
            copia.SetXMLData(ds.XMLData());
            EXPECT_EQ(copia.XMLData(), ds.XMLData());
        } catch (const EDatabaseError& e) {
            ASSERT_NE(c.Error, nullptr) << e.Message();
            EXPECT_EQ(e.Message(), c.Error);
            ds.Cancel();
        }
    }
    // Year 0000 is no date either, in a packet.
    TClientDataSet ds(nullptr);
    EXPECT_THROW(
        ds.SetXMLData("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"date\"/>"
                      "</FIELDS></METADATA><ROWDATA><ROW D=\"00000101\"/></ROWDATA></DATAPACKET>"),
        EDatabaseError);
}

struct FiltroTest : ::testing::Test {
    TClientDataSet ds{nullptr};
    void SetUp() override { ds.SetXMLData(kPaquete); }
};

TEST_F(FiltroTest, DeepNestingIsRefusedWithAnError) {
    const std::string casos[] = {std::string(100000, '(') + "COD = 7" + std::string(100000, ')'),
                                 [] {
                                     std::string s;
                                     for (int i = 0; i < 100000; ++i) s += "NOT ";
                                     return s + "COD = 7";
                                 }()};
    for (const std::string& f : casos) {
        ds.SetFilter(f);
        try {
            ds.SetFiltered(true);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Filter expression nested too deeply");
        }
        EXPECT_FALSE(ds.Filtered());
        EXPECT_EQ(ds.RecordCount(), 2);
    }
    // Nesting that people write still works.
    ds.SetFilter("((NOT (NOT (COD = 7)))) AND (NOT COD = 8)");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(FiltroTest, LongChainsOfOneOperatorEvaluateInOrder) {
    // A long OR chain neither runs the stack out when it is evaluated or
    // freed, nor loses an operand.
    std::string f;
    for (int i = 0; i < 100000; ++i) f += "COD = " + std::to_string(100 + i) + " OR ";
    f += "COD = 8";
    ds.SetFilter(f);
    ds.SetFiltered(true);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("COD")->AsInteger(), 8);

    std::string g = "COD = 7";
    for (int i = 0; i < 50000; ++i) g += " AND NOM = 'z'";
    ds.SetFilter(g);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("NOM")->AsString(), "z");
    ds.SetFilter(g + " AND COD = 8");
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(FiltroTest, SeededMutationsParseOrRaise) {
    // Each mutated expression is accepted or refused with an error of the
    // platform's kind; the dataset stays usable either way.
    std::mt19937 azar(7);
    const std::string base =
        "COD = 7 AND (NOM <> 'a*' OR NOT VAL >= -1.5e3) AND FEC > '1/2/2024' "
        "AND DIA IS NOT NULL OR [NOM] = NULL AND \"ACT\" = TRUE";
    const std::string piezas[] = {"(",     ")",    "'",    "[", "\"",  " AND ", " OR ",
                                  " NOT ", " IS ", "NULL", "<", ">=",  "!",     "=",
                                  "1e999", "-",    ".",    "*", "ZZZ", "\xC3"};
    for (int i = 0; i < 2000; ++i) {
        std::string f = base;
        const int cambios = 1 + static_cast<int>(azar() % 3);
        for (int k = 0; k < cambios && !f.empty(); ++k) {
            const size_t pos = azar() % f.size();
            if (azar() % 2) f.erase(pos, 1 + azar() % 6);
            else f.insert(pos, piezas[azar() % std::size(piezas)]);
        }
        ds.SetFiltered(false);
        ds.SetFilter(f);
        try {
            ds.SetFiltered(true);
            for (ds.First(); !ds.Eof(); ds.Next()) (void)ds.FieldByName("COD")->AsString();
        } catch (const Exception&) {
            EXPECT_FALSE(ds.Filtered()) << f;
        }
        ASSERT_TRUE(ds.Active()) << f;
    }
}

TEST_F(FiltroTest, LocateWithKeysThatDoNotFitRaisesOrMisses) {
    struct Caso {
        const char* Campos;
        Variant Valores;
    };
    const Caso casos[] = {
        {"COD;NOM", Variant(7)},                        // one value for two fields
        {"COD;NOM", Variant::ArrayOf({Variant(7)})},    // too few values
        {"COD;NOM;FEC", Variant::CreateArray(-3, -2)},  // bounds below zero
        {"COD", Variant::ArrayOf({Variant(1e300)})},    // a float no integer holds
        {"VAL", Variant("no es un número")},
        {"NO_EXISTE", Variant(1)},
        {";;", Variant(1)},
    };
    for (const Caso& c : casos) {
        ds.First();
        try {
            EXPECT_FALSE(ds.Locate(c.Campos, c.Valores, 0)) << c.Campos;
        } catch (const Exception&) {}
        EXPECT_EQ(ds.FieldByName("COD")->AsInteger(), 7) << c.Campos;
    }
}

}  // namespace

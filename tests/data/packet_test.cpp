// XML data packets: round trips, packets written by hand in the platform's
// layout, and malformed packets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/DBClient.h"
#include "data/DataPacket.h"
#include "data/RecordStore.h"
#include "rtl/DateTime.h"
#include "rtl/Files.h"
#include "rtl/Text.h"
#include "support/TempHome.h"

namespace {

// Runs f and passes only when it throws an EDatabaseError whose message contains the fragment.
// Another exception type is not caught here, so it leaves the helper and fails the whole test.
// Both checks are non-fatal: a caller's loop goes on to its next case after a miss. The fragment
// is searched as a plain substring, so a short one can match more messages than intended.
void ExpectDatabaseError(const std::function<void()>& f, const std::string& fragment) {
    try {
        f();
        // Reached only when f returned normally.
        ADD_FAILURE() << "no EDatabaseError, expected one containing: " << fragment;
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(fragment), std::string::npos) << e.Message();
    }
}

// An open, empty dataset with one column for each of fifteen field types, shared by the round-trip
// test and the file test. Both look the columns up by name. Only S is required, so a test may post
// a record that sets nothing but S.
struct AllTypes {
    TClientDataSet ds{nullptr};
    AllTypes() {
        auto& d = ds.FieldDefs();
        d.Add("S", ftString, 10, true);
        d.Add("FC", ftFixedChar, 3);
        d.Add("WS", ftWideString, 30);
        d.Add("I2", ftSmallint);
        d.Add("I4", ftInteger);
        d.Add("I8", ftLargeint);
        d.Add("W", ftWord);
        d.Add("F", ftFloat);
        d.Add("C", ftCurrency);
        d.Add("B", ftBoolean);
        d.Add("D", ftDate);
        d.Add("T", ftTime);
        d.Add("DT", ftDateTime);
        d.Add("M", ftMemo);
        d.Add("WM", ftWideMemo);
        // The definitions must all be added before this call, because it builds the fields from
        // them and opens the dataset.
        ds.CreateDataSet();
    }
};

TEST(DataPacket, RoundTripKeepsDefinitionsValuesAndNulls) {
    AllTypes a;
    TClientDataSet& ds = a.ds;
    const std::string longText(4000, 'x');
    const TDateTime when = EncodeDateTime(2026, 12, 31, 23, 59, 58, 987);
    // CR, LF and tab written raw inside an XML attribute come back as blanks under XML's attribute
    // normalization, and the quote, '<' and '&' would break the markup. The value therefore
    // returns unchanged only if the writer escapes each of them and the reader undoes it.
    const std::string controls = std::string("a\r\nb\tc") + '\x01' + "\"<&>'";

    ds.Append();
    ds.FieldByName("S")->SetAsString("Añoñí");
    ds.FieldByName("FC")->SetAsString("N");
    ds.FieldByName("WS")->SetAsString("Ĳsselmeer ł €");
    // The integer columns get values at the edge of their ranges: the lowest 16-bit integer here,
    // the highest 32-bit integer next, and 65535 in the word column, which would read as -1 if it
    // were taken as signed 16-bit.
    ds.FieldByName("I2")->SetAsInteger(-32768);
    ds.FieldByName("I4")->SetAsInteger(2147483647);
    // The magnitude is 2^53 + 1, the first whole number a double cannot hold. Passing through a
    // double on the way would turn the final 3 into a 2.
    ds.FieldByName("I8")->SetAsLargeInt(-9007199254740993LL);
    ds.FieldByName("W")->SetAsInteger(65535);
    ds.FieldByName("F")->SetAsFloat(-1234.5678901234567);
    // In ten-thousandths 1e15 would be 1e19, past the roughly 9.22e18 a signed 64-bit integer
    // holds, so the value survives only while it is not kept in that scaled form.
    ds.FieldByName("C")->SetAsFloat(1e15);
    ds.FieldByName("B")->SetAsBoolean(true);
    // 30 December 1899 is day zero, so this date is stored as 0.0. It has to come back as a value.
    ds.FieldByName("D")->SetAsDateTime(EncodeDate(1899, 12, 30));
    ds.FieldByName("T")->SetAsDateTime(EncodeTime(7, 8, 9, 10));
    ds.FieldByName("DT")->SetAsDateTime(when);
    ds.FieldByName("M")->SetAsString(longText);
    ds.FieldByName("WM")->SetAsString(controls);
    ds.Post();
    ds.Append();  // every value null except the required one; empty texts stay empty
    ds.FieldByName("S")->SetAsString("");
    ds.FieldByName("WS")->SetAsString("");
    ds.FieldByName("D")->SetAsDateTime(EncodeDate(1600, 2, 29));
    // The date is day -1 and six hours are 0.25 of a day, and the fraction is taken away from
    // zero: -1 - 0.25 = -1.25, not -0.75.
    ds.FieldByName("DT")->SetAsDateTime(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
    ds.Post();

    TClientDataSet back(nullptr);
    // The target has no definitions of its own. Loading the packet gives it the fields, opens it
    // and fills it in one step.
    back.SetXMLData(ds.XMLData());
    // Fatal on a difference, because every check below looks up these fields by name.
    ASSERT_TRUE(back.FieldDefs().Equals(ds.FieldDefs()));
    EXPECT_TRUE(back.FieldDefs()[0].Required());
    EXPECT_FALSE(back.FieldDefs()[1].Required());
    // The packet's WIDTH for this type is twice the size, as the layout test shows with size 4 and
    // WIDTH 8. The reader has to halve it, or 30 would come back as 60.
    EXPECT_EQ(back.FieldDefs().Find("WS")->Size(), 30);
    ASSERT_EQ(back.RecordCount(), 2);

    back.First();
    EXPECT_EQ(back.FieldByName("S")->AsString(), "Añoñí");
    EXPECT_EQ(back.FieldByName("FC")->AsString(), "N");
    EXPECT_EQ(back.FieldByName("WS")->AsString(), "Ĳsselmeer ł €");
    EXPECT_EQ(back.FieldByName("I2")->AsInteger(), -32768);
    EXPECT_EQ(back.FieldByName("I4")->AsInteger(), 2147483647);
    EXPECT_EQ(back.FieldByName("I8")->AsLargeInt(), -9007199254740993LL);
    EXPECT_EQ(back.FieldByName("W")->AsInteger(), 65535);
    // Compared exactly, with no tolerance: the packet has to write enough digits for the same
    // double to be read back, which can take up to 17 significant ones.
    EXPECT_EQ(back.FieldByName("F")->AsFloat(), -1234.5678901234567);
    EXPECT_EQ(back.FieldByName("C")->AsFloat(), 1e15);
    EXPECT_TRUE(back.FieldByName("B")->AsBoolean());
    EXPECT_EQ(back.FieldByName("D")->AsDateTime(), 0.0);
    uint16_t h, n, s, ms;
    DecodeTime(back.FieldByName("T")->AsDateTime(), h, n, s, ms);
    // The four 16-bit parts are gathered into one vector so that a single comparison checks the
    // whole time and prints all its parts on a mismatch.
    EXPECT_EQ((std::vector<int>{h, n, s, ms}), (std::vector<int>{7, 8, 9, 10}));
    uint16_t y, mo, d;
    DecodeDateTime(back.FieldByName("DT")->AsDateTime(), y, mo, d, h, n, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, n, s, ms}),
              (std::vector<int>{2026, 12, 31, 23, 59, 58, 987}));
    EXPECT_EQ(back.FieldByName("M")->AsString(), longText);
    EXPECT_EQ(back.FieldByName("WM")->AsString(), controls);

    back.Next();
    // An empty text and a null must stay apart: the first is an attribute with an empty value, the
    // second is no attribute at all. Reading S as text alone could not prove the difference, so
    // IsNull is checked as well.
    EXPECT_FALSE(back.FieldByName("S")->IsNull());
    EXPECT_EQ(back.FieldByName("S")->AsString(), "");
    EXPECT_FALSE(back.FieldByName("WS")->IsNull());
    // These are the eleven columns the second record never set. S, WS, D and DT are the other
    // four.
    for (const char* name : {"FC", "I2", "I4", "I8", "W", "F", "C", "B", "T", "M", "WM"})
        EXPECT_TRUE(back.FieldByName(name)->IsNull()) << name;
    DecodeDate(back.FieldByName("D")->AsDateTime(), y, mo, d);
    EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{1600, 2, 29}));
    // Before the epoch the time still counts forward from the day's midnight.
    EXPECT_DOUBLE_EQ(back.FieldByName("DT")->AsDateTime(), -1.25);
}

// Blob and graphic fields hold bytes: a picture keeps every byte that is no
// UTF-8, and the packet carries them in base64 under the platform's subtypes.
TEST(DataPacket, BinaryFieldsKeepEveryByte) {
    std::string every;
    // The counter is an int because a char could never reach 256 and the loop would not end. Bytes
    // from 0x80 upward, in this order, form no valid UTF-8.
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    // The lengths are given because the second literal starts with NUL bytes, and a constructor
    // that looks for the terminator would give an empty string. Its ten bytes are three NULs, a
    // CR, the four letters and two high bytes. Keep the counts in step with the literals.
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR\xff\xfe", 10);
    // The position in this list fixes each record's ID, starting at 1, and the row checks below
    // name IDs 3, 5 and 7. Inserting or moving a case means changing those checks. The lengths of
    // one, two and three bytes cover the three ways a base64 group can end.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"every byte value", every},
        {"picture signature", png},
        {"one byte (two padding marks)", "\xC3"},
        {"two bytes (one padding mark)", "\xC3\x28"},
        {"three bytes", "BM\x80"},
        {"empty", ""},
    };
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("DATOS", ftBlob);
    ds.FieldDefs().Add("LOGO", ftGraphic);
    ds.CreateDataSet();
    // The field type decides the class of field object the dataset creates. Code that casts to
    // these classes depends on it, both here and after the packet is loaded.
    EXPECT_NE(dynamic_cast<TBlobField*>(ds.FieldByName("DATOS")), nullptr);
    EXPECT_NE(dynamic_cast<TGraphicField*>(ds.FieldByName("LOGO")), nullptr);
    int id = 0;
    for (const auto& c : cases) {
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(++id);
        // The same bytes go in by two ways, as a string here and as a Variant on the next line,
        // and both must store them untouched.
        ds.FieldByName("DATOS")->SetAsString(c.bytes);
        ds.FieldByName("LOGO")->SetAsVariant(Variant(c.bytes));
        ds.Post();
        // Read back before any packet exists, so a failure here points at the field's storage and
        // not at the writer or the reader.
        EXPECT_EQ(ds.FieldByName("LOGO")->AsString(), c.bytes) << c.name;
    }
    ds.Append();  // null values are left out of the row
    ds.FieldByName("ID")->SetAsInteger(++id);
    ds.Post();

    const std::string xml = ds.XMLData();
    // The type name says hex in both definitions although the rows carry base64. SUBTYPE alone
    // tells a plain blob from a picture and lets the reader create the right field type.
    EXPECT_NE(xml.find("<FIELD attrname=\"DATOS\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<FIELD attrname=\"LOGO\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>"),
              std::string::npos);
    // ID 3 is the single byte 0xC3: its bits split into 110000 and 11 filled up to 110000, which
    // are both 'w', followed by two padding marks.
    EXPECT_NE(xml.find("<ROW ID=\"3\" DATOS=\"ww==\" LOGO=\"ww==\"/>"), std::string::npos) << xml;
    // ID 5 is 42 4D 80 in hex, exactly one group of three bytes, so it becomes four characters
    // without padding.
    EXPECT_NE(xml.find("<ROW ID=\"5\" DATOS=\"Qk2A\""), std::string::npos) << xml;
    // ID 7 is the record whose blobs were never set. Its row has no attribute for them, while the
    // record before it holds empty values that must load as not null.
    EXPECT_NE(xml.find("<ROW ID=\"7\"/>"), std::string::npos) << xml;

    TClientDataSet back(nullptr);
    back.SetXMLData(xml);
    ASSERT_TRUE(back.FieldDefs().Equals(ds.FieldDefs()));
    EXPECT_NE(dynamic_cast<TGraphicField*>(back.FieldByName("LOGO")), nullptr);
    back.First();
    // Rows come back in the order they were appended, so walking the cases and the records
    // together pairs each value with its own case.
    for (const auto& c : cases) {
        EXPECT_EQ(back.FieldByName("DATOS")->AsString(), c.bytes) << c.name;
        EXPECT_EQ(back.FieldByName("LOGO")->AsString(), c.bytes) << c.name;
        EXPECT_FALSE(back.FieldByName("LOGO")->IsNull()) << c.name;
        back.Next();
    }
    // The loop stopped after the six cases, which leaves the cursor on the seventh record, the one
    // with null blobs. The size of a null blob reads as 0.
    EXPECT_TRUE(back.FieldByName("DATOS")->IsNull());
    EXPECT_EQ(static_cast<TBlobField*>(back.FieldByName("DATOS"))->BlobSize(), 0);

    // Another writer may break its base64 into lines.
    TClientDataSet hand(nullptr);
    // The base64 is broken once by CR and LF, given as references because raw ones would be
    // normalized to blanks, and once by a plain blank. Once these are skipped, twelve characters
    // remain, which decode to nine bytes.
    hand.SetXMLData(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"LOGO\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>"
        "</FIELDS></METADATA><ROWDATA><ROW LOGO=\"iVBO&#13;&#10;Rw0K "
        "GgoA\"/></ROWDATA></DATAPACKET>");
    // The explicit length 9 keeps the final NUL in the expected text. The field is read without a
    // call to First: a loaded dataset stands on its first record.
    EXPECT_EQ(hand.FieldByName("LOGO")->AsString(), std::string("\x89PNG\r\n\x1a\n\0", 9));
}

// Pins the written text character by character: the declaration, the order of the attributes, the
// empty PARAMS element and the absence of line breaks. Any change to the writer's output shows up
// here, even one that the reader would accept.
TEST(DataPacket, WritesThePlatformLayout) {
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("COD", ftInteger, 0, true);
    ds.FieldDefs().Add("NOM", ftString, 5);
    ds.FieldDefs().Add("FEC", ftDateTime);
    // Size 4 is written as WIDTH 8, two bytes for each UTF-16 unit, while the size 5 of the string
    // column above is written as it stands. This column and TXT are never set, so the expected row
    // does not mention them.
    ds.FieldDefs().Add("UNI", ftWideString, 4);
    ds.FieldDefs().Add("TXT", ftMemo);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("COD")->SetAsInteger(7);
    ds.FieldByName("NOM")->SetAsString("a&b");
    // The 60 milliseconds must be written as three digits directly after the seconds: 13:04:05 and
    // 060 give 13:04:05060. Without the leading zero the figure would be ambiguous.
    ds.FieldByName("FEC")->SetAsDateTime(EncodeDateTime(2024, 1, 5, 13, 4, 5, 60));
    ds.Post();
    EXPECT_EQ(
        ds.XMLData(),
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"COD\" fieldtype=\"i4\" required=\"true\"/>"
        "<FIELD attrname=\"NOM\" fieldtype=\"string\" WIDTH=\"5\"/>"
        "<FIELD attrname=\"FEC\" fieldtype=\"dateTime\"/>"
        "<FIELD attrname=\"UNI\" fieldtype=\"string.uni\" WIDTH=\"8\"/>"
        "<FIELD attrname=\"TXT\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW COD=\"7\" NOM=\"a&amp;b\" FEC=\"20240105T13:04:05060\"/>"
        "</ROWDATA></DATAPACKET>");
}

// A value shows the same before and after its packet: the packet keeps the
// day and the time of day that the run time shows, also where rounding to the
// millisecond carries into the next day, and before 30 December 1899.
TEST(DataPacket, DateTimesShowTheSameAfterTheirPacket) {
    // A day has 86,400,000 milliseconds. Here the time is 86,399,999.6 of them, which rounds up to
    // a full day, so the date must move on by one and the time must become midnight.
    const double lastHalf = (MSecsPerDay - 0.4) / MSecsPerDay;
    // This time is 86,399,999.4 milliseconds, which rounds down to 23:59:59.999 and leaves the
    // date alone.
    const double lastWhole = (MSecsPerDay - 0.6) / MSecsPerDay;
    struct Case {
        const char* what;
        TDateTime value;
        std::string shown;  // yyyy-mm-dd hh:nn:ss.zzz
        std::string row;
    };
    // For negative values the fraction still counts forward within the day. -1 - lastHalf is day
    // -1 plus almost a full day, so it rounds to midnight of day 0, 30 December 1899. -lastHalf
    // has day part 0 and rounds to midnight of 31 December. The day -693593 is 1 January 0001.
    const Case cases[] = {
        {"last half ms of a day", EncodeDate(2026, 5, 1) + lastHalf, "2026-05-02 00:00:00.000",
         "D=\"20260502\" T=\"00:00:00000\" DT=\"20260502T00:00:00000\""},
        {"last ms of a day", EncodeDate(2026, 5, 1) + lastWhole, "2026-05-01 23:59:59.999",
         "D=\"20260501\" T=\"23:59:59999\" DT=\"20260501T23:59:59999\""},
        {"last half ms of a year", EncodeDate(2025, 12, 31) + lastHalf, "2026-01-01 00:00:00.000",
         "D=\"20260101\" T=\"00:00:00000\" DT=\"20260101T00:00:00000\""},
        {"29 December 1899, 06:00", -1.25, "1899-12-29 06:00:00.000",
         "D=\"18991229\" T=\"06:00:00000\" DT=\"18991229T06:00:00000\""},
        {"30 December 1899, 12:00, below zero", -0.5, "1899-12-30 12:00:00.000",
         "D=\"18991230\" T=\"12:00:00000\" DT=\"18991230T12:00:00000\""},
        {"last half ms of 29 December 1899", -1 - lastHalf, "1899-12-30 00:00:00.000",
         "D=\"18991230\" T=\"00:00:00000\" DT=\"18991230T00:00:00000\""},
        {"last ms of 29 December 1899", -1 - lastWhole, "1899-12-29 23:59:59.999",
         "D=\"18991229\" T=\"23:59:59999\" DT=\"18991229T23:59:59999\""},
        {"last half ms of 30 December 1899, below zero", -lastHalf, "1899-12-31 00:00:00.000",
         "D=\"18991231\" T=\"00:00:00000\" DT=\"18991231T00:00:00000\""},
        {"a leap day of 1600", EncodeDateTime(1600, 2, 29, 17, 45, 3, 21),
         "1600-02-29 17:45:03.021", "D=\"16000229\" T=\"17:45:03021\" DT=\"16000229T17:45:03021\""},
        {"last half ms of 1 January 0001", -693593 - lastHalf, "0001-01-02 00:00:00.000",
         "D=\"00010102\" T=\"00:00:00000\" DT=\"00010102T00:00:00000\""},
        {"last ms of 9999", EncodeDate(9999, 12, 31) + lastWhole, "9999-12-31 23:59:59.999",
         "D=\"99991231\" T=\"23:59:59999\" DT=\"99991231T23:59:59999\""},
    };
    TClientDataSet source(nullptr);
    source.FieldDefs().Add("D", ftDate);
    source.FieldDefs().Add("T", ftTime);
    source.FieldDefs().Add("DT", ftDateTime);
    source.CreateDataSet();
    for (const Case& c : cases) {
        source.Append();
        // The same value, day and time together, goes into all three columns. The date column must
        // show just the day and the time column just the time, both after the same rounding, so a
        // carry into the next day has to appear in each of them.
        for (const char* name : {"D", "T", "DT"}) source.FieldByName(name)->SetAsDateTime(c.value);
        source.Post();
    }
    // What a user is shown of each field, to the millisecond.
    auto expectShown = [&](TClientDataSet& ds, const Case& c) {
        // The expected text has the date in characters 0 to 9, a blank at 10 and the time from 11,
        // hence the cuts at 10 and 11.
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd", ds.FieldByName("D")->AsDateTime()),
                  c.shown.substr(0, 10));
        EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", ds.FieldByName("T")->AsDateTime()),
                  c.shown.substr(11));
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", ds.FieldByName("DT")->AsDateTime()),
                  c.shown);
    };
    const std::string xml = source.XMLData();
    // Two ways to the same data: one dataset parses the packet, the other takes the records
    // straight from the source. Both are held against the source's own display.
    TClientDataSet viaPacket(nullptr), copy(nullptr);
    viaPacket.SetXMLData(xml);
    copy.CopyDataFrom(source);
    // Fatal, as the loop below advances three datasets together and a missing record would make
    // every later comparison meaningless.
    ASSERT_EQ(viaPacket.RecordCount(), static_cast<int>(std::size(cases)));
    ASSERT_EQ(copy.RecordCount(), static_cast<int>(std::size(cases)));
    source.First();
    viaPacket.First();
    copy.First();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The search includes the start and the end of the element, so the row must hold exactly
        // these three attributes in this order.
        EXPECT_NE(xml.find("<ROW " + c.row + "/>"), std::string::npos) << xml;
        expectShown(source, c);
        expectShown(viaPacket, c);
        expectShown(copy, c);
        for (const char* name : {"D", "T", "DT"}) {
            EXPECT_EQ(viaPacket.FieldByName(name)->AsString(), source.FieldByName(name)->AsString())
                << name;
            EXPECT_EQ(copy.FieldByName(name)->AsString(), source.FieldByName(name)->AsString())
                << name;
        }
        source.Next();
        viaPacket.Next();
        copy.Next();
    }
    // The packet of what came back is the same packet.
    EXPECT_EQ(viaPacket.XMLData(), xml);
    EXPECT_EQ(copy.XMLData(), xml);
}

// Covers what the writer does not produce itself: line breaks and blanks between elements, a
// locale parameter, an auto-increment column, character references and row states.
TEST(DataPacket, LoadsAPacketWrittenByHand) {
    // Four ROW elements lead to two records. The first is marked 4 and stays. The second has no
    // state. The third, marked 8, brings a new Tipo for the second, and the fourth, marked 2, is
    // dropped.
    const std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\">\r\n"
        "<METADATA><FIELDS>\r\n"
        "  <FIELD attrname=\"Fecha\" fieldtype=\"dateTime\"/>\r\n"
        "  <FIELD attrname=\"Tipo\" fieldtype=\"string\" WIDTH=\"25\"/>\r\n"
        "  <FIELD attrname=\"Nombre\" fieldtype=\"string.uni\" WIDTH=\"40\"/>\r\n"
        "  <FIELD attrname=\"Cod\" fieldtype=\"i2\" required=\"true\"/>\r\n"
        "  <FIELD attrname=\"Id\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>\r\n"
        "  <FIELD attrname=\"Valor\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>\r\n"
        "  <FIELD attrname=\"Dia\" fieldtype=\"date\"/>\r\n"
        "  <FIELD attrname=\"Activo\" fieldtype=\"boolean\"/>\r\n"
        "  <FIELD attrname=\"Nota\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\r\n"
        "</FIELDS><PARAMS LCID=\"1033\"/></METADATA>\r\n"
        "<ROWDATA>\r\n"
        "  <ROW RowState=\"4\" Fecha=\"20240229T08:30:00000\" Tipo=\"ERROR\" Nombre=\"Jos&#233; "
        "N&#250;&#241;ez\" Cod=\"3\""
        " Id=\"1\" Valor=\"12.5\" Dia=\"20240301\" Activo=\"TRUE\" Nota=\"l&#237;nea "
        "1&#13;&#10;l&#237;nea 2\"/>\r\n"
        "  <ROW Tipo=\"WARNING\" Cod=\"4\" Id=\"2\" Activo=\"FALSE\"/>\r\n"
        "  <ROW RowState=\"8\" Tipo=\"AVISO\"/>\r\n"
        "  <ROW RowState=\"2\" Tipo=\"BORRADO\" Cod=\"9\"/>\r\n"
        "</ROWDATA>\r\n"
        "</DATAPACKET>\r\n";
    TClientDataSet ds(nullptr);
    ds.SetXMLData(xml);
    ASSERT_EQ(ds.FieldCount(), 9);
    EXPECT_EQ(ds.FieldByName("Tipo")->DataType(), ftString);
    EXPECT_EQ(ds.FieldByName("Tipo")->Size(), 25);
    EXPECT_EQ(ds.FieldByName("Nombre")->DataType(), ftWideString);
    // WIDTH 40 counts bytes here, so the size is 20 characters. The WIDTH 25 of the plain string
    // column above is its size directly.
    EXPECT_EQ(ds.FieldByName("Nombre")->Size(), 20);
    // The base type in the packet is i4, and only the SUBTYPE turns it into an auto-increment
    // field. Valor works the same way: r8 with Money becomes a currency field.
    EXPECT_EQ(ds.FieldByName("Id")->DataType(), ftAutoInc);
    EXPECT_TRUE(ds.FieldByName("Id")->ReadOnly());
    EXPECT_TRUE(ds.FieldByName("Cod")->Required());
    EXPECT_EQ(ds.FieldByName("Valor")->DataType(), ftCurrency);
    EXPECT_EQ(ds.FieldByName("Nota")->DataType(), ftMemo);
    // The deleted row is left out and the modified values replace the row before them.
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("Nombre")->AsString(), "José Núñez");
    // The value keeps the 16-bit kind that its column was declared with and is not widened to a
    // 32-bit integer.
    EXPECT_EQ(ds.FieldByName("Cod")->Value().VType(), varSmallint);
    EXPECT_EQ(ds.FieldByName("Valor")->AsFloat(), 12.5);
    EXPECT_EQ(ds.FieldByName("Dia")->AsDateTime(), EncodeDate(2024, 3, 1));
    EXPECT_EQ(ds.FieldByName("Fecha")->AsDateTime(), EncodeDateTime(2024, 2, 29, 8, 30, 0, 0));
    // The CR and LF survive because the packet wrote them as references.
    EXPECT_EQ(ds.FieldByName("Nota")->AsString(), "línea 1\r\nlínea 2");
    ds.Next();
    // The row marked 8 carries only the attribute that changed. Tipo turns from WARNING into
    // AVISO, while Cod 4 and Activo FALSE are still those of the row before it.
    EXPECT_EQ(ds.FieldByName("Tipo")->AsString(), "AVISO");
    EXPECT_EQ(ds.FieldByName("Cod")->AsInteger(), 4);
    EXPECT_FALSE(ds.FieldByName("Activo")->AsBoolean());
    // FALSE written in the packet is a value, so the field must not be null. Fecha has no
    // attribute in either row and must be.
    EXPECT_FALSE(ds.FieldByName("Activo")->IsNull());
    EXPECT_TRUE(ds.FieldByName("Fecha")->IsNull());
}

TEST(DataPacket, ReadsAPacketInTheAnsiCodePage) {
    // The packet declares no encoding and its bytes are not valid UTF-8: 0xE1 would open a
    // sequence of three bytes, but a blank follows. The reader then has to take the text in the
    // ANSI code page, where 0xE1 is á and 0x80 is the euro sign.
    std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW N=\"Bogot\xE1 \x80\"/></ROWDATA></DATAPACKET>";
    TClientDataSet ds(nullptr);
    ds.SetXMLData(xml);
    EXPECT_EQ(ds.FieldByName("N")->AsString(), "Bogotá €");
}

// Turns UTF-8 into the bytes of UTF-16 in the given byte order, without a byte-order mark. Callers
// that want one put it in front themselves. The letter A, unit 0x0041, becomes 41 00 with the low
// byte first and 00 41 with the high byte first.
std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
    std::string out;
    // The loop runs over units, not characters, so a character outside the basic plane yields two
    // units and four bytes.
    for (char16_t u : Utf8ToUtf16(utf8)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Packets as other writers of the format produce them: attributes in any
// order, field parameters, extra PARAMS with a change log, row states, and
// the encodings such writers declare.
TEST(DataPacket, LoadsPacketsOfOtherWriters) {
    // Neither the order of the attributes nor the nested PARAM elements and the extra parameters
    // may influence the result. The fixed type brings WIDTH 12 and DECIMALS 2, which become the
    // size and the precision of a BCD field.
    const std::string fields =
        "<METADATA><FIELDS>"
        "<FIELD fieldtype=\"string\" WIDTH=\"20\" attrname=\"NOM\"><PARAM Name=\"ORIGIN\" "
        "Value=\"T.NOM\"/></FIELD>"
        "<FIELD SUBTYPE=\"Money\" fieldtype=\"r8\" attrname=\"VAL\" required=\"true\"/>"
        "<FIELD WIDTH=\"12\" DECIMALS=\"2\" fieldtype=\"fixed\" attrname=\"TAS\"/>"
        "<FIELD attrname=\"HOR\" fieldtype=\"time\"/>"
        "</FIELDS><PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"3082\" CHANGE_LOG=\"1 0 4 2 "
        "0 1 3 2 8 4 0 4 5 0 2\"/>"
        "</METADATA>";
    // The states in order are inserted, original, changed, inserted and deleted. The changed row
    // names only NOM, so its record keeps the VAL of -.5 from the row before. Of five ROW elements
    // three records remain.
    const std::string rows =
        "<ROWDATA>"
        "<ROW RowState=\"4\" NOM=\"José\" VAL=\"1.5E+3\" TAS=\"12.34\" HOR=\"13:04:05\"/>"
        "<ROW RowState=\"1\" NOM=\"antes\" VAL=\"-.5\"/>"
        "<ROW RowState=\"8\" NOM=\"después\"/>"
        "<ROW RowState=\"4\" NOM=\"\" VAL=\"0\"/>"
        "<ROW RowState=\"2\" NOM=\"borrado\" VAL=\"9\"/>"
        "</ROWDATA></DATAPACKET>";
    // Has no XML declaration, so each case can put its own in front or leave it out.
    const std::string body = "<DATAPACKET Version=\"2.0\">" + fields + rows;
    // The last case gives the reader neither a mark nor a declaration. Only its first bytes, 00 3C
    // for the opening '<', tell that it is UTF-16 with the high byte first.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"no declaration", body},
        {"UTF-8 declared",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + body},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"yes\"?>" + body},
        {"comment and blanks", "<?xml version=\"1.0\"?>\n<!-- export -->\n  " + body + "\n"},
        {"UTF-16 with its mark",
         "\xFF\xFE" + Utf16Bytes("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false)},
        {"UTF-16, high byte first, no mark", Utf16Bytes(body, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds(nullptr);
        ds.SetXMLData(c.xml);
        ASSERT_EQ(ds.FieldCount(), 4);
        EXPECT_EQ(ds.FieldByName("NOM")->Size(), 20);
        EXPECT_EQ(ds.FieldByName("VAL")->DataType(), ftCurrency);
        EXPECT_TRUE(ds.FieldByName("VAL")->Required());
        EXPECT_EQ(ds.FieldByName("TAS")->DataType(), ftBCD);
        EXPECT_EQ(ds.FieldDefs().Find("TAS")->Size(), 12);
        EXPECT_EQ(ds.FieldDefs().Find("TAS")->Precision(), 2);
        // Inserted and original rows stay, the change replaces its original,
        // the deleted row is gone.
        ASSERT_EQ(ds.RecordCount(), 3);
        ds.First();
        EXPECT_EQ(ds.FieldByName("NOM")->AsString(), "José");
        // The currency column accepts an exponent, 1.5E+3 being 1500, and a number without a digit
        // before the point, -.5 in the next record.
        EXPECT_EQ(ds.FieldByName("VAL")->AsFloat(), 1500.0);
        EXPECT_EQ(ds.FieldByName("TAS")->AsFloat(), 12.34);
        // The time in this packet has no milliseconds, unlike those the writer produces, and they
        // count as 0.
        EXPECT_EQ(ds.FieldByName("HOR")->AsDateTime(), EncodeTime(13, 4, 5, 0));
        ds.Next();
        EXPECT_EQ(ds.FieldByName("NOM")->AsString(), "después");
        EXPECT_EQ(ds.FieldByName("VAL")->AsFloat(), -0.5);
        EXPECT_TRUE(ds.FieldByName("HOR")->IsNull());
        ds.Next();
        // The last record has NOM as an empty attribute, which is an empty text and not a null.
        EXPECT_FALSE(ds.FieldByName("NOM")->IsNull());
        EXPECT_EQ(ds.FieldByName("NOM")->AsString(), "");
    }
}

// Packets in other encodings are brought to UTF-8 a slice at a time: rows,
// characters of two UTF-16 units and errors that lie past the first slices
// read as in the same packet written in UTF-8.
TEST(DataPacket, LongPacketsInOtherEncodingsReadAsTheirUtf8) {
    TClientDataSet source(nullptr);
    source.FieldDefs().Add("K", ftInteger);
    source.FieldDefs().Add("T", ftWideString, 40);
    source.CreateDataSet();
    for (int i = 0; i < 4000; ++i) {
        source.Append();
        source.FieldByName("K")->SetAsInteger(i);
        // Every third text starts with a character that takes four bytes in UTF-8 and two units in
        // UTF-16. The growing number behind it changes the lengths, so such characters fall on
        // many different offsets and some may straddle the end of a slice.
        source.FieldByName("T")->SetAsString(i % 3 ? "Año €\r\n" + std::to_string(i)
                                                   : "𝄞 clave " + std::to_string(i));
        source.Post();
    }
    const std::string utf8 = source.XMLData();
    ASSERT_GT(utf8.size(), 150000u);  // a few slices
    // The text from the root element on, without the declaration. The faulty packet further down
    // is built from it.
    const std::string body = utf8.substr(utf8.find("<DATAPACKET"));
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"UTF-16 with its mark", "\xFF\xFE" + Utf16Bytes(utf8, false)},
        {"UTF-16, high byte first", Utf16Bytes(utf8, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds(nullptr);
        ds.SetXMLData(c.xml);
        EXPECT_EQ(ds.RecordCount(), 4000);
        // The texts are compared inside EXPECT_TRUE, so a difference does not print two packets of
        // more than 150,000 bytes.
        EXPECT_TRUE(ds.XMLData() == utf8);
    }
    // Texts the code page holds, declared as windows-1252.
    TClientDataSet ansi(nullptr);
    std::string eightBit = utf8;
    // windows-1252 has no such character, so each one is replaced with Ñ, which it does have. The
    // 4 is its length in UTF-8 bytes. The loop ends because the replacement never contains the
    // text searched for.
    for (size_t at; (at = eightBit.find("𝄞")) != std::string::npos;) eightBit.replace(at, 4, "Ñ");
    ansi.SetXMLData("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" +
                    Utf8ToAnsi(eightBit.substr(eightBit.find("<DATAPACKET"))));
    EXPECT_TRUE(ansi.XMLData() == eightBit);
    // A fault near the end is told at the same place.
    const std::string bad =
        body.substr(0, body.rfind("</ROWDATA>")) + "<ROW K=\"1\" K=\"2\"/></ROWDATA></DATAPACKET>";
    std::string inUtf8, inUtf16;
    // If the load raises nothing, the string stays empty and the search for the fragment below
    // fails, so a missing error cannot go unnoticed.
    try {
        TClientDataSet ds(nullptr);
        ds.SetXMLData(bad);
    } catch (const EDatabaseError& e) {
        inUtf8 = e.Message();
    }
    try {
        TClientDataSet ds(nullptr);
        // Low byte first and without a mark, so the reader has to recognize the encoding from the
        // first bytes alone.
        ds.SetXMLData(Utf16Bytes(bad, false));
    } catch (const EDatabaseError& e) {
        inUtf16 = e.Message();
    }
    EXPECT_NE(inUtf8.find("duplicate attribute"), std::string::npos) << inUtf8;
    // Equality of the full messages also compares any position they tell, which must not depend on
    // the encoding the packet arrived in.
    EXPECT_EQ(inUtf16, inUtf8);
}

TEST(DataPacket, ReadsTheEightBitEncodingsThatAPacketDeclares) {
    // 0xE1 and 0xD1 are á and Ñ in windows-1252 and in ISO-8859-1 alike, so one body serves all
    // the cases. The second case differs from the first only in letter case, which does not matter
    // in an encoding name.
    const std::string tail =
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" "
        "WIDTH=\"20\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW N=\"Bogot\xE1 \xD1\"/></ROWDATA></DATAPACKET>";
    const struct {
        const char* encoding;
        const char* value;
    } cases[] = {
        {"windows-1252", "Bogotá Ñ"},
        {"Windows-1252", "Bogotá Ñ"},
        {"ISO-8859-1", "Bogotá Ñ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        TClientDataSet ds(nullptr);
        ds.SetXMLData(std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                      "\" standalone=\"yes\"?>" + tail);
        EXPECT_EQ(ds.FieldByName("N")->AsString(), c.value);
    }
    // The Windows code page's own characters between 0x80 and 0x9F.
    TClientDataSet ds(nullptr);
    ds.SetXMLData(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><DATAPACKET "
        "Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW N=\"\x80 \x93x\x94\"/></ROWDATA></DATAPACKET>");
    // 0x80, 0x93 and 0x94 are the euro sign and the curly quotes in windows-1252, but control
    // characters in ISO-8859-1. Treating the two encodings as one in that range would break this
    // check.
    EXPECT_EQ(ds.FieldByName("N")->AsString(), "€ “x”");
    // An encoding that cannot be read raises and keeps the dataset as it was.
    ExpectDatabaseError(
        [&] { ds.SetXMLData("<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?>" + tail); },
        "unknown encoding");
    EXPECT_EQ(ds.FieldByName("N")->AsString(), "€ “x”");
}

TEST(DataPacket, FieldNamesThatAreNoAttributeNamesRoundTrip) {
    // Column names of a free query, a name that clashes with the row state,
    // and one that is already what the alias of another would be.
    const char* names[] = {"count(*)", "Mi Campo", "_Mi_Campo", "RowState", "1er", "Año"};
    TClientDataSet ds(nullptr);
    for (const char* n : names) ds.FieldDefs().Add(n, ftInteger);
    ds.CreateDataSet();
    ds.Append();
    // Each column gets its own number, so a value that landed in the wrong column would show. The
    // one named RowState receives 4, which is data here and must not be taken for the state of the
    // row.
    for (int i = 0; i < 6; ++i) ds.Fields()[i]->SetAsInteger(i + 1);
    ds.Post();
    const std::string xml = ds.XMLData();
    EXPECT_NE(xml.find("<FIELD attrname=\"Año\" fieldtype=\"i4\"/>"), std::string::npos) << xml;
    TClientDataSet back(nullptr);
    back.SetXMLData(xml);
    ASSERT_EQ(back.FieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // The loaded fields must carry the original names and not whatever stood in their place as
        // attributes. They are compared by index, so their order counts too.
        EXPECT_EQ(back.Fields()[i]->FieldName(), names[i]);
        EXPECT_EQ(back.Fields()[i]->AsInteger(), i + 1) << names[i];
    }
    EXPECT_EQ(back.RecordCount(), 1);
}

TEST(DataPacket, MalformedPacketsRaiseAndLeaveTheDatasetAsItWas) {
    // A packet that is valid up to the opening ROWDATA tag, with an integer column A and a date
    // column D. Its declaration is 21 characters long, so head.substr(21) starts at the root
    // element and lets a case supply another declaration.
    const std::string head =
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
        "</FIELDS></METADATA><ROWDATA>";
    // The value cases sit just outside what is allowed: 99999999999 does not fit 32 bits, 20230230
    // is 30 February, and a single base64 character holds six bits, less than a byte. Among the
    // references, D800 is half of a surrogate pair and 1114112 is 0x110000, one past the last code
    // point.
    const struct {
        std::string xml;
        // Column 195 in one of these is exact: 38 characters of declaration, 147 from the root
        // element to the opening ROWDATA tag and 9 for the row up to its 5 add up to 194, and the
        // bad byte comes next. Changing head moves that number.
        std::string fragment;
    } cases[] = {
        {"", "Invalid XML data packet"},
        {"not xml at all", "Invalid XML data packet"},
        {head + "<ROW A=\"1\"/>", "Invalid XML data packet"},  // cut short
        {head + "<ROW A=\"1\"/>\r\n  ",
         "Invalid XML data packet"},  // cut short in the text after a row
        {"<?'xml version=\"1.0\"?>" + head.substr(21) + "</ROWDATA></DATAPACKET>",
         "Invalid XML data packet"},
        {"<?xml version=\"1.0\"?><TABLE/>", "not a DATAPACKET"},
        {"<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>", "ROWDATA comes before METADATA"},
        {"<DATAPACKET Version=\"2.0\"></DATAPACKET>", "no METADATA"},
        {head + "<ROW A=\"x1\"/></ROWDATA></DATAPACKET>",
         "'x1' is not a valid value for field 'A'"},
        {head + "<ROW A=\"99999999999\"/></ROWDATA></DATAPACKET>",
         "is not a valid value for field 'A'"},
        {head + "<ROW D=\"20230230\"/></ROWDATA></DATAPACKET>",
         "'20230230' is not a valid value for field 'D'"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
         "fieldtype=\"blob\"/></FIELDS></METADATA></DATAPACKET>",
         "unsupported type 'blob'"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD "
         "attrname=\"A\" "
         "fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
         "defined twice"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
         "has no name"},
        // What the XML rules refuse: the reader checks these itself.
        {head + "<ROW A=\"1\" A=\"2\"/></ROWDATA></DATAPACKET>", "duplicate attribute"},
        {head + "<ROW A=\"1<\"/></ROWDATA></DATAPACKET>", "Invalid XML data packet"},
        {head + "<ROW A=\"&uno;\"/></ROWDATA></DATAPACKET>", "undefined entity"},
        {head + "<ROW A=\"1&amp\"/></ROWDATA></DATAPACKET>", "Invalid XML data packet"},
        {head + "<ROW A=\"&#xD800;\"/></ROWDATA></DATAPACKET>",
         "reference to invalid character number"},
        {head + "<ROW A=\"&#1114112;\"/></ROWDATA></DATAPACKET>",
         "reference to invalid character number"},
        {head + "<ROW A=\"&#;\"/></ROWDATA></DATAPACKET>", "reference to invalid character number"},
        {head + "<ROW A=\"5\"/></ROWDATA></DATAPACKET><DATAPACKET/>",
         "junk after document element"},
        {head + "<ROW A=\"5\x01\"/></ROWDATA></DATAPACKET>", "invalid token"},
        {head + "<ROW A=\"5\"></ROWDATA></DATAPACKET>",
         "Invalid XML data packet"},  // ROW left open
        // A packet that declares its encoding gets no second reading as ANSI.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + head.substr(21) +
             "<ROW A=\"5\xE1\"/></ROWDATA></DATAPACKET>",
         "(invalid token) at line 1, column 195"},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + head.substr(21) +
             "<ROW A=\"5á\"/></ROWDATA></DATAPACKET>",
         "invalid token"},
        // Binary values must be base64: other characters, or text after the padding, are refused.
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"P\" fieldtype=\"bin.hex\" "
         "SUBTYPE=\"Binary\"/>"
         "</FIELDS></METADATA><ROWDATA><ROW P=\"iVBO?w0K\"/></ROWDATA></DATAPACKET>",
         "'iVBO?w0K' is not a valid value for field 'P'"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"P\" fieldtype=\"bin.hex\" "
         "SUBTYPE=\"Graphics\"/>"
         "</FIELDS></METADATA><ROWDATA><ROW P=\"QQ==QQ\"/></ROWDATA></DATAPACKET>",
         "'QQ==QQ' is not a valid value for field 'P'"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"P\" fieldtype=\"bin.hex\" "
         "SUBTYPE=\"Binary\"/>"
         "</FIELDS></METADATA><ROWDATA><ROW P=\"Q\"/></ROWDATA></DATAPACKET>",
         "'Q' is not a valid value for field 'P'"},
    };
    TClientDataSet ds(nullptr);
    ds.SetName("CdsErrores");
    // One dataset goes through all the cases with this record loaded, so anything a refused packet
    // left behind would also disturb the cases after it.
    ds.SetXMLData(head + "<ROW A=\"5\"/></ROWDATA></DATAPACKET>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        ExpectDatabaseError([&] { ds.SetXMLData(c.xml); }, c.fragment);
        // Fatal checks: once the dataset has closed or lost its record, reading the field below
        // would tell nothing.
        ASSERT_TRUE(ds.Active());
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("A")->AsInteger(), 5);
    }
    // A fresh dataset stays closed.
    TClientDataSet fresh(nullptr);
    // The other half of the rule: a failed load must not open a dataset that was closed before.
    ExpectDatabaseError([&] { fresh.SetXMLData("<DATAPACKET"); }, "Invalid XML data packet");
    EXPECT_FALSE(fresh.Active());
}

TEST(DataPacket, PacketWithoutAPersistentFieldRaisesFieldNotFound) {
    TClientDataSet ds(nullptr);
    ds.SetName("QryTolvex");
    // Fields created before a load are persistent. The dataset then keeps this layout instead of
    // making its fields from the packet, and each one must find its column there.
    ds.CreateField("TIP_CONT", ftFixedChar, 1);
    ds.CreateField("VAL_TRAN", ftFloat);
    ExpectDatabaseError(
        [&] {
            ds.SetXMLData(
                "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"TIP_CONT\" "
                "fieldtype=\"string\" "
                "WIDTH=\"1\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>");
        },
        "QryTolvex: Field 'VAL_TRAN' not found");
    // The missing column is an error of the whole load, so the dataset is not left open with part
    // of its fields.
    EXPECT_FALSE(ds.Active());
    // Columns the dataset has no field for stay out of sight.
    ds.SetXMLData(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"TIP_CONT\" "
        "fieldtype=\"string\" WIDTH=\"1\"/>"
        "<FIELD attrname=\"COD_CONT\" fieldtype=\"i4\"/><FIELD attrname=\"VAL_TRAN\" "
        "fieldtype=\"i4\"/></FIELDS>"
        "</METADATA><ROWDATA><ROW TIP_CONT=\"N\" COD_CONT=\"1\" "
        "VAL_TRAN=\"250\"/></ROWDATA></DATAPACKET>");
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.FindField("COD_CONT"), nullptr);
    // The packet declares this column as i4 and the persistent field is a float. The field's own
    // type wins, so 250 is converted and stored as a double.
    EXPECT_EQ(ds.FieldByName("VAL_TRAN")->Value().VType(), varDouble);
    EXPECT_EQ(ds.FieldByName("VAL_TRAN")->AsFloat(), 250.0);
}

TEST(DataPacket, SavesAndLoadsFiles) {
    // Declared first and so destroyed last: the file saved below lies under its path and is read
    // again before the test ends.
    testsupport::TempHome home;
    AllTypes a;
    a.ds.Append();
    a.ds.FieldByName("S")->SetAsString("ñandú");
    a.ds.Post();
    const std::string file = home.Path() + "/errores.xml";
    a.ds.SaveToFile(file);
    TClientDataSet back(nullptr);
    back.LoadFromFile(file);
    EXPECT_EQ(back.FieldByName("S")->AsString(), "ñandú");
    // A missing file raises the file error and not the database error that bad content does. The
    // dataset keeps what the earlier load put into it.
    EXPECT_THROW(back.LoadFromFile(home.Path() + "/missing.xml"), EInOutError);
    EXPECT_TRUE(back.Active());
}

TEST(DataPacket, EightBitFieldsKeepAnsiCharactersAndTheirSize) {
    TClientDataSet ds(nullptr);
    ds.FieldDefs().Add("S", ftString, 6);
    ds.FieldDefs().Add("W", ftWideString, 3);
    ds.CreateDataSet();
    ds.Append();
    // Seven characters go into a column of six. The ł has no place in the ANSI code page and
    // becomes a question mark, which still counts as one character, and the final w is cut off.
    // The size counts characters, not UTF-8 bytes, of which the euro sign alone takes three.
    ds.FieldByName("S")->SetAsString("€ñłxyzw");
    ds.FieldByName("W")->SetAsString("łłłł");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("S")->AsString(), "€ñ?xyz");
    // The wide column keeps the ł as it is and cuts the fourth one, because its size of 3 counts
    // UTF-16 units.
    EXPECT_EQ(ds.FieldByName("W")->AsString(), "łłł");
}

}  // namespace

// A copy taken in memory must be the dataset that its own packet would load:
// definitions, values (dates to the millisecond, texts as the reader gives
// them back), nulls, record numbers and order; and fail where that one fails.
TEST(DataPacket, CopyDataFromGivesWhatThePacketGives) {
    // 0xC3 opens a sequence of two bytes but a plain letter follows it, and 0xFF never occurs in
    // UTF-8. The text is therefore invalid both in the middle and at its end.
    const std::string badUtf8 = std::string("ab") + '\xC3' + "z" + '\xFF';
    const std::string nonCharacter =
        "x\xEF\xBF\xBEy";  // U+FFFE: the reader retakes the whole text as ANSI
    struct Case {
        const char* name;
        // Defines the fields of a new dataset, opens it and fills it. The state it leaves, such as
        // the cursor, the filter or a pending edit, is part of the case.
        std::function<void(TClientDataSet&)> fill;
    };
    const std::vector<Case> cases = {
        {"every kind, fractions of days and milliseconds",
         [](TClientDataSet& ds) {
             auto& d = ds.FieldDefs();
             d.Add("S", ftString, 0, true);
             d.Add("FC", ftFixedChar, 3);
             d.Add("WS", ftWideString, 30);
             d.Add("I2", ftSmallint);
             d.Add("I8", ftLargeint);
             d.Add("W", ftWord);
             d.Add("F", ftFloat);
             d.Add("C", ftCurrency);
             d.Add("BCD", ftBCD, 10).SetPrecision(2);
             d.Add("B", ftBoolean);
             d.Add("D", ftDate);
             d.Add("T", ftTime);
             d.Add("DT", ftDateTime);
             d.Add("count(*)", ftInteger);
             d.Add("RowState", ftInteger);
             ds.CreateDataSet();
             // At 45000.123456789 the time is 10,666,666.57 milliseconds and must become
             // 10,666,667. The values -1.9999999999 and 0.99999999999 round up to the next
             // midnight, and -693593.25 is 06:00 on 1 January 0001. The copy has to round just as
             // the packet does.
             const double dates[] = {45000.123456789, -0.5, -1.9999999999, 0.99999999999,
                                     -693593.25};
             int i = 0;
             for (double v : dates) {
                 ds.Append();
                 ds.FieldByName("S")->SetAsString("fila " + std::to_string(i));
                 ds.FieldByName("FC")->SetAsString(i % 2 ? "N" : "");
                 ds.FieldByName("I2")->SetAsInteger(-32768 + i);
                 ds.FieldByName("I8")->SetAsLargeInt(-9007199254740993LL * i);
                 ds.FieldByName("W")->SetAsInteger(65535 - i);
                 // The second record gets a negative zero, which equals zero in an ordinary
                 // comparison. The others get products with long fractions.
                 ds.FieldByName("F")->SetAsFloat(i == 1 ? -0.0 : 0.1 * v);
                 ds.FieldByName("C")->SetAsFloat(1e15 / (i + 1));
                 // These values have more decimals than the precision of 2 given to the column.
                 // What becomes of the surplus is not stated here: the copy only has to agree with
                 // the packet.
                 ds.FieldByName("BCD")->SetAsFloat(12.345 * i);
                 ds.FieldByName("B")->SetAsBoolean(i % 2 == 0);
                 ds.FieldByName("D")->SetAsDateTime(v);
                 ds.FieldByName("T")->SetAsDateTime(v);
                 ds.FieldByName("DT")->SetAsDateTime(v);
                 ds.FieldByName("count(*)")->SetAsInteger(i);
                 // The third record leaves this column null, so the column whose name clashes with
                 // the row state is tried with and without a value. WS is never set and stays null
                 // in every record.
                 if (i != 2) ds.FieldByName("RowState")->SetAsInteger(i * 7);
                 ds.Post();
                 ++i;
             }
         }},
        {"texts with controls, references, other code points and bytes that are no UTF-8",
         [&](TClientDataSet& ds) {
             ds.FieldDefs().Add("T", ftString, 40);
             ds.FieldDefs().Add("M", ftMemo);
             ds.FieldDefs().Add("BL", ftBlob);
             ds.CreateDataSet();
             // The fifth text already looks like an escaped one and must not be unescaped once too
             // often: it has to come back with its &amp; intact.
             const std::string texts[] = {std::string("a\r\nb\tc") + '\x01' + "\"<&>'",
                                          "Añoñí €",
                                          badUtf8,
                                          std::string("nul") + '\0' + "x",
                                          "&amp; literal",
                                          ""};
             for (const std::string& t : texts) {
                 ds.Append();
                 ds.FieldByName("T")->SetAsString(t);
                 ds.FieldByName("M")->SetAsString(t + t);
                 // The added 0xFE makes every blob invalid as UTF-8, the one from the empty text
                 // included.
                 ds.FieldByName("BL")->SetAsString(t + '\xFE');
                 ds.Post();
             }
         }},
        {"a text the packet reads back in the ANSI code page",
         [&](TClientDataSet& ds) {
             ds.FieldDefs().Add("T", ftWideString, 20);
             ds.CreateDataSet();
             // The ordinary text comes first on purpose of the order: the reader decides on the
             // code page because of the second record, yet that decision also changes how the
             // first one is read.
             for (const std::string& t : {std::string("Año"), nonCharacter}) {
                 ds.Append();
                 ds.FieldByName("T")->SetAsString(t);
                 ds.Post();
             }
         }},
        {"deleted records, an order, a filter and a calculated field on the source",
         [](TClientDataSet& ds) {
             ds.FieldDefs().Add("K", ftInteger);
             ds.FieldDefs().Add("N", ftString, 10);
             ds.CreateDataSet();
             // After the 3 is deleted, 5, 9, 1 and 7 remain. The order on K and the filter K > 1
             // show them as 5, 7, 9, so Last stands on the 9.
             for (int k : {5, 3, 9, 1, 7}) {
                 ds.Append();
                 ds.FieldByName("K")->SetAsInteger(k);
                 ds.FieldByName("N")->SetAsString("n" + std::to_string(k));
                 ds.Post();
             }
             ds.First();
             ds.Next();
             ds.Delete();  // the 3
             ds.SetIndexFieldNames("K");
             ds.SetFilter("K > 1");
             ds.SetFiltered(true);
             ds.Last();
             ds.Edit();
             // The edit is not posted, so the source is still being edited when its packet and its
             // copy are taken.
             ds.FieldByName("N")->SetAsString("editado");
         }},
        {"no records",
         [](TClientDataSet& ds) {
             ds.FieldDefs().Add("K", ftInteger);
             ds.CreateDataSet();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet source(nullptr);
        c.fill(source);
        TClientDataSet viaPacket(nullptr), copy(nullptr);
        viaPacket.SetXMLData(source.XMLData());
        // The packet route above is the standard. The copy is never compared with values written
        // down here, so this test pins agreement between the two routes, while the other tests pin
        // what the packet itself contains.
        copy.CopyDataFrom(source);
        ASSERT_TRUE(copy.Active());
        EXPECT_TRUE(copy.FieldDefs().Equals(viaPacket.FieldDefs()));
        ASSERT_EQ(copy.FieldDefs().Count(), viaPacket.FieldDefs().Count());
        for (int i = 0; i < copy.FieldDefs().Count(); ++i) {
            // Compared property by property as well, so that a failure names the one that differs.
            const TFieldDef &a = copy.FieldDefs()[i], &b = viaPacket.FieldDefs()[i];
            EXPECT_EQ(a.Name(), b.Name());
            EXPECT_EQ(a.DataType(), b.DataType());
            EXPECT_EQ(a.Size(), b.Size());
            EXPECT_EQ(a.Precision(), b.Precision());
            EXPECT_EQ(a.Required(), b.Required());
            EXPECT_EQ(a.Attributes(), b.Attributes());
        }
        ASSERT_EQ(copy.RecordCount(), viaPacket.RecordCount());
        copy.First();
        viaPacket.First();
        // Both datasets advance in step. The check inside the loop fails if the copy ends early,
        // and the one after it fails if the copy has records left over.
        for (; !viaPacket.Eof(); copy.Next(), viaPacket.Next()) {
            ASSERT_FALSE(copy.Eof());
            EXPECT_EQ(copy.RecNo(), viaPacket.RecNo());
            // The row behind the bookmark must match as well as the record number, so both
            // datasets must have numbered their stored rows alike.
            EXPECT_EQ(copy.GetBookmark().Row, viaPacket.GetBookmark().Row);
            for (int i = 0; i < viaPacket.Fields().Count(); ++i) {
                const Variant a = copy.Fields()[i]->Value(), b = viaPacket.Fields()[i]->Value();
                SCOPED_TRACE(viaPacket.Fields()[i]->FieldName() + " at " +
                             std::to_string(viaPacket.RecNo()));
                ASSERT_EQ(a.VType(), b.VType());
                // The kinds were just found equal, so if one value is null the other is too and
                // there is nothing more to compare.
                if (a.IsNull()) continue;
                if (a.VType() == varDouble || a.VType() == varDate) {
                    const double x = a.AsDouble(), y = b.AsDouble();
                    // Compares the bits. An ordinary comparison would accept 0.0 for -0.0, which
                    // is one of the values filled in above.
                    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " / " << y;
                } else {
                    EXPECT_EQ(a.AsString(), b.AsString());
                }
            }
        }
        EXPECT_TRUE(copy.Eof());
        EXPECT_EQ(copy.XMLData(), viaPacket.XMLData());
    }
}

// A closed source has no packet: the copy raises and leaves the dataset as it was.
TEST(DataPacket, CopyDataFromAClosedSourceRaises) {
    TClientDataSet target(nullptr);
    target.FieldDefs().Add("K", ftInteger);
    target.CreateDataSet();
    target.Append();
    target.FieldByName("K")->SetAsInteger(1);
    target.Post();

    TClientDataSet closed(nullptr);
    // The target holds a record, so the checks that follow can tell an untouched dataset from one
    // that was cleared before the error.
    EXPECT_THROW(target.CopyDataFrom(closed), EDatabaseError);

    ASSERT_TRUE(target.Active());
    EXPECT_EQ(target.FieldByName("K")->AsInteger(), 1);
}

namespace {

// Everything a read leaves: the definitions, every cell and the order, or the
// error it raised.
std::string ReadOutcome(const std::string& xml, TFieldDefs& defs, TRecordStore& store,
                        TPacketPrefix* last = nullptr) {
    try {
        // With a prefix the reader may start from the text and definitions kept there and may
        // replace them. Without one it reads the packet from its first byte.
        if (last) ReadDataPacket(xml, defs, store, *last);
        else ReadDataPacket(xml, defs, store);
    } catch (const EDatabaseError& e) {
        // After an error neither the definitions nor the store is looked at. The message alone is
        // the outcome, including the position it tells, so two reads agree only if they fail for
        // the same reason at the same place.
        return "error: " + e.Message();
    }
    std::string out;
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& d = defs[i];
        out += d.Name() + " " + std::to_string(d.DataType()) + " " + std::to_string(d.Size()) +
               " " + std::to_string(d.Precision()) + " " + std::to_string(d.Attributes()) + "\n";
    }
    out += "rows " + std::to_string(store.RowCount()) + " columns " +
           std::to_string(store.Columns.size()) + "\n";
    // Order lists row numbers in their sequence, and the same number indexes the Deleted marks and
    // the cells. Printing the number as well makes a difference in numbering visible even when the
    // cells are equal.
    for (uint32_t row : store.Order) {
        out += std::to_string(row) + (store.Deleted[row] ? " deleted:" : ":");
        for (size_t c = 0; c < store.Columns.size(); ++c)
            out += " " + (store.IsNull(row, static_cast<int>(c))
                              ? std::string("null")
                              : VarToStr(store.Get(row, static_cast<int>(c))));
        out += "\n";
    }
    return out;
}

// Wraps ready-made FIELD and ROW elements into a complete packet on a single line. Nothing is
// escaped, so callers can put faulty markup or raw bytes in on purpose, and columns in error
// messages count from the declaration.
std::string Packet(const std::string& fields, const std::string& rows) {
    return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS>" +
           fields + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Packets of every shape a store and the reader's lists may keep room from:
// few fields and many (looked up another way), refusals at every stage,
// change logs, other encodings, deep nesting, many rows and long texts.
std::vector<std::string> PacketsOfEveryShape() {
    const std::string employee = Packet(
        "<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\"/><FIELD attrname=\"NOM_EMPL\" "
        "fieldtype=\"string\" WIDTH=\"40\"/><FIELD attrname=\"APE_EMPL\" fieldtype=\"string\" "
        "WIDTH=\"40\"/>",
        "<ROW COD_EMPL=\"230001001\" NOM_EMPL=\"María\" APE_EMPL=\"Gómez Muñoz\"/>");
    std::string manyFields, manyRow, manyRowShuffled, duplicateInMany;
    // Twenty columns, F0 to F19, strings at even numbers and integers at odd ones.
    for (int i = 0; i < 20; ++i) {
        const std::string n = "F" + std::to_string(i);
        manyFields += "<FIELD attrname=\"" + n + "\" fieldtype=\"" + (i % 2 ? "i4" : "string") +
                      "\" WIDTH=\"12\"/>";
        manyRow += " " + n + "=\"" + std::to_string(i) + "\"";
        if (i % 3)
            manyRowShuffled = " " + n + "=\"" + std::to_string(i * 7) + "\"" + manyRowShuffled;
    }
    // F7 already stands in the middle of the row, so the repeat comes only after all twenty
    // attributes.
    duplicateInMany = "<ROW" + manyRow + " F7=\"1\"/>";
    std::string manyRows, longText(20000, 'x');
    for (int i = 0; i < 300; ++i)
        manyRows +=
            "<ROW COD_EMPL=\"" + std::to_string(i) + "\" NOM_EMPL=\"n" + std::to_string(i) + "\"/>";
    std::string deep;
    // Elements the format does not know, 2000 levels deep and all closed again.
    for (int i = 0; i < 2000; ++i) deep += "<X a=\"1\">";
    for (int i = 0; i < 2000; ++i) deep += "</X>";
    const std::string ansiUndeclared =
        Packet("<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"20\"/>",
               "<ROW N=\"Bogot\xE1\"/><ROW N=\"\x80\"/>");
    std::string utf16 =
        "\xFF\xFE" + Utf16Bytes(employee.substr(employee.find("<DATAPACKET")), false);
    // The first entry must stay the employee packet: other tests take element 0 for it and rely on
    // its text and its fields. It returns between the odd ones, so an ordinary packet is also read
    // right after refused ones and after others with the same column names in another order or of
    // another type.
    return {
        employee,
        Packet(manyFields, "<ROW" + manyRow + "/><ROW" + manyRowShuffled + "/><ROW/>"),
        Packet(manyFields, duplicateInMany),
        Packet(manyFields + "<FIELD attrname=\"F3\" fieldtype=\"i4\"/>", ""),
        Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"A\" fieldtype=\"r8\"/>",
               ""),
        Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldname=\"a\" "
               "fieldtype=\"r8\"/>",
               ""),
        employee,
        Packet("<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\"/>", "<ROW COD_EMPL=\"abc\"/>"),
        Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/>", "<ROW A=\"1\" A=\"2\"/>"),
        employee.substr(0, employee.size() - 20),
        Packet("<FIELD attrname=\"A\" fieldtype=\"i2\"/><FIELD attrname=\"B\" "
               "fieldtype=\"boolean\"/><FIELD attrname=\"D\" fieldtype=\"date\"/><FIELD "
               "attrname=\"X\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>",
               "<ROW A=\"1\" B=\"TRUE\" D=\"20240229\" X=\"AAEC\"/><ROW RowState=\"4\" A=\"2\"/>"
               "<ROW RowState=\"8\" B=\"FALSE\"/><ROW RowState=\"2\" A=\"3\"/>"),
        ansiUndeclared,
        utf16,
        Packet("<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\"/><FIELD attrname=\"NOM_EMPL\" "
               "fieldtype=\"string\" WIDTH=\"40\"/>",
               manyRows + "<ROW NOM_EMPL=\"" + longText + "\"/>" + deep),
        employee,
        Packet("<FIELD attrname=\"A\" fieldtype=\"string.uni\" WIDTH=\"8\"/>",
               "<ROW A=\"&lt;&#233;&amp;\"/>"),
        Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/>", "<ROW A=\"1&bogus;\"/>"),
        employee,
        Packet("<FIELD attrname=\"APE_EMPL\" fieldtype=\"string\" WIDTH=\"40\"/><FIELD "
               "attrname=\"COD_EMPL\" fieldtype=\"r8\"/><FIELD attrname=\"NOM_EMPL\" "
               "fieldtype=\"string\" WIDTH=\"40\"/>",
               "<ROW COD_EMPL=\"1\" NOM_EMPL=\"Ana\" APE_EMPL=\"Ruiz\"/>"),
        employee,
        Packet("<FIELD attrname=\"COD_EMPL\" fieldtype=\"string\" WIDTH=\"9\"/><FIELD "
               "attrname=\"NOM_EMPL\" fieldtype=\"string\" WIDTH=\"40\"/><FIELD "
               "attrname=\"APE_EMPL\" fieldtype=\"string\" WIDTH=\"40\"/>",
               "<ROW COD_EMPL=\"1\" NOM_EMPL=\"Ana\" APE_EMPL=\"Ruiz\"/>"),
        employee,
    };
}

// Packets that start with the text of Packet up to the end of its METADATA,
// each after Packet itself, so that a reader that keeps that text reads only
// the rest: rows taken and refused, a bad end, and documents whose start
// differs in a way the reader must not overlook.
std::vector<std::string> PacketsAfterTheSameStart(const std::string& packet) {
    // The 11 is the length of the closing tag, so the kept start includes it and ends just before
    // ROWDATA.
    const size_t cut = packet.find("</METADATA>") + 11;
    const std::string start = packet.substr(0, cut);
    // Must be the same text that Packet writes, since its length is used to cut the declaration
    // off and get the body.
    const std::string declaration = "<?xml version=\"1.0\" standalone=\"yes\"?>";
    const std::string body = packet.substr(declaration.size());
    const std::string row =
        "<ROWDATA><ROW COD_EMPL=\"230001002\" NOM_EMPL=\"Ana\" APE_EMPL=\"Ruiz\"/>"
        "<ROW COD_EMPL=\"7\"/></ROWDATA></DATAPACKET>";
    // Some of these end early or go wrong soon after the shared start, and one hides its fault
    // behind 70,000 characters. Another has a byte that is no UTF-8, which changes how the start
    // itself has to be read. The last ones differ from the packet at their very beginning, so the
    // kept text does not apply to them.
    const std::vector<std::string> variants = {
        start + row,
        start + "<ROWDATA/></DATAPACKET>",
        start + "<ROWDATA><ROW COD_EMPL=\"abc\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW COD_EMPL=\"1\" COD_EMPL=\"2\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW NOM_EMPL=\"a&bogus;\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW NOM_EMPL=\"a<b\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW NOM_EMPL=\"x\"/></ROWDATA>",
        start,
        packet.substr(0, packet.size() - 20),
        start + row + "<X/>",
        start + row + "<!-- after -->",
        start + "<METADATA><FIELDS/></METADATA>" + row,
        start + "<!DOCTYPE DATAPACKET>" + row,
        start + "<ROWDATA><ROW NOM_EMPL=\"\x01\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW NOM_EMPL=\"Bogot\xE1\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW NOM_EMPL=\"\xC3\"/></ROWDATA></DATAPACKET>",
        start + "<ROWDATA><ROW NOM_EMPL=\"a\"/></ROWDATA></DATAPACKET>\xEF\xBF\xBE",
        start + "<ROWDATA><ROW NOM_EMPL=\"" + std::string(70000, 'y') +
            "\"/></ROWDATA></DATAPACKET>\x02",
        "\xEF\xBB\xBF" + packet,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body,
        "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY e \"x\">]>" + body,
        body,
    };
    std::vector<std::string> out;
    for (const std::string& v : variants) {
        // Each variant is read twice in a row: first after the ordinary packet, then after itself,
        // when the reader may hold a start taken from the variant or none at all.
        out.push_back(packet);
        out.push_back(v);
        out.push_back(v);
    }
    // The same again after packets whose start is each of the others'.
    for (const std::string& v : variants) {
        out.push_back(v);
        out.push_back(v);
        out.push_back(packet);
    }
    return out;
}

}  // namespace

// A store and a reader that keep their room from packet to packet (a dataset
// reopened on a lookup, a thread that reads many packets) must give what a
// fresh read gives, for every packet that follows any other.
TEST(DataPacket, ReadsAfterOtherPacketsGiveWhatAFreshReadGives) {
    std::vector<std::string> packets = PacketsOfEveryShape();
    // The list is complete before the loop begins and holds its own strings, so growing packets
    // here cannot disturb it, although it was built from the first element.
    for (const std::string& p : PacketsAfterTheSameStart(packets[0])) packets.push_back(p);
    // Three readers see each packet: a fresh one that sets the standard, one that reuses its
    // definitions and store, and one that also keeps the start of the last packet. A difference in
    // the third alone points at the kept start.
    TFieldDefs keptDefs, prefixDefs;
    TRecordStore keptStore, prefixStore;
    TPacketPrefix last;
    // In the second round the first packet follows the last one, and every store has already grown
    // to its largest size.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < packets.size(); ++i) {
            TFieldDefs defs;
            TRecordStore store;
            const std::string fresh = ReadOutcome(packets[i], defs, store);
            EXPECT_EQ(ReadOutcome(packets[i], keptDefs, keptStore), fresh) << "packet " << i;
            EXPECT_EQ(ReadOutcome(packets[i], prefixDefs, prefixStore, &last), fresh)
                << "packet " << i << " after the kept start";
        }
    }
}

// The reader keeps the start of a packet in UTF-8 it loaded, and only of one.
TEST(DataPacket, KeepsTheStartOnlyOfPacketsItLoaded) {
    const std::string packet = PacketsOfEveryShape()[0];
    const std::string start = packet.substr(0, packet.find("</METADATA>") + 11);
    TFieldDefs defs;
    TRecordStore store;
    // Shared by all the cases, so an expected false after a true means that the earlier start was
    // dropped and not merely that no new one was stored.
    TPacketPrefix last;
    struct Case {
        std::string packet;
        bool kept;
    };
    // The refused case fails only in its rows, after a start equal to the kept one, and still
    // leaves nothing behind. The last case stretches the METADATA tag with 5000 blanks, which XML
    // allows, and a start of that length is not kept.
    const std::vector<Case> cases = {
        {packet, true},
        {start + "<ROWDATA><ROW COD_EMPL=\"abc\"/></ROWDATA></DATAPACKET>", false},
        {packet, true},
        {start + "<ROWDATA><ROW NOM_EMPL=\"Bogot\xE1\"/></ROWDATA></DATAPACKET>", false},
        {packet, true},
        {"\xFF\xFE" + Utf16Bytes(packet.substr(packet.find("<DATAPACKET")), false), false},
        {packet.substr(0, packet.find("<METADATA>")) + "<METADATA" + std::string(5000, ' ') +
             packet.substr(packet.find("<METADATA>") + 9),
         false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ReadOutcome(cases[i].packet, defs, store, &last);
        // An empty text is the sign that nothing is kept.
        EXPECT_EQ(!last.Text.empty(), cases[i].kept) << "case " << i;
        if (cases[i].kept) {
            EXPECT_EQ(last.Text, start) << "case " << i;
            EXPECT_TRUE(last.Defs.Equals(defs)) << "case " << i;
        }
    }
}

// An end tag names the element open where it stands, with blanks at most
// before its '>'; any other name is refused where the tag starts, whether the
// packet is read whole or after a kept start.
TEST(DataPacket, EndTagsMustNameTheOpenElement) {
    const std::string packet = PacketsOfEveryShape()[0];
    // This start is 270 characters long, and the columns in the expected messages rest on it. The
    // opening ROWDATA tag takes nine more, so a wrong end tag right after it begins at column 280.
    // Changing the employee packet's fields moves all these numbers.
    const std::string start = packet.substr(0, packet.find("</METADATA>") + 11);
    const std::string mismatched =
        "error: Invalid XML data packet: mismatched tag at line 1, column ";
    // An empty outcome: the packet loads, without rows.
    const struct {
        std::string rest, outcome;
    } cases[] = {
        {"<ROWDATA></ROWDATA ></DATAPACKET>", ""},
        {"<ROWDATA></ROWDATA\r\n\t></DATAPACKET  >", ""},
        {"<ROWDATA></ROWDATAX></DATAPACKET>", mismatched + "280"},
        {"<ROWDATA></ROWDAT></DATAPACKET>", mismatched + "280"},
        {"<ROWDATA></ROWDATA:x></DATAPACKET>", mismatched + "280"},
        {"<ROWDATA></ROWDATA-></DATAPACKET>", mismatched + "280"},
        {"<ROWDATA></rowdata></DATAPACKET>", mismatched + "280"},
        {"<ROWDATA></></DATAPACKET>", mismatched + "280"},
        {"<ROWDATA></ROWDAT", mismatched + "280"},
        {"<ROWDATA><ROW/></ROW></ROWDATA></DATAPACKET>", mismatched + "286"},
        {"<ROWDATA></ROWDATA></DATAPACKET></DATAPACKET>", mismatched + "303"},
        {"<ROWDATA></ROWDATA x></DATAPACKET>",
         "error: Invalid XML data packet: not well-formed (invalid token) at line 1, column 290"},
        {"<ROWDATA></ROWDATA",
         "error: Invalid XML data packet: unclosed token at line 1, column 289"},
    };
    TFieldDefs defs;
    TRecordStore store;
    // The outcome of the same start with an empty ROWDATA element. Cases that load are compared
    // with it, as they differ only in how they write the end tags.
    const std::string empty = ReadOutcome(start + "<ROWDATA/></DATAPACKET>", defs, store);
    TPacketPrefix last;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        const std::string expected = c.outcome.empty() ? empty : c.outcome;
        EXPECT_EQ(ReadOutcome(start + c.rest, defs, store), expected);
        // Loads the ordinary packet first, so that last holds its start when the case is read.
        // This is repeated for each case because a refused packet drops the kept start.
        ReadOutcome(packet, defs, store, &last);
        // The message must be the same as for the whole read, so columns still count from the
        // beginning of the document when the reader skips the part it knows.
        EXPECT_EQ(ReadOutcome(start + c.rest, defs, store, &last), expected);
    }
}

// A byte that is no UTF-8 or no XML character is refused at its own place,
// wherever it lies among plain and accented characters.
TEST(DataPacket, RefusesABadCharacterAtItsOwnByte) {
    // The encoding is declared, so a bad byte is final. Without the declaration the reader would
    // try the text again as ANSI, and bytes such as 0x80 would load.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"200\"/></FIELDS>"
        "</METADATA><ROWDATA><ROW N=\"";
    std::vector<std::string> before;
    // The plain texts put the bad byte at every distance from 0 to 17. The accented ones mix tabs
    // and two-byte letters, and as each step adds two bytes they reach distances up to 34.
    for (int k = 0; k <= 17; ++k) {
        before.push_back(std::string(static_cast<size_t>(k), 'a'));
        std::string accented;
        for (int j = 0; j < k; ++j) accented += j % 3 ? "ñ" : "a\t";
        before.push_back(accented);
    }
    // Two control characters, a continuation byte on its own, a byte that UTF-8 never uses,
    // sequences that break off, an overlong form, the noncharacter U+FFFE and an encoded
    // surrogate. For those of several bytes the error is told at the first one.
    const std::string bad[] = {"\x01",  "\x1F",     "\x80",     "\xFF",         "\xC3",
                               "\xC3(", "\xC1\x81", "\xE2\x82", "\xEF\xBF\xBE", "\xED\xA0\x80"};
    for (const std::string& b : bad) {
        for (const std::string& pre : before) {
            const std::string xml = head + pre + b + "\"/></ROWDATA></DATAPACKET>";
            SCOPED_TRACE(xml);
            TFieldDefs defs;
            TRecordStore store;
            EXPECT_EQ(ReadOutcome(xml, defs, store),
                      "error: Invalid XML data packet: not well-formed (invalid token) at line 1, "
                      "column " +
                          std::to_string(head.size() + pre.size() + 1));
        }
    }
}

// Float values: whole numbers, signed or not, as every other number, to the
// bit (the sign of a zero too); what is no number is refused.
TEST(DataPacket, ReadsFloatValuesToTheBit) {
    // The whole numbers run from one digit up to twenty, past what a signed 64-bit integer holds.
    // 9007199254740993 lies halfway between two doubles and must go to the even one, ending in 2.
    // A plus sign before a minus is accepted, but no other doubled sign and no blank is. An empty
    // attribute is refused and does not count as null.
    const struct {
        std::string text;
        double value;
        bool valid;
    } cases[] = {
        {"0", 0.0, true},
        {"-0", -0.0, true},
        {"+0", 0.0, true},
        {"007", 7.0, true},
        {"230001001", 230001001.0, true},
        {"-42", -42.0, true},
        {"+-5", -5.0, true},
        {"999999999999999", 999999999999999.0, true},
        {"-999999999999999", -999999999999999.0, true},
        {"1234567890123456", 1234567890123456.0, true},
        {"9007199254740993", 9007199254740992.0, true},
        {"12345678901234567890", 12345678901234567890.0, true},
        {"12.5", 12.5, true},
        {"-1e3", -1000.0, true},
        {"0.1", 0.1, true},
        {"-", 0, false},
        {"+", 0, false},
        {"", 0, false},
        {"--5", 0, false},
        {"++5", 0, false},
        {"5-", 0, false},
        {" 5", 0, false},
        {"5 ", 0, false},
        {"1,5", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFieldDefs defs;
        TRecordStore store;
        try {
            ReadDataPacket(
                Packet("<FIELD attrname=\"F\" fieldtype=\"r8\"/>", "<ROW F=\"" + c.text + "\"/>"),
                defs, store);
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.valid) << e.Message();
            // The whole message is checked, including its opening words. Nothing stands before
            // them, as the packet is read without a dataset.
            EXPECT_EQ(e.Message(),
                      "Invalid data packet: '" + c.text + "' is not a valid value for field 'F'");
            continue;
        }
        // Reached only when the read raised nothing, so a text that should have been refused fails
        // here.
        ASSERT_TRUE(c.valid);
        const double read = store.Columns[0].Floats[0];
        // Compares the bits, because an ordinary comparison would take a zero with the wrong sign
        // for the right one.
        EXPECT_EQ(std::memcmp(&read, &c.value, sizeof read), 0) << read;
    }
}

namespace {

// Stands in for the server: whatever is asked for, it returns the packet set at that moment. A
// test changes the member between two openings to let the data change.
struct PacketServer : IProviderServer {
    std::string packet;
    std::string RequestPacket(const std::string&, const TParams&, const std::string&) override {
        return packet;
    }
};

// What a dataset shows after opening on the packet: its own packet and what
// its fields read on each record, or the error.
std::string OpenOutcome(TClientDataSet& ds) {
    try {
        // Only the opening is guarded. An error while the records are read afterwards would leave
        // the helper and fail the test, as it is not an outcome to compare.
        ds.Open();
    } catch (const EDatabaseError& e) {
        return "error: " + e.Message();
    }
    std::string out = ds.XMLData();
    // Each field is printed with its FieldNo, so a field bound to another column shows up even
    // when the values happen to be equal.
    for (ds.First(); !ds.Eof(); ds.Next())
        for (const auto& f : ds.Fields())
            out += " " + f->FieldName() + "#" + std::to_string(f->FieldNo()) + "=" +
                   (f->IsNull() ? std::string("null") : f->AsString());
    return out;
}

// The arguments of one CreateField call, so a layout can be written as a plain table. The order of
// the members is the order in the braces of the layouts below.
struct FieldSpec {
    const char* name;
    TFieldType type;
    int size;
    TFieldKind kind;
};
using FieldLayout = std::vector<FieldSpec>;

// A lookup dataset as the plugin makes them, with the given persistent fields.
void MakeLookup(TClientDataSet& ds, PacketServer& server, const FieldLayout& fields) {
    // PacketServer ignores the provider name, so it does not influence the result. The dataset is
    // given the server's address, so the server has to live as long as the dataset may ask it for
    // packets. An empty layout creates no fields, and they are then made from each packet.
    ds.SetProviderName("DtsPBiEmple");
    ds.SetRemoteServer(&server);
    for (const FieldSpec& f : fields) ds.CreateField(f.name, f.type, f.size, f.kind);
}

}  // namespace

// A lookup dataset, closed and opened again on each packet the server
// returns, shows what a new dataset opened on that packet shows.
TEST(ClientDataSet, ReopeningOnEachPacketShowsWhatANewDatasetShows) {
    std::vector<std::string> packets = PacketsOfEveryShape();
    for (const std::string& p : PacketsAfterTheSameStart(packets[0])) packets.push_back(p);
    // Fields made from each packet, the employee's own, with a calculated one
    // among them, named in another case, of another kind of value, or with
    // one that few packets have.
    const std::vector<FieldLayout> layouts = {
        {},
        {{"COD_EMPL", ftFloat, 0, fkData},
         {"NOM_EMPL", ftString, 40, fkData},
         {"APE_EMPL", ftString, 40, fkData}},
        {{"NOM_EMPL", ftString, 40, fkData},
         {"NOMBRE", ftString, 80, fkCalculated},
         {"cod_empl", ftFloat, 0, fkData}},
        {{"COD_EMPL", ftString, 20, fkData}},
        {{"A", ftInteger, 0, fkData}},
    };
    for (size_t l = 0; l < layouts.size(); ++l) {
        // Declared before the dataset, so it is destroyed after it. There is one server and one
        // lookup for each layout, and that lookup lives through all the packets.
        PacketServer server;
        TClientDataSet lookup(nullptr);
        MakeLookup(lookup, server, layouts[l]);
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < packets.size(); ++i) {
                // Set once for both datasets, so the new one and the reopened one are given
                // exactly the same text.
                server.packet = packets[i];
                TClientDataSet fresh(nullptr);
                MakeLookup(fresh, server, layouts[l]);
                // May well be an error, since many packets lack a column that the layout demands
                // or are refused by the reader. The reopened dataset must then fail with the same
                // message.
                const std::string expected = OpenOutcome(fresh);
                // Closing makes the next Open ask the server again. The very first time the
                // dataset has never been opened, so Close must also work on a closed one.
                lookup.Close();
                EXPECT_EQ(OpenOutcome(lookup), expected) << "layout " << l << " packet " << i;
            }
        }
    }
}

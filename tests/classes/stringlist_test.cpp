#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/Classes.h"
#include "rtl/Exceptions.h"
#include "support/TempHome.h"

namespace {

std::vector<std::string> Items(const TStringList& l) { return {l.begin(), l.end()}; }

TEST(StringListDelimited, StrictReadingWithQuotes) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"", {}},
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a", ""}},
        {";a", {"", "a"}},
        {";", {"", ""}},
        {" a ; b ", {" a ", " b "}},
        {"\"x;y\";z", {"x;y", "z"}},
        {"\"a\"\"b\";c", {"a\"b", "c"}},
        {"\"ab\"cd;e", {"ab", "cd", "e"}},  // text after the closing quote is a field of its own
        {"\"abc", {"abc"}},                 // no closing quote: to the end
        {"a\"b;c", {"a\"b", "c"}},          // a quote inside a field is plain text
        {"\"\";x", {"", "x"}},
        {"\"a\" ;b", {"a", " ", "b"}},
        {"ñ;😀", {"ñ", "😀"}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.Delimiter = ';';
        l.StrictDelimiter = true;
        l.Add("old");
        l.SetDelimitedText(c.text);
        EXPECT_EQ(Items(l), c.want) << c.text;
    }
}

TEST(StringListDelimited, LooseReadingSplitsAtBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {" a b ,c ", {"a", "b", "c"}},
        {"a, ,b", {"a", "", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"a,", {"a", ""}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetDelimitedText(c.text);
        EXPECT_EQ(Items(l), c.want) << c.text;
    }
    TStringList nul;
    nul.SetDelimitedText(std::string("a,b\0,c", 6));  // the text ends at a NUL
    EXPECT_EQ(Items(nul), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListDelimited, WritingQuotesWhatReadingWouldSplit) {
    TStringList l;
    for (const char* s : {"a b", "x", "q\"t", "", "c,d"}) l.Add(s);
    EXPECT_EQ(l.DelimitedText(), "\"a b\",x,\"q\"\"t\",,\"c,d\"");
    EXPECT_EQ(l.CommaText(), l.DelimitedText());
    TStringList back;
    back.SetDelimitedText(l.DelimitedText());
    EXPECT_EQ(Items(back), Items(l));

    l.StrictDelimiter = true;
    l.Delimiter = ';';
    EXPECT_EQ(l.DelimitedText(), "a b;x;\"q\"\"t\";;c,d");

    TStringList one;
    one.Add("");
    EXPECT_EQ(one.DelimitedText(), "\"\"");
    TStringList none;
    EXPECT_EQ(none.DelimitedText(), "");
}

TEST(StringListText, LinesAtEveryBreak) {
    TStringList l;
    l.SetText("a\r\nb\rc\nd\r\n\r\ne");
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
    l.SetText("\n");
    EXPECT_EQ(Items(l), (std::vector<std::string>{""}));
}

TEST(StringListNames, NameValueLines) {
    TStringList l;
    l.Add("Usuar=ADMIN");
    l.Add("plain");
    l.Add("Format=d=m");
    EXPECT_EQ(l.Values("usuar"), "ADMIN");
    EXPECT_EQ(l.Values("FORMAT"), "d=m");
    EXPECT_EQ(l.Values("plain"), "");
    EXPECT_EQ(l.Names(1), "");
    EXPECT_EQ(l.Names(2), "Format");
    EXPECT_EQ(l.ValueFromIndex(2), "d=m");
    l.SetValues("USUAR", "X");
    EXPECT_EQ(l[0], "USUAR=X");  // the name as given replaces the line
    l.SetValues("Nuevo", "1");
    EXPECT_EQ(l[3], "Nuevo=1");
    l.SetValues("usuar", "");
    EXPECT_EQ(l.IndexOfName("Usuar"), -1);
    EXPECT_EQ(l.IndexOf("PLAIN"), 0);
    l.CaseSensitive = true;
    EXPECT_EQ(l.IndexOf("PLAIN"), -1);
}

TEST(StringListEdits, IndexErrorsAndSortedDuplicates) {
    TStringList l;
    l.Add("b");
    try {
        (void)l[5];
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
    EXPECT_THROW(l.Delete(-1), EListError);
    EXPECT_THROW(l.Insert(3, "x"), EListError);
    l.Insert(1, "a");
    l.Sort();
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b"}));

    TStringList s;
    s.Sorted = true;
    s.Add("m");
    s.Add("B");
    EXPECT_EQ(s.Add("b"), 0);  // ignored duplicate: the one already there
    s.Add("z");
    EXPECT_EQ(Items(s), (std::vector<std::string>{"B", "m", "z"}));
    EXPECT_THROW(s.Insert(0, "a"), EListError);
    s.Duplicates = TDuplicates::dupError;
    EXPECT_THROW(s.Add("M"), EListError);
    s.Duplicates = TDuplicates::dupAccept;
    s.Add("M");
    EXPECT_EQ(s.Count(), 4);
}

TEST(StringListFiles, EncodingsOnDisk) {
    testsupport::TempHome home;
    const std::string f = home.Path() + "/l.txt";
    TStringList l;
    l.Add("Año");
    l.Add("€ 漢");
    l.SaveToFile(f);
    EXPECT_EQ(testsupport::ReadAll(f), "A\xF1o\r\n\x80 ?\r\n");
    l.SaveToFile(f, TTextEncoding::UTF8);
    EXPECT_EQ(testsupport::ReadAll(f),
              "\xEF\xBB\xBF"
              "Año\r\n€ 漢\r\n");

    TStringList r;
    r.LoadFromFile(f);  // the mark says UTF-8
    EXPECT_EQ(Items(r), (std::vector<std::string>{"Año", "€ 漢"}));
    r.Add("ñ");
    r.SaveToFile(f);  // and so it is written back
    EXPECT_EQ(testsupport::ReadAll(f),
              "\xEF\xBB\xBF"
              "Año\r\n€ 漢\r\nñ\r\n");

    testsupport::TempHome h2;
    const std::string a = h2.Path() + "/ansi.txt";
    {
        TStringList w;
        w.Add("Válida");
        w.SaveToFile(a, TTextEncoding::ANSI);
    }
    TStringList ra;
    ra.LoadFromFile(a);
    EXPECT_EQ(ra[0], "Válida");
    TStringList ru;
    ru.LoadFromFile(a, TTextEncoding::UTF8);  // read as told, bytes kept
    EXPECT_EQ(ru[0], "V\xE1lida");
    EXPECT_THROW(ru.LoadFromFile(h2.Path() + "/missing"), EFOpenError);
}

}  // namespace

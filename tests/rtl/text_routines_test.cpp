#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Text.h"

namespace {

TEST(TextLength, CountsCodePointsAndEachInvalidByte) {
    struct Case {
        std::string s;
        int n;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"Válida", 6},
        {"ñandú", 5},
        {"😀a", 2},  // 4-byte code point
        {"\xFF"
         "ab",
         3},                  // stray byte
        {"\xC3", 1},          // cut sequence
        {"\xC0\xAF", 2},      // overlong form
        {"\xED\xA0\x80", 3},  // encoded surrogate
        {"\xE2\x82", 2},      // cut 3-byte sequence
    };
    for (const auto& c : cases) EXPECT_EQ(Length(c.s), c.n) << c.s;
}

TEST(TextCopy, CutsAtCodePointsOnly) {
    struct Case {
        std::string s;
        int index, count;
        std::string want;
    } cases[] = {
        {"Válida", 2, 3, "áli"},
        {"Válida", 0, 2, "Vá"},   // index below 1 counts as 1
        {"Válida", 5, 10, "da"},  // clipped at the end
        {"Válida", 7, 1, ""},
        {"Válida", 2, -1, ""},
        {"😀😀x", 2, 5, "😀x"},
        {"a\xFF"
         "b",
         2, 1, "\xFF"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Copy(c.s, c.index, c.count), c.want) << c.s << " " << c.index;
    EXPECT_EQ(Copy("añob", 3), "ob");
    EXPECT_EQ(Copy("añob", -4), "añob");
}

TEST(TextPos, CodePointPositionsAndOffsets) {
    EXPECT_EQ(Pos("lida", "Válida"), 3);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("a", "banana", 3), 4);
    EXPECT_EQ(Pos("a", "banana", 7), 0);
    EXPECT_EQ(Pos("a", "banana", 0), 0);
    EXPECT_EQ(Pos("😀", "a😀b😀", 3), 4);
    EXPECT_EQ(Pos("ñ", "España"), 5);
    // A continuation byte never matches inside a character.
    EXPECT_EQ(Pos("\xA9", "é"), 0);
    EXPECT_EQ(Pos("\xA9", "é\xA9"), 2);
}

TEST(TextTrim, StripsCodePointsUpTo32Only) {
    EXPECT_EQ(Trim("\t\r\n  ñ a \x01"), "ñ a");
    EXPECT_EQ(TrimLeft("  x  "), "x  ");
    EXPECT_EQ(TrimRight("  x  "), "  x");
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space stays
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
    EXPECT_EQ(Trim("   "), "");
}

TEST(TextCase, AsciiCasingLeavesOtherLettersAlone) {
    EXPECT_EQ(UpperCase("ñandú abc"), "ñANDú ABC");
    EXPECT_EQ(LowerCase("ÑANDÚ ABC"), "ÑandÚ abc");
}

TEST(TextCase, AnsiCasingCoversLatinLetters) {
    struct Case {
        std::string lower, upper;
    } pairs[] = {
        {"ñandú", "ÑANDÚ"}, {"àéíóüç", "ÀÉÍÓÜÇ"}, {"ąčęłńśźż", "ĄČĘŁŃŚŹŻ"}, {"őűœ", "ŐŰŒ"},
        {"ÿ", "Ÿ"},         {"αβγ", "ΑΒΓ"},       {"жизнь", "ЖИЗНЬ"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(AnsiUpperCase(p.lower), p.upper);
        EXPECT_EQ(AnsiLowerCase(p.upper), p.lower);
    }
    EXPECT_EQ(AnsiUpperCase("ß÷µ"), "ß÷µ");  // no single capital / not letters
    EXPECT_EQ(AnsiUpperCase("ıſ"), "IS");
    EXPECT_EQ(AnsiLowerCase("İ×"), "i×");
    EXPECT_EQ(AnsiUpperCase("a\xFF"
                            "b"),
              "A\xFF"
              "B");  // invalid bytes kept
}

TEST(TextCompare, CompareTextFoldsAsciiOnly) {
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abd", "ABC"), 0);
    EXPECT_LT(CompareText("ab", "ABC"), 0);
    EXPECT_EQ(CompareText("Abc", "aBC"), 0);
    EXPECT_GT(CompareText("_", "a"), 0);  // letters compared as capitals
    EXPECT_TRUE(SameText("Válida", "VáLIDA"));
    EXPECT_FALSE(SameText("Válida", "VÁLIDA"));
    EXPECT_LT(CompareStr("A", "a"), 0);
    EXPECT_EQ(CompareStr("ñ", "ñ"), 0);
}

// SameText compares words at a time; every byte pair, at the start, middle
// and end of texts of each length around the word sizes, against CompareText.
TEST(TextCompare, SameTextAgreesWithCompareTextForEveryBytePair) {
    // Letters of both cases, the bytes next to each range, a byte that is no
    // text and a two-byte character.
    const std::string base =
        "aZ_m9{@`zA\x80"
        "ñQq~ 0Yy";
    int mismatches = 0;
    std::string first;
    for (size_t len = 1; len <= base.size(); ++len) {
        for (bool flipped : {false, true}) {
            std::string other = base.substr(0, len);
            if (flipped)
                for (char& c : other)
                    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c ^= 0x20;
            for (size_t pos : {size_t{0}, len / 2, len - 1}) {
                std::string a = base.substr(0, len), b = other;
                for (int x = 0; x < 256; ++x) {
                    for (int y = 0; y < 256; ++y) {
                        a[pos] = static_cast<char>(x);
                        b[pos] = static_cast<char>(y);
                        if (SameText(a, b) != (CompareText(a, b) == 0) && mismatches++ == 0)
                            first = "len " + std::to_string(len) + " pos " + std::to_string(pos) +
                                    " bytes " + std::to_string(x) + "/" + std::to_string(y);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << first;
    EXPECT_FALSE(SameText("abcdefgh", "abcdefghi"));
    EXPECT_TRUE(SameText("", ""));
}

TEST(TextCompare, TextTestsUseFullCasing) {
    EXPECT_TRUE(StartsText("áB", "ÁBC"));
    EXPECT_FALSE(StartsText("abcd", "abc"));
    EXPECT_TRUE(EndsText("ÑA", "españa"));
    EXPECT_TRUE(ContainsText("Año nuevo", "ÑO N"));
    EXPECT_TRUE(ContainsText("x", ""));
}

TEST(TextReplace, FlagsChooseFirstOrAllAndCase) {
    struct Case {
        std::string s, oldp, newp;
        TReplaceFlags flags;
        std::string want;
    } cases[] = {
        {"aXbXc", "X", "-", 0, "a-bXc"},
        {"aXbXc", "X", "-", rfReplaceAll, "a-b-c"},
        {"aXbxc", "x", "-", rfReplaceAll, "aXb-c"},
        {"aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase, "a-b-c"},
        {"aXbxc", "x", "-", rfIgnoreCase, "a-bxc"},
        {"Ñu ñu", "ñ", "n", rfReplaceAll | rfIgnoreCase, "nu nu"},
        {"aıb", "I", "-", rfReplaceAll | rfIgnoreCase, "a-b"},  // casing changes byte length
        {"aa", "a", "aa", rfReplaceAll, "aaaa"},                // no rescan of the replacement
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"", "a", "x", rfReplaceAll, ""},
        {"a😀b😀", "😀", "", rfReplaceAll, "ab"},
        {"é", "\xA9", "x", rfReplaceAll, "é"},  // never splits a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringReplace(c.s, c.oldp, c.newp, c.flags), c.want) << c.s << " / " << c.oldp;
}

TEST(TextBuild, StringOfCharAndQuotes) {
    EXPECT_EQ(StringOfChar(U'ñ', 3), "ñññ");
    EXPECT_EQ(StringOfChar(U'\U0001F600', 2), "😀😀");
    EXPECT_EQ(StringOfChar(U'x', 0), "");
    EXPECT_EQ(StringOfChar(U'x', -2), "");
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuotedStr(""), "''");
}

TEST(TextBuild, AnsiDequotedStr) {
    struct Case {
        std::string s, want;
    } cases[] = {
        {"'abc'", "abc"}, {"'ab''c'", "ab'c"},
        {"abc", "abc"},   {"'abc", "'abc"},  // unterminated: as it was
        {"''", ""},       {"'ab'cd", "ab"},  // what follows the closing quote is dropped
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiDequotedStr(c.s, '\''), c.want) << c.s;
    EXPECT_EQ(AnsiDequotedStr("\"a\"\"b\"", '"'), "a\"b");
}

TEST(TextUnicode, Utf16And32Conversions) {
    const std::string s = "Válida 😀";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
    EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(s)), s);
    EXPECT_EQ(Utf8ToUtf16("😀"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf32("a\xFF"), (std::u32string{U'a', 0xFFFD}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}),
              "a\xEF\xBF\xBD"
              "b");  // lone surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00}), "\xEF\xBF\xBD");
    EXPECT_EQ(CharToUtf8(U'€'), "€");
    EXPECT_EQ(CharToUtf8(0x110000), "\xEF\xBF\xBD");
}

TEST(TextAnsi, Windows1252RoundTrip) {
    struct Case {
        std::string utf8, ansi;
    } cases[] = {
        {"Válida", "V\xE1lida"},
        {"ñ", "\xF1"},
        {"€", "\x80"},
        {"Año “x” – œ", "A\xF1o \x93x\x94 \x96 \x9C"},
        {"漢", "?"},
        {"😀b", "?b"},
        {"a\xFF", "a?"},         // invalid byte
        {"x\xFFy\xC3", "x?y?"},  // invalid between ASCII, cut sequence at the end
        {"12|€|ab|ñ", "12|\x80|ab|\xF1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToUtf8("V\xE1lida \x80\xF1"), "Válida €ñ");
    // Every byte of the code page comes back as it was.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

}  // namespace

TEST(TextLines, SplitsAtEveryKindOfBreak) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

// Lines are scanned a word at a time: a break must be found wherever it falls
// in a word, and a line may span several words.
TEST(TextLines, FindsBreaksAtEveryPlaceOfAWord) {
    for (const char* corte : {"\r\n", "\r", "\n"}) {
        for (size_t largo = 0; largo <= 20; ++largo) {
            const std::vector<std::string> lineas = {std::string(largo, 'a'),
                                                     std::string(largo + 3, 'b'), "c"};
            const std::string texto = lineas[0] + corte + lineas[1] + corte + lineas[2];
            SCOPED_TRACE(testing::Message() << largo << " " << texto.size());
            EXPECT_EQ(SplitLines(texto), lineas);
        }
    }
}

TEST(TextAnsi, ConvertsACharacterWhereverItFallsInAWord) {
    for (size_t antes = 0; antes <= 20; ++antes) {
        const std::string ascii(antes, 'x');
        EXPECT_EQ(Utf8ToAnsi(ascii + "ñ" + ascii + "yz"), ascii + "\xF1" + ascii + "yz") << antes;
    }
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Ugnproce.h"
#include "plugin/CTolvex.h"
#include "rtl/WideStrings.h"

namespace {

std::vector<std::string> Entradas() {
    return gSlParams ? std::vector<std::string>(gSlParams->begin(), gSlParams->end())
                     : std::vector<std::string>{};
}

class SesionTest : public ::testing::Test {
protected:
    void SetUp() override { gStParHpv.clear(); }
};

TEST_F(SesionTest, SepararParametrosCases) {
    struct Case {
        std::string text;
        std::vector<std::string> entries;
        std::string rest;  // gStParHpv afterwards
    } cases[] = {
        {"uno dos   tres", {"uno", "dos", "tres"}, ""},
        {"\"a b  c \" d", {"a b  c", "d"}, ""},
        {"\"abc def", {"", "abc", "def"}, ""},  // no closing quote: one empty entry
        {" uno", {"", "uno"}, ""},              // the first pass sees the leading blank
        {"a\tb c", {"a\tb", "c"}, ""},          // only the blank separates
        {"ANDx uno andy", {"uno"}, "ANDx"},     // both leave; the first one stays
        {"uno AND COD_EMPR = 1", {"uno", "COD_EMPR", "=", "1"}, "AND"},  // the word as split
        {"\"AND X = 1\" y", {"y"}, "AND X = 1"},
        {"ab\"cd\" e", {"b", "d", "e"}, ""},  // a quote inside a word
        {"Año ñandú", {"Año", "ñandú"}, ""},
        {"\"\"", {""}, ""},
        {"\"  \" x", {"", "x"}, ""},        // a group of blanks is one empty entry
        {"\tuno dos", {"uno", "dos"}, ""},  // a leading tab is no blank: no empty entry
        {"uno\t\r\n", {"uno"}, ""},         // trailing control characters end the word
        {"a\"b", {"", "b"}, ""},            // the pass drops "a" and cuts at the quote
        {"\" ab", {"", "ab"}, ""},          // open quote, then blanks: still one empty entry
        {"\"a\"\"b\"", {"a", "b"}, ""},     // groups side by side
        {"x and", {"x"}, "and"},            // an AND entry in small letters
    };
    for (const auto& c : cases) {
        gStParHpv = c.text;
        SepararParametros();
        EXPECT_EQ(Entradas(), c.entries) << c.text;
        EXPECT_EQ(gStParHpv, c.rest) << c.text;
    }
}

TEST_F(SesionTest, SepararParametrosMakesANewAcceptingList) {
    gStParHpv = "b a b";
    SepararParametros();
    TStringList* first = gSlParams;
    EXPECT_EQ(Entradas(), (std::vector<std::string>{"b", "a", "b"}));  // unsorted, duplicates kept
    gStParHpv = "c";
    SepararParametros();
    EXPECT_NE(gSlParams, first);
    EXPECT_EQ(first->Count(), 3);  // the old list is left alone
    EXPECT_EQ(Entradas(), (std::vector<std::string>{"c"}));
}

TEST_F(SesionTest, SepararParametrosLongTextSplitsEveryWord) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "w ";
    gStParHpv = text;
    SepararParametros();
    EXPECT_EQ(gSlParams->Count(), 20000);
}

TEST_F(SesionTest, IntakeFillsGlobalsInOrder) {
    TomarSesion("DCOM", "ALIAS", "srv01", "usu", "clave", "3", "uno \"dos tres\"",
                "7.1.2;2026-12-31");
    EXPECT_EQ(gStProtocolo, "DCOM");
    EXPECT_EQ(gStAliasCnx, "ALIAS");
    EXPECT_EQ(gStParSrv, "srv01");
    EXPECT_EQ(gStParUsu, "usu");
    EXPECT_EQ(gStParPas, "clave");
    EXPECT_EQ(gStParEmp, "3");
    EXPECT_EQ(gStParHpv, "");
    EXPECT_EQ(Entradas(), (std::vector<std::string>{"uno", "dos tres"}));
    EXPECT_EQ(gStServerGUID, "{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}");
    EXPECT_EQ(gStServerName, "XTolvex.XTolvexDmr");
    EXPECT_EQ(gStServerGUIDNet, "{58F95EA2-ED85-40EE-B6F8-7921BA199F89}");
    EXPECT_EQ(gStServerNameNet, "XTolvexBD.XTolvex");
    EXPECT_EQ(gStPublicKeyToken, PublicKeyToken());
    EXPECT_EQ(gStVersionCliente, "7.1.2");
    EXPECT_EQ(gStFechaCliente, "2026-12-31");
}

TEST_F(SesionTest, BlankParameterTextAndClientVersionForms) {
    TStringList* before = gSlParams;
    TomarSesion("TCP", "", "", "", "", "", " \t ", "7.1.2");
    EXPECT_EQ(gSlParams, before);  // no list is made
    EXPECT_EQ(gStParHpv, " \t ");  // and the text stays as given
    EXPECT_EQ(gStVersionCliente, "7.1.2");
    EXPECT_EQ(gStFechaCliente, "");
    TomarSesion("TCP", "", "", "", "", "", "", "");
    EXPECT_EQ(gStVersionCliente, "");
    EXPECT_EQ(gStFechaCliente, "");
    TomarSesion("TCP", "", "", "", "", "", "", "v;f;x");
    EXPECT_EQ(gStVersionCliente, "v");
    EXPECT_EQ(gStFechaCliente, "f");
    TomarSesion("TCP", "", "", "", "", "", "", ";f");
    EXPECT_EQ(gStVersionCliente, "");
    EXPECT_EQ(gStFechaCliente, "f");
}

TEST(ServerIdentity, TokenIsSixteenLowerHexDigits) {
    const std::string& t = PublicKeyToken();
    ASSERT_EQ(t.size(), 16u);
    for (char c : t) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << t;
}

TEST(ServerIdentity, SystemStringEntriesReplaceWhatTheVariableHeld) {
    BSTR v = SysAllocStringUtf8("viejo");
    getServerGuidNet(&v);  // the old string is freed (the sanitizer build checks)
    EXPECT_EQ(SysStringToUtf8(v), "{58F95EA2-ED85-40EE-B6F8-7921BA199F89}");
    getServerNameNet(&v);
    EXPECT_EQ(SysStringToUtf8(v), "XTolvexBD.XTolvex");
    getServerPublicT(&v);
    EXPECT_EQ(SysStringToUtf8(v), PublicKeyToken());
    EXPECT_EQ(SysStringLen(v), 16u);
    SysFreeString(v);
    BSTR empty = nullptr;
    getServerNameNet(&empty);
    EXPECT_EQ(SysStringToUtf8(empty), "XTolvexBD.XTolvex");
    SysFreeString(empty);
    getServerGuidNet(nullptr);  // no variable: nothing to do
}

TEST(ServerIdentity, PointerEntriesGiveTheSameConstantText) {
    const char16_t* a = nullptr;
    const char16_t* b = nullptr;
    EXPECT_EQ(getServerGuidNetW(&a), a);
    getServerGuidNetW(&b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(WideToUtf8(a), "{58F95EA2-ED85-40EE-B6F8-7921BA199F89}");
    const char16_t* n = nullptr;
    EXPECT_EQ(WideToUtf8(getServerNameNetW(&n)), "XTolvexBD.XTolvex");
    EXPECT_EQ(WideToUtf8(n), "XTolvexBD.XTolvex");
    const char16_t* t = nullptr;
    getServerPublicTW(&t);
    EXPECT_EQ(WideToUtf8(t), PublicKeyToken());
    EXPECT_NE(getServerPublicTW(nullptr), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/uTmqDCOM.h"
#include "framework/uTmqParametros.h"

namespace {

Variant Arr(std::initializer_list<Variant> v) { return Variant::ArrayOf(v); }

std::vector<std::string> Texts(const Variant& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.ArrayCount(); ++i) out.push_back(VarToStr(a[i]));
    return out;
}

}  // namespace

TEST(DcomEtiquetasTest, TheElementNearestTheEndThatBeginsWithATagAnswers) {
    Variant data = Arr({Variant("<%REGPROC%>5"), Variant(12), Variant("<%REGPROC%>7"),
                        Variant("<%regproc%>9"), Variant::Null()});
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%REGPROC%>", data), 2);
    // The tag asked for is upper-cased; the element's text is not.
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%regproc%>", data), 2);
    // A tag inside a text is data: the flat file's entries, a log, an error list.
    const Variant datos = Arr({Variant("<%REGPROC%>3"), Variant("x<%REGPROC%>7"),
                               Variant(" <%REGPROC%>8"), Variant("220|<%CANCELADO%>|1\r\n")});
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%REGPROC%>", datos), 0);
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%CANCELADO%>", datos), -1);
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%CANCELADO%>", data), -1);
    EXPECT_EQ(TmqDCOM::GetIndexParametro("", data), -1);
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%REGPROC%>", Variant()), -1);
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%REGPROC%>", Variant("<%REGPROC%>1")), -1);
    EXPECT_EQ(TmqDCOM::GetIndexParametro("<%REGPROC%>", Variant::CreateArray(0, -1)), -1);
}

TEST(DcomEtiquetasTest, ExtraerParametroTakesTheValueAndTheElementOut) {
    struct Case {
        Variant data;
        std::string tag;
        std::string value;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {Arr({Variant("texto"), Variant("<%REGPROC%>250")}), "<%REGPROC%>", "250", {"texto"}},
        // The text after the tag is the value, trimmed; a tag further on is part of it.
        {Arr({Variant("<%REGPROC%> despues \r\n"), Variant("z")}), "<%REGPROC%>", "despues", {"z"}},
        {Arr({Variant("<%A%>1<%A%>2"), Variant("b")}), "<%A%>", "1<%A%>2", {"b"}},
        // Text before the tag: no tag, nothing removed.
        {Arr({Variant("antes <%REGPROC%>5")}), "<%REGPROC%>", "", {"antes <%REGPROC%>5"}},
        // A tag with nothing after it reads as NULL.
        {Arr({Variant("<%CANCELADO%>")}), "<%CANCELADO%>", "NULL", {}},
        {Arr({Variant("<%TEXTOLOG%>   ")}), "<%textolog%>", "NULL", {}},
        // Absent: empty, nothing removed.
        {Arr({Variant("a"), Variant("b")}), "<%XMLERRORS%>", "", {"a", "b"}},
    };
    for (const Case& c : cases) {
        Variant data = c.data;
        EXPECT_EQ(TmqDCOM::ExtraerParametro(c.tag, data), c.value) << c.tag;
        ASSERT_TRUE(data.IsArray());
        EXPECT_EQ(data.ArrayLowBound(), 0);
        EXPECT_EQ(Texts(data), c.left) << c.tag;
    }
    Variant empty;
    EXPECT_EQ(TmqDCOM::ExtraerParametro("<%REGPROC%>", empty), "");
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(DcomEtiquetasTest, IncluirParametroAppendsTheTaggedElement) {
    Variant data;
    TmqDCOM::IncluirParametro("<%__threadid%>", "1", data);
    EXPECT_EQ(Texts(data), (std::vector<std::string>{"<%__THREADID%>1"}));
    TmqDCOM::IncluirParametro("<%__XMLDADA%>", "", data);
    EXPECT_EQ(Texts(data), (std::vector<std::string>{"<%__THREADID%>1", "<%__XMLDADA%>"}));

    Variant noArray(3);
    TmqDCOM::IncluirParametro("<%__TRX%>", "0", noArray);
    EXPECT_EQ(Texts(noArray), (std::vector<std::string>{"<%__TRX%>0"}));

    // After the trailing empty element of a parameter block.
    TmqParametros params(nullptr);
    params.SetParam("TotalReg", 3);
    Variant block;
    params.AssignToVarArray(block);
    const int before = block.ArrayCount();
    TmqDCOM::IncluirParametro("<%__SESSIONID%>", "77", block);
    ASSERT_EQ(block.ArrayCount(), before + 1);
    EXPECT_EQ(VarToStr(block[before - 1]), "");
    EXPECT_EQ(VarToStr(block[before]), "<%__SESSIONID%>77");
    EXPECT_TRUE(TmqDCOM::ContieneParams(block));
}

TEST(DcomEtiquetasTest, ContieneParamsAndGetData) {
    EXPECT_TRUE(TmqDCOM::ContieneParams(
        Arr({Variant("<%PARAMETROS%>"), Variant("a"), Variant(1), Variant("")})));
    EXPECT_FALSE(TmqDCOM::ContieneParams(Arr({Variant("<%parametros%>")})));
    EXPECT_FALSE(TmqDCOM::ContieneParams(Arr({Variant("x"), Variant("<%PARAMETROS%>")})));
    EXPECT_FALSE(TmqDCOM::ContieneParams(Variant("<%PARAMETROS%>")));
    EXPECT_FALSE(TmqDCOM::ContieneParams(Variant::CreateArray(0, -1)));

    const Variant data = Arr({Variant("a"), Variant(2)});
    const Variant def("def");
    EXPECT_EQ(VarToStr(TmqDCOM::getData(data, 0, def)), "a");
    EXPECT_EQ(TmqDCOM::getData(data, 1, def).AsInteger(), 2);
    for (int index : {-1, 2, 100})
        EXPECT_EQ(VarToStr(TmqDCOM::getData(data, index, def)), "def") << index;
    EXPECT_EQ(VarToStr(TmqDCOM::getData(Variant(), 0, def)), "def");
    EXPECT_EQ(VarToStr(TmqDCOM::getData(Variant(5), 0, def)), "def");
    EXPECT_EQ(VarToStr(TmqDCOM::getData(Variant::CreateArray(0, -1), 0, def)), "def");
}

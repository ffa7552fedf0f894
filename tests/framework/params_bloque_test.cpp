#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/uTmqParametros.h"

namespace {

Variant Bloque(std::vector<Variant> elementos) { return Variant::ArrayOf(std::move(elementos)); }

TEST(ParamsBloque, EmptyListWritesAnEmptyArrayOverWhatTheVariableHeld) {
    TmqParametros lista(nullptr);
    Variant destino("old");
    EXPECT_EQ(&lista.AssignToVarArray(destino), &lista);
    ASSERT_TRUE(destino.IsArray());
    EXPECT_EQ(destino.ArrayHighBound(), -1);
}

TEST(ParamsBloque, BlockLayout) {
    TmqParametros lista(nullptr);
    lista.SetParam("Uno", Variant(1)).SetParam("Nulo", Variant::Null());
    Variant bloque;
    lista.AssignToVarArray(bloque);
    ASSERT_TRUE(bloque.IsArray());
    EXPECT_EQ(bloque.ArrayLowBound(), 0);
    ASSERT_EQ(bloque.ArrayHighBound(), 4);
    EXPECT_EQ(bloque[0].AsString(), "<%PARAMETROS%>");
    EXPECT_EQ(bloque[1].AsString(), "Uno;Nulo");
    EXPECT_EQ(bloque[2].VType(), varInteger);
    EXPECT_EQ(bloque[2].AsInteger(), 1);
    EXPECT_TRUE(bloque[3].IsNull());
    EXPECT_TRUE(bloque[4].IsEmpty());
}

TEST(ParamsBloque, RoundTripKeepsNamesOrderKindsAndValues) {
    TmqParametros origen(nullptr);
    origen.SetParam("TotalReg", Variant(12))
        .SetParam(" Usuar ", Variant("ADMIN"))
        .SetParam("Monto", Variant(1234.5))
        .SetParam("gDtFecha", Variant::FromDate(46000.25))
        .SetParam("Separa", Variant(true))
        .SetParam("Vacio", Variant::Null())
        .SetParam("Grande", Variant(static_cast<long long>(1) << 40))
        .SetParam("Lista", Variant::ArrayOf({Variant(1), Variant("b")}))
        .SetParam("", Variant("sin nombre"));
    Variant bloque;
    origen.AssignToVarArray(bloque);

    TmqParametros destino(nullptr);
    destino.SetParam("Previo", Variant(9));
    EXPECT_EQ(&destino.AssignFromVarArray(bloque), &destino);
    ASSERT_EQ(destino.Count(), origen.Count());
    for (int i = 0; i < origen.Count(); ++i) {
        const TmqParametro* a = origen.ByIndex(i);
        const TmqParametro* b = destino.ByIndex(i);
        SCOPED_TRACE(a->Nombre());
        EXPECT_EQ(b->Nombre(), a->Nombre());
        EXPECT_EQ(b->Valor().VType(), a->Valor().VType());
        EXPECT_TRUE(b->Valor().IsArray() || b->Valor() == a->Valor());
    }
    EXPECT_EQ(destino["lista"].Valor()[1].AsString(), "b");
}

TEST(ParamsBloque, AnythingThatIsNoBlockEmptiesTheList) {
    const std::pair<const char*, Variant> casos[] = {
        {"unassigned", Variant()},
        {"null", Variant::Null()},
        {"number", Variant(5)},
        {"text", Variant("<%PARAMETROS%>")},
        {"empty array", Variant::CreateArray(0, -1)},
        {"other marker", Bloque({Variant("<%PARAMETRO%>"), Variant("A"), Variant(1), Variant()})},
        {"lower-case marker",
         Bloque({Variant("<%parametros%>"), Variant("A"), Variant(1), Variant()})},
        {"number marker", Bloque({Variant(1), Variant("A"), Variant(1), Variant()})},
        {"null marker", Bloque({Variant::Null(), Variant("A"), Variant(1), Variant()})},
        {"marker alone", Bloque({Variant("<%PARAMETROS%>")})},
        {"no element 0",
         [] {
             Variant v = Variant::CreateArray(1, 3);
             v[1] = Variant("<%PARAMETROS%>");
             return v;
         }()},
        {"no names", Bloque({Variant("<%PARAMETROS%>"), Variant(""), Variant(1), Variant()})},
        {"unassigned names", Bloque({Variant("<%PARAMETROS%>"), Variant(), Variant(1), Variant()})},
    };
    for (const auto& [nombre, valor] : casos) {
        SCOPED_TRACE(nombre);
        TmqParametros lista(nullptr);
        lista.SetParam("Viejo", Variant(std::string(64, 'v'))).SetParam("Otro", Variant(2));
        lista.AssignFromVarArray(valor);
        EXPECT_EQ(lista.Count(), 0);
    }
}

TEST(ParamsBloque, AnsiAndOleMarkersAreTextToo) {
    for (const Variant& marca :
         {Variant::FromAnsiStr("<%PARAMETROS%>"), Variant::FromOleStr("<%PARAMETROS%>")}) {
        TmqParametros lista(nullptr);
        lista.AssignFromVarArray(Bloque({marca, Variant("A"), Variant(1), Variant()}));
        ASSERT_EQ(lista.Count(), 1);
        EXPECT_EQ(lista["A"].AsInteger(), 1);
    }
}

TEST(ParamsBloque, NamesWithoutAValueElementMakeNoItem) {
    TmqParametros lista(nullptr);
    lista.AssignFromVarArray(
        Bloque({Variant("<%PARAMETROS%>"), Variant("A;B;C"), Variant(1), Variant(2)}));
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.ByIndex(0)->Nombre(), "A");
    EXPECT_EQ(lista.ByIndex(1)->Nombre(), "B");
    EXPECT_EQ(lista.ByIndex(1)->AsInteger(), 2);
}

TEST(ParamsBloque, NamesThatAnswerAlikeMakeOneItemWithTheLastValue) {
    TmqParametros lista(nullptr);
    lista.AssignFromVarArray(Bloque({Variant("<%PARAMETROS%>"), Variant("Fecha;b; FECHA ;B"),
                                     Variant(1), Variant(2), Variant(3), Variant(4), Variant()}));
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.ByIndex(0)->Nombre(), "Fecha");
    EXPECT_EQ(lista.ByIndex(0)->AsInteger(), 3);
    EXPECT_EQ(lista.ByIndex(1)->Nombre(), "b");
    EXPECT_EQ(lista.ByIndex(1)->AsInteger(), 4);
}

TEST(ParamsBloque, ALongBlockWithRepeatedAndQuotedNamesReadsLikeTheWalk) {
    // Twenty names, some answering alike, one in quotes, one empty: each name
    // goes to the first item that answers to it, the last value wins, and the
    // quotes are part of the name.
    std::vector<std::string> nombres;
    for (int i = 0; i < 16; ++i) nombres.push_back("P" + std::to_string(i));
    nombres.insert(nombres.end(), {" p3 ", "\"P5\"", "", "P15"});
    std::string texto;
    for (size_t i = 0; i < nombres.size(); ++i) texto += (i ? ";" : "") + nombres[i];
    std::vector<Variant> elementos{Variant("<%PARAMETROS%>"), Variant(texto)};
    for (size_t i = 0; i < nombres.size(); ++i)
        elementos.push_back(Variant(static_cast<int32_t>(i)));
    elementos.push_back(Variant());
    TmqParametros lista(nullptr);
    lista.AssignFromVarArray(Bloque(elementos));
    ASSERT_EQ(lista.Count(), 18);
    EXPECT_EQ(lista.ByIndex(3)->Nombre(), "P3");
    EXPECT_EQ(lista.ByIndex(3)->AsInteger(), 16);
    EXPECT_EQ(lista.ByIndex(5)->AsInteger(), 5);
    EXPECT_EQ(lista.ByIndex(15)->AsInteger(), 19);
    EXPECT_EQ(lista.ByIndex(16)->Nombre(), "\"P5\"");
    EXPECT_EQ(lista.ByIndex(16)->AsInteger(), 17);
    EXPECT_EQ(lista.ByIndex(17)->Nombre(), "");
    EXPECT_EQ(lista.ByIndex(17)->AsInteger(), 18);
    // A rename afterwards is found by the next lookup.
    lista.ByIndex(0)->SetNombre("Nuevo");
    EXPECT_EQ(lista.GetParametro(" NUEVO").AsInteger(), 0);
    EXPECT_EQ(lista.Count(), 18);
}

TEST(ParamsBloque, NamesSplitStrictly) {
    TmqParametros lista(nullptr);
    lista.AssignFromVarArray(Bloque({Variant("<%PARAMETROS%>"), Variant(" a ;;B;"), Variant(1),
                                     Variant(2), Variant(3), Variant(4), Variant()}));
    // " a ", "", "B", "" - the two empty names are one item, the later value wins.
    ASSERT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista.ByIndex(0)->Nombre(), " a ");
    EXPECT_EQ(lista.ByIndex(1)->Nombre(), "");
    EXPECT_EQ(lista.ByIndex(1)->AsInteger(), 4);
    EXPECT_EQ(lista.ByIndex(2)->Nombre(), "B");
}

TEST(ParamsBloque, NullNamesRaiseTheConversionErrorOnAnEmptiedList) {
    TmqParametros lista(nullptr);
    lista.SetParam("Viejo", Variant(1));
    EXPECT_THROW(lista.AssignFromVarArray(
                     Bloque({Variant("<%PARAMETROS%>"), Variant::Null(), Variant(1), Variant()})),
                 EVariantError);
    EXPECT_EQ(lista.Count(), 0);
}

// Names that hold quotes and blanks come back from the wire form as they
// were written, in a short list and in one long enough for the reader's table.
TEST(ParamsBloque, NamesWithQuotesAndBlanksRoundTrip) {
    std::vector<std::string> largos;
    for (int i = 0; i < 20; ++i)
        largos.push_back((i % 2 ? "\"L" : " L\"") + std::to_string(i) + "\" x");
    const std::vector<std::vector<std::string>> casos = {
        {"\"Fecha\"", "Fecha"},
        {"\"", "\"\"", "\"\"\""},
        {"\"q\"x", "x\"y\"", "\"abierta"},
        {" \"a b\" ", "dos  blancos", "\" inicio", "fin \""},
        {"\"\"doble\"\"", ""},
        largos,
    };
    for (const std::vector<std::string>& nombres : casos) {
        TmqParametros origen(nullptr);
        for (size_t i = 0; i < nombres.size(); ++i)
            origen.SetParam(nombres[i], Variant(static_cast<int32_t>(i)));
        Variant bloque;
        origen.AssignToVarArray(bloque);
        SCOPED_TRACE(bloque[1].AsString());
        TmqParametros destino(nullptr);
        destino.AssignFromVarArray(bloque);
        ASSERT_EQ(destino.Count(), origen.Count());
        for (int i = 0; i < origen.Count(); ++i) {
            EXPECT_EQ(destino.ByIndex(i)->Nombre(), origen.ByIndex(i)->Nombre());
            EXPECT_EQ(destino.ByIndex(i)->AsInteger(), i);
        }
    }
}

// The wire form has no quoting: a name with the separator would move every
// later value to another name, so the list refuses it; a quote is a character
// like any other.
TEST(ParamsBloque, NameWithTheSeparatorIsRefusedAndTheOthersComeBack) {
    const std::string mensaje =
        "El nombre de parámetro \"Sub;Total\" no es válido: no puede contener \";\".";
    TmqParametros origen(nullptr);
    origen.SetParam("Usuar", Variant("ADMIN"));
    const std::function<void()> intentos[] = {
        [&] { origen.SetParam("Sub;Total", Variant(1)); },
        [&] { origen.GetParametro("Sub;Total"); },
        [&] { origen["Sub;Total"]; },
        [&] { origen.ByIndex(0)->SetNombre("Sub;Total"); },
    };
    for (const auto& intento : intentos) {
        try {
            intento();
            ADD_FAILURE() << "sin error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), mensaje);
        }
    }
    ASSERT_EQ(origen.Count(), 1);
    EXPECT_EQ(origen.ByIndex(0)->Nombre(), "Usuar");

    origen.SetParam("\"q\"x", Variant(2)).SetParam("TotalReg", Variant(280));
    Variant bloque;
    origen.AssignToVarArray(bloque);
    TmqParametros destino(nullptr);
    destino.AssignFromVarArray(bloque);
    ASSERT_EQ(destino.Count(), 3);
    EXPECT_EQ(destino.ByIndex(1)->Nombre(), "\"q\"x");
    EXPECT_EQ(destino["\"q\"x"].AsInteger(), 2);
    EXPECT_EQ(destino["TotalReg"].AsInteger(), 280);
    EXPECT_EQ(destino["Usuar"].AsString(), "ADMIN");
}

TEST(ParamsBloque, ReadingAValueOfItsOwnItems) {
    TmqParametros lista(nullptr);
    TmqParametros interna(nullptr);
    interna.SetParam("A", Variant(std::string(40, 'a')));
    Variant bloque;
    interna.AssignToVarArray(bloque);
    lista.SetParam("Bloque", bloque);
    // The argument lives in an item that the reading frees first.
    lista.AssignFromVarArray(lista["Bloque"].Valor());
    ASSERT_EQ(lista.Count(), 1);
    EXPECT_EQ(lista["a"].AsString(), std::string(40, 'a'));
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/uTmqHelpers.System.h"
#include "framework/uTmqUtils.h"
#include "rtl/DateTime.h"

namespace {

std::string Digitos14(TDateTime t) {
    uint16_t y, m, d, h, n, s, ms;
    DecodeDateTime(t, y, m, d, h, n, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u", unsigned(y), unsigned(m),
                  unsigned(d), unsigned(h), unsigned(n), unsigned(s));
    return buf;
}

// "9" in the form stands for any digit; everything else for itself.
bool TieneForma(const std::string& texto, const std::string& forma) {
    if (texto.size() != forma.size()) return false;
    for (std::size_t i = 0; i < forma.size(); ++i) {
        const bool digito = texto[i] >= '0' && texto[i] <= '9';
        if (forma[i] == '9' ? !digito : texto[i] != forma[i]) return false;
    }
    return true;
}

TEST(HelpersMarcaTiempo, Forms) {
    struct Caso {
        bool sep, fecha, hora;
        const char* patron;
    };
    const Caso casos[] = {
        {true, true, true, "9999-99-99 99:99:99"},
        {false, true, true, "99999999999999"},
        {true, true, false, "9999-99-99"},
        {false, true, false, "99999999"},
        {true, false, true, "99:99:99"},
        {false, false, true, "999999"},
        {true, false, false, ""},
        {false, false, false, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.patron);
        const std::string marca = MarcaTiempo(Now(), c.sep, c.fecha, c.hora);
        EXPECT_TRUE(TieneForma(marca, c.patron)) << marca;
    }
}

TEST(HelpersMarcaTiempo, StampsTheClockNotTheArgument) {
    const std::string antes = Digitos14(Now());
    const std::string marca = MarcaTiempo(EncodeDate(2000, 1, 1), false, true, true);
    const std::string despues = Digitos14(Now());
    EXPECT_LE(antes, marca);
    EXPECT_LE(marca, despues);
}

std::vector<std::string> Campos(const TStringList& l) {
    return std::vector<std::string>(l.begin(), l.end());
}

TEST(HelpersSepararTexto, SplitsStrictly) {
    struct Caso {
        const char* texto;
        const char* delimitador;
        std::vector<std::string> campos;
    };
    const Caso casos[] = {
        {"", ";", {}},
        {"abc", ";", {"abc"}},
        {"A;B;C", ";", {"A", "B", "C"}},
        {" a ; b ", ";", {" a ", " b "}},
        {"a;;b;", ";", {"a", "", "b", ""}},
        {";", ";", {"", ""}},
        {"1a2b3", "ab", {"1", "2b3"}},
        {"x y  z", "", {"x", "y", "", "z"}},
        {"uno¬dos", "¬", {"uno", "dos"}},
        {"\"a;b\";c", ";", {"a;b", "c"}},
        {"\"di \"\"hola\"\"\";x", ";", {"di \"hola\"", "x"}},
        {"\"abierto;sin cierre", ";", {"abierto;sin cierre"}},
        {"a\"b;c", ";", {"a\"b", "c"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.texto) + " / " + c.delimitador);
        TStringList lista;
        lista.Add("previo");
        TStringList& resultado = SepararTexto(lista, c.texto, c.delimitador);
        EXPECT_EQ(&resultado, &lista);
        EXPECT_EQ(Campos(lista), c.campos);
    }
}

TEST(HelpersVarArray, CountsAndTests) {
    struct Caso {
        const char* nombre;
        Variant valor;
        int cuenta;
        bool vacio;
    };
    const Caso casos[] = {
        {"unassigned", Variant(), 0, true},
        {"null", Variant::Null(), 0, true},
        {"number", Variant(5), 0, false},
        {"text", Variant("abc"), 0, false},
        {"empty array", Variant::CreateArray(0, -1), 0, false},
        {"array 0..2", Variant::CreateArray(0, 2), 3, false},
        {"array of one null", Variant::ArrayOf({Variant::Null()}), 1, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(CantidadVarArray(c.valor), c.cuenta);
        EXPECT_EQ(LongitudVarArray(c.valor), c.cuenta);
        EXPECT_EQ(ContarElementos(c.valor), c.cuenta);
        EXPECT_EQ(VarArrayTieneElementos(c.valor), c.cuenta > 0);
        EXPECT_EQ(VarEsVacio(c.valor), c.vacio);
    }
}

TEST(HelpersVarArray, Equality) {
    const Variant a12 = Variant::ArrayOf({Variant(1), Variant(2)});
    struct Caso {
        const char* nombre;
        Variant primero, segundo;
        bool iguales;
    };
    const Caso casos[] = {
        {"two empty arrays", Variant::CreateArray(0, -1), Variant::CreateArray(0, -1), false},
        {"unassigned", Variant(), Variant(), false},
        {"same elements", a12, Variant::ArrayOf({Variant(1), Variant(2)}), true},
        {"numbers of other kinds", a12,
         Variant::ArrayOf({Variant(1.0), Variant(static_cast<int16_t>(2))}), true},
        {"shorter first", Variant::ArrayOf({Variant(1)}), a12, false},
        {"shorter second", a12, Variant::ArrayOf({Variant(1)}), false},
        {"last differs", a12, Variant::ArrayOf({Variant(1), Variant(3)}), false},
        {"nulls", Variant::ArrayOf({Variant::Null()}), Variant::ArrayOf({Variant::Null()}), true},
        {"null and value", Variant::ArrayOf({Variant::Null()}), Variant::ArrayOf({Variant(0)}),
         false},
        {"second no array", Variant::ArrayOf({Variant(1)}), Variant(1), false},
        {"texts keep case", Variant::ArrayOf({Variant("a")}), Variant::ArrayOf({Variant("A")}),
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(VarArraysIguales(c.primero, c.segundo), c.iguales);
    }
}

TEST(HelpersVarArray, CrearVarArray) {
    const Variant uno = CrearVarArray(0);
    ASSERT_TRUE(uno.IsArray());
    EXPECT_EQ(uno.ArrayLowBound(), 0);
    EXPECT_EQ(uno.ArrayHighBound(), 0);
    EXPECT_TRUE(uno[0].IsEmpty());
    const Variant vacio = CrearVarArray(-1);
    ASSERT_TRUE(vacio.IsArray());
    EXPECT_EQ(ContarElementos(vacio), 0);
    EXPECT_EQ(ContarElementos(CrearVarArray(9)), 10);
}

}  // namespace

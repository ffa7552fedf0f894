// Parameter blocks and tagged arrays of any shape: read or refused with an
// error of the platform's kind, never a crash.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/uTmqDCOM.h"
#include "framework/uTmqParametros.h"

namespace {

// A variant of any kind the wire carries, arrays with any low bound included.
Variant VarianteAlAzar(std::mt19937& azar, int nivel = 0) {
    static const char* const textos[] = {
        "<%PARAMETROS%>",  "A;B;C",           ";;",           "\"x;y\";z", "",    " a ",
        "<%__THREADID%>3", "<%__threadid%>4", "<%TEXTOLOG%>", "ñ",         "\xFF"};
    // The top is an array most of the time: that is what the wire carries.
    switch (nivel == 0 && azar() % 8 ? 8 : azar() % 9) {
        case 0: return Variant();
        case 1: return Variant::Null();
        case 2: return Variant(static_cast<int32_t>(azar()));
        case 3: return Variant(static_cast<double>(static_cast<int32_t>(azar())) * 1e300);
        case 4: return Variant::FromDate(static_cast<double>(static_cast<int32_t>(azar())));
        case 5: return Variant(azar() % 2 == 0);
        case 6:
        case 7: return Variant(textos[azar() % std::size(textos)]);
        default: {
            if (nivel > 2) return Variant("hoja");
            const int cantidad = static_cast<int>(azar() % (nivel == 0 ? 9 : 4));
            const int bajo = static_cast<int>(azar() % 7) - 3;
            Variant a = Variant::CreateArray(bajo, bajo + cantidad - 1);
            for (int i = 0; i < cantidad; ++i) a[bajo + i] = VarianteAlAzar(azar, nivel + 1);
            // Half of the arrays that hold an element 0 are blocks: the
            // marker there and, mostly, names after it.
            const int alto = bajo + cantidad - 1;
            if (bajo <= 0 && alto >= 0 && azar() % 2) {
                a[0] = Variant(cMarcaParametros);
                if (alto >= 1 && azar() % 4) a[1] = Variant(textos[1 + azar() % 4]);
            }
            return a;
        }
    }
}

TEST(BloqueMalformado, SeededTreesLoadOrRaise) {
    std::mt19937 azar(101);
    TmqParametros lista(nullptr);
    for (int i = 0; i < 2000; ++i) {
        const Variant v = VarianteAlAzar(azar);
        try {
            lista.AssignFromVarArray(v);
        } catch (const Exception&) {}
        // Whatever it holds reads and writes again.
        for (int k = 0; k < lista.Count(); ++k) ASSERT_NE(lista.ByIndex(k), nullptr);
        try {
            (void)lista.ToString();
        } catch (const EVariantError&) {
            // An array value has no text, as the platform has it.
        }
        Variant otra;
        lista.AssignToVarArray(otra);
        ASSERT_TRUE(otra.IsArray());
    }
}

TEST(BloqueMalformado, ExtractingATagFromAnyArray) {
    std::mt19937 azar(202);
    for (int i = 0; i < 2000; ++i) {
        Variant v = VarianteAlAzar(azar);
        const int antes = v.IsArray() ? v.ArrayCount() : -1;
        std::string valor;
        try {
            valor = TmqDCOM::ExtraerParametro("<%__threadid%>", v);
        } catch (const Exception&) {
            continue;
        }
        // A tag found leaves the array one element shorter; one not found
        // leaves it as it was.
        if (!valor.empty()) {
            ASSERT_TRUE(v.IsArray());
            EXPECT_EQ(v.ArrayCount(), antes - 1);
        } else if (antes >= 0) {
            EXPECT_EQ(v.ArrayCount(), antes);
        }
    }
}

}  // namespace

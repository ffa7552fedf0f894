// Key-aware record ranges.
#include "cliente_fixture.h"

#include <map>
#include <set>

namespace clientetest {
namespace {

using TRangos = std::vector<std::pair<int, int>>;

TRangos Cortar(TDataSet* Datos, const std::string& Llave, int PorHilo, int Hilos) {
    TCampos campos(nullptr);
    campos.SetDataset(Datos);
    campos.SetCamposLlave(Llave);
    campos.SetRegistrosPorHilo(PorHilo);
    campos.SetNumHilos(Hilos);
    TRangos r;
    for (int i = 1; i <= Hilos; ++i) {
        campos.SetThreadId(i);
        campos.GetNextMaxMin();
        r.emplace_back(campos.Minimo(), campos.Maximo());
    }
    return r;
}

TEST(TCamposRangos, CortesConYSinLlave) {
    struct TCaso {
        std::string Llaves;
        std::string Llave;
        int PorHilo, Hilos;
        TRangos Esperado;
    };
    const std::vector<TCaso> casos = {
        {"AAABBCCCCD", "LLAVE", 3, 3, {{1, 3}, {4, 9}, {10, 10}}},
        {"AAABBCCCCD", "", 3, 3, {{1, 3}, {4, 6}, {7, 10}}},
        // The key at record max repeats to the end: the range takes everything.
        {"ABBBBBBBBB", "LLAVE", 3, 3, {{1, 10}, {11, 10}, {11, 10}}},
        // Records of the key after other keys are counted too.
        {"AABAABBBBB", "LLAVE", 2, 3, {{1, 4}, {5, 10}, {11, 10}}},
        // The last record is counted once: moving past it stays on it.
        {"ABCA", "LLAVE", 1, 4, {{1, 2}, {3, 3}, {4, 4}, {5, 4}}},
        // Two key fields: ID makes every record distinct.
        {"AAABBCCCCD", "LLAVE;ID", 3, 3, {{1, 3}, {4, 6}, {7, 10}}},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Llaves + " / " + caso.Llave);
        auto q = Registros(static_cast<int>(caso.Llaves.size()), caso.Llaves);
        EXPECT_EQ(Cortar(q.get(), caso.Llave, caso.PorHilo, caso.Hilos), caso.Esperado);
    }
}

TEST(TCamposRangos, DatasetCerradoOVacioNoCambiaNada) {
    TClientDataSet cerrado(nullptr);
    EXPECT_EQ(Cortar(&cerrado, "LLAVE", 3, 2), (TRangos{{0, 0}, {0, 0}}));
    auto vacio = Registros(0);
    EXPECT_EQ(Cortar(vacio.get(), "LLAVE", 3, 2), (TRangos{{0, 0}, {0, 0}}));
    EXPECT_EQ(Cortar(nullptr, "", 3, 1), (TRangos{{0, 0}}));
}

TEST(TCamposRangos, LlaveTextoYHermanos) {
    TCampos campos(nullptr);
    campos.SetCamposLlave("LLAVE;ID");
    EXPECT_EQ(campos.CamposLlave(), "LLAVE;ID");
    // Spaces do not split.
    campos.SetCamposLlave("A B;C");
    EXPECT_EQ(campos.CamposLlave(), "A B;C");

    auto q = Registros(4, "AABB");
    campos.SetDataset(q.get());
    campos.SetCamposLlave("");
    EXPECT_FALSE(campos.SonHermanos());

    campos.SetCamposLlave("LLAVE;NOEXISTE");
    q->First();
    campos.AsignarValoresCampos();
    EXPECT_TRUE(campos.SonHermanos());
    q->Next();
    EXPECT_TRUE(campos.SonHermanos());
    q->Next();
    EXPECT_FALSE(campos.SonHermanos());
}

// Runs whose query comes from the stand-in server's voucher provider and
// whose workers, each on its own connection, get their records as data
// packets: what each worker was sent shows the copy's order and its ranges.
class ClienteRangos : public ClienteTest {
protected:
    // Each record as the texts of Campos joined by "|".
    static std::vector<std::string> Textos(TDataSet& Datos,
                                           const std::vector<std::string>& Campos) {
        std::vector<std::string> r;
        for (Datos.First(); !Datos.Eof(); Datos.Next()) {
            std::string t;
            for (const std::string& c : Campos) t += Datos.FieldByName(c)->AsString() + "|";
            r.push_back(t);
        }
        return r;
    }
    // The records that each worker of the last run was sent, in thread order.
    static std::vector<std::vector<std::string>> RegistrosDeCadaHilo(
        const std::vector<std::string>& Campos) {
        std::vector<std::vector<std::string>> r;
        for (const Variant& p : Falso().PeticionesProcesar()) {
            TClientDataSet recibidos(nullptr);
            recibidos.SetXMLData(Etiqueta(p, "<%__XMLDADA%>"));
            r.push_back(Textos(recibidos, Campos));
        }
        return r;
    }
    static std::vector<std::string> Unidos(const std::vector<std::vector<std::string>>& Hilos) {
        std::vector<std::string> r;
        for (const auto& h : Hilos) r.insert(r.end(), h.begin(), h.end());
        return r;
    }
};

TEST_F(ClienteRangos, CadaLlaveVaAUnSoloHiloSeaCualSeaElOrdenDeLaConsulta) {
    auto q = Comprobante(FechaDemo());
    const int n = q->RecordCount();
    ASSERT_GT(n, 100);
    UsarServidorFalso();
    struct TCaso {
        std::string Indice;  // the source's own order
        std::string Llave;
    };
    const TCaso casos[] = {
        {"COD_CUEN", "NRO_DOCU"},
        {"NRO_DOCU", "TIP_CONT"},
        {"VAL_TRAN", "NAT_TRAN;TIP_CONT"},
        {"", "COD_CUEN"},
    };
    auto c = NuevoCliente();
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Indice + " / " + caso.Llave);
        Falso().Reiniciar();
        q->SetIndexFieldNames(caso.Indice);
        c->setNumHilos(3);
        c->Init().setConsulta(q.get(), caso.Llave).setEnviaData(true);
        c->Procesar();

        TStringList campos;
        campos.StrictDelimiter = true;
        campos.Delimiter = ';';
        campos.SetDelimitedText(caso.Llave);
        const auto hilos =
            RegistrosDeCadaHilo(std::vector<std::string>(campos.begin(), campos.end()));
        ASSERT_GT(hilos.size(), 1u);
        EXPECT_EQ(static_cast<int>(Unidos(hilos).size()), n);
        std::map<std::string, std::set<size_t>> hilosDeLlave;
        for (size_t h = 0; h < hilos.size(); ++h)
            for (const std::string& llave : hilos[h]) hilosDeLlave[llave].insert(h + 1);
        for (const auto& [llave, enHilos] : hilosDeLlave) EXPECT_EQ(enHilos.size(), 1u) << llave;
    }
}

TEST_F(ClienteRangos, CadaConsultaSeCopiaSinElOrdenDeLaAnterior) {
    auto q = Comprobante(FechaDemo());
    UsarServidorFalso();
    const std::vector<std::string> campos = {"NRO_DOCU", "COD_CUEN", "NAT_TRAN", "VAL_TRAN"};
    const std::vector<std::string> natural = Textos(*q, campos);
    auto c = NuevoCliente();

    // A keyed copy is sorted by its key.
    c->setNumHilos(3);
    c->Init().setConsulta(q.get(), "COD_CUEN").setEnviaData(true);
    c->Procesar();
    std::vector<std::string> ordenada = natural;
    const auto cuenta = [](const std::string& t) {
        const size_t a = t.find('|') + 1;
        return t.substr(a, t.find('|', a) - a);
    };
    std::stable_sort(
        ordenada.begin(), ordenada.end(),
        [&](const std::string& a, const std::string& b) { return cuenta(a) < cuenta(b); });
    ASSERT_NE(ordenada, natural);
    EXPECT_EQ(Unidos(RegistrosDeCadaHilo(campos)), ordenada);

    // The same query without a key keeps the source's order.
    Falso().Reiniciar();
    c->setNumHilos(3);
    c->Init().setConsulta(q.get(), "").setEnviaData(true);
    c->Procesar();
    EXPECT_EQ(Unidos(RegistrosDeCadaHilo(campos)), natural);

    // Back to the key, then a query without that field, with and without a
    // key of its own: each is copied and handed out.
    Falso().Reiniciar();
    c->Init().setConsulta(q.get(), "COD_CUEN");
    auto otra = Registros(40, "BABABABABABABABABABABABABABABABABABABABA");
    for (const std::string& llave : {std::string(), std::string("LLAVE")}) {
        SCOPED_TRACE(llave);
        Falso().Reiniciar();
        c->setNumHilos(2);
        c->Init().setConsulta(otra.get(), llave).setEnviaData(true);
        c->Procesar();
        EXPECT_EQ(Rangos(), (std::vector<std::pair<int, int>>{{1, 20}, {21, 40}}));
        const auto hilos = RegistrosDeCadaHilo({"LLAVE"});
        ASSERT_EQ(hilos.size(), 2u);
        EXPECT_EQ(hilos[0].front(), llave.empty() ? "B|" : "A|");
        EXPECT_EQ(hilos[1].back(), llave.empty() ? "A|" : "B|");
    }
}

}  // namespace
}  // namespace clientetest

// The error list's packet as client and server exchange it: the exact field
// layout the framework writes, and the packet the stand-in server returns with
// a run, read into the framework's list.
#include "cliente_fixture.h"

namespace clientetest {
namespace {

// Fields in order, with their kinds and widths, as both sides declare them.
const std::string kMetadatos =
    "<METADATA><FIELDS>"
    "<FIELD attrname=\"Fecha\" fieldtype=\"dateTime\"/>"
    "<FIELD attrname=\"Tipo\" fieldtype=\"string\" WIDTH=\"25\"/>"
    "<FIELD attrname=\"Clave\" fieldtype=\"string\" WIDTH=\"250\"/>"
    "<FIELD attrname=\"Mensaje\" fieldtype=\"string\" WIDTH=\"4000\"/>"
    "<FIELD attrname=\"Parametros\" fieldtype=\"string\" WIDTH=\"4000\"/>"
    "<FIELD attrname=\"Entorno\" fieldtype=\"string\" WIDTH=\"5\"/>"
    "<FIELD attrname=\"Modulo\" fieldtype=\"string\" WIDTH=\"4000\"/>"
    "</FIELDS><PARAMS/></METADATA>";

std::string Metadatos(const std::string& Paquete) {
    const auto a = Paquete.find("<METADATA>");
    const auto b = Paquete.find("</METADATA>");
    if (a == std::string::npos || b == std::string::npos)
        return "<sin METADATA> " + Paquete.substr(0, 200);
    return Paquete.substr(a, b + std::string("</METADATA>").size() - a);
}

// Each entry of a packet as Tipo|Clave|Mensaje|Parametros|Entorno|Modulo.
std::vector<std::string> Entradas(const std::string& Paquete) {
    TClientDataSet d(nullptr);
    d.SetXMLData(Paquete);
    std::vector<std::string> r;
    for (d.First(); !d.Eof(); d.Next()) {
        std::string t;
        for (const char* campo : {"Tipo", "Clave", "Mensaje", "Parametros", "Entorno", "Modulo"})
            t += (t.empty() ? "" : "|") + d.FieldByName(campo)->AsString();
        r.push_back(t);
    }
    return r;
}

TEST(PaqueteErrores, LaListaEscribeSusCamposEnOrdenConTiposYAnchos) {
    TmqDevLog log(nullptr);
    log.SetEntorno(TTipoEntorno::teCliente);
    log.AddError("mensaje", "clave", "parametros", "modulo");
    const std::string paquete = log.GetXMLErrors();
    EXPECT_EQ(Metadatos(paquete), kMetadatos);
    EXPECT_EQ(Entradas(paquete),
              std::vector<std::string>{"ERROR|clave|mensaje|parametros|CLI|modulo"});
}

class PaqueteErroresServidor : public ClienteTest {};

// The first voucher of a company of layout B holds one entry without account,
// which the server reports in the run's error packet.
TEST_F(PaqueteErroresServidor, ElPaqueteDelServidorEntraEnLaListaVaciaYEnUnaConEntradas) {
    gStCodiEmpr = std::to_string(servidor::EmpresaDemoFormatoB2);
    const TDateTime fecha = EncodeDate(2026, 1, 29);
    auto q = Comprobante(fecha);
    ASSERT_GT(q->RecordCount(), 0);

    // The entry as the server describes it: its record number in the voucher's order.
    std::string esperado;
    int registro = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        ++registro;
        if (!q->FieldByName("COD_CUEN")->IsNull()) continue;
        const std::string doc = q->FieldByName("NRO_DOCU")->AsString();
        esperado = "ERROR|" + doc + "|Registro " + IntToStr(registro) +
                   ": el movimiento no tiene cuenta contable.|NRO_DOCU=" + doc +
                   "; TIP_CONT=" + q->FieldByName("TIP_CONT")->AsString() +
                   "; NAT_TRAN=" + q->FieldByName("NAT_TRAN")->AsString() +
                   "; VAL_TRAN=" + FloatToStr(q->FieldByName("VAL_TRAN")->AsFloat()) +
                   "|SRV|Procesar";
    }
    ASSERT_FALSE(esperado.empty());

    auto c = NuevoCliente();
    for (int corrida = 1; corrida <= 2; ++corrida) {
        SCOPED_TRACE(corrida);
        c->Init().setConsulta(q.get(), "");
        Parametros(*c, q->RecordCount());
        c->mqParams->SetParam("gDtFecha", Variant(static_cast<double>(fecha)));
        c->Procesar();
        // The first run's packet becomes the empty list; the second's is
        // appended field by field after it.
        const std::string lista = c->mqLog().GetXMLErrors();
        EXPECT_EQ(Metadatos(lista), kMetadatos);
        EXPECT_EQ(Entradas(lista),
                  std::vector<std::string>(static_cast<size_t>(corrida), esperado));
        EXPECT_TRUE(c->mqLog().HayErrores());
    }
}

}  // namespace
}  // namespace clientetest

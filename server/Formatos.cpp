#include "server/Formatos.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "rtl/Format.h"

namespace servidor {

namespace {

constexpr std::string_view kMesesCortos[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                               "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
constexpr std::string_view kMesesLargos[12] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                               "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                               "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

void AgregarEntero(std::string& s, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

std::string Decimal(int64_t v) {
    std::string s;
    AgregarEntero(s, v);
    return s;
}

std::string DosDigitos(int v) {
    std::string s;
    if (v < 10) s += '0';
    AgregarEntero(s, v);
    return s;
}

// Field 1 of layout B, by voucher type; layout A always writes "53".
std::string_view CodigoComprobante(int32_t Empresa, std::string_view TipCont) {
    if (Empresa == 22002) return "53";
    const bool n = TipCont == "N", p = TipCont == "P", as = TipCont == "A" || TipCont == "S";
    if (Empresa == 220 || Empresa == 22026) {
        if (n || as) return "50";
        if (p) return "59";
        return {};
    }
    if (Empresa == 22001) {
        if (n) return "17";
        if (p) return "18";
        if (as) return "19";
    }
    return {};
}

}  // namespace

TDisenoRegistro DisenoEmpresa(int32_t Empresa) {
    switch (Empresa) {
        case 22002: return TDisenoRegistro::A;
        case 220:
        case 22026:
        case 22001: return TDisenoRegistro::B;
        default: return TDisenoRegistro::Ninguno;
    }
}

std::string_view NombreMes(int Mes, bool Abreviado) {
    if (Mes < 1 || Mes > 12) return {};
    return Abreviado ? kMesesCortos[Mes - 1] : kMesesLargos[Mes - 1];
}

void AgregarFlotante(std::string& Salida, double Valor, const TFormatSettings& Settings) {
    if (Valor == 0) {
        Salida += '0';
        return;
    }
    const double m = std::fabs(Valor);
    if (m < 1e15 && m == std::floor(m)) {
        // Whole values: their digits, without a decimal separator.
        if (Valor < 0) Salida += '-';
        AgregarEntero(Salida, static_cast<int64_t>(m));
        return;
    }
    if (m < 1e12) {
        // Amounts in cents: a double that is exactly the nearest one to k / 100
        // writes as that decimal, since fifteen digits give every such decimal
        // back unchanged.
        const double k = std::nearbyint(m * 100.0);
        if (k / 100.0 == m) {
            const auto c = static_cast<int64_t>(k);
            if (Valor < 0) Salida += '-';
            AgregarEntero(Salida, c / 100);
            Salida += Settings.DecimalSeparator;
            const int64_t f = c % 100;
            Salida += static_cast<char>('0' + f / 10);
            if (f % 10 != 0) Salida += static_cast<char>('0' + f % 10);
            return;
        }
    }
    Salida += FloatToStr(static_cast<long double>(Valor), Settings);
}

TComponedorPlano::TComponedorPlano(int32_t Empresa, TFormatoFecha Formato,
                                   const TFormatSettings& Settings)
    : FEmpresa(Empresa),
      FDiseno(DisenoEmpresa(Empresa)),
      FFormato(std::move(Formato)),
      FSettings(Settings) {}

void TComponedorPlano::PrepararFecha(TDateTime Fecha) {
    if (FHayFecha && Fecha == FUltimaFecha) return;
    uint16_t anio = 0, mes = 0, dia = 0;
    DecodeDate(Fecha, anio, mes, dia);
    const std::string textoAnio = Decimal(anio);

    std::string d, m, a;
    switch (FFormato.ForDia) {
        case 1: d = DosDigitos(dia); break;
        case 2: d = Decimal(dia); break;
        default: break;
    }
    switch (FFormato.ForMes) {
        case 1: m = DosDigitos(mes); break;
        case 2: m = Decimal(mes); break;
        case 3: m = NombreMes(mes, true); break;
        case 4: m = NombreMes(mes, false); break;
        default: break;
    }
    switch (FFormato.ForAno) {
        // The third and fourth characters of the year's digits.
        case 2: a = textoAnio.size() > 2 ? textoAnio.substr(2, 2) : std::string(); break;
        case 4: a = textoAnio; break;
        default: break;
    }
    const std::string* orden[3] = {nullptr, nullptr, nullptr};
    switch (FFormato.Format) {
        case 1:
            orden[0] = &a;
            orden[1] = &m;
            orden[2] = &d;
            break;
        case 2:
            orden[0] = &a;
            orden[1] = &d;
            orden[2] = &m;
            break;
        case 3:
            orden[0] = &d;
            orden[1] = &m;
            orden[2] = &a;
            break;
        case 4:
            orden[0] = &d;
            orden[1] = &a;
            orden[2] = &m;
            break;
        case 5:
            orden[0] = &m;
            orden[1] = &d;
            orden[2] = &a;
            break;
        case 6:
            orden[0] = &m;
            orden[1] = &a;
            orden[2] = &d;
            break;
        default: break;
    }
    FTextoFecha.clear();
    if (orden[0]) {
        FTextoFecha = *orden[0] + FFormato.Separa + *orden[1] + FFormato.Separa + *orden[2];
    }
    FMesAnio.assign(NombreMes(mes, false));
    FMesAnio += " DE ";
    FMesAnio += textoAnio;
    FUltimaFecha = Fecha;
    FHayFecha = true;
}

std::string TComponedorPlano::TextoFecha(TDateTime Fecha) {
    PrepararFecha(Fecha);
    return FTextoFecha;
}

void TComponedorPlano::AgregarLinea(std::string& Salida, const TMovimientoContable& Mov,
                                    int64_t Secuencia) {
    if (FDiseno == TDisenoRegistro::Ninguno) {
        Salida += "\r\n";
        return;
    }
    PrepararFecha(Mov.FecProc);
    const bool a = FDiseno == TDisenoRegistro::A;
    // A negative value counts with the opposite nature; a null one as not negative.
    const bool negativo = !Mov.ValTranNulo && Mov.ValTran < 0;
    // The amount first, so that the whole line's length is known before it is
    // written: one resize and plain copies instead of a capacity check per
    // field. Amounts fit the short-text buffer, so this allocates nothing.
    std::string valor;
    if (Mov.ValTranNulo) valor = '0';
    else AgregarValor(valor, negativo ? -Mov.ValTran : Mov.ValTran);

    const std::string_view codigo = CodigoComprobante(FEmpresa, Mov.TipCont);
    std::string_view descripcion;
    if (Mov.TipCont == "N") descripcion = "NOMINA MES DE ";
    else if (Mov.TipCont == "P") descripcion = "PROVISIONES NOMINA ";
    else if (Mov.TipCont == "A" || Mov.TipCont == "S") descripcion = "APORTES NOMINA ";
    const std::string_view naturaleza = Mov.NatTran == "D"   ? (negativo ? "2" : "1")
                                        : Mov.NatTran == "C" ? (negativo ? "1" : "2")
                                                             : "";
    const std::string_view nroDocu = Mov.NroDocuNulo ? std::string_view() : Mov.NroDocu;
    const std::string_view codCuen = Mov.CodCuenNulo ? std::string_view() : Mov.CodCuen;
    const std::string_view codTrel = Mov.CodTrelNulo ? std::string_view("0") : Mov.CodTrel;
    const std::string_view ccoRela = Mov.CcoRelaNulo ? std::string_view(".") : Mov.CcoRela;
    const std::string_view ccoRelaA =
        a ? (Mov.CcoRelaNulo ? std::string_view() : Mov.CcoRela) : std::string_view("1");
    const std::string_view mesAnio =
        descripcion.empty() ? std::string_view() : std::string_view(FMesAnio);
    constexpr std::string_view kFinal = "|.|.|0|1|1\r\n";

    char secuencia[24];
    const auto finSecuencia = std::to_chars(secuencia, secuencia + sizeof secuencia, Secuencia).ptr;
    const std::string_view textoSecuencia(secuencia, static_cast<size_t>(finSecuencia - secuencia));

    const std::string_view campos[] = {
        codigo,      "|",     FTextoFecha, "|",        nroDocu, "|",   textoSecuencia, "|",
        codCuen,     "|",     codTrel,     "|",        ccoRela, "|",   ccoRelaA,       "|0|",
        descripcion, mesAnio, "|",         naturaleza, "|",     valor, kFinal};
    std::size_t largo = 0;
    for (const std::string_view c : campos) largo += c.size();
    const std::size_t antes = Salida.size();
    Salida.resize(antes + largo);
    char* p = Salida.data() + antes;
    for (const std::string_view c : campos) {
        if (c.empty()) continue;  // an empty view may carry no pointer
        std::memcpy(p, c.data(), c.size());
        p += c.size();
    }
}

void TComponedorPlano::AgregarValor(std::string& Salida, double Valor) const {
    AgregarFlotante(Salida, Valor, FSettings);
}

}  // namespace servidor

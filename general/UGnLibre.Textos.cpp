// Numbers, text, re-querying datasets and place names.
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "general/UGnLibre.h"
#include "general/UGnLibre.Privado.h"
#include "remote/DCOMConnection.h"
#include "rtl/SysUtils.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"

using namespace gnlibre;

namespace {

long double Frac(long double x) { return x - std::trunc(x); }

// A letter of the names of the suite's tables and columns: the Latin
// letters with their accented forms.
bool EsLetra(char32_t c) {
    if (c < 0x80) return std::isalpha(static_cast<int>(c)) != 0;
    return (c >= 0xC0 && c <= 0x24F) && c != 0xD7 && c != 0xF7;
}

// A name of an order: letters, digits and underscores in any order (a number
// names a column by its position).
bool EsNombreDeOrden(std::string_view s) {
    if (s.empty()) return false;
    for (char32_t c : Utf8ToUtf32(s))
        if (!(EsLetra(c) || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// One item of an order: a column name, optionally led by its table and a
// dot, optionally followed by ASC or DESC.
bool EsColumnaDeOrden(const std::string& pStParte) {
    const std::string t = Trim(pStParte);
    const size_t blanco = t.find_first_of(" \t");
    const std::string nombre = t.substr(0, blanco);
    if (blanco != std::string::npos) {
        const std::string sentido = UpperCase(Trim(t.substr(blanco)));
        if (sentido != "ASC" && sentido != "DESC") return false;
    }
    return NombreConPunto(nombre, EsNombreDeOrden);
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers and text.

long double TDtmGnLibre::RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez) {
    const float p = static_cast<float>(std::pow(10.0L, static_cast<long double>(pSmPotenciaDiez)));
    const long double q = pExNumero / static_cast<long double>(p);
    const long double r = Frac(q) >= 0.5L ? std::trunc(q) + 1 : std::trunc(q);
    return r * static_cast<long double>(p);
}

long double TDtmGnLibre::RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo) {
    if (pNumeroDeRedondeo == 0) throw Exception("Floating point division by zero");
    double q = static_cast<double>(pNumeroARedondear / pNumeroDeRedondeo);
    const double f = q - std::trunc(q);
    if (f > 0) {
        switch (pTipoRedondeo) {
            case trNormal: q = f >= 0.5 ? std::trunc(q) + 1 : std::trunc(q); break;
            case trPorArriba: q = std::trunc(q) + 1; break;
            case trPorAbajo: q = std::trunc(q); break;
        }
    }
    return static_cast<long double>(pNumeroDeRedondeo) * q;
}

long double TDtmGnLibre::RedondearVenez(long double pExNumero) {
    long double x = pExNumero;
    const int64_t w = Trunc(x);
    const long double c = (x - static_cast<long double>(w)) * 100;
    const double cd = static_cast<double>(c);
    const double d = std::nearbyint((cd - std::trunc(cd)) * 10);  // halves to even
    if (d >= 5) x = static_cast<long double>(w) + (std::trunc(c) + 1) / 100;
    const long double y = x * 100;
    return (std::trunc(y) + std::trunc(Frac(y) * 2)) / 100;
}

long double TDtmGnLibre::FormatearFloat(const std::string& pStFormato, long double pExNumero) {
    return StrToFloat(FormatFloat(pStFormato, pExNumero));
}

std::string TDtmGnLibre::FormatFloatDef(const std::string& Format, const Variant& Value,
                                        long double Default) {
    if (EsNumero(Value)) return FormatFloat(Format, Value.AsExtended());
    return FormatFloat(Format, Default);
}

std::string TDtmGnLibre::FormatearNumero(long double pExNumero, const std::string& pStSeparador,
                                         int16_t pSmDecimales) {
    // The sign goes once, before the whole part; a fraction that rounds up to
    // a whole unit carries into it.
    const bool negativo = pExNumero < 0;
    const long double x = std::fabs(pExNumero);
    long double entero = std::trunc(x);
    std::string decimales;
    if (pSmDecimales > 0) {
        decimales =
            FormatFloat("0", Frac(x) * std::pow(10.0L, static_cast<long double>(pSmDecimales)));
        if (Length(decimales) > pSmDecimales) {
            entero += 1;
            decimales = "0";
        }
    }
    decimales = CorregirLongitud(pSmDecimales, decimales, 'D', U'0', 'D');
    std::string texto = FormatFloat("0", entero);
    if (negativo && (entero != 0 || Trim(StringReplace(decimales, "0", "", rfReplaceAll)) != ""))
        texto = "-" + texto;
    return texto + pStSeparador + decimales;
}

std::string TDtmGnLibre::FStFormatearFlotante(long double PExValFlot) {
    return StringReplace(FloatToStr(PExValFlot), ",", ".", 0);
}

std::string TDtmGnLibre::CorregirLongitud(int16_t pSmLongitud, const std::string& pStCadena,
                                          char pChTruncamiento, char32_t pChRelleno,
                                          char pChJustificacion) {
    const int largo = Length(pStCadena);
    if (largo == pSmLongitud) return pStCadena;
    if (largo > pSmLongitud) {
        if (pChTruncamiento == 'D') return Copy(pStCadena, 1, pSmLongitud);
        if (pChTruncamiento == 'I') return Copy(pStCadena, largo - pSmLongitud + 1, pSmLongitud);
        return std::string();
    }
    if (pChJustificacion == 'D') return StringOfChar(pChRelleno, pSmLongitud - largo) + pStCadena;
    if (pChJustificacion == 'I') return pStCadena + StringOfChar(pChRelleno, pSmLongitud - largo);
    return std::string();
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const std::string& pStFrase) {
    TArrayPalabras palabras;
    std::string palabra;
    for (char c : pStFrase) {
        if (c == ' ') {
            if (!Trim(palabra).empty()) palabras.push_back(palabra);
            palabra.clear();
        } else {
            palabra += c;
        }
    }
    if (!Trim(palabra).empty()) palabras.push_back(palabra);
    return palabras;
}

bool TDtmGnLibre::EsFecha(const Variant& pVrFecha) {
    try {
        pVrFecha.AsDateTime();
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

bool TDtmGnLibre::EsNumero(const Variant& pVrNumero) {
    // A text is a number only when it reads as a decimal number: the variant
    // layer would also take "x17" for hexadecimal.
    if (pVrNumero.IsStr()) {
        long double d = 0;
        return TryStrToFloat(pVrNumero.AsString(), d);
    }
    try {
        pVrNumero.AsDouble();
        return true;
    } catch (...) {
        return false;
    }
}

TArrayVar TDtmGnLibre::IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                                       const Variant& pVrRango2Izq, const Variant& pVrRango2Der) {
    const Variant izq = pVrRango1Izq.Compare(pVrRango2Izq) == TVariantRelationship::vrGreaterThan
                            ? pVrRango1Izq
                            : pVrRango2Izq;
    const Variant der = pVrRango1Der.Compare(pVrRango2Der) == TVariantRelationship::vrLessThan
                            ? pVrRango1Der
                            : pVrRango2Der;
    const TVariantRelationship rel = izq.Compare(der);
    if (rel == TVariantRelationship::vrLessThan || rel == TVariantRelationship::vrEqual)
        return {izq, der};
    return {Variant::Null(), Variant::Null()};
}

// ---------------------------------------------------------------------------
// Re-querying datasets and SQL text.

namespace {

void AsignarParametro(TParam& p, const Variant& v) {
    switch (p.DataType()) {
        case ftString: p.SetAsString(v.AsString()); return;
        case ftSmallint: p.SetAsSmallInt(static_cast<int16_t>(v.AsInteger())); return;
        case ftInteger:
        case ftWord: p.SetAsInteger(v.AsInteger()); return;
        case ftFloat:
        case ftCurrency: p.SetAsFloat(v.AsDouble()); return;
        case ftDate: p.SetAsDate(v.AsDateTime()); return;
        case ftDateTime: p.SetAsDateTime(v.AsDateTime()); return;
        default: break;
    }
    switch (v.VType() & varTypeMask) {
        case varSmallint: p.SetAsSmallInt(static_cast<int16_t>(v.AsInteger())); return;
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64: p.SetAsInteger(v.AsInteger()); return;
        case varSingle:
        case varDouble:
        case varCurrency: p.SetAsFloat(v.AsDouble()); return;
        case varDate: p.SetAsDateTime(v.AsDateTime()); return;
        case varOleStr:
        case varString:
        case varUString: p.SetAsString(v.AsString()); return;
        default: p.SetValue(v); return;
    }
}

template <typename TParamsList>
void ReConsultarDataSet(TDataSet* pQry, TParamsList& pParams, const std::vector<Variant>& pValores,
                        bool pBoForzar) {
    auto sinValor = [](const Variant& v) { return v.IsEmpty() || v.IsNull(); };
    bool reabrir = pBoForzar || !pQry->Active();
    if (!reabrir) {
        bool iguales = !pValores.empty();
        for (size_t i = 0; iguales && i < pValores.size(); ++i) {
            if (sinValor(pValores[i])) {
                iguales = false;
                break;
            }
            const Variant& actual = pParams[static_cast<int>(i)].Value();
            try {
                iguales = pValores[i] == actual;
            } catch (const EVariantError&) {
                // Values that do not compare are different: the assignment reports them.
                iguales = false;
            }
        }
        reabrir = !iguales;
    }
    if (reabrir) {
        pQry->Close();
        for (size_t i = 0; i < pValores.size(); ++i)
            if (!sinValor(pValores[i])) AsignarParametro(pParams[static_cast<int>(i)], pValores[i]);
        const int cuenta = static_cast<int>(pParams.Count());
        for (int i = 0; i < cuenta; ++i) {
            TParam& p = pParams[i];
            if (p.ParamType() == ptInput && p.IsNull())
                throw Exception(Format("No se ha asignado el parámetro %d de la consulta %s",
                                       {i + 1, pQry->Name()}));
        }
        pQry->Open();
    }
    if (pQry->Active() && !pQry->IsEmpty()) pQry->First();
}

}  // namespace

void TDtmGnLibre::ReConsultar(TClientDataSet* pQry, const std::vector<Variant>& pVrValores) {
    ReConsultar(pQry, pVrValores, false);
}

void TDtmGnLibre::ReConsultar(TADQuery* pQry, const std::vector<Variant>& pVrValores) {
    ReConsultar(pQry, pVrValores, false);
}

void TDtmGnLibre::ReConsultar(TClientDataSet* pQry, const std::vector<Variant>& pVrValores,
                              bool pBoForzar) {
    ReConsultarDataSet(pQry, pQry->Params(), pVrValores, pBoForzar);
}

void TDtmGnLibre::ReConsultar(TADQuery* pQry, const std::vector<Variant>& pVrValores,
                              bool pBoForzar) {
    ReConsultarDataSet(pQry, pQry->Params(), pVrValores, pBoForzar);
}

std::string TDtmGnLibre::SentenciaWhere(YClientDataSet* pQry) {
    const std::string texto = pQry->CommandText();
    const std::string mayusculas = UpperCase(texto);
    const int p = Pos("WHERE", mayusculas);
    if (p == 0) return std::string();
    int e = Length(texto);
    if (const int g = Pos("GROUP BY", mayusculas); g > 0) e = g - 1;
    if (const int o = Pos("ORDER BY", mayusculas); o > 0) e = o - 1;
    if (e < p) return std::string();
    return Copy(texto, p, e - p + 1);
}

void TDtmGnLibre::VerOrden(TADQuery* pQuery, const std::string& pStFiltro) {
    pQuery->Close();
    const std::string sql = pQuery->SQL().Text();
    if (const int p = Pos("ORDER BY", UpperCase(sql)); p > 0) {
        const std::string antes = Copy(sql, 1, p - 1);
        pQuery->SQL().Clear();
        pQuery->SQL().Add(antes);
    }
    if (!Trim(pStFiltro).empty()) {
        // The order goes into the statement's text: column names only.
        size_t desde = 0;
        bool valido = true;
        while (valido) {
            const size_t coma = pStFiltro.find(',', desde);
            valido = EsColumnaDeOrden(pStFiltro.substr(
                desde, coma == std::string::npos ? std::string::npos : coma - desde));
            if (coma == std::string::npos) break;
            desde = coma + 1;
        }
        if (!valido)
            throw Exception("El orden \"" + pStFiltro +
                            "\" no es válido: se esperan nombres de columnas separados por comas.");
        pQuery->SQL().Add(" ORDER BY " + pStFiltro);
    }
    pQuery->Open();
}

TDataSet* TDtmGnLibre::BuscarDataset(TDataSet* pDataset) {
    TComponent* dueno = pDataset->Owner();
    if (dueno && Pos("_", dueno->Name()) > 0) {
        if (TComponent* forma = Application().FindComponent(dueno->Name())) {
            TComponent* c = forma->FindComponent(pDataset->Name());
            if (!c) return nullptr;
            auto* ds = dynamic_cast<TDataSet*>(c);
            if (!ds) throw Exception("Invalid class typecast");
            return ds;
        }
    }
    return pDataset;
}

int32_t TDtmGnLibre::NumeroColumna(TDBGrid* Grilla, const std::string& NomCampo) {
    int32_t i = 0;
    while (Grilla->Columns()[i]->FieldName() != NomCampo) ++i;
    return i;
}

// ---------------------------------------------------------------------------
// Place names.

void TDtmGnLibre::LocalQuerys(TDCOMConnection* DComConnection, const Variant& Pais,
                              const Variant& Dpto, const Variant& Mpio, const Variant& Loca,
                              std::string& NomPais, std::string& NomDpto, std::string& NomMpio,
                              std::string& NomLoca) {
    for (YClientDataSet* q : {QryPais, QryDpto, QryMpio, QryLoca}) {
        if (q->Active()) continue;
        q->SetRemoteServer(DComConnection);
        q->SetProviderName("DtsPTemporal");
        q->Open();
    }
    auto buscar = [](YClientDataSet* q, const char* claves, const Variant& valores,
                     const char* campo) {
        if (q->Locate(claves, valores, 0)) return q->FieldByName(campo)->AsString();
        return std::string("NO EXISTE");
    };
    NomPais = buscar(QryPais, "cod_pais", Pais, "nom_pais");
    NomDpto = buscar(QryDpto, "cod_pais;cod_dpto", Variant::ArrayOf({Pais, Dpto}), "nom_mpio");
    NomMpio = buscar(QryMpio, "cod_pais;cod_dpto;cod_mpio", Variant::ArrayOf({Pais, Dpto, Mpio}),
                     "nom_mpio");
    NomLoca.clear();
    if (!Loca.IsNull()) {
        if (QryLoca->Locate("cod_pais;cod_dpto;cod_mpio;cod_loca",
                            Variant::ArrayOf({Pais, Dpto, Mpio, Loca}), 0))
            NomLoca = QryLoca->FieldByName("nom_mpio")->AsString();
        else if (!(Loca == Variant(int32_t(0)))) NomLoca = "NO EXISTE";
    }
}

void TDtmGnLibre::DiviPol(TDCOMConnection* pDcomCnction, TDataSet* pDataSet,
                          const std::vector<Variant>& pVrCodigos,
                          const std::vector<std::string>& pStCampos) {
    std::vector<Variant> codigos;
    codigos.reserve(pVrCodigos.size());
    for (const Variant& c : pVrCodigos) codigos.push_back(c.IsNull() ? Variant(int32_t(0)) : c);
    Variant vCodigos = Variant::ArrayOf(codigos);
    Variant vNombres = Variant::CreateArray(0, -1);
    Variant vMensaje = Variant(std::string());
    if (!pDcomCnction) throw Exception("Conexión con el servidor de aplicaciones no asignada.");
    const Variant r = pDcomCnction->AppServer().Call("DiviPol", {&vCodigos, &vNombres, &vMensaje});
    if (!EsResultado(r, 0)) throw Exception(VarToStr(vMensaje));
    const Variant& nombres = vNombres;  // read only: no copy of the shared array
    for (size_t i = 0; i < pStCampos.size(); ++i)
        pDataSet->FieldByName(pStCampos[i])
            ->SetAsString(VarToStr(nombres[nombres.ArrayLowBound() + static_cast<int>(i)]));
}

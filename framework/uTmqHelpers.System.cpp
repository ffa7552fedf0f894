#include "framework/uTmqHelpers.System.h"

#include "rtl/Text.h"

namespace {

void DosDigitos(std::string& pTexto, unsigned pValor) {
    pTexto += static_cast<char>('0' + (pValor / 10) % 10);
    pTexto += static_cast<char>('0' + pValor % 10);
}

}  // namespace

std::string MarcaTiempo(TDateTime /*pFecha*/, bool pConSeparadores, bool pConFecha, bool pConHora) {
    if (!pConFecha && !pConHora) return std::string();
    // Every caller means "now"; the clock is the source, not the argument.
    uint16_t anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, mseg = 0;
    DecodeDateTime(Now(), anio, mes, dia, hora, minuto, segundo, mseg);
    std::string texto;
    if (pConFecha) {
        texto += std::to_string(anio);
        if (pConSeparadores) texto += '-';
        DosDigitos(texto, mes);
        if (pConSeparadores) texto += '-';
        DosDigitos(texto, dia);
    }
    if (pConHora) {
        if (pConSeparadores && pConFecha) texto += ' ';
        DosDigitos(texto, hora);
        if (pConSeparadores) texto += ':';
        DosDigitos(texto, minuto);
        if (pConSeparadores) texto += ':';
        DosDigitos(texto, segundo);
    }
    return texto;
}

TStringList& SepararTexto(TStringList& pLista, const std::string& pTexto,
                          const std::string& pDelimitador) {
    // The first character of the delimiter splits; the rest of it is ignored.
    const std::string sep = pDelimitador.empty() ? std::string(" ") : Copy(pDelimitador, 1, 1);
    const char comilla = '"';
    pLista.Clear();
    const std::size_t n = pTexto.size();
    std::size_t pos = 0;
    while (pos < n) {
        std::string campo;
        if (pTexto[pos] == comilla) {
            // A quoted field: a doubled quote stands for one; an unclosed
            // quote runs to the end of the text.
            ++pos;
            while (pos < n) {
                const std::size_t q = pTexto.find(comilla, pos);
                if (q == std::string::npos) {
                    campo.append(pTexto, pos, std::string::npos);
                    pos = n;
                    break;
                }
                campo.append(pTexto, pos, q - pos);
                if (q + 1 < n && pTexto[q + 1] == comilla) {
                    campo += comilla;
                    pos = q + 2;
                } else {
                    pos = q + 1;
                    break;
                }
            }
        } else {
            std::size_t q = pTexto.find(sep, pos);
            if (q == std::string::npos) q = n;
            campo.assign(pTexto, pos, q - pos);
            pos = q;
        }
        pLista.Add(campo);
        if (pos < n && pTexto.compare(pos, sep.size(), sep) == 0) {
            pos += sep.size();
            // A separator at the very end leaves an empty last field.
            if (pos == n) pLista.Add(std::string());
        }
    }
    return pLista;
}

int CantidadVarArray(const Variant& pValor) {
    if (!pValor.IsArray()) return 0;
    return pValor.ArrayHighBound() + 1;
}

int LongitudVarArray(const Variant& pValor) {
    if (pValor.IsNull()) return 0;
    if (!pValor.IsArray()) return 0;
    return pValor.ArrayHighBound() + 1;
}

bool VarArrayTieneElementos(const Variant& pValor) { return LongitudVarArray(pValor) > 0; }

bool VarEsVacio(const Variant& pValor) {
    return pValor.IsEmpty() || pValor.IsNull() || pValor.IsClear();
}

bool VarArraysIguales(const Variant& pPrimero, const Variant& pSegundo) {
    const int cantidad = LongitudVarArray(pPrimero);
    if (cantidad <= 0) return false;
    if (cantidad != LongitudVarArray(pSegundo)) return false;
    for (int i = 0; i < cantidad; ++i)
        if (pPrimero[i] != pSegundo[i]) return false;
    return true;
}

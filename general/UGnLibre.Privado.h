#pragma once
// What the sources of the general library module share among themselves.
#include <initializer_list>
#include <string>
#include <string_view>

#include "general/UGnLibre.h"
#include "rtl/SysUtils.h"

namespace gnlibre {

inline constexpr int kLongitudEntrada = 1024;

inline void FijarSQL(TADQuery* pQry, std::initializer_list<const char*> pLineas) {
    pQry->Close();
    pQry->SQL().Clear();
    for (const char* l : pLineas) pQry->SQL().Add(l);
}

// A name, or two names joined by one dot, each of them a Parte.
inline bool NombreConPunto(std::string_view s, bool (*Parte)(std::string_view)) {
    const size_t punto = s.find('.');
    if (punto == std::string_view::npos) return Parte(s);
    return Parte(s.substr(0, punto)) && Parte(s.substr(punto + 1));
}

// The code of an entry: a whole number when it reads as one, else its text.
inline std::string TextoCodigo(TDtmGnLibre& pDtm, const Variant& pVaCodigo) {
    if (pDtm.EsNumero(pVaCodigo)) return FormatFloat("0", pVaCodigo.AsExtended());
    return VarToStr(pVaCodigo);
}

// A server's result code; a result that does not compare with a number is
// none of them.
inline bool EsResultado(const Variant& pResultado, int32_t pInCodigo) {
    try {
        return pResultado == Variant(pInCodigo);
    } catch (const EVariantError&) {
        return false;
    }
}

}  // namespace gnlibre

// Elapsed time, stopwatches, dates and calendars.
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "classes/Classes.h"
#include "general/UGnLibre.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"

namespace {

constexpr const char* kErrorSumaAFecha = "Unidad de Tiempo inválida para la función SumaAFecha";

constexpr const char* kArchivoTextos = "C:\\Quillon\\Version\\Textos.ini";

// The distance of two dates in the commercial calendar: months of 30 days,
// years of 360.
int Dias360(uint16_t y1, uint16_t m1, uint16_t d1, uint16_t y2, uint16_t m2, uint16_t d2) {
    return (y2 - y1) * 360 + (m2 - m1) * 30 + (d2 - d1);
}

// Milliseconds between two moments, cut toward zero. A moment of whole
// milliseconds is not held exactly by a date-time value, so a difference that
// lies a hair below a whole millisecond counts as that millisecond.
int64_t MilisegundosEntre(TDateTime pDesde, TDateTime pHasta) {
    const long double x =
        (static_cast<long double>(pHasta) - static_cast<long double>(pDesde)) * 86400000.0L;
    const long double r = std::nearbyint(x);
    // What the two doubles themselves may be off by, in milliseconds.
    const long double tolerancia = (std::fabs(static_cast<long double>(pDesde)) +
                                    std::fabs(static_cast<long double>(pHasta)) + 1) *
                                   86400000.0L * 4 * std::numeric_limits<double>::epsilon();
    // Moments that are no number or lie too far apart for 64 bits raise the
    // run time's invalid-operation error, as its Trunc does.
    if (std::fabs(x - r) <= tolerancia) return Trunc(r);
    return Trunc(x);
}

bool BisiestoInt(int pAno) { return pAno % 4 == 0; }

// A count of days as the counts return it: one that 32 bits cannot hold lies
// between moments past any calendar, and gets the run time's error for them.
int32_t CuentaDeDias(int64_t pDias) {
    if (pDias < INT32_MIN || pDias > INT32_MAX)
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<int32_t>(pDias);
}

TDateTime EncodeDateCInt(int pAno, int pMes, int pDia) {
    const int direccion = pMes == 0 ? -1 : (pMes > 0 ? 1 : -1);
    while (pMes < 1 || pMes > 12) {
        pAno += direccion;
        pMes -= 12 * direccion;
    }
    if (pMes == 2 && pDia >= 29 && pDia <= 31) pDia = BisiestoInt(pAno) ? 29 : 28;
    if ((pMes == 4 || pMes == 6 || pMes == 9 || pMes == 11) && pDia == 31) pDia = 30;
    return EncodeDate(static_cast<uint16_t>(pAno), static_cast<uint16_t>(pMes),
                      static_cast<uint16_t>(pDia));
}

}  // namespace

// ---------------------------------------------------------------------------
// Elapsed time and stopwatches.

namespace {
// One table for the whole program; slots 1 to 5.
std::array<TDateTime, 6> gCronometros{};
}  // namespace

std::string TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina) {
    int64_t resto = MilisegundosEntre(pDtHorInic, pDtHorFina);
    const int64_t dias = resto / 86400000;
    resto -= dias * 86400000;
    const int64_t horas = resto / 3600000;
    resto -= horas * 3600000;
    const int64_t minutos = resto / 60000;
    resto -= minutos * 60000;
    const int64_t segundos = resto / 1000;
    return std::to_string(dias) + "D:" + std::to_string(horas) + "H:" + std::to_string(minutos) +
           "M:" + std::to_string(segundos) + "S.";
}

TDateTime TDtmGnLibre::Cronometro(uint8_t pByCronometro, char pChAccion) {
    if (pChAccion != 'I' && pChAccion != 'R')
        throw Exception("Accion inválida para la función Cronometro");
    if (pByCronometro < 1 || pByCronometro > 5)
        throw Exception("Cronómetro inválido para la función Cronometro: " +
                        std::to_string(pByCronometro));
    if (pChAccion == 'I') {
        gCronometros[pByCronometro] = Now();
        return gCronometros[pByCronometro];
    }
    return Now() - gCronometros[pByCronometro];
}

void TDtmGnLibre::IniciarCronometro(uint8_t pByCronometro) { Cronometro(pByCronometro, 'I'); }

TDateTime TDtmGnLibre::GetTiempoCronometro(uint8_t pByCronometro) {
    return Cronometro(pByCronometro, 'R');
}

TDateTime TDtmGnLibre::SumaATiempo(int16_t pSmCantidad, char pChUnidad, TDateTime pTDTiempo) {
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(pTDTiempo, h, m, s, ms);
    int64_t total = int64_t(h) * 3600000 + int64_t(m) * 60000 + int64_t(s) * 1000 + ms;
    switch (std::toupper(static_cast<unsigned char>(pChUnidad))) {
        case 'H': total += int64_t(pSmCantidad) * 3600000; break;
        case 'M': total += int64_t(pSmCantidad) * 60000; break;
        case 'S': total += int64_t(pSmCantidad) * 1000; break;
        case 'L': total += pSmCantidad; break;
        default: break;
    }
    // Negative amounts borrow from the larger parts; nothing wraps past midnight.
    if (total < 0) throw EConvertError("Invalid argument to time encode");
    const int64_t horas = total / 3600000;
    if (horas > UINT16_MAX) throw EConvertError("Invalid argument to time encode");
    return EncodeTime(static_cast<uint16_t>(horas), static_cast<uint16_t>(total / 60000 % 60),
                      static_cast<uint16_t>(total / 1000 % 60),
                      static_cast<uint16_t>(total % 1000));
}

// ---------------------------------------------------------------------------
// Dates and calendars.

TDateTime TDtmGnLibre::EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia) {
    return EncodeDateCInt(pSmAno, pSmMes, pSmDia);
}

TDateTime TDtmGnLibre::SumaAFecha(int16_t pSmCantidad, char pChUnidad, TDateTime pTDFecha,
                                  bool pBoAjusteUnDia) {
    if (pBoAjusteUnDia) pTDFecha += 1;
    uint16_t y = 0, m = 0, d = 0;
    switch (std::toupper(static_cast<unsigned char>(pChUnidad))) {
        case 'D': return pTDFecha + pSmCantidad;
        case 'S': return pTDFecha + 7.0 * pSmCantidad;
        // The run time's month addition: a day past the new month's end is its
        // last day by the calendar's own leap years, 2100 included.
        case 'M': DecodeDate(pTDFecha, y, m, d); return IncMonth(EncodeDate(y, m, d), pSmCantidad);
        case 'A':
        case 'Y':
            DecodeDate(pTDFecha, y, m, d);
            return IncMonth(EncodeDate(y, m, d), 12 * pSmCantidad);
        default: throw Exception(kErrorSumaAFecha);
    }
}

TDateTime TDtmGnLibre::SumaAFechaComerc(int16_t pSmCantidad, char pChUnidad, TDateTime pTDFecha,
                                        bool pBoAjusteUnDia, char pChTipoCalen) {
    if (std::toupper(static_cast<unsigned char>(pChUnidad)) != 'D' || pChTipoCalen != 'C')
        return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    TDateTime inicio = pTDFecha + (pBoAjusteUnDia ? 1 : 0);
    int dias31 = 0;
    for (int i = 0; i <= pSmCantidad; ++i)
        if (Day(inicio + i) == 31) ++dias31;
    return inicio + pSmCantidad + dias31;
}

int32_t TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                               const std::string& pStTipoDeCalentario) {
    if (pStTipoDeCalentario.empty()) return 0;
    const char tipo = pStTipoDeCalentario[0];
    if (tipo == 'A') {
        const int64_t dias = MilisegundosEntre(pDTFechaIni, pDTFechaFin) / 86400000;
        return CuentaDeDias((dias < 0 ? -dias : dias) + 1);
    }
    if (tipo != 'C') return 0;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    if (m1 == 2 && m2 == 2 && UltimoDiaDelMes(pDTFechaIni) == pDTFechaIni &&
        UltimoDiaDelMes(pDTFechaFin) == pDTFechaFin + 1) {
        d2 = static_cast<uint16_t>(d2 + 1);
        ValidarLimFecCalCom(y1, m1, d1);
        ValidarLimFecCalCom(y2, m2, d2);
        return Dias360(y1, m1, d1, y2, m2, d2);
    }
    if (m1 != 2) ValidarLimFecCalCom(y1, m1, d1);
    ValidarLimFecCalCom(y2, m2, d2);
    return Dias360(y1, m1, d1, y2, m2, d2) + 1;
}

int32_t TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                     const std::string& pStTipoDeCalentario) {
    if (pStTipoDeCalentario.empty()) return 0;
    const char tipo = pStTipoDeCalentario[0];
    // Cut to 64 bits first (the run time's error for no number or too large).
    if (tipo == 'A') return CuentaDeDias(Trunc(pDTFechaFin - pDTFechaIni + 1));
    if (tipo != 'C') return 0;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    if (m1 == 2 && m2 == 2 && UltimoDiaDelMes(pDTFechaIni) == pDTFechaIni &&
        UltimoDiaDelMes(pDTFechaFin) == pDTFechaFin + 1) {
        d2 = static_cast<uint16_t>(d2 + 1);
        ValidarLimFecCalComInic(y1, m1, d1);
        ValidarLimFecCalCom(y2, m2, d2);
        return Dias360(y1, m1, d1, y2, m2, d2);
    }
    ValidarLimFecCalComInic(y1, m1, d1);
    ValidarLimFecCalCom(y2, m2, d2);
    return Dias360(y1, m1, d1, y2, m2, d2) + 1;
}

void TDtmGnLibre::ValidarLimFecCalComInic(uint16_t& /*pWoYear*/, uint16_t& /*pWoMonth*/,
                                          uint16_t& pWoDay) {
    if (pWoDay == 31) pWoDay = 30;
}

void TDtmGnLibre::ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay) {
    if (pWoMonth == 2) {
        if (EsBisiesto(pWoYear)) {
            if (pWoDay == 29) pWoDay = 30;
        } else if (pWoDay == 28) {
            pWoDay = 30;
        }
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

bool TDtmGnLibre::EsBisiesto(uint16_t Year) { return Year % 4 == 0; }

TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha) {
    uint16_t y, m, d;
    DecodeDate(pDTFecha, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha) {
    // The day before the first of the next month; December's last day is
    // written out, so that 31 December 9999 has one too.
    uint16_t y, m, d;
    DecodeDate(pDTFecha, y, m, d);
    if (m == 12) return EncodeDate(y, 12, 31);
    return EncodeDate(y, static_cast<uint16_t>(m + 1), 1) - 1;
}

TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha) { return EncodeDate(Year(pDTFecha), 1, 1); }

TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha) {
    return EncodeDate(Year(pDTFecha), 12, 31);
}

uint16_t TDtmGnLibre::Year(TDateTime pTDFecha) {
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return y;
}

uint16_t TDtmGnLibre::Month(TDateTime pTDFecha) {
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return m;
}

uint16_t TDtmGnLibre::Day(TDateTime pTDFecha) {
    uint16_t y, m, d;
    DecodeDate(pTDFecha, y, m, d);
    return d;
}

std::string TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const std::string& pStFormato) {
    return FormatDateTime(LowerCase(pStFormato), pTDFecha);
}

std::string TDtmGnLibre::NombreMes(int16_t pSmMes, char pChTipo) {
    static const char* const kLargos[12] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                                            "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                                            "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    static const char* const kCortos[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                            "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    if (pSmMes < 1 || pSmMes > 12) return std::string();
    return pChTipo == 'C' ? kLargos[pSmMes - 1] : kCortos[pSmMes - 1];
}

std::string TDtmGnLibre::FechaServidor(TDateTime pDTFecha) {
    std::string formato;
    {
        TIniFile ini(MapDrivePath(kArchivoTextos));
        formato = ini.ReadString("FormatoFechaServidor", "Formato", "");
    }
    if (formato.empty()) throw Exception("No se ha configurado un formato para fecha de servidor");
    return FormatDateTime(formato, pDTFecha);
}

int16_t TDtmGnLibre::VersionMSSQL() {
    std::string valor;
    {
        TIniFile ini(MapDrivePath("c:\\quillon\\version\\textos.ini"));
        valor = ini.ReadString("VERSION", "MSSQL", "65");
    }
    int32_t v = 0;
    if (!TryStrToInt(valor, v)) return 65;
    return static_cast<int16_t>(v);
}

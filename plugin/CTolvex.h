#pragma once
// The library's entry module: the session intake that every load entry runs
// first, the server identity, and the exported entries of the host contract.
#include <cstdint>
#include <string>

#include "rtl/Export.h"
#include "rtl/WideStrings.h"

class TFrmTolvex;

// The identity of the program's application servers.
inline constexpr const char* CStServerGUID = "{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}";
inline constexpr const char* CStServerName = "XTolvex.XTolvexDmr";
inline constexpr const char* CStServerGUIDNet = "{58F95EA2-ED85-40EE-B6F8-7921BA199F89}";
inline constexpr const char* CStServerNameNet = "XTolvexBD.XTolvex";
// The public key token of the .Net server assembly (a build setting).
const std::string& PublicKeyToken();

// Splits gStParHpv into a new gSlParams, consuming gStParHpv; then the first
// entry beginning with "AND" leaves the list and becomes gStParHpv.
void SepararParametros();

// The session intake of a load entry, with its arguments 2 to 9: the session
// globals, the parameter string and the server identity, in this order.
// VersionFecha is "<client version>;<client date>".
void TomarSesion(const std::string& Protocolo, const std::string& AliasCnx,
                 const std::string& ParSrv, const std::string& ParUsu, const std::string& ParPas,
                 const std::string& ParEmp, const std::string& ParHpv,
                 const std::string& VersionFecha);

// The entries of the host contract, the library's only exports (hidden
// symbols otherwise). The first three store a new system string in *Result
// (what it held is freed; the caller owns the new one). The W forms store a
// pointer to a constant text of the library in *Value and return it.
extern "C" {
QUILLON_EXPORT void getServerGuidNet(BSTR* Result);
QUILLON_EXPORT void getServerNameNet(BSTR* Result);
QUILLON_EXPORT void getServerPublicT(BSTR* Result);
QUILLON_EXPORT const char16_t* getServerGuidNetW(const char16_t** Value);
QUILLON_EXPORT const char16_t* getServerNameNetW(const char16_t** Value);
QUILLON_EXPORT const char16_t* getServerPublicTW(const char16_t** Value);

// The load entries: the session intake with arguments 2 to 9 (argument 1 is
// not read), then the library's data modules and windows; the result is the
// main window's handle. XOpLoadDll takes system strings, which it copies;
// XOpLoadDllW zero-terminated UTF-16 texts (a null pointer reads as empty).
QUILLON_EXPORT int32_t XOpLoadDll(int32_t Reservado, BSTR Protocolo, BSTR AliasCnx, BSTR ParSrv,
                                  BSTR ParUsu, BSTR ParPas, BSTR ParEmp, BSTR ParHpv,
                                  BSTR VersionFecha);
QUILLON_EXPORT int32_t XOpLoadDllW(int32_t Reservado, const char16_t* Protocolo,
                                   const char16_t* AliasCnx, const char16_t* ParSrv,
                                   const char16_t* ParUsu, const char16_t* ParPas,
                                   const char16_t* ParEmp, const char16_t* ParHpv,
                                   const char16_t* VersionFecha);
// Frees what the load made, in the reverse order; each only when it exists.
QUILLON_EXPORT void XOpUnLoadDll();
// Resize the embedded main window; nothing happens while there is none.
QUILLON_EXPORT void CambiarAltura(int32_t Alto);
QUILLON_EXPORT void CambiarTamano(int32_t Ancho, int32_t Alto);
// The host's own reference-counted strings, read as decimal integers; a text
// that is not one raises the conversion error and nothing is resized.
QUILLON_EXPORT void CambiarTamanoW(UnicodeStr Ancho, UnicodeStr Alto);
}

// The entries' types, for a host that finds them by name.
using TXOpLoadDllW = decltype(&XOpLoadDllW);
using TXOpUnLoadDll = decltype(&XOpUnLoadDll);
using TCambiarTamanoW = decltype(&CambiarTamanoW);

// The main window as the resize entries reach it (the same instance as FrmTolvex).
extern TFrmTolvex* gFrmTolvex;

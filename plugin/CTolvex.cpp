#include "plugin/CTolvex.h"

#include <memory>
#include <vector>

#include "classes/Classes.h"
#include "general/UGnLibre.h"
#include "host/Ugnproce.h"
#include "plugin/DTolvex.h"
#include "plugin/UFmtFech.h"
#include "plugin/UTolvex.h"
#include "rtl/Format.h"
#include "rtl/Text.h"
#include "ui/Forms.h"

#ifndef QUILLON_PUBLIC_KEY_TOKEN
#error "QUILLON_PUBLIC_KEY_TOKEN must be defined by the build"
#endif

namespace {

// Constant texts handed out by pointer: they live as long as the library.
constexpr char16_t kGuidNetW[] = u"{58F95EA2-ED85-40EE-B6F8-7921BA199F89}";
constexpr char16_t kNameNetW[] = u"XTolvexBD.XTolvex";
constexpr char16_t kPublicTW[] = u"" QUILLON_PUBLIC_KEY_TOKEN;

// A list that gSlParams held before a new intake is not freed, since the host
// may still use it; it is kept here so that it stays reachable.
std::vector<std::unique_ptr<TStringList>>& ListasAnteriores() {
    static std::vector<std::unique_ptr<TStringList>> listas;
    return listas;
}

void GuardarBSTR(BSTR* Result, const char* Text) {
    if (!Result) return;
    BSTR old = *Result;
    *Result = SysAllocStringUtf8(Text);
    SysFreeString(old);
}

const char16_t* DarTexto(const char16_t** Value, const char16_t* Text) {
    if (Value) *Value = Text;
    return Text;
}

}  // namespace

TFrmTolvex* gFrmTolvex = nullptr;

namespace {

// The four objects of the library, owned by the host's application object,
// in the order in which the main window needs them.
void CrearFormas() {
    Application().CreateForm(DtmGnLibre);
    Application().CreateForm(DtmTolvex);
    Application().CreateForm(FrmTolvex);
    Application().CreateForm(FrmFmtFecha);
    gFrmTolvex = FrmTolvex;
}

int32_t CargarLibreria(const std::string& Protocolo, const std::string& AliasCnx,
                       const std::string& ParSrv, const std::string& ParUsu,
                       const std::string& ParPas, const std::string& ParEmp,
                       const std::string& ParHpv, const std::string& VersionFecha) {
    TomarSesion(Protocolo, AliasCnx, ParSrv, ParUsu, ParPas, ParEmp, ParHpv, VersionFecha);
    CrearFormas();
    return static_cast<int32_t>(gFrmTolvex->Handle());
}

}  // namespace

const std::string& PublicKeyToken() {
    static const std::string token = QUILLON_PUBLIC_KEY_TOKEN;
    return token;
}

// The text S is walked as a range [b, e) of the original, which every step
// only narrows: a word or a quoted group leaves its front, and trimming
// takes blanks and control characters off both ends.
void SepararParametros() {
    if (gSlParams) ListasAnteriores().emplace_back(gSlParams);
    gSlParams = new TStringList();
    gSlParams->Sorted = false;
    gSlParams->Duplicates = TDuplicates::dupAccept;

    const std::string T = gStParHpv;
    auto blank = [&](size_t i) { return static_cast<unsigned char>(T[i]) <= ' '; };
    size_t b = 0, e = T.size();
    auto trimmedEnd = [&] {
        size_t te = e;
        while (te > b && blank(te - 1)) --te;
        return te;
    };
    auto trim = [&] {
        while (b < e && blank(b)) ++b;
        e = trimmedEnd();
    };
    auto trimmedText = [&](size_t from, size_t to) {
        while (from < to && blank(from)) ++from;
        while (to > from && blank(to - 1)) --to;
        return T.substr(from, to - from);
    };

    size_t te = trimmedEnd();
    while (b < te) {
        // Only the blank separates words; a word also ends with the last
        // character of S that trimming keeps.
        size_t i = b;
        size_t wordEnd = std::string::npos;
        bool quote = false;
        for (; i < e; ++i) {
            if (T[i] == ' ') {
                wordEnd = i;
                break;
            }
            if (T[i] == '"') {
                quote = true;
                break;
            }
            if (i + 1 >= te) {
                wordEnd = i + 1;
                break;
            }
        }
        if (quote) {
            // Built for a quote at the start of S: its first character goes
            // and the group runs to the next quote.
            size_t from = b + 1;
            size_t close = T.find('"', from);
            if (close == std::string::npos || close >= e) {
                gSlParams->Add("");
                b = from;
            } else {
                gSlParams->Add(trimmedText(from, close));
                b = close + 1;
            }
        } else {
            gSlParams->Add(trimmedText(b, wordEnd));
            b = wordEnd;
        }
        trim();
        te = e;
    }
    gStParHpv = T.substr(b, e - b);

    for (int k = gSlParams->Count() - 1; k >= 0; --k) {
        const std::string entry = (*gSlParams)[k];
        if (UpperCase(entry).rfind("AND", 0) == 0) {
            gSlParams->Delete(k);
            gStParHpv = entry;
        }
    }
}

void TomarSesion(const std::string& Protocolo, const std::string& AliasCnx,
                 const std::string& ParSrv, const std::string& ParUsu, const std::string& ParPas,
                 const std::string& ParEmp, const std::string& ParHpv,
                 const std::string& VersionFecha) {
    gStParSrv = ParSrv;
    gStParUsu = ParUsu;
    gStParPas = ParPas;
    gStParEmp = ParEmp;
    gStParHpv = ParHpv;
    gStAliasCnx = AliasCnx;
    if (!Trim(gStParHpv).empty()) SepararParametros();
    gStProtocolo = Protocolo;
    gStServerGUID = CStServerGUID;
    gStServerName = CStServerName;
    gStServerGUIDNet = CStServerGUIDNet;
    gStServerNameNet = CStServerNameNet;
    gStPublicKeyToken = PublicKeyToken();

    const size_t first = VersionFecha.find(';');
    if (first == std::string::npos) {
        gStVersionCliente = VersionFecha;
        gStFechaCliente.clear();
    } else {
        gStVersionCliente = VersionFecha.substr(0, first);
        const size_t second = VersionFecha.find(';', first + 1);
        gStFechaCliente = VersionFecha.substr(
            first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
}

extern "C" {

void getServerGuidNet(BSTR* Result) { GuardarBSTR(Result, CStServerGUIDNet); }
void getServerNameNet(BSTR* Result) { GuardarBSTR(Result, CStServerNameNet); }
void getServerPublicT(BSTR* Result) { GuardarBSTR(Result, PublicKeyToken().c_str()); }

const char16_t* getServerGuidNetW(const char16_t** Value) { return DarTexto(Value, kGuidNetW); }
const char16_t* getServerNameNetW(const char16_t** Value) { return DarTexto(Value, kNameNetW); }
const char16_t* getServerPublicTW(const char16_t** Value) { return DarTexto(Value, kPublicTW); }

int32_t XOpLoadDll(int32_t Reservado, BSTR Protocolo, BSTR AliasCnx, BSTR ParSrv, BSTR ParUsu,
                   BSTR ParPas, BSTR ParEmp, BSTR ParHpv, BSTR VersionFecha) {
    return CargarLibreria(SysStringToUtf8(Protocolo), SysStringToUtf8(AliasCnx),
                          SysStringToUtf8(ParSrv), SysStringToUtf8(ParUsu), SysStringToUtf8(ParPas),
                          SysStringToUtf8(ParEmp), SysStringToUtf8(ParHpv),
                          SysStringToUtf8(VersionFecha));
}

int32_t XOpLoadDllW(int32_t Reservado, const char16_t* Protocolo, const char16_t* AliasCnx,
                    const char16_t* ParSrv, const char16_t* ParUsu, const char16_t* ParPas,
                    const char16_t* ParEmp, const char16_t* ParHpv, const char16_t* VersionFecha) {
    return CargarLibreria(WideToUtf8(Protocolo), WideToUtf8(AliasCnx), WideToUtf8(ParSrv),
                          WideToUtf8(ParUsu), WideToUtf8(ParPas), WideToUtf8(ParEmp),
                          WideToUtf8(ParHpv), WideToUtf8(VersionFecha));
}

void XOpUnLoadDll() {
    if (FrmFmtFecha) FreeAndNil(FrmFmtFecha);
    if (FrmTolvex) {
        FrmTolvex->Close();
        FreeAndNil(FrmTolvex);
    }
    gFrmTolvex = nullptr;
    if (DtmTolvex) FreeAndNil(DtmTolvex);
    if (DtmGnLibre) FreeAndNil(DtmGnLibre);
}

void CambiarAltura(int32_t Alto) {
    if (gFrmTolvex) gFrmTolvex->CambiarAltura(Alto);
}

void CambiarTamano(int32_t Ancho, int32_t Alto) {
    if (gFrmTolvex) gFrmTolvex->CambiarTamano(Ancho, Alto);
}

void CambiarTamanoW(UnicodeStr Ancho, UnicodeStr Alto) {
    // A reference to each text for the length of the call.
    struct TReferencia {
        UnicodeStr S;
        explicit TReferencia(UnicodeStr s) : S(s) { UnicodeStrAddRef(S); }
        ~TReferencia() { UnicodeStrRelease(S); }
    } ancho(Ancho), alto(Alto);
    const int32_t a = StrToInt(UnicodeStrToUtf8(ancho.S));
    const int32_t b = StrToInt(UnicodeStrToUtf8(alto.S));
    CambiarTamano(a, b);
}

}  // extern "C"

#include "framework/uTmqDCOM.h"

#include "framework/uTmqDevLog.h"
#include "framework/uTmqParametros.h"
#include "framework/uTmqUtils.h"
#include "remote/DCOMConnection.h"
#include "rtl/Text.h"

namespace {

Variant EmptyArray() { return Variant::CreateArray(0, -1); }

// The tags of a result that the client takes out of the data itself.
constexpr const char* cTagTextoLog = "<%TEXTOLOG%>";
constexpr const char* cTagXmlErrors = "<%XMLERRORS%>";

bool HoldsIndex(const Variant& pData, int pIndex) {
    return pData.IsArray() && pIndex >= pData.ArrayLowBound() && pIndex <= pData.ArrayHighBound();
}

}  // namespace

// ---------------------------------------------------------------------------
// TmqDCOM

TmqDCOM::TmqDCOM(TComponent* AOwner)
    : TComponent(AOwner), vDataIn(EmptyArray()), vDataOut(EmptyArray()) {
    mqLog = new TmqDevLog(this);
    mqParams = new TmqParametros(this);
}

TmqDCOM::~TmqDCOM() {
    delete mqParams;
    mqParams = nullptr;
    delete mqLog;
    mqLog = nullptr;
}

void TmqDCOM::Inicializar() {
    vDataIn = EmptyArray();
    vDataOut = EmptyArray();
    FStError.clear();
    FJSONParams.clear();
    mqParams->Clear();
}

Variant TmqDCOM::getDataIn(int pIndex, const Variant& pDefault) const {
    return getData(vDataIn, pIndex, pDefault);
}

Variant TmqDCOM::getDataOut(int pIndex, const Variant& pDefault) const {
    return getData(vDataOut, pIndex, pDefault);
}

bool TmqDCOM::ContieneParams(const Variant& pVarArray) {
    if (ContarElementos(pVarArray) < 1 || !HoldsIndex(pVarArray, 0)) return false;
    const Variant& first = pVarArray[0];
    return first.IsStr() && first.AsString() == cMarcaParametros;
}

Variant TmqDCOM::getData(const Variant& pData, int pIndex, const Variant& pDefault) {
    int count = ContarElementos(pData);
    if (count < 1 || pIndex < 0 || pIndex > count - 1 || !HoldsIndex(pData, pIndex))
        return pDefault;
    return pData[pIndex];
}

int TmqDCOM::GetIndexParametro(const std::string& pParametro, const Variant& pVarArray) {
    if (!pVarArray.IsArray() || pVarArray.ArrayCount() < 1) return -1;
    const std::string tag = UpperCase(pParametro);
    if (tag.empty()) return -1;
    // The element nearest the end wins; the element's own text is compared as
    // it stands, so a tag written there in lower case is never found.
    for (int i = pVarArray.ArrayHighBound(); i >= pVarArray.ArrayLowBound(); --i) {
        const Variant& element = pVarArray[i];
        if (element.IsStr() && element.AsString().rfind(tag, 0) == 0) return i;
    }
    return -1;
}

std::string TmqDCOM::ExtraerParametro(const std::string& pParametro, Variant& pVarArray) {
    const int index = GetIndexParametro(pParametro, pVarArray);
    if (index == -1) return std::string();

    // What follows the tag is the value as it was sent, a copy of the tag in it included.
    const std::string tag = UpperCase(pParametro);
    const std::string text = pVarArray[index].AsString();
    std::string value = Trim(std::string_view(text).substr(tag.size()));
    if (value.empty()) value = "NULL";

    const int low = pVarArray.ArrayLowBound();
    const int count = pVarArray.ArrayCount();
    if (count == 1) {
        pVarArray = EmptyArray();
    } else {
        Variant rest = Variant::CreateArray(0, count - 2);
        int to = 0;
        for (int i = low; i < low + count; ++i)
            if (i != index) rest[to++] = pVarArray[i];
        pVarArray = rest;
    }
    return value;
}

void TmqDCOM::IncluirParametro(const std::string& pParametro, const std::string& pValor,
                               Variant& pVarArray) {
    Variant element(UpperCase(pParametro) + pValor);
    if (ContarElementos(pVarArray) >= 1) {
        const int high = pVarArray.ArrayHighBound() + 1;
        pVarArray.ArrayRedim(high);
        pVarArray[high] = element;
    } else {
        pVarArray = Variant::ArrayOf({element});
    }
}

// ---------------------------------------------------------------------------
// TmqDCOMClient

TmqDCOMClient::TmqDCOMClient(TComponent* AOwner, TDCOMConnection* pDCOM)
    : TmqDCOM(AOwner), FDCOM(pDCOM) {
    mqLog->SetEntorno(TTipoEntorno::teCliente);
}

int TmqDCOMClient::ExecRemoteFunction(const std::string& pFunctionName, const Variant& pDataIn,
                                      Variant& pDataOut, std::string& pStError) {
    // The caller may pass vDataIn itself: take the copy before anything is cleared.
    const Variant dataIn = pDataIn;
    pDataOut = Variant();
    pStError.clear();
    vDataIn = dataIn;
    try {
        int n = 0;
        if (!dataIn.IsEmpty() && dataIn.IsArray()) n = dataIn.ArrayHighBound() + 1;
        Variant in = Variant::CreateArray(0, n);
        in[0] = Variant::FromOleStr(pFunctionName);
        for (int i = 0; i < n; ++i) in[i + 1] = dataIn[i];

        pDataOut = EmptyArray();
        Variant out = EmptyArray();

        Variant returned;
        try {
            if (!FDCOM) throw Exception("Conexión con el servidor de aplicaciones no asignada.");
            returned = FDCOM->AppServer().Call("Generic", {&in, &out});
        } catch (const Exception& e) {
            throw Exception("[AppServer.Generic]." + e.Message());
        }
        const int code = returned.AsInteger();

        if (!out.IsEmpty() && out.IsArray()) {
            pStError = out[0].AsString();
            const int m = out.ArrayHighBound();
            if (m > 0) {
                Variant data = Variant::CreateArray(0, m - 1);
                for (int i = 0; i < m; ++i) data[i] = out[i + 1];
                pDataOut = data;
            }
        }

        const std::string textoLog = ExtraerParametro(cTagTextoLog, pDataOut);
        if (!textoLog.empty()) mqLog->AttachLog(textoLog);
        mqLog->AppendErrors(ExtraerParametro(cTagXmlErrors, pDataOut));
        return code;
    } catch (const Exception& e) {
        pStError = "Error al llamar la función remota " + QuotedStr(pFunctionName) + sLineBreak +
                   "Error: " + e.Message();
        return 1;
    }
}

int TmqDCOMClient::ExecRemoteFunction(const std::string& pFunctionName) {
    mqLog->Add("Ejecutando función Remota: " + pFunctionName);
    if (mqParams->Count() > 0) mqParams->AssignToVarArray(vDataIn);
    vDataOut = Variant();
    SetStError(std::string());
    std::string error;
    int result = ExecRemoteFunction(pFunctionName, vDataIn, vDataOut, error);
    SetStError(error);
    return result;
}

Variant TmqDCOMClient::getValueFrom(const std::string& pFunctionName, const Variant& pDefault,
                                    int pIndex) {
    if (ExecRemoteFunction(pFunctionName) == 0 && pIndex >= 0 && pIndex < ContarElementos(vDataOut))
        return getData(vDataOut, pIndex, pDefault);
    return pDefault;
}

TmqDCOMClient& TmqDCOMClient::Init() {
    Inicializar();
    return *this;
}

TmqDCOMClient& TmqDCOMClient::setDataIn(const Variant& pData) {
    Inicializar();
    vDataIn = pData;
    return *this;
}

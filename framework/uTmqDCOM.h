#pragma once
// The remote-call client: one named function sent to the application server
// through its generic entry, with the result code, the error text, the result
// data, and the server's log text and error list taken out of the data. Also
// the tagged parameters (ParametroEtiquetado) with which requests and results
// carry single named values beside their data.
#include <string>

#include "classes/Classes.h"
#include "variant/Variant.h"

class TmqDevLog;
class TmqParametros;
class TDCOMConnection;

// The call state, its data accessors and the tagged-parameter routines.
class TmqDCOM : public TComponent {
public:
    // Creates mqLog, then mqParams, both owned by the object.
    explicit TmqDCOM(TComponent* AOwner);
    // Frees mqParams, then mqLog.
    ~TmqDCOM() override;
    std::string ClassName() const override { return "TmqDCOM"; }

    // A text that no call sends.
    const std::string& JSONParams() const { return FJSONParams; }
    void SetJSONParams(const std::string& Value) { FJSONParams = Value; }
    // The error text of the last call.
    const std::string& StError() const { return FStError; }
    void SetStError(const std::string& Value) { FStError = Value; }
    const std::string& wErrorText() const { return FStError; }
    void SetwErrorText(const std::string& Value) { FStError = Value; }

    // vDataIn and vDataOut := empty arrays; StError and JSONParams emptied;
    // mqParams cleared.
    virtual void Inicializar();

    // Element pIndex of vDataIn / vDataOut, or pDefault (getData).
    Variant getDataIn(int pIndex, const Variant& pDefault) const;
    Variant getDataOut(int pIndex, const Variant& pDefault) const;

    // True when the array has an element 0 that is the text "<%PARAMETROS%>".
    static bool ContieneParams(const Variant& pVarArray);
    // Element pIndex of an array holding it; pDefault otherwise (never fails).
    static Variant getData(const Variant& pData, int pIndex, const Variant& pDefault);
    // The element, nearest the end, whose text begins with the tag upper-cased
    // (a..z), as tags are written; a tag elsewhere in a text is data (a flat
    // file's entry, a log line). -1 when none does or there is no array with
    // elements.
    static int GetIndexParametro(const std::string& pParametro, const Variant& pVarArray);
    // Takes a tagged element out of the array and returns its value: the
    // element's text after the tag, trimmed, "NULL" when nothing is left;
    // an empty text (and the array unchanged) when the tag is absent.
    static std::string ExtraerParametro(const std::string& pParametro, Variant& pVarArray);
    // Appends the element tag (upper-cased) + value; makes a one-element
    // array of anything that holds no element.
    static void IncluirParametro(const std::string& pParametro, const std::string& pValor,
                                 Variant& pVarArray);

    // The request data, without the function name.
    Variant vDataIn;
    // The result data, without the error text.
    Variant vDataOut;
    // Named parameters of the next call; sent as a BloqueParametros when any.
    TmqParametros* mqParams = nullptr;
    // Receives the server's log text and error list.
    TmqDevLog* mqLog = nullptr;

private:
    std::string FJSONParams;
    std::string FStError;
};

// The call over one connection to the application server.
class TmqDCOMClient : public TmqDCOM {
public:
    // The connection is not owned; the log is marked as a client log.
    TmqDCOMClient(TComponent* AOwner, TDCOMConnection* pDCOM);
    std::string ClassName() const override { return "TmqDCOMClient"; }

    // One call: request [function name, data...], result [error text,
    // data...]; the data comes back from element 0, without the tags
    // "<%TEXTOLOG%>" (attached to mqLog) and "<%XMLERRORS%>" (appended to
    // mqLog's error list). The result is the server's code (0: success);
    // a failure of the call or of unpacking its result gives 1 and
    // "Error al llamar la función remota '<name>'" CR LF "Error: " + why.
    int ExecRemoteFunction(const std::string& pFunctionName, const Variant& pDataIn,
                           Variant& pDataOut, std::string& pStError);
    // The same on vDataIn (replaced by mqParams' block when it holds any),
    // vDataOut and StError.
    int ExecRemoteFunction(const std::string& pFunctionName);
    // Element pIndex of the result data of a successful call, else pDefault.
    Variant getValueFrom(const std::string& pFunctionName, const Variant& pDefault, int pIndex);

    TmqDCOMClient& Init();
    TmqDCOMClient& setDataIn(const Variant& pData);

private:
    TDCOMConnection* FDCOM;
};

#pragma once
// The developer log (timestamped lines, recorded only in debug mode) and its
// error list (errors and warnings, recorded in every mode, carried between
// server and client as an XML data packet).
#include <cstdint>
#include <string>
#include <vector>

#include "classes/Classes.h"
#include "variant/Variant.h"

class TMainMenu;
class TMenuItem;
class TParams;
class TClientDataSet;
class TmqLogErrores;

// The side on which a log runs: it picks the line prefixes and the Entorno
// of the error entries.
enum class TTipoEntorno : int32_t { teNoDefinido = 0, teCliente = 1, teServidor = 2 };

class TmqDevLog : public TComponent {
public:
    explicit TmqDevLog(TComponent* aOwner);
    ~TmqDevLog() override;
    std::string ClassName() const override { return "TmqDevLog"; }

    // Adds "Opciones" with "Debug" and "Log File" at the end of the menu; the
    // items belong to the log.
    void ConfigurarMenuDebug(TMainMenu* pMainMenu);
    // A marker file beside the log file (same name, ".bgr") switches debug
    // mode on once; the marker is deleted.
    TmqDevLog& CheckDebugRequest();
    // CodPrograma := the code; Archivo := the product's "/Wrk/" + code + ".log".
    TmqDevLog& setRutaArchivo(const std::string& pStCodProg);
    TmqDevLog& ClearLog();
    TmqDevLog& Clear(bool pBoclearErrors);
    TmqDevLog& ClearErrors();
    // Writes the log (UTF-8 with the byte-order mark, CR LF) in debug mode.
    TmqDevLog& GuardarLog(const std::string& pStCodProg);
    TmqDevLog& SetLog(const std::string& pTexto);
    TmqDevLog& Add(const std::string& pTexto);
    TmqDevLog& Add(const std::string& pTexto, const Variant& pValor);
    TmqDevLog& AddBreak(int32_t pCuantos);
    TmqDevLog& AddBreak(const std::string& pSeparador, int32_t pVeces, bool pTop);
    // Attaches a block of text (the server's log of a call) after one empty line.
    TmqDevLog& AttachLog(const std::string& pTexto);
    // Continues the last line (in every mode).
    TmqDevLog& AddNear(const std::string& pTexto);
    TmqDevLog& AddNear(const std::string& pTexto, const Variant& pValor);
    TmqDevLog& SubirProfundidad(int32_t pValor);
    TmqDevLog& BajarProfundidad(int32_t pValor);
    // The indent: 2 x Profundidad copies of CaracterProfundidad.
    std::string getCarcaterProfundidad() const;
    TmqDevLog& AddLvl(const std::string& pTexto, int32_t pNivel);
    TmqDevLog& AddLvl(const std::string& pTexto, int32_t pNivel, const Variant& pValor);
    TmqDevLog& AddNearLvl(const std::string& pTexto, int32_t pNivel);
    TmqDevLog& AddNearLvl(const std::string& pTexto, int32_t pNivel, const Variant& pValor);
    // The lines, each followed by CR LF.
    std::string GetLog() const;
    std::string Text() const { return GetLog(); }
    bool HayLog() const { return !FlstLOG.empty(); }
    TmqDevLog& PrintParams(TParams* pParams);
    TmqDevLog& PrintOleVariant(const Variant& pParams, const std::string& pTitulo);
    TmqDevLog& ShowLog();

    // The error list's operations.
    TmqDevLog& ShowErrors(const std::string& pNombreArchivo, const std::string& pTipo);
    TmqDevLog& AddError(const std::string& pMensaje, const std::string& pClave,
                        const std::string& pParametros, const std::string& pModulo);
    TmqDevLog& AddWarning(const std::string& pMensaje, const std::string& pClave,
                          const std::string& pParametros, const std::string& pModulo);
    TmqDevLog& AppendErrors(const std::string& pXML);
    bool HayErrorOAviso() const;
    bool HayErrores() const;
    bool HayWarnings() const;
    // A PaqueteXMLErrores, or an empty text when there is no entry.
    std::string GetXMLErrors() const;

    // "#,##0.##" with the machine's separators.
    static std::string FmtValor(double pValor);

    // Properties.
    TTipoEntorno Entorno() const { return FEntorno; }
    TmqDevLog& SetEntorno(TTipoEntorno Value) {
        FEntorno = Value;
        return *this;
    }
    bool DebugMode() const { return FDebugMode; }
    TmqDevLog& SetDebugMode(bool Value) {
        FDebugMode = Value;
        return *this;
    }
    const std::string& Archivo() const { return FArchivo; }
    TmqDevLog& SetArchivo(const std::string& Value) {
        FArchivo = Value;
        return *this;
    }
    int32_t Nivel() const { return FNivel; }
    TmqDevLog& SetNivel(int32_t Value) {
        FNivel = Value;
        return *this;
    }
    const std::string& CodPrograma() const { return FCodPrograma; }
    TmqDevLog& SetCodPrograma(const std::string& Value) {
        FCodPrograma = Value;
        return *this;
    }
    int32_t Profundidad() const { return FProfundidad; }
    // A negative depth is stored as 0.
    TmqDevLog& SetProfundidad(int32_t pValor);
    char32_t CaracterProfundidad() const { return FCaracterProfundidad; }
    TmqDevLog& SetCaracterProfundidad(char32_t pValor) {
        FCaracterProfundidad = pValor;
        return *this;
    }

private:
    void MnuDebugClick(TComponent* Sender);
    void MnuLogFileClick(TComponent* Sender);
    void Reemplazar(const std::string& pTexto);

    TmqLogErrores* FmqLogErrores = nullptr;
    std::vector<std::string> FlstLOG;
    TTipoEntorno FEntorno = TTipoEntorno::teNoDefinido;
    bool FDebugMode = false;
    std::string FArchivo;
    int32_t FNivel = 0;
    std::string FCodPrograma;
    int32_t FProfundidad = 0;
    char32_t FCaracterProfundidad = U' ';
};

class TmqLogErrores : public TComponent {
public:
    TmqLogErrores(TComponent* aOwner, TmqDevLog* pMqDevLog);
    ~TmqLogErrores() override;
    std::string ClassName() const override { return "TmqLogErrores"; }

    TmqLogErrores& AddError(const std::string& pMensaje, const std::string& pClave,
                            const std::string& pParametros, const std::string& pModulo);
    TmqLogErrores& AddWarning(const std::string& pMensaje, const std::string& pClave,
                              const std::string& pParametros, const std::string& pModulo);
    // Writes the ArchivoErrores (ANSI code page) and opens it in the text editor.
    TmqLogErrores& ShowErrors(const std::string& pNombreArchivo, const std::string& pTipo);
    // Adds the entries of a PaqueteXMLErrores; never fails.
    TmqLogErrores& AppendErrors(const std::string& pXML);
    bool HayErrorOAviso() const;
    bool HayErrores() const;
    bool HayWarnings() const;
    std::string GetXMLErrors() const;

private:
    friend class TmqDevLog;
    void AddMensaje(const std::string& pTipo, const std::string& pMensaje,
                    const std::string& pClave, const std::string& pParametros,
                    const std::string& pModulo);
    void CrearCdsErrores();
    std::string LineaError(bool pConFecha) const;
    bool HayTipo(const std::string& pTipo) const;

    TmqDevLog* FmqDevLog = nullptr;
    TClientDataSet* FcdsErrores = nullptr;
};

// The error log, the flag log and the counters, over a direct database
// connection; the names of the log files.
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "general/UGnLibre.h"
#include "general/UGnLibre.Privado.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"

using namespace gnlibre;

namespace {

constexpr int kLoteCache = 50;

// Runs a clean-up when the scope ends, whether it ends normally or by a failure.
class TAlSalir {
public:
    explicit TAlSalir(std::function<void()> f) : FAccion(std::move(f)) {}
    ~TAlSalir() {
        try {
            FAccion();
        } catch (...) {}
    }
    TAlSalir(const TAlSalir&) = delete;
    TAlSalir& operator=(const TAlSalir&) = delete;

private:
    std::function<void()> FAccion;
};

std::string RutaEjecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool EsSQLServer(const TADConnection* pCnx) {
    return pCnx && UpperCase(pCnx->DriverName()) == "MSSQL";
}

bool EsOracleExacto(const TADConnection* pCnx) { return pCnx && pCnx->DriverName() == "ORA"; }

bool EsPalabra(std::string_view s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A name that goes into a statement's text as it stands: a table or a column,
// optionally led by its owner.
bool EsIdentificador(std::string_view s) { return NombreConPunto(s, EsPalabra); }

}  // namespace

// ---------------------------------------------------------------------------
// Error log in the database.

void TDtmGnLibre::EnlazarQuerys(TADConnection* pDataBase) {
    for (TADQuery* q : {QryGnProgr, QryUpdGnDloge, QryGnDlogeIns, QryGnDlogeCount,
                        QryInsGnDlogeCache, QryInsGnDloge})
        q->SetConnection(pDataBase);
}

void TDtmGnLibre::EscribirSentenciasLog(TADConnection* pDataBase) {
    FijarSQL(QryUpdGnDloge, {" UPDATE GN_DLOGE SET "});
    if (pDataBase && pDataBase->DriverName() == "MSSQL")
        QryUpdGnDloge->SQL().Add(
            " TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");
    else QryUpdGnDloge->SQL().Add(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
    for (const char* l : {" WHERE COD_EMPR = :PSM_COD_EMPR ", "   AND RMT_LOGP = :PIN_RMT_LOGP ",
                          "   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) ",
                          "   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ",
                          "   AND RMT_THRD = :PIN_RMT_THRD "})
        QryUpdGnDloge->SQL().Add(l);

    const bool ora = EsOracleExacto(QryGnDlogeIns->Connection());
    FijarSQL(QryGnDlogeIns, {" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, ",
                             "                       COD_EMPR, RMT_LOGP, COD_USUA, ",
                             "                       COD_PROG, FEC_PROC, ",
                             "                       RMT_THRD, TXT_ERRO  "});
    if (ora) QryGnDlogeIns->SQL().Add(", RMT_ERRO ");
    for (const char* l :
         {") ", " VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ",
          "         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ",
          "         :PST_COD_PROG, :PDT_FEC_PROC, ", "         :PIN_RMT_THRD, :PST_TXT_ERRO  "})
        QryGnDlogeIns->SQL().Add(l);
    if (ora) QryGnDlogeIns->SQL().Add(", :PIN_RMT_ERRO ");
    QryGnDlogeIns->SQL().Add(") ");
}

void TDtmGnLibre::InicLog(const std::string& pStNomProg, int16_t pSmCodigoEmpresa,
                          int32_t pInSessionID, TADConnection* pDataBase,
                          const std::string& pStCodUsua, TDateTime pDtFecProc,
                          const std::string& /*pStSqlQbe*/, int32_t pInThreadID) {
    gBoCacheLogErrores = false;
    if (Trim(gStCodUsua).empty()) gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    AbrirListaErrores();
    EnlazarQuerys(pDataBase);
    if (Trim(gStCodProg).empty()) gStCodProg = ProgramaDeEjecutable(RutaEjecutable());
    if (Trim(gStCodProg).empty())
        throw Exception(
            "Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el "
            "maestro de programas.");
    {
        TAlSalir cerrar([this] { QryGnProgr->Close(); });
        QryGnProgr->Close();
        QryGnProgr->ParamByName("PSTCODPROG").SetAsString(gStCodProg);
        QryGnProgr->Open();
        gStCodProg = QryGnProgr->IsEmpty() ? std::string()
                                           : Trim(QryGnProgr->FieldByName("COD_PROG")->AsString());
    }
    gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;
    EscribirSentenciasLog(pDataBase);
}

void TDtmGnLibre::InicLogCache(const std::string& pStNomProg, int16_t pSmCodigoEmpresa,
                               int32_t pInSessionID, TADConnection* pDataBase,
                               const std::string& pStCodUsua, TDateTime pDtFecProc,
                               const std::string& pStSqlQbe, int32_t pInThreadID) {
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc,
            pStSqlQbe, pInThreadID);
    if (EsOracleExacto(QryInsGnDlogeCache->Connection())) {
        // The database numbers nothing here: the row carries its own 0.
        TADAutoIncOptions& o = QryInsGnDlogeCache->AutoIncOptions("RMT_ERRO");
        o.AutoGenerateValue = arNone;
        o.ServerAutoIncrement = false;
        QryInsGnDlogeCache->FieldByName("RMT_ERRO")->SetReadOnly(false);
    }
    gBoCacheLogErrores = true;
}

void TDtmGnLibre::GrabarLogTexto(const std::string& pStTexto, bool pBoCortar) {
    TADConnection* log = QryInsGnDloge->Connection();
    const std::string cortado = pBoCortar ? Copy(pStTexto, 1, kLongitudEntrada) : pStTexto;
    auto nocountOn = [log] {
        if (EsSQLServer(log)) log->ExecSQL("SET NOCOUNT ON");
    };
    try {
        if (gBoCacheLogErrores) {
            TADQuery* cache = QryInsGnDlogeCache;
            if (!cache->Active()) cache->Open();
            cache->Append();
            try {
                cache->FieldByName("ACT_USUA")->SetAsString(gStCodUsua);
                cache->FieldByName("ACT_HORA")->SetAsDateTime(Now());
                cache->FieldByName("ACT_ESTA")->SetAsString("A");
                cache->FieldByName("COD_EMPR")->SetAsInteger(gSmCodigoEmpresa);
                cache->FieldByName("RMT_LOGP")->SetAsInteger(gInRmtLogP);
                cache->FieldByName("COD_USUA")->SetAsString(gStCodUsua);
                cache->FieldByName("COD_PROG")->SetAsString(gStCodProg);
                cache->FieldByName("FEC_PROC")->SetAsDateTime(gDtFecProc);
                if (EsOracleExacto(cache->Connection()))
                    cache->FieldByName("RMT_ERRO")->SetAsInteger(0);
                cache->FieldByName("RMT_THRD")->SetAsInteger(gInRmtThrd);
                cache->FieldByName("TXT_ERRO")->SetAsString(cortado);
                cache->Post();
            } catch (...) {
                cache->Cancel();
                throw;
            }
            if (cache->ChangeCount() >= kLoteCache) AplicarLogCache();
        } else {
            if (EsSQLServer(log)) log->ExecSQL("SET NOCOUNT OFF");
            try {
                QryGnDlogeCount->Close();
                QryGnDlogeCount->ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
                QryGnDlogeCount->ParamByName("PIN_RMT_LOGP").SetAsInteger(gInRmtLogP);
                QryGnDlogeCount->ParamByName("PST_COD_USUA")
                    .SetAsString(UpperCase(Trim(gStCodUsua)));
                QryGnDlogeCount->ParamByName("PST_COD_PROG")
                    .SetAsString(UpperCase(Trim(gStCodProg)));
                QryGnDlogeCount->ParamByName("PIN_RMT_THRD").SetAsInteger(gInRmtThrd);
                QryGnDlogeCount->Open();
                const int32_t conteo = QryGnDlogeCount->FieldByName("CONTEO")->AsInteger();
                if (conteo > 0) {
                    QryUpdGnDloge->Close();
                    QryUpdGnDloge->ParamByName("PST_TXT_ERRO").SetAsString(pStTexto);
                    QryUpdGnDloge->ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
                    QryUpdGnDloge->ParamByName("PIN_RMT_LOGP").SetAsInteger(gInRmtLogP);
                    QryUpdGnDloge->ParamByName("PST_COD_USUA")
                        .SetAsString(UpperCase(Trim(gStCodUsua)));
                    QryUpdGnDloge->ParamByName("PST_COD_PROG")
                        .SetAsString(UpperCase(Trim(gStCodProg)));
                    QryUpdGnDloge->ParamByName("PIN_RMT_THRD").SetAsInteger(gInRmtThrd);
                    QryUpdGnDloge->ExecSQL();
                } else {
                    QryGnDlogeIns->Close();
                    QryGnDlogeIns->ParamByName("PST_ACT_USUA").SetAsString(gStCodUsua);
                    QryGnDlogeIns->ParamByName("PDT_ACT_HORA").SetAsDateTime(Now());
                    QryGnDlogeIns->ParamByName("PST_ACT_ESTA").SetAsString("A");
                    QryGnDlogeIns->ParamByName("PSM_COD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
                    QryGnDlogeIns->ParamByName("PIN_RMT_LOGP").SetAsInteger(gInRmtLogP);
                    QryGnDlogeIns->ParamByName("PST_COD_USUA").SetAsString(gStCodUsua);
                    QryGnDlogeIns->ParamByName("PST_COD_PROG").SetAsString(gStCodProg);
                    QryGnDlogeIns->ParamByName("PDT_FEC_PROC").SetAsDateTime(gDtFecProc);
                    if (EsOracleExacto(QryGnDlogeIns->Connection()))
                        QryGnDlogeIns->ParamByName("PIN_RMT_ERRO").SetAsInteger(0);
                    QryGnDlogeIns->ParamByName("PIN_RMT_THRD").SetAsInteger(gInRmtThrd);
                    QryGnDlogeIns->ParamByName("PST_TXT_ERRO").SetAsString(cortado);
                    QryGnDlogeIns->ExecSQL();
                }
            } catch (Exception& e) {
                // Raised again as it came, so that its class still tells a
                // database failure from others.
                e.SetMessage("Error GrabarLog: " + e.Message());
                throw;
            }
        }
    } catch (...) {
        nocountOn();
        throw;
    }
    nocountOn();
}

void TDtmGnLibre::GrabarLog(const Variant& pVaCodigo, const std::string& pStMenErro) {
    const std::string mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    GrabarLogTexto("<b>" + TextoCodigo(*this, pVaCodigo) + "</b>  " + mensaje, true);
}

void TDtmGnLibre::GrabarLogQ2(const std::string& pStMenErro) {
    gBoIndErro = true;
    GrabarLogTexto(LimpiarMensaje(pStMenErro), false);
}

void TDtmGnLibre::AplicarLogCache() {
    TADQuery* cache = QryInsGnDlogeCache;
    if (!cache->UpdatesPending()) return;
    const int pendientes = cache->ChangeCount();
    const int fallidas = cache->ApplyUpdates(-1);
    if (fallidas == 0) {
        cache->CommitUpdates();
        return;
    }
    // The rows that failed stay in the cache for a later attempt; the caller
    // must know that they are not in the database.
    throw EDatabaseError(
        Format("Error AplicarLogCache: %d de %d filas del log de errores no se pudieron grabar: %s",
               {fallidas, pendientes, cache->ApplyErrorMessage()}));
}

// A log's line is on the disk at once, so that a run that dies leaves its log.
void TDtmGnLibre::GrabarTitulo(const std::string& pStMenErro) {
    gTxArcErro.WriteLn(pStMenErro + " ");
    gTxArcErro.Flush();
}

void TDtmGnLibre::CerrarLog(TDateTime /*pDtHorInic*/, TDateTime& pDtHorFina) { pDtHorFina = Now(); }

// ---------------------------------------------------------------------------
// Flag log and counters.

void TDtmGnLibre::InicBanderas(const std::string& pStArchivoBanderas, TADConnection* pDataBase,
                               const std::string& pStCodUsua, TDateTime pDtFecProc) {
    const std::string carpeta = ExtractFilePath(pStArchivoBanderas);
    if (!carpeta.empty()) ForceDirectories(carpeta);
    for (TADQuery* q : {QryGnProgr, QryUpdGnDloge, QryGnDlogeIns, QryGnDlogeCount, QryInsGnDloge})
        q->SetConnection(pDataBase);
    FreeAndNil(gQrTemporalB);
    gQrTemporalB = new TADQuery(nullptr);
    gQrTemporalB->SetConnection(DBGnLibre);
    if (gStCodProg.empty()) gStCodProg = ProgramaDeEjecutable(RutaEjecutable());
    if (gStCodUsua.empty()) gStCodUsua = pStCodUsua;
    gDtFecProc = pDtFecProc;
    gDataIB =
        Variant::ArrayOf({Variant(gSmCodigoEmpresa), Variant("GN_DLOGF"), Variant("RMT_FLAG")});
    // The flag file is opened here, extended when it already exists.
    if (gBoBanderasAbierto && gTxArcBand.IsOpen()) gTxArcBand.CloseFile();
    gBoBanderasAbierto = false;
    gTxArcBand.AssignFile(pStArchivoBanderas);
    gTxArcBand.Append();
    gBoBanderasAbierto = true;
}

void TDtmGnLibre::GenerarBandera(const std::string& pStMenBand) {
    gTxArcBand.WriteLn(pStMenBand);
    gTxArcBand.Flush();
    if (!gQrTemporalB) throw Exception("El registro de banderas no ha sido iniciado.");
    TADQuery* q = gQrTemporalB;
    q->Close();
    q->SQL().Clear();
    q->SQL().Add(
        "INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA,                      COD_EMPR, "
        "RMT_LOGP, COD_USUA, COD_PROG,                      FEC_PROC, RMT_FLAG, TXT_FLAG )         "
        "      VALUES(:PSTACT_USUA, :PDTACT_HORA,                      :PSTACT_ESTA, "
        ":PSMCOD_EMPR,                      :PINRMT_LOGP,                                    "
        ":PSTCOD_USUA, :PSTCOD_PROG,                      :PDTFEC_PROC, :PINRMT_FLAG,          "
        "            :PSTTXT_FLAG ) ");
    q->ParamByName("PSTACT_USUA").SetAsString(gStCodUsua);
    q->ParamByName("PDTACT_HORA").SetAsDateTime(Now());
    q->ParamByName("PSTACT_ESTA").SetAsString("A");
    q->ParamByName("PSMCOD_EMPR").SetAsSmallInt(gSmCodigoEmpresa);
    q->ParamByName("PINRMT_LOGP").SetAsInteger(gInRmtLogP);
    q->ParamByName("PSTCOD_USUA").SetAsString(gStCodUsua);
    q->ParamByName("PSTCOD_PROG").SetAsString(gStCodProg);
    q->ParamByName("PDTFEC_PROC").SetAsDateTime(gDtFecProc);
    q->ParamByName("PINRMT_FLAG").SetAsInteger(GenerarRMT(gDataIB));
    q->ParamByName("PSTTXT_FLAG").SetAsString(pStMenBand);
    q->ExecSQL();
}

void TDtmGnLibre::CerrarBanderas(TDateTime /*pDtHorInic*/, TDateTime /*pDtHorFina*/) {
    // The file is closed before the query goes. A close that fails has closed
    // the file all the same: the flag log still ends, so that a second close
    // only clears the flag instead of failing again.
    const auto terminar = [this] {
        gBoBanderasAbierto = false;
        FreeAndNil(gQrTemporalB);
    };
    try {
        if (gBoBanderasAbierto) gTxArcBand.CloseFile();
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

int32_t TDtmGnLibre::GenerarRMT(const Variant& pDataIn) {
    const int low = pDataIn.ArrayLowBound();
    const int16_t empresa = static_cast<int16_t>(pDataIn[low].AsInteger());
    const std::string tabla = pDataIn[low + 1].AsString();
    const std::string columna = pDataIn[low + 2].AsString();
    // Both names go into the statement's text: only plain identifiers pass.
    if (!EsIdentificador(tabla))
        throw Exception("Nombre de tabla inválido para la función GenerarRMT: " + tabla);
    if (!EsIdentificador(columna))
        throw Exception("Nombre de columna inválido para la función GenerarRMT: " + columna);

    // The read and the write of the counter are one step: the transaction
    // holds the write lock from before the read, so that two callers never
    // draw the same number or both insert a new counter.
    TADConnection* cnx = DBGnLibre;
    const bool propia = !cnx->InTransaction();
    if (propia) cnx->StartTransaction();
    TAlSalir deshacer([cnx, propia] {
        if (propia) cnx->Rollback();
    });
    std::unique_ptr<TADQuery> q(new TADQuery(nullptr));
    q->SetConnection(cnx);
    auto mayor = [&]() {
        q->Close();
        q->SQL().Clear();
        q->SQL().Add(" SELECT MAX (" + columna + ") AS SECUENCIAL " + " FROM " + tabla +
                     " WHERE (COD_EMPR = :P_COD_EMPR) ");
        q->ParamByName("P_COD_EMPR").SetAsInteger(empresa);
        q->Open();
        return q->IsEmpty() ? 0 : q->FieldByName("SECUENCIAL")->AsInteger();
    };
    q->SQL().Add(
        " SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) = "
        "UPPER (:P_NOM_TABL)) ");
    q->ParamByName("P_COD_EMPR").SetAsInteger(empresa);
    q->ParamByName("P_NOM_TABL").SetAsString(tabla);
    q->Open();
    int32_t n = 0;
    if (!q->IsEmpty() && !q->FieldByName("RMT_MAXI")->IsNull()) {
        n = q->FieldByName("RMT_MAXI")->AsInteger();
        const int32_t secuencial = mayor();
        if (secuencial > n) n = secuencial;
        n = n + 1;
        q->Close();
        q->SQL().Clear();
        q->SQL().Add(
            " UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
            "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) ");
    } else {
        n = mayor() + 1;
        q->Close();
        q->SQL().Clear();
        q->SQL().Add(
            " INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) ");
    }
    q->ParamByName("P_COD_EMPR").SetAsInteger(empresa);
    q->ParamByName("P_NOM_TABL").SetAsString(tabla);
    q->ParamByName("P_RMT_MAXI").SetAsInteger(n);
    q->ExecSQL();
    q.reset();
    if (propia) cnx->Commit();
    return n;
}

// ---------------------------------------------------------------------------
// File names.

std::string TDtmGnLibre::GenerarSecuenciaArchivo(const std::string& pStFileName, bool pBoUseExist) {
    const std::string carpeta = ExtractFilePath(pStFileName);
    const std::string nombre = ExtractFileName(pStFileName);
    const std::string extension = ExtractFileExt(nombre);
    const std::string base = nombre.substr(0, nombre.size() - extension.size());
    auto candidato = [&](int n) {
        return Format("%s%s_%s%s", {carpeta, base, Format("%.3d", {n}), extension});
    };
    int16_t n = 1;
    std::string actual = candidato(n);
    if (!FileExists(actual)) return actual;
    while (true) {
        if (pBoUseExist && !ArchivoenUso(actual)) return actual;
        if (n == INT16_MAX)
            throw Exception("No hay un nombre de archivo disponible para " + pStFileName);
        ++n;
        actual = candidato(n);
        if (!FileExists(actual)) return actual;
    }
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const std::string& pStFileName,
                                          const std::string& pStFileExt,
                                          std::string& pStArchivoError) {
    std::mt19937 azar(static_cast<uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> cien(0, 99);
    std::set<int> probados;
    while (true) {
        const int r = cien(azar);
        const std::string candidato = pStFileName + FormatFloat("00#", r) + "." + pStFileExt;
        if (!FileExists(candidato)) {
            pStArchivoError = candidato;
            return;
        }
        // The same test as for a file in use: held by another, or without
        // write permission, it cannot be written.
        if (!ArchivoenUso(candidato)) {
            pStArchivoError = candidato;
            return;
        }
        probados.insert(r);
        if (probados.size() == 100)
            throw Exception("No hay un nombre de archivo disponible para " + pStFileName);
    }
}

bool TDtmGnLibre::ArchivoenUso(const std::string& pStFileName) {
    if (!FileExists(pStFileName)) return false;
    // A file without write permission is read-only for everybody, even for
    // a user whom the system would let open it.
    struct stat st {};
    if (::stat(pStFileName.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    TExclusiveFile f;
    if (!f.Open(pStFileName, false)) return true;
    f.Close();
    return false;
}

#include "framework/uTmqHelpers.Data.h"

#include <memory>

#include "data/DBClient.h"
#include "framework/uTmqHelpers.System.h"
#include "rtl/Text.h"

namespace {

// The dataset's own names when the list names none.
void NombresCampos(TDataSet& pDataset, const std::string& pCampos, TStringList& pLista) {
    SepararTexto(pLista, pCampos, ";");
    if (pLista.Count() == 0)
        for (const std::string& nombre : pDataset.GetFieldNames()) pLista.Add(nombre);
}

bool TieneRegistros(const TDataSet& pDataset) { return pDataset.Active() && !pDataset.IsEmpty(); }

}  // namespace

std::string XMLDataRango(TDataSet& pDataset, int pDesde, int pHasta) {
    try {
        TBookmark marca = pDataset.GetBookmark();
        std::unique_ptr<TClientDataSet> temporal(new TClientDataSet(&pDataset));
        temporal->Fields().Clear();
        temporal->FieldDefs().Clear();
        temporal->FieldDefs().Assign(pDataset.FieldDefs());
        temporal->CreateDataSet();

        std::string resultado;
        pDataset.DisableControls();
        try {
            pDataset.First();
            while (!pDataset.Eof()) {
                int registro = pDataset.RecNo();
                if (registro >= pDesde && registro <= pHasta) {
                    temporal->Append();
                    for (int i = 0; i < temporal->FieldCount(); ++i) {
                        TField* destino = temporal->Fields()[i];
                        if (destino->FieldKind() != fkData || destino->ReadOnly()) continue;
                        // The field at the same position, unless the source's fields are
                        // laid out differently from its definitions: then the one of that name.
                        TField* origen = i < pDataset.FieldCount() ? pDataset.Fields()[i] : nullptr;
                        if (!origen || !SameText(origen->FieldName(), destino->FieldName()))
                            origen = pDataset.FindField(destino->FieldName());
                        if (origen) destino->SetValue(origen->Value());
                    }
                    temporal->Post();
                }
                pDataset.Next();
            }
            resultado = temporal->XMLData();
        } catch (...) {
            pDataset.EnableControls();
            if (pDataset.BookmarkValid(marca)) pDataset.GotoBookmark(marca);
            throw;
        }
        pDataset.EnableControls();
        if (pDataset.BookmarkValid(marca)) pDataset.GotoBookmark(marca);
        return resultado;
    } catch (...) {
        return "";
    }
}

TDataSet& ValoresCampos(TDataSet& pDataset, const std::string& pCampos, Variant& pValores) {
    if (!TieneRegistros(pDataset)) {
        pValores = Variant::CreateArray(0, -1);
        return pDataset;
    }
    TStringList nombres;
    NombresCampos(pDataset, pCampos, nombres);
    pValores = Variant::CreateArray(0, nombres.Count() - 1);
    for (int i = 0; i < nombres.Count(); ++i) {
        pValores[i] = Variant::Null();
        if (TField* campo = pDataset.FindField(nombres[i])) pValores[i] = campo->Value();
    }
    return pDataset;
}

void CopiarCampos(TDataSet& pDestino, TDataSet& pOrigen,
                  const std::vector<std::string>& pExcluidos) {
    if (!TieneRegistros(pOrigen)) return;
    if (pDestino.State() != dsEdit && pDestino.State() != dsInsert) {
        if (!pDestino.IsEmpty()) pDestino.Edit();
        else pDestino.Append();
    }
    for (int i = 0; i < pDestino.FieldCount(); ++i) {
        TField* destino = pDestino.Fields()[i];
        const std::string nombre = Trim(destino->FieldName());
        bool excluido = false;
        for (const std::string& e : pExcluidos)
            if (SameText(Trim(e), nombre)) excluido = true;
        if (excluido) continue;
        TField* origen = pOrigen.FindField(destino->FieldName());
        if (!origen) continue;
        Variant valor = origen->Value();
        if (destino->Value() != valor) destino->SetValue(valor);
    }
}

void CopiarRegistros(TDataSet& pDestino, TDataSet& pOrigen,
                     const std::vector<std::string>& pExcluidos) {
    if (!TieneRegistros(pOrigen)) return;
    if (pDestino.State() == dsEdit || pDestino.State() == dsInsert) pDestino.Cancel();
    pOrigen.DisableControls();
    pDestino.DisableControls();
    TBookmark marca = pOrigen.GetBookmark();
    auto restaurar = [&] {
        if (pOrigen.BookmarkValid(marca)) pOrigen.GotoBookmark(marca);
        pOrigen.EnableControls();
        pDestino.EnableControls();
    };
    try {
        pOrigen.First();
        while (!pOrigen.Eof()) {
            pDestino.Append();
            CopiarCampos(pDestino, pOrigen, pExcluidos);
            pDestino.Post();
            pOrigen.Next();
        }
        pDestino.First();
    } catch (...) {
        restaurar();
        throw;
    }
    restaurar();
}

void CopiarRegistros(TDataSet& pDestino, TDataSet& pOrigen) {
    CopiarRegistros(pDestino, pOrigen, {});
}

std::string CamposInexistentes(TDataSet& pDataset, const std::string& pCampos) {
    std::string resultado;
    if (!TieneRegistros(pDataset)) return resultado;
    TStringList nombres;
    NombresCampos(pDataset, pCampos, nombres);
    for (const std::string& nombre : nombres) {
        if (pDataset.FindField(nombre)) continue;
        if (!resultado.empty()) resultado += ";";
        resultado += nombre;
    }
    return resultado;
}

TDataSet& IrARegistro(TDataSet& pDataset, int pRegistro) {
    int actual = pDataset.RecNo();
    if (pRegistro > 0 && pRegistro != actual) {
        pDataset.DisableControls();
        try {
            pDataset.MoveBy(pRegistro - actual);
        } catch (...) {
            pDataset.EnableControls();
            throw;
        }
        pDataset.EnableControls();
    }
    return pDataset;
}

TDataSet& IrAlPrimero(TDataSet& pDataset) {
    pDataset.First();
    return pDataset;
}

TDataSet& IrAlSiguiente(TDataSet& pDataset) {
    pDataset.Next();
    return pDataset;
}

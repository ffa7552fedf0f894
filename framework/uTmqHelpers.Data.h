#pragma once
// Dataset helpers of the framework: a record range as an XML data packet,
// the values of named fields, copies of fields and records, missing field
// names, and moves that return their dataset so that calls nest.
#include <string>
#include <vector>

#include "data/DB.h"
#include "variant/Variant.h"

// The XML data packet of the records numbered pDesde .. pHasta (from 1), with
// the dataset's field definitions. Never raises: any failure gives "".
std::string XMLDataRango(TDataSet& pDataset, int pDesde, int pHasta);

// pValores := the current record's values of the fields named in pCampos
// (separated by ";"; all fields when none is named), Null for a name without
// a field; an empty array when the dataset is closed or empty.
TDataSet& ValoresCampos(TDataSet& pDataset, const std::string& pCampos, Variant& pValores);

// Copies the source's current values into the target's current record (put
// in edit, or appended when the target is empty), skipping the excluded
// names; the record is not posted.
void CopiarCampos(TDataSet& pDestino, TDataSet& pOrigen,
                  const std::vector<std::string>& pExcluidos);

// Appends every record of the source to the target, then moves the target to
// its first record; the source returns to its record.
void CopiarRegistros(TDataSet& pDestino, TDataSet& pOrigen,
                     const std::vector<std::string>& pExcluidos);
void CopiarRegistros(TDataSet& pDestino, TDataSet& pOrigen);

// The names among pCampos (separated by ";") that the dataset has no field
// for, joined by ";"; "" when the dataset is closed or empty.
std::string CamposInexistentes(TDataSet& pDataset, const std::string& pCampos);

// Moves to the record number (from 1) when it is above 0 and not the current one.
TDataSet& IrARegistro(TDataSet& pDataset, int pRegistro);
TDataSet& IrAlPrimero(TDataSet& pDataset);
TDataSet& IrAlSiguiente(TDataSet& pDataset);

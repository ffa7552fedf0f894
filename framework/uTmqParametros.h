#pragma once
// Named parameter lists and their wire form (the BloqueParametros): an ordered
// list of variant values addressed by name, without regard to the case of a..z
// or to blanks and control characters around the name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"
#include "rtl/DateTime.h"
#include "variant/Variant.h"

// Element 0 of a BloqueParametros; the remote-call client recognises a block by it.
inline constexpr const char* cMarcaParametros = "<%PARAMETROS%>";

class TmqParametros;

// One named value. Only the list creates and frees items.
class TmqParametro {
public:
    TmqParametro(const TmqParametro&) = delete;
    TmqParametro& operator=(const TmqParametro&) = delete;

    const Variant& Valor() const { return FValor; }
    void SetValor(const Variant& Value) { FValor = Value; }
    // The name as it was given (blanks and case included).
    const std::string& Nombre() const { return FNombre; }
    // A name holding ";" (the wire form's separator) raises Exception and
    // leaves the item as it was.
    void SetNombre(const std::string& Value);

    // Typed readings never raise: an unassigned or Null value, or one that does
    // not convert, reads as the empty default ("", 0, 0.0, false, date 0).
    std::string AsString() const;
    void SetAsString(const std::string& Value);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    // The whole date-time, time of day included.
    TDate AsDate() const;
    // Stores a double holding the date's number, not a date variant.
    void SetAsDate(TDate Value);
    TDateTime AsDateTime() const;
    // Stores a date variant.
    void SetAsDateTime(TDateTime Value);

private:
    friend class TmqParametros;
    TmqParametro(TmqParametros* pLista, std::string pNombre, const Variant& pValor);

    TmqParametros* FLista;
    Variant FValor;
    std::string FNombre;
    // The normalised name and its hash, kept so that a lookup compares
    // without normalising every stored name again.
    std::string FClave;
    std::size_t FHashClave = 0;
};

class TmqParametros : public TComponent {
public:
    explicit TmqParametros(TComponent* AOwner);
    ~TmqParametros() override;
    std::string ClassName() const override { return "TmqParametros"; }

    // Frees every item, last first.
    TmqParametros& Clear();
    // One "Nombre = value" line per item, each followed by CR LF.
    std::string ToString() const;
    int Count() const { return static_cast<int>(FLista.size()); }
    // The item at the 0-based position, or nullptr out of range.
    TmqParametro* ByIndex(int Index) const;
    // Sets the value of the item that answers to the name (its stored name is
    // kept), or appends a new item. A new name holding ";" raises Exception and
    // changes nothing; so does GetParametro.
    TmqParametros& SetParam(const std::string& pNombre, const Variant& pValor);
    // Unknown names change nothing.
    void DeleteParam(const std::string& pNombre);
    // Writes the BloqueParametros, or an empty array for an empty list.
    TmqParametros& AssignToVarArray(Variant& pVarArray);
    // Replaces the content by what a BloqueParametros holds; anything that is
    // no block leaves the list empty.
    TmqParametros& AssignFromVarArray(const Variant& pVarArray);
    // The item that answers to the name; an unknown name appends an item
    // holding Null. Never fails for want of an item.
    TmqParametro& GetParametro(const std::string& pNombre);
    // The default indexed property Parametro[pNombre].
    TmqParametro& Parametro(const std::string& pNombre) { return GetParametro(pNombre); }
    TmqParametro& operator[](const std::string& pNombre) { return GetParametro(pNombre); }

private:
    friend class TmqParametro;
    TmqParametro* Buscar(std::string_view pNombre) const;
    TmqParametro& Agregar(const std::string& pNombre, const Variant& pValor);
    void ClaveCambiada(const TmqParametro* pItem);

    std::vector<std::unique_ptr<TmqParametro>> FLista;
    // The hash of each item's normalised name, beside the items, so that the
    // linear walk of a lookup stays within one block of memory.
    std::vector<std::size_t> FHashes;
};

#include "framework/uTmqParametros.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// Blanks and control characters are the bytes 0 to 32; UTF-8 never uses them
// inside a longer character, so trimming bytes never splits one. Writes the
// normalised name to pClave and returns its hash, in one pass over the bytes:
// names are short, so a word-at-a-time multiply-and-fold hash of the folded
// bytes, gathered while they are written, costs a few instructions a byte.
std::size_t NormalizarNombre(std::string_view pNombre, std::string& pClave) {
    std::size_t inicio = 0;
    std::size_t fin = pNombre.size();
    while (inicio < fin && static_cast<unsigned char>(pNombre[inicio]) <= 32) ++inicio;
    while (fin > inicio && static_cast<unsigned char>(pNombre[fin - 1]) <= 32) --fin;
    const std::size_t largo = fin - inicio;
    pClave.clear();
    pClave.reserve(largo);
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = 0xCBF29CE484222325ull ^ (largo * k);
    uint64_t palabra = 0;
    unsigned desplazamiento = 0;
    for (std::size_t i = inicio; i < fin; ++i) {
        unsigned char c = static_cast<unsigned char>(pNombre[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        pClave.push_back(static_cast<char>(c));
        palabra |= static_cast<uint64_t>(c) << desplazamiento;
        desplazamiento += 8;
        if (desplazamiento == 64) {
            h = (h ^ palabra) * k;
            h ^= h >> 29;
            palabra = 0;
            desplazamiento = 0;
        }
    }
    if (desplazamiento != 0) h = (h ^ palabra) * k;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

// The names of a block, read one at a time and split at every ";" and
// nothing else: nothing trimmed, empty fields count, a separator at the end
// leaves an empty last name, and a quote is a character like any other, so
// the names come back as they were written. Names are handed out as views of
// the text, so reading them copies nothing.
class TLectorNombres {
public:
    explicit TLectorNombres(std::string_view pTexto) : FTexto(pTexto), FFin(pTexto.empty()) {}

    bool Siguiente(std::string_view& pNombre) {
        if (FFin) return false;
        const std::size_t q = FTexto.find(';', FPos);
        if (q == std::string_view::npos) {
            pNombre = std::string_view(FTexto.data() + FPos, FTexto.size() - FPos);
            FFin = true;
        } else {
            pNombre = std::string_view(FTexto.data() + FPos, q - FPos);
            FPos = q + 1;
        }
        return true;
    }

private:
    std::string_view FTexto;
    std::size_t FPos = 0;
    bool FFin;
};

// The element count of the wire form: high bound + 1, 0 for anything that is no array.
int CantidadElementos(const Variant& pValor) {
    if (!pValor.IsArray()) return 0;
    return pValor.ArrayHighBound() + 1;
}

// Below this many names a walk over the hashes is cheaper than a table.
constexpr int kMinimoTabla = 16;

// The wire form joins the names with ";" and has no quoting: a name holding
// one would move every later value to another name.
void ValidarNombre(const std::string& pNombre) {
    if (pNombre.find(';') != std::string::npos)
        throw Exception("El nombre de parámetro \"" + pNombre +
                        "\" no es válido: no puede contener \";\".");
}

}  // namespace

// ---------------------------------------------------------------- TmqParametro

TmqParametro::TmqParametro(TmqParametros* pLista, std::string pNombre, const Variant& pValor)
    : FLista(pLista), FValor(pValor), FNombre(std::move(pNombre)) {
    FHashClave = NormalizarNombre(FNombre, FClave);
}

void TmqParametro::SetNombre(const std::string& Value) {
    ValidarNombre(Value);
    FNombre = Value;
    FHashClave = NormalizarNombre(FNombre, FClave);
    FLista->ClaveCambiada(this);
}

std::string TmqParametro::AsString() const {
    if (FValor.IsEmpty() || FValor.IsNull() || FValor.IsClear()) return std::string();
    try {
        return FValor.AsString();
    } catch (const Exception&) {
        return std::string();
    }
}

void TmqParametro::SetAsString(const std::string& Value) { FValor = Variant(Value); }

int32_t TmqParametro::AsInteger() const {
    if (FValor.IsEmpty() || FValor.IsNull() || FValor.IsClear()) return 0;
    try {
        return FValor.AsType(varInteger).AsInteger();
    } catch (const Exception&) {
        return 0;
    }
}

void TmqParametro::SetAsInteger(int32_t Value) { FValor = Variant(Value); }

double TmqParametro::AsFloat() const {
    if (FValor.IsEmpty() || FValor.IsNull() || FValor.IsClear()) return 0.0;
    try {
        return FValor.AsType(varDouble).AsDouble();
    } catch (const Exception&) {
        return 0.0;
    }
}

void TmqParametro::SetAsFloat(double Value) { FValor = Variant(Value); }

bool TmqParametro::AsBoolean() const {
    if (FValor.IsEmpty() || FValor.IsNull() || FValor.IsClear()) return false;
    try {
        return FValor.AsType(varBoolean).AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

void TmqParametro::SetAsBoolean(bool Value) { FValor = Variant(Value); }

TDate TmqParametro::AsDate() const { return AsDateTime(); }

void TmqParametro::SetAsDate(TDate Value) { FValor = Variant(static_cast<double>(Value)); }

TDateTime TmqParametro::AsDateTime() const {
    if (FValor.IsEmpty() || FValor.IsNull() || FValor.IsClear()) return 0.0;
    try {
        return FValor.AsType(varDate).AsDateTime();
    } catch (const Exception&) {
        return 0.0;
    }
}

void TmqParametro::SetAsDateTime(TDateTime Value) { FValor = Variant::FromDate(Value); }

// --------------------------------------------------------------- TmqParametros

TmqParametros::TmqParametros(TComponent* AOwner) : TComponent(AOwner) {}

TmqParametros::~TmqParametros() { Clear(); }

TmqParametros& TmqParametros::Clear() {
    while (!FLista.empty()) {
        FLista.pop_back();
        FHashes.pop_back();
    }
    return *this;
}

std::string TmqParametros::ToString() const {
    std::string texto;
    for (const auto& item : FLista) {
        texto += item->FNombre;
        texto += " = ";
        texto += VarToStr(item->FValor);
        texto += "\r\n";
    }
    return texto;
}

TmqParametro* TmqParametros::ByIndex(int Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return FLista[static_cast<std::size_t>(Index)].get();
}

// Linear walk from the first item: the first whose normalised name is equal
// answers, so a rename that makes two equal names finds the earlier one.
TmqParametro* TmqParametros::Buscar(std::string_view pNombre) const {
    std::string clave;
    const std::size_t hash = NormalizarNombre(pNombre, clave);
    const std::size_t n = FHashes.size();
    for (std::size_t i = 0; i < n; ++i)
        if (FHashes[i] == hash && FLista[i]->FClave == clave) return FLista[i].get();
    return nullptr;
}

TmqParametro& TmqParametros::Agregar(const std::string& pNombre, const Variant& pValor) {
    ValidarNombre(pNombre);
    std::unique_ptr<TmqParametro> item(new TmqParametro(this, pNombre, pValor));
    FHashes.push_back(item->FHashClave);
    try {
        FLista.push_back(std::move(item));
    } catch (...) {
        FHashes.pop_back();
        throw;
    }
    return *FLista.back();
}

void TmqParametros::ClaveCambiada(const TmqParametro* pItem) {
    for (std::size_t i = 0; i < FLista.size(); ++i)
        if (FLista[i].get() == pItem) FHashes[i] = pItem->FHashClave;
}

TmqParametros& TmqParametros::SetParam(const std::string& pNombre, const Variant& pValor) {
    if (TmqParametro* item = Buscar(pNombre)) {
        item->FValor = pValor;
    } else {
        Agregar(pNombre, pValor);
    }
    return *this;
}

void TmqParametros::DeleteParam(const std::string& pNombre) {
    TmqParametro* item = Buscar(pNombre);
    if (!item) return;
    for (std::size_t i = 0; i < FLista.size(); ++i) {
        if (FLista[i].get() == item) {
            FLista.erase(FLista.begin() + static_cast<std::ptrdiff_t>(i));
            FHashes.erase(FHashes.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

TmqParametros& TmqParametros::AssignToVarArray(Variant& pVarArray) {
    if (FLista.empty()) {
        pVarArray = Variant::CreateArray(0, -1);
        return *this;
    }
    std::string nombres;
    for (std::size_t i = 0; i < FLista.size(); ++i) {
        if (i > 0) nombres += ';';
        nombres += FLista[i]->FNombre;
    }
    const int cantidad = Count();
    Variant bloque = Variant::CreateArray(0, cantidad + 2);
    bloque[0] = Variant(cMarcaParametros);
    bloque[1] = Variant(std::move(nombres));
    for (int i = 0; i < cantidad; ++i) bloque[2 + i] = FLista[static_cast<std::size_t>(i)]->FValor;
    // The last element stays unassigned.
    pVarArray = std::move(bloque);
    return *this;
}

TmqParametros& TmqParametros::AssignFromVarArray(const Variant& pVarArray) {
    // The argument may be the value of one of our own items: hold it before
    // the items go.
    const Variant bloque = pVarArray;
    const int n = CantidadElementos(bloque);
    // Without an element 0 there is no marker, so no block; a marker without
    // a names element holds no names, and names without a value element make
    // no item, so at most n - 2 are read.
    bool esBloque = n > 0 && bloque.ArrayLowBound() <= 0;
    if (esBloque) {
        const Variant& marca = bloque[0];
        esBloque = marca.IsStr() && marca.AsString() == cMarcaParametros;
    }
    const int maximo = n - 2;

    // The names text and the index are taken before the old items are freed:
    // a large block asked for just after many small ones were given back
    // makes the allocator sweep them all up first. Null names raise the
    // variant conversion error, but only once the list is empty, as always.
    std::string nombres;
    std::exception_ptr fallo;
    if (esBloque && n >= 2) {
        try {
            nombres = bloque[1].AsString();
        } catch (...) {
            fallo = std::current_exception();
        }
    }
    // Room for every name that can make an item: there are no more names than
    // bytes of the names text plus one, so a huge array with a short names
    // text reserves little, and the table below is never more than half full.
    const std::size_t previstos =
        nombres.empty() || maximo <= 0
            ? 0
            : std::min<std::size_t>(static_cast<std::size_t>(maximo), nombres.size() + 1);
    // The list starts empty and nothing renames an item meanwhile, so an
    // open-addressing index of the items read so far answers as the walk from
    // the first item would, without walking the list once per name. It holds
    // positions in FLista; -1 marks a free slot.
    std::vector<int32_t> tabla;
    std::size_t mascara = 0;
    if (previstos >= static_cast<std::size_t>(kMinimoTabla)) {
        std::size_t tamano = 32;
        while (tamano < previstos * 2) tamano *= 2;
        tabla.assign(tamano, -1);
        mascara = tamano - 1;
    }

    Clear();
    if (fallo) std::rethrow_exception(fallo);
    if (previstos == 0) return *this;
    FLista.reserve(previstos);
    FHashes.reserve(previstos);

    TLectorNombres lector(nombres);
    std::string_view nombre;
    for (int i = 0; i < maximo && lector.Siguiente(nombre); ++i) {
        const Variant& valor = bloque[i + 2];
        // The item is built first: it normalises its name once, and a repeated
        // name (rare) only costs the item given back.
        std::unique_ptr<TmqParametro> nuevo(new TmqParametro(this, std::string(nombre), valor));
        const std::size_t hash = nuevo->FHashClave;
        TmqParametro* previo = nullptr;
        int32_t* libre = nullptr;
        if (mascara) {
            for (std::size_t s = hash & mascara;; s = (s + 1) & mascara) {
                const int32_t pos = tabla[s];
                if (pos < 0) {
                    libre = &tabla[s];
                    break;
                }
                const std::size_t p = static_cast<std::size_t>(pos);
                if (FHashes[p] == hash && FLista[p]->FClave == nuevo->FClave) {
                    previo = FLista[p].get();
                    break;
                }
            }
        } else {
            for (std::size_t p = 0; p < FHashes.size(); ++p) {
                if (FHashes[p] == hash && FLista[p]->FClave == nuevo->FClave) {
                    previo = FLista[p].get();
                    break;
                }
            }
        }
        if (previo) {
            previo->FValor = valor;
            continue;
        }
        FHashes.push_back(hash);
        try {
            FLista.push_back(std::move(nuevo));
        } catch (...) {
            FHashes.pop_back();
            throw;
        }
        if (libre) *libre = static_cast<int32_t>(FLista.size() - 1);
    }
    return *this;
}

TmqParametro& TmqParametros::GetParametro(const std::string& pNombre) {
    if (TmqParametro* item = Buscar(pNombre)) return *item;
    return Agregar(pNombre, Variant::Null());
}

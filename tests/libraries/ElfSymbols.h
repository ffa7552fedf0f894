#pragma once
// The symbol tables of a built library, read from its file: what it exports
// (the dynamic table) and everything it defines (the full table, when the
// library was not stripped).
#include <elf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pruebaslib {

struct TSimbolo {
    std::string Nombre;
    unsigned char Tipo = STT_NOTYPE;  // STT_FUNC, STT_OBJECT, STT_TLS, ...
    unsigned char Union = STB_LOCAL;  // STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE, ...
    bool Definido = false;
};

// The symbols of the library's table of the given kind (SHT_DYNSYM or
// SHT_SYMTAB); empty when the library has no such table.
std::vector<TSimbolo> LeerSimbolos(const std::string& Ruta, uint32_t Tabla);

// The readable form of a mangled name; the name itself when it is none.
std::string Legible(const std::string& Nombre);

// The first name of a C++ entity's qualified name, from its mangled form: the
// outermost namespace or class ("std" for the standard library), or for a
// function's local static, typeinfo or vtable that of what it belongs to.
// Empty for C names, internal names and what has no name.
std::string PrimerNombre(std::string_view Mangled);

}  // namespace pruebaslib

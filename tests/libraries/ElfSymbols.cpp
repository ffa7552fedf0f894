#include "libraries/ElfSymbols.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/TempHome.h"

namespace pruebaslib {

std::vector<TSimbolo> LeerSimbolos(const std::string& Ruta, uint32_t Tabla) {
    const std::string f = testsupport::ReadAll(Ruta);
    std::vector<TSimbolo> r;
    if (f.size() < sizeof(Elf64_Ehdr)) return r;
    Elf64_Ehdr eh;
    std::memcpy(&eh, f.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return r;
    auto seccion = [&](size_t i) {
        Elf64_Shdr sh{};
        const size_t at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof sh <= f.size()) std::memcpy(&sh, f.data() + at, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = seccion(i);
        if (sh.sh_type != Tabla || sh.sh_entsize != sizeof(Elf64_Sym)) continue;
        const Elf64_Shdr strs = seccion(sh.sh_link);
        if (sh.sh_offset + sh.sh_size > f.size() || strs.sh_offset + strs.sh_size > f.size())
            continue;
        for (size_t k = 1; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym s;
            std::memcpy(&s, f.data() + sh.sh_offset + k * sizeof s, sizeof s);
            if (s.st_name >= strs.sh_size) continue;
            TSimbolo t;
            t.Nombre = f.c_str() + strs.sh_offset + s.st_name;
            t.Tipo = ELF64_ST_TYPE(s.st_info);
            t.Union = ELF64_ST_BIND(s.st_info);
            t.Definido = s.st_shndx != SHN_UNDEF;
            r.push_back(std::move(t));
        }
    }
    return r;
}

std::string Legible(const std::string& Nombre) {
    int estado = 0;
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(Nombre.c_str(), nullptr, nullptr, &estado), std::free);
    return estado == 0 && d ? std::string(d.get()) : Nombre;
}

std::string PrimerNombre(std::string_view m) {
    if (!m.starts_with("_Z")) return {};
    m.remove_prefix(2);
    for (;;) {
        // typeinfo, its name, vtable, VTT, guard variable, TLS init and wrapper.
        if (m.starts_with("TI") || m.starts_with("TS") || m.starts_with("TV") ||
            m.starts_with("TT") || m.starts_with("GV") || m.starts_with("TH") ||
            m.starts_with("TW")) {
            m.remove_prefix(2);
        } else if (m.starts_with("Z")) {  // an entity local to a function: the function's name
            m.remove_prefix(1);
        } else if (m.starts_with("N")) {
            m.remove_prefix(1);
            while (!m.empty() && std::strchr("rVKRO", m.front())) m.remove_prefix(1);
        } else {
            break;
        }
    }
    if (m.starts_with("St") || (m.size() >= 2 && m[0] == 'S' && std::strchr("absiod", m[1])))
        return "std";
    size_t largo = 0, i = 0;
    while (i < m.size() && std::isdigit(static_cast<unsigned char>(m[i])))
        largo = largo * 10 + (m[i++] - '0');
    if (i == 0 || i + largo > m.size()) return {};
    const std::string nombre(m.substr(i, largo));
    return nombre.starts_with("_GLOBAL__N") ? std::string() : nombre;
}

}  // namespace pruebaslib

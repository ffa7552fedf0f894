#pragma once
// Seeded mutations of a valid input, for the robustness tests.
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// Changes Base 1 to MaxCambios times: a byte replaced by any byte, up to
// MaxBorrado bytes dropped, or one of Piezas put in, at a random place.
inline std::string Mutar(std::mt19937& azar, const std::string& Base,
                         const std::vector<std::string>& Piezas, int MaxCambios, int MaxBorrado) {
    std::string s = Base;
    const int cambios = 1 + static_cast<int>(azar() % static_cast<unsigned>(MaxCambios));
    for (int k = 0; k < cambios; ++k) {
        const size_t pos = s.empty() ? 0 : azar() % (s.size() + 1);
        switch (azar() % 3) {
            case 0:
                if (pos < s.size()) s[pos] = static_cast<char>(azar() % 256);
                break;
            case 1:
                if (pos < s.size()) s.erase(pos, 1 + azar() % static_cast<unsigned>(MaxBorrado));
                break;
            default: s.insert(pos, Piezas[azar() % Piezas.size()]);
        }
    }
    return s;
}

}  // namespace testsupport

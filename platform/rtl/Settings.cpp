#include "rtl/Settings.h"

#include <cstdlib>

#include "rtl/Exceptions.h"

namespace {

constexpr TSetting kSettings[] = {
    {"QUILLON_ROOT", "$HOME/.quillon",
     "the folder that stands for the fixed drive of the original paths"},
    {"HOME", "the user's home folder in the password database",
     "the home folder, under which the other folders' defaults lie"},
    {"XDG_DATA_HOME", "$HOME/.local/share",
     "the local application-data folder (only an absolute path counts)"},
    {"QUILLON_SERVER_DB", "$XDG_DATA_HOME/Brontec/Quillon/XTolvex.db",
     "the stand-in server's database file, created with the demo data on first use"},
    {"QUILLON_DEMO_PASSWORD", "quillon",
     "the password of the demo users when the demo database is created"},
    {"QUILLON_GNLIBRE_SERVIDOR", "the stand-in server's database",
     "the database of the general library's direct connection (error log, flag log, counters)"},
    {"QUILLON_GNLIBRE_CLAVE", "none", "the password of the general library's direct connection"},
    {"QUILLON_SERVER_MAX_VALOR", "16777216 (16 MiB)",
     "the bytes that one value of a query of the free-text provider may take"},
    {"QUILLON_SERVER_MAX_RESULTADO", "33554432 (32 MiB)",
     "the bytes that the whole result of a query of the free-text provider may take"},
    {"QUILLON_SERVER_SEGUNDOS", "5",
     "the seconds that one query of the free-text provider may run"},
    {"QUILLON_SERVER_MAX_TEMPORAL", "67108864 (64 MiB)",
     "the bytes that one query of the free-text provider may write to temporary files"},
    {"QUILLON_PRUEBAS_CLAVES_BARATAS", "unset",
     "1 in the test programs only: password hashes at the lowest cost"},
    {"QUILLON_CLAVE", "the demo users' password", "the stand-in host's login password"},
    {"DISPLAY", "unset", "the X display; a display is present when it is set"},
    {"WAYLAND_DISPLAY", "unset", "the Wayland display; a display is present when it is set"},
    {"QT_QPA_PLATFORM", "unset", "the toolkit's platform (offscreen: a display without a screen)"},
    {"PATH", "/usr/local/bin:/usr/bin:/bin", "where the shell service looks for xdg-open"},
};

const TSetting* Find(std::string_view Name) {
    for (const TSetting& s : kSettings)
        if (s.Name == Name) return &s;
    return nullptr;
}

}  // namespace

std::span<const TSetting> Settings() { return kSettings; }

std::optional<std::string> ReadSetting(std::string_view Name) {
    const TSetting* s = Find(Name);
    if (!s) throw Exception("Setting not in the table: " + std::string(Name));
    // The table's names are NUL-terminated literals.
    const char* v = std::getenv(s->Name.data());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string SettingText(std::string_view Name) { return ReadSetting(Name).value_or(std::string()); }

bool SettingPresent(std::string_view Name) { return !SettingText(Name).empty(); }

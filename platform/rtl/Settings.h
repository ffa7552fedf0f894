#pragma once
// The settings of the suite: every variable of the environment that the
// platform, the system's modules, the stand-in server and the stand-in host
// read is named here, with its default and its meaning, and read only here.
// README.md's Settings section lists the same names.
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct TSetting {
    std::string_view Name;
    std::string_view Default;  // as its reader applies it when the setting is unset
    std::string_view Meaning;
};

// Every setting, in the order of the README's list.
std::span<const TSetting> Settings();

// The setting's text, or nullopt when it is not set. Raises Exception
// "Setting not in the table: <name>" for a name that Settings() lacks, so
// that no setting is read without being listed.
std::optional<std::string> ReadSetting(std::string_view Name);

// The setting's text; empty when it is not set.
std::string SettingText(std::string_view Name);

// Set to a text that is not empty.
bool SettingPresent(std::string_view Name);

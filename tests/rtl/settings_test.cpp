#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Files.h"
#include "rtl/Settings.h"
#include "support/Guards.h"

namespace {

// The names of the README's Settings list, in its order: the backquoted
// names before each item's colon ("`A`, `B`: ..." names two, "`A=1`" names
// A). Build settings are the build's, not the environment's.
std::vector<std::string> ReadmeSettings() {
    const std::string text = ReadFileBytes(QUILLON_README);
    const size_t from = text.find("\n## Settings\n");
    EXPECT_NE(from, std::string::npos);
    const size_t to = text.find("\n## ", from + 1);
    const std::string section = text.substr(from, to - from);
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = section.find("\n- `", at)) != std::string::npos) {
        ++at;
        const size_t end = section.find("\n", at);
        const std::string line = section.substr(at, end - at);
        if (line.find("(a build setting)") != std::string::npos) continue;
        size_t p = 0;
        while (p < line.size() && line[p] != ':') {
            if (line[p] == '`') {
                const size_t close = line.find('`', p + 1);
                std::string name = line.substr(p + 1, close - p - 1);
                name = name.substr(0, name.find('='));
                names.push_back(name);
                p = close;
            }
            ++p;
        }
    }
    return names;
}

TEST(Settings, TheReadmeListsTheTablesSettingsInItsOrder) {
    std::vector<std::string> table;
    for (const TSetting& s : Settings()) {
        table.push_back(std::string(s.Name));
        EXPECT_FALSE(s.Default.empty()) << s.Name;
        EXPECT_FALSE(s.Meaning.empty()) << s.Name;
    }
    EXPECT_EQ(ReadmeSettings(), table);
}

TEST(Settings, ReadsOnlyTheSettingsOfTheTable) {
    testsupport::EnvGuard clave("QUILLON_CLAVE", std::nullopt);
    EXPECT_EQ(ReadSetting("QUILLON_CLAVE"), std::nullopt);
    EXPECT_EQ(SettingText("QUILLON_CLAVE"), "");
    clave.Set("");
    EXPECT_EQ(ReadSetting("QUILLON_CLAVE"), std::string());
    EXPECT_FALSE(SettingPresent("QUILLON_CLAVE"));
    clave.Set("s3creta");
    EXPECT_EQ(SettingText("QUILLON_CLAVE"), "s3creta");
    EXPECT_TRUE(SettingPresent("QUILLON_CLAVE"));
    try {
        SettingText("QUILLON_NO_LISTADA");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Setting not in the table: QUILLON_NO_LISTADA");
    }
}

}  // namespace

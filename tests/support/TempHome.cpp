#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
TempHome::TempHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    std::filesystem::create_directories(DataHome());
    std::filesystem::create_directories(Root());
    home_ = std::make_unique<EnvGuard>("HOME", path_);
    data_ = std::make_unique<EnvGuard>("XDG_DATA_HOME", DataHome());
    root_ = std::make_unique<EnvGuard>("QUILLON_ROOT", Root());
}

TempHome::~TempHome() {
    root_.reset();
    data_.reset();
    home_.reset();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace testsupport

#pragma once
#include <memory>
#include <string>

#include "support/Guards.h"

namespace testsupport {

// A fresh folder for one test: HOME, XDG_DATA_HOME and QUILLON_ROOT point
// into it while the object lives, and it is removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Path() const { return path_; }
    std::string DataHome() const { return path_ + "/data"; }
    std::string Root() const { return path_ + "/root"; }

private:
    std::string path_;
    // Made once the folder exists; they go before it is removed.
    std::unique_ptr<EnvGuard> home_, data_, root_;
};

// Reads a whole file as bytes; empty when it does not exist.
std::string ReadAll(const std::string& path);

}  // namespace testsupport

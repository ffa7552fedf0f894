#pragma once
// Guards of what a test changes in the process: environment variables and
// globals get their values back when the guard goes, however the test ends.
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace testsupport {

// Keeps an environment variable; optionally sets it (or, with nullopt,
// removes it) at once. The old value, or its absence, comes back at the end.
class EnvGuard {
public:
    explicit EnvGuard(std::string Name) : FName(std::move(Name)) {
        if (const char* v = std::getenv(FName.c_str())) FOld = v;
    }
    EnvGuard(std::string Name, const std::optional<std::string>& Value)
        : EnvGuard(std::move(Name)) {
        Set(Value);
    }
    ~EnvGuard() { Set(FOld); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void Set(const std::optional<std::string>& Value) const {
        if (Value) ::setenv(FName.c_str(), Value->c_str(), 1);
        else ::unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// Keeps a copy of each global it is given and writes each back to its own
// global at the end (by reference, not by position).
template <typename... T>
class SavedGlobals {
public:
    explicit SavedGlobals(T&... Globals) : FGlobals(Globals...), FValues(Globals...) {}
    ~SavedGlobals() { FGlobals = FValues; }
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;

private:
    std::tuple<T&...> FGlobals;
    std::tuple<T...> FValues;
};

}  // namespace testsupport

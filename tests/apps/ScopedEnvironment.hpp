#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace hostapp::test {

// Sets (or, with nullopt, removes) an environment variable of the test process, which the commands it starts
// inherit, and restores the earlier value when the test ends.
class TScopedEnvironment {
public:
    TScopedEnvironment(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
        if (const char* earlier = std::getenv(FName.c_str())) {
            FEarlier = earlier;
        }
        Apply(value);
    }
    ~TScopedEnvironment() { Apply(FEarlier); }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(FName.c_str(), value->c_str(), 1);
        } else {
            unsetenv(FName.c_str());
        }
    }

    std::string FName;
    std::optional<std::string> FEarlier;
};

} // namespace hostapp::test

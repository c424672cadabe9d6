#pragma once

#include "boxsim/BoxState.hpp"

#include <memory>
#include <sqlite3.h>
#include <string>

namespace boxsim {

// Keeps the Box state in an SQLite file so that a restart finds it again. The state is small, so each change
// writes it whole, in one statement, which leaves the file consistent whenever the process ends.
class TStateFile {
public:
    explicit TStateFile(const std::string& path);

    // Fills `state` from the file; leaves it as it is when the file holds nothing yet.
    void Load(TBoxState& state);
    void Store(const TBoxState& state);

private:
    struct TConnectionCloser {
        void operator()(sqlite3* connection) const noexcept { sqlite3_close(connection); }
    };
    void Execute(const char* statement);
    [[noreturn]] void Fail(const std::string& step) const;

    std::string FPath;
    std::unique_ptr<sqlite3, TConnectionCloser> FConnection;
};

} // namespace boxsim

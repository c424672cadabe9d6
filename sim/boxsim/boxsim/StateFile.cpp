/*
 * Keeps one JSON snapshot of the Box state in a single-row SQLite table. The constructor opens or
 * creates the file and the table, Load reads the row back, and Store replaces it. Each failure
 * becomes a runtime_error naming the file and the step.
 */
#include "boxsim/StateFile.hpp"

#include <stdexcept>

namespace boxsim {

namespace {

struct TStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using TStatementPtr = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;

} // namespace

TStateFile::TStateFile(const std::string& path) : FPath(path) {
    sqlite3* connection = nullptr;
    const int result =
        sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is taken over before the result is checked. SQLite usually returns one even when
    // opening fails, and it must still be closed and is needed for the error message; it is null
    // only when memory runs out.
    FConnection.reset(connection);
    if (result != SQLITE_OK) {
        Fail("opening");
    }
    // The CHECK keeps the table at a single row with id 1, which both statements below address.
    Execute("CREATE TABLE IF NOT EXISTS boxsim_state (id INTEGER PRIMARY KEY CHECK (id = 1), snapshot TEXT "
            "NOT NULL)");
}

void TStateFile::Fail(const std::string& step) const {
    throw std::runtime_error("state file " + FPath + ": " + step + ": " +
                             (FConnection ? sqlite3_errmsg(FConnection.get()) : "out of memory"));
}

void TStateFile::Execute(const char* statement) {
    if (sqlite3_exec(FConnection.get(), statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail("preparing the table");
    }
}

void TStateFile::Load(TBoxState& state) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(FConnection.get(), "SELECT snapshot FROM boxsim_state WHERE id = 1", -1, &raw,
                           nullptr) != SQLITE_OK) {
        Fail("reading");
    }
    const TStatementPtr statement{raw};
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) {
        return;
    }
    if (step != SQLITE_ROW) {
        Fail("reading");
    }
    // A null column text is read as an empty object; a snapshot that is not a JSON object throws
    // from as_object.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    state.Restore(boost::json::parse(text ? text : "{}").as_object());
}

void TStateFile::Store(const TBoxState& state) {
    sqlite3_stmt* raw = nullptr;
    // INSERT OR REPLACE on the fixed id 1 overwrites the previous snapshot.
    if (sqlite3_prepare_v2(FConnection.get(),
                           "INSERT OR REPLACE INTO boxsim_state (id, snapshot) VALUES (1, ?1)", -1, &raw,
                           nullptr) != SQLITE_OK) {
        Fail("writing");
    }
    const TStatementPtr statement{raw};
    const std::string snapshot = boost::json::serialize(state.Save());
    sqlite3_bind_text(statement.get(), 1, snapshot.data(), static_cast<int>(snapshot.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        Fail("writing");
    }
}

} // namespace boxsim

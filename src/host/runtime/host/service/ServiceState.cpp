#include "host/service/ServiceState.hpp"

namespace host {

TServiceState::TServiceState(std::shared_ptr<db::TDatabase> database) : FDatabase(std::move(database)) {}

void TServiceState::Set(const std::string& name, const std::string& value) {
    Set(std::map<std::string, std::string>{{name, value}});
}

void TServiceState::Set(const std::map<std::string, std::string>& values) {
    FDatabase->InTransaction([&] {
        for (const auto& [name, value] : values) {
            FDatabase->Execute("DELETE FROM host_service_state WHERE name = ?", {name});
            FDatabase->Execute("INSERT INTO host_service_state (name, value) VALUES (?, ?)", {name, value});
        }
    });
}

std::optional<std::string> TServiceState::Get(const std::string& name) const {
    const db::TDbRows rows = FDatabase->Query("SELECT value FROM host_service_state WHERE name = ?", {name});
    return rows.empty() ? std::nullopt : std::optional<std::string>(db::AsText(rows[0][0]));
}

std::map<std::string, std::string> TServiceState::All() const {
    std::map<std::string, std::string> values;
    for (const db::TDbRow& row : FDatabase->Query("SELECT name, value FROM host_service_state")) {
        values[db::AsText(row[0])] = db::AsText(row[1]);
    }
    return values;
}

} // namespace host

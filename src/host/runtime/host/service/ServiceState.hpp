#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace host {

// What the communication service last did, kept in the host database for `status` in another process:
// named values such as the last operation, its outcome and time, and the next retrieval.
class HOST_API TServiceState {
public:
    explicit TServiceState(std::shared_ptr<db::TDatabase> database);

    void Set(const std::string& name, const std::string& value);
    // Sets several values in one transaction, so that a reader never sees half of an update.
    void Set(const std::map<std::string, std::string>& values);
    std::optional<std::string> Get(const std::string& name) const;
    std::map<std::string, std::string> All() const;

private:
    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host

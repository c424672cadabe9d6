#pragma once

#include "host/core/Api.hpp"
#include "host/core/Clock.hpp"
#include "host/db/Database.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// A file of the outbox that was not sent, and why; listed by `status` until a person acknowledges it.
struct HOST_API TOutboxRefusal {
    std::int64_t Id = 0;
    TDateTime RefusedAt;
    std::string FileName;
    std::string Reason;
};

class HOST_API TOutboxRefusals {
public:
    explicit TOutboxRefusals(std::shared_ptr<db::TDatabase> database);

    void Add(const std::string& fileName, const std::string& reason);
    // What was refused and not acknowledged yet, oldest first.
    std::vector<TOutboxRefusal> Unacknowledged() const;
    // Acknowledges every refusal up to and including `lastId`; returns how many.
    std::int64_t AcknowledgeUpTo(std::int64_t lastId);

private:
    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host

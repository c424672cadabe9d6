#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"
#include "host/log/EventLogger.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Keeps each line in the host database's "host_event_log" table.
class HOST_API TDatabaseEventLogger : public ITesselEventLogger {
public:
    explicit TDatabaseEventLogger(std::shared_ptr<db::TDatabase> database);
    ~TDatabaseEventLogger() override;
    void Log(const std::string& text, int kind, bool flag, bool secondFlag) override;
    bool LogOnce(const std::string& key, const std::string& text, int kind, bool flag,
                 bool secondFlag) override;

private:
    std::shared_ptr<db::TDatabase> FDatabase;
};

struct HOST_API TEventLogLine {
    std::int64_t Id = 0;
    std::string LoggedAt;
    int Kind = 0;
    std::string Text;
    bool Flag = false;
    bool SecondFlag = false;
    std::uint64_t ThreadId = 0;
};

// The stored event log, oldest first; only the lines after `afterId` when given.
HOST_API std::vector<TEventLogLine> ReadEventLog(db::TDatabase& database, std::int64_t afterId = 0);

// The newest `count` lines of the stored event log, newest first, without reading the rest of it.
HOST_API std::vector<TEventLogLine> ReadLatestEvents(db::TDatabase& database, std::int64_t count);

} // namespace host

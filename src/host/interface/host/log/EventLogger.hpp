#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// Kinds of event-log lines.
enum : int { elkInformation = 0, elkError = 1, elkWarning = 2 };

// The host's event log as modules see it: Log(text, kind, flag, second flag). The flag marks lines that need
// a user's attention (errors, notifications); progress lines pass false. The second flag is the host's;
// modules pass false.
class HOST_API ITesselEventLogger {
public:
    virtual ~ITesselEventLogger();
    virtual void Log(const std::string& text, int kind, bool flag, bool secondFlag) = 0;
    // Logs the line unless a line with the same key was logged before, by this or another process; true when
    // it was logged now. Lets a provider log what the network offers again after a lost acknowledgement
    // without logging it twice. A logger that keeps no lines logs every one.
    virtual bool LogOnce(const std::string& key, const std::string& text, int kind, bool flag,
                         bool secondFlag);
};

// Writes each line, with time and kind, to a text stream (the console), control characters made visible.
class HOST_API TConsoleEventLogger : public ITesselEventLogger {
public:
    explicit TConsoleEventLogger(std::ostream& output);
    ~TConsoleEventLogger() override;
    void Log(const std::string& text, int kind, bool flag, bool secondFlag) override;

private:
    std::ostream& FOutput;
    std::mutex FLock;
};

// Hands every line to each of several loggers, also when one of them fails (the database is gone, the journal
// still gets the line); the first failure is raised after all were tried. For a line logged once, the first
// logger decides whether it is new; only then do the others see it.
class HOST_API TTeeEventLogger : public ITesselEventLogger {
public:
    explicit TTeeEventLogger(std::vector<std::shared_ptr<ITesselEventLogger>> sinks);
    ~TTeeEventLogger() override;
    void Log(const std::string& text, int kind, bool flag, bool secondFlag) override;
    bool LogOnce(const std::string& key, const std::string& text, int kind, bool flag,
                 bool secondFlag) override;

private:
    std::vector<std::shared_ptr<ITesselEventLogger>> FSinks;
};

HOST_API const char* EventKindName(int kind);

} // namespace host

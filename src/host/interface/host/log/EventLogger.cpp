/*
 * Event-log sinks: a base whose keyed logging falls back to plain logging, a console writer, and a
 * tee that fans each line out to several loggers. The tee keeps calling the remaining loggers
 * after one throws and rethrows the first error at the end. For keyed lines, the first logger
 * alone decides whether a line is new.
 */
#include "host/log/EventLogger.hpp"

#include "host/core/Clock.hpp"
#include "host/core/PrintableText.hpp"
#include "host/platform/Platform.hpp"

#include <exception>
#include <ostream>

namespace host {

ITesselEventLogger::~ITesselEventLogger() = default;

// The base keeps no record of keys, so every keyed line is logged and reported as new.
bool ITesselEventLogger::LogOnce(const std::string&, const std::string& text, int kind, bool flag,
                                 bool secondFlag) {
    Log(text, kind, flag, secondFlag);
    return true;
}

const char* EventKindName(int kind) {
    switch (kind) {
    case elkInformation:
        return "info";
    case elkError:
        return "error";
    case elkWarning:
        return "warning";
    // Kinds outside the three known values print as "other" and do not fail.
    default:
        return "other";
    }
}

TConsoleEventLogger::TConsoleEventLogger(std::ostream& output) : FOutput(output) {}
TConsoleEventLogger::~TConsoleEventLogger() = default;

void TConsoleEventLogger::Log(const std::string& text, int kind, bool flag, bool) {
    // The lock keeps lines from concurrent callers from interleaving within one output line, and
    // std::endl flushes each line at once.
    std::lock_guard guard(FLock);
    FOutput << FormatLocalDateTime(Now()) << ' ' << EventKindName(kind) << (flag ? " !" : "") << ' '
            << PrintableLines(text) << std::endl;
}

TTeeEventLogger::TTeeEventLogger(std::vector<std::shared_ptr<ITesselEventLogger>> sinks)
    : FSinks(std::move(sinks)) {}
TTeeEventLogger::~TTeeEventLogger() = default;

void TTeeEventLogger::Log(const std::string& text, int kind, bool flag, bool secondFlag) {
    // Only the first exception is kept; later ones are dropped so that every logger is still
    // tried.
    std::exception_ptr firstFailure;
    for (const auto& sink : FSinks) {
        try {
            sink->Log(text, kind, flag, secondFlag);
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

bool TTeeEventLogger::LogOnce(const std::string& key, const std::string& text, int kind, bool flag,
                              bool secondFlag) {
    // With no loggers, nothing is logged and the result is false. When the first logger reports
    // the key as seen, the others are skipped too.
    if (FSinks.empty() || !FSinks.front()->LogOnce(key, text, kind, flag, secondFlag)) {
        return false;
    }
    for (std::size_t i = 1; i < FSinks.size(); ++i) {
        // The rest get a plain Log, since the first logger has already decided the line is new.
        FSinks[i]->Log(text, kind, flag, secondFlag);
    }
    return true;
}

} // namespace host

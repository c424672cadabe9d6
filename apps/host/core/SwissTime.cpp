#include "SwissTime.hpp"

#include <chrono>
#include <cstdio>
#include <regex>

namespace hostapp {

namespace {

using namespace std::chrono;

// Switzerland keeps Central European Time and, since 1981, the European summer time: from the last Sunday
// of March to the last Sunday of October, changing at 01:00 UTC. Fixed here so that a server set to UTC
// (as most are) still shows the practice its own hours.
sys_seconds SummerTimeEdge(year y, month m) {
    const sys_days lastSunday{y / m / Sunday[last]};
    return sys_seconds{lastSunday} + hours{1};
}

minutes ZurichOffset(sys_seconds moment) {
    const year y = year_month_day{floor<days>(moment)}.year();
    const bool summer = moment >= SummerTimeEdge(y, March) && moment < SummerTimeEdge(y, October);
    return summer ? minutes{120} : minutes{60};
}

local_seconds ZurichLocal(host::TDateTime moment) {
    const sys_seconds seconds = floor<std::chrono::seconds>(moment);
    return local_seconds{(seconds + ZurichOffset(seconds)).time_since_epoch()};
}

std::string DayText(local_days day) {
    const year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
}

} // namespace

std::string SwissDateTime(host::TDateTime moment) {
    const local_seconds local = ZurichLocal(moment);
    const local_days day = floor<days>(local);
    const hh_mm_ss<seconds> time{local - day};
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()));
    return DayText(day) + " " + clock;
}

std::string SwissDateTime(const std::string& iso8601) {
    static const std::regex DateOnly(R"((\d{4})-(\d{2})-(\d{2}))");
    static const std::regex Moment(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}.*)");
    std::smatch parts;
    if (std::regex_match(iso8601, parts, DateOnly)) {
        return parts[3].str() + '.' + parts[2].str() + '.' + parts[1].str();
    }
    if (std::regex_match(iso8601, Moment)) {
        try {
            return SwissDateTime(host::ISO8601ToDate(iso8601));
        } catch (const std::exception&) {
            // Not a moment after all: shown as it stands.
        }
    }
    return iso8601;
}

std::string SwissIsoDate(host::TDateTime moment) {
    const year_month_day date{floor<days>(ZurichLocal(moment))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string SwissDate(host::TDateTime moment) {
    return DayText(floor<days>(ZurichLocal(moment)));
}

} // namespace hostapp

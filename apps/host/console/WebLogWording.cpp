/*
 * Puts the host's English log lines into the reader's language. A table of regular expressions is
 * built once, on first use, and tried in order against the whole line. The first rule that matches
 * gives its captures to a wording function, which fills a labelled template through Worded or
 * Label. A line that no rule matches is split at its first "; " and each side is worded on its
 * own, recursively. Text that is still unmatched is returned as it stands.
 */
#include "WebLogWording.hpp"

#include <algorithm>
#include <functional>
#include <regex>
#include <vector>

namespace hostapp {

namespace {

using TWording = std::function<std::string(const std::smatch&, TLanguage)>;

// Pattern must match the whole line, because rules are applied with regex_match. Word turns the
// captures into the reader's words.
struct TRule {
    std::regex Pattern;
    TWording Word;
};

// Returns one capture's text. An optional group that took no part in the match gives an empty
// string.
std::string Matched(const std::smatch& parts, int index) {
    return parts[index].str();
}

// A rule whose label takes the captures as they stand.
TRule Plain(const char* pattern, const char* key) {
    // Passes captures 1 to n as the template's values, in order. An optional group that did not
    // match still takes its slot as an empty string. For example, "service: active, retrieving
    // every 60 s" gives "log active" the values "60" and "".
    return {std::regex(pattern), [key](const std::smatch& parts, TLanguage language) {
                std::vector<std::string> values;
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    values.push_back(parts[i].str());
                }
                return Worded(language, key, values);
            }};
}

// A rule whose label takes an item's number (the first capture) and the moment of its second capture in
// Swiss time.
TRule ItemAndMoment(const char* pattern, const char* key) {
    // Expects exactly two captures. The second must be a moment SwissDateTime can read.
    return {std::regex(pattern), [key](const std::smatch& parts, TLanguage language) {
                return Worded(language, key, {Matched(parts, 1), SwissDateTime(Matched(parts, 2))});
            }};
}

// Maps the state names written in the log to the "state N" label keys, the same keys WebPages
// builds from a numeric state. An unknown name is returned unchanged, though the rule that calls
// this admits only these six names.
std::string StateWords(const std::string& state, TLanguage language) {
    static const std::pair<const char*, const char*> States[] = {
        {"in progress", "state 1"}, {"done", "state 2"},    {"failed", "state 3"},
        {"in doubt", "state 4"},    {"unknown", "state 5"}, {"not sent", "state 0"}};
    for (const auto& [name, key] : States) {
        if (state == name) {
            return Label(language, key);
        }
    }
    return state;
}

// The table is a function-local static, so C++ builds it once, on the first call, even with
// several threads. Order matters because the first matching rule wins.
const std::vector<TRule>& Rules() {
    static const std::vector<TRule> Known = [] {
        std::vector<TRule> rules;
        // What the service did, under the name of its operation.
        rules.push_back(
            {std::regex("^(send|retrieve|poll): (.*)$"), [](const std::smatch& parts, TLanguage language) {
                 return Label(language, "operation " + Matched(parts, 1)) + ": " +
                        WordedLogLine(Matched(parts, 2), language);
             }});
        rules.push_back(
            Plain("^service: active, retrieving every (\\S+) s(?:, outbox (.*))?$", "log active"));
        rules.push_back(Plain("^Downloading (\\d+) (?:documents|messages) from \\S+$", "log downloading"));
        rules.push_back(Plain("^Downloading \\S+ count (\\d+) from \\S+$", "log downloading notifications"));
        // This rule must come before the general "sent" rule below, whose `[^;]*` would also match
        // this line and show the English text as the reference.
        rules.push_back({std::regex("^item (\\d+) sent: no reference \\(delivery unknown\\)$"),
                         [](const std::smatch& parts, TLanguage language) {
                             return Worded(language, "log sent",
                                           {Matched(parts, 1), Label(language, "shown delivery unknown")});
                         }});
        // `[^;]*` keeps a joined line from being swallowed whole, leaving it to be split and
        // worded part by part.
        rules.push_back(Plain("^item (\\d+) sent: ([^;]*)$", "log sent"));
        // Only the six state names match here. Other text after "item N: " is left to the
        // "received" rule, which needs a thirteen-digit sender at the end.
        rules.push_back({std::regex("^item (\\d+): (in progress|done|failed|in doubt|unknown|not sent)$"),
                         [](const std::smatch& parts, TLanguage language) {
                             return Worded(language, "log delivery",
                                           {Matched(parts, 1), StateWords(Matched(parts, 2), language)});
                         }});
        rules.push_back(Plain("^item (\\d+): ([^;]*) from (\\d{13})$", "log received"));
        rules.push_back(Plain("^no new documents$", "log no new documents"));
        rules.push_back(Plain("^Item (\\d+) was not sent\\. (.*)$", "log not sent"));
        rules.push_back({std::regex("^item (\\d+) is tried again at (\\S+) \\(try (\\d+) of (\\d+)\\)$"),
                         [](const std::smatch& parts, TLanguage language) {
                             return Worded(language, "log tried again",
                                           {Matched(parts, 1), SwissDateTime(Matched(parts, 2)),
                                            Matched(parts, 3), Matched(parts, 4)});
                         }});
        // The capture order here is file, item and receiver, so the "log outbox queued" template
        // receives the file name first.
        rules.push_back(Plain("^(.+\\.xml) queued as item (\\d+) to (\\d{13})$", "log outbox queued"));
        // Why the outbox refused a file.
        rules.push_back(
            Plain("^It is no invoice file: the outbox takes files whose name ends in \\.xml \\(in any "
                  "letter case\\); this one is .+ of another name\\. It was not read or sent\\.$",
                  "reason not xml"));
        rules.push_back(
            Plain("^It is no invoice request the host can read \\(its transport names no receiver\\); "
                  "nothing was sent\\.$",
                  "reason no receiver"));
        // The `.*` admits any detail of the parser's error between the fixed start and end.
        rules.push_back(Plain("^It is no invoice: not well-formed XML, .*nothing was sent\\.$",
                              "reason not well-formed"));
        rules.push_back(Plain("^It is (.+), not a regular file\\..*$", "reason not regular"));
        // The moment is one word without spaces. The optional "(from …)" part is matched but not
        // captured, so it is left out of the wording.
        rules.push_back(
            ItemAndMoment("^The same invoice \\([^)]*\\) was already sent as item (\\d+) on (\\S+?)(?: "
                          "\\(from .*\\))?; the same invoice is not sent twice\\.$",
                          "reason already sent"));
        rules.push_back(Plain("^The same invoice \\([^)]*\\) is already queued as item (\\d+).*$",
                              "reason already queued"));
        rules.push_back(
            ItemAndMoment("^A changed invoice under the name of one already sent: .+ was taken as item "
                          "(\\d+) on (\\S+?), .*$",
                          "reason changed after sending"));
        // What a person did in the console.
        rules.push_back({std::regex("^web console: (.+) from (\\S+): (.*)$"),
                         [](const std::smatch& parts, TLanguage language) {
                             return Worded(language, "log console",
                                           {Matched(parts, 1), Matched(parts, 2),
                                            WordedLogLine(Matched(parts, 3), language)});
                         }});
        // Only the two roles named in the pattern are worded; a line naming any other role is
        // shown as it stands.
        rules.push_back(Plain("^logged in as (admin|staff)$", "log logged in"));
        rules.push_back(Plain("^login refused: wrong user name or password$", "log login refused"));
        rules.push_back(Plain("^logged out$", "log logged out"));
        rules.push_back(Plain("^item (\\d+) marked as dealt with$", "result done"));
        // Tried before the "arrived" rule, so a line that matches both gets the "not arrived"
        // wording.
        rules.push_back(Plain("^item (\\d+) settled: .*did not arrive.*$", "result not arrived"));
        rules.push_back(Plain("^item (\\d+) settled: .*arrived.*$", "result arrived"));
        rules.push_back(Plain("^item (\\d+) sent again: .*$", "log sent again"));
        rules.push_back(Plain("^item (\\d+) retried: .*$", "result queued"));
        rules.push_back(Plain("^setting (\\w+)=(.*)$", "result setting"));
        // The log line number is not captured, so it does not appear in the worded text.
        rules.push_back(Plain("^notifications of the MediData Box acknowledged up to log line \\d+$",
                              "log notifications acknowledged"));
        return rules;
    }();
    return Known;
}

} // namespace

std::string WordedLogLine(const std::string& text, TLanguage language) {
    // One match object is reused for every rule. Only the rule that matched reads it.
    std::smatch parts;
    for (const TRule& rule : Rules()) {
        if (std::regex_match(text, parts, rule.Pattern)) {
            return rule.Word(parts, language);
        }
    }
    // An operation's lines are joined by "; " into one: each is worded on its own.
    const std::size_t join = text.find("; ");
    // No rule matched and there is nothing to split, so the English line is shown as logged.
    if (join == std::string::npos) {
        return text;
    }
    // Splits only at the first "; ". The right side recurses, so "a; b; c" is worded as a, then b,
    // then c. Each call gets a shorter text, so the recursion ends.
    return WordedLogLine(text.substr(0, join), language) + "; " +
           WordedLogLine(text.substr(join + 2), language);
}

} // namespace hostapp

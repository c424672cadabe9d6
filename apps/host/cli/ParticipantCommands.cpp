/*
 * Adds `participants sync` and `participants list`, both of which call actions the data module
 * publishes by name. `sync` prints whatever the sync action returns. `list` takes the stored
 * directory as a JSON string, keeps the participant objects that pass the GLN and name filters,
 * and prints them either as one JSON array or as tab-separated lines.
 */
#include "Commands.hpp"
#include "host/core/Exception.hpp"
#include "host/json/JSONUtils.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <iostream>
#include <optional>

namespace hostapp {

namespace {

namespace json = boost::json;

struct TListArguments {
    std::optional<std::string> Gln;
    std::optional<std::string> Name;
    bool Json = false;
};

// Looks the action up by name; a null result means the module does not publish it. The action's
// returned string is passed through unchanged.
std::string RunModuleAction(THostSession& session, const std::string& name) {
    const auto* action = session.DataModule().FindPublishedAction(name);
    if (action == nullptr) {
        throw host::Exception("The module offers no participant directory (no action " + name + ")");
    }
    return (*action)();
}

// Only the bytes A-Z are lowered; the bytes of multibyte UTF-8 letters stay untouched, which is
// why "ä" and "Ä" do not match.
std::string AsciiLowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Both filters must pass. The GLN is compared exactly, while the name is a case-insensitive
// substring over A-Z: --name "clinic" matches "North Clinic".
bool Matches(const json::object& participant, const TListArguments& arguments) {
    if (arguments.Gln && host::TJSONUtils::SafeAsString(participant, "glnReceiver") != *arguments.Gln) {
        return false;
    }
    return !arguments.Name || AsciiLowerCase(host::TJSONUtils::SafeAsString(participant, "name"))
                                      .find(AsciiLowerCase(*arguments.Name)) != std::string::npos;
}

// A value from the Box as one column: a tab or line break in it would split the participant's line.
std::string Column(std::string text) {
    // Tabs and line breaks become spaces, which keeps the four columns apart and one participant
    // on one line.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// A missing or non-array lawTypes gives an empty column. Non-string elements are written as JSON,
// so ["KVG", 3] becomes "KVG,3".
std::string LawTypes(const json::object& participant) {
    const json::value* lawTypes = participant.if_contains("lawTypes");
    if (lawTypes == nullptr || !lawTypes->is_array()) {
        return {};
    }
    std::string joined;
    for (const json::value& lawType : lawTypes->get_array()) {
        joined += (joined.empty() ? "" : ",") +
                  (lawType.is_string() ? std::string(lawType.get_string()) : json::serialize(lawType));
    }
    return joined;
}

// The column order is glnReceiver, name, bagNumber, lawTypes, as the help text of `list` states.
void PrintParticipantLine(const json::object& participant, std::ostream& output) {
    output << Column(host::TJSONUtils::SafeAsString(participant, "glnReceiver")) << '\t'
           << Column(host::TJSONUtils::SafeAsString(participant, "name")) << '\t'
           << Column(host::TJSONUtils::SafeAsString(participant, "bagNumber")) << '\t'
           << Column(LawTypes(participant)) << '\n';
}

void ListParticipants(THostSession& session, const TListArguments& arguments) {
    const std::string stored = RunModuleAction(session, "ParticipantDirectory");
    // An empty string from the action is read as "never loaded"; any other value must be JSON with
    // a "participants" array, or at() and as_array() throw.
    if (stored.empty()) {
        throw host::Exception(
            "No participant directory has been loaded yet: run `medidata-host participants sync`");
    }
    const json::value directory = host::TJSONUtils::Parse(stored);
    json::array matching;
    for (const json::value& participant : directory.at("participants").as_array()) {
        // Entries that are not JSON objects are skipped without a word.
        if (participant.is_object() && Matches(participant.get_object(), arguments)) {
            matching.push_back(participant);
        }
    }
    if (arguments.Json) {
        // JSON output keeps the objects exactly as stored; the Column cleanup applies only to the
        // text lines.
        std::cout << json::serialize(matching) << '\n';
        return;
    }
    for (const json::value& participant : matching) {
        PrintParticipantLine(participant.get_object(), std::cout);
    }
}

} // namespace

void AddParticipantCommands(CLI::App& app, const THostOptions& options) {
    auto* participants = app.add_subcommand(
        "participants", "the MediData participant directory as the last complete load found it");
    participants->require_subcommand(1);

    participants
        ->add_subcommand("sync", "load the directory from the Box now, as the module does at its first "
                                 "operation of a day, and bring the address table in step; prints how many "
                                 "participants came and when")
        ->callback([&options] {
            THostSession session(options);
            std::cout << RunModuleAction(session, "SyncParticipants") << std::endl;
        });

    auto* list = participants->add_subcommand(
        "list", "the directory of the last complete load, without asking the Box: glnReceiver, name, "
                "bagNumber, lawTypes (joined by \",\")");
    auto arguments = std::make_shared<TListArguments>();
    list->add_option("--gln", arguments->Gln, "only participants with exactly this GLN");
    list->add_option("--name", arguments->Name,
                     "only participants whose name contains this text; the case of A-Z is ignored, other "
                     "letters (ä, É) must match as written");
    list->add_flag("--json", arguments->Json,
                   "one JSON array of the participant objects as the Box sent them");
    list->callback([&options, arguments] {
        THostSession session(options);
        ListParticipants(session, *arguments);
    });
}

} // namespace hostapp

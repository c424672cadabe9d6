/*
 * Routes one simulated Box to several accounts. AccountOptions derives each account's credentials
 * from the given ones by appending its number. TAccountRouter sends a request, both at the head
 * check and at handling, to the first account whose Accepts takes the head, or else to the first
 * account. TAccountControlRouter sends "/accounts/N/rest" to account N's TControlService with the
 * target rewritten to "/rest", sends any other path unchanged to account 1, and answers GET
 * "/accounts" itself with counts read from each account's state.
 */
#include "boxsim/Accounts.hpp"

#include "boxsim/Answers.hpp"

#include <algorithm>
#include <charconv>

namespace boxsim {

namespace json = boost::json;

namespace {

// Compared as a plain string prefix, so "/accountsX" also starts with it; Route then refuses it
// because no "/" follows.
constexpr std::string_view AccountsPrefix = "/accounts";

// The account number at the start of `rest` ("7/uploads" gives 7 and "/uploads"), or nothing.
std::optional<std::pair<unsigned, std::string_view>> AccountNumber(std::string_view rest) {
    unsigned number = 0;
    // from_chars takes digits only, so a sign, a space or a number too large for unsigned gives
    // nothing.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end == rest.data()) {
        return std::nullopt;
    }
    return std::pair{number, rest.substr(static_cast<std::size_t>(end - rest.data()))};
}

// The highest number of uploads that share one documentReference: references "1", "1", "2" give 2,
// and no uploads give 0. Every upload's Info must hold documentReference as a string, or at() or
// as_string() throws.
std::int64_t MostUploadsOfOneDocument(const TBoxState& state) {
    std::map<std::string, std::int64_t> counts;
    std::int64_t most = 0;
    for (const TUpload& upload : state.Uploads()) {
        most = std::max(most, ++counts[std::string(upload.Info.at("documentReference").as_string())]);
    }
    return most;
}

} // namespace

// Numbers 0 and 1 both keep the credentials as given; number 3 turns user "praxis" into
// "praxis-3", and likewise the password and client id.
TServeOptions AccountOptions(const TServeOptions& options, unsigned number) {
    TServeOptions account = options;
    if (number > 1) {
        // Appended piece by piece: GCC 12's release build warns falsely about a one-character literal plus
        // a string.
        std::string suffix = "-";
        suffix += std::to_string(number);
        account.Username += suffix;
        account.Password += suffix;
        account.ClientId += suffix;
    }
    return account;
}

// Scans the accounts in order, so when two accounts would accept the same head, the earlier one
// wins. FAccounts must not be empty, because front() is used when no account accepts.
TBoxService& TAccountRouter::AccountOf(const TRequestHead& head) const {
    const auto found = std::find_if(FAccounts.begin(), FAccounts.end(),
                                    [&](const TBoxService* account) { return account->Accepts(head); });
    return found == FAccounts.end() ? *FAccounts.front() : **found;
}

// Uses the same AccountOf as Handle, so the account that passes a head is also the one that
// handles its request.
std::optional<TResponse> TAccountRouter::CheckHead(const TRequestHead& head, bool verifiedPeer) {
    return AccountOf(head).CheckHead(head, verifiedPeer);
}

TResponse TAccountRouter::Handle(TRequest&& request) {
    return AccountOf(request).Handle(std::move(request));
}

// Builds one control service per account in the same order, so FControls[n - 1] belongs to account
// n, as Route assumes.
TAccountControlRouter::TAccountControlRouter(std::vector<TBoxService*> accounts)
    : FAccounts(std::move(accounts)) {
    for (TBoxService* account : FAccounts) {
        FControls.push_back(std::make_unique<TControlService>(*account));
    }
}

std::optional<std::pair<TControlService*, std::string>>
TAccountControlRouter::Route(std::string_view target) const {
    // A target outside the prefix goes to account 1 with its target unchanged.
    if (target.substr(0, AccountsPrefix.size()) != AccountsPrefix) {
        return std::pair{FControls.front().get(), std::string(target)};
    }
    std::string_view rest = target.substr(AccountsPrefix.size());
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    const auto number = AccountNumber(rest.substr(1));
    // Account numbers run from 1 to the account count. "/accounts/3" with nothing after the number
    // is refused, while "/accounts/2/x" goes to account 2 as "/x".
    if (!number || number->first < 1 || number->first > FControls.size() || number->second.empty()) {
        return std::nullopt;
    }
    return std::pair{FControls[number->first - 1].get(), std::string(number->second)};
}

// A target that routes nowhere raises no objection at the head stage; Handle then answers it with
// the summary or with 404.
std::optional<TResponse> TAccountControlRouter::CheckHead(const TRequestHead& head, bool verifiedPeer) {
    const auto route = Route(head.target());
    if (!route) {
        return std::nullopt;
    }
    // The head is const and the control service must see only its own path, so the rewritten
    // target goes on a copy.
    TRequestHead below = head;
    below.target(route->second);
    return route->first->CheckHead(below, verifiedPeer);
}

TResponse TAccountControlRouter::Handle(TRequest&& request) {
    const auto route = Route(request.target());
    if (!route) {
        // Route gives nothing for "/accounts" itself, so the summary is caught here; any other
        // method on that path gets 404.
        if (request.target() == AccountsPrefix && request.method() == http::verb::get) {
            return Summary(request);
        }
        return ErrorAnswerTo(request, http::status::not_found, "no such account", "Unknown address.");
    }
    request.target(route->second);
    return route->first->Handle(std::move(request));
}

// One object per account, numbered from 1 as in the routes. "confirmed" counts the downloads whose
// Confirmed flag is set.
TResponse TAccountControlRouter::Summary(const TRequest& request) const {
    json::array accounts;
    for (std::size_t i = 0; i < FAccounts.size(); ++i) {
        const TBoxState& state = FAccounts[i]->State();
        const auto confirmed = std::count_if(state.Downloads().begin(), state.Downloads().end(),
                                             [](const TDownload& download) { return download.Confirmed; });
        accounts.push_back(json::object{{"account", i + 1},
                                        {"uploads", state.Uploads().size()},
                                        {"mostUploadsOfOneDocument", MostUploadsOfOneDocument(state)},
                                        {"downloads", state.Downloads().size()},
                                        {"confirmed", confirmed}});
    }
    return JsonAnswerTo(request, http::status::ok, accounts);
}

} // namespace boxsim

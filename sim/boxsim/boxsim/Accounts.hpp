#pragma once

#include "boxsim/BoxService.hpp"
#include "boxsim/ControlService.hpp"
#include "boxsim/HttpTypes.hpp"
#include "boxsim/ServeOptions.hpp"

#include <memory>
#include <vector>

namespace boxsim {

// The options of account `number` (from 1) of a Box that serves several practices: the first has the user,
// password and client id as given, each further one "-NUMBER" appended to all three (praxis-2, geheim-2,
// ...).
TServeOptions AccountOptions(const TServeOptions& options, unsigned number);

// One Box port for several accounts, each with its own uploads, downloads and notifications: a request goes
// to the account whose user, password and client id it carries. One that fits none is refused as the first
// account refuses it.
class TAccountRouter : public THandler {
public:
    explicit TAccountRouter(std::vector<TBoxService*> accounts) : FAccounts(std::move(accounts)) {}

    std::optional<TResponse> CheckHead(const TRequestHead& head, bool verifiedPeer) override;
    TResponse Handle(TRequest&& request) override;

private:
    TBoxService& AccountOf(const TRequestHead& head) const;

    std::vector<TBoxService*> FAccounts;
};

// The control port of such a Box: "/accounts/NUMBER/..." is that account's control port, any other path the
// first account's, and
//   GET /accounts   per account: {"account":n,"uploads":n,"mostUploadsOfOneDocument":n,"downloads":n,
//                   "confirmed":n}, for a benchmark that watches a hundred practices at once
class TAccountControlRouter : public THandler {
public:
    explicit TAccountControlRouter(std::vector<TBoxService*> accounts);

    std::optional<TResponse> CheckHead(const TRequestHead& head, bool verifiedPeer) override;
    TResponse Handle(TRequest&& request) override;

private:
    // The account's control service and the target below its prefix; nothing for "/accounts" itself.
    std::optional<std::pair<TControlService*, std::string>> Route(std::string_view target) const;
    TResponse Summary(const TRequest& request) const;

    std::vector<TBoxService*> FAccounts;
    std::vector<std::unique_ptr<TControlService>> FControls;
};

} // namespace boxsim

/*
 * Builds and runs the whole simulator on one io_context. It loads the TLS context and the
 * participant directory, creates one TBoxService per account over the shared participants, and
 * optionally keeps the first account's state in an SQLite file. It then opens the Box (TLS) and
 * control (plain HTTP) acceptors, prints their origins and serves until a signal stops the loop.
 */
#include "boxsim/Serve.hpp"

#include "boxsim/Accounts.hpp"
#include "boxsim/Listeners.hpp"
#include "boxsim/StateFile.hpp"
#include "boxsim/TlsContext.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace boxsim {

namespace ip = asio::ip;

namespace {

simcommon::TParticipantDirectory LoadParticipants(const TServeOptions& options) {
    // An empty file name means no file, and ParticipantCount generated participants are used
    // instead.
    return options.ParticipantsFile.empty()
               ? simcommon::TParticipantDirectory::Generate(options.ParticipantCount)
               : simcommon::TParticipantDirectory::Load(options.ParticipantsFile);
}

ip::tcp::acceptor OpenAcceptor(asio::io_context& io, const std::string& address) {
    return ip::tcp::acceptor{io, ParseEndpoint(address)};
}

std::string Origin(const char* scheme, const ip::tcp::endpoint& endpoint) {
    std::string origin = std::string(scheme) + "://";
    // Appended piece by piece: GCC 12's release build warns falsely about a one-character literal plus a
    // string.
    if (endpoint.address().is_v6()) {
        origin += '[';
        origin += endpoint.address().to_string();
        origin += ']';
    } else {
        origin += endpoint.address().to_string();
    }
    origin += ':';
    origin += std::to_string(endpoint.port());
    return origin;
}

} // namespace

void Serve(const TServeOptions& options, std::ostream& out) {
    // A concurrency hint of one: every handler runs on the thread that calls run below.
    asio::io_context io{1};
    asio::ssl::context tls = MakeServerTlsContext(TPkiFiles{options.PkiFolder});
    // Each account's options, state and service, made once and never moved: the services keep references.
    std::vector<TServeOptions> accountOptions;
    // An Accounts value of 0 still serves one account.
    for (unsigned number = 1; number <= std::max(options.Accounts, 1U); ++number) {
        accountOptions.push_back(AccountOptions(options, number));
    }
    // Sized once and never resized, so the references the services hold into it stay valid.
    std::vector<TBoxState> states(accountOptions.size());
    std::unique_ptr<TStateFile> stateFile;
    if (!options.StateFile.empty()) {
        stateFile = std::make_unique<TStateFile>(options.StateFile);
        // Only the first account is loaded and stored, and loading happens before its service is
        // built on that state.
        stateFile->Load(states.front());
    }
    const simcommon::TParticipantDirectory participants = LoadParticipants(options);
    std::vector<std::unique_ptr<TBoxService>> accounts;
    std::vector<TBoxService*> services;
    for (std::size_t i = 0; i < accountOptions.size(); ++i) {
        accounts.push_back(std::make_unique<TBoxService>(accountOptions[i], participants, states[i]));
        services.push_back(accounts.back().get());
    }
    if (stateFile) {
        accounts.front()->OnChange([&] { stateFile->Store(states.front()); });
    }
    TAccountRouter box{services};
    TAccountControlRouter control{services};
    TFaults faults{options.Faults};
    const TConnectionSettings boxSettings{.MaxBodyBytes = options.MaxBodyBytes,
                                          .RejectExpect = options.RejectExpect,
                                          .IgnoreExpect = options.IgnoreExpect,
                                          .InterimStatuses = options.InterimStatuses,
                                          .Faults = &faults};
    const TConnectionSettings controlSettings{.MaxBodyBytes = options.MaxBodyBytes};

    ip::tcp::acceptor boxAcceptor = OpenAcceptor(io, options.Listen);
    ip::tcp::acceptor controlAcceptor = OpenAcceptor(io, options.Control);
    // Taken from the opened acceptor, so a port 0 in the listen address shows the port that was
    // actually bound.
    const std::string boxOrigin = Origin("https", boxAcceptor.local_endpoint());
    for (const auto& account : accounts) {
        account->SetOrigin(boxOrigin);
    }
    out << "listening on " << boxOrigin << options.BasePath << "\n"
        << "control on " << Origin("http", controlAcceptor.local_endpoint()) << "/" << std::endl;

    asio::signal_set signals{io, SIGINT, SIGTERM};
    // Closing both acceptors cancels their pending accepts, and stopping io makes run return, so
    // Serve unwinds its locals in reverse order.
    signals.async_wait([&](const boost::system::error_code&, int) {
        boxAcceptor.close();
        controlAcceptor.close();
        io.stop();
    });
    asio::co_spawn(io, AcceptTls(boxAcceptor, tls, box, boxSettings), asio::detached);
    asio::co_spawn(io, AcceptPlain(controlAcceptor, control, controlSettings), asio::detached);
    io.run();
}

} // namespace boxsim

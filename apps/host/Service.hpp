#pragma once

#include "HostSession.hpp"
#include "Outbox.hpp"
#include "ServiceWaiter.hpp"
#include "host/core/Clock.hpp"
#include "host/service/SendQueue.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hostapp {

struct TServiceOptions {
    // Where the host database is, as given on the command line (the SQLite lock file lies beside it).
    std::string DatabaseLocation;
    // Time between retrievals; zero takes the provider item's.
    std::chrono::milliseconds Interval{0};
    // How soon a queued item is sent at the latest.
    std::chrono::milliseconds QueueCheck{1000};
    // The outbox folder; empty for none.
    std::string Outbox;
};

// The practice server's communication service: one provider instance for its whole life, which sends queued
// items, follows their delivery and takes in documents at the provider's interval, until it is asked to
// stop. Of several services on one database only one works; the others wait as standbys and take over when
// it ends.
class TService {
public:
    TService(THostSession& session, TServiceOptions options, IServiceWaiter& waiter);
    ~TService();

    // Returns when the waiter says to stop, after the operation under way.
    void Run();

private:
    bool BecomeActive();
    void WorkOnce();
    void TakeOutboxFiles();
    void SendDueItems();
    void SendQueuedItem(const host::TQueuedItem& queued);
    void GiveUp(const host::TQueuedItem& queued, const std::string& reason);
    void RetrieveCycle();
    // Runs one operation, logs its outcome as one line and records it for `status`; the failure's message,
    // or nothing when it succeeded.
    std::optional<std::string> RunOperation(const std::string& name,
                                            const std::function<std::string()>& operation);
    void Log(const std::string& text, int kind);
    std::chrono::milliseconds Interval();

    THostSession& FSession;
    TServiceOptions FOptions;
    IServiceWaiter& FWaiter;
    host::TSendQueue FQueue;
    host::TServiceState FState;
    std::optional<TOutbox> FOutbox;
    std::unique_ptr<host::TServiceLock> FLock;
    host::TDateTime FNextRetrieval;
    int FRetrievalFailures = 0;
};

// How long the service waits before it sends an item again after `attempts` failed tries.
std::chrono::milliseconds SendRetryDelay(int attempts, std::chrono::milliseconds interval);
// How long it waits before the next retrieval after `failures` failed ones in a row (none: the interval).
std::chrono::milliseconds RetrievalDelay(int failures, std::chrono::milliseconds interval);
// The tries after which a queued item is given up and marked failed.
inline constexpr int MaxSendAttempts = 10;

} // namespace hostapp

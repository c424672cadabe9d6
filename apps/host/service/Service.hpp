#pragma once

#include "HostSession.hpp"
#include "LogLine.hpp"
#include "Outbox.hpp"
#include "OutboxWatch.hpp"
#include "ServiceAlerts.hpp"
#include "ServiceWaiter.hpp"
#include "host/core/Clock.hpp"
#include "host/service/QueueNotice.hpp"
#include "host/service/SendQueue.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
//
// It survives what it can survive: a failure of the database (a lost connection, a server restart, a full
// disk, a lock held by another process), of the outbox (missing, read-only, claimed by another service) or of
// one operation is logged, shown by `status` and tried again after growing pauses; only a stop signal ends
// it. Its waits and timers run on the monotonic clock, so that a wall clock set back or forward neither
// stalls nor hurries it.
class TService {
public:
    TService(THostSession& session, TServiceOptions options, IServiceWaiter& waiter);
    ~TService();

    // Returns when the waiter says to stop, after the operation under way.
    void Run();

private:
    bool BecomeActive();
    void RecordActivation();
    void Deactivate();
    // One round of work; true when queued items are still due (the service then goes on without waiting).
    bool WorkOnce();
    // True when the look ended before every file was looked at.
    bool LookAtOutbox();
    bool OutboxLookDue(host::TMonotonicTime now);
    void WatchOutbox();
    // When the service wakes next unless something it watches wakes it earlier.
    host::TMonotonicTime NextWake();
    // When the queue is to be looked at next, or its notice taken.
    host::TMonotonicTime QueueWake(host::TMonotonicTime now) const;
    // Checks that the outbox claim still holds; a lost claim is given up and logged, and why it was lost
    // returned.
    std::string DropLostClaim();
    void ReportOutbox(const std::string& problem, host::TMonotonicTime now);
    // Sends what is due until the next look at the outbox, the next retrieval or the next heartbeat is due,
    // so that a long queue never holds them up; true when items are still due.
    bool SendDueItems();
    // Sets when the queue is looked at next without a notice.
    void PlanQueueLook();
    void TakeQueueNotice();
    // Tells the waiter the descriptors that end a wait: the outbox's watch and the queue's notice.
    void Rewatch();
    void SendQueuedItem(const host::TQueuedItem& queued);
    void GiveUp(const host::TQueuedItem& queued, const std::string& reason);
    void RetrieveCycle();
    // Runs one operation, logs each line it reports and records its outcome for `status`; the failure's
    // message, or nothing when it succeeded.
    std::optional<std::string> RunOperation(const std::string& name,
                                            const std::function<std::vector<TLogLine>()>& operation);
    void Beat();
    // Notices a step of the wall clock (an NTP step, a virtual machine restored): queued items keep the delay
    // they were given, and the heartbeat is written anew at once.
    void NoticeClockStep();
    // Records the participant directory's date and size where readers without the module (the web console)
    // find it, when it changed.
    void RecordDirectory();
    // Tells the alerts whether this round worked as `status` would judge it: an outbox it cannot use, or
    // operations failing in a row.
    void JudgeRound();
    // Logs the fault and waits before the next try; false when the service is to stop meanwhile.
    bool WaitAfterFault(const std::exception& fault);
    void Stop();
    void Log(const std::string& text, int kind);
    // Logs to the journal even when the event log cannot be written.
    void LogToJournal(const std::string& text, int kind) noexcept;
    std::string Holder() const;
    std::chrono::milliseconds Interval();
    std::chrono::milliseconds HeartbeatPeriod();
    // A moment on the monotonic clock as people read it, on the wall clock.
    static host::TDateTime WallTimeOf(host::TMonotonicTime moment);

    THostSession& FSession;
    TServiceOptions FOptions;
    IServiceWaiter& FWaiter;
    host::TSendQueue FQueue;
    host::TServiceState FState;
    std::optional<TOutbox> FOutbox;
    std::unique_ptr<host::TServiceLock> FLock;
    host::TMonotonicTime FNextRetrieval;
    int FRetrievalFailures = 0;
    int FFailuresInRow = 0;
    int FFaultsInRow = 0;
    host::TMonotonicTime FLastBeat;
    bool FBeatNow = false;
    // Both clocks as the last round saw them, to tell a step of the wall clock from time passing.
    host::TDateTime FLastWall;
    host::TMonotonicTime FLastMonotonic;
    std::string FOutboxProblem;
    std::string FDirectory;
    int FOutboxFailures = 0;
    host::TMonotonicTime FOutboxRetryAt;
    TServiceAlerts FAlerts;
    std::unique_ptr<TOutboxWatch> FOutboxWatch;
    host::TMonotonicTime FNextOutboxLook;
    // An item made from an outbox file was finished: its file is to be moved out.
    bool FOutboxItemFinished = false;
    // The watch saw a change the outbox was not looked at for yet.
    bool FOutboxChanged = false;
    // Present while the service is active.
    std::unique_ptr<host::TQueueNotice> FQueueNotice;
    host::TMonotonicTime FNextQueueLook;
    // A notice came, or this service queued items itself, since the queue was last looked at.
    bool FQueueNoticed = false;
};

// How long the service waits before it sends an item again after `attempts` failed tries.
std::chrono::milliseconds SendRetryDelay(int attempts, std::chrono::milliseconds interval);
// How long it waits before the next retrieval after `failures` failed ones in a row (none: the interval).
std::chrono::milliseconds RetrievalDelay(int failures, std::chrono::milliseconds interval);
// How long it waits before it looks at an outbox it could not use, or works again after the database
// failed, the `failures`th time in a row.
std::chrono::milliseconds RecoveryDelay(int failures);
// The tries after which a queued item is given up and marked failed.
inline constexpr int MaxSendAttempts = 10;
// The longest interval the service takes: a longer one would let a failed practice go unnoticed for days.
inline constexpr std::chrono::milliseconds LongestInterval{86400000};

} // namespace hostapp

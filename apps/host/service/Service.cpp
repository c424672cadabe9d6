#include "Service.hpp"

#include "Operations.hpp"
#include "OutboxWatch.hpp"
#include "StatusReport.hpp"
#include "host/core/Exception.hpp"
#include "host/db/LocationRedaction.hpp"
#include "host/platform/Platform.hpp"
#include "host/service/InvoiceContents.hpp"
#include "host/service/QueueNotice.hpp"

#include <algorithm>
#include <iostream>

namespace hostapp {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds DefaultInterval{300000};
constexpr milliseconds LongestRetryDelay{3600000};
constexpr milliseconds FirstSendRetryDelay{30000};
constexpr milliseconds LongestStandbyCheck{5000};
constexpr milliseconds FirstRecoveryDelay{1000};
constexpr milliseconds LongestRecoveryDelay{60000};
// `status` reads the heartbeat: it is written every interval, but not more often than every few seconds (an
// idle service retrieving every few milliseconds writes nothing it need not) and not less often than every
// half minute.
constexpr milliseconds ShortestHeartbeat{5000};
constexpr milliseconds LongestHeartbeat{30000};
// How far the wall clock may drift from the monotonic one between two rounds before it counts as set.
constexpr milliseconds LargestClockDrift{2000};
// Operations failed in a row after which the service is not working, as `status` judges it.
constexpr int FailuresInRowTrouble = 3;
// How often the outbox and the queue are looked at without their watch or notice telling of a change: a watch
// does not see what another machine writes into a folder on a network file system, and a notice sent while
// its connection was being made anew is lost.
constexpr milliseconds SafetyLook{60000};
// How long after a write the queue's notice is taken again when the write was seen before its commit could
// be read: committing takes far less.
constexpr milliseconds NoticeSettling{50};

// One line each in the journal: a message of several lines is joined.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, " | ");
    }
    return text;
}

std::vector<TLogLine> AsLines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : "; ") + text;
    }
    return joined.empty() ? std::vector<TLogLine>{} : std::vector<TLogLine>{{joined}};
}

milliseconds Doubled(milliseconds base, int times, milliseconds limit) {
    for (int i = 0; i < times && base < limit; ++i) {
        base *= 2;
    }
    return std::min(base, limit);
}

// An attachment the Box refused for good: the invoice must be corrected, sending it again changes nothing.
bool HasRefusedAttachment(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        if (item.Attachements.Item(i).SendState == host::cisFailed) {
            return true;
        }
    }
    return false;
}

std::string Seconds(milliseconds duration) {
    return std::to_string(duration.count() / 1000.0).substr(0, 6) + " s";
}

} // namespace

milliseconds SendRetryDelay(int attempts, milliseconds interval) {
    return Doubled(std::min(FirstSendRetryDelay, interval), attempts - 1, LongestRetryDelay);
}

milliseconds RetrievalDelay(int failures, milliseconds interval) {
    return Doubled(interval, failures, std::max(interval, LongestRetryDelay));
}

milliseconds RecoveryDelay(int failures) {
    return Doubled(FirstRecoveryDelay, failures - 1, LongestRecoveryDelay);
}

TService::TService(THostSession& session, TServiceOptions options, IServiceWaiter& waiter)
    : FSession(session), FOptions(std::move(options)), FWaiter(waiter), FQueue(session.Host().GetDatabase()),
      FState(session.Host().GetDatabase()),
      FAlerts(session, [this](const std::string& text, int kind) { Log(text, kind); }) {
    if (!FOptions.Outbox.empty()) {
        FOutbox.emplace(FOptions.Outbox);
        // Made on the first start for convenience; one that goes missing later (a share not mounted) is not
        // made again but reported.
        try {
            host::platform::CreatePrivateDirectories(FOptions.Outbox);
        } catch (const std::exception&) {
            // The first look at the outbox reports it.
        }
    }
}

TService::~TService() = default;

milliseconds TService::Interval() {
    if (FOptions.Interval > milliseconds::zero()) {
        return FOptions.Interval;
    }
    const milliseconds provider{FSession.ProviderItem().RetreiveCheckInterval};
    return provider > milliseconds::zero() ? provider : DefaultInterval;
}

void TService::Log(const std::string& text, int kind) {
    FSession.Host().GetEventLogger()->Log(OneLine(text), kind, false, false);
}

void TService::LogToJournal(const std::string& text, int kind) noexcept {
    try {
        Log(text, kind);
    } catch (const std::exception&) {
        // The event log is in the database that failed; the journal has the line all the same.
    }
}

std::string TService::Holder() const {
    return "medidata-host pid " + std::to_string(host::platform::CurrentProcessId()) + " on " +
           host::platform::HostName() + ", database " +
           host::db::RedactedLocation(FOptions.DatabaseLocation) + ", since " +
           host::FormatLocalDateTime(host::Now());
}

void TService::Run() {
    while (true) {
        bool moreDue = false;
        try {
            if (!FLock && !BecomeActive()) {
                break;
            }
            if (!FLock->StillHeld()) {
                Log("service: the database connection that held the service lock was replaced; this service "
                    "waits as a standby",
                    host::elkWarning);
                Deactivate();
                continue;
            }
            moreDue = WorkOnce();
            Beat();
            FFaultsInRow = 0;
            JudgeRound();
        } catch (const std::exception& fault) {
            if (!WaitAfterFault(fault)) {
                break;
            }
            continue;
        }
        if (moreDue) {
            if (FWaiter.StopRequested()) {
                break;
            }
            continue;
        }
        if (!FWaiter.WaitUntil(NextWake())) {
            break;
        }
    }
    Stop();
}

bool TService::BecomeActive() {
    const milliseconds check = std::min(Interval(), LongestStandbyCheck);
    bool announced = false;
    while (
        !(FLock = host::TServiceLock::TryAcquire(FSession.Host().GetDatabase(), FOptions.DatabaseLocation))) {
        if (!announced) {
            Log("service: another service is active on this database; this one waits as a standby",
                host::elkInformation);
            announced = true;
        }
        if (!FWaiter.WaitUntil(host::MonotonicNow() + check)) {
            return false;
        }
    }
    try {
        RecordActivation();
    } catch (...) {
        // Active only once it said so: the next try takes the lock again.
        FLock.reset();
        throw;
    }
    return true;
}

void TService::RecordActivation() {
    FQueueNotice = host::TQueueNotice::For(FOptions.DatabaseLocation, FSession.Host().GetDatabase());
    Rewatch();
    const host::TDateTime now = host::Now();
    const host::TMonotonicTime monotonic = host::MonotonicNow();
    FNextRetrieval = monotonic;
    FNextQueueLook = monotonic;
    FRetrievalFailures = 0;
    FOutboxRetryAt = monotonic;
    FNextOutboxLook = monotonic;
    // No retry delay is longer: a next try further ahead was set by a clock that has since been set back.
    FQueue.BringForward(now + LongestRetryDelay);
    FState.Set({{"active_since", host::FormatLocalDateTime(now)},
                {"heartbeat", host::FormatLocalDateTime(now)},
                {"pid", std::to_string(host::platform::CurrentProcessId())},
                {"interval_ms", std::to_string(Interval().count())},
                {"queue_check_ms", std::to_string(FOptions.QueueCheck.count())},
                {"outbox", FOutbox ? FOutbox->Folder().string() : std::string()},
                {"outbox_problem", ""},
                {"sending", ""},
                {"stopped_at", ""}});
    FLastBeat = monotonic;
    FLastWall = now;
    FLastMonotonic = monotonic;
    FOutboxProblem.clear();
    Log("service: active, retrieving every " + Seconds(Interval()) +
            (FOutbox ? ", outbox " + FOutbox->Folder().string() : std::string()),
        host::elkInformation);
    FAlerts.Activate();
}

// No longer the active service: what only the active one may hold goes, the outbox first.
void TService::Deactivate() {
    if (FOutbox) {
        FOutbox->Release();
    }
    FOutboxWatch.reset();
    FQueueNotice.reset();
    Rewatch();
    FLock.reset();
}

bool TService::WorkOnce() {
    NoticeClockStep();
    TakeQueueNotice();
    const bool moreFiles = FOutbox && LookAtOutbox();
    const bool moreDue = SendDueItems() || moreFiles;
    if (host::MonotonicNow() >= FNextRetrieval && !FWaiter.StopRequested()) {
        RetrieveCycle();
        FAlerts.AfterRetrieval();
    }
    FAlerts.Deliver();
    return moreDue;
}

void TService::NoticeClockStep() {
    const host::TDateTime wall = host::Now();
    const host::TMonotonicTime monotonic = host::MonotonicNow();
    const auto step = (wall - FLastWall) - (monotonic - FLastMonotonic);
    FLastWall = wall;
    FLastMonotonic = monotonic;
    if (std::chrono::abs(step) < LargestClockDrift) {
        return;
    }
    if (step < step.zero()) {
        FQueue.MoveNextAttempts(step);
    }
    FNextQueueLook = monotonic;
    Log("service: the wall clock was set " + std::string(step < step.zero() ? "back" : "forward") + " by " +
            Seconds(std::chrono::duration_cast<milliseconds>(std::chrono::abs(step))) +
            "; the service's waits are not changed by it",
        host::elkWarning);
    FBeatNow = true;
}

std::string TService::DropLostClaim() {
    const auto lost = FOutbox->WhyClaimLost();
    if (!lost) {
        return {};
    }
    FOutbox->Release();
    FOutboxWatch.reset();
    Rewatch();
    Log("outbox: claim lost: " + *lost +
            "; nothing more is taken from it until this service has claimed it again",
        host::elkError);
    return *lost;
}

// The outbox is looked at when its watch saw a change, when a file seen before is due again, when an item of
// its files was finished, after a pause while it has a problem, and at the safety look (what a watch misses
// on a network file system); without a watch, at every round. What the watch saw is taken at once, also while
// the outbox waits after a problem, so that the wait is not woken again and again by it.
bool TService::OutboxLookDue(host::TMonotonicTime now) {
    if (FOutboxWatch && FOutboxWatch->TakeChanges()) {
        FOutboxChanged = true;
    }
    if (now < FOutboxRetryAt) {
        return false;
    }
    return !FOutboxWatch || !FOutboxProblem.empty() || FOutboxChanged || FOutboxItemFinished ||
           now >= FNextOutboxLook;
}

bool TService::LookAtOutbox() {
    const host::TMonotonicTime now = host::MonotonicNow();
    if (!OutboxLookDue(now)) {
        return false;
    }
    FOutboxChanged = false;
    FOutboxItemFinished = false;
    FNextOutboxLook = now + SafetyLook;
    std::string problem;
    std::string lost;
    bool more = false;
    try {
        lost = DropLostClaim();
        if (!FOutbox->IsClaimed()) {
            FOutbox->Claim(Holder());
            WatchOutbox();
        }
        const TOutboxScan scan = FOutbox->Scan(FSession, TOutboxTime::Now());
        // What the scan queued is this connection's own: no notice tells of it.
        FQueueNoticed = true;
        for (const TLogLine& line : scan.Lines) {
            Log("outbox: " + line.Text, line.Kind);
        }
        problem = scan.Problem;
        more = scan.More;
        FNextOutboxLook = std::min(FNextOutboxLook, scan.NextLook.value_or(FNextOutboxLook));
    } catch (const host::db::EDatabaseUnavailable&) {
        // What the watch told of is still to be taken once the database answers again.
        FOutboxChanged = true;
        throw;
    } catch (const EOutboxClaimLost& error) {
        FOutbox->Release();
        problem = std::string("outbox claim lost: ") + error.what();
    } catch (const std::exception& error) {
        problem =
            lost.empty() ? std::string(error.what()) : "outbox claim lost (" + lost + "): " + error.what();
    }
    ReportOutbox(problem, now);
    return more;
}

// A watch on the folder as claimed now (one that was replaced needs a new one); where the kernel gives none,
// the service looks at every round instead, and says so once.
void TService::WatchOutbox() {
    FOutboxWatch.reset();
    try {
        FOutboxWatch = std::make_unique<TOutboxWatch>(FOutbox->Folder());
        Rewatch();
    } catch (const std::exception& error) {
        Rewatch();
        Log(std::string("outbox: ") + error.what() + "; it is looked at every " +
                Seconds(FOptions.QueueCheck) + " instead",
            host::elkWarning);
    }
}

// A problem is logged once when it begins and once when it ends, not at every look; meanwhile the outbox is
// looked at after growing pauses.
void TService::ReportOutbox(const std::string& problem, host::TMonotonicTime now) {
    if (problem.empty()) {
        if (!FOutboxProblem.empty()) {
            FState.Set("outbox_problem", "");
            Log("outbox: usable again", host::elkInformation);
        }
        FOutboxProblem.clear();
        FOutboxFailures = 0;
        FOutboxRetryAt = now;
        return;
    }
    const milliseconds delay = RecoveryDelay(++FOutboxFailures);
    FOutboxRetryAt = now + delay;
    if (problem != FOutboxProblem) {
        FState.Set("outbox_problem", problem);
        Log("outbox: " + problem + "; looked at again after growing pauses", host::elkError);
    }
    FOutboxProblem = problem;
}

bool TService::SendDueItems() {
    const host::TMonotonicTime now = host::MonotonicNow();
    if (!FQueueNoticed && now < FNextQueueLook) {
        return false;
    }
    FQueueNoticed = false;
    const host::TMonotonicTime roundEnd =
        std::min({now + FOptions.QueueCheck, FNextRetrieval, FLastBeat + HeartbeatPeriod()});
    bool sentOne = false;
    for (const host::TQueuedItem& queued : FQueue.Due(host::Now())) {
        if (FWaiter.StopRequested()) {
            FNextQueueLook = now;
            return false;
        }
        // Each round sends one item at least, so that neither the queue nor what is due besides starves.
        if (sentOne && host::MonotonicNow() >= roundEnd) {
            FNextQueueLook = now;
            return true;
        }
        SendQueuedItem(queued);
        sentOne = true;
    }
    PlanQueueLook();
    return false;
}

// Without a notice the queue is looked at in every round. With one, a new entry of another process is told
// by it, and what the queue holds already is due at its earliest next attempt; the safety look covers a
// notice lost with a connection.
void TService::PlanQueueLook() {
    const host::TMonotonicTime now = host::MonotonicNow();
    if (!FQueueNotice) {
        FNextQueueLook = now;
        return;
    }
    FNextQueueLook = now + SafetyLook;
    if (const std::optional<host::TDateTime> due = FQueue.NextDue()) {
        const auto wait = std::chrono::duration_cast<milliseconds>(*due - host::Now());
        FNextQueueLook = std::min(FNextQueueLook, now + std::max(wait, milliseconds::zero()));
    }
}

void TService::TakeQueueNotice() {
    // A connection of the notice made anew has a descriptor of its own, and one given up has none: the wait
    // watches what there is now, also when the notice could not be taken (the database is away).
    try {
        if (FQueueNotice && FQueueNotice->TakeNotice()) {
            FQueueNoticed = true;
        }
    } catch (...) {
        Rewatch();
        throw;
    }
    Rewatch();
}

void TService::Rewatch() {
    std::vector<int> descriptors;
    if (FOutboxWatch) {
        descriptors.push_back(FOutboxWatch->Descriptor());
    }
    if (FQueueNotice && FQueueNotice->Descriptor() >= 0) {
        descriptors.push_back(FQueueNotice->Descriptor());
    }
    FWaiter.Watch(std::move(descriptors));
}

void TService::SendQueuedItem(const host::TQueuedItem& queued) {
    // Whatever becomes of an item made from an outbox file, the next look at the outbox moves the file on.
    FOutboxItemFinished = FOutboxItemFinished || !queued.SourceFile.empty();
    host::TItemStore store(FSession.Host().GetDatabase());
    const std::string item = "item " + std::to_string(queued.ItemId);
    if (store.DirectionOf(queued.ItemId) != host::TItemDirection::Outgoing) {
        Log("send: " + item + " is no stored outgoing item any more; taken off the queue", host::elkWarning);
        FQueue.Finish(queued.ItemId, "Item " + std::to_string(queued.ItemId) + " is no longer stored.");
        return;
    }
    const host::TStoredItem stored = store.Load(queued.ItemId);
    // Sent before the service could take it off the queue (it was stopped or died in between).
    if (stored.Item->SendState == host::cisDone) {
        FQueue.Finish(queued.ItemId, host::SentOutcome);
        return;
    }
    std::string refusal;
    // While it is under way, `status` tells the upload from one left in doubt.
    FState.Set("sending", std::to_string(queued.ItemId));
    const std::optional<std::string> failure = RunOperation("send", [&]() -> std::vector<TLogLine> {
        if (HasAttachmentInDoubt(*stored.Item)) {
            throw host::Exception(item +
                                  " has an attachment in doubt and is not sent again. Look in the MediData "
                                  "Box whether it arrived, then say so with 'medidata-host items settle " +
                                  std::to_string(queued.ItemId) + " --arrived' or '--not-arrived'.");
        }
        try {
            return {{SendStoredItem(FSession, store, queued.ItemId, stored.Item)}};
        } catch (const host::Exception& error) {
            if (!HasRefusedAttachment(*stored.Item)) {
                throw;
            }
            refusal = error.Message();
            return {{item + " was refused by the MediData Box and is not tried again: " + refusal,
                     host::elkWarning}};
        }
    });
    if (!refusal.empty()) {
        stored.Item->SendState = host::cisFailed;
        store.Update(queued.ItemId, *stored.Item);
        GiveUp(queued, "The MediData Box refused it: " + refusal);
        return;
    }
    if (!failure) {
        FQueue.Finish(queued.ItemId, host::SentOutcome);
        return;
    }
    const std::string& reason = *failure;
    if (HasAttachmentInDoubt(*stored.Item)) {
        GiveUp(queued, reason);
    } else if (queued.Attempts + 1 >= MaxSendAttempts) {
        stored.Item->SendState = host::cisFailed;
        store.Update(queued.ItemId, *stored.Item);
        GiveUp(queued, "Given up after " + std::to_string(MaxSendAttempts) + " tries. " + reason);
    } else {
        const host::TDateTime next = host::Now() + SendRetryDelay(queued.Attempts + 1, Interval());
        FQueue.Postpone(queued.ItemId, next, reason);
        Log("send: " + item + " is tried again at " + host::FormatLocalDateTime(next) + " (try " +
                std::to_string(queued.Attempts + 2) + " of " + std::to_string(MaxSendAttempts) + ")",
            host::elkInformation);
    }
}

// Taken off the queue: it needs a person now, and `status` says so; its outbox file goes to failed/.
void TService::GiveUp(const host::TQueuedItem& queued, const std::string& reason) {
    const std::string outcome = "Item " + std::to_string(queued.ItemId) + " was not sent. " + reason;
    FSession.Host().GetDatabase()->InTransaction([&] {
        FQueue.Finish(queued.ItemId, outcome);
        Log("send: " + outcome +
                " The service does not send it again; 'medidata-host status' says what to do.",
            host::elkWarning);
    });
    FAlerts.ItemGivenUp(queued.ItemId, std::to_string(host::ToStoredTime(queued.QueuedAt)));
}

void TService::RetrieveCycle() {
    host::TItemStore store(FSession.Host().GetDatabase());
    const bool polled = !RunOperation("poll", [&] { return AsLines(PollItems(FSession, store, {})); });
    bool empty = false;
    const bool retrieved = !RunOperation("retrieve", [&] {
        const std::vector<std::string> lines = RetrieveDocuments(FSession, store);
        empty = lines.empty();
        return AsLines(lines);
    });
    // Nothing new is no event worth a row in the database every few minutes; the journal still shows that the
    // service looked.
    if (retrieved && empty) {
        FSession.ConsoleLogger().Log("retrieve: no new documents", host::elkInformation, false, false);
    }
    const bool ok = polled && retrieved;
    const bool outcomeChanged = (FRetrievalFailures == 0) != ok;
    FRetrievalFailures = ok ? 0 : FRetrievalFailures + 1;
    const host::TMonotonicTime now = host::MonotonicNow();
    FNextRetrieval = now + RetrievalDelay(FRetrievalFailures, Interval());
    // A retrieval like the last one changes nothing `status` says but the times: they are written with the
    // heartbeat. The first of a run and one that took in documents are written at once: a person who sees
    // new responses looks for when they came. The directory's summary changes once a day: it is read after
    // the first retrieval and then with the heartbeat, not at every retrieval.
    const bool beat =
        outcomeChanged || FBeatNow || !empty || FDirectory.empty() || now - FLastBeat >= HeartbeatPeriod();
    if (beat || FDirectory.empty()) {
        RecordDirectory();
    }
    if (beat) {
        FState.Set({{"last_retrieval", host::FormatLocalDateTime(host::Now())},
                    {"last_retrieval_outcome", ok ? "ok" : "failed"},
                    {"next_retrieval", host::FormatLocalDateTime(WallTimeOf(FNextRetrieval))},
                    {"heartbeat", host::FormatLocalDateTime(host::Now())}});
        FLastBeat = now;
        FBeatNow = false;
    }
}

void TService::RecordDirectory() {
    const std::string directory = DirectorySummary(FSession);
    if (directory != FDirectory) {
        FState.Set("directory", directory);
        FDirectory = directory;
    }
}

std::optional<std::string> TService::RunOperation(const std::string& name,
                                                  const std::function<std::vector<TLogLine>()>& operation) {
    std::vector<TLogLine> lines;
    bool ok = true;
    try {
        lines = operation();
    } catch (const host::db::EDatabaseUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        lines = {{error.what(), host::elkError}};
        ok = false;
    }
    // An operation that found nothing to do (no item to follow) is not worth a line.
    if (lines.empty()) {
        return std::nullopt;
    }
    FFailuresInRow = ok ? 0 : FFailuresInRow + 1;
    // The lines and the state in one commit: a reader never sees one without the other.
    FSession.Host().GetDatabase()->InTransaction([&] {
        for (const TLogLine& line : lines) {
            Log(name + ": " + line.Text, line.Kind);
        }
        FState.Set({{"last_operation", name},
                    {"last_outcome", ok ? "ok" : "failed"},
                    {"last_message", OneLine(lines.back().Text)},
                    {"last_time", host::FormatLocalDateTime(host::Now())},
                    {"failures_in_row", std::to_string(FFailuresInRow)},
                    {"sending", ""}});
    });
    return ok ? std::nullopt : std::optional<std::string>(lines.back().Text);
}

milliseconds TService::HeartbeatPeriod() {
    return std::clamp(Interval(), ShortestHeartbeat, LongestHeartbeat);
}

// Tells `status` that the service is alive, as often as it needs to know.
void TService::Beat() {
    const host::TMonotonicTime now = host::MonotonicNow();
    if (FBeatNow || now - FLastBeat >= HeartbeatPeriod()) {
        FState.Set("heartbeat", host::FormatLocalDateTime(host::Now()));
        FLastBeat = now;
        FBeatNow = false;
    }
}

host::TMonotonicTime TService::NextWake() {
    const host::TMonotonicTime now = host::MonotonicNow();
    const host::TMonotonicTime wake =
        std::min({FNextRetrieval, QueueWake(now), FLastBeat + HeartbeatPeriod()});
    if (!FOutbox) {
        return wake;
    }
    if (!FOutboxProblem.empty()) {
        return std::min(wake, FOutboxRetryAt);
    }
    if (FOutboxWatch && (FOutboxItemFinished || FOutboxChanged || FOutboxWatch->HasPending())) {
        return now;
    }
    return std::min(wake, FOutboxWatch ? FNextOutboxLook : now + FOptions.QueueCheck);
}

// A notice with a descriptor wakes the service itself; one without is taken at every queue check, and one
// that may still come without its descriptor is taken again a moment later.
host::TMonotonicTime TService::QueueWake(host::TMonotonicTime now) const {
    if (!FQueueNotice) {
        return now + FOptions.QueueCheck;
    }
    if (FQueueNotice->Unsettled()) {
        return std::min(FNextQueueLook, now + std::min(FOptions.QueueCheck, NoticeSettling));
    }
    if (FQueueNotice->Descriptor() < 0) {
        return std::min(FNextQueueLook, now + FOptions.QueueCheck);
    }
    return FNextQueueLook;
}

host::TDateTime TService::WallTimeOf(host::TMonotonicTime moment) {
    return host::Now() + (moment - host::MonotonicNow());
}

void TService::JudgeRound() {
    if (!FOutboxProblem.empty()) {
        FAlerts.CannotWork("its outbox cannot be used");
    } else if (FFailuresInRow >= FailuresInRowTrouble) {
        FAlerts.CannotWork("its operations fail (is the MediData Box reachable?)");
    } else {
        FAlerts.Working();
    }
}

bool TService::WaitAfterFault(const std::exception& fault) {
    const milliseconds delay = RecoveryDelay(++FFaultsInRow);
    FAlerts.CannotWork(dynamic_cast<const host::db::EDatabaseUnavailable*>(&fault) != nullptr
                           ? "its database cannot be used"
                           : "it fails at every round");
    LogToJournal("service: " + std::string(fault.what()) + "; tried again in " + Seconds(delay),
                 host::elkError);
    // Only a stop ends the wait for recovery early: nothing the service watches can mend the fault, and the
    // queue notice's connection, hung up with the database, would be readable at once, again and again.
    FWaiter.Watch({});
    const bool goOn = FWaiter.WaitUntil(host::MonotonicNow() + delay);
    Rewatch();
    return goOn;
}

void TService::Stop() {
    try {
        if (FLock) {
            FState.Set("stopped_at", host::FormatLocalDateTime(host::Now()));
        }
    } catch (const std::exception&) {
        // The database is gone; `status` sees no service holding the lock all the same.
    }
    FAlerts.Finish();
    Deactivate();
    LogToJournal("service: stopped", host::elkInformation);
}

} // namespace hostapp

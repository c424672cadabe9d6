/*
 * Runs the communication service's loop. It waits as a standby until it wins the database's
 * service lock, then repeatedly takes new outbox files, sends the queued items that are due and,
 * when the retrieval time has come, polls and retrieves, sleeping on the waiter between rounds.
 * Every operation goes through RunOperation, which turns an exception into a failure message and
 * writes the log line and the shared service state in one transaction. A failed send is postponed
 * with a doubling delay up to MaxSendAttempts, and failed retrievals push the next retrieval out
 * the same way.
 */
#include "Service.hpp"

#include "Operations.hpp"
#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"

#include <algorithm>

namespace hostapp {

namespace {

using std::chrono::milliseconds;

// Used only when neither the options nor the provider item give a positive interval; it amounts to
// 300 s.
constexpr milliseconds DefaultInterval{300000};
// Cap for both backoffs; for retrieval the cap is raised to the interval when the interval is
// longer.
constexpr milliseconds LongestRetryDelay{3600000};
constexpr milliseconds FirstSendRetryDelay{30000};
// A standby looks for the lock at least every 5 s, and sooner when the interval is shorter.
constexpr milliseconds LongestStandbyCheck{5000};

// One line each in the journal: a message of several lines is joined.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    // Searching again from the replaced position works because " | " holds no newline, so "a\r\nb"
    // becomes "a  | b".
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, " | ");
    }
    return text;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "; ") + line;
    }
    return text;
}

// Doubling stops once base reaches the limit, which also keeps large counts from overflowing. A
// count of zero or below returns base unchanged, clamped to the limit.
milliseconds Doubled(milliseconds base, int times, milliseconds limit) {
    for (int i = 0; i < times && base < limit; ++i) {
        base *= 2;
    }
    return std::min(base, limit);
}

} // namespace

milliseconds SendRetryDelay(int attempts, milliseconds interval) {
    // attempts counts the failed tries so far. With a 300 s interval the delays run 30 s, 60 s,
    // 120 s and so on up to one hour. An interval under 30 s starts the series at the interval
    // instead.
    return Doubled(std::min(FirstSendRetryDelay, interval), attempts - 1, LongestRetryDelay);
}

milliseconds RetrievalDelay(int failures, milliseconds interval) {
    // No failure gives the interval itself. With 300 s, two failures give 1200 s and four reach
    // the 3600 s cap. An interval above an hour is never shortened.
    return Doubled(interval, failures, std::max(interval, LongestRetryDelay));
}

TService::TService(THostSession& session, TServiceOptions options, IServiceWaiter& waiter)
    : FSession(session), FOptions(std::move(options)), FWaiter(waiter), FQueue(session.Host().GetDatabase()),
      FState(session.Host().GetDatabase()) {
    // Without a folder FOutbox stays empty, and WorkOnce skips the outbox.
    if (!FOptions.Outbox.empty()) {
        FOutbox.emplace(FOptions.Outbox);
    }
}

TService::~TService() = default;

std::chrono::milliseconds TService::Interval() {
    if (FOptions.Interval > milliseconds::zero()) {
        return FOptions.Interval;
    }
    // The provider's value is taken as milliseconds; zero or a negative value falls back to the
    // default.
    const milliseconds provider{FSession.ProviderItem().RetreiveCheckInterval};
    return provider > milliseconds::zero() ? provider : DefaultInterval;
}

void TService::Log(const std::string& text, int kind) {
    FSession.Host().GetEventLogger()->Log(OneLine(text), kind, false, false);
}

void TService::Run() {
    while (true) {
        // Without the lock, BecomeActive blocks as a standby until it wins the lock; false means a
        // stop was asked for in the meantime.
        if (!FLock && !BecomeActive()) {
            break;
        }
        // A lock whose connection was replaced no longer keeps another service out. This one
        // therefore drops the lock and goes back to the standby wait before doing any more work.
        if (!FLock->StillHeld()) {
            Log("service: the database connection that held the service lock was replaced; this service "
                "waits "
                "as a standby",
                host::elkWarning);
            FLock.reset();
            continue;
        }
        WorkOnce();
        const host::TDateTime now = host::Now();
        // Wakes at the next retrieval or after QueueCheck, whichever comes first, so a queued item
        // waits at most QueueCheck. False from the waiter ends the loop.
        if (!FWaiter.WaitUntil(std::min(FNextRetrieval, now + FOptions.QueueCheck))) {
            break;
        }
    }
    // Reached only on a stop request. The time is recorded for `status`, which shows it when no
    // service runs.
    FState.Set("stopped_at", host::FormatLocalDateTime(host::Now()));
    Log("service: stopped", host::elkInformation);
}

bool TService::BecomeActive() {
    const milliseconds check = std::min(Interval(), LongestStandbyCheck);
    bool announced = false;
    // The lock is tried again until it is won, and the standby note is logged once rather than at
    // every try.
    while (
        !(FLock = host::TServiceLock::TryAcquire(FSession.Host().GetDatabase(), FOptions.DatabaseLocation))) {
        if (!announced) {
            Log("service: another service is active on this database; this one waits as a standby",
                host::elkInformation);
            announced = true;
        }
        if (!FWaiter.WaitUntil(host::Now() + check)) {
            return false;
        }
    }
    const host::TDateTime now = host::Now();
    // Retrieval is due at once after taking over, and the failure count starts fresh, so a former
    // standby does not inherit a backoff.
    FNextRetrieval = now;
    FRetrievalFailures = 0;
    // stopped_at is cleared so that `status` does not show an earlier stop for a running service.
    FState.Set({{"active_since", host::FormatLocalDateTime(now)},
                {"pid", std::to_string(host::platform::CurrentProcessId())},
                {"interval_ms", std::to_string(Interval().count())},
                {"stopped_at", ""}});
    // The interval is shown in seconds, cut to six characters: 300000 ms gives "300.000000", then
    // "300.00".
    Log("service: active, retrieving every " + std::to_string(Interval().count() / 1000.0).substr(0, 6) +
            " s" + (FOutbox ? ", outbox " + FOutbox->Folder().string() : std::string()),
        host::elkInformation);
    return true;
}

// Each round first queues outbox files, then sends the due items, then retrieves if its time has
// come. A stop request skips the retrieval.
void TService::WorkOnce() {
    if (FOutbox) {
        TakeOutboxFiles();
    }
    SendDueItems();
    if (host::Now() >= FNextRetrieval && !FWaiter.StopRequested()) {
        RetrieveCycle();
    }
}

void TService::TakeOutboxFiles() {
    std::vector<std::string> taken;
    // The names of the files taken are the outcome, so a round with no new file returns empty text
    // and logs nothing.
    RunOperation("outbox", [&] {
        taken = FOutbox->QueueNewFiles(FSession, host::Now());
        return Joined(taken);
    });
}

void TService::SendDueItems() {
    for (const host::TQueuedItem& queued : FQueue.Due(host::Now())) {
        // Checked before each item, so a stop waits for at most the send under way.
        if (FWaiter.StopRequested()) {
            return;
        }
        SendQueuedItem(queued);
    }
}

void TService::SendQueuedItem(const host::TQueuedItem& queued) {
    host::TItemStore store(FSession.Host().GetDatabase());
    const std::string item = "item " + std::to_string(queued.ItemId);
    // An id that is no longer an outgoing item in the store only leaves the queue; its outbox file
    // is not moved.
    if (store.DirectionOf(queued.ItemId) != host::TItemDirection::Outgoing) {
        Log("send: " + item + " is no stored outgoing item any more; taken off the queue", host::elkWarning);
        FQueue.Remove(queued.ItemId);
        return;
    }
    const host::TStoredItem stored = store.Load(queued.ItemId);
    // Sent before the service could take it off the queue (it was stopped or died in between).
    if (stored.Item->SendState == host::cisDone) {
        if (FOutbox) {
            FOutbox->MoveToSent(queued.SourceFile);
        }
        FQueue.Remove(queued.ItemId);
        return;
    }
    const std::optional<std::string> failure = RunOperation("send", [&] {
        // Thrown inside the operation so the refusal is logged and recorded like any other
        // failure, and is then handled as in doubt below.
        if (HasAttachmentInDoubt(*stored.Item)) {
            throw host::Exception(item +
                                  " has an attachment in doubt and is not sent again. Look in the MediData "
                                  "Box whether it arrived, then say so with 'medidata-host items settle " +
                                  std::to_string(queued.ItemId) + " --arrived' or '--not-arrived'.");
        }
        return SendStoredItem(FSession, store, queued.ItemId, stored.Item);
    });
    if (!failure) {
        if (FOutbox) {
            FOutbox->MoveToSent(queued.SourceFile);
        }
        FQueue.Remove(queued.ItemId);
        return;
    }
    const std::string& reason = *failure;
    // Checked again on the same item object that was handed to the send, so a doubt recorded on it
    // by then also stops retries. An item in doubt is never tried again by the service.
    if (HasAttachmentInDoubt(*stored.Item)) {
        GiveUp(queued, reason);
    } else if (queued.Attempts + 1 >= MaxSendAttempts) {
        stored.Item->SendState = host::cisFailed;
        store.Update(queued.ItemId, *stored.Item);
        GiveUp(queued, "Given up after " + std::to_string(MaxSendAttempts) + " tries. " + reason);
    } else {
        // After a first failure (Attempts 0), the default interval gives a delay of
        // SendRetryDelay(1, ...) = 30 s, and the log says try 2 of 10.
        const host::TDateTime next = host::Now() + SendRetryDelay(queued.Attempts + 1, Interval());
        FQueue.Postpone(queued.ItemId, next, reason);
        Log("send: " + item + " is tried again at " + host::FormatLocalDateTime(next) + " (try " +
                std::to_string(queued.Attempts + 2) + " of " + std::to_string(MaxSendAttempts) + ")",
            host::elkInformation);
    }
}

// Taken off the queue: it needs a person now, and `status` says so.
void TService::GiveUp(const host::TQueuedItem& queued, const std::string& reason) {
    // The reason goes along with the source file into failed/. The item's own SendState is not
    // changed here.
    if (FOutbox) {
        FOutbox->MoveToFailed(queued.SourceFile,
                              "Item " + std::to_string(queued.ItemId) + " was not sent. " + reason);
    }
    FQueue.Remove(queued.ItemId);
}

void TService::RetrieveCycle() {
    host::TItemStore store(FSession.Host().GetDatabase());
    // Retrieval runs even when polling fails, and each failure is logged on its own.
    const bool polled = !RunOperation("poll", [&] { return Joined(PollItems(FSession, store, {})); });
    const bool retrieved =
        !RunOperation("retrieve", [&] { return Joined(RetrieveDocuments(FSession, store)); });
    const bool ok = polled && retrieved;
    // A failure of either operation grows the count that RetrievalDelay doubles on; one full
    // success resets it.
    FRetrievalFailures = ok ? 0 : FRetrievalFailures + 1;
    const host::TDateTime now = host::Now();
    FNextRetrieval = now + RetrievalDelay(FRetrievalFailures, Interval());
    FState.Set({{"last_retrieval", host::FormatLocalDateTime(now)},
                {"last_retrieval_outcome", ok ? "ok" : "failed"},
                {"next_retrieval", host::FormatLocalDateTime(FNextRetrieval)}});
}

std::optional<std::string> TService::RunOperation(const std::string& name,
                                                  const std::function<std::string()>& operation) {
    std::string outcome;
    bool ok = true;
    try {
        outcome = operation();
    } catch (const std::exception& error) {
        // Only std::exception is caught. Its message becomes the outcome and marks the operation
        // failed.
        outcome = error.what();
        ok = false;
    }
    // An operation that found nothing to do (no outbox file, no item to follow) is not worth a line.
    if (outcome.empty()) {
        return std::nullopt;
    }
    // The line and the state in one commit: a reader never sees one without the other, and an idle cycle
    // syncs the database once less.
    FSession.Host().GetDatabase()->InTransaction([&] {
        Log(name + ": " + outcome, ok ? host::elkInformation : host::elkError);
        FState.Set({{"last_operation", name},
                    {"last_outcome", ok ? "ok" : "failed"},
                    {"last_message", outcome},
                    {"last_time", host::FormatLocalDateTime(host::Now())}});
    });
    // A success returns nothing even when it has a message; only a failure hands its message back
    // to the caller.
    return ok ? std::nullopt : std::optional<std::string>(outcome);
}

} // namespace hostapp

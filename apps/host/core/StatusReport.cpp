#include "StatusReport.hpp"

#include "CertificateExpiry.hpp"
#include "ClientCertificate.hpp"
#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "OutboxNames.hpp"
#include "host/core/Clock.hpp"
#include "host/core/Numbers.hpp"
#include "host/core/PrintableText.hpp"
#include "host/datastore/DataStore.hpp"
#include "host/db/LocationRedaction.hpp"
#include "host/items/ItemStore.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/service/InvoiceContents.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"
#include "host/settings/GlobalSettings.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <set>

namespace hostapp {

namespace {

namespace json = boost::json;
using host::PrintableText;

// How late the heartbeat may be beyond twice the interval before the service counts as hanging: an
// operation under way (a large upload, the directory) does not beat.
constexpr std::chrono::seconds HeartbeatMargin{10};
// Operations failed in a row after which the service is not working, whatever it says about itself.
constexpr int FailuresInRowCritical = 3;
// The stored value of the mode that sends through the MediData Box.
constexpr std::int32_t BoxMode = 1;
// How long before the client certificate runs out the practice is warned: time to order a new one.
constexpr int CertificateWarningDays = 30;
// How much longer than its resting time and two looks a file may lie in the outbox untaken before `status`
// says that it waits: a burst of files is taken a few seconds at a time.
constexpr std::chrono::seconds WaitingFileMargin{60};

// The first attachment that matches, as users name it.
std::string FirstAttachment(const host::TCommItemData& item,
                            const std::function<bool(const host::TAttachement&)>& matches) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        if (matches(item.Attachements.Item(i))) {
            return AttachmentLabel(item, i);
        }
    }
    return "an attachment";
}

// The file name of the first attachment that matches, as the console names it.
std::string FirstFileName(const host::TCommItemData& item,
                          const std::function<bool(const host::TAttachement&)>& matches) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        if (matches(item.Attachements.Item(i))) {
            return item.Attachements.Item(i).FileName();
        }
    }
    return {};
}

bool IsInDoubt(const host::TAttachement& attachment) {
    return attachment.SendState == host::cisInDoubt;
}

bool IsSentWithoutReference(const host::TAttachement& attachment) {
    return attachment.SendState == host::cisDone && attachment.ExternalIdentifier.empty();
}

// The Box can report a failure only of what it can be asked about. Earlier versions marked an attachment sent
// without a reference failed without asking: such an item's delivery is unknown, not failed.
bool FailureReportedByTheBox(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        if (attachment.DeliveryState == host::cisFailed && !attachment.ExternalIdentifier.empty()) {
            return true;
        }
    }
    return false;
}

// What a person must do about an outgoing item that did not go out, whose delivery failed, or whose delivery
// nobody can ask for. Only a delivery the Box reported failed asks for the invoice anew: an attachment in
// doubt or of unknown delivery may be at the Box, and sending it again may bill the insurer twice.
TFinding OutgoingAction(std::int64_t id, const host::TCommItemData& item) {
    const std::string number = std::to_string(id);
    if (ShownSendState(item) == host::cisInDoubt) {
        return {"action in doubt",
                {FirstAttachment(item, IsInDoubt), number, FirstFileName(item, IsInDoubt)},
                {}};
    }
    if (item.SendState == host::cisFailed) {
        return {"action given up", {number}, {}};
    }
    if (item.DeliveryState == host::cisFailed && FailureReportedByTheBox(item)) {
        return {"action delivery failed", {number}, {}};
    }
    return {
        "action delivery unknown",
        {FirstAttachment(item, IsSentWithoutReference), number, FirstFileName(item, IsSentWithoutReference)},
        {}};
}

TActionLine ActionLine(std::int64_t id, TFinding what) {
    std::string text = MonitoringText(what);
    return {id, std::move(what), std::move(text)};
}

std::vector<TActionLine> ItemsNeedingAction(host::TItemStore& store, std::optional<std::int64_t> sending) {
    std::vector<TActionLine> lines;
    for (const std::int64_t id : store.OutgoingIdsNeedingAction()) {
        if (id != sending) {
            lines.push_back(ActionLine(id, OutgoingAction(id, *store.Load(id).Item)));
        }
    }
    for (const std::int64_t id : store.UnhandledIds(host::TItemDirection::Incoming)) {
        const host::TStoredItem stored = store.Load(id);
        const TDocumentFacts facts = ReadDocumentFacts(DocumentText(*stored.Item));
        if (facts.Decision == "rejected" || facts.Decision == "pending") {
            const std::string& sender = stored.Item->SenderAddress;
            lines.push_back(ActionLine(
                id, {"action " + facts.Decision,
                     {stored.Item->Subject, sender, facts.Counterpart.empty() ? sender : facts.Counterpart,
                      ResponseSubject(facts, stored.Item->Subject)},
                     {}}));
        }
    }
    return lines;
}

// When the service was last heard of, and whether that is longer ago than it may be. A heartbeat in the
// future (the clock was set back, and the service has not written one since) is no sign of life: a living
// service writes a new one as soon as it sees the step.
std::optional<TFinding> Silence(const TStatusReport& report) {
    const auto heartbeat = report.State.find("heartbeat");
    const auto interval = report.State.find("interval_ms");
    if (heartbeat == report.State.end() || interval == report.State.end()) {
        return std::nullopt;
    }
    try {
        const auto allowed = 2 * std::chrono::milliseconds(std::stoll(interval->second)) + HeartbeatMargin;
        const auto since = host::Now() - host::ISO8601ToDate(heartbeat->second);
        if (since > -HeartbeatMargin && since <= allowed) {
            return std::nullopt;
        }
        if (since <= -HeartbeatMargin) {
            return TFinding{"silent future", {PrintableText(heartbeat->second)}, {}};
        }
    } catch (const std::exception&) {
        // An unreadable heartbeat is no sign of life either.
    }
    return TFinding{"silent since", {PrintableText(heartbeat->second)}, {}};
}

std::optional<std::int64_t> ItemBeingSent(const TStatusReport& report) {
    const auto sending = report.State.find("sending");
    if (!report.Running || sending == report.State.end()) {
        return std::nullopt;
    }
    return host::TryStrToInt64(sending->second);
}

// The invoice files of the outbox that arrived (were made, moved or touched there) longer ago than the
// service needs to take one, and that it did not take: they wait for a service that cannot work.
std::vector<std::string> WaitingOutboxFiles(const TStatusReport& report, host::TInvoiceContents& contents) {
    const auto outbox = report.State.find("outbox");
    if (!report.Running || outbox == report.State.end() || outbox->second.empty()) {
        return {};
    }
    std::set<std::string> taken;
    for (const host::TInvoiceContent& entry : contents.UnsettledOutboxFiles()) {
        taken.insert(entry.SourceFile);
    }
    const auto check = report.State.find("queue_check_ms");
    const auto queueCheck = std::chrono::milliseconds(
        host::TryStrToInt64(check == report.State.end() ? std::string() : check->second).value_or(1000));
    const auto grace = std::chrono::seconds(2) + 2 * queueCheck + WaitingFileMargin;
    std::vector<std::string> waiting;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(outbox->second, error)) {
        const auto arrived = host::platform::ArrivalTimeOf(entry.path());
        if (IsOutboxInvoiceName(entry.path()) && !taken.contains(entry.path().string()) && arrived &&
            host::Now() - *arrived > grace) {
            waiting.push_back(entry.path().filename().string());
        }
    }
    std::sort(waiting.begin(), waiting.end());
    return waiting;
}

int FailuresInRow(const TStatusReport& report) {
    const auto found = report.State.find("failures_in_row");
    try {
        return found == report.State.end() ? 0 : std::stoi(found->second);
    } catch (const std::exception&) {
        return 0;
    }
}

// What sending needs that the practice has not set: a mode and, for the MediData Box, its address, the
// account and the client certificate. The stored values are read as the host keeps them, without the module.
std::vector<TFinding> ConfigurationGaps(THostSession& session) {
    constexpr const char* Section = "MediPort";
    host::IGlobalSettings& settings = *session.Host().GetGlobalSettings();
    if (!settings.KeyExists(Section, "Mode")) {
        return {{"gap mode", {}, {}}};
    }
    if (settings.ReadInteger(Section, "Mode") != BoxMode) {
        return {};
    }
    std::vector<TFinding> gaps;
    const struct {
        const char* Key;
        const char* Gap;
    } needed[] = {
        {"BaseURL", "gap address"}, {"MediDataUsername", "gap user"}, {"MediDataPassword", "gap password"}};
    for (const auto& setting : needed) {
        if (settings.ReadString(Section, setting.Key).empty()) {
            gaps.push_back({setting.Gap, {}, {}});
        }
    }
    if (!session.Host().GetDataStore()->Exists(ClientCertificateGUID, "")) {
        gaps.push_back({"gap certificate", {}, {}});
    }
    return gaps;
}

std::optional<int> CertificateDaysLeft(const TStatusReport& report) {
    if (!report.CertificateNotAfter) {
        return std::nullopt;
    }
    return DaysLeft(*report.CertificateNotAfter, report.ReadAt);
}

std::string CertificateEndDate(const TStatusReport& report) {
    return host::FormatLocalDateTime(*report.CertificateNotAfter).substr(0, 10);
}

// A certificate that cannot be read is not judged here: sending says why it cannot use it.
std::optional<host::TDateTime> CertificateEnd(THostSession& session) {
    try {
        return StoredCertificateNotAfter(session);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

TStatusReport ReadReport(THostSession& session, const THostOptions& options, bool acknowledge,
                         TModuleLook moduleLook) {
    const auto database = session.Host().GetDatabase();
    TStatusReport report;
    host::TOutboxRefusals refusals(database);
    // One moment of the database: an upload that ends between two reads is never seen both as under way
    // and as in doubt.
    database->InSnapshot([&] {
        report.Running = host::ServiceIsRunning(*database, options.DatabasePath);
        report.State = host::TServiceState(database).All();
        report.Queue = host::TSendQueue(database).All();
        report.Sending = ItemBeingSent(report);
        host::TItemStore store(database);
        report.Actions = ItemsNeedingAction(store, report.Sending);
        host::TInvoiceContents contents(database);
        report.WaitingFiles = WaitingOutboxFiles(report, contents);
        report.Refusals = refusals.Unacknowledged();
        report.Notifications = OpenBoxNotifications(*database, report.State);
        report.ConfigurationGaps = ConfigurationGaps(session);
    });
    if (acknowledge && !report.Refusals.empty()) {
        refusals.AcknowledgeUpTo(report.Refusals.back().Id);
        report.Acknowledged = report.Refusals.size();
        report.Refusals.clear();
    }
    if (acknowledge && !report.Notifications.empty()) {
        AcknowledgeBoxNotifications(database, report.Notifications.back().LogId);
        report.AcknowledgedNotifications = report.Notifications.size();
        report.Notifications.clear();
    }
    report.ReadAt = host::Now();
    if (moduleLook == TModuleLook::Ask) {
        report.Directory = DirectorySummary(session);
        report.CertificateNotAfter = CertificateEnd(session);
    }
    return report;
}

std::string DirectorySummary(THostSession& session) {
    try {
        const auto* summary = session.DataModule().FindPublishedAction("ParticipantDirectorySummary");
        const std::string text = summary ? (*summary)() : std::string();
        if (text.empty()) {
            return "not loaded yet";
        }
        const json::object fields = json::parse(text).as_object();
        return std::to_string(fields.at("participants").to_number<std::int64_t>()) +
               " participants, loaded " + std::string(fields.at("loaded").as_string());
    } catch (const std::exception& error) {
        return std::string("unknown (") + error.what() + ")";
    }
}

TVerdict Judge(const TStatusReport& report) {
    std::vector<TFinding> critical;
    if (!report.Running) {
        critical.push_back({"no service", {}, {}});
    } else {
        if (auto silence = Silence(report)) {
            critical.push_back(std::move(*silence));
        }
        if (const auto problem = report.State.find("outbox_problem");
            problem != report.State.end() && !problem->second.empty()) {
            critical.push_back({"outbox problem", {PrintableText(problem->second)}, {}});
        }
        if (const int failures = FailuresInRow(report); failures >= FailuresInRowCritical) {
            critical.push_back({"failures in row", {std::to_string(failures)}, {}});
        }
    }
    const std::optional<int> certificateDays = CertificateDaysLeft(report);
    if (certificateDays && *certificateDays < 0) {
        critical.push_back({"certificate expired", {CertificateEndDate(report)}, {}});
    }
    if (!critical.empty()) {
        return {Critical, std::move(critical)};
    }
    std::vector<TFinding> warnings;
    if (!report.ConfigurationGaps.empty()) {
        warnings.push_back({"not configured", {}, report.ConfigurationGaps});
    }
    if (certificateDays && *certificateDays <= CertificateWarningDays) {
        warnings.push_back(
            {"certificate expires", {std::to_string(*certificateDays), CertificateEndDate(report)}, {}});
    }
    const auto counted = [&](const char* key, std::size_t count) {
        if (count > 0) {
            warnings.push_back({key, {std::to_string(count)}, {}});
        }
    };
    counted("items need action", report.Actions.size());
    counted("refused files", report.Refusals.size());
    counted("box notifications", report.Notifications.size());
    counted("waiting files", report.WaitingFiles.size());
    if (!warnings.empty()) {
        return {Warning, std::move(warnings)};
    }
    return {Ok, {{"all well", {}, {}}}};
}

std::pair<TSeverity, std::string> Verdict(const TStatusReport& report) {
    const TVerdict verdict = Judge(report);
    return {verdict.Severity, MonitoringText(verdict.Reasons)};
}

TStatusOutcome ReadStatus(const THostOptions& options) {
    TStatusOutcome outcome;
    try {
        THostSession session(options, host::db::TOpenMode::ExistingOnly);
        outcome.Report = ReadReport(session, options, false, TModuleLook::Skip);
    } catch (const std::exception& error) {
        outcome.Summary = "the host database cannot be read: " +
                          host::PrintableText(host::db::RedactedIn(error.what(), options.DatabasePath));
        return outcome;
    }
    std::tie(outcome.Severity, outcome.Summary) = Verdict(*outcome.Report);
    return outcome;
}

} // namespace hostapp

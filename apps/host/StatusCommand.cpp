#include "Commands.hpp"
#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "host/core/Clock.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/SendQueue.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"

#include <boost/json.hpp>
#include <functional>
#include <iostream>
#include <map>

namespace hostapp {

namespace {

namespace json = boost::json;

// Exit statuses as monitoring plugins read them.
constexpr int AllWell = 0;
constexpr int NeedsAction = 1;
constexpr int ServiceDown = 2;

std::string Value(const std::map<std::string, std::string>& state, const std::string& name) {
    const auto found = state.find(name);
    return found == state.end() || found->second.empty() ? std::string("-") : found->second;
}

std::string ItemText(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TBytes& content = item.Attachements.Item(i).GetData().Bytes();
        return std::string(content.begin(), content.end());
    }
    return {};
}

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
std::string OutgoingAction(std::int64_t id, const host::TCommItemData& item) {
    const std::string settle = "'medidata-host items settle " + std::to_string(id);
    if (item.SendState != host::cisDone && HasAttachmentInDoubt(item)) {
        return "in doubt: look in the MediData Box whether " + FirstAttachment(item, IsInDoubt) +
               " arrived (it went out, and no answer said whether the Box took it), then " + settle +
               " --arrived' or " + settle + " --not-arrived' (it is then sent again)";
    }
    if (item.SendState == host::cisFailed) {
        return "not sent (given up): correct it, then 'medidata-host send --item " + std::to_string(id) + "'";
    }
    if (item.DeliveryState == host::cisFailed && FailureReportedByTheBox(item)) {
        return "delivery failed: see the MediData Box's reason, correct the invoice and send it anew";
    }
    return "delivery unknown: the MediData Box took " + FirstAttachment(item, IsSentWithoutReference) +
           " without a reference to ask about it by; do not send it again. Look in the Box what became of "
           "it: " +
           settle + " --arrived --reference REF' lets 'poll' follow it, 'medidata-host items done " +
           std::to_string(id) + "' ends this notice";
}

struct TActionLine {
    std::int64_t Id;
    std::string Text;
};

std::vector<TActionLine> ItemsNeedingAction(host::TItemStore& store) {
    std::vector<TActionLine> lines;
    for (const std::int64_t id : store.OutgoingIdsNeedingAction()) {
        lines.push_back({id, OutgoingAction(id, *store.Load(id).Item)});
    }
    for (const std::int64_t id : store.UnhandledIds(host::TItemDirection::Incoming)) {
        const host::TStoredItem stored = store.Load(id);
        const std::string decision = ResponseDecision(ItemText(*stored.Item));
        if (decision == "rejected" || decision == "pending") {
            lines.push_back(
                {id, decision + ": " + stored.Item->Subject + " from " + stored.Item->SenderAddress});
        }
    }
    return lines;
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

void ShowStatus(const THostOptions& options) {
    THostSession session(options);
    const auto database = session.Host().GetDatabase();
    const bool running = host::ServiceIsRunning(*database, options.DatabasePath);
    const auto state = host::TServiceState(database).All();
    std::cout << "service: " << (running ? "running" : "not running");
    if (running) {
        std::cout << " (pid " << Value(state, "pid") << ", active since " << Value(state, "active_since")
                  << ")";
    } else if (state.contains("stopped_at")) {
        std::cout << " (stopped " << Value(state, "stopped_at") << ")";
    }
    std::cout << "\nlast operation: " << Value(state, "last_operation") << ' ' << Value(state, "last_outcome")
              << " at " << Value(state, "last_time") << ": " << Value(state, "last_message")
              << "\nlast retrieval: " << Value(state, "last_retrieval") << ' '
              << Value(state, "last_retrieval_outcome")
              << "\nnext retrieval: " << Value(state, "next_retrieval") << '\n';

    const auto queued = host::TSendQueue(database).All();
    std::cout << "queue: " << queued.size() << (queued.size() == 1 ? " item" : " items") << '\n';
    for (const host::TQueuedItem& item : queued) {
        std::cout << "  item " << item.ItemId << ": queued " << host::FormatLocalDateTime(item.QueuedAt);
        if (item.Attempts > 0) {
            std::cout << ", " << item.Attempts << " failed tries, next "
                      << host::FormatLocalDateTime(item.NextAttempt) << ": " << item.LastError;
        }
        std::cout << '\n';
    }

    host::TItemStore store(database);
    const std::vector<TActionLine> actions = ItemsNeedingAction(store);
    std::cout << "needs action: " << (actions.empty() ? "nothing" : std::to_string(actions.size()) + " items")
              << '\n';
    for (const TActionLine& action : actions) {
        std::cout << "  item " << action.Id << ": " << action.Text << '\n';
    }
    std::cout << "directory: " << DirectorySummary(session) << std::endl;

    const auto lastRetrieval = state.find("last_retrieval_outcome");
    if (!running || (lastRetrieval != state.end() && lastRetrieval->second == "failed")) {
        throw TExitStatus{ServiceDown};
    }
    throw TExitStatus{actions.empty() ? AllWell : NeedsAction};
}

} // namespace

void AddStatusCommand(CLI::App& app, const THostOptions& options) {
    app.add_subcommand(
           "status", "what the service last did, its queue and what needs action; exit status 0 all well, 1 "
                     "something needs action, 2 no service running or its last retrieval failed")
        ->callback([&options] { ShowStatus(options); });
}

} // namespace hostapp

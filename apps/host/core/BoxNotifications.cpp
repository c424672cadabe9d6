#include "BoxNotifications.hpp"

#include "host/core/Numbers.hpp"
#include "host/log/EventLogger.hpp"
#include "host/service/ServiceState.hpp"

#include <algorithm>

namespace hostapp {

namespace {

// The line the module writes for a notification's "documentReference", between line breaks.
constexpr std::string_view BillLine = "Rechnungs-Nr: ";

std::string LineAfter(const std::string& text, std::string_view start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + start.size();
    return text.substr(from, text.find_first_of("\r\n", from) - from);
}

// A LIKE pattern that finds the text anywhere.
std::string LikeAnywhere(std::string_view text) {
    std::string pattern = "%";
    pattern.append(text).append("%");
    return pattern;
}

std::int64_t Acknowledged(const std::map<std::string, std::string>& state) {
    const auto found = state.find(NotificationsAcknowledgedKey);
    return found == state.end() ? 0 : host::TryStrToInt64(found->second).value_or(0);
}

} // namespace

std::vector<TBoxNotification> OpenBoxNotifications(host::db::TDatabase& database,
                                                   const std::map<std::string, std::string>& state) {
    // A notification is logged with the flag set and the kind its severity gives; only a warning or an error
    // about an invoice asks the practice for something.
    const host::db::TDbRows rows =
        database.Query("SELECT id, logged_at, kind, text FROM host_event_log WHERE id > ? AND flag = 1 AND "
                       "kind IN (?, ?) AND text LIKE ? ORDER BY id",
                       {Acknowledged(state), std::int64_t{host::elkError}, std::int64_t{host::elkWarning},
                        LikeAnywhere(BillLine)});
    std::vector<TBoxNotification> notifications;
    for (const host::db::TDbRow& row : rows) {
        TBoxNotification notification;
        notification.LogId = host::db::AsInt64(row[0]);
        notification.LoggedAt = host::db::AsText(row[1]);
        notification.Kind = static_cast<int>(host::db::AsInt64(row[2]));
        notification.Text = host::db::AsText(row[3]);
        notification.Subject = notification.Text.substr(0, notification.Text.find_first_of("\r\n"));
        notification.BillNumber = LineAfter(notification.Text, BillLine);
        notifications.push_back(std::move(notification));
    }
    return notifications;
}

void AcknowledgeBoxNotifications(const std::shared_ptr<host::db::TDatabase>& database, std::int64_t lastId) {
    host::TServiceState state(database);
    database->InTransaction([&] {
        const std::map<std::string, std::string> stored = state.All();
        if (lastId > Acknowledged(stored)) {
            state.Set(NotificationsAcknowledgedKey, std::to_string(lastId));
        }
    });
}

} // namespace hostapp

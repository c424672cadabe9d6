#include "host/service/PostgresQueueNotice.hpp"

#include "host/db/HostDatabase.hpp"
#include "host/db/Libpq.hpp"
#include "host/db/LocationRedaction.hpp"

namespace host {

void TPostgresQueueNotice::TCloser::operator()(pg_conn* connection) const {
    db::Libpq().Finish(connection);
}

TPostgresQueueNotice::TPostgresQueueNotice(const std::string& location) : FLocation(location) {
    Listen();
}

TPostgresQueueNotice::~TPostgresQueueNotice() = default;

void TPostgresQueueNotice::Listen() {
    FConnection.reset(db::Libpq().Connectdb(db::ConnectionTarget(FLocation).c_str()));
    if (!FConnection || db::Libpq().Status(FConnection.get()) != CONNECTION_OK) {
        const std::string reason =
            FConnection ? db::Libpq().ErrorMessage(FConnection.get()) : "out of memory";
        FConnection.reset();
        throw db::EDatabaseUnavailable("The queue's notices of " + db::RedactedLocation(FLocation) +
                                       " cannot be listened to: " + db::RedactedIn(reason, FLocation));
    }
    PGresult* result =
        db::Libpq().Exec(FConnection.get(), (std::string("LISTEN ") + QueueNoticeChannel).c_str());
    const bool listening = db::Libpq().ResultStatus(result) == PGRES_COMMAND_OK;
    db::Libpq().Clear(result);
    if (!listening) {
        FConnection.reset();
        throw db::EDatabaseUnavailable("The queue's notices of " + db::RedactedLocation(FLocation) +
                                       " cannot be listened to");
    }
}

int TPostgresQueueNotice::Descriptor() const {
    return FConnection ? db::Libpq().Socket(FConnection.get()) : -1;
}

bool TPostgresQueueNotice::TakeNotice() {
    if (!FConnection || db::Libpq().ConsumeInput(FConnection.get()) == 0 ||
        db::Libpq().Status(FConnection.get()) != CONNECTION_OK) {
        Listen();
        return true;
    }
    bool noticed = false;
    while (PGnotify* notice = db::Libpq().Notifies(FConnection.get())) {
        noticed = true;
        db::Libpq().Freemem(notice);
    }
    return noticed;
}

} // namespace host

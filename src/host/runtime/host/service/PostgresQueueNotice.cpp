#include "host/service/PostgresQueueNotice.hpp"

#include "host/db/HostDatabase.hpp"
#include "host/db/LocationRedaction.hpp"

#include <libpq-fe.h>

namespace host {

void TPostgresQueueNotice::TCloser::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

TPostgresQueueNotice::TPostgresQueueNotice(const std::string& location) : FLocation(location) {
    Listen();
}

TPostgresQueueNotice::~TPostgresQueueNotice() = default;

void TPostgresQueueNotice::Listen() {
    FConnection.reset(PQconnectdb(db::ConnectionTarget(FLocation).c_str()));
    if (!FConnection || PQstatus(FConnection.get()) != CONNECTION_OK) {
        const std::string reason = FConnection ? PQerrorMessage(FConnection.get()) : "out of memory";
        FConnection.reset();
        throw db::EDatabaseUnavailable("The queue's notices of " + db::RedactedLocation(FLocation) +
                                       " cannot be listened to: " + db::RedactedIn(reason, FLocation));
    }
    PGresult* result = PQexec(FConnection.get(), (std::string("LISTEN ") + QueueNoticeChannel).c_str());
    const bool listening = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!listening) {
        FConnection.reset();
        throw db::EDatabaseUnavailable("The queue's notices of " + db::RedactedLocation(FLocation) +
                                       " cannot be listened to");
    }
}

int TPostgresQueueNotice::Descriptor() const {
    return FConnection ? PQsocket(FConnection.get()) : -1;
}

bool TPostgresQueueNotice::TakeNotice() {
    if (!FConnection || PQconsumeInput(FConnection.get()) == 0 ||
        PQstatus(FConnection.get()) != CONNECTION_OK) {
        Listen();
        return true;
    }
    bool noticed = false;
    while (PGnotify* notice = PQnotifies(FConnection.get())) {
        noticed = true;
        PQfreemem(notice);
    }
    return noticed;
}

} // namespace host

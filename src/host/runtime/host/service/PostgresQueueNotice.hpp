#pragma once

#include "host/service/QueueNotice.hpp"

#include <memory>
#include <string>

struct pg_conn;

namespace host {

// A connection of its own that listens on QueueNoticeChannel: its socket is readable when a notification
// came. A lost connection is made anew at the next take, which then counts as a notice, since one may have
// been missed meanwhile.
class TPostgresQueueNotice : public TQueueNotice {
public:
    explicit TPostgresQueueNotice(const std::string& location);
    ~TPostgresQueueNotice() override;

    int Descriptor() const override;
    bool TakeNotice() override;

private:
    struct TCloser {
        void operator()(pg_conn* connection) const;
    };

    // Connects (again) and listens; raises db::EDatabaseUnavailable when the server cannot be reached.
    void Listen();

    std::string FLocation;
    std::unique_ptr<pg_conn, TCloser> FConnection;
};

} // namespace host

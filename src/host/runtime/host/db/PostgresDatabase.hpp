#pragma once

#include "host/db/Database.hpp"

#include <memory>

// libpq's connection, declared here so that users of the class need no libpq headers.
struct pg_conn;

namespace host::db {

// The server back end: one libpq connection to a PostgreSQL database, given as a "postgresql://" URI.
// Statements are written with "?" like everywhere in the host; they are numbered for the server here.
class HOST_API TPostgresDatabase : public TDatabase {
public:
    explicit TPostgresDatabase(const std::string& uri);
    ~TPostgresDatabase() override;

    std::string Location() const override { return FLocation; }
    TDbBackend Backend() const override { return TDbBackend::PostgreSQL; }

protected:
    TDbRows RunQuery(std::string_view sql, const std::vector<TDbValue>& parameters) override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

private:
    struct TCloser {
        void operator()(pg_conn* connection) const;
    };

    void RunPlain(const char* command);

    std::string FLocation;
    std::unique_ptr<pg_conn, TCloser> FConnection;
};

// The statement with its "?" markers (outside quoted text) numbered "$1", "$2", ...
HOST_API std::string NumberParameters(std::string_view sql);

} // namespace host::db

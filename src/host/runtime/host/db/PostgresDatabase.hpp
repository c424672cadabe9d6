#pragma once

#include "host/db/Database.hpp"
#include "host/db/StatementCache.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// libpq's connection and result, declared here so that users of the class need no libpq headers.
struct pg_conn;
struct pg_result;

namespace host::db {

// The server back end: one libpq connection to a PostgreSQL database, given as a "postgresql://" URI or a
// "keyword=value" connection string. Statements are written with "?" like everywhere in the host; they are
// numbered for the server here. Queries and changes of rows are prepared on the server at their first run and
// only executed after that. A connection the server dropped (a restart, a terminated backend) raises
// EDatabaseUnavailable once and is made anew by the next statement outside a transaction; what belongs to a
// connection (its prepared statements, its session locks) is gone with it.
class HOST_API TPostgresDatabase : public TDatabase {
public:
    explicit TPostgresDatabase(const std::string& location);
    ~TPostgresDatabase() override;

    std::string Location() const override { return FLocation; }
    TDbBackend Backend() const override { return TDbBackend::PostgreSQL; }

protected:
    TDbRows RunQuery(std::string_view sql, TDbValues parameters) override;
    void BeginTransaction() override;
    void BeginSnapshot() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

private:
    struct TCloser {
        void operator()(pg_conn* connection) const;
    };
    struct TResultClearer {
        void operator()(pg_result* result) const;
    };
    using TResult = std::unique_ptr<pg_result, TResultClearer>;
    struct TBoundParameters;

    void RunPlain(const char* command);
    // Makes the connection anew when the server dropped it; raises when that fails too.
    void Reconnect();
    [[noreturn]] void FailUnavailable(const std::string& reason) const;
    TResult RunOnce(std::string_view sql, const TBoundParameters& bound);
    TResult RunPrepared(std::string_view key, std::string_view sql, const TBoundParameters& bound);
    // The server's name of the statement prepared for `key`, prepared now unless it is cached.
    std::string Prepared(std::string_view key, std::string_view sql, const TBoundParameters& bound);
    // The statement is released on the server as soon as the connection can run a statement again.
    void Retire(std::string name);
    void ReleaseRetired();
    [[noreturn]] void Fail(const pg_result* result) const;

    std::string FLocation;
    std::unique_ptr<pg_conn, TCloser> FConnection;
    TStatementCache<std::string> FStatements;
    std::vector<std::string> FRetired;
    std::uint64_t FNextStatementNumber = 1;
};

// The statement with its "?" markers (outside quoted text) numbered "$1", "$2", ...
HOST_API std::string NumberParameters(std::string_view sql);

} // namespace host::db

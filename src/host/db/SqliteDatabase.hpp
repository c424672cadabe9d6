#pragma once

#include "host/db/Database.hpp"

#include <sqlite3.h>

namespace host::db {

// The embedded back end: one SQLite file, shared safely with other processes (write-ahead log, busy
// time-out).
class HOST_API TSqliteDatabase : public TDatabase {
public:
    explicit TSqliteDatabase(const std::string& path);
    ~TSqliteDatabase() override;

    std::string Location() const override { return FPath; }
    TDbBackend Backend() const override { return TDbBackend::SQLite; }

protected:
    TDbRows RunQuery(std::string_view sql, const std::vector<TDbValue>& parameters) override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

private:
    struct TCloser {
        void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
    };

    [[noreturn]] void Fail(const std::string& what) const;

    std::string FPath;
    std::unique_ptr<sqlite3, TCloser> FConnection;
};

} // namespace host::db

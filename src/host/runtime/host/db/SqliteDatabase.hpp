#pragma once

#include "host/db/Database.hpp"
#include "host/db/StatementCache.hpp"

#include <memory>

// SQLite's handles, declared here so that users of the class need no SQLite headers.
struct sqlite3;
struct sqlite3_stmt;

namespace host::db {

// The embedded back end: one SQLite file, shared safely with other processes (write-ahead log, busy
// time-out).
class HOST_API TSqliteDatabase : public TDatabase {
public:
    enum class TCreation { CreateIfMissing, ExistingFile };

    explicit TSqliteDatabase(const std::string& path, TCreation creation = TCreation::CreateIfMissing);
    ~TSqliteDatabase() override;

    std::string Location() const override { return FPath; }
    TDbBackend Backend() const override { return TDbBackend::SQLite; }

    // Copies the whole database, as it is at one moment, into a new file at `target` (readable by its owner
    // only), while other connections go on reading and writing; the copy is checked for integrity before it
    // replaces anything at `target`. Raises when the copy or its check fails (nothing is left at `target`
    // then).
    void BackupTo(const std::string& target);

protected:
    TDbRows RunQuery(std::string_view sql, TDbValues parameters) override;
    void RunEach(std::string_view sql, TDbValues parameters, const TDbRowVisitor& visit) override;
    void BeginTransaction() override;
    void BeginSnapshot() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

private:
    struct TCloser {
        void operator()(sqlite3* connection) const;
    };
    struct TFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using TStatement = std::unique_ptr<sqlite3_stmt, TFinalizer>;

    // The prepared statement for the text, from the cache or prepared now.
    sqlite3_stmt* Prepared(std::string_view sql);

    [[noreturn]] void Fail(const std::string& what) const;

    std::string FPath;
    std::unique_ptr<sqlite3, TCloser> FConnection;
    // Statements run again and again (every look-up of the same kind has the same text) are prepared once.
    TStatementCache<TStatement> FStatements;
    // The row being read, kept between statements so that reading one row allocates no list.
    TDbRow FRow;
};

} // namespace host::db

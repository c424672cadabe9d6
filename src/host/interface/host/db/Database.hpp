#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"
#include "host/core/Exception.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace host::db {

// A value as it crosses the database boundary: null, integer, floating point, text or bytes.
using TDbValue = std::variant<std::monostate, std::int64_t, double, std::string, TBytes>;
using TDbRow = std::vector<TDbValue>;
using TDbRows = std::vector<TDbRow>;
// The values bound to a statement, in the order of its markers.
using TDbValues = std::span<const TDbValue>;
// Sees each row of a statement in turn; the row is the visitor's to take values from (it is refilled for the
// next one). It runs while the statement is under way, so it must not run statements itself.
using TDbRowVisitor = std::function<void(TDbRow&)>;

HOST_API bool IsNull(const TDbValue& value);
HOST_API std::int64_t AsInt64(const TDbValue& value);
HOST_API std::string AsText(const TDbValue& value);
HOST_API TBytes AsBytes(const TDbValue& value);

enum class TDbBackend { SQLite, PostgreSQL };

// The database cannot be used for now: the server went away, restarted, dropped the connection or ran out of
// disk; or the database file is locked by another process beyond the wait, its disk is full or failing.
// Waiting mends it, so it says nothing about the data the statement was about. Nothing of the statement that
// raised it took effect unless its transaction had committed; a lost connection is made anew at the next
// statement outside a transaction, so a caller that waits and tries again goes on where it stopped.
class HOST_API EDatabaseUnavailable : public Exception {
public:
    explicit EDatabaseUnavailable(std::string message);
    ~EDatabaseUnavailable() override;
};

// One connection to the host database. Statements use "?" for parameters; every value is bound, never spliced
// into the statement text. A connection may be shared between threads: statements run one at a time.
class HOST_API TDatabase {
public:
    virtual ~TDatabase();

    // Runs a statement whose rows, if any, are not wanted.
    void Execute(std::string_view sql, const std::vector<TDbValue>& parameters = {}) {
        Query(sql, parameters);
    }
    TDbRows Query(std::string_view sql, const std::vector<TDbValue>& parameters = {});
    // Like Query, and each row goes to `visit` as it is read instead of into a list of all rows.
    void QueryEach(std::string_view sql, TDbValues parameters, const TDbRowVisitor& visit);
    // Runs `work` inside one transaction: committed when it returns, rolled back when it raises. A
    // transaction begun inside `work` joins the outer one; other threads wait until it ends.
    void InTransaction(const std::function<void()>& work);
    // Runs `work` reading one consistent moment of the database (what commits meanwhile is not seen), without
    // taking the write lock: a reader never waits for a writer, also one stopped half-way. `work` must only
    // read. Inside a transaction it joins that one.
    void InSnapshot(const std::function<void()>& work);
    // The snapshot (InSnapshot, not joined to a transaction) the calling thread reads in, numbered anew for
    // each; 0 outside one. Nothing changes for the thread within it, so what it read there stays true there.
    std::uint64_t SnapshotOfThisThread() const noexcept;
    // Like InTransaction, and no other connection, of this process or another, runs an exclusive transaction
    // with the same key at the same time: for work that reads before it writes, such as bringing a table in
    // step with a list, which two processes doing at once would do twice.
    void InExclusiveTransaction(std::int64_t key, const std::function<void()>& work);
    // Where the database lives, for messages (never holds a password).
    virtual std::string Location() const = 0;
    virtual TDbBackend Backend() const = 0;

    // How many statements this connection has run: lets tests see whether an operation went to the database.
    std::uint64_t StatementCount() const noexcept { return FStatementCount.load(); }

protected:
    virtual TDbRows RunQuery(std::string_view sql, TDbValues parameters) = 0;
    // Visits the rows of RunQuery's list; a back end that reads row by row passes them on as they come.
    virtual void RunEach(std::string_view sql, TDbValues parameters, const TDbRowVisitor& visit);
    // Held while a statement or a transaction runs, so that statements of other threads wait.
    std::recursive_mutex& StatementLock() noexcept { return FLock; }
    // Whether a transaction of this connection is open: a connection made anew then would lose its work.
    bool InsideTransaction() const noexcept { return FTransactionDepth > 0; }
    virtual void BeginTransaction() = 0;
    virtual void BeginSnapshot() = 0;
    // Raises when the commit fails; the transaction is then rolled back.
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() noexcept = 0;

private:
    std::recursive_mutex FLock;
    int FTransactionDepth = 0;
    std::atomic<std::uint64_t> FStatementCount{0};
    std::uint64_t FSnapshotsBegun = 0;
    std::atomic<std::uint64_t> FOpenSnapshot{0};
    std::atomic<std::thread::id> FOpenSnapshotThread;
};

} // namespace host::db

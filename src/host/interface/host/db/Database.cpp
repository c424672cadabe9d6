/*
 * Holds the shared logic of a host database connection. Query and QueryEach count each statement
 * and hand it to the back end's RunQuery or RunEach. InTransaction, InSnapshot and
 * InExclusiveTransaction hold the recursive lock for all of `work`, and FTransactionDepth lets a
 * nested call join the outer transaction. Free functions read TDbValue cells, with null giving 0
 * or an empty result.
 */
#include "host/db/Database.hpp"

#include "host/core/Exception.hpp"

namespace host::db {

EDatabaseUnavailable::EDatabaseUnavailable(std::string message) : Exception(std::move(message)) {}
EDatabaseUnavailable::~EDatabaseUnavailable() = default;

TDatabase::~TDatabase() = default;

TDbRows TDatabase::Query(std::string_view sql, const std::vector<TDbValue>& parameters) {
    // Execute passes through here, so every statement counts once. The default RunEach calls
    // RunQuery, not Query, so QueryEach is not counted twice.
    ++FStatementCount;
    return RunQuery(sql, parameters);
}

void TDatabase::QueryEach(std::string_view sql, TDbValues parameters, const TDbRowVisitor& visit) {
    ++FStatementCount;
    RunEach(sql, parameters, visit);
}

void TDatabase::RunEach(std::string_view sql, TDbValues parameters, const TDbRowVisitor& visit) {
    for (TDbRow& row : RunQuery(sql, parameters)) {
        visit(row);
    }
}

void TDatabase::InTransaction(const std::function<void()>& work) {
    std::lock_guard guard(FLock);
    // The lock is recursive, so a nested call made by `work` on this thread reaches this line. It
    // then runs `work` without a begin or commit of its own.
    if (FTransactionDepth > 0) {
        work();
        return;
    }
    BeginTransaction();
    ++FTransactionDepth;
    try {
        work();
    } catch (...) {
        // The depth is back at 0 before the back end rolls back or commits. If BeginTransaction
        // raises, the depth was never raised.
        --FTransactionDepth;
        RollbackTransaction();
        throw;
    }
    --FTransactionDepth;
    CommitTransaction();
}

void TDatabase::InSnapshot(const std::function<void()>& work) {
    std::lock_guard guard(FLock);
    if (FTransactionDepth > 0) {
        work();
        return;
    }
    BeginSnapshot();
    ++FTransactionDepth;
    FOpenSnapshotThread = std::this_thread::get_id();
    // Numbers come from a counter raised under the lock: 1 for the first snapshot, 2 for the next,
    // so no two snapshots share a number.
    FOpenSnapshot = ++FSnapshotsBegun;
    const auto close = [this] {
        FOpenSnapshot = 0;
        FOpenSnapshotThread = std::thread::id();
        --FTransactionDepth;
    };
    try {
        work();
    } catch (...) {
        close();
        RollbackTransaction();
        throw;
    }
    close();
    CommitTransaction();
}

std::uint64_t TDatabase::SnapshotOfThisThread() const noexcept {
    const std::uint64_t open = FOpenSnapshot;
    // An open snapshot of another thread gives 0 here, because the stored thread id differs.
    return FOpenSnapshotThread.load() == std::this_thread::get_id() ? open : 0;
}

void TDatabase::InExclusiveTransaction(std::int64_t key, const std::function<void()>& work) {
    InTransaction([&] {
        // An SQLite transaction holds the database's write lock from its start, which already keeps others
        // out; a server database needs a lock of its own, held until the transaction ends.
        if (Backend() == TDbBackend::PostgreSQL) {
            // The key is bound as a parameter. In a nested transaction the lock lasts until the
            // outermost transaction ends.
            Execute("SELECT pg_advisory_xact_lock(?)", {key});
        }
        work();
    });
}

bool IsNull(const TDbValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

std::int64_t AsInt64(const TDbValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        // A double in range is truncated toward zero, so 3.9 gives 3 and -3.9 gives -3. NaN
        // raises.
        if (!(*number >= -9223372036854775808.0 && *number < 9223372036854775808.0)) {
            throw Exception("Host database: the number " + std::to_string(*number) + " is no 64-bit integer");
        }
        return static_cast<std::int64_t>(*number);
    }
    if (IsNull(value)) {
        return 0;
    }
    throw Exception("Host database: an integer was expected");
}

std::string AsText(const TDbValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    // A double cell raises here, unlike in AsInt64.
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (IsNull(value)) {
        return {};
    }
    throw Exception("Host database: a text was expected");
}

TBytes AsBytes(const TDbValue& value) {
    if (const auto* bytes = std::get_if<TBytes>(&value)) {
        return *bytes;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return BytesOf(*text);
    }
    if (IsNull(value)) {
        return {};
    }
    throw Exception("Host database: bytes were expected");
}

} // namespace host::db

#include "host/db/SqliteDatabase.hpp"

#include "host/core/Exception.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/platform/Platform.hpp"

#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace host::db {

void TSqliteDatabase::TCloser::operator()(sqlite3* connection) const {
    sqlite3_close_v2(connection);
}

void TSqliteDatabase::TFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

namespace {

constexpr int BusyTimeoutMs = 10000;

// What waiting mends: another process holding the lock beyond the busy time-out, a full or failing disk,
// memory. The file and its data are not at fault.
bool IsPassingFault(int code) {
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

// Returns a used statement to its unused state, so that it holds no read lock and no bound values.
class TStatementReset {
public:
    explicit TStatementReset(sqlite3_stmt* statement) : FStatement(statement) {}
    ~TStatementReset() {
        sqlite3_reset(FStatement);
        sqlite3_clear_bindings(FStatement);
    }
    TStatementReset(const TStatementReset&) = delete;
    TStatementReset& operator=(const TStatementReset&) = delete;

private:
    sqlite3_stmt* FStatement;
};

TDbValue ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        return TBytes(data, data + sqlite3_column_bytes(statement, column));
    }
    default:
        return std::monostate();
    }
}

int Bind(sqlite3_stmt* statement, int index, const TDbValue& value) {
    struct TBinder {
        sqlite3_stmt* Statement;
        int Index;
        int operator()(std::monostate) const { return sqlite3_bind_null(Statement, Index); }
        int operator()(std::int64_t number) const { return sqlite3_bind_int64(Statement, Index, number); }
        int operator()(double number) const { return sqlite3_bind_double(Statement, Index, number); }
        int operator()(const std::string& text) const {
            return sqlite3_bind_text64(Statement, Index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        int operator()(const TBytes& bytes) const {
            // A zero-length blob must still be a blob, not null.
            static const std::uint8_t Empty = 0;
            return sqlite3_bind_blob64(Statement, Index, bytes.empty() ? &Empty : bytes.data(), bytes.size(),
                                       SQLITE_TRANSIENT);
        }
    };
    return std::visit(TBinder{statement, index}, value);
}

// SQLite keeps its write-ahead log and its lock memory beside the name a database is opened by: a file with
// two names (hard links) gets two logs, and two processes that reach it by different names each miss the
// other's writes and corrupt it. A symbolic link is harmless: it leads to the one name.
void RefuseSecondName(const std::string& path) {
    const auto names = platform::NameCountOf(path);
    if (names && *names > 1) {
        throw Exception("Host database " + path + ": the file has " + std::to_string(*names) +
                        " names (hard links). SQLite keeps its write-ahead log beside the name a database is "
                        "opened by, so two names would corrupt it; keep one name (a symbolic link to it is "
                        "fine). Nothing was read or written.");
    }
}

} // namespace

TSqliteDatabase::TSqliteDatabase(const std::string& path, TCreation creation) : FPath(path) {
    const bool create = creation == TCreation::CreateIfMissing;
    if (create) {
        // The database holds passwords and certificates. SQLite would create it readable as the umask allows;
        // made here first, it is the owner's alone, and SQLite gives its journal and WAL files the same mode.
        platform::CreatePrivateFileIfMissing(path);
    }
    RefuseSecondName(path);
    sqlite3* connection = nullptr;
    // Every use of the connection holds the statement lock, so SQLite's own connection mutex would only be a
    // second, redundant lock.
    const int result = sqlite3_open_v2(
        path.c_str(), &connection,
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    FConnection.reset(connection);
    if (result != SQLITE_OK) {
        Fail("open");
    }
    sqlite3_busy_timeout(connection, BusyTimeoutMs);
    sqlite3_extended_result_codes(connection, 1);
    RunQuery("PRAGMA journal_mode=WAL", {});
    RunQuery("PRAGMA foreign_keys=ON", {});
}

TSqliteDatabase::~TSqliteDatabase() = default;

void TSqliteDatabase::Fail(const std::string& what) const {
    const char* reason = FConnection ? sqlite3_errmsg(FConnection.get()) : "out of memory";
    const std::string message = "Host database " + FPath + ": " + what + " failed: " + reason;
    if (!FConnection || IsPassingFault(sqlite3_extended_errcode(FConnection.get()))) {
        throw EDatabaseUnavailable(message);
    }
    throw Exception(message);
}

sqlite3_stmt* TSqliteDatabase::Prepared(std::string_view sql) {
    if (const TStatement* cached = FStatements.Find(sql)) {
        return cached->get();
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Persistent: the statement is kept for many runs, so SQLite takes its memory from the heap instead of
    // the lookaside buffers meant for short-lived statements.
    if (sqlite3_prepare_v3(FConnection.get(), sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &raw, &tail) != SQLITE_OK) {
        Fail("preparing a statement");
    }
    TStatement statement(raw);
    // One call runs one statement; anything after it would silently be dropped.
    if (std::string_view(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail))
            .find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        throw Exception("Host database " + FPath + ": a call runs exactly one statement");
    }
    sqlite3_stmt* prepared = statement.get();
    FStatements.Add(sql, std::move(statement));
    return prepared;
}

TDbRows TSqliteDatabase::RunQuery(std::string_view sql, TDbValues parameters) {
    TDbRows rows;
    RunEach(sql, parameters, [&rows](TDbRow& row) { rows.push_back(std::move(row)); });
    return rows;
}

void TSqliteDatabase::RunEach(std::string_view sql, TDbValues parameters, const TDbRowVisitor& visit) {
    std::lock_guard guard(StatementLock());
    sqlite3_stmt* raw = Prepared(sql);
    const TStatementReset reset(raw);
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(raw)) != parameters.size()) {
        throw Exception("Host database " + FPath + ": statement expects " +
                        std::to_string(sqlite3_bind_parameter_count(raw)) + " values, " +
                        std::to_string(parameters.size()) + " given");
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (Bind(raw, static_cast<int>(i + 1), parameters[i]) != SQLITE_OK) {
            Fail("binding a value");
        }
    }
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE) {
            return;
        }
        if (step != SQLITE_ROW) {
            Fail("a statement");
        }
        const int columns = sqlite3_column_count(raw);
        FRow.clear();
        FRow.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            FRow.push_back(ColumnValue(raw, column));
        }
        visit(FRow);
    }
}

namespace {

// Whether `target` names the same file as `path`, by any path to it; or, where `path` is not there (a -wal
// file between two writes), its real place.
bool IsSameFile(const std::filesystem::path& target, const std::filesystem::path& path) {
    const auto targetIdentity = platform::NodeIdentityOf(target, platform::TLinks::Follow);
    const auto pathIdentity = platform::NodeIdentityOf(path, platform::TLinks::Follow);
    if (targetIdentity && pathIdentity) {
        return targetIdentity == pathIdentity;
    }
    std::error_code error;
    const auto realTarget = std::filesystem::weakly_canonical(target, error);
    const auto realPath = std::filesystem::weakly_canonical(path, error);
    return !error && realTarget == realPath;
}

// A backup must never be written over the database it copies (the live file would be replaced under the
// service, which goes on writing to the one deleted) nor into a folder; refused before anything is written.
void RefuseBackupTarget(const std::string& database, const std::filesystem::path& target) {
    std::error_code error;
    if (target.string().ends_with('/') || std::filesystem::is_directory(target, error)) {
        throw Exception("The backup cannot go to " + target.string() +
                        ": it is a folder; name the file to write, e.g. " +
                        (target / "medidata-host-backup.db").string() + ". Nothing was written.");
    }
    for (const std::string suffix : {"", "-wal", "-shm", "-journal"}) {
        if (IsSameFile(target, database + suffix)) {
            const std::string what =
                suffix.empty() ? "the host database itself" : "the host database's " + suffix + " file";
            throw Exception("The backup cannot go to " + target.string() + ": it is " + what + " (" +
                            database + suffix + "); name another file. Nothing was written.");
        }
    }
}

} // namespace

void TSqliteDatabase::BackupTo(const std::string& target) {
    const std::filesystem::path final(target);
    RefuseBackupTarget(FPath, final);
    const std::filesystem::path folder = final.parent_path().empty() ? "." : final.parent_path();
    // Built piece by piece: GCC 12 at -O3 takes the joined temporaries for an overlapping copy.
    std::string prefix = ".";
    prefix += final.filename().string();
    prefix += '-';
    const std::filesystem::path copy = platform::CreateUniqueFile(folder, prefix);
    try {
        {
            sqlite3* raw = nullptr;
            const int opened = sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
            const std::unique_ptr<sqlite3, TCloser> destination(raw);
            if (opened != SQLITE_OK) {
                throw Exception("Cannot open the backup file " + copy.string() + ": " +
                                sqlite3_errstr(opened));
            }
            std::lock_guard guard(StatementLock());
            const std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(
                sqlite3_backup_init(destination.get(), "main", FConnection.get(), "main"),
                sqlite3_backup_finish);
            if (!backup) {
                throw Exception("Host database " + FPath +
                                ": the backup cannot start: " + sqlite3_errmsg(destination.get()));
            }
            // All pages in one step: the copy is the database as it was at one moment.
            const int step = sqlite3_backup_step(backup.get(), -1);
            if (step != SQLITE_DONE) {
                throw Exception("Host database " + FPath + ": the backup failed: " + sqlite3_errstr(step));
            }
        }
        TSqliteDatabase check(copy.string(), TCreation::ExistingFile);
        const std::string verdict = AsText(check.Query("PRAGMA integrity_check").at(0).at(0));
        if (verdict != "ok") {
            throw Exception("The backup of " + FPath + " failed its integrity check: " + verdict);
        }
        check.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
        std::filesystem::rename(copy, final);
    } catch (...) {
        // A copy left behind would be a second database with the practice's passwords in it.
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
        std::filesystem::remove(copy.string() + "-wal", ignored);
        std::filesystem::remove(copy.string() + "-shm", ignored);
        throw;
    }
}

void TSqliteDatabase::BeginSnapshot() {
    // A deferred transaction takes no lock until its first read, and in WAL mode a reader never waits for the
    // writer: it keeps reading the moment it began at.
    RunQuery("BEGIN DEFERRED", {});
}

void TSqliteDatabase::BeginTransaction() {
    // IMMEDIATE takes the write lock up front, so two processes upgrading at once queue instead of
    // deadlocking.
    RunQuery("BEGIN IMMEDIATE", {});
}

// The commit runs as a statement kept prepared, as every other does: parsed anew at every transaction, it
// cost a short read more than its reads.
void TSqliteDatabase::CommitTransaction() {
    std::string reason;
    int code = SQLITE_OK;
    {
        std::lock_guard guard(StatementLock());
        sqlite3_stmt* commit = Prepared("COMMIT");
        const TStatementReset reset(commit);
        if (sqlite3_step(commit) != SQLITE_DONE) {
            reason = sqlite3_errmsg(FConnection.get());
            code = sqlite3_extended_errcode(FConnection.get());
        }
    }
    if (code == SQLITE_OK) {
        return;
    }
    RollbackTransaction();
    const std::string message = "Host database " + FPath + ": commit failed: " + reason;
    if (IsPassingFault(code)) {
        throw EDatabaseUnavailable(message);
    }
    throw Exception(message);
}

void TSqliteDatabase::RollbackTransaction() noexcept {
    sqlite3_exec(FConnection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace host::db

#include "host/db/PostgresDatabase.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/db/Libpq.hpp"
#include "host/db/LocationRedaction.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace host::db {

void TPostgresDatabase::TCloser::operator()(pg_conn* connection) const {
    Libpq().Finish(connection);
}

void TPostgresDatabase::TResultClearer::operator()(PGresult* result) const {
    Libpq().Clear(result);
}

namespace {

// What waiting mends, by the error's SQLSTATE: the server out of disk or memory (class 53), shutting down or
// not yet accepting (57P01-57P03), the connection broken (class 08), a transaction chosen to give way
// (40001, 40P01).
bool IsPassingFault(const PGresult* result) {
    const char* field = result ? Libpq().ResultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view state = field ? field : "";
    return state.starts_with("53") || state.starts_with("08") || state == "57P01" || state == "57P02" ||
           state == "57P03" || state == "40001" || state == "40P01";
}

// Type identifiers of the server's built-in types that come back as something other than text.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;

// What a statement does, by its first word: queries and changes of rows are worth preparing; a change of
// the schema can change what prepared statements return.
enum class TStatementKind { RowWork, SchemaChange, Other };

TStatementKind KindOf(std::string_view sql) {
    const std::size_t start = std::min(sql.find_first_not_of(" \t\r\n("), sql.size());
    const std::size_t end = std::min(sql.find_first_of(" \t\r\n(", start), sql.size());
    std::string word(sql.substr(start, end - start));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char character) { return static_cast<char>(std::toupper(character)); });
    for (const char* rowWork : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES"}) {
        if (word == rowWork) {
            return TStatementKind::RowWork;
        }
    }
    for (const char* schemaChange : {"CREATE", "ALTER", "DROP"}) {
        if (word == schemaChange) {
            return TStatementKind::SchemaChange;
        }
    }
    return TStatementKind::Other;
}

// libpq words its messages as lines for a terminal ("... failed: No such file or directory\n\tIs the server
// running ...?\n"); here a reason is part of one line of a status, a journal or a page.
std::string OnOneLine(std::string_view message) {
    std::string line;
    bool gap = false;
    for (const char character : message) {
        if (character == '\n' || character == '\r' || character == '\t') {
            gap = true;
            continue;
        }
        if (gap && !line.empty() && line.back() != ' ') {
            line += ' ';
        }
        gap = false;
        line += character;
    }
    return line;
}

bool Succeeded(const PGresult* result) {
    const ExecStatusType status = result ? Libpq().ResultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The server refuses to run a prepared statement whose result columns changed since it was prepared (a
// column added to a table it reads with "*", by this connection or another).
bool ResultTypeChanged(const PGresult* result) {
    const char* state = result ? Libpq().ResultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr && std::string_view(state) == "0A000" &&
           std::string_view(Libpq().ResultErrorMessage(result))
                   .find("cached plan must not change result type") != std::string_view::npos;
}

TDbValue CellValue(const PGresult* result, int row, int column) {
    if (Libpq().Getisnull(result, row, column)) {
        return std::monostate();
    }
    const char* text = Libpq().Getvalue(result, row, column);
    const std::string_view cell(text, static_cast<std::size_t>(Libpq().Getlength(result, row, column)));
    switch (Libpq().Ftype(result, column)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        if (const auto number = TryStrToInt64(cell)) {
            return *number;
        }
        throw Exception("Host database: the server sent \"" + std::string(cell.substr(0, 40)) +
                        "\" as an integer");
    case NumericOid:
        // Sums and averages of integer columns arrive as numeric: whole numbers stay integers.
        if (const auto number = TryStrToInt64(cell)) {
            return *number;
        }
        return std::stod(std::string(cell));
    case BoolOid:
        return std::int64_t{cell == "t" ? 1 : 0};
    case Float4Oid:
    case Float8Oid:
        return std::stod(std::string(cell));
    case ByteaOid: {
        std::size_t length = 0;
        unsigned char* raw = Libpq().UnescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        if (raw == nullptr) {
            throw Exception("Host database: a byte value could not be decoded");
        }
        TBytes bytes(raw, raw + length);
        Libpq().Freemem(raw);
        return bytes;
    }
    default:
        return std::string(cell);
    }
}

// The rows of a successful result, each cell as the host takes it.
TDbRows Rows(const PGresult* result) {
    TDbRows rows;
    const int rowCount = Libpq().Ntuples(result);
    const int columnCount = Libpq().Nfields(result);
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row) {
        TDbRow values;
        values.reserve(static_cast<std::size_t>(columnCount));
        for (int column = 0; column < columnCount; ++column) {
            values.push_back(CellValue(result, row, column));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

} // namespace

// Parameter values in the form libpq takes them: text for everything but bytes, which go binary.
struct TPostgresDatabase::TBoundParameters {
    std::vector<std::string> Texts;
    std::vector<const char*> Values;
    std::vector<int> Lengths;
    std::vector<int> Formats;
    std::vector<Oid> Types;
    bool AnyBytes = false;

    explicit TBoundParameters(TDbValues parameters) {
        Texts.resize(parameters.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const TDbValue& value = parameters[i];
            int format = 0;
            Oid type = 0;
            if (IsNull(value)) {
                Values.push_back(nullptr);
                Lengths.push_back(0);
            } else if (const auto* bytes = std::get_if<TBytes>(&value)) {
                Texts[i].assign(bytes->begin(), bytes->end());
                format = 1;
                type = ByteaOid;
                AnyBytes = true;
            } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                Texts[i] = std::to_string(*integer);
            } else if (const auto* number = std::get_if<double>(&value)) {
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", *number);
                Texts[i] = text;
            } else {
                Texts[i] = std::get<std::string>(value);
                // Text goes to the server zero-terminated: a zero byte would cut it off without a word.
                if (Texts[i].find('\0') != std::string::npos) {
                    throw Exception(
                        "Host database: a text holding a zero byte cannot be stored on PostgreSQL");
                }
            }
            if (!IsNull(value)) {
                Values.push_back(Texts[i].data());
                Lengths.push_back(static_cast<int>(Texts[i].size()));
            }
            Formats.push_back(format);
            Types.push_back(type);
        }
    }

    // A statement is prepared with the types of its parameters, so the same text with bytes in other places
    // is another statement. A zero byte never occurs in a statement's text.
    std::string KeyWithTypes(std::string_view sql) const {
        std::string key(sql);
        key += '\0';
        for (const Oid type : Types) {
            key += type == ByteaOid ? 'b' : 't';
        }
        return key;
    }
};

std::string NumberParameters(std::string_view sql) {
    std::string numbered;
    numbered.reserve(sql.size() + 16);
    int next = 1;
    char quote = 0;
    for (const char character : sql) {
        if (quote != 0) {
            if (character == quote) {
                quote = 0;
            }
            numbered.push_back(character);
        } else if (character == '\'' || character == '"') {
            quote = character;
            numbered.push_back(character);
        } else if (character == '?') {
            numbered += '$';
            numbered += std::to_string(next++);
        } else {
            numbered.push_back(character);
        }
    }
    return numbered;
}

TPostgresDatabase::TPostgresDatabase(const std::string& location)
    : FLocation(RedactedLocation(location)),
      FConnection(Libpq().Connectdb(ConnectionTarget(location).c_str())) {
    if (!FConnection || Libpq().Status(FConnection.get()) != CONNECTION_OK) {
        const std::string reason =
            FConnection ? OnOneLine(Libpq().ErrorMessage(FConnection.get())) : "out of memory";
        throw EDatabaseUnavailable("Cannot connect to the host database " + FLocation + ": " +
                                   RedactedIn(reason, location));
    }
    RunPlain("SET client_min_messages TO warning");
}

TPostgresDatabase::~TPostgresDatabase() = default;

void TPostgresDatabase::RunPlain(const char* command) {
    RunQuery(command, {});
}

void TPostgresDatabase::Reconnect() {
    if (InsideTransaction()) {
        FailUnavailable("the connection was lost during a transaction");
    }
    // Statements prepared on the old connection do not exist on the new one.
    FStatements.RemoveAll();
    FRetired.clear();
    Libpq().Reset(FConnection.get());
    if (Libpq().Status(FConnection.get()) != CONNECTION_OK) {
        FailUnavailable(OnOneLine(Libpq().ErrorMessage(FConnection.get())));
    }
    RunPlain("SET client_min_messages TO warning");
}

void TPostgresDatabase::FailUnavailable(const std::string& reason) const {
    throw EDatabaseUnavailable("The host database " + FLocation + " cannot be reached: " + reason);
}

TDbRows TPostgresDatabase::RunQuery(std::string_view sql, TDbValues parameters) {
    std::lock_guard guard(StatementLock());
    if (Libpq().Status(FConnection.get()) == CONNECTION_BAD) {
        Reconnect();
    }
    const TBoundParameters bound(parameters);
    ReleaseRetired();
    TResult result;
    switch (KindOf(sql)) {
    case TStatementKind::RowWork:
        result =
            bound.AnyBytes ? RunPrepared(bound.KeyWithTypes(sql), sql, bound) : RunPrepared(sql, sql, bound);
        break;
    case TStatementKind::SchemaChange:
        for (std::string& name : FStatements.RemoveAll()) {
            Retire(std::move(name));
        }
        result = RunOnce(sql, bound);
        break;
    case TStatementKind::Other:
        result = RunOnce(sql, bound);
        break;
    }
    if (!Succeeded(result.get())) {
        Fail(result.get());
    }
    return Rows(result.get());
}

TPostgresDatabase::TResult TPostgresDatabase::RunOnce(std::string_view sql, const TBoundParameters& bound) {
    const std::string statement = NumberParameters(sql);
    return TResult(Libpq().ExecParams(FConnection.get(), statement.c_str(),
                                      static_cast<int>(bound.Types.size()), bound.Types.data(),
                                      bound.Values.data(), bound.Lengths.data(), bound.Formats.data(), 0));
}

TPostgresDatabase::TResult TPostgresDatabase::RunPrepared(std::string_view key, std::string_view sql,
                                                          const TBoundParameters& bound) {
    const auto execute = [&] {
        const std::string name = Prepared(key, sql, bound);
        return TResult(Libpq().ExecPrepared(FConnection.get(), name.c_str(),
                                            static_cast<int>(bound.Types.size()), bound.Values.data(),
                                            bound.Lengths.data(), bound.Formats.data(), 0));
    };
    TResult result = execute();
    if (ResultTypeChanged(result.get())) {
        if (auto stale = FStatements.Remove(key)) {
            Retire(std::move(*stale));
        }
        // Outside a transaction the failed run changed nothing, so it is repeated with a fresh statement;
        // inside one the transaction has failed, the error stands, and the next run prepares afresh.
        if (Libpq().TransactionStatus(FConnection.get()) == PQTRANS_IDLE) {
            ReleaseRetired();
            result = execute();
        }
    }
    return result;
}

std::string TPostgresDatabase::Prepared(std::string_view key, std::string_view sql,
                                        const TBoundParameters& bound) {
    if (const std::string* name = FStatements.Find(key)) {
        return *name;
    }
    std::string name = "host_" + std::to_string(FNextStatementNumber++);
    const std::string statement = NumberParameters(sql);
    const TResult result(Libpq().Prepare(FConnection.get(), name.c_str(), statement.c_str(),
                                         static_cast<int>(bound.Types.size()), bound.Types.data()));
    if (!Succeeded(result.get())) {
        Fail(result.get());
    }
    if (auto evicted = FStatements.Add(key, name)) {
        Retire(std::move(*evicted));
        ReleaseRetired();
    }
    return name;
}

void TPostgresDatabase::Retire(std::string name) {
    FRetired.push_back(std::move(name));
}

void TPostgresDatabase::ReleaseRetired() {
    // A failed transaction takes no statement until it is rolled back.
    if (FRetired.empty() || Libpq().TransactionStatus(FConnection.get()) == PQTRANS_INERROR) {
        return;
    }
    while (!FRetired.empty()) {
        const std::string deallocate = "DEALLOCATE " + FRetired.back();
        FRetired.pop_back();
        const TResult result(Libpq().Exec(FConnection.get(), deallocate.c_str()));
        if (!Succeeded(result.get())) {
            Fail(result.get());
        }
    }
}

void TPostgresDatabase::Fail(const PGresult* result) const {
    const std::string reason =
        OnOneLine(result ? Libpq().ResultErrorMessage(result) : Libpq().ErrorMessage(FConnection.get()));
    if (Libpq().Status(FConnection.get()) == CONNECTION_BAD || IsPassingFault(result)) {
        FailUnavailable(reason);
    }
    throw Exception("Host database " + FLocation + ": a statement failed: " + reason);
}

void TPostgresDatabase::BeginSnapshot() {
    RunPlain("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void TPostgresDatabase::BeginTransaction() {
    RunPlain("BEGIN");
}

// A failed COMMIT ends the transaction on the server as a rollback.
void TPostgresDatabase::CommitTransaction() {
    RunPlain("COMMIT");
}

void TPostgresDatabase::RollbackTransaction() noexcept {
    Libpq().Clear(Libpq().Exec(FConnection.get(), "ROLLBACK"));
}

} // namespace host::db

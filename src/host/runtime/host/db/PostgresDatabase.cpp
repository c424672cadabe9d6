#include "host/db/PostgresDatabase.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/db/LocationRedaction.hpp"

#include <cstdio>
#include <libpq-fe.h>

namespace host::db {

void TPostgresDatabase::TCloser::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

namespace {

// Type identifiers of the server's built-in types that come back as something other than text.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;

struct TResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TResultClearer>;

// Parameter values in the form libpq takes them: text for everything but bytes, which go binary.
struct TBoundParameters {
    std::vector<std::string> Texts;
    std::vector<const char*> Values;
    std::vector<int> Lengths;
    std::vector<int> Formats;
    std::vector<Oid> Types;

    explicit TBoundParameters(const std::vector<TDbValue>& parameters) {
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
};

TDbValue CellValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) {
        return std::monostate();
    }
    const char* text = PQgetvalue(result, row, column);
    const std::string_view cell(text, static_cast<std::size_t>(PQgetlength(result, row, column)));
    switch (PQftype(result, column)) {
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
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        if (raw == nullptr) {
            throw Exception("Host database: a byte value could not be decoded");
        }
        TBytes bytes(raw, raw + length);
        PQfreemem(raw);
        return bytes;
    }
    default:
        return std::string(cell);
    }
}

} // namespace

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

TPostgresDatabase::TPostgresDatabase(const std::string& uri)
    : FLocation(RedactedLocation(uri)), FConnection(PQconnectdb(uri.c_str())) {
    if (!FConnection || PQstatus(FConnection.get()) != CONNECTION_OK) {
        const std::string reason = FConnection ? PQerrorMessage(FConnection.get()) : "out of memory";
        throw Exception("Cannot connect to the host database " + FLocation + ": " + RedactedIn(reason, uri));
    }
    RunPlain("SET client_min_messages TO warning");
}

TPostgresDatabase::~TPostgresDatabase() = default;

void TPostgresDatabase::RunPlain(const char* command) {
    RunQuery(command, {});
}

TDbRows TPostgresDatabase::RunQuery(std::string_view sql, const std::vector<TDbValue>& parameters) {
    std::lock_guard guard(StatementLock());
    const std::string statement = NumberParameters(sql);
    const TBoundParameters bound(parameters);
    TResult result(PQexecParams(FConnection.get(), statement.c_str(), static_cast<int>(parameters.size()),
                                bound.Types.data(), bound.Values.data(), bound.Lengths.data(),
                                bound.Formats.data(), 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string reason =
            result ? PQresultErrorMessage(result.get()) : PQerrorMessage(FConnection.get());
        throw Exception("Host database " + FLocation + ": a statement failed: " + reason);
    }
    TDbRows rows;
    const int rowCount = PQntuples(result.get());
    const int columnCount = PQnfields(result.get());
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row) {
        TDbRow values;
        values.reserve(static_cast<std::size_t>(columnCount));
        for (int column = 0; column < columnCount; ++column) {
            values.push_back(CellValue(result.get(), row, column));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

void TPostgresDatabase::BeginTransaction() {
    RunPlain("BEGIN");
}

// A failed COMMIT ends the transaction on the server as a rollback.
void TPostgresDatabase::CommitTransaction() {
    RunPlain("COMMIT");
}

void TPostgresDatabase::RollbackTransaction() noexcept {
    PQclear(PQexec(FConnection.get(), "ROLLBACK"));
}

} // namespace host::db

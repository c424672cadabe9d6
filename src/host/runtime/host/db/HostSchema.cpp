#include "host/db/HostSchema.hpp"

#include "host/core/Exception.hpp"

#include <array>
#include <charconv>
#include <string>

namespace host::db {

namespace {

constexpr std::int64_t SchemaUpgradeLockKey = 0x4D65646944617461; // "MediData"

// One entry per layout version; entry N brings a database from version N to N + 1. Written once for both back
// ends: {ID} stands for an automatically numbered 64-bit key, {BYTES} for a byte column and {CONTENT_AS_TEXT}
// for the byte column `content` read as UTF-8 text.
const std::array<const char*, CurrentSchemaVersion> Upgrades{
    R"sql(
CREATE TABLE host_settings (
    section TEXT NOT NULL,
    name    TEXT NOT NULL,
    kind    TEXT NOT NULL,
    value   TEXT NOT NULL,
    PRIMARY KEY (section, name)
);
CREATE TABLE host_datastore (
    guid      TEXT NOT NULL,
    variant   TEXT NOT NULL,
    content   {BYTES} NOT NULL,
    stored_at TEXT NOT NULL,
    PRIMARY KEY (guid, variant)
);
CREATE TABLE host_event_log (
    id        {ID},
    logged_at TEXT NOT NULL,
    kind      INTEGER NOT NULL,
    text      TEXT NOT NULL,
    flag      INTEGER NOT NULL,
    flag2     INTEGER NOT NULL,
    thread_id BIGINT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE adrpro_addresses_det (
    id           {ID},
    bagnumber    BIGINT,
    pravelgln    TEXT NOT NULL DEFAULT '',
    companyname  TEXT NOT NULL DEFAULT '',
    adress       TEXT NOT NULL DEFAULT '',
    zip          TEXT NOT NULL DEFAULT '',
    city         TEXT NOT NULL DEFAULT '',
    sendbillcopy INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX adrpro_addresses_det_bagnumber ON adrpro_addresses_det (bagnumber);
CREATE INDEX adrpro_addresses_det_companyname ON adrpro_addresses_det (companyname);
CREATE INDEX adrpro_addresses_det_pravelgln ON adrpro_addresses_det (pravelgln);
CREATE TABLE bill_list (
    id                {ID},
    billnumber        BIGINT NOT NULL,
    customeraccountid BIGINT,
    customerid        BIGINT
);
CREATE INDEX bill_list_billnumber ON bill_list (billnumber);
)sql",
    R"sql(
CREATE TABLE adrpro_address_assignments (
    address_id    BIGINT NOT NULL,
    assignment_id BIGINT NOT NULL,
    options       INTEGER NOT NULL,
    PRIMARY KEY (address_id, assignment_id)
);
CREATE TABLE adrpro_address_markers (
    address_id  BIGINT NOT NULL,
    marker_guid TEXT NOT NULL,
    PRIMARY KEY (address_id, marker_guid)
);
)sql",
    R"sql(
CREATE TABLE host_items (
    id                  {ID},
    direction           TEXT NOT NULL,
    subject             TEXT NOT NULL,
    sender_address      TEXT NOT NULL,
    recipients          TEXT NOT NULL,
    item_date           TEXT,
    identifier          TEXT NOT NULL,
    send_state          INTEGER NOT NULL,
    send_time           TEXT,
    delivery_state      INTEGER NOT NULL,
    delivery_state_time TEXT,
    body                TEXT NOT NULL,
    body_format         INTEGER NOT NULL,
    meta_data           {BYTES} NOT NULL,
    meta_processing     {BYTES} NOT NULL,
    stored_at           TEXT NOT NULL
);
CREATE INDEX host_items_direction ON host_items (direction);
CREATE TABLE host_item_attachments (
    item_id             BIGINT NOT NULL,
    position            INTEGER NOT NULL,
    file_name           TEXT NOT NULL,
    reference           TEXT NOT NULL,
    meta_values         {BYTES} NOT NULL,
    content             {BYTES} NOT NULL,
    external_identifier TEXT NOT NULL,
    send_state          INTEGER NOT NULL,
    delivery_state      INTEGER NOT NULL,
    PRIMARY KEY (item_id, position)
);
)sql",
    // A response is stored once and a notification logged once, also when two processes take in the same
    // one at the same moment: unique keys decide, and the second insert gives way. Older duplicates keep
    // their rows under a marked identifier.
    R"sql(
UPDATE host_items SET identifier = identifier || ' #' || CAST(id AS TEXT)
 WHERE direction = 'in' AND identifier <> '' AND id > (
       SELECT MIN(earlier.id) FROM host_items earlier
        WHERE earlier.direction = 'in' AND earlier.identifier = host_items.identifier);
CREATE UNIQUE INDEX host_items_incoming_identifier ON host_items (identifier)
 WHERE direction = 'in' AND identifier <> '';
ALTER TABLE host_event_log ADD COLUMN once_key TEXT;
CREATE UNIQUE INDEX host_event_log_once_key ON host_event_log (once_key);
)sql",
    // The communication service: items waiting to be sent, the outbox files queued so far (by the key of
    // their name and content, so that none is queued twice), what the service last did, and which received
    // items a person has dealt with. Times are microseconds since the epoch, so that they compare as numbers.
    R"sql(
CREATE TABLE host_send_queue (
    item_id      BIGINT PRIMARY KEY,
    queued_at    BIGINT NOT NULL,
    attempts     INTEGER NOT NULL,
    next_attempt BIGINT NOT NULL,
    last_error   TEXT NOT NULL,
    source_file  TEXT NOT NULL
);
CREATE TABLE host_outbox_files (
    source_key TEXT PRIMARY KEY,
    item_id    BIGINT NOT NULL
);
CREATE TABLE host_service_state (
    name  TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
ALTER TABLE host_items ADD COLUMN handled INTEGER NOT NULL DEFAULT 0;
)sql",
    // An invoice is known by its bytes alone, whatever its file was called, so that a copy under another name
    // is not sent again; the entry also follows its outbox file until it was moved out (the outcome: "sent",
    // or why not). Files of the old layout were keyed by name and content (the checksum its last 64 letters);
    // one still waiting in the queue keeps waiting. Refused outbox files are listed until acknowledged.
    R"sql(
CREATE TABLE host_invoice_contents (
    content_sha256 TEXT PRIMARY KEY,
    item_id        BIGINT NOT NULL,
    source_file    TEXT NOT NULL,
    file_identity  TEXT NOT NULL,
    recorded_at    BIGINT NOT NULL,
    from_outbox    INTEGER NOT NULL,
    file_outcome   TEXT NOT NULL,
    file_settled   INTEGER NOT NULL
);
CREATE INDEX host_invoice_contents_unsettled ON host_invoice_contents (file_settled);
INSERT INTO host_invoice_contents (content_sha256, item_id, source_file, file_identity, recorded_at,
                                   from_outbox, file_outcome, file_settled)
SELECT substr(source_key, length(source_key) - 63), MIN(item_id), '', '', 0, 1, '', 1
  FROM host_outbox_files
 GROUP BY substr(source_key, length(source_key) - 63);
UPDATE host_invoice_contents
   SET file_settled = 0,
       source_file = (SELECT queue.source_file FROM host_send_queue queue
                       WHERE queue.item_id = host_invoice_contents.item_id)
 WHERE item_id IN (SELECT item_id FROM host_send_queue);
DROP TABLE host_outbox_files;
CREATE TABLE host_outbox_refusals (
    id           {ID},
    refused_at   BIGINT NOT NULL,
    file_name    TEXT NOT NULL,
    reason       TEXT NOT NULL,
    acknowledged INTEGER NOT NULL
);
)sql",
    // An invoice is also known by its canonical form (comments, line ends and whitespace between elements
    // do not count), so that a copy re-saved by an editor is not sent again. Entries recorded before have
    // none and are known by their bytes alone.
    R"sql(
ALTER TABLE host_invoice_contents ADD COLUMN canonical_sha256 TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX host_invoice_contents_canonical ON host_invoice_contents (canonical_sha256)
 WHERE canonical_sha256 <> '';
)sql",
    // The e-mail alerts: one row per event, its key unique, so that no event is mailed twice whatever
    // restarts (one that was being mailed when its service died has sending = 1 and is not mailed again).
    // digest_day names the local day whose digest takes it, empty for an e-mail of its own; mailed_at is 0
    // until it went out. The marks keep what the service looked at last (the highest incoming item id).
    // Times are microseconds since the epoch.
    R"sql(
CREATE TABLE host_alerts (
    event_key    TEXT PRIMARY KEY,
    kind         TEXT NOT NULL,
    parameters   TEXT NOT NULL,
    recorded_at  BIGINT NOT NULL,
    day          TEXT NOT NULL,
    digest_day   TEXT NOT NULL,
    sending      INTEGER NOT NULL,
    attempts     INTEGER NOT NULL,
    next_attempt BIGINT NOT NULL,
    last_error   TEXT NOT NULL,
    mailed_at    BIGINT NOT NULL
);
CREATE INDEX host_alerts_unmailed ON host_alerts (mailed_at, next_attempt);
CREATE INDEX host_alerts_day ON host_alerts (day);
CREATE TABLE host_alert_marks (
    name  TEXT PRIMARY KEY,
    value BIGINT NOT NULL
);
)sql",
    // The web console's named users (each with a role and an scrypt hash of their password) and their
    // sessions, kept here so that a restart logs nobody out; a session is known by the SHA-256 of its id, so
    // that a copy of the database lets nobody ride on it. The console's one password of the older layout
    // becomes the password of the user admin. Times are microseconds since the epoch.
    R"sql(
CREATE TABLE host_web_users (
    name          TEXT PRIMARY KEY,
    role          TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    changed_at    BIGINT NOT NULL
);
CREATE TABLE host_web_sessions (
    id_sha256  TEXT PRIMARY KEY,
    user_name  TEXT NOT NULL,
    csrf_token TEXT NOT NULL,
    started_at BIGINT NOT NULL,
    last_seen  BIGINT NOT NULL
);
CREATE INDEX host_web_sessions_user ON host_web_sessions (user_name);
INSERT INTO host_web_users (name, role, password_hash, changed_at)
SELECT 'admin', 'admin', {CONTENT_AS_TEXT}, 0 FROM host_datastore
 WHERE guid = '{4E7D2C91-5B3A-4F08-9C6E-1A2B3C4D5E6F}' AND variant = '';
DELETE FROM host_datastore WHERE guid = '{4E7D2C91-5B3A-4F08-9C6E-1A2B3C4D5E6F}';
)sql",
    // Settings changes are counted, in the transaction of each change, so that a reader keeps what it read
    // for as long as the count stays the same. An older program would change settings without counting: the
    // new layout version keeps it out.
    R"sql(
INSERT INTO host_meta (name, value) VALUES ('settings_changes', '0') ON CONFLICT (name) DO NOTHING;
)sql",
};

std::string ForBackend(std::string script, TDbBackend backend) {
    const bool postgres = backend == TDbBackend::PostgreSQL;
    const std::pair<std::string, std::string> words[] = {
        {"{ID}", postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT"},
        {"{BYTES}", postgres ? "BYTEA" : "BLOB"},
        {"{CONTENT_AS_TEXT}", postgres ? "convert_from(content, 'UTF8')" : "CAST(content AS TEXT)"},
    };
    for (const auto& [placeholder, word] : words) {
        for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at)) {
            script.replace(at, placeholder.size(), word);
        }
    }
    return script;
}

void ExecuteScript(TDatabase& database, const std::string& script) {
    std::size_t start = 0;
    while (start < script.size()) {
        const std::size_t end = script.find(';', start);
        const std::string statement =
            script.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (statement.find_first_not_of(" \t\r\n") != std::string::npos) {
            database.Execute(statement);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

// The version host_meta holds, 0 when it holds none.
int VersionInMeta(TDatabase& database) {
    const auto rows =
        database.Query("SELECT value FROM host_meta WHERE name = ?", {std::string("schema_version")});
    if (rows.empty()) {
        return 0;
    }
    // A damaged version must stop the opening: read loosely, it would select a wrong upgrade step, or none.
    const std::string text = AsText(rows.front().at(0));
    int version = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (error != std::errc() || end != text.data() + text.size() || version < 0) {
        throw Exception("The host database " + database.Location() + " has an unreadable layout version \"" +
                        text.substr(0, 40) + "\"");
    }
    return version;
}

bool HoldsMetaTable(TDatabase& database) {
    const char* query = database.Backend() == TDbBackend::SQLite
                            ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'host_meta'"
                            : "SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'host_meta' "
                              "AND table_schema = current_schema()";
    return AsInt64(database.Query(query).at(0).at(0)) > 0;
}

} // namespace

int StoredSchemaVersion(TDatabase& database) {
    database.Execute("CREATE TABLE IF NOT EXISTS host_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    return VersionInMeta(database);
}

std::optional<int> ReadSchemaVersion(TDatabase& database) {
    std::optional<int> version;
    database.InSnapshot([&] {
        if (HoldsMetaTable(database)) {
            version = VersionInMeta(database);
        }
    });
    return version;
}

void UpgradeHostSchema(TDatabase& database) {
    // The write lock only for a database that needs it: every opening but the first after an update reads
    // the current version and is done, also while another process's write is under way.
    if (ReadSchemaVersion(database) == CurrentSchemaVersion) {
        return;
    }
    database.InTransaction([&] {
        if (database.Backend() == TDbBackend::PostgreSQL) {
            // Two programs opening a new server database at once would both create the tables; the second
            // waits.
            database.Execute("SELECT pg_advisory_xact_lock(?)", {SchemaUpgradeLockKey});
        }
        const int stored = StoredSchemaVersion(database);
        if (stored > CurrentSchemaVersion) {
            throw Exception("The host database " + database.Location() + " has layout version " +
                            std::to_string(stored) + ", newer than this program's " +
                            std::to_string(CurrentSchemaVersion) + "; use a newer program");
        }
        for (int version = stored; version < CurrentSchemaVersion; ++version) {
            ExecuteScript(database,
                          ForBackend(Upgrades[static_cast<std::size_t>(version)], database.Backend()));
        }
        if (stored != CurrentSchemaVersion) {
            database.Execute("DELETE FROM host_meta WHERE name = ?", {std::string("schema_version")});
            database.Execute("INSERT INTO host_meta (name, value) VALUES (?, ?)",
                             {std::string("schema_version"), std::to_string(CurrentSchemaVersion)});
        }
    });
}

} // namespace host::db

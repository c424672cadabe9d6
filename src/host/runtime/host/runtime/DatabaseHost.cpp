/*
 * Builds the host's services over one shared database: settings, data store, event logger and
 * address plug-in all hold the same database pointer. The event logger writes to the database and,
 * when a console logger is given, also to that logger through a tee. Construction also loads any
 * stored trusted certificates into the HTTPS trust settings.
 */
#include "host/runtime/DatabaseHost.hpp"

#include "host/datastore/DatabaseDataStore.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/net/TrustStore.hpp"
#include "host/runtime/DatabaseAddressPlugin.hpp"
#include "host/settings/DatabaseSettings.hpp"

namespace host {

namespace {

std::shared_ptr<ITesselEventLogger> MakeEventLogger(const std::shared_ptr<db::TDatabase>& database,
                                                    std::shared_ptr<ITesselEventLogger> consoleLogger) {
    auto stored = std::make_shared<TDatabaseEventLogger>(database);
    // With no console logger, the database logger is used alone, without a tee around it.
    if (!consoleLogger) {
        return stored;
    }
    return std::make_shared<TTeeEventLogger>(
        std::vector<std::shared_ptr<ITesselEventLogger>>{stored, std::move(consoleLogger)});
}

} // namespace

// Members are initialised in declaration order with FDatabase first, so the later members can take
// FDatabase. Reordering the fields in the header would hand them an empty pointer.
TDatabaseHost::TDatabaseHost(std::shared_ptr<db::TDatabase> database,
                             std::shared_ptr<ITesselEventLogger> consoleLogger)
    : FDatabase(std::move(database)), FSettings(std::make_shared<TDatabaseSettings>(FDatabase)),
      FDataStore(std::make_shared<TDatabaseDataStore>(FDatabase)),
      FEventLogger(MakeEventLogger(FDatabase, std::move(consoleLogger))),
      FAddressPlugin(std::make_shared<TDatabaseAddressPlugin>(FDatabase)) {
    // The CA certificates the practice imported are trusted by every HTTPS client of this host.
    if (FDataStore->Exists(TrustedCertificatesGUID, "")) {
        // Reads the stored entry whole and passes it on as text. When no entry exists, this step
        // is skipped.
        TDataStreamWrapper stored(FDataStore->Get(TrustedCertificatesGUID, "")->GetContent());
        SetAdditionalTrustedCertificates(StringOf(StreamToRawByteString(stored)));
    }
}

TDatabaseHost::~TDatabaseHost() = default;

} // namespace host

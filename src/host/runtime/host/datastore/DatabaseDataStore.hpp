/*
 * Declares the store over the host database; each instance shares ownership of the database it was
 * given, so that database stays open for as long as the store lives.
 */
#pragma once

#include "host/datastore/DataStore.hpp"
#include "host/db/Database.hpp"

namespace host {

// The data store kept in the host database's "host_datastore" table.
class HOST_API TDatabaseDataStore : public IDataStore {
public:
    // The database must already hold host_datastore; nothing in the store creates it.
    explicit TDatabaseDataStore(std::shared_ptr<db::TDatabase> database);
    ~TDatabaseDataStore() override;

    bool Exists(const std::string& guid, const std::string& variant) override;
    std::shared_ptr<IDataStoreEntry> Get(const std::string& guid, const std::string& variant) override;
    void Put(const std::string& guid, const std::string& variant, const TBytes& content) override;
    void Remove(const std::string& guid, const std::string& variant) override;
    std::vector<std::string> Variants(const std::string& guid) override;

private:
    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host

#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"
#include "host/core/Stream.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// The content of a data-store entry as the host hands it out: read-only and positioned.
class HOST_API IDataStream {
public:
    virtual ~IDataStream();
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
};

class HOST_API IDataStoreEntry {
public:
    virtual ~IDataStoreEntry();
    virtual const std::string& Guid() const = 0;
    virtual std::shared_ptr<IDataStream> GetContent() = 0;
};

// Files kept by the host under a GUID (and an optional variant name; the empty variant is the entry itself).
class HOST_API IDataStore {
public:
    virtual ~IDataStore();
    virtual bool Exists(const std::string& guid, const std::string& variant) = 0;
    // The entry; raises host::Exception when there is none.
    virtual std::shared_ptr<IDataStoreEntry> Get(const std::string& guid, const std::string& variant) = 0;
    virtual void Put(const std::string& guid, const std::string& variant, const TBytes& content) = 0;
    virtual void Remove(const std::string& guid, const std::string& variant) = 0;

    // Beyond the practice server's data store: the variants stored under the GUID, the entry itself (the
    // empty variant) included, in no particular order. A host without it lists none.
    virtual std::vector<std::string> Variants(const std::string& guid);
};

// Lets a host data stream be read like any other stream. Writing is refused.
class HOST_API TDataStreamWrapper : public TStream {
public:
    explicit TDataStreamWrapper(std::shared_ptr<IDataStream> source);
    ~TDataStreamWrapper() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override;

private:
    std::shared_ptr<IDataStream> FSource;
};

} // namespace host

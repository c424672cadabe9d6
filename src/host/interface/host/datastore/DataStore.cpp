/*
 * Gives the data-store interfaces their virtual destructors and a default Variants that lists
 * nothing. TDataStreamWrapper forwards Read, Seek and Size to the host stream it keeps alive
 * through a shared pointer.
 */
#include "host/datastore/DataStore.hpp"

#include "host/core/Exception.hpp"

namespace host {

IDataStream::~IDataStream() = default;
IDataStoreEntry::~IDataStoreEntry() = default;
IDataStore::~IDataStore() = default;

std::vector<std::string> IDataStore::Variants(const std::string&) {
    return {};
}

// A null source raises here, so the forwarding methods never check it.
TDataStreamWrapper::TDataStreamWrapper(std::shared_ptr<IDataStream> source) : FSource(std::move(source)) {
    if (!FSource) {
        throw Exception("Data stream wrapper needs a data stream");
    }
}

TDataStreamWrapper::~TDataStreamWrapper() = default;

std::size_t TDataStreamWrapper::Read(void* buffer, std::size_t count) {
    return FSource->Read(buffer, count);
}

void TDataStreamWrapper::Write(const void*, std::size_t) {
    throw Exception("Data-store content is read-only");
}

std::int64_t TDataStreamWrapper::Seek(std::int64_t offset, TSeekOrigin origin) {
    return FSource->Seek(offset, origin);
}

std::int64_t TDataStreamWrapper::Size() const {
    return FSource->Size();
}

} // namespace host

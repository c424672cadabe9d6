#pragma once

#include "host/db/Database.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace medidata {

// The fields of an address that the partner synchronisation reads and writes.
enum class TPartnerField : std::uint8_t { BagNumber, Gln, Name, Street, Zip, City };

// One address of the host's address table ("adrpro_addresses_det") as the partner synchronisation sees it.
struct TPartnerAddress {
    // -1 for an address that is not stored yet.
    std::int64_t Id = -1;
    std::optional<std::int64_t> BagNumber;
    std::string Gln;
    std::string Name;
    std::string Street;
    std::string Zip;
    std::string City;
    // The fields changed since the address was read.
    std::uint8_t Changed = 0;

    std::string& Text(TPartnerField field);
    void MarkChanged(TPartnerField field) {
        Changed |= static_cast<std::uint8_t>(1u << static_cast<int>(field));
    }
    bool IsChanged(TPartnerField field) const { return (Changed >> static_cast<int>(field)) & 1u; }
};

// The addresses one synchronisation may touch: read in a few queries (by BAG number, then by company name),
// decided on in memory, and written back at the end, the changed fields of stored addresses and the new
// addresses in batches. A statement per participant made a large directory cost tens of thousands of round
// trips to the database.
class TPartnerAddressTable {
public:
    explicit TPartnerAddressTable(host::db::TDatabase& database) : FDatabase(database) {}

    // Reads the addresses with one of the BAG numbers and returns them in the order of their ids.
    std::vector<TPartnerAddress*> ReadByBagNumbers(const std::vector<std::int64_t>& numbers);
    // Reads the addresses with one of the company names; from now on WithName answers for them.
    void ReadByNames(const std::vector<std::string>& names);
    // The addresses with the company name, in the order of their ids; new ones come last, as they were added.
    const std::vector<TPartnerAddress*>& WithName(const std::string& name) const;

    // A new address, stored by Write. Its company name must be set before Add.
    TPartnerAddress& Add(TPartnerAddress address);

    // Writes the changed fields of stored addresses and inserts the new ones; returns the ids of the new
    // addresses in the order they were added.
    std::vector<std::int64_t> Write();

private:
    // Reads the addresses whose `column` holds one of `values`, a few thousand values per statement.
    template <typename TValue> void ReadWhereIn(const char* column, const std::vector<TValue>& values);
    void UpdateChanged();
    // Writes the changed fields of addresses that all changed in the same fields.
    void UpdateFields(const std::vector<TPartnerAddress*>& AAddresses);
    std::vector<std::int64_t> InsertNew();

    host::db::TDatabase& FDatabase;
    std::map<std::int64_t, TPartnerAddress> FStored;
    std::deque<TPartnerAddress> FNew;
    std::unordered_map<std::string, std::vector<TPartnerAddress*>> FByName;
};

} // namespace medidata

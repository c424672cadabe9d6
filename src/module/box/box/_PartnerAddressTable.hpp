#pragma once

#include "box/_TextArena.hpp"
#include "host/db/Database.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace medidata {

// The fields of an address that the partner synchronisation reads and writes.
enum class TPartnerField : std::uint8_t { BagNumber, Gln, Name, Street, Zip, City };

// One address of the host's address table ("adrpro_addresses_det") as the partner synchronisation sees it.
// Its texts live in the table that holds it, which also changes them (TPartnerAddressTable::SetText).
class TPartnerAddress {
public:
    // -1 for an address that is not stored yet.
    std::int64_t Id = -1;
    std::optional<std::int64_t> BagNumber;

    // The text of a field other than the BAG number.
    std::string_view Text(TPartnerField field) const;
    std::string_view Gln() const { return Text(TPartnerField::Gln); }

    void MarkChanged(TPartnerField field) {
        FChanged |= static_cast<std::uint8_t>(1u << static_cast<int>(field));
    }
    bool IsChanged(TPartnerField field) const { return (FChanged >> static_cast<int>(field)) & 1u; }
    // The fields changed since the address was read, a bit each.
    std::uint8_t ChangedFields() const noexcept { return FChanged; }

private:
    friend class TPartnerAddressTable;
    static constexpr int TextCount = 5;
    static constexpr std::uint32_t NoAddress = 0xFFFFFFFFu;

    // The texts of GLN, name, street, zip and city, in the table's arena.
    std::array<const char*, TextCount> FTexts{};
    std::array<std::uint32_t, TextCount> FLengths{};
    // The table's next address with the same company name.
    std::uint32_t FNextOfName = NoAddress;
    std::uint8_t FChanged = 0;
};

// The addresses one synchronisation may touch: read in a few queries (by BAG number, then by company name),
// decided on in memory, and written back at the end, the changed fields of stored addresses and the new
// addresses in batches. A statement per participant made a large directory cost tens of thousands of round
// trips to the database; and the addresses are kept compactly (texts side by side, an index of positions),
// since a synchronisation of a large directory holds tens of thousands of them.
class TPartnerAddressTable {
public:
    explicit TPartnerAddressTable(host::db::TDatabase& database) : FDatabase(database) {}

    // A table reads its addresses once, by BAG numbers or by company names: one phase of a synchronisation.
    //
    // Reads the addresses with one of the BAG numbers (ascending) and returns them in the order of their ids.
    // Of their texts only the GLN is read, the one field a match by BAG number writes.
    std::vector<TPartnerAddress*> ReadByBagNumbers(const std::vector<std::int64_t>& numbers);
    // Reads the addresses with one of the company names (ascending, distinct); from now on WithName answers
    // for them.
    void ReadByNames(const std::vector<std::string_view>& names);
    // The addresses with the company name, in the order of their ids; new ones come last, as they were added.
    std::vector<TPartnerAddress*> WithName(std::string_view name) const;

    // Makes `text` the field's (not the BAG number) when it differs, and marks the field changed. The text is
    // not copied: it must stay where it is for as long as the table lives, as a participant's record does.
    void SetText(TPartnerAddress& address, TPartnerField field, std::string_view text);
    // A new address, stored by Write. Its company name must be set (SetText) before Add, and the table's read
    // comes before the first Add.
    TPartnerAddress& Add(const TPartnerAddress& address);

    // Writes the changed fields of stored addresses and inserts the new ones; returns the ids of the new
    // addresses in the order they were added.
    std::vector<std::int64_t> Write();

private:
    // Reads `columns` of the addresses whose `column` holds one of `values`, a few thousand values per
    // statement.
    template <typename TValue>
    void ReadWhereIn(const char* columns, const char* column, const std::vector<TValue>& values);
    void Keep(const host::db::TDbRow& row);
    // The first address with the name, or NoAddress.
    std::uint32_t FirstWithName(std::string_view name) const;
    // Links the address at `position` in after the others with its name.
    void IndexName(std::uint32_t position);
    void GrowNameIndex();
    void UpdateChanged();
    // Writes the changed fields of addresses that all changed in the same fields.
    void UpdateFields(const std::vector<TPartnerAddress*>& AAddresses);
    std::vector<std::int64_t> InsertNew();

    host::db::TDatabase& FDatabase;
    // The texts of the addresses read.
    TTextArena FTexts;
    // The stored addresses read, then the new ones: a deque, so that an address stays where it is.
    std::deque<TPartnerAddress> FAddresses;
    std::size_t FStoredCount = 0;
    // The positions of the stored addresses in the order of their ids.
    std::vector<std::uint32_t> FStoredById;
    // Open addressing by the hash of the company name: the position + 1 of the first address with a name,
    // 0 for a free slot.
    std::vector<std::uint32_t> FNameSlots;
    std::size_t FNamesIndexed = 0;
    bool FRead = false;
};

} // namespace medidata

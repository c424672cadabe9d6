#include "box/_BoxProvider.hpp"
#include "box/_ParticipantPageReader.hpp"
#include "box/_PartnerAddressTable.hpp"
#include "host/core/Variant.hpp"
#include "host/json/JSONUtils.hpp"
#include "module/_ParticipantSnapshot.hpp"
#include "module/_dmMediPortMain.hpp"

#include <algorithm>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace medidata {

namespace {

namespace json = boost::json;

// New addresses of participants that name law types carry this marker of the host's address plug-in.
constexpr const char* LawTypeMarkerGUID = "{416797CE-9A2C-47D4-B699-CD5E34E64BA4}";
constexpr std::int64_t AddressSyncLockKey = 0x4D44416472657373; // "MDAdress"

// Takes a member into a field when it differs, as the field holds it: a BAG number as an integer. Only a
// scalar member (a string, a number, a Boolean) is taken. A value the field cannot hold (a BAG number
// "unknown") is left out like a member of the wrong type: one odd participant must not stop the
// synchronisation of all the others.
void CopyMember(TPartnerAddressTable& table, TPartnerAddress& address, const TJsonObject& participant,
                TParticipantMember member, TPartnerField field) {
    const std::optional<std::string_view> text = participant.Scalar(member);
    if (!text) {
        return;
    }
    if (field != TPartnerField::BagNumber) {
        table.SetText(address, field, *text);
        return;
    }
    if ((address.BagNumber ? std::to_string(*address.BagNumber) : std::string()) == *text) {
        return;
    }
    std::int64_t number = 0;
    try {
        number = host::TVariant(std::string(*text)).AsInt64();
    } catch (const host::Exception&) {
        return;
    }
    if (address.BagNumber != number) {
        address.BagNumber = number;
        address.MarkChanged(field);
    }
}

void UpdatePartnerAddress(TPartnerAddressTable& table, TPartnerAddress& address,
                          const TJsonObject& participant, bool full, bool withBAG) {
    if (full) {
        CopyMember(table, address, participant, TParticipantMember::Name, TPartnerField::Name);
        CopyMember(table, address, participant, TParticipantMember::Street, TPartnerField::Street);
        CopyMember(table, address, participant, TParticipantMember::Zip, TPartnerField::Zip);
        CopyMember(table, address, participant, TParticipantMember::Town, TPartnerField::City);
    }
    if (withBAG) {
        CopyMember(table, address, participant, TParticipantMember::BagNumber, TPartnerField::BagNumber);
    }
    CopyMember(table, address, participant, TParticipantMember::Gln, TPartnerField::Gln);
}

// An address is the participant's when both share the name and the GLN, or when the address has no GLN yet
// and shares the name. A value that is empty on both sides proves nothing: without a name only the GLN can
// match, without a GLN only the name. True when an address was the participant's.
bool UpdateByName(TPartnerAddressTable& table, const TJsonObject& participant) {
    const std::string_view gln = participant.Gln();
    const std::string_view name = participant.Text(TParticipantMember::Name);
    const bool hasName = !name.empty();
    const std::vector<TPartnerAddress*> named = table.WithName(name);
    bool matched = false;
    for (TPartnerAddress* address : named) {
        if (address->Gln() == gln && (hasName || !gln.empty())) {
            UpdatePartnerAddress(table, *address, participant, true, true);
            matched = true;
        }
    }
    for (auto address = named.begin(); !matched && hasName && address != named.end(); ++address) {
        if ((*address)->Gln().empty()) {
            UpdatePartnerAddress(table, **address, participant, true, true);
            matched = true;
        }
    }
    return matched;
}

} // namespace

void TMediDataBoxProviderComInstance::LoadMediDataPartnerData() {
    auto loading = std::make_unique<TMediDataPartnerList>();
    TParticipantSnapshotWriter stored(*dmMediPortMain->GetMainInterface());
    try {
        LoadParticipantPages(*loading, stored);
    } catch (...) {
        loading->ListLoaded();
        FPartialPartnerList = std::move(loading);
        SyncPartnerAddresses(*FPartialPartnerList);
        throw;
    }
    loading->ListLoaded();
    FPartnerList = std::move(loading);
    FPartnerListLoaded = host::Now();
    FPartialPartnerList.reset();
    // Stored before the address table is brought in step: the directory is whole, whatever becomes of that.
    stored.Complete(*FPartnerListLoaded, SnapshotFingerprint());
    SyncPartnerAddresses(*FPartnerList);
}

void TMediDataBoxProviderComInstance::LoadParticipantPages(TMediDataPartnerList& AList,
                                                           TParticipantSnapshotWriter& AStored) {
    const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
    TParticipantPageReader pages(*session);
    while (const std::optional<TParticipantPageText> text = pages.Next()) {
        // A page's thousand participants are read into records and dropped together: their nodes come from
        // one growing block instead of an allocation each.
        json::monotonic_resource pageMemory;
        const json::value page = WithRequestURL(
            *session, text->RelativeURL, [&] { return host::TJSONUtils::Parse(text->Body, &pageMemory); });
        if (page.is_array()) {
            AddParticipants(AList, page.as_array());
            AStored.AddPage(page.as_array(), AList.LastPage());
        }
    }
}

void TMediDataBoxProviderComInstance::AddParticipants(TMediDataPartnerList& AList,
                                                      const json::array& AParticipants) {
    AList.AddPage(AParticipants);
}

void TMediDataBoxProviderComInstance::SyncPartnerAddresses(const TMediDataPartnerList& AList) {
    // Two processes synchronising at once would both find a participant missing and both enter it: the whole
    // synchronisation is one transaction that no other synchronisation runs beside.
    host::db::TDatabase& database = *dmMediPortMain->GetMainInterface()->GetDatabase();
    database.InExclusiveTransaction(AddressSyncLockKey, [&] {
        // Each phase with addresses of its own, written when it is done: the name phase reads an address the
        // BAG phase changed as it is now, and a large directory's addresses are not all held at once.
        std::vector<const TJsonObject*> unmatched;
        {
            TPartnerAddressTable byBAGNumber(database);
            unmatched = UpdatePartnersByBAGNumber(byBAGNumber, AList);
            byBAGNumber.Write();
        }
        TPartnerAddressTable byName(database);
        const std::vector<const TJsonObject*> created = UpdatePartnersByName(byName, unmatched);
        AttachNewAddresses(byName.Write(), created);
    });
}

std::vector<const TJsonObject*>
TMediDataBoxProviderComInstance::UpdatePartnersByBAGNumber(TPartnerAddressTable& ATable,
                                                           const TMediDataPartnerList& AList) {
    // Of two participants with one BAG number, the later the Box delivered is the one an address of it takes.
    std::unordered_map<std::int64_t, const TJsonObject*> byBAGNumber;
    for (int i = 0; i < AList.Count(); ++i) {
        if (const std::optional<std::int64_t> number = AList.Items(i)->BagNumber()) {
            byBAGNumber.insert_or_assign(*number, AList.Items(i));
        }
    }
    std::vector<std::int64_t> numbers;
    numbers.reserve(byBAGNumber.size());
    for (const auto& [number, participant] : byBAGNumber) {
        numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());

    std::unordered_set<const TJsonObject*> matched;
    for (TPartnerAddress* address : ATable.ReadByBagNumbers(numbers)) {
        const TJsonObject* participant = byBAGNumber.at(*address->BagNumber);
        UpdatePartnerAddress(ATable, *address, *participant, false, false);
        matched.insert(participant);
    }
    std::vector<const TJsonObject*> unmatched;
    for (int i = 0; i < AList.Count(); ++i) {
        if (!matched.contains(AList.Items(i))) {
            unmatched.push_back(AList.Items(i));
        }
    }
    return unmatched;
}

std::vector<const TJsonObject*>
TMediDataBoxProviderComInstance::UpdatePartnersByName(TPartnerAddressTable& ATable,
                                                      const std::vector<const TJsonObject*>& AParticipants) {
    std::vector<const TJsonObject*> named;
    std::vector<std::string_view> names;
    for (const TJsonObject* participant : AParticipants) {
        const std::string_view name = participant->Text(TParticipantMember::Name);
        // Nothing identifies a participant with neither name nor GLN: it would enter a new empty address at
        // every synchronisation.
        if (!name.empty() || !participant->Gln().empty()) {
            named.push_back(participant);
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    ATable.ReadByNames(names);

    std::vector<const TJsonObject*> created;
    for (const TJsonObject* participant : named) {
        if (!UpdateByName(ATable, *participant)) {
            // A new address is stored even when the participant had nothing to write into it: it is the
            // address the assignment and the marker are attached to.
            TPartnerAddress address;
            UpdatePartnerAddress(ATable, address, *participant, true, true);
            ATable.Add(address);
            created.push_back(participant);
        }
    }
    return created;
}

void TMediDataBoxProviderComInstance::AttachNewAddresses(
    const std::vector<std::int64_t>& AAddressIDs, const std::vector<const TJsonObject*>& AParticipants) {
    const std::int64_t assignmentID = dmMediPortMain->GetPartnerAssignmentID();
    host::IAddressPlugin& plugin = *dmMediPortMain->RirovadovOriDedavu->GetPlugin();
    if (assignmentID > 0) {
        plugin.AssignAddressesToAssignment(AAddressIDs, assignmentID, 0);
    }
    std::vector<std::int64_t> withLawTypes;
    for (std::size_t i = 0; i < AAddressIDs.size(); ++i) {
        if (AParticipants[i]->HasLawTypes()) {
            withLawTypes.push_back(AAddressIDs[i]);
        }
    }
    plugin.AttachMarkerToAddresses(LawTypeMarkerGUID, withLawTypes);
}

} // namespace medidata

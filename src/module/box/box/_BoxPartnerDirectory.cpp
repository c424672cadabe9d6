#include "box/_BoxProvider.hpp"
#include "box/_PartnerAddressTable.hpp"
#include "host/core/Variant.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/net/HTTPUtils.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_ParticipantSnapshot.hpp"
#include "module/_dmMediPortMain.hpp"

#include <algorithm>
#include <boost/json/value.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace medidata {

namespace {

namespace json = boost::json;

constexpr const char* ParticipantsPath = "ela/participants";
// New addresses of participants that name law types carry this marker of the host's address plug-in.
constexpr const char* LawTypeMarkerGUID = "{416797CE-9A2C-47D4-B699-CD5E34E64BA4}";
constexpr std::int64_t AddressSyncLockKey = 0x4D44416472657373; // "MDAdress"

// The relative URL of the page a "next" link points to: our own path with the link's query, whatever host
// and path the link names. Empty when the link has no query, which names no other page of the list.
std::string NextParticipantsURL(const std::string& link) {
    const std::size_t query = link.find('?');
    return query == std::string::npos ? std::string() : ParticipantsPath + link.substr(query);
}

// An error that stops the directory's paging, with the URL of the page it stopped at on its last line, as the
// errors of the requests have it.
EMediPortException DirectoryError(const std::string& text, const TMediDataHTTP& session,
                                  const std::string& relativeURL) {
    return EMediPortException(text + "\r\nURL: " + session.BaseURL() + relativeURL);
}

// The member's text when it is a scalar the address table can hold; nothing for a missing member, null,
// arrays and objects.
std::optional<std::string> ScalarText(const TJsonObject& participant, const char* member) {
    const json::value* value = participant.if_contains(member);
    if (!value || !(value->is_string() || value->is_number() || value->is_bool())) {
        return std::nullopt;
    }
    return host::TJSONUtils::SafeAsString(participant, member);
}

std::string GLNOf(const TJsonObject& participant) {
    const json::value* gln = participant.if_contains("glnReceiver");
    return gln && gln->is_string() ? std::string(gln->as_string()) : std::string();
}

bool HasLawTypes(const TJsonObject& participant) {
    const json::value* lawTypes = participant.if_contains("lawTypes");
    return lawTypes && lawTypes->is_array() && !lawTypes->as_array().empty();
}

// Takes a member into a field when it differs, as the field holds it: a BAG number as an integer. A value the
// field cannot hold (a BAG number "unknown") is left out like a member of the wrong type: one odd participant
// must not stop the synchronisation of all the others.
void CopyMember(TPartnerAddress& address, const TJsonObject& participant, const char* member,
                TPartnerField field) {
    const std::optional<std::string> text = ScalarText(participant, member);
    if (!text) {
        return;
    }
    if (field != TPartnerField::BagNumber) {
        std::string& value = address.Text(field);
        if (value != *text) {
            value = *text;
            address.MarkChanged(field);
        }
        return;
    }
    if ((address.BagNumber ? std::to_string(*address.BagNumber) : std::string()) == *text) {
        return;
    }
    std::int64_t number = 0;
    try {
        number = host::TVariant(*text).AsInt64();
    } catch (const host::Exception&) {
        return;
    }
    if (address.BagNumber != number) {
        address.BagNumber = number;
        address.MarkChanged(field);
    }
}

void UpdatePartnerAddress(TPartnerAddress& address, const TJsonObject& participant, bool full, bool withBAG) {
    if (full) {
        CopyMember(address, participant, "name", TPartnerField::Name);
        CopyMember(address, participant, "street", TPartnerField::Street);
        CopyMember(address, participant, "zipCode", TPartnerField::Zip);
        CopyMember(address, participant, "town", TPartnerField::City);
    }
    if (withBAG) {
        CopyMember(address, participant, "bagNumber", TPartnerField::BagNumber);
    }
    CopyMember(address, participant, "glnReceiver", TPartnerField::Gln);
}

// Boost.JSON keeps every integer that fits 64 signed bits as int64; larger ones fit no BAG number column.
std::optional<std::int64_t> BAGNumberOf(const TJsonObject& participant) {
    const json::value* bagNumber = participant.if_contains("bagNumber");
    if (bagNumber && bagNumber->is_int64()) {
        return bagNumber->as_int64();
    }
    return std::nullopt;
}

// An address is the participant's when both share the name and the GLN, or when the address has no GLN yet
// and shares the name. A value that is empty on both sides proves nothing: without a name only the GLN can
// match, without a GLN only the name. True when an address was the participant's.
bool UpdateByName(TPartnerAddressTable& table, const TJsonObject& participant) {
    const std::string gln = GLNOf(participant);
    const bool hasName = !host::TJSONUtils::SafeAsString(participant, "name").empty();
    const std::vector<TPartnerAddress*>& named =
        table.WithName(host::TJSONUtils::SafeAsString(participant, "name"));
    bool matched = false;
    for (TPartnerAddress* address : named) {
        if (address->Gln == gln && (hasName || !gln.empty())) {
            UpdatePartnerAddress(*address, participant, true, true);
            matched = true;
        }
    }
    for (auto address = named.begin(); !matched && hasName && address != named.end(); ++address) {
        if ((*address)->Gln.empty()) {
            UpdatePartnerAddress(**address, participant, true, true);
            matched = true;
        }
    }
    return matched;
}

} // namespace

void TMediDataBoxProviderComInstance::LoadMediDataPartnerData() {
    auto loading = std::make_unique<TMediDataPartnerList>();
    TParticipantSnapshotText delivered;
    try {
        LoadParticipantPages(*loading, delivered);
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
    host::IMainInterface& host = *dmMediPortMain->GetMainInterface();
    SaveParticipantSnapshot(host, delivered, *FPartnerListLoaded, SnapshotFingerprint());
    SyncPartnerAddresses(*FPartnerList);
}

void TMediDataBoxProviderComInstance::LoadParticipantPages(TMediDataPartnerList& AList,
                                                           TParticipantSnapshotText& ADelivered) {
    std::string relativeURL = std::string(ParticipantsPath) + "?limit=1000";
    const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
    for (int pages = 0; !relativeURL.empty(); ++pages) {
        if (pages == MaxListPages) {
            throw DirectoryError("The participant directory has more than " + std::to_string(MaxListPages) +
                                     " pages",
                                 *session, relativeURL);
        }
        json::value page = session->GetBoxJSON(relativeURL);
        if (page.is_array()) {
            // The list keeps its participants in an order of its own; the stored directory keeps the Box's.
            for (const json::value& element : page.as_array()) {
                if (element.is_object()) {
                    ADelivered.Add(element.as_object());
                }
            }
            AddParticipants(AList, page.as_array());
        }
        const std::string link = host::THTTPUtils::GetHeaderLink(session->Response.RawHeaders, "next");
        const std::string next = link.empty() ? std::string() : NextParticipantsURL(link);
        if (!next.empty() && next == relativeURL) {
            throw DirectoryError("The participant directory names the page just read as its next page",
                                 *session, relativeURL);
        }
        relativeURL = next;
    }
}

void TMediDataBoxProviderComInstance::AddParticipants(TMediDataPartnerList& AList,
                                                      json::array& AParticipants) {
    std::vector<const TJsonObject*> taken;
    for (auto element = AParticipants.rbegin(); element != AParticipants.rend(); ++element) {
        if (element->is_object()) {
            auto* participant = new TJsonObject(std::move(element->as_object()));
            AList.Add(participant);
            taken.push_back(participant);
        }
    }
    // Taken from the last to the first: the Box's order is the reverse.
    AList.AppendDelivered({taken.rbegin(), taken.rend()});
}

void TMediDataBoxProviderComInstance::SyncPartnerAddresses(const TMediDataPartnerList& AList) {
    // Two processes synchronising at once would both find a participant missing and both enter it: the whole
    // synchronisation is one transaction that no other synchronisation runs beside.
    host::db::TDatabase& database = *dmMediPortMain->GetMainInterface()->GetDatabase();
    database.InExclusiveTransaction(AddressSyncLockKey, [&] {
        TPartnerAddressTable table(database);
        const std::vector<const TJsonObject*> unmatched = UpdatePartnersByBAGNumber(table, AList);
        const std::vector<const TJsonObject*> created = UpdatePartnersByName(table, unmatched);
        AttachNewAddresses(table.Write(), created);
    });
}

std::vector<const TJsonObject*>
TMediDataBoxProviderComInstance::UpdatePartnersByBAGNumber(TPartnerAddressTable& ATable,
                                                           const TMediDataPartnerList& AList) {
    // Of two participants with one BAG number, the later the Box delivered is the one an address of it takes.
    const std::vector<const TJsonObject*>& participants = AList.InDeliveryOrder();
    std::unordered_map<std::int64_t, const TJsonObject*> byBAGNumber;
    for (const TJsonObject* participant : participants) {
        if (const std::optional<std::int64_t> number = BAGNumberOf(*participant)) {
            byBAGNumber.insert_or_assign(*number, participant);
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
        UpdatePartnerAddress(*address, *participant, false, false);
        matched.insert(participant);
    }
    std::vector<const TJsonObject*> unmatched;
    for (const TJsonObject* participant : participants) {
        if (!matched.contains(participant)) {
            unmatched.push_back(participant);
        }
    }
    return unmatched;
}

std::vector<const TJsonObject*>
TMediDataBoxProviderComInstance::UpdatePartnersByName(TPartnerAddressTable& ATable,
                                                      const std::vector<const TJsonObject*>& AParticipants) {
    std::vector<const TJsonObject*> named;
    std::vector<std::string> names;
    for (const TJsonObject* participant : AParticipants) {
        std::string name = host::TJSONUtils::SafeAsString(*participant, "name");
        // Nothing identifies a participant with neither name nor GLN: it would enter a new empty address at
        // every synchronisation.
        if (!name.empty() || !GLNOf(*participant).empty()) {
            named.push_back(participant);
            names.push_back(std::move(name));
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
            UpdatePartnerAddress(address, *participant, true, true);
            ATable.Add(std::move(address));
            created.push_back(participant);
        }
    }
    return created;
}

void TMediDataBoxProviderComInstance::AttachNewAddresses(
    const std::vector<std::int64_t>& AAddressIDs, const std::vector<const TJsonObject*>& AParticipants) {
    const std::int64_t assignmentID = dmMediPortMain->GetPartnerAssignmentID();
    host::IAddressPlugin& plugin = *dmMediPortMain->RirovadovOriDedavu->GetPlugin();
    for (std::size_t i = 0; i < AAddressIDs.size(); ++i) {
        if (assignmentID > 0) {
            plugin.AssignAddressToAssignment(AAddressIDs[i], assignmentID, 0);
        }
        if (HasLawTypes(*AParticipants[i])) {
            plugin.AttachMarker(LawTypeMarkerGUID, AAddressIDs[i]);
        }
    }
}

} // namespace medidata

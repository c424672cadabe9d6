#include "box/_BoxProvider.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/net/HTTPUtils.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_ParticipantSnapshot.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/value.hpp>
#include <optional>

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

std::string FieldText(const TNxPartnerRecordSet& recordSet, int record, int field) {
    return recordSet.GetValue(record, field, false).AsString();
}

void CopyMember(TNxPartnerRecordSet& recordSet, int record, const TJsonObject& participant,
                const char* member, int field) {
    const std::optional<std::string> text = ScalarText(participant, member);
    if (!text || FieldText(recordSet, record, field) == *text) {
        return;
    }
    try {
        recordSet.SetValue(record, field, *text);
    } catch (const host::Exception&) {
        // A value the field cannot hold (a BAG number "unknown") is left out like a member of the wrong type:
        // one odd participant must not stop the synchronisation of all the others.
    }
}

// The list keeps its participants in an order of its own; the stored directory keeps the Box's.
void CopyParticipants(const json::array& page, json::array& delivered) {
    for (const json::value& element : page) {
        if (element.is_object()) {
            delivered.push_back(element);
        }
    }
}

} // namespace

void TMediDataBoxProviderComInstance::LoadMediDataPartnerData() {
    auto loading = std::make_unique<TMediDataPartnerList>();
    json::array delivered;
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
    FPartialPartnerList.reset();
    // Stored before the address table is brought in step: the directory is whole, whatever becomes of that.
    SaveParticipantSnapshot(*dmMediPortMain->GetMainInterface(), delivered);
    SyncPartnerAddresses(*FPartnerList);
}

void TMediDataBoxProviderComInstance::LoadParticipantPages(TMediDataPartnerList& AList,
                                                           json::array& ADelivered) {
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
            CopyParticipants(page.as_array(), ADelivered);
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
    for (auto element = AParticipants.rbegin(); element != AParticipants.rend(); ++element) {
        if (element->is_object()) {
            AList.Add(new TJsonObject(std::move(element->as_object())));
        }
    }
}

void TMediDataBoxProviderComInstance::SyncPartnerAddresses(const TMediDataPartnerList& AList) {
    // Two processes synchronising at once would both find a participant missing and both enter it: the whole
    // synchronisation is one transaction that no other synchronisation runs beside.
    dmMediPortMain->GetMainInterface()->GetDatabase()->InExclusiveTransaction(
        AddressSyncLockKey, [&] { SyncPartnerAddressesNow(AList); });
}

void TMediDataBoxProviderComInstance::SyncPartnerAddressesNow(const TMediDataPartnerList& AList) {
    TMediDataPartnerList workingCopy(false);
    workingCopy.AddList(AList);

    TNxPartnerRecordSet recordSet(nullptr, dmMediPortMain);
    recordSet.SetAutoOpen(false);
    recordSet.SetSelectAllFields(false);
    recordSet.SetSchemaName("adrpro_addresses_det");
    for (const char* field : {"id", "bagnumber", "pravelgln"}) {
        recordSet.AddSelectField(field);
    }

    host::TSortedIntegerList bagNumbers;
    for (int i = 0; i < workingCopy.Count(); ++i) {
        TJsonObject* participant = workingCopy.Items(i);
        const json::value* bagNumber = participant->if_contains("bagNumber");
        // Boost.JSON keeps every integer that fits 64 signed bits as int64; larger ones fit no BAG number
        // column.
        if (bagNumber && bagNumber->is_int64()) {
            const std::int64_t number = bagNumber->to_number<std::int64_t>();
            bagNumbers.Add(number);
            workingCopy.BAGDict().insert_or_assign(number, participant);
        }
    }
    if (bagNumbers.Count() > 0) {
        recordSet.ActiveSchema().AddFilter("bagnumber", bagNumbers.CommaText(), host::nftInList);
        recordSet.Open();
        UpdatePartnersByBAGNumber(recordSet, workingCopy);
        recordSet.Close();
        recordSet.ClearFilters();
    }
    if (workingCopy.Count() > 0) {
        UpdatePartnersByName(recordSet, workingCopy);
    }
}

void TMediDataBoxProviderComInstance::UpdatePartnersByBAGNumber(TNxPartnerRecordSet& ARecordSet,
                                                                TMediDataPartnerList& AList) {
    for (int record = 0; record < ARecordSet.RecordCount(); ++record) {
        const host::TVariant stored = ARecordSet.GetValue(record, ARecordSet.BAGNumFieldIndex(), false);
        if (stored.IsNull()) {
            continue;
        }
        const auto found = AList.BAGDict().find(stored.AsInt64());
        if (found != AList.BAGDict().end()) {
            TJsonObject* participant = found->second;
            UpdatePartnerRecord(ARecordSet, record, *participant, false, false);
            AList.Remove(participant);
        }
    }
    AList.InvalidateBAGDict();
}

void TMediDataBoxProviderComInstance::UpdatePartnersByName(TNxPartnerRecordSet& ARecordSet,
                                                           TMediDataPartnerList& AList) {
    const std::int64_t assignmentID = dmMediPortMain->GetPartnerAssignmentID();
    for (const char* field : {"companyname", "adress", "zip", "city"}) {
        ARecordSet.AddSelectField(field);
    }
    host::TNxFilterItem& nameFilter = ARecordSet.ActiveSchema().AddFilter("companyname", std::string());
    for (int i = 0; i < AList.Count(); ++i) {
        const TJsonObject& participant = *AList.Items(i);
        const std::string name = host::TJSONUtils::SafeAsString(participant, "name");
        // Nothing identifies a participant with neither name nor GLN: it would enter a new empty address at
        // every synchronisation.
        if (name.empty() && GLNOf(participant).empty()) {
            continue;
        }
        nameFilter.SetValue(name);
        ARecordSet.Open();
        UpdateOrCreateByName(ARecordSet, participant, assignmentID);
    }
}

// An address is the participant's when both share the name and the GLN, or when the address has no GLN yet
// and shares the name. A value that is empty on both sides proves nothing: without a name only the GLN can
// match, without a GLN only the name.
void TMediDataBoxProviderComInstance::UpdateOrCreateByName(TNxPartnerRecordSet& ARecordSet,
                                                           const TJsonObject& AParticipant,
                                                           std::int64_t AAssignmentID) {
    const std::string gln = GLNOf(AParticipant);
    const bool hasName = !host::TJSONUtils::SafeAsString(AParticipant, "name").empty();
    bool matched = false;
    for (int record = 0; record < ARecordSet.RecordCount(); ++record) {
        if (FieldText(ARecordSet, record, ARecordSet.GLNFieldIndex()) == gln && (hasName || !gln.empty())) {
            UpdatePartnerRecord(ARecordSet, record, AParticipant, true, true);
            matched = true;
        }
    }
    for (int record = 0; !matched && hasName && record < ARecordSet.RecordCount(); ++record) {
        if (FieldText(ARecordSet, record, ARecordSet.GLNFieldIndex()).empty()) {
            UpdatePartnerRecord(ARecordSet, record, AParticipant, true, true);
            matched = true;
        }
    }
    if (matched) {
        return;
    }
    const int record = ARecordSet.AddRecord();
    UpdatePartnerRecord(ARecordSet, record, AParticipant, true, true);
    const std::int64_t addressID = ARecordSet.GetDatabaseID(record);
    if (AAssignmentID > 0) {
        dmMediPortMain->RirovadovOriDedavu->GetPlugin()->AssignAddressToAssignment(addressID, AAssignmentID,
                                                                                   0);
    }
    if (HasLawTypes(AParticipant)) {
        dmMediPortMain->RirovadovOriDedavu->GetPlugin()->AttachMarker(LawTypeMarkerGUID, addressID);
    }
}

void TMediDataBoxProviderComInstance::UpdatePartnerRecord(TNxPartnerRecordSet& ARecordSet, int ARecord,
                                                          const TJsonObject& AParticipant, bool AFull,
                                                          bool AWithBAG) {
    if (AFull) {
        CopyMember(ARecordSet, ARecord, AParticipant, "name", ARecordSet.ComanyFieldIndex());
        CopyMember(ARecordSet, ARecord, AParticipant, "street", ARecordSet.AddressFieldIndex());
        CopyMember(ARecordSet, ARecord, AParticipant, "zipCode", ARecordSet.ZIPFieldIndex());
        CopyMember(ARecordSet, ARecord, AParticipant, "town", ARecordSet.CityFieldIndex());
    }
    if (AWithBAG) {
        CopyMember(ARecordSet, ARecord, AParticipant, "bagNumber", ARecordSet.BAGNumFieldIndex());
    }
    CopyMember(ARecordSet, ARecord, AParticipant, "glnReceiver", ARecordSet.GLNFieldIndex());
    // A new address is stored even when the participant had nothing to write into it: it is the address the
    // assignment and the marker are attached to.
    if (ARecordSet.IsRecordChanged(ARecord) || ARecordSet.GetDatabaseID(ARecord) < 0) {
        ARecordSet.SaveRecord(ARecord);
    }
}

} // namespace medidata

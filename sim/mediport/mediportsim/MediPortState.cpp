/*
 * Keeps the simulator's shared state behind one mutex: the partner directory, the sent and
 * received documents, the call log, the next identifier and the pending send failure. Each public
 * method takes FMutex. Load runs only from the constructor, and FileResponse and Store run with
 * the lock their caller already holds. Each change to sent or received documents ends in Store,
 * which writes everything but the call log to the JSON state file when one is set. Send,
 * FileResponse and AddReceived all draw identifiers from one counter.
 */
#include "mediportsim/MediPortState.hpp"

#include "simcommon/InvoiceResponse.hpp"
#include "simcommon/RequestFacts.hpp"

#include <boost/json.hpp>
#include <fstream>
#include <sstream>

namespace mediportsim {

namespace {

namespace json = boost::json;

// The key names must stay the same as the ones Load reads back, or a stored state can no longer be
// loaded.
json::object ToJson(const TSentDocument& document) {
    return {{"mdid", document.Mdid},
            {"receiverEan", document.ReceiverEan},
            {"senderDocID", document.SenderDocID},
            {"xml", document.XmlContent},
            {"printCenter", document.PrintCenter},
            {"printLanguage", document.PrintLanguage},
            {"transferStatus", document.TransferStatus},
            {"settled", document.Settled}};
}

// The date is written with FormatLocalDateTime and read back with ISO8601ToDate.
json::object ToJson(const TReceivedDocument& document) {
    return {{"mdid", document.Mdid},
            {"senderEan", document.SenderEan},
            {"receiverEan", document.ReceiverEan},
            {"senderDocID", document.SenderDocID},
            {"subject", document.Subject},
            {"xml", document.XmlContent},
            {"received", host::FormatLocalDateTime(document.DateReceived)}};
}

// at throws when the member is missing, and as_string throws when it is no string; Load lets
// either escape to the constructor's caller.
std::string Text(const json::object& object, const char* name) {
    return std::string(object.at(name).as_string());
}

// Reads any JSON number as 64 bits, then narrows it to the 32-bit fields.
std::int32_t Number(const json::object& object, const char* name) {
    return static_cast<std::int32_t>(object.at(name).to_number<std::int64_t>());
}

} // namespace

// Load runs here, so a malformed state file makes the constructor throw.
TMediPortState::TMediPortState(unsigned participants, std::filesystem::path stateFile)
    : FPartners(simcommon::TParticipantDirectory::Generate(participants)), FStateFile(std::move(stateFile)) {
    Load();
}

void TMediPortState::Record(TCall call) {
    const std::lock_guard lock(FMutex);
    FCalls.push_back(std::move(call));
}

std::vector<TCall> TMediPortState::Calls() const {
    const std::lock_guard lock(FMutex);
    return FCalls;
}

std::int32_t TMediPortState::Send(TSentDocument document) {
    const std::lock_guard lock(FMutex);
    // Whatever the caller set is overwritten. In a fresh state the first document gets 1001, the
    // next 1002, and each starts in status 1.
    document.Mdid = FNextMdid++;
    document.TransferStatus = 1;
    FSent.push_back(std::move(document));
    Store();
    return FSent.back().Mdid;
}

std::int32_t TMediPortState::QueryStatus(std::int32_t mdid) {
    const std::lock_guard lock(FMutex);
    for (TSentDocument& sent : FSent) {
        if (sent.Mdid != mdid) {
            continue;
        }
        // The guard makes only the first query decide the status and file a response; later
        // queries just return it.
        if (!sent.Settled) {
            sent.Settled = true;
            const bool partner = FPartners.Find(sent.ReceiverEan) != nullptr;
            // This reads as (partner || PrintCenter) ? 2 : 4. A non-partner EAN with PrintCenter
            // set is delivered (2), yet FileResponse then finds no insurer and files nothing.
            sent.TransferStatus = partner || sent.PrintCenter ? 2 : 4;
            if (sent.TransferStatus == 2) {
                FileResponse(sent);
            }
            Store();
        }
        return sent.TransferStatus;
    }
    // An identifier that was never sent reports 0 and changes nothing.
    return 0;
}

// Precondition: FMutex is held by the caller. std::mutex is not recursive, so locking here would
// deadlock QueryStatus.
void TMediPortState::FileResponse(const TSentDocument& sent) {
    const simcommon::TParticipant* insurer = FPartners.Find(sent.ReceiverEan);
    if (!insurer || insurer->Answer == simcommon::TAnswer::None) {
        return;
    }
    const simcommon::TRequestFacts request = simcommon::ReadRequestFacts(sent.XmlContent);
    TReceivedDocument response;
    // Drawing from the same counter as Send keeps the identifiers of responses and sent documents
    // from colliding.
    response.Mdid = FNextMdid++;
    response.SenderEan = sent.ReceiverEan;
    response.ReceiverEan = request.TransportFrom;
    response.SenderDocID = sent.SenderDocID;
    // Falls back to the sent document's own ID when the XML names no request ID.
    response.Subject = "Antwort " + (request.RequestId.empty() ? sent.SenderDocID : request.RequestId);
    response.XmlContent =
        simcommon::MakeInvoiceResponse(request, insurer->Answer, simcommon::ResponderOf(insurer->Record));
    response.DateReceived = host::Now();
    FReceived.push_back(std::move(response));
}

// Marks the document settled, so QueryStatus returns this status instead of deciding one. An
// unknown mdid changes nothing, but the file is still rewritten.
void TMediPortState::SetTransferStatus(std::int32_t mdid, std::int32_t status) {
    const std::lock_guard lock(FMutex);
    for (TSentDocument& sent : FSent) {
        if (sent.Mdid == mdid) {
            sent.TransferStatus = status;
            sent.Settled = true;
        }
    }
    Store();
}

std::vector<TReceivedDocument> TMediPortState::Received() const {
    const std::lock_guard lock(FMutex);
    return FReceived;
}

void TMediPortState::Acknowledge(std::int32_t mdid) {
    const std::lock_guard lock(FMutex);
    std::erase_if(FReceived, [&](const TReceivedDocument& document) { return document.Mdid == mdid; });
    Store();
}

void TMediPortState::AddReceived(TReceivedDocument document) {
    const std::lock_guard lock(FMutex);
    document.Mdid = FNextMdid++;
    FReceived.push_back(std::move(document));
    Store();
}

std::vector<TSentDocument> TMediPortState::Sent() const {
    const std::lock_guard lock(FMutex);
    return FSent;
}

void TMediPortState::FailSendAfterIdentifier(unsigned successfulSends) {
    const std::lock_guard lock(FMutex);
    FSendsBeforeFailure = static_cast<int>(successfulSends);
}

// A negative count means no failure is pending. After FailSendAfterIdentifier(2), the calls return
// false, false and then true, and the count ends at -1, so no further failure follows.
bool TMediPortState::TakeSendFailure() {
    const std::lock_guard lock(FMutex);
    if (FSendsBeforeFailure < 0) {
        return false;
    }
    return FSendsBeforeFailure-- == 0;
}

void TMediPortState::Load() {
    // Without a path or an existing file, the state starts empty with the next identifier at 1001.
    if (FStateFile.empty() || !std::filesystem::exists(FStateFile)) {
        return;
    }
    std::ifstream input(FStateFile, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    const json::object state = json::parse(text.str()).as_object();
    FNextMdid = Number(state, "nextMdid");
    for (const json::value& value : state.at("sent").as_array()) {
        const json::object& sent = value.as_object();
        // The braced values follow the member order of TSentDocument; reordering the struct would
        // silently mix up fields here.
        FSent.push_back({Number(sent, "mdid"), Text(sent, "receiverEan"), Text(sent, "senderDocID"),
                         Text(sent, "xml"), sent.at("printCenter").as_bool(), Number(sent, "printLanguage"),
                         Number(sent, "transferStatus"), sent.at("settled").as_bool()});
    }
    for (const json::value& value : state.at("received").as_array()) {
        const json::object& received = value.as_object();
        FReceived.push_back({Number(received, "mdid"), Text(received, "senderEan"),
                             Text(received, "receiverEan"), Text(received, "senderDocID"),
                             Text(received, "subject"), Text(received, "xml"),
                             host::ISO8601ToDate(Text(received, "received"))});
    }
}

void TMediPortState::Store() const {
    if (FStateFile.empty()) {
        return;
    }
    json::array sent;
    for (const TSentDocument& document : FSent) {
        sent.push_back(ToJson(document));
    }
    json::array received;
    for (const TReceivedDocument& document : FReceived) {
        received.push_back(ToJson(document));
    }
    const json::object state{
        {"nextMdid", FNextMdid}, {"sent", std::move(sent)}, {"received", std::move(received)}};
    // Writes the new state beside the file and then renames it over the file, so the file is
    // replaced whole rather than rewritten in place.
    const std::filesystem::path temporary = FStateFile.string() + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << json::serialize(state);
    std::filesystem::rename(temporary, FStateFile);
}

} // namespace mediportsim

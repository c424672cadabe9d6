#pragma once

#include "host/core/Clock.hpp"
#include "simcommon/Participants.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace mediportsim {

// A document the practice handed to the MediPort client.
struct TSentDocument {
    std::int32_t Mdid = 0;
    std::string ReceiverEan;
    std::string SenderDocID;
    std::string XmlContent;
    bool PrintCenter = false;
    std::int32_t PrintLanguage = 0;
    std::int32_t TransferStatus = 1;
    // Delivered or refused by the first status query, or set by hand; queried again, the status stays.
    bool Settled = false;
};

// A document the MediPort client received for the practice: an insurer's invoice response.
struct TReceivedDocument {
    std::int32_t Mdid = 0;
    std::string SenderEan;
    std::string ReceiverEan;
    std::string SenderDocID;
    std::string Subject;
    std::string XmlContent;
    host::TDateTime DateReceived{};
};

// One call of the mailbox as the MediPort client saw it, for tests and for the curious.
struct TCall {
    std::string Name;
    std::vector<std::string> Arguments;
    std::uint64_t Thread = 0;
};

// What the MediPort client knows: its partners, what was sent and received, and what it was asked. Shared by
// every object of the simulator; optionally kept in a JSON file, so that one host program run finds what the
// last one sent.
class TMediPortState {
public:
    explicit TMediPortState(unsigned participants = 50, std::filesystem::path stateFile = {});

    const simcommon::TParticipantDirectory& Partners() const noexcept { return FPartners; }

    // Records what the mailbox was asked.
    void Record(TCall call);
    std::vector<TCall> Calls() const;

    // Takes the document over and returns its new identifier.
    std::int32_t Send(TSentDocument document);
    // The document's transfer status after one more query: queued documents are delivered (2), or refused (4)
    // by receivers that are no partners; an answering insurer then files its response.
    std::int32_t QueryStatus(std::int32_t mdid);
    std::vector<TReceivedDocument> Received() const;
    void Acknowledge(std::int32_t mdid);
    // A document received from outside, as tests and the control of a demo file it.
    void AddReceived(TReceivedDocument document);
    std::vector<TSentDocument> Sent() const;

    // What the next status query of the document reports, whatever it reported before.
    void SetTransferStatus(std::int32_t mdid, std::int32_t status);

    // The SendDocument after `successfulSends` more assigns an identifier and then fails, as a client whose
    // transfer broke off does.
    void FailSendAfterIdentifier(unsigned successfulSends);
    bool TakeSendFailure();

private:
    void Load();
    void Store() const;
    void FileResponse(const TSentDocument& sent);

    mutable std::mutex FMutex;
    simcommon::TParticipantDirectory FPartners;
    std::filesystem::path FStateFile;
    std::int32_t FNextMdid = 1001;
    std::vector<TSentDocument> FSent;
    std::vector<TReceivedDocument> FReceived;
    std::vector<TCall> FCalls;
    int FSendsBeforeFailure = -1;
};

} // namespace mediportsim

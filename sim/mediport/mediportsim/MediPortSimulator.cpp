/*
 * Implements the MediPort client's COM classes over one shared TMediPortState. The mailbox turns
 * sending, status queries, listing, loading and acknowledging of documents into state calls, and
 * wraps the results in document and collection objects. Each mailbox call passes through Call,
 * which records its name, arguments and thread in the state before checking the logon.
 * SendDocument, UpdateDocumentStatus and GetDocumentContent accept only documents of this module's
 * TDocument class. Errors come back as an HRESULT, with their German text left as error info by
 * Fail.
 */
#include "mediportsim/MediPortSimulator.hpp"

#include "host/platform/Platform.hpp"
#include "mediport/_Medidata_Mediport_COM_TLB.hpp"
#include "simcommon/RequestFacts.hpp"

#include <stdexcept>

namespace mediportsim {

namespace {

namespace mp = medidata::mediport;
using host::com::ComFalse;
using host::com::ComTrue;
using host::com::HRESULT;
using host::com::S_OK;
using host::com::WordBool;

// Sets the error info first and then returns the status, so that a failing branch can end in a
// single return Fail(...).
HRESULT Fail(HRESULT status, std::string text) {
    host::com::SetErrorInfo(std::move(text));
    return status;
}

// Maps "fr" to 12, "it" to 16 and "en" to 9; any other code, the empty one included, gives 7.
std::int32_t LanguageIdentifier(const std::string& language) {
    if (language == "fr") {
        return 12;
    }
    if (language == "it") {
        return 16;
    }
    if (language == "en") {
        return 9;
    }
    return 7;
}

// Has no members of its own; ExtractValuesFromXml only checks that one was passed.
class TSchemas : public mp::ICOMSchemaCollection {};

class TPartner : public mp::ICOMPartner {
public:
    explicit TPartner(std::string ean) : FEan(std::move(ean)) {}
    HRESULT get_Ean(std::string& value) override {
        value = FEan;
        return S_OK;
    }

private:
    std::string FEan;
};

class TPartners : public mp::ICOMPartnerCollection {
public:
    explicit TPartners(std::shared_ptr<TMediPortState> state) : FState(std::move(state)) {}
    // An EAN outside the partner directory still returns S_OK, with a null partner, so callers
    // must test the pointer and not the status.
    HRESULT Item(const std::string& ean, std::shared_ptr<mp::ICOMPartner>& partner) override {
        partner = FState->Partners().Find(ean) ? std::make_shared<TPartner>(ean) : nullptr;
        return S_OK;
    }

private:
    std::shared_ptr<TMediPortState> FState;
};

class TDocument : public mp::ICOMDocument {
public:
    TDocument() = default;
    // A received document already has its identifier, so MdidExists is true; its XML stays empty
    // until GetDocumentContent loads it.
    explicit TDocument(const TReceivedDocument& received)
        : FReceiverEan(received.ReceiverEan), FSenderDocID(received.SenderDocID), FMdid(received.Mdid),
          FMdidExists(true), FDateReceived(received.DateReceived), FSenderEan(received.SenderEan),
          FSubject(received.Subject) {}

    // What GetDocumentContent loads.
    void LoadContent(const std::string& xml) { FXmlContent = xml; }
    // Called by SendDocument with the identifier the state handed out; it also marks the
    // identifier as present.
    void Assign(std::int32_t mdid) {
        FMdid = mdid;
        FMdidExists = true;
    }
    void SetTransferStatus(std::int32_t status) { FTransferStatus = status; }
    // TMediPortState::Send overwrites the Mdid of 0 and the transfer status of 1 given here. Any
    // PrintCenter value other than ComFalse counts as true.
    TSentDocument AsSent() const {
        return {0, FReceiverEan, FSenderDocID, FXmlContent, FPrintCenter != ComFalse, FPrintLanguage,
                1, false};
    }

    HRESULT get_XmlContent(std::string& value) override { return Assign(value, FXmlContent); }
    HRESULT set_XmlContent(const std::string& value) override { return Assign(FXmlContent, value); }
    HRESULT get_ReceiverEan(std::string& value) override { return Assign(value, FReceiverEan); }
    HRESULT set_ReceiverEan(const std::string& value) override { return Assign(FReceiverEan, value); }
    HRESULT get_senderDocID(std::string& value) override { return Assign(value, FSenderDocID); }
    HRESULT set_senderDocID(const std::string& value) override { return Assign(FSenderDocID, value); }
    HRESULT get_PrintCenter(WordBool& value) override { return Assign(value, FPrintCenter); }
    HRESULT set_PrintCenter(WordBool value) override { return Assign(FPrintCenter, value); }
    HRESULT get_PrintLanguage(std::int32_t& value) override { return Assign(value, FPrintLanguage); }
    HRESULT set_PrintLanguage(std::int32_t value) override { return Assign(FPrintLanguage, value); }
    HRESULT get_mdid(std::int32_t& value) override { return Assign(value, FMdid); }
    HRESULT set_mdid(std::int32_t value) override { return Assign(FMdid, value); }
    HRESULT get_MdidExists(WordBool& value) override {
        return Assign(value, FMdidExists ? ComTrue : ComFalse);
    }
    HRESULT get_TransferStatus(std::int32_t& value) override { return Assign(value, FTransferStatus); }
    HRESULT get_DateReceived(host::TDateTime& value) override { return Assign(value, FDateReceived); }
    HRESULT get_senderEan(std::string& value) override { return Assign(value, FSenderEan); }
    HRESULT get_Subject(std::string& value) override { return Assign(value, FSubject); }

    // Fills the document's properties from its own XML. The schemas are only checked for presence.
    // The XML must name both a transport receiver and a request ID. For example, a request "R-17"
    // in Italian gives the subject "Rechnung R-17" and PrintLanguage 16. The sender EAN and the
    // mdid are left as they were.
    HRESULT ExtractValuesFromXml(const std::shared_ptr<mp::ICOMSchemaCollection>& schemas) override {
        if (!schemas) {
            return Fail(host::com::E_POINTER, "ExtractValuesFromXml braucht die Schemas der Mailbox");
        }
        try {
            const simcommon::TRequestFacts facts = simcommon::ReadRequestFacts(FXmlContent);
            if (facts.TransportTo.empty() || facts.RequestId.empty()) {
                return Fail(host::com::E_FAIL, "Das Dokument ist keine Rechnung (generalInvoiceRequest)");
            }
            FReceiverEan = facts.TransportTo;
            FSenderDocID = facts.RequestId;
            FSubject = "Rechnung " + facts.RequestId;
            FPrintLanguage = LanguageIdentifier(facts.Language);
            return S_OK;
        } catch (const std::exception& error) {
            return Fail(host::com::E_FAIL,
                        std::string("Das Dokument ist kein gültiges XML: ") + error.what());
        }
    }

private:
    // Lets each property accessor fit on one line that always returns S_OK. Taking two arguments,
    // it is a separate overload from the public Assign that sets the identifier.
    template <typename T, typename U> static HRESULT Assign(T& target, const U& value) {
        target = value;
        return S_OK;
    }

    std::string FXmlContent;
    std::string FReceiverEan;
    std::string FSenderDocID;
    WordBool FPrintCenter = ComFalse;
    std::int32_t FPrintLanguage = 0;
    std::int32_t FMdid = 0;
    bool FMdidExists = false;
    std::int32_t FTransferStatus = 0;
    host::TDateTime FDateReceived{};
    std::string FSenderEan;
    std::string FSubject;
};

class TDocuments : public mp::ICOMDocumentCollection {
public:
    TDocuments() = default;
    explicit TDocuments(std::vector<std::shared_ptr<mp::ICOMDocument>> documents)
        : FDocuments(std::move(documents)) {}
    HRESULT get_Count(std::int32_t& value) override {
        value = static_cast<std::int32_t>(FDocuments.size());
        return S_OK;
    }
    HRESULT Item(std::int32_t index, std::shared_ptr<mp::ICOMDocument>& document) override {
        // Valid indexes run from 0 to Count - 1; with three documents, index 3 or -1 gives
        // E_INVALIDARG and leaves `document` untouched.
        if (index < 0 || static_cast<std::size_t>(index) >= FDocuments.size()) {
            return Fail(host::com::E_INVALIDARG, "Index " + std::to_string(index) + " ausserhalb der Liste");
        }
        document = FDocuments[static_cast<std::size_t>(index)];
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<mp::ICOMDocument>> FDocuments;
};

// The mailbox records every call with the calling thread, so that tests see which thread logged on and off.
class TMailbox : public mp::ICOMMailbox {
public:
    // The connection flag belongs to each mailbox, while the documents and the call log live in
    // the shared state; a second mailbox starts disconnected.
    explicit TMailbox(std::shared_ptr<TMediPortState> state) : FState(std::move(state)) {}

    HRESULT get_IsConnected(WordBool& value) override {
        // IsConnected and Connect1 pass needsLogOn as false. Every other call fails with E_FAIL
        // until Connect1 has succeeded on this mailbox.
        return Call("IsConnected", {}, false, [&] {
            value = FConnected ? ComTrue : ComFalse;
            return S_OK;
        });
    }
    HRESULT Connect1(const std::string& application, const std::string& senderEan,
                     const std::string& certificateEan, WordBool test, std::int32_t timeout) override {
        // Records the arguments as text in parameter order; only this call and AcknowledgeDocument
        // record any arguments.
        const std::vector<std::string> arguments{application, senderEan, certificateEan, std::to_string(test),
                                                 std::to_string(timeout)};
        return Call("Connect1", arguments, false, [&] {
            // The sender EAN must be exactly 13 decimal digits. Twelve digits, or any letter or
            // space, gives E_INVALIDARG and leaves the connection flag as it was.
            if (senderEan.size() != 13 || senderEan.find_first_not_of("0123456789") != std::string::npos) {
                return Fail(host::com::E_INVALIDARG, "Die Absender-EAN \"" + senderEan + "\" ist ungültig");
            }
            FConnected = true;
            return S_OK;
        });
    }
    HRESULT Disconnect1() override {
        // Needs a logon itself, so a second Disconnect1 in a row fails with E_FAIL.
        return Call("Disconnect1", {}, true, [&] {
            FConnected = false;
            return S_OK;
        });
    }
    HRESULT get_Schemas(std::shared_ptr<mp::ICOMSchemaCollection>& value) override {
        return Call("Schemas", {}, true, [&] {
            // Returns a fresh, empty schema collection on every call.
            value = std::make_shared<TSchemas>();
            return S_OK;
        });
    }
    HRESULT get_Partners(std::shared_ptr<mp::ICOMPartnerCollection>& value) override {
        return Call("Partners", {}, true, [&] {
            // The collection keeps the state and looks up the directory on each Item call.
            value = std::make_shared<TPartners>(FState);
            return S_OK;
        });
    }
    HRESULT SendDocument(const std::shared_ptr<mp::ICOMDocument>& document, std::int32_t) override {
        return Call("SendDocument", {}, true, [&] {
            // A document from another implementation of the interface fails the cast and is
            // rejected with E_INVALIDARG.
            auto* own = dynamic_cast<TDocument*>(document.get());
            if (!own) {
                return Fail(host::com::E_INVALIDARG, "Das Dokument stammt nicht von diesem MediPort");
            }
            // The identifier is stored and assigned before the failure check. A transfer made to
            // fail still leaves the document with an mdid, and the state lists it as sent.
            own->Assign(FState->Send(own->AsSent()));
            if (FState->TakeSendFailure()) {
                return Fail(host::com::E_FAIL, "Die Übermittlung wurde unterbrochen");
            }
            return S_OK;
        });
    }
    HRESULT UpdateDocumentStatus(const std::shared_ptr<mp::ICOMDocument>& document, std::int32_t) override {
        return Call("UpdateDocumentStatus", {}, true, [&] {
            auto* own = dynamic_cast<TDocument*>(document.get());
            std::int32_t mdid = 0;
            if (!own || own->get_mdid(mdid) != S_OK) {
                return Fail(host::com::E_INVALIDARG, "Das Dokument stammt nicht von diesem MediPort");
            }
            // The first query settles the document, delivering or refusing it; later queries
            // repeat that status. An mdid the state never issued reports 0.
            own->SetTransferStatus(FState->QueryStatus(mdid));
            return S_OK;
        });
    }
    HRESULT GetReceivedDocumentList(std::int32_t,
                                    std::shared_ptr<mp::ICOMDocumentCollection>& documents) override {
        return Call("GetReceivedDocumentList", {}, true, [&] {
            std::vector<std::shared_ptr<mp::ICOMDocument>> list;
            // Received returns a copy, so later acknowledgements do not change this list. The
            // documents carry no XML until GetDocumentContent is called for them.
            for (const TReceivedDocument& received : FState->Received()) {
                list.push_back(std::make_shared<TDocument>(received));
            }
            documents = std::make_shared<TDocuments>(std::move(list));
            return S_OK;
        });
    }
    HRESULT GetDocumentContent(const std::shared_ptr<mp::ICOMDocument>& document, std::int32_t) override {
        return Call("GetDocumentContent", {}, true, [&] {
            // Finds the document by mdid among the documents still received. An acknowledged
            // identifier, or a document of another class (reported as 0), gives E_INVALIDARG.
            auto* own = dynamic_cast<TDocument*>(document.get());
            std::int32_t mdid = 0;
            if (own) {
                own->get_mdid(mdid);
            }
            for (const TReceivedDocument& received : FState->Received()) {
                if (own && received.Mdid == mdid) {
                    own->LoadContent(received.XmlContent);
                    return S_OK;
                }
            }
            return Fail(host::com::E_INVALIDARG, "Kein empfangenes Dokument " + std::to_string(mdid));
        });
    }
    HRESULT AcknowledgeDocument(const std::shared_ptr<mp::ICOMDocument>& document, std::int32_t) override {
        // The mdid is read before Call so that it can be recorded as the argument. A null document
        // records and acknowledges 0.
        std::int32_t mdid = 0;
        if (document) {
            document->get_mdid(mdid);
        }
        return Call("AcknowledgeDocument", {std::to_string(mdid)}, true, [&] {
            // Removes every received document with this mdid; an unknown one removes nothing, and
            // the call still returns S_OK.
            FState->Acknowledge(mdid);
            return S_OK;
        });
    }

private:
    template <typename TWork>
    HRESULT Call(const char* name, std::vector<std::string> arguments, bool needsLogOn, TWork&& work) {
        FState->Record({name, std::move(arguments), host::platform::CurrentThreadId()});
        if (needsLogOn && !FConnected) {
            return Fail(host::com::E_FAIL, "Die Mailbox ist nicht angemeldet");
        }
        return work();
    }

    std::shared_ptr<TMediPortState> FState;
    bool FConnected = false;
};

} // namespace

// The mailbox factory captures the state, so each mailbox it creates has its own connection flag
// over the same documents. Documents and collections are created empty and need no state.
void RegisterMediPortSimulator(std::shared_ptr<TMediPortState> state) {
    host::com::CoRegisterClass(mp::CLASS_COMMailbox, [state] { return std::make_shared<TMailbox>(state); });
    host::com::CoRegisterClass(mp::CLASS_COMDocument, [] { return std::make_shared<TDocument>(); });
    host::com::CoRegisterClass(mp::CLASS_COMDocumentCollection,
                               [] { return std::make_shared<TDocuments>(); });
}

// Removes the three classes registered above; mailboxes already created keep their state alive
// through their own pointer to it.
void UnregisterMediPortSimulator() {
    host::com::CoUnregisterClass(mp::CLASS_COMMailbox);
    host::com::CoUnregisterClass(mp::CLASS_COMDocument);
    host::com::CoUnregisterClass(mp::CLASS_COMDocumentCollection);
}

} // namespace mediportsim

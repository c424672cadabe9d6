#pragma once

#include "mediport/_Medidata_Mediport_COM_TLB.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace medidata::mediport {

// Holds one interface of a MediPort object. The object is obtained through the COM run time, in the calling
// thread, on first use, unless the wrapper was attached to an existing one. Failing calls raise the COM
// layer's exception.
template <typename TInterface> class TOleServer {
public:
    explicit TOleServer(const char* clsid) : FClassID(clsid) {}
    TOleServer(const TOleServer&) = delete;
    TOleServer& operator=(const TOleServer&) = delete;
    virtual ~TOleServer() = default;

    void ConnectTo(std::shared_ptr<TInterface> object) { FDefaultInterface = std::move(object); }
    // Releases the object; the next use obtains a new one.
    void Disconnect() noexcept { FDefaultInterface.reset(); }
    bool HasObject() const noexcept { return FDefaultInterface != nullptr; }
    // The interface, obtained first when the wrapper holds none.
    const std::shared_ptr<TInterface>& DefaultInterface();

private:
    const char* FClassID;
    std::shared_ptr<TInterface> FDefaultInterface;
};

class TCOMDocument : public TOleServer<ICOMDocument> {
public:
    TCOMDocument() : TOleServer(CLASS_COMDocument) {}

    std::string XmlContent();
    void SetXmlContent(const std::string& value);
    std::string ReceiverEan();
    void SetReceiverEan(const std::string& value);
    std::string SenderDocID();
    void SetSenderDocID(const std::string& value);
    void SetPrintCenter(WordBool value);
    void SetPrintLanguage(std::int32_t value);
    std::int32_t Mdid();
    void SetMdid(std::int32_t value);
    bool MdidExists();
    std::int32_t TransferStatus();
    host::TDateTime DateReceived();
    std::string SenderEan();
    std::string Subject();
    void ExtractValuesFromXml(const std::shared_ptr<ICOMSchemaCollection>& schemas);
};

class TCOMDocumentCollection : public TOleServer<ICOMDocumentCollection> {
public:
    TCOMDocumentCollection() : TOleServer(CLASS_COMDocumentCollection) {}

    std::int32_t Count();
    std::shared_ptr<ICOMDocument> Item(std::int32_t index);
};

class TCOMMailbox : public TOleServer<ICOMMailbox> {
public:
    TCOMMailbox() : TOleServer(CLASS_COMMailbox) {}

    bool IsConnected();
    void Connect1(const std::string& application, const std::string& senderEan,
                  const std::string& certificateEan, WordBool test, std::int32_t timeout);
    void Disconnect1();
    std::shared_ptr<ICOMSchemaCollection> Schemas();
    std::shared_ptr<ICOMPartnerCollection> Partners();
    void SendDocument(TCOMDocument& document, std::int32_t timeout);
    void UpdateDocumentStatus(TCOMDocument& document, std::int32_t timeout);
    std::shared_ptr<ICOMDocumentCollection> GetReceivedDocumentList(std::int32_t timeout);
    void GetDocumentContent(const std::shared_ptr<ICOMDocument>& document, std::int32_t timeout);
    void AcknowledgeDocument(TCOMDocument& document, std::int32_t timeout);
};

// Whether the partner collection knows the EAN.
bool IsPartner(ICOMPartnerCollection& partners, const std::string& ean);

} // namespace medidata::mediport

#pragma once

#include "host/core/Clock.hpp"
#include "host/core/NamedVariantList.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "mediport/_COMWrappers.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace medidata {

// The mailbox wrapper the provider keeps; it adds nothing to the plain one.
class TFixedCOMMailbox : public mediport::TCOMMailbox {
public:
    ~TFixedCOMMailbox() override;
};

// The provider instance of the MediPort mode: drives the locally installed MediPort client through its COM
// mailbox. One logged-on connection serves as long as the sender EAN, the effective certificate EAN, the day
// and the calling thread stay the same.
class TMediPortProviderComInstance : public host::TCustomCommunicationProviderComInstance {
public:
    static const host::TProviderInstanceClass ClassInfo;

    explicit TMediPortProviderComInstance(host::TNxCommunicationProviderItem& AOwner);
    ~TMediPortProviderComInstance() override;

    void SendSingle(const std::shared_ptr<host::INxCommItemData>& item,
                    const std::shared_ptr<host::ITesselEventLogger>& logger) override;
    void RetreiveDeliveryState(const std::shared_ptr<host::INxCommItemData>& item) override;
    bool RetreiveMessages(std::shared_ptr<host::INxCommItemDataList>& items,
                          const std::shared_ptr<host::ITesselEventLogger>& logger) override;
    void RetreivedMessagesStored(const std::shared_ptr<host::INxCommItemDataList>& items,
                                 const std::shared_ptr<host::ITesselEventLogger>& logger) override;

    // Logs the mailbox on for the calling thread with the current settings, or reuses the connection.
    void ConnectMailBox();
    // Logs off what this instance logged on and releases the mailbox object.
    void DisconnectMailBox();

private:
    void SendItem(host::INxCommItemData& AItem);
    void SendAttachment(host::INxCommItemData& AItem, int AIndex, const std::string& AReceiverEAN);
    bool ReadAttachment(const host::INxCommItemData& AItem, int AIndex,
                        std::unique_ptr<host::TNamedVariantList>& AMetaValues,
                        std::string& ADocumentReference, std::string& AInvoiceXML) const;
    void UpdateDeliveryState(host::INxCommItemData& AItem);
    void RefreshAttachmentState(host::INxCommItemData& AItem, int AIndex);
    void ProcessReceivedDocument(host::TCommItemDataList& AList,
                                 const std::shared_ptr<mediport::ICOMDocument>& ADocument,
                                 const std::shared_ptr<host::ITesselEventLogger>& ALogger);
    std::shared_ptr<host::TCommItemData>
    ReceivedDocumentItem(const std::shared_ptr<mediport::ICOMDocument>& ADocument,
                         const std::shared_ptr<host::ITesselEventLogger>& ALogger);

    std::unique_ptr<TFixedCOMMailbox> FMailbox;
    std::int32_t FDefaultTimeOut = 0;
    std::string FConnectedSenderEAN;
    std::string FConnectedCertificateEan;
    bool FMailboxConnected = false;
    host::TDateTime FLastConnectTime{};
    std::uint64_t FConnectedThreadID = 0;
};

} // namespace medidata

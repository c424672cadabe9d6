#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class TNxCommunicationProviderItem;
class TCustomCommunicationProviderComInstance;

// Capabilities a provider item declares, by ordinal in a 16-bit set. The names are the host's own spelling.
enum TCommProviderOption : std::uint8_t {
    cmmoSingelSupported = 0,
    commDeliveryCheck = 1,
    commCanSend = 2,
    commCanRetreive = 3,
    cmmoAttachementsSupported = 4,
    cmmoAllowClientBackgroundTransfer = 5,
    cmmoAllowServerBackgroundTransfer = 6,
    cmmoAllowBackgroundDeliveryCheck = 7,
    // Providers whose retrieval also brings network notifications to the event log set this one.
    cmmoRetreivesNotifications = 10,
};

class HOST_API TCommProviderOptions {
public:
    constexpr TCommProviderOptions() = default;
    constexpr TCommProviderOptions(std::initializer_list<TCommProviderOption> options) {
        for (const auto option : options) {
            Include(option);
        }
    }
    constexpr void Include(TCommProviderOption option) { FBits |= static_cast<std::uint16_t>(1u << option); }
    constexpr bool Contains(TCommProviderOption option) const { return (FBits >> option) & 1u; }
    constexpr std::uint16_t Bits() const { return FBits; }
    friend constexpr bool operator==(TCommProviderOptions, TCommProviderOptions) = default;

private:
    std::uint16_t FBits = 0;
};

enum class TCommType { cmmtEMail, cmmtFile, cmmtFax };

// The class of a provider instance, as the host uses it: a name and a virtual constructor.
struct TProviderInstanceClass {
    const char* ClassName;
    std::unique_ptr<TCustomCommunicationProviderComInstance> (*Create)(TNxCommunicationProviderItem& AOwner);
};

// One communication provider that a module offers to the host.
class HOST_API TNxCommunicationProviderItem {
public:
    TNxCommunicationProviderItem();
    ~TNxCommunicationProviderItem();

    std::string Caption;
    TCommProviderOptions Options;
    std::int64_t RetreiveCheckInterval = 0; // milliseconds between retrievals
    std::string Identifier;
    TCommType CommType = TCommType::cmmtFile;
    std::vector<std::string> ActionFunctionParameterFields;
    std::string PrepareParameterFieldCaption;
    // The class the host creates provider instances from; nullptr when the module set none.
    const TProviderInstanceClass* ProviderInstanceClass = nullptr;

    // Creates a provider instance through the item's class; raises host::Exception when it has none.
    std::unique_ptr<TCustomCommunicationProviderComInstance> CreateProviderInstance();
};

// The component through which a data module lists its communication providers.
class HOST_API TCRMEDocumentCommunicationProviderClient : public TComponent {
public:
    explicit TCRMEDocumentCommunicationProviderClient(TComponent* AOwner);
    ~TCRMEDocumentCommunicationProviderClient() override;

    TNxCommunicationProviderItem& AddProvider();
    int ProviderCount() const noexcept { return static_cast<int>(FProviders.size()); }
    TNxCommunicationProviderItem& CommProviders(int index);

private:
    std::vector<std::unique_ptr<TNxCommunicationProviderItem>> FProviders;
};

} // namespace host

#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"
#include "host/plugin/MainInterface.hpp"
#include "host/plugin/PublishedProperty.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

// The base of a module's data module. Its owner is the plug-in object that created it; through it the data
// module reaches the host's services.
class HOST_API TPluginBaseDataModule : public TComponent {
public:
    explicit TPluginBaseDataModule(TComponent* AOwner, std::string name);
    ~TPluginBaseDataModule() override;

    // The host's settings store, obtained afresh at each call.
    std::shared_ptr<IGlobalSettings> GetGlobalSettings() const;
    // The host's services (data store, database, event log, address plug-in).
    std::shared_ptr<IMainInterface> GetMainInterface() const;

    // The properties the data module published, in publishing order.
    const std::vector<TPublishedProperty>& PublishedProperties() const noexcept {
        return FPublishedProperties;
    }
    // The published property stored under `storageKey`, or nullptr.
    const TPublishedProperty* FindPublishedProperty(const std::string& storageKey) const;

    // Actions a configuration tool may offer (a connection test, say): each returns a line for the user or
    // raises host::Exception. nullptr when there is none of that name.
    const std::function<std::string()>* FindPublishedAction(const std::string& name) const;

protected:
    void PublishProperty(TPublishedProperty property);
    void PublishAction(std::string name, std::function<std::string()> action);

private:
    std::vector<TPublishedProperty> FPublishedProperties;
    std::vector<std::pair<std::string, std::function<std::string()>>> FPublishedActions;
};

} // namespace host

#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"

#include <string>
#include <vector>

namespace host {

enum class TPluginFormLoadingType { pfldPermanent, pfldTemporary };

// One form of a module as it appears in the host's menu.
struct HOST_API TPluginFormEntry {
    TPluginFormLoadingType LoadingType = TPluginFormLoadingType::pfldTemporary;
    std::string FormClassName;
    std::string MenuSection;
    std::string MenuTitle;
    int GlobalMenuIconIndex = -1;
};

// Registers a module's forms in the host menu.
class HOST_API TNxPluginFormManager : public TComponent {
public:
    explicit TNxPluginFormManager(TComponent* AOwner);
    ~TNxPluginFormManager() override;

    std::string ModuleTitle;
    std::vector<TPluginFormEntry> Forms;
};

} // namespace host

#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"
#include "host/plugin/MainInterface.hpp"

#include <memory>
#include <string>
#include <vector>

namespace host {

// The component through which a data module reaches the host's address plug-in.
class HOST_API TRirovadovOriDedavu : public TComponent {
public:
    explicit TRirovadovOriDedavu(TComponent* AOwner);
    ~TRirovadovOriDedavu() override;

    std::vector<std::string> AddressListSources;
    std::vector<std::string> AddressTypes;
    std::vector<std::string> AddressTagClasses;

    // The host's address plug-in; raises host::Exception when the host runs without one.
    std::shared_ptr<IAddressPlugin> GetPlugin() const;
};

} // namespace host

#pragma once

#include "host/core/Api.hpp"

#include <string>

namespace host {

// Something with a name that lives in an owner's care. Ownership itself is expressed with std::unique_ptr
// members; the owner pointer only tells a component where it belongs (a data module's plug-in, a record set's
// data module).
class HOST_API TComponent {
public:
    explicit TComponent(TComponent* AOwner, std::string name = {});
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }
    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

private:
    TComponent* FOwner;
    std::string FName;
};

} // namespace host

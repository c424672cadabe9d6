/*
 * Registers each component in its owner's list when it is built and takes it out again when it is
 * destroyed, so an owner lists only its live components.
 */
#include "host/core/Component.hpp"

#include <algorithm>

namespace host {

TComponent::TComponent(TComponent* AOwner, std::string name) : FOwner(AOwner), FName(std::move(name)) {
    if (FOwner != nullptr) {
        FOwner->FComponents.push_back(this);
    }
}

TComponent::~TComponent() {
    if (FOwner != nullptr) {
        std::erase(FOwner->FComponents, this);
    }
}

} // namespace host

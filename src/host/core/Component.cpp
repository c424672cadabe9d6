/*
 * Stores the owner pointer and name; the owner is not owned.
 */
#include "host/core/Component.hpp"

namespace host {

TComponent::TComponent(TComponent* AOwner, std::string name) : FOwner(AOwner), FName(std::move(name)) {}
TComponent::~TComponent() = default;

} // namespace host

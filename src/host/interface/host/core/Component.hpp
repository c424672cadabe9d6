#pragma once

#include "host/core/Api.hpp"

#include <string>
#include <vector>

namespace host {

// Something with a name that lives in an owner's care. Ownership itself is expressed with std::unique_ptr
// members; the owner pointer only tells a component where it belongs (a data module's plug-in, a record set's
// data module), and the owner lists the components that name it, so that the host can find them without
// knowing a module's classes.
class HOST_API TComponent {
public:
    explicit TComponent(TComponent* AOwner, std::string name = {});
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }
    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }

private:
    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FComponents;
};

// The first component of `owner` that is a T, or nullptr.
template <typename T> T* FindComponentOfType(const TComponent& owner) {
    for (int index = 0; index < owner.ComponentCount(); ++index) {
        if (auto* component = dynamic_cast<T*>(owner.Components(index))) {
            return component;
        }
    }
    return nullptr;
}

} // namespace host

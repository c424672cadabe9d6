/*
 * Makes the provider instance of the Box mode known to the host through a static class record that
 * pairs the class name with a factory building an instance for its owning provider item.
 */
#include "box/_BoxProvider.hpp"

namespace medidata {

namespace {

std::unique_ptr<host::TCustomCommunicationProviderComInstance>
CreateInstance(host::TNxCommunicationProviderItem& AOwner) {
    // The owning item is passed on to the base class; this class keeps no state of its own.
    return std::make_unique<TMediDataBoxProviderComInstance>(AOwner);
}

} // namespace

const host::TProviderInstanceClass TMediDataBoxProviderComInstance::ClassInfo{
    "TMediDataBoxProviderComInstance", &CreateInstance};

TMediDataBoxProviderComInstance::TMediDataBoxProviderComInstance(host::TNxCommunicationProviderItem& AOwner)
    : host::TCustomCommunicationProviderComInstance(AOwner) {}

TMediDataBoxProviderComInstance::~TMediDataBoxProviderComInstance() = default;

} // namespace medidata

/*
 * Describes the MediPort provider instance class by its name and a factory that builds one for a
 * given provider item; construction and destruction add nothing to the base communication provider
 * instance.
 */
#include "mediport/_MediPortProvider.hpp"

namespace medidata {

namespace {

std::unique_ptr<host::TCustomCommunicationProviderComInstance>
CreateInstance(host::TNxCommunicationProviderItem& AOwner) {
    return std::make_unique<TMediPortProviderComInstance>(AOwner);
}

} // namespace

const host::TProviderInstanceClass TMediPortProviderComInstance::ClassInfo{"TMediPortProviderComInstance",
                                                                           &CreateInstance};

TMediPortProviderComInstance::TMediPortProviderComInstance(host::TNxCommunicationProviderItem& AOwner)
    : host::TCustomCommunicationProviderComInstance(AOwner) {}

TMediPortProviderComInstance::~TMediPortProviderComInstance() = default;

} // namespace medidata

#include "module/_ProviderClasses.hpp"

#include <map>

namespace medidata {

namespace {

// Made on first use: the providers register from their own static initialisers, whose order across files is
// not defined.
std::map<TMediDataMode, const host::TProviderInstanceClass*>& ProviderClasses() {
    static std::map<TMediDataMode, const host::TProviderInstanceClass*> classes;
    return classes;
}

} // namespace

bool RegisterProviderClass(TMediDataMode mode, const host::TProviderInstanceClass& providerClass) {
    ProviderClasses()[mode] = &providerClass;
    return true;
}

const host::TProviderInstanceClass* ProviderClassFor(TMediDataMode mode) {
    const auto found = ProviderClasses().find(mode);
    return found == ProviderClasses().end() ? nullptr : found->second;
}

} // namespace medidata

/*
 * Exposes the simulator as the COM entry point. It builds one state with 50 partners from the
 * settings path and registers the classes over it, turning any error from reading the state file
 * into E_FAIL with the reason as error info.
 */
#include "mediportsim/MediPortServer.hpp"

#include "mediportsim/MediPortSimulator.hpp"

#include <exception>
#include <memory>
#include <string>
#include <type_traits>

// Fails the build if the entry's signature drifts from the one LoadComServer expects to call.
static_assert(std::is_same_v<decltype(&DllRegisterServer), host::com::TComServerEntryPoint>,
              "the entry has the type the COM run time calls");

extern "C" host::com::HRESULT DllRegisterServer(const char* settings) {
    try {
        mediportsim::RegisterMediPortSimulator(std::make_shared<mediportsim::TMediPortState>(50, settings));
        return host::com::S_OK;
    } catch (const std::exception& error) {
        host::com::SetErrorInfo(std::string("The MediPort simulator cannot read its state file ") + settings +
                                ": " + error.what());
        return host::com::E_FAIL;
    }
}

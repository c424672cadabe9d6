#pragma once

#include "host/com/ComRuntime.hpp"

// The MediPort simulator as an in-process COM server, the library lib/medidata-mediport-simulator.so beside
// the module, which exports this entry and nothing else. A program reaches it only through the COM run time,
// as it would reach a real MediPort client: host::com::LoadComServer calls the entry, which registers the
// mailbox, document and document collection classes under the MediPort client's class identifiers, all
// sharing one state with 50 generated partners.
//
// `settings` is the path of the JSON file the simulator keeps its state in: read when it exists, written
// whenever what was sent or received changes, so that the next process finds what this one sent. Empty
// settings keep the state in memory. A state file that cannot be read fails the registration with E_FAIL and
// the reason as error info.
extern "C" __attribute__((visibility("default"))) host::com::HRESULT DllRegisterServer(const char* settings);

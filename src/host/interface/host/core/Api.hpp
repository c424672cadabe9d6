#pragma once

// The host framework is one shared library used by the host program and by every module it loads. Modules are
// built with hidden visibility, so everything they use from the host is marked for export here.
#define HOST_API __attribute__((visibility("default")))

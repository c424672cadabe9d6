#pragma once

namespace medidata {

// A provider instance that keeps the MediData participant directory. The data module reaches the load through
// this interface, so that it can offer it without knowing the provider that implements it.
class IParticipantDirectoryLoader {
public:
    virtual ~IParticipantDirectoryLoader() = default;
    // Loads the directory now, as the first operation of a day does, brings the host's address table in step
    // and stores the directory for the practice to look at; raises what the load raised.
    virtual void LoadParticipantDirectory() = 0;
};

} // namespace medidata

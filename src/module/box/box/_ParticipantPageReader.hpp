#pragma once

#include "http/_MediDataHTTP.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace medidata {

// One page of the participant directory as the Box sent it.
struct TParticipantPageText {
    std::string RelativeURL;
    std::string Body;
};

// Reads the participant directory's pages in their order, a thousand participants each, following the "next"
// links, one page ahead of their use and on a thread of its own: while a page is parsed and compared with the
// addresses, the Box already makes and sends the next one, so that a synchronisation waits for the network
// about as long as reading the pages alone would. The session is the reader's alone for as long as the reader
// lives; its base URL stays as it is and may be read meanwhile.
class TParticipantPageReader {
public:
    explicit TParticipantPageReader(TMediDataHTTP& session);
    // Reads no further; a request under way is let finish (its time-outs bound the wait).
    ~TParticipantPageReader();
    TParticipantPageReader(const TParticipantPageReader&) = delete;
    TParticipantPageReader& operator=(const TParticipantPageReader&) = delete;

    // The next page, or nothing after the last. A page that could not be read raises its error here, after
    // every page before it was handed out.
    std::optional<TParticipantPageText> Next();

private:
    void ReadAll(std::string url);
    // Hands the page out and waits until it is taken, so that the next one is asked for only then: one page
    // ahead of the page in use, never two. False when the reader stops.
    bool Hand(TParticipantPageText page);
    void Finish(std::exception_ptr error);

    TMediDataHTTP& FSession;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::optional<TParticipantPageText> FReady;
    bool FFinished = false;
    std::exception_ptr FError;
    bool FStopping = false;
    std::thread FThread;
};

} // namespace medidata

#include "box/_ParticipantPageReader.hpp"

#include "box/_BoxProvider.hpp"
#include "host/net/HTTPUtils.hpp"
#include "module/_MediPortExceptions.hpp"

namespace medidata {

namespace {

constexpr const char* ParticipantsPath = "ela/participants";

// The relative URL of the page a "next" link points to: our own path with the link's query, whatever host
// and path the link names. Empty when the link has no query, which names no other page of the list.
std::string NextParticipantsURL(const std::string& link) {
    const std::size_t query = link.find('?');
    return query == std::string::npos ? std::string() : ParticipantsPath + link.substr(query);
}

// An error that stops the directory's paging, with the URL of the page it stopped at on its last line, as the
// errors of the requests have it.
EMediPortException DirectoryError(const std::string& text, const TMediDataHTTP& session,
                                  const std::string& relativeURL) {
    return EMediPortException(text + "\r\nURL: " + session.BaseURL() + relativeURL);
}

} // namespace

TParticipantPageReader::TParticipantPageReader(TMediDataHTTP& session)
    : FSession(session), FThread([this] { ReadAll(std::string(ParticipantsPath) + "?limit=1000"); }) {}

TParticipantPageReader::~TParticipantPageReader() {
    {
        std::lock_guard guard(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TParticipantPageReader::ReadAll(std::string url) {
    try {
        for (int pages = 0; !url.empty(); ++pages) {
            if (pages == MaxListPages) {
                throw DirectoryError("The participant directory has more than " +
                                         std::to_string(MaxListPages) + " pages",
                                     FSession, url);
            }
            std::string body = FSession.GetBoxAnswer(url);
            const std::string link = host::THTTPUtils::GetHeaderLink(FSession.Response.RawHeaders, "next");
            std::string next = link.empty() ? std::string() : NextParticipantsURL(link);
            // The page itself is good: it is handed out before the paging stops.
            const bool circles = !next.empty() && next == url;
            if (!Hand({url, std::move(body)})) {
                return;
            }
            if (circles) {
                throw DirectoryError("The participant directory names the page just read as its next page",
                                     FSession, url);
            }
            url = std::move(next);
        }
        Finish(nullptr);
    } catch (...) {
        Finish(std::current_exception());
    }
}

bool TParticipantPageReader::Hand(TParticipantPageText page) {
    std::unique_lock guard(FLock);
    FReady = std::move(page);
    FChanged.notify_all();
    FChanged.wait(guard, [this] { return !FReady || FStopping; });
    return !FStopping;
}

void TParticipantPageReader::Finish(std::exception_ptr error) {
    std::lock_guard guard(FLock);
    FFinished = true;
    FError = std::move(error);
    FChanged.notify_all();
}

std::optional<TParticipantPageText> TParticipantPageReader::Next() {
    std::unique_lock guard(FLock);
    FChanged.wait(guard, [this] { return FReady || FFinished; });
    if (FReady) {
        std::optional<TParticipantPageText> page = std::exchange(FReady, std::nullopt);
        FChanged.notify_all();
        return page;
    }
    if (FError) {
        std::rethrow_exception(std::exchange(FError, nullptr));
    }
    return std::nullopt;
}

} // namespace medidata

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boxsim {

// Misbehaviour switched on for one run, applied to the Box port only; the control port always answers
// straight.
struct TFaultOptions {
    unsigned LatencyMs = 0;        // added before every answer
    double ErrorShare = 0;         // share of answers replaced by a 500
    double MalformedJsonShare = 0; // share of JSON answers whose body is cut short
    double DropShare = 0;          // share of answers broken off after half their bytes, connection closed
    unsigned SlowBodyMs = 0;       // pause between small pieces of every answer
    double EmptySuccessShare = 0;  // share of 201 answers (an upload taken) sent with an empty body
    double CutSuccessShare = 0;    // share of 201 answers (an upload taken) whose JSON is cut short
    double DropAfterBodyShare = 0; // share of requests carried out, then left without any answer
    std::vector<unsigned> FailUploads;    // numbers (from 1) of the upload requests refused with a 500
    unsigned FailParticipants = 0;        // a status every directory request is answered with; 0: none
    bool NotificationsDropMarked = false; // notification lists paged by offset over the unmarked entries
    std::uint32_t Seed = 1;               // the same seed gives the same sequence of faults
};

struct TServeOptions {
    std::string PkiFolder;
    std::string Username;
    std::string Password;
    std::string ClientId;
    unsigned Accounts = 1; // accounts served, each with its own uploads, downloads and notifications
    std::string Listen = "127.0.0.1:0";
    std::string Control = "127.0.0.1:0";
    std::string BasePath = "/md/";
    unsigned ParticipantCount = 50;
    std::string ParticipantsFile;
    unsigned ProcessingPolls = 1;
    bool RejectExpect = false;
    bool IgnoreExpect = false;             // never send "100 Continue": wait for the body as old servers do
    std::vector<unsigned> InterimStatuses; // 1xx answers sent before every final answer
    std::string StateFile;
    std::size_t MaxBodyBytes = 16 * 1024 * 1024;
    TFaultOptions Faults;
};

} // namespace boxsim

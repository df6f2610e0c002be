#pragma once
// The files of one run, shared by the sessions that move them side by side:
// each server's files (host, port, TLS, user and password) in order, the servers
// in the order of their first file. A session goes on with its own server's
// files while there are any, so that its login serves as many as it can, and
// then takes the first server with files left. Everything is under one lock;
// the sessions share nothing else but the console.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "NyFtpJob.h"

class TNyFtpJobQueue {
public:
    // No server yet, for Take.
    static constexpr size_t NoServer = static_cast<size_t>(-1);

    explicit TNyFtpJobQueue(std::vector<TNyFtpJob> jobs);
    TNyFtpJobQueue(const TNyFtpJobQueue&) = delete;
    TNyFtpJobQueue& operator=(const TNyFtpJobQueue&) = delete;

    size_t Total() const { return FJobs.size(); }
    // The next file: of `server` while it has one left, else of the first
    // server with files left whose login was not refused, and `server`
    // becomes that one; null when none is left or the run stopped.
    const TNyFtpJob* Take(size_t& server);
    // Puts a job taken from `server` back in front of its files.
    void GiveBack(size_t server, const TNyFtpJob* job);
    // Whether `server` has a file left for a session to take.
    bool HasMore(size_t server) const;
    // How many files the run has for `server`, whether taken or not.
    size_t FilesOf(size_t server) const;
    // The login of `server` was refused: its files left are not taken.
    void Refuse(size_t server);
    // A session of `server` logged in, or its login ended.
    void NoteLoggedIn(size_t server);
    void NoteLoggedOut(size_t server);
    // Sessions of `server` logged in now.
    size_t LoggedIn(size_t server) const;

    // The first login of the run ended, whichever way (or its session ended
    // without one): the other sessions may start.
    void NoteFirstLogin();
    // Waits for NoteFirstLogin, so that a refused login is tried once, not
    // once by each session.
    void AwaitFirstLogin();

    // A session's bound ran out: every session stops.
    void Stop();
    bool Stopped() const;

private:
    struct TServer {
        std::deque<const TNyFtpJob*> Left;
        size_t Files = 0;
        size_t LoggedIn = 0;
        bool Refused = false;
    };

    std::vector<TNyFtpJob> FJobs;
    std::vector<TServer> FServers;
    mutable std::mutex FLock;
    std::condition_variable FFirstLoginEnded;
    bool FFirstLogin = false;
    bool FStopped = false;
};

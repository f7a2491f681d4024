// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper's threads: a few at most, each taking the next job in turn, ending when they have
// had nothing to do for a while. Each thread says when it is inside a file-system call: only there
// can a mount hold it.
#pragma once

#include "platform/FileProtocol.h"
#include "platform/Limits.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

class Workers {
public:
    struct Limits {
        std::size_t threads = ::Limits::HelperThreads;
        std::chrono::milliseconds idleFor = ::Limits::HelperThreadIdleFor;
        std::chrono::milliseconds heldAfter = ::Limits::HeldAfter;
        std::chrono::milliseconds heldFolderAskedAgainAfter = ::Limits::HeldFolderAskedAgainAfter;
    };
    // What a job taken in is told before anything runs it.
    using Acknowledge = std::function<void(FileProtocol::Ack)>;

    explicit Workers(Limits limits);
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // A request's job: says at once whether a thread takes it now, it waits for one, every thread
    // is held in the file system (the job is then dropped), or no thread can be had at all (dropped
    // too). An idle thread, or one that can be started, always takes the job. A job that waits is
    // told again when a thread takes it, or when it is dropped because the helper has become stuck.
    void take(std::function<void()> job, Acknowledge acknowledge);
    // Drops every waiting job, telling each, once every thread is held in the file system: they
    // would wait for ever. Called every few moments by the listening thread.
    void dropWaitingIfStuck();
    // A part of a job already taken, run at once by a thread that is free or can be started; false
    // when there is none, and the caller does the work itself.
    bool tryAdd(std::function<void()> job);

    std::size_t threads() const;

    // Whether a call in this folder (a path ending in "/"), or in a folder above it, has been held
    // in the file system and has not returned since, within the while a held folder is left alone.
    bool isHeld(const std::string& folder);

    // A file-system call under way: the folder it is in, and since when.
    struct Call {
        std::string folder;
        std::chrono::steady_clock::time_point since;
    };

    // Marks the calling thread, if it is one of the workers', as inside a file-system call on
    // `folder` (ending in "/") while it lives.
    class InFileSystem {
    public:
        explicit InFileSystem(const std::string& folder);
        ~InFileSystem();
        InFileSystem(const InFileSystem&) = delete;
        InFileSystem& operator=(const InFileSystem&) = delete;

    private:
        Workers* workers_;
        std::list<Call>::iterator call_;
    };

private:
    using Clock = std::chrono::steady_clock;

    bool startThread();
    std::size_t held(Clock::time_point now);
    void work();

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    struct Job {
        std::function<void()> run;
        Acknowledge acknowledge;  // set while the job waits to be told it is taken
    };
    std::deque<Job> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::list<Call> calls_;                                  // file-system calls under way
    std::map<std::string, Clock::time_point> heldFolders_;  // and when each was found held
};

// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every wait, thread bound and read bound of the game and its file helper, each with its reason, in
// one place that both programs build from.
#pragma once

#include <chrono>
#include <cstddef>

namespace Limits {

using namespace std::chrono_literals;

// The sanitizers' builds start and run several times slower; their waits for the helper are longer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int SlowBuild = 5;
#else
inline constexpr int SlowBuild = 1;
#endif

// --- The game and its file helper -----------------------------------------------------------------

// A helper takes each request within moments on an idle machine. An acknowledgement later than this
// makes the game look at the helper's listening thread (its state in /proc): a thread that is
// stopped, traced or gone will never take it, and the helper is replaced at once; a thread that
// runs or sleeps is only late, as on a machine whose cores are all busy, and is waited for.
inline constexpr auto AcknowledgedWithin = 200ms * SlowBuild;
// How often a late helper's listening thread is looked at while the game waits for it.
inline constexpr auto LookedAtEvery = 100ms;
// A helper whose listening thread runs and yet takes nothing for this long is not scheduled at all,
// or is held where no signal reaches it: it is replaced. A machine busy enough to starve a runnable
// thread for ten seconds is not one anybody plays on, so this ends only a helper that is truly lost.
inline constexpr auto SilentAtMost = 10s * SlowBuild;
// A program in the helper's place that ends, or refuses the request, before taking a single one is
// not this game's helper. It is not started again for this long: it will not answer better at
// once, and a game that keeps starting it would start one for every file it reads.
inline constexpr auto NotOursAgainAfter = 10s;
// Helpers ended while a thread of theirs was held in the file system stay until that call returns,
// which a hung mount may never do. Beside the current helper, at most this many may be waiting so:
// with every one of their threads held as well, a request is answered as a failure at once
// rather than by yet another helper for the mount to hold.
inline constexpr int EndedHelpersHeldAtMost = 1;
// How often a caller's wait is called while the game waits for its helper: the window handles its
// events at least every 100 ms.
inline constexpr auto WaitCalledEvery = 50ms;

// Threads of one helper that may be inside the file system at once: each costs a small stack, and a
// hung mount may hold every one of them for good.
inline constexpr std::size_t HelperThreads = 16;
// A helper thread with nothing to do for this long ends: the helper lives as long as the game.
inline constexpr auto HelperThreadIdleFor = 3s;
// A thread inside one file-system call (open, read, a listing, stat, mkdir) for this long is held,
// as by a mount that does not answer. A thread that waits for the game to take the bytes it has
// read is never held: it waits on a game worker, not on the file system. Once every thread is held
// and none can be started, the helper is stuck and the game replaces it.
inline constexpr auto HeldAfter = 2s;
// How often a helper's listening thread looks for requests that wait for a thread while every
// thread is held: they are dropped, so that their callers ask another helper.
inline constexpr auto WaitingLookedAtEvery = 100ms;
// A folder in which a call has been held is not touched again until that call has returned or this
// long has passed: asked again, it would only hold another thread.
inline constexpr auto HeldFolderAskedAgainAfter = 30s;
// A subject scan starts this many examiners of the entries at first. Each one held on an entry for
// longer than ExaminationSlowAfter has another started beside it, up to ExaminersAtMost, so that
// dead links before the healthy subjects cost a thread each and hide nothing; the helper keeps the
// rest of its threads for reads and the other scans.
inline constexpr std::size_t ExaminersAtFirst = 4;
inline constexpr std::size_t ExaminersAtMost = 12;
inline constexpr auto ExaminationSlowAfter = 50ms;
// How often a subject scan sends what its examinations have found.
inline constexpr auto ScanSentEvery = 20ms;
// The chunk a helper reads a file in, and sends ahead of its caller at most: the socket's own buffer
// holds the rest.
inline constexpr std::size_t ReadChunkBytes = std::size_t{256} << 10;
// A longer path names no file (PATH_MAX less its NUL); a longer name is no entry of a folder
// (NAME_MAX). The game checks every length the helper sends against these before using it.
inline constexpr std::size_t MaxPathBytes = 4095;
inline constexpr std::size_t MaxNameBytes = 255;
// The names a picture listing gives of files passed over for their ending, so that the game can say
// why: enough to explain a folder of photos in another format, few enough for a folder of a million.
inline constexpr std::size_t PassedOverNamesAtMost = 64;

// --- Pictures -------------------------------------------------------------------------------------

// The largest picture file read: a photo is a few megabytes; a larger file costs the player's
// memory and no tile shows it better.
inline constexpr std::size_t MaxPictureFileBytes = std::size_t{256} << 20;
// The memory that the decodes of one subject hold together.
inline constexpr std::size_t DecodeBudgetBytes = std::size_t{512} << 20;
// Decode workers at most, whatever the number of cores: sixteen pictures at most are wanted, and
// each worker holds a helper thread while it reads; beyond this the memory budget, not the cores,
// sets the pace.
inline constexpr int DecodeWorkersAtMost = 8;
// How long a picture may take from the start of its read before it is passed over.
inline constexpr auto PictureOverdue = 10s;
// A read refused because another call in its folder is held is asked again this often: a slow
// mount answers that call in a moment, and the folder is then read again.
inline constexpr auto HeldFolderAskedEvery = 100ms;
// Until the folder has refused reads for this long: its held call has then had a picture's whole
// time, the mount is taken as hung, and reads there fail at once, so that a load there ends as soon
// as its late picture is passed over.
inline constexpr auto HeldFolderWaitedFor = PictureOverdue - HeldAfter;

// --- Windows --------------------------------------------------------------------------------------

// How long the subject list may take to come from the file system: folders of a mount that has not
// answered by then are left out, so the dialog shows within two seconds of the click.
inline constexpr auto SubjectScanTime = 1800ms;
// A player's folder on a mount that does not answer by then is left aside for this run.
inline constexpr auto PlayerFolderTime = 2s;
// A help text longer than this is refused like a missing one: the bound of every file the game reads.
inline constexpr std::size_t MaxHelpBytes = std::size_t{256} << 20;
// How long the help text may take to open; a text that opens has as much again for every
// HelpReadRate bytes of its length, so that a text at its bound still comes from a slow disc.
inline constexpr auto HelpReadTime = 2s;
inline constexpr std::size_t HelpReadRate = std::size_t{32} << 20;

}  // namespace Limits

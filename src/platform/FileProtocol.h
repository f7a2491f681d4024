// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the game and its file helper say to each other: the requests, the acknowledgement and the
// framing of the answers. Every byte that goes out is written here, none is left to padding.
//
// A request is one datagram on the helper's socket: its kind, a flag, a limit and the path's
// bytes, with one end of a fresh stream socket passed along for the answer. The helper writes one
// acknowledgement byte there the moment it takes the request, then the answer.
#pragma once

#include "platform/Limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace FileProtocol {

enum class Op : std::uint8_t { ListPictures = 1, ListSubjects, Read, MakeFolders };

// Given to the helper as its one argument: a helper of another version refuses to start.
constexpr const char* ProtocolVersion = "3";
// The helper's one socket, in the helper.
constexpr int HelperSocket = 3;
// A longer path, or one with a NUL byte in it, names no file: it is answered as a failure without
// a request.
constexpr std::size_t MaxPathBytes = Limits::MaxPathBytes;
// A longer name in a list is no name of an entry: the answer is broken, and is taken as a failure.
constexpr std::size_t MaxNameBytes = Limits::MaxNameBytes;

inline bool isPathToAsk(std::string_view path)
{
    return path.size() <= MaxPathBytes && path.find('\0') == std::string_view::npos;
}

struct Request {
    Op op = Op::ListPictures;
    bool writeBitCounts = false;  // a subject scan: a folder whose owner may not write to it is passed over
    std::uint64_t limit = 0;      // a read: no byte at or past this offset is given
    std::string path;
};

// The fixed part of a request on the wire: the kind, the flag, the limit in the machine's order.
constexpr std::size_t HeadBytes = 1 + 1 + 8;

inline std::string encode(const Request& request)
{
    std::string bytes(HeadBytes, '\0');
    bytes[0] = static_cast<char>(request.op);
    bytes[1] = request.writeBitCounts ? 1 : 0;
    std::memcpy(bytes.data() + 2, &request.limit, sizeof request.limit);
    bytes += request.path;
    return bytes;
}

inline std::optional<Request> decode(std::string_view bytes)
{
    if (bytes.size() < HeadBytes || bytes.size() > HeadBytes + MaxPathBytes)
        return std::nullopt;
    const auto op = static_cast<std::uint8_t>(bytes[0]);
    if (op < static_cast<std::uint8_t>(Op::ListPictures) || op > static_cast<std::uint8_t>(Op::MakeFolders))
        return std::nullopt;
    Request request;
    request.op = static_cast<Op>(op);
    request.writeBitCounts = bytes[1] != 0;
    std::memcpy(&request.limit, bytes.data() + 2, sizeof request.limit);
    request.path = bytes.substr(HeadBytes);
    if (!isPathToAsk(request.path))
        return std::nullopt;
    return request;
}

// The acknowledgement: a thread takes the request now; it waits for one; every thread of the helper
// has been held on one call for so long that the helper is stuck and is to be replaced; or the
// helper has no thread and cannot start one. The last two drop the request. A request that waits
// is told again when a thread takes it (Taken), or when the helper finds itself stuck meanwhile
// (Stuck, and dropped).
enum class Ack : char { Taken = 'T', Queued = 'Q', Stuck = 'S', NoThread = 'N' };

// Answers. Every failure is followed by the error number that says why, as a 32-bit word.
//
// A list is its names, each after its length as a 32-bit word, ended by a length of 0. Both
// listings begin with a word that is 1 when the folder could be listed (0 and the error number when
// not). A folder's picture names are followed by a second list: names passed over for their ending,
// a few at most. A read is a byte that is 1 when the file opened (0 and the error number when not),
// its length as the file system gives it (64 bits). The game then asks for the file's bytes by
// range, as often as it needs, each a Range on the same socket, and closes its end once it has what
// it needs. Each range is answered by the file's length now (64 bits), then its bytes in chunks,
// each after its length, ended by EndOfList when the range was read whole or the file ended first,
// and by ReadFailed and the error number when the read failed or went past the limit (EFBIG), after
// which the helper reads nothing more of the file. Making folders answers one byte, 1 when the
// folder is there (0 and the error number when not).
//
// A call in a folder that the helper has found held by the file system is not made again for a
// while: it fails at once with ETIMEDOUT.
constexpr std::uint32_t EndOfList = 0;
constexpr std::uint32_t ReadFailed = 0xFFFFFFFF;

// A range of a file the game asks for: `length` bytes from `offset`, or on to the end of the file.
struct Range {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
constexpr std::uint64_t ToTheEnd = ~std::uint64_t{0};
constexpr std::size_t RangeBytes = 16;

inline std::string encode(const Range& range)
{
    std::string bytes(RangeBytes, '\0');
    std::memcpy(bytes.data(), &range.offset, sizeof range.offset);
    std::memcpy(bytes.data() + 8, &range.length, sizeof range.length);
    return bytes;
}

inline Range decodeRange(const char (&bytes)[RangeBytes])
{
    Range range;
    std::memcpy(&range.offset, bytes, sizeof range.offset);
    std::memcpy(&range.length, bytes + 8, sizeof range.length);
    return range;
}

inline void appendWord(std::string& to, std::uint32_t word)
{
    std::array<char, sizeof word> bytes{};
    std::memcpy(bytes.data(), &word, sizeof word);
    to.append(bytes.data(), bytes.size());
}

// The answer of a request that failed before it began, with the error number that says why.
inline std::string failedAnswer(Op op, int error)
{
    std::string answer;
    if (op == Op::Read || op == Op::MakeFolders)
        answer.push_back(0);
    else
        appendWord(answer, 0);
    appendWord(answer, static_cast<std::uint32_t>(error));
    return answer;
}

inline void appendName(std::string& to, std::string_view name)
{
    appendWord(to, static_cast<std::uint32_t>(name.size()));
    to += name;
}

}  // namespace FileProtocol

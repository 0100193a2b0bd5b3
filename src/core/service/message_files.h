#pragma once

// Service messages as bytes and as files. Everything the services exchange
// and every message kept between runs is the binary wire form, usage logs
// gzip-compressed; the text form serves built-in texts and installation
// resources. A message file holds exactly one message and nothing else.
//
// Files are never seen half written: the bytes go to a temporary file beside
// the target (named so that IsMessageTempFileName knows it), which is synced
// and then renamed into place, so a reader - or a process killed mid-write -
// finds the old file or the new one. A message file that is read but is
// empty or does not parse as a complete message is removed, so it is never
// taken for a message again.
//
// Threading: any thread; calls share only a counter for temporary names
// (and the test observer below).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace google::protobuf {
class EnumDescriptor;
class Message;
}  // namespace google::protobuf

namespace lumetra {

using MessageBytes = std::vector<uint8_t>;
using ProtoMessage = google::protobuf::Message;

// The largest message file, and the largest decompressed log, that is read;
// our own logs stay far below it.
inline constexpr size_t kMaxMessageFileBytes = size_t{64} << 20;

// Replaces `out` with the binary wire form; a message that lacks required
// fields is still written. False only for a message too large for the wire
// form (2 GiB), which no message of this client comes near.
bool SerializeMessage(const ProtoMessage& message, MessageBytes& out);
// The binary wire form as one gzip member: what log uploads send with
// "Content-Encoding: gzip" and what the log files hold.
bool SerializeGzipMessage(const ProtoMessage& message, MessageBytes& out);

// Clears `message` and parses the binary wire form into it. False when the
// bytes are malformed, do not end exactly at the end of the message, or
// leave a required field missing here or in any present sub-message; the
// message is then partly filled and should be cleared by a caller that
// keeps it.
bool ParseMessage(const uint8_t* data, size_t size, ProtoMessage& message);
// The same for one gzip member holding the binary form.
bool ParseGzipMessage(const uint8_t* data, size_t size, ProtoMessage& message);
// Parses the text format (required fields must be present). False for an
// empty buffer or text that does not parse; nothing is logged.
bool ParseTextMessage(const MessageBytes& bytes, ProtoMessage& message);

// SerializeMessage, then the file at `path` is replaced atomically. True
// when every byte reached the disk and the file was put in place; on false
// the old file, if any, is unchanged.
bool SaveMessageToFile(const ProtoMessage& message, const std::u16string& path);
bool SaveGzipMessageToFile(const ProtoMessage& message, const std::u16string& path);

// Reads and parses a message file (binary, or gzip of binary). False when
// the file cannot be read (it is kept), or is empty, too large or does not
// parse (it is removed).
bool LoadMessageFromFile(ProtoMessage& message, const std::u16string& path);
bool LoadGzipMessageFromFile(ProtoMessage& message, const std::u16string& path);
// Reads a text-format file (an installation resource: never removed).
bool LoadTextMessageFromFile(ProtoMessage& message, const std::u16string& path);

// Replaces the file at `path` with `bytes` atomically (mode 0600).
bool WriteMessageFile(const std::u16string& path, const MessageBytes& bytes);
// Writes `bytes` atomically to a new file `folder`/`prefix``ms` and gives its
// path, empty on failure. `ms` is the naming time in milliseconds since
// 1970; when a file of that name exists - two written in one millisecond, by
// this process or another - the next free millisecond is used, so an
// earlier file is never replaced.
std::u16string WriteNewMessageFile(const std::u16string& folder, const std::u16string& prefix,
                                   int64_t ms, const MessageBytes& bytes);
// True for the name (not path) of a temporary file that a write in progress
// - or one that was killed - left beside its target. Such a file is never a
// message to read or send.
bool IsMessageTempFileName(const std::u16string& name);

// The name of the value at `position` of `descriptor` (for OrvellaService
// the position is the value); empty without a descriptor or for a position
// it does not have.
std::u16string EnumValueName(const google::protobuf::EnumDescriptor* descriptor, int position);

// Where a write stands; a test observer may stop the process there.
enum class MessageFileWriteStage {
  kTempCreated,    // the temporary file exists, empty
  kChunkWritten,   // part of the bytes (one call per chunk written)
  kSynced,         // all bytes written and synced, target not yet replaced
  kRenamed,        // the target holds the new bytes
};
using MessageFileWriteObserver = void (*)(MessageFileWriteStage stage);
// Installs (or, with null, removes) the observer; tests only.
void SetMessageFileWriteObserverForTesting(MessageFileWriteObserver observer);

}  // namespace lumetra

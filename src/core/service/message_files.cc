/*
 * Turns protocol messages into bytes and files and back, in binary, gzip and text form. File
 * writes go through WriteTempFile, which syncs a hidden temporary in the target's own folder
 * before it gets its final name, so a reader never finds a half-written message under that name.
 * WriteMessageFile replaces an existing target, while WriteNewMessageFile moves on to the next
 * free number. The binary and gzip loads share LoadWith, which deletes a file that can never be
 * parsed; the text load leaves its file alone.
 */
#include "src/core/service/message_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/gzip.h"
#include "src/core/app/utf.h"

namespace lumetra {

namespace {

// Bytes per write call; also how often a test observer hears of progress.
constexpr size_t kWriteChunk = 64 * 1024;
// Marks a temporary file: "." + target name + kTempMarker + pid "-" count.
constexpr char kTempMarker[] = ".tmp-";
// The same marker for UTF-16 names, used by IsMessageTempFileName; the two must change together.
constexpr std::u16string_view kTempMarkerWide = u".tmp-";
// Only a name already taken uses up a try; any other open error gives up at once.
constexpr int kMaxTempNameTries = 100;
// Milliseconds tried after the naming time before a new file gives up.
constexpr int kMaxNewNameTries = 1000;

std::atomic<MessageFileWriteObserver> g_observer{nullptr};
// Shared by the whole process, so two writes of one target, even from different threads, get
// different temporary names.
std::atomic<uint32_t> g_temp_count{0};

void Notify(MessageFileWriteStage stage) {
  // Loaded once into a local, so that a reset from another thread cannot fall between the null
  // test and the call.
  if (MessageFileWriteObserver observer = g_observer.load())
    observer(stage);
}

// Bad input is reported by the result; the parser would otherwise log it.
class QuietErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int, int, const std::string&) override {}
  void AddWarning(int, int, const std::string&) override {}
};

// Splits a native path into its folder ("." for a bare name) and name.
void SplitNative(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    // A slash at position 0 is itself the folder: "/a" gives "/" and "a", while "/x/a" gives "/x"
    // and "a".
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string JoinNative(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Loops because write may take fewer bytes than offered, and advances by what was really taken.
// For 150000 bytes and full writes the chunks are 65536, 65536 and 18928.
bool WriteAll(int fd, const MessageBytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t count = std::min(kWriteChunk, bytes.size() - done);
    const ssize_t written = ::write(fd, bytes.data() + done, count);
    if (written < 0) {
      // A signal that came before any byte was written is no failure; the same chunk is tried
      // again.
      if (errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<size_t>(written);
    Notify(MessageFileWriteStage::kChunkWritten);
  }
  return true;
}

// The rename is only durable once the folder's entry is on disk too.
void SyncFolder(const std::string& folder) {
  // Failures in here are not reported, since the file already stands under its final name by the
  // time this runs.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

// Writes and syncs `bytes` in a new temporary file in `folder`, named after
// `name`; its native path, or empty on failure (nothing left behind).
std::string WriteTempFile(const std::string& folder, const std::string& name,
                          const MessageBytes& bytes) {
  for (int attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
    // For the name feed.dat, process 812 and count 3 this gives .feed.dat.tmp-812-3. Staying in
    // the target's folder keeps the later rename within one file system, which rename requires.
    const std::string temp = JoinNative(
        folder, "." + name + kTempMarker + std::to_string(::getpid()) + "-" +
                    std::to_string(g_temp_count.fetch_add(1)));
    // O_EXCL refuses a name that exists, so another writer's temporary is never overwritten; 0600
    // keeps the file to its owner.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return {};
    }
    Notify(MessageFileWriteStage::kTempCreated);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // The close stands first in the expression so that it runs even after a failed write, and its
    // own failure counts too.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      ::unlink(temp.c_str());
      return {};
    }
    Notify(MessageFileWriteStage::kSynced);
    return temp;
  }
  return {};
}

// Moves `temp` to `target` unless `target` exists (errno EEXIST then).
bool PlaceWithoutReplacing(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // These two codes are how the flag itself is turned down. For the others the caller reads errno
  // to tell a taken name from a real failure, so nothing may disturb it before the return.
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system without the no-replace rename: a hard link is just as
  // refusing, then the temporary name goes.
  if (::link(temp.c_str(), target.c_str()) != 0)
    return false;
  ::unlink(temp.c_str());
  return true;
}

// Reads a file for parsing. `unusable` is set when the file is there but
// can never be a message of ours (empty or too large).
bool ReadMessageFile(const std::u16string& path, MessageBytes& bytes, bool& unusable) {
  unusable = false;
  const int64_t size = GetFileSizeAt(path);
  // A negative size says nothing about the content, so unusable stays false and LoadWith keeps the
  // file.
  if (size < 0)
    return false;
  // Checked before reading, so an oversized file is never loaded into memory.
  if (size == 0 || static_cast<uint64_t>(size) > kMaxMessageFileBytes) {
    unusable = true;
    return false;
  }
  return ReadWholeFile(bytes, path);
}

using Parser = bool (*)(const uint8_t*, size_t, ProtoMessage&);

// A failed read leaves the file for a later try, since the trouble may pass. A file of impossible
// size, or one that does not parse, would fail the same way each time, so it is deleted.
bool LoadWith(Parser parse, ProtoMessage& message, const std::u16string& path) {
  MessageBytes bytes;
  bool unusable = false;
  if (!ReadMessageFile(path, bytes, unusable)) {
    if (unusable)
      DeleteFileAt(path);
    return false;
  }
  if (!parse(bytes.data(), bytes.size(), message)) {
    DeleteFileAt(path);
    return false;
  }
  return true;
}

}  // namespace

bool SerializeMessage(const ProtoMessage& message, MessageBytes& out) {
  out.clear();
  const size_t size = message.ByteSizeLong();
  // The runtime takes the size as an int, so a larger message is refused before the cast below
  // could overflow.
  if (size > static_cast<size_t>(INT_MAX))
    return false;
  out.resize(size);
  // The partial form does not insist on required fields: a message lacking one is still written,
  // but ParseMessage would refuse it on the way back.
  return message.SerializePartialToArray(out.data(), static_cast<int>(size));
}

bool SerializeGzipMessage(const ProtoMessage& message, MessageBytes& out) {
  MessageBytes plain;
  out.clear();
  if (!SerializeMessage(message, plain))
    return false;
  std::string compressed;
  GzipCompress(compressed,
               std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  out.assign(compressed.begin(), compressed.end());
  return true;
}

bool ParseMessage(const uint8_t* data, size_t size, ProtoMessage& message) {
  message.Clear();
  if (size > static_cast<size_t>(INT_MAX) || (size > 0 && !data))
    return false;
  // The partial parse and the separate check keep the runtime from logging
  // a missing required field; the check still fails the parse.
  return message.ParsePartialFromArray(data, static_cast<int>(size)) && message.IsInitialized();
}

bool ParseGzipMessage(const uint8_t* data, size_t size, ProtoMessage& message) {
  // Cleared here as well, because the early returns below never reach ParseMessage.
  message.Clear();
  if (size > 0 && !data)
    return false;
  std::string plain;
  // The limit applies to the unpacked size, so a small compressed file cannot expand without
  // bound.
  if (!GzipDecompress(plain, std::string_view(reinterpret_cast<const char*>(data), size),
                      kMaxMessageFileBytes))
    return false;
  return ParseMessage(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), message);
}

bool ParseTextMessage(const MessageBytes& bytes, ProtoMessage& message) {
  // Empty text would parse as a message with nothing set when no field is required, so it is
  // refused here. ParseMessage does accept zero bytes in that case.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
    return false;
  QuietErrorCollector errors;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&errors);
  return parser.ParseFromString(std::string(bytes.begin(), bytes.end()), &message);
}

bool SaveMessageToFile(const ProtoMessage& message, const std::u16string& path) {
  MessageBytes bytes;
  // Serializing comes first, so a message that cannot be serialized leaves an existing file
  // untouched.
  return SerializeMessage(message, bytes) && WriteMessageFile(path, bytes);
}

bool SaveGzipMessageToFile(const ProtoMessage& message, const std::u16string& path) {
  MessageBytes bytes;
  return SerializeGzipMessage(message, bytes) && WriteMessageFile(path, bytes);
}

bool LoadMessageFromFile(ProtoMessage& message, const std::u16string& path) {
  return LoadWith(&ParseMessage, message, path);
}

bool LoadGzipMessageFromFile(ProtoMessage& message, const std::u16string& path) {
  return LoadWith(&ParseGzipMessage, message, path);
}

bool LoadTextMessageFromFile(ProtoMessage& message, const std::u16string& path) {
  MessageBytes bytes;
  return ReadWholeFile(bytes, path) && ParseTextMessage(bytes, message);
}

bool WriteMessageFile(const std::u16string& path, const MessageBytes& bytes) {
  std::string target;
  // A trailing slash would leave SplitNative with an empty file name.
  if (!PathToNative(path, target) || target.empty() || target.back() == '/')
    return false;
  std::string folder, name;
  SplitNative(target, folder, name);
  const std::string temp = WriteTempFile(folder, name, bytes);
  if (temp.empty())
    return false;
  // Rename swaps an existing target for the new file in one step; when it fails, the old target
  // stays and the temporary goes.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  Notify(MessageFileWriteStage::kRenamed);
  SyncFolder(folder);
  return true;
}

std::u16string WriteNewMessageFile(const std::u16string& folder, const std::u16string& prefix,
                                   int64_t ms, const MessageBytes& bytes) {
  std::string nativeFolder, nativePrefix;
  if (!PathToNative(folder, nativeFolder) || nativeFolder.empty() ||
      !PathToNative(prefix, nativePrefix) || nativePrefix.empty() ||
      nativePrefix.find('/') != std::string::npos || ms < 0)
    return {};
  // Dropped so that JoinNative does not double the slash; the size test keeps the root folder "/"
  // whole.
  if (nativeFolder.size() > 1 && nativeFolder.back() == '/')
    nativeFolder.pop_back();
  // The bytes are written once, under the first number; the loop below only tries final names for
  // that one temporary.
  const std::string temp = WriteTempFile(nativeFolder, nativePrefix + std::to_string(ms), bytes);
  if (temp.empty())
    return {};
  // With ms 1000 and files for 1000 and 1001 already there, i reaches 2 and the new file ends in
  // 1002. The second condition stops the loop before ms + i could overflow.
  for (int64_t i = 0; i < kMaxNewNameTries && ms <= INT64_MAX - i; ++i) {
    const std::string target = JoinNative(nativeFolder, nativePrefix + std::to_string(ms + i));
    if (PlaceWithoutReplacing(temp, target)) {
      Notify(MessageFileWriteStage::kRenamed);
      SyncFolder(nativeFolder);
      return NativeToPath(target);
    }
    // Only a taken name is worth another number; other errors end the search and the temporary is
    // removed.
    if (errno != EEXIST)
      break;
  }
  ::unlink(temp.c_str());
  return {};
}

bool IsMessageTempFileName(const std::u16string& name) {
  // The search starts after the leading dot, so a target name must stand before the marker:
  // .feed.dat.tmp-812-3 matches, .tmp-1 does not.
  return name.size() > 1 && name.front() == u'.' &&
         name.find(kTempMarkerWide, 1) != std::u16string::npos;
}

// The position counts values in the order of declaration and is not the enum's number: with A = 5
// and B = 9, position 1 gives B.
std::u16string EnumValueName(const google::protobuf::EnumDescriptor* descriptor, int position) {
  if (!descriptor || position < 0 || position >= descriptor->value_count())
    return {};
  return Utf8ToWideString(descriptor->value(position)->name());
}

void SetMessageFileWriteObserverForTesting(MessageFileWriteObserver observer) {
  g_observer.store(observer);
}

}  // namespace lumetra

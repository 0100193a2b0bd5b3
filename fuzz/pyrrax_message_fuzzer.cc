// Bytes as a service answer or a stored message file would bring them, read
// as each message the client parses, in the binary, gzip or text form the
// first byte picks. Whatever parses is written out and must parse back to
// the very same bytes, unknown fields and values included.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/service/message_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumetra;
  static const ProtoMessage* const kTypes[] = {
      &ClientConfig::default_instance(),           &UserActivityLog::default_instance(),
      &UserActivityLogResponse::default_instance(), &ClientConfigRequest::default_instance(),
      &AdsRequest::default_instance(),             &ClientConfig::SearchProviderConfig::default_instance(),
  };
  constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
  if (size == 0)
    return 0;
  const uint8_t pick = data[0];
  std::unique_ptr<ProtoMessage> message(kTypes[pick % kTypeCount]->New());
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  bool parsed = false;
  switch (pick / kTypeCount % 3) {
    case 0: parsed = ParseMessage(body, length, *message); break;
    case 1: parsed = ParseGzipMessage(body, length, *message); break;
    default: parsed = ParseTextMessage(MessageBytes(body, body + length), *message); break;
  }
  if (!parsed)
    return 0;
  MessageBytes once, twice;
  SerializeMessage(*message, once);
  std::unique_ptr<ProtoMessage> again(message->New());
  if (!ParseMessage(once.data(), once.size(), *again))
    __builtin_trap();
  SerializeMessage(*again, twice);
  if (once != twice)
    __builtin_trap();
  return 0;
}

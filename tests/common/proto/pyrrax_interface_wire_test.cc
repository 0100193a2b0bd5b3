// The schema's messages on the wire: hand-built bytes parsed and written
// again. What this client does not know (field numbers, enumeration values)
// must come back out unchanged, required fields decide whether a message
// parses at all, and absent fields read as their declared defaults.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "common/proto/PyrraxInterface.pb.h"

namespace lumetra {
namespace {

using google::protobuf::Message;

// Base-128 encoding, low seven bits first, with the high bit set on every byte except the last.
// Zero skips the loop and still gives one byte. For 300 the low seven bits are 0x2C, written as
// 0xAC, and 300 >> 7 leaves 2, so the result is AC 02.
std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
  return out;
}

// A tag is the field number shifted left by three, with the wire type in the low bits. Varints are
// type 0, so nothing is added: VarintField(1, 1) is the bytes 08 01.
std::string VarintField(int number, uint64_t value) {
  return Varint(static_cast<uint64_t>(number) << 3) + Varint(value);
}

// Wire type 2, a byte count and then the bytes. Strings, nested messages and packed numbers share
// this form, so calls can be nested to build a message within a message. BytesField(3, "c1") is 1A
// 02 63 31.
std::string BytesField(int number, const std::string& payload) {
  return Varint(static_cast<uint64_t>(number) << 3 | 2) + Varint(payload.size()) + payload;
}

// Wire type 5, four bytes with the lowest first. Shifting the bits out gives that order whatever
// the host's own is: 17.0f is 0x41880000 and is written 00 00 88 41.
std::string FloatField(int number, float value) {
  std::string out = Varint(static_cast<uint64_t>(number) << 3 | 5);
  uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  // Copies the bit pattern. A cast would convert the number instead, turning 17.0f into the
  // integer 17.
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

// A ClientInfo with its one required field, as the payload of a field.
const std::string kCookie = BytesField(3, "c1");

// Counts what this one message holds. A nested message keeps its own unknown fields, so a check on
// one must pass the nested message itself.
int UnknownCount(const Message& message) {
  return message.GetReflection()->GetUnknownFields(message).field_count();
}

TEST(PyrraxInterfaceWire, UnknownFieldsAndValuesSurviveARoundTrip) {
  struct Case {
    const char* name;
    // Generated default instances live as long as the program, so holding a reference is enough.
    // The loop uses it as a prototype for New().
    const Message& type;
    std::string bytes;
    // Receives the parsed message as its base type. The static_cast in each lambda is unchecked,
    // so it must name the same type as the row's default instance.
    std::function<void(const Message&)> check;
  };
  const Case cases[] = {
      {"renderer 7 is outside Renderer", ClientInfo::default_instance(), kCookie + VarintField(6, 7),
       [](const Message& m) {
         auto& info = static_cast<const ClientInfo&>(m);
         // In a proto2 enumeration a number outside the declared values is kept as an unknown
         // field. The field itself counts as absent and its getter gives the default.
         EXPECT_FALSE(info.has_renderer());
         EXPECT_EQ(info.renderer(), ClientInfo::kRendererUnknown);
         EXPECT_EQ(UnknownCount(info), 1);
       }},
      {"a negative enumeration value", ClientInfo::default_instance(),
       kCookie + VarintField(7, static_cast<uint64_t>(int64_t{-1})),
       [](const Message& m) {
         // Widened to 64 bits, -1 is a varint of ten bytes, nine FF and a final 01. The unknown
         // field holds the full 64 bits, so the same ten bytes are written again.
         EXPECT_FALSE(static_cast<const ClientInfo&>(m).has_client_os());
       }},
      {"RendererInfo's unused numbers 1 and 4", ClientInfo::default_instance(),
       kCookie + BytesField(17, BytesField(2, "GL 4.6") + BytesField(1, "old") + VarintField(4, 9)),
       [](const Message& m) {
         auto& renderer = static_cast<const ClientInfo&>(m).renderer_info();
         EXPECT_EQ(renderer.renderer_version(), "GL 4.6");
         // The two strangers belong to the nested message and are written back inside it, so the
         // length in front of field 17 stays the same.
         EXPECT_EQ(UnknownCount(renderer), 2);
       }},
      {"CloseMode 13", UserActivityLog::default_instance(),
       BytesField(1, kCookie) + BytesField(5, VarintField(1, 1234) + VarintField(2, 13)),
       [](const Message& m) {
         auto& log = static_cast<const UserActivityLog&>(m);
         // An ASSERT leaves just this lambda, which is enough to keep close_events(0) from being
         // read on an empty list.
         ASSERT_EQ(log.close_events_size(), 1);
         EXPECT_EQ(log.close_events(0).timestamp(), 1234);
         EXPECT_FALSE(log.close_events(0).has_mode());
       }},
      {"service 13 in a monitoring event", UserActivityLog::default_instance(),
       BytesField(1, kCookie) + BytesField(23, VarintField(2, 5) + VarintField(1, 13)),
       [](const Message& m) {
         auto& event = static_cast<const UserActivityLog&>(m).service_monitoring_events(0);
         // The rejected service name is now an unknown field of the event, written after the known
         // field 2. That is why the row puts field 2 before field 1.
         EXPECT_FALSE(event.has_service_name());
         EXPECT_EQ(event.num_success_responses(), 5);
       }},
      {"fields 100 and 101 with two-byte tags", UserActivityLog::default_instance(),
       BytesField(1, kCookie) + VarintField(100, 42) + BytesField(101, "10.0.0.1"),
       [](const Message& m) {
         // Unlike the other rows, these numbers are declared in the schema, so nothing may end up
         // unknown. The tag of field 100 is 800 = 6 * 128 + 32, giving A0 06.
         auto& log = static_cast<const UserActivityLog&>(m);
         EXPECT_EQ(log.received_timestamp(), 42);
         EXPECT_EQ(log.ip_address(), "10.0.0.1");
         EXPECT_EQ(UnknownCount(log), 0);
       }},
      {"numbers a later configuration may add", ClientConfig::default_instance(),
       BytesField(3, "cfg") + BytesField(50, "future") + VarintField(51, 7),
       [](const Message& m) {
         EXPECT_EQ(static_cast<const ClientConfig&>(m).cookie(), "cfg");
         // One of the two is length-delimited and the other a varint, so both kinds are shown to
         // be kept.
         EXPECT_EQ(UnknownCount(m), 2);
       }},
      {"a search provider type outside the table", ClientConfig::default_instance(),
       BytesField(3, "cfg") + BytesField(9, BytesField(1, "P") + VarintField(6, 3)),
       [](const Message& m) {
         auto& provider = static_cast<const ClientConfig&>(m).search_provider_config(0);
         EXPECT_FALSE(provider.has_type());
         EXPECT_EQ(provider.name(), "P");
       }},
  };
  // The fields-100 case relies on the tag of field 100 taking two bytes.
  ASSERT_EQ(VarintField(100, 0).substr(0, 2), "\xA0\x06");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New() hands over a fresh, empty message of the row's concrete type, owned by the caller.
    std::unique_ptr<Message> message(c.type.New());
    ASSERT_TRUE(message->ParseFromString(c.bytes));
    c.check(*message);
    // Known fields are written first and then the unknown ones in the order
    // they came, which is how each case lays out its bytes.
    EXPECT_EQ(message->SerializeAsString(), c.bytes);
  }
}

// ParseFromString returns false for malformed bytes and also for a required field missing at any
// depth, so one absent bound deep inside makes the outermost message fail.
TEST(PyrraxInterfaceWire, RequiredFieldsDecideWhetherAMessageParses) {
  const std::string flashNoMax = BytesField(13, FloatField(5, 17.0f));
  const std::string flashComplete = BytesField(13, FloatField(5, 17.0f) + FloatField(6, 50.0f));
  // The missing bound sits in field 13 of the message in field 17. The rows below use this
  // ClientInfo alone and again as field 1 of larger messages, which puts the gap one level deeper.
  const std::string badInfo = kCookie + BytesField(17, BytesField(2, "GL") + flashNoMax);
  const std::string goodInfo = kCookie + BytesField(17, BytesField(2, "GL") + flashComplete);
  struct Case {
    const char* name;
    const Message& type;
    std::string bytes;
    bool parses;
  };
  // An empty string still counts as present, since its tag and zero length are on the wire. The
  // cut row keeps four of the second field's seven bytes: 22 05 and "en", where the length
  // promises five characters. The last row's tag is 0C, the end of a group 1 that was never
  // opened.
  const Case cases[] = {
      {"ClientInfo with an empty cookie", ClientInfo::default_instance(), BytesField(3, ""), true},
      {"ClientInfo without a cookie", ClientInfo::default_instance(), VarintField(10, 60), false},
      {"perf_info_flash without its upper bound", ClientInfo::default_instance(), badInfo, false},
      {"perf_info_flash with both bounds", ClientInfo::default_instance(), goodInfo, true},
      {"a log holding the incomplete ClientInfo", UserActivityLog::default_instance(),
       BytesField(1, badInfo), false},
      {"a log without client_info", UserActivityLog::default_instance(),
       BytesField(5, VarintField(1, 1)), false},
      {"a configuration request holding it", ClientConfigRequest::default_instance(),
       BytesField(1, badInfo), false},
      {"an ad request holding it", AdsRequest::default_instance(), BytesField(1, badInfo), false},
      {"an ad request with a complete one", AdsRequest::default_instance(), BytesField(1, goodInfo),
       true},
      {"a configuration without cookie", ClientConfig::default_instance(),
       VarintField(2, 60), false},
      {"an empty install answer", UserActivityLogResponse::default_instance(), "", true},
      {"bytes cut inside a field", ClientInfo::default_instance(),
       (kCookie + BytesField(4, "en-US")).substr(0, kCookie.size() + 4), false},
      {"an end-group tag where a message should end", ClientInfo::default_instance(),
       kCookie + Varint(1 << 3 | 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> message(c.type.New());
    EXPECT_EQ(message->ParseFromString(c.bytes), c.parses);
  }
}

TEST(PyrraxInterfaceWire, AbsentFieldsReadAsTheirDeclaredDefaults) {
  UserActivityLog::OrvellaInstallEvent install;
  EXPECT_FALSE(install.has_install_mode());
  EXPECT_EQ(install.install_mode(), UserActivityLog::OrvellaInstallEvent::kFreshInstall);
  install.set_install_mode(UserActivityLog::OrvellaInstallEvent::kFreshInstall);
  EXPECT_TRUE(install.has_install_mode());
  // Presence is tracked apart from the value: a field set to its own default is still written,
  // here as 08 01.
  EXPECT_EQ(install.SerializeAsString(), VarintField(1, 1));

  EXPECT_TRUE(ClientInfo::RendererInfo().mode_autoselected());

  ClientConfig config;
  EXPECT_EQ(config.duration_seconds(), 86400);
  // Reading an unset nested message gives its default instance and does not create one in config,
  // so the getters below work although the field is absent.
  EXPECT_FALSE(config.has_log_buffering_params());
  EXPECT_EQ(config.log_buffering_params().max_events(), 2000);
  EXPECT_EQ(config.log_buffering_params().max_delay_seconds(), 300);
  EXPECT_TRUE(config.log_buffering_params().send_on_every_feed());
  const ClientConfig::RendererConfig& renderer = config.renderer_config();
  EXPECT_EQ(renderer.multisample_level(), 0);
  EXPECT_FALSE(renderer.solid_color_background());
  EXPECT_FLOAT_EQ(renderer.video_resolution_factor(), 0.3f);
  EXPECT_TRUE(renderer.dithered_gradients());
  EXPECT_EQ(renderer.max_thumbnail_size(), 256);

  EXPECT_EQ(ClientConfig::ServiceUrlConfig().service_name(), kServicePyrraxConfig);
  // ClientConfig and FeedConfig each nest their own type called LogSampling, so the two defaults
  // are checked separately.
  EXPECT_EQ(ClientConfig::LogSampling().client_events(), kLogNothing);
  EXPECT_EQ(ClientConfig::FeedConfig::LogSampling().feed_events(), kLogNothing);
  EXPECT_EQ(ClientConfig::FeedConfig::AdPlacement().placement_mode(),
            ClientConfig::FeedConfig::AdPlacement::kNoAds);
}

TEST(PyrraxInterfaceWire, RepeatedFieldsKeepEveryElement) {
  // Two occurrences of the repeated field 28 are two events; two of the
  // optional field 2 merge into one.
  UserActivityLog log;
  // Field 1 is there because client_info is required; without it the parse would fail before any
  // repeated field could be looked at.
  ASSERT_TRUE(log.ParseFromString(BytesField(1, kCookie) + BytesField(28, VarintField(1, 1)) +
                                  BytesField(28, VarintField(1, 2)) +
                                  BytesField(2, VarintField(1, 3)) +
                                  BytesField(2, BytesField(2, "ref"))));
  ASSERT_EQ(log.welcome_page_event_size(), 2);
  EXPECT_EQ(log.welcome_page_event(0).timestamp(), 1);
  EXPECT_EQ(log.welcome_page_event(1).timestamp(), 2);
  // Merging goes field by field: the mode comes from the first occurrence and the referrer from
  // the second. Had the second replaced the first, the mode would read as its default,
  // kFreshInstall.
  EXPECT_EQ(log.install_event().install_mode(), UserActivityLog::OrvellaInstallEvent::kDisable);
  EXPECT_EQ(log.install_event().referrer_uri(), "ref");

  // Repeated numbers are written one tag per element, and the packed form
  // another writer may use still reads.
  ClientConfig::FeedConfig::AdPlacement placement;
  placement.add_rows(3);
  placement.add_rows(300);
  // The expected bytes are 20 03 20 AC 02, with the tag 20 repeated before the second number.
  EXPECT_EQ(placement.SerializeAsString(), VarintField(4, 3) + VarintField(4, 300));
  ClientConfig::FeedConfig::AdPlacement packed;
  // The packed form is one length-delimited field, 22 03 03 AC 02: three payload bytes that hold
  // two varints. Protobuf parsers accept either form, whichever one the schema declares.
  ASSERT_TRUE(packed.ParseFromString(BytesField(4, Varint(3) + Varint(300))));
  ASSERT_EQ(packed.rows_size(), 2);
  EXPECT_EQ(packed.rows(1), 300);
}

TEST(PyrraxInterfaceWire, SessionIdIsSixteenRawBytes) {
  // The explicit length keeps the zero bytes. Built from the literal alone, the string would end
  // at its very first byte and be empty.
  const std::string id("\x00\x11\x22\x00\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\x00\xEE\xFF", 16);
  UserActivityLog log;
  // Presence is what the parser asks for, so an empty cookie satisfies the required field.
  log.mutable_client_info()->set_config_cookie("");
  // Pointer and length again, because the zeros inside the id must not end it.
  log.mutable_session_event()->set_id(id.data(), id.size());
  UserActivityLog back;
  ASSERT_TRUE(back.ParseFromString(log.SerializeAsString()));
  EXPECT_EQ(back.session_event().id(), id);
  EXPECT_EQ(back.session_event().id().size(), 16u);
}

}  // namespace
}  // namespace lumetra

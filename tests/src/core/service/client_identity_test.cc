#include "src/core/service/client_identity.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/client_version.h"

namespace lumetra {
namespace {

// The distribution's display name, read here independently of the code.
std::string PrettyName() {
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0)
      continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

TEST(ClientIdentity, ReportsThisSystemTruthfully) {
  ClientInfo info;
  info.set_config_cookie("c");
  info.set_locale("en-US");
  info.add_display_info()->set_color_depth(24);
  SetClientIdentity(info);
  EXPECT_EQ(info.client_os(), ClientInfo::kSystemLinux);
  EXPECT_EQ(info.product(), ClientInfo::kProductVarnel);
  EXPECT_TRUE(info.has_product());  // written even though it is the first row
  EXPECT_EQ(info.client_version(), kClientVersion);
  const std::string pretty = PrettyName();
  if (!pretty.empty()) {
    EXPECT_EQ(info.client_os_version(), pretty);
  }
  EXPECT_FALSE(info.client_os_version().empty());
  // Nothing else is touched.
  EXPECT_EQ(info.locale(), "en-US");
  EXPECT_EQ(info.display_info_size(), 1);
  EXPECT_FALSE(info.has_client_browser());
  EXPECT_FALSE(info.has_instance_id());
  // On the wire: field 7, varint 2.
  EXPECT_NE(info.SerializeAsString().find(std::string("\x38\x02", 2)), std::string::npos);
}

}  // namespace
}  // namespace lumetra

/*
 * Stores the given text, converted from UTF-8 but not parsed, as an override of the request code's
 * connect-to setting.
 */
#include "src/ie/command_line_connect_to.h"

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/ie/http_request_ie.h"

int OrvellaSetConnectTo(const char* entries) {
  if (!entries)
    return 1;
  lumetra::SetSettingOverride(lumetra::HttpRequestIE::kSettingsGroup,
                              lumetra::HttpRequestIE::kConnectToKey,
                              lumetra::Utf8ToWideString(entries));
  return 0;
}

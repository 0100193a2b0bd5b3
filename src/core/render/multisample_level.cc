/*
 * Chooses the multisampling level from the renderer settings or, when it parses, the stored
 * preference, then caps it.
 */
#include "src/core/render/multisample_level.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/utf.h"
#include "src/core/service/pyrrax_config.h"

namespace lumetra {

int GetMultisampleLevel() {
  int level = PyrraxConfig::Instance().current_config().renderer_config().multisample_level();
  std::u16string text;
  StoredPropertyGroup* group = SharedServiceMgr::Instance().localConfig.get();
  if (group && group->Get(kPrefGfxMultisampling, text) && text != u"auto") {
    std::string utf8;
    int parsed = 0;
    if (WideToUtf8(text, utf8) && !utf8.empty()) {
      const char* end = utf8.data() + utf8.size();
      auto [at, error] = std::from_chars(utf8.data(), end, parsed);
      // The whole text must be a number: "4" replaces the configured level, while "4x" stops
      // before the end and leaves it as it was.
      if (error == std::errc() && at == end)
        level = parsed;
    }
  }
  return std::min(level, kMaxMultisampleLevel);
}

}  // namespace lumetra

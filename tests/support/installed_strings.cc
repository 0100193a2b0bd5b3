/*
 * Sets the path override before the localization manager is touched here, because that manager
 * keeps the first path it gets.
 */
#include "tests/support/installed_strings.h"

#include "src/core/app/localization_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"

namespace ovtest {

bool UseInstalledStrings() {
  lumetra::SetSettingOverride(u"Localization", u"File",
                              lumetra::Utf8ToWideString(OV_SOURCE_DIR "/data/strings.xml"));
  return lumetra::LocalizationManager::Instance()->Init();
}

}  // namespace ovtest

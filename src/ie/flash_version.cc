#include "src/core/app/flash_version.h"

namespace lumetra {

bool GetFlashVersion(std::string&) {
  return false;
}

bool IsFlashInstalled() {
  return false;
}

}  // namespace lumetra

/*
 * Hands out one atlas object, made on first use and never deleted.
 */
#include "src/core/ui/uiparts/ui_parts.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

UIParts& UIParts::Instance() {
  static UIParts* parts = new UIParts;
  return *parts;
}

void UIParts::Load() {
  NoteStartupCall("UIParts::Load");
}

}  // namespace lumetra

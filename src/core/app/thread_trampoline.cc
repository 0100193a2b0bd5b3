#include "src/core/app/thread_trampoline.h"

#include <system_error>
#include <thread>

#include "platform/com/apartment.h"

namespace lumetra {

unsigned ThreadTrampoline(ThreadStartRecord* record) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  record->function(record->argument);
  delete record;
  CoUninitialize();
  return 0;
}

bool StartTrampolineThread(ThreadStartRecord* record) {
  try {
    std::thread(ThreadTrampoline, record).detach();
    return true;
  } catch (const std::system_error&) {
    delete record;
    return false;
  }
}

void StartDetachedThread(void (*function)(void*), void* argument) {
  StartTrampolineThread(new ThreadStartRecord{function, argument});
}

}  // namespace lumetra

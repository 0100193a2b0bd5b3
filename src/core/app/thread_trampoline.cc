#include "src/core/app/thread_trampoline.h"

#include <system_error>
#include <thread>

#include "src/core/app/com_apartment.h"

namespace lumetra {

unsigned ThreadTrampoline(ThreadStartRecord* record) {
  InitializeThreadApartment();
  record->function(record->argument);
  delete record;
  UninitializeThreadApartment();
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

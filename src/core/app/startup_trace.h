#pragma once

// A record of the start-up services that have been called, in call order.
// The stand-ins of services that later subsystems own note their calls here,
// so the order of start-up can be checked before the real services exist.
//
// Threading: any thread; guarded by a lock.

#include <string>
#include <thread>
#include <vector>

namespace lumetra {

void NoteStartupCall(const char* name);
// The calls noted since the last take, oldest first, and the threads they
// were made on; clears the record.
std::vector<std::string> TakeStartupCalls(std::vector<std::thread::id>* threads = nullptr);

}  // namespace lumetra

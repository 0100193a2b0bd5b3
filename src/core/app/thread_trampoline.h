#pragma once

// Threads of the program: each runs with a COM single-threaded apartment for
// its whole life, started detached.

namespace lumetra {

// Created by the starter, freed by the new thread.
struct ThreadStartRecord {
  void (*function)(void*) = nullptr;
  void* argument = nullptr;
};

// Entry of every thread started here: initialises COM, runs the record's
// function with its argument, frees the record and ends COM. Returns 0.
unsigned ThreadTrampoline(ThreadStartRecord* record);

// Starts |function|(|argument|) on a new detached thread. False when the
// thread could not be started (the record is then freed here).
bool StartTrampolineThread(ThreadStartRecord* record);

// Starts a detached thread with COM initialised on it. False when the
// system would not start one; |function| then never runs.
bool StartDetachedThread(void (*function)(void*), void* argument);

// Tests stand in for a system that is out of threads: the next |count|
// thread starts here fail as the system's refusal does.
void RefuseThreadStartsForTesting(int count);

}  // namespace lumetra

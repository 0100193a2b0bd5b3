#pragma once

// Enters and leaves a COM single-threaded apartment on the calling thread,
// for the threads the program starts (the result is not examined).

namespace lumetra {

void InitializeThreadApartment();
void UninitializeThreadApartment();

}  // namespace lumetra

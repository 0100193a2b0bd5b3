#pragma once

// A TempHome with the application core's per-user state forgotten: the
// settings store, the browser storage, the folders and the installation id
// are looked up afresh under the temporary home. Restart() forgets them
// again, keeping the files, as a new process would.

#include "tests/support/temp_home.h"

namespace ovtest {

class FreshProfile : public TempHome {
 public:
  FreshProfile();
  ~FreshProfile();

  // Forgets the process state but keeps the files.
  void Restart();
  // Opens the settings store and makes the two property groups of the
  // services root, as start-up does.
  void OpenSettings();
};

}  // namespace ovtest

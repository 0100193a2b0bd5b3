#pragma once

// The platform form of DomLoader: parses on a detached thread of its own at
// background priority and hands the document to the application thread.
// Documents here keep no per-thread engine state, so a parsed HTML page
// needs no home thread to serve it: the parse thread ends once it has handed
// its job back, for HTML as for XML.
//
// Threading: as DomLoader. The parse thread touches the loader only through
// Finish (status 1) and the cancelled flag; everything it hands back goes to
// the application thread as posted tasks, and the loader is never deleted
// while its parse thread runs.

#include "src/core/app/dom_loader.h"

namespace lumetra {

class DomLoaderWin : public DomLoader {
 public:
  DomLoaderWin(const std::u16string& url,
               bool html,
               Callback callback,
               uintptr_t user_data,
               ReleaseCallback on_release);

  void readyStateChanged(HttpRequest* request) override;
  void Cancel() override;

  static void ParseThread(void* job);
  void DeliverJob(DomLoaderData_* job, bool success);
  void ParseEnded();

 private:
  void PostDeletion();

  // From the start of a parse thread until the application thread saw it end.
  bool parsing_ = false;
};

}  // namespace lumetra

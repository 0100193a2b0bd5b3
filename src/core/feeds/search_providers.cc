#include "src/core/feeds/search_providers.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

SearchProviders& SearchProviders::Instance() {
  static SearchProviders* providers = new SearchProviders;
  return *providers;
}

SearchProviders::SearchProviders() {
  NoteStartupCall("SearchProviders::Instance");
}

}  // namespace lumetra

#pragma once

// The registry of search providers. A first form: start-up can create it;
// the providers come with the search issue.

namespace lumetra {

class SearchProviders {
 public:
  // Creates and loads the registry on first use.
  static SearchProviders& Instance();

 private:
  SearchProviders();
};

}  // namespace lumetra

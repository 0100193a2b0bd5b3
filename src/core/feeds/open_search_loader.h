#pragma once

// Downloads an OpenSearch 1.1 description and fills in a provider's name,
// RSS template and icon from it. Only the document element's "ShortName",
// "Url" (of type "application/rss+xml") and "Image" children are read; of
// the images, the one nearest 20 pixels wins. A description that is too
// large, not XML, not a description, or whose template or icon is not a
// web address leaves the provider as it was; either way the listener hears
// of the end exactly once, also when the request could not even be made.
//
// Threading: the application thread only: the registry makes loaders there,
// and the request reports there. The loader never destroys itself; the
// listener does, later, in a task of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/dom_document.h"
#include "src/core/app/http_request.h"
#include "src/core/app/signals.h"

namespace lumetra {

class OpenSearchProvider;

class OpenSearchLoader : public HttpRequest::Listener, public has_slots {
 public:
  class OpenSearchLoaderListener {
   public:
    // The download has ended (succeeded says how); called once per loader.
    virtual void LoadFinished(OpenSearchLoader* loader) = 0;

   protected:
    virtual ~OpenSearchLoaderListener() = default;
  };

  // Descriptions are a few kilobytes; a larger answer is cut off here.
  static constexpr size_t kMaxDescriptionBytes = 1u << 20;
  // The icon size the search menu draws.
  static constexpr int32_t kIdealIconSize = 20;

  // What a description gives.
  struct Description {
    std::u16string name;
    std::u16string urlTemplate;
    std::u16string imageUrl;
    int32_t iconSize = 0;
  };

  // Sends the request at once. The creator sets |listener| right after.
  OpenSearchLoader(const std::u16string& description_url,
                   bool make_default,
                   OpenSearchProvider* provider);
  ~OpenSearchLoader() override;
  OpenSearchLoader(const OpenSearchLoader&) = delete;
  OpenSearchLoader& operator=(const OpenSearchLoader&) = delete;

  void dataAvailable(HttpRequest* request) override;
  void readyStateChanged(HttpRequest* request) override;

  // Reads |document| as a description; false, with |why|, when it is not a
  // usable one.
  static bool ReadDescription(const DomDocumentPtr& document, Description& out, std::string& why);

  bool succeeded = false;
  OpenSearchLoaderListener* listener = nullptr;
  HttpRequest* request = nullptr;
  const bool defaultFlag;
  OpenSearchProvider* const provider;
  // Why the description was not used; empty on success.
  std::string failure;

 private:
  void ReadAnswer(HttpRequest* request);
  // Lets go of the request and tells the listener.
  void Finish();

  const std::u16string url;
  bool finished = false;
  // Lets a task posted by the constructor find out that the loader is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace lumetra

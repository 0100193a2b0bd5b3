/*
 * Fetches one search description, checks it and copies its name, template and icon into a
 * provider. The constructor sends the request, which calls back dataAvailable, where an oversized
 * answer is stopped, and readyStateChanged, which passes a completed one to ReadAnswer. These
 * paths, and the task posted when sending fails, all end in Finish, which releases the request and
 * tells the listener. The outcome must be recorded in succeeded or failure before Finish runs,
 * because Finish reports it.
 */
#include "src/core/feeds/open_search_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/open_search_provider.h"

namespace lumetra {

namespace {

constexpr char16_t kRssType[] = u"application/rss+xml";
constexpr const char16_t* kImageTypes[] = {u"image/png", u"image/jpeg", u"image/jpg",
                                           u"image/gif"};
// More digits than this would wrap; such a size is simply very large.
constexpr size_t kMaxSizeDigits = 9;

// Judges the length by where the digits end, not by the value, which may have wrapped: "20" ends
// at 2 and gives 20, while ten digits give INT32_MAX.
int32_t SizeOf(const std::u16string& text) {
  size_t end = 0;
  int32_t value = ParseDecimalDigits(text, &end);
  return end > kMaxSizeDigits ? INT32_MAX : value;
}

// Subtracts in 64 bits so that no int32_t size can overflow; 16 gives 4, and 0 gives 20.
int64_t DistanceFromIdeal(int32_t size) {
  return std::llabs(int64_t{size} - OpenSearchLoader::kIdealIconSize);
}

bool IsImageType(const std::u16string& type) {
  for (const char16_t* known : kImageTypes) {
    if (type == known)
      return true;
  }
  return false;
}

}  // namespace

OpenSearchLoader::OpenSearchLoader(const std::u16string& description_url,
                                   bool make_default,
                                   OpenSearchProvider* provider)
    : defaultFlag(make_default), provider(provider), url(description_url) {
  DCHECK_ON_APPLICATION_THREAD();
  // The address comes from the configuration: the default scope reads no
  // local file.
  request = HttpRequest::Create(description_url, u"GET");
  if (request) {
    request->SetListener(this);
    request->SetRequestHeader(u"Connection", u"close");
    if (request->Send())
      return;
    failure = "the request could not be sent";
    request->SetListener(nullptr);
    request->Release();
    request = nullptr;
  } else {
    failure = IsWebUrl(description_url) ? "the request could not be made"
                                        : "its address is not an http or https URL";
  }
  // The listener must hear of the end even so, after the creator has set
  // it: a provider waiting for ever would keep an empty name in the menu.
  std::weak_ptr<int> still_here = alive;
  // The task touches |this| only after the weak pointer shows the loader still exists, as the
  // creator may destroy it before the task runs.
  ApplicationQueue()->Post([this, still_here] {
    if (still_here.lock())
      Finish();
  });
}

// The listener is detached before the release, so a request that outlives this reference cannot
// call into a destroyed loader. LoadFinished is not called from here.
OpenSearchLoader::~OpenSearchLoader() {
  if (HttpRequest* held = std::exchange(request, nullptr)) {
    held->SetListener(nullptr);
    held->Release();
  }
}

void OpenSearchLoader::dataAvailable(HttpRequest* from) {
  // Finish clears |request|, so a late call from a request already let go fails the first test and
  // is ignored.
  if (from != request || static_cast<size_t>(from->GetReceivedSize()) <= kMaxDescriptionBytes)
    return;
  failure = "the description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes";
  Finish();
}

void OpenSearchLoader::readyStateChanged(HttpRequest* from) {
  if (from != request || from->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  ReadAnswer(from);
  Finish();
}

void OpenSearchLoader::ReadAnswer(HttpRequest* from) {
  int32_t status = 0;
  // |status| starts at 0, so an answer without a status fails here just as one of 400 or above
  // does.
  if (!from->GetStatus(&status) || status >= 400 || status <= 0) {
    failure = "the download failed (HTTP status " + std::to_string(status) + ")";
    return;
  }
  const std::vector<uint8_t>& body = from->GetResponseData();
  if (body.empty()) {
    failure = "the answer is empty";
    return;
  }
  // The limit is applied to the whole body as well, so it does not depend on a dataAvailable call
  // having seen the final size.
  if (body.size() > kMaxDescriptionBytes) {
    failure = "the description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes";
    return;
  }
  DomDocumentPtr document = LoadXmlDocumentFromBytes(0, body);
  if (!document) {
    failure = "the answer is not well-formed XML";
    return;
  }
  Description description;
  std::string why;
  if (!ReadDescription(document, description, why)) {
    failure = why;
    return;
  }
  // Reached only with a complete description, so a rejected one changes nothing in the provider.
  provider->Describe(description.name, description.urlTemplate,
                     SearchProviderIcon::FromUrl(description.imageUrl));
  succeeded = true;
}

bool OpenSearchLoader::ReadDescription(const DomDocumentPtr& document,
                                       Description& out,
                                       std::string& why) {
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root || root->GetNodeName() != u"OpenSearchDescription") {
    why = "it is not an OpenSearch description";
    return false;
  }
  // Collected in a local and moved to |out| only after every check has passed; a caller never sees
  // a half-read description.
  Description read;
  for (const DomNodePtr& child : DomGetChildNodes(root)) {
    if (child->GetNodeType() != kDomNodeElement)
      continue;
    const std::u16string name = child->GetNodeName();
    if (name == u"ShortName") {
      read.name = child->GetText();
    } else if (name == u"Url") {
      if (child->GetAttribute(u"type") == kRssType)
        read.urlTemplate = child->GetAttribute(u"template");
    } else if (name == u"Image" && read.iconSize != kIdealIconSize) {
      if (!IsImageType(child->GetAttribute(u"type")))
        continue;
      const int32_t size =
          std::max(SizeOf(child->GetAttribute(u"width")), SizeOf(child->GetAttribute(u"height")));
      // The larger side counts, so 16 by 20 is 20. The unset size 0 is itself 20 away, so only
      // sizes from 1 to 39 can win: 39 is 19 away, 40 is 20 away and loses. On a tie, such as 16
      // and 24, the earlier image stays.
      if (DistanceFromIdeal(size) < DistanceFromIdeal(read.iconSize)) {
        read.iconSize = size;
        read.imageUrl = child->GetText();
      }
    }
  }
  if (read.name.empty()) {
    why = "it has no ShortName";
  } else if (read.urlTemplate.empty()) {
    why = "it has no RSS URL template";
  } else if (read.iconSize <= 0 || read.imageUrl.empty()) {
    why = "it has no image of a usable type and size";
  } else if (!IsWebUrl(read.urlTemplate)) {
    why = "its URL template is not an http or https address";
  } else if (!IsWebUrl(read.imageUrl)) {
    why = "its image is not an http or https address";
  } else {
    out = std::move(read);
    return true;
  }
  return false;
}

void OpenSearchLoader::Finish() {
  // Several paths can lead here; the flag keeps the listener's call to one.
  if (finished)
    return;
  finished = true;
  if (HttpRequest* held = std::exchange(request, nullptr)) {
    held->SetListener(nullptr);
    held->Release();
  }
  if (!succeeded)
    std::fprintf(stderr, "orvella: the search description %s is not used: %s\n",
                 WideToUtf8String(url).c_str(), failure.c_str());
  if (listener)
    listener->LoadFinished(this);
}

}  // namespace lumetra

#include "src/core/layout/layout_request.h"

#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/property_group.h"
#include "src/core/app/thread_queue.h"

namespace orvella_layout {

namespace {

CreateLayoutRequest::Source& InstalledSource() {
  static auto* source = new CreateLayoutRequest::Source();
  return *source;
}

}  // namespace

LayoutRequest::~LayoutRequest() = default;

void LayoutRequest::Finish() {
  DCHECK_ON_APPLICATION_THREAD();
  if (listener)
    listener->requestFinished(this);
  // The listener may have let go of the request while it was told.
  if (held.exchange(false)) {
    listener = nullptr;
    return;
  }
  delete this;
}

void LayoutRequest::Release() {
  DCHECK_ON_APPLICATION_THREAD();
  listener = nullptr;
  if (held.exchange(false))
    return;
  delete this;
}

void LayoutRequest::PostFinish() {
  lumetra::ApplicationQueue()->Post([this] { Finish(); });
}

void CreateLayoutRequest::SetSourceForTesting(Source source) {
  InstalledSource() = std::move(source);
}

void CreateLayoutRequest::Start(std::shared_ptr<lumetra::PropertyGroup> item, int display_state,
                                bool want_full_set) {
  DCHECK_ON_APPLICATION_THREAD();
  item_ = std::move(item);
  displayState_ = display_state;
  wantFullSet_ = want_full_set;
  if (const Source& source = InstalledSource())
    result_ = source(item_, displayState_, wantFullSet_);
  PostFinish();
}

}  // namespace orvella_layout

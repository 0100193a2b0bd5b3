/*
 * Turns "local:" addresses into sidebar listings and folder feeds by asking a list of generators,
 * each of which serves the paths that begin with its id. RequestLayout and OpenFeed pack their
 * input into a Job and start a detached thread with it. That thread takes the Job over, searches
 * or builds under the mutex, and posts a task to the application queue, where a Deliver method
 * calls the listener. The Job and then the task share ownership of the object, so a shared_ptr
 * must already hold it when a request is made.
 */
#include "src/core/views/sidebar/local_layout.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/thread_trampoline.h"

namespace lumetra {

namespace {

constexpr char16_t kLocalPrefix[] = u"local:";
constexpr size_t kLocalPrefixLength = std::char_traits<char16_t>::length(kLocalPrefix);

}  // namespace

// Input of one worker thread, allocated by the requester and owned by the thread once that has
// started. The path stays empty for a layout request, which needs the key alone.
struct LocalLayout::Job {
  Params key;
  std::u16string path;
  std::shared_ptr<LocalLayout> layout;
};

LocalLayout::~LocalLayout() = default;

void LocalLayout::Rebuild() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The mutex is recursive, so an override can call AddGenerator while this lock is held.
  BuildGenerators();
}

void LocalLayout::AddGenerator(std::unique_ptr<LayoutGenerator> generator) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Null generators are dropped here, which lets the loops below dereference each entry unchecked.
  if (generator)
    generators.push_back(std::move(generator));
}

std::u16string LocalLayout::GetDefaultAddress() {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string stored;
  if (StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
      prefs && prefs->Get(kLastLocalLayoutKey, stored) && !stored.empty())
    return stored;
  // The generators never change after creation, so reading them here while
  // a worker builds is safe.
  return generators.empty() ? std::u16string() : generators.front()->GetAddress();
}

// Each request has its own thread and the mutex sets no order among them, so layouts may arrive in
// another order than they were requested.
void LocalLayout::RequestLayout(const Params& key) {
  DCHECK_ON_APPLICATION_THREAD();
  auto* job = new Job{key, {}, shared_from_this()};
  // A thread that cannot be started drops the request.
  if (!StartDetachedThread(&LocalLayout::LayoutThreadMain, job))
    delete job;
}

void LocalLayout::OpenFeed(const Params& current, const std::u16string& path) {
  DCHECK_ON_APPLICATION_THREAD();
  const Params key{current.category,
                   StartsWithNoCase(path, kLocalPrefix) ? path : kLocalPrefix + path};
  // Announced before the thread starts, so the listener knows the key before feedReady can bring
  // it back.
  if (listener)
    listener->willLoadFeed(this, key);
  auto* job = new Job{key, path, shared_from_this()};
  if (!StartDetachedThread(&LocalLayout::FeedThreadMain, job))
    delete job;
}

Layout LocalLayout::BuildLayout(const Params& key) {
  // The prefix is cut off by length, not compared: "local:abc" leaves "abc", and an address
  // shorter than six characters leaves an empty rest.
  const std::u16string rest =
      key.address.size() >= kLocalPrefixLength ? key.address.substr(kLocalPrefixLength) : u"";
  std::lock_guard<std::recursive_mutex> lock(mutex);
  LayoutList list;
  LayoutSubheader separator;
  LayoutSubheader content;
  bool found = false;
  for (const std::unique_ptr<LayoutGenerator>& generator : generators) {
    const std::u16string id = generator->GetId();
    // Only the first match builds content, so the order of the generators decides when one id
    // begins another.
    const bool matches = !found && StartsWith(rest, id);
    list.subheaders.push_back(generator->MakeSubheader(matches));
    if (matches) {
      separator = LayoutGenerator::MakeSeparator();
      generator->Build(rest.substr(id.size()), content);
      found = true;
    }
  }
  if (found && !content.IsEmpty()) {
    content.offset = LayoutOffset(-16, 5);
    list.subheaders.push_back(std::move(separator));
    list.subheaders.push_back(std::move(content));
    // The content is selected by being last: three generators, the separator and the content make
    // five subheaders, so the index is 4. Without content the list keeps its default selection.
    list.currentSubheader = static_cast<int32_t>(list.subheaders.size()) - 1;
  }
  Layout layout;
  layout.category = key.category;
  layout.address = key.address;
  layout.list = std::move(list);
  return layout;
}

LocalLayout::FeedSource LocalLayout::FindFeedSource(const std::u16string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (const std::unique_ptr<LayoutGenerator>& generator : generators) {
    const std::u16string id = generator->GetId();
    if (StartsWith(path, id))
      return {generator.get(), path.substr(id.size())};
  }
  return {};
}

ContentFeedPtr LocalLayout::BuildFeed(const std::u16string& path) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const std::unique_ptr<LayoutGenerator>& generator : generators) {
    const std::u16string id = generator->GetId();
    if (!StartsWith(path, id))
      continue;
    // A generator that makes no feed passes the path on to the next match, whereas FindFeedSource
    // settles for the first.
    if (ContentFeedPtr feed = generator->CreateFeed(path.substr(id.size())))
      return feed;
  }
  return nullptr;
}

void LocalLayout::LayoutThreadMain(void* argument) {
  std::unique_ptr<Job> job(static_cast<Job*>(argument));
  std::shared_ptr<LocalLayout> self = job->layout;
  Layout layout = self->BuildLayout(job->key);
  job.reset();
  ApplicationQueue()->Post([self, layout = std::move(layout)] { self->DeliverLayout(layout); });
}

void LocalLayout::FeedThreadMain(void* argument) {
  std::unique_ptr<Job> job(static_cast<Job*>(argument));
  std::shared_ptr<LocalLayout> self = job->layout;
  const FeedSource source = self->FindFeedSource(job->path);
  const Params key = job->key;
  job.reset();
  ApplicationQueue()->Post([self, source, key] {
    // Generators outlive every task: they never change after creation.
    ContentFeedPtr feed = source.generator ? source.generator->CreateFeed(source.path) : nullptr;
    self->DeliverFeed(feed, key);
  });
}

void LocalLayout::DeliverLayout(const Layout& layout) {
  DCHECK_ON_APPLICATION_THREAD();
  if (listener)
    listener->layoutReady(this, layout);
}

// The feed is null when no generator serves the path or the chosen one makes none; the listener is
// called even then and has to cope with it.
void LocalLayout::DeliverFeed(const ContentFeedPtr& feed, const Params& key) {
  DCHECK_ON_APPLICATION_THREAD();
  if (listener)
    listener->feedReady(this, feed, key);
}

}  // namespace lumetra

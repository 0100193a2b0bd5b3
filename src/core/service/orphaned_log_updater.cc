/*
 * Works through a list of leftover log files, taken once in the constructor, and posts them to the
 * log service one at a time. A timer beat takes one path off the list and hands it to
 * SendOrphanedLog, which remembers it in currentPath while the request is out. The success or
 * failure callback then uses currentPath to settle the file and clears it.
 */
#include "src/core/service/orphaned_log_updater.h"

#include "src/core/app/app_data.h"
#include "src/core/app/dir_contents_iterator.h"
#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/startup_trace.h"
#include "src/core/service/message_files.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

namespace {

OrphanedLogUpdater::OpenSessionCount openSessionCount = nullptr;

constexpr int32_t kRejectedStatus = 400;

// Goes by the two leading gzip magic bytes, not by the file name. The size test comes first
// because a one-byte file has no bytes[1].
bool IsGzip(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

}  // namespace

OrphanedLogUpdater& OrphanedLogUpdater::Instance() {
  static OrphanedLogUpdater* updater = new OrphanedLogUpdater(false);
  return *updater;
}

void OrphanedLogUpdater::SetOpenSessionCount(OpenSessionCount count) {
  openSessionCount = count;
}

OrphanedLogUpdater::OrphanedLogUpdater(bool heartbeat)
    : BaseUpdater(true, heartbeat ? kIntervalSeconds : 0) {
  NoteStartupCall("OrphanedLogUpdater::Instance");
  auto listing = DirContentsIterator::Create(AppData::Instance().GetActivityLogFolder());
  DirContentsIterator::Entry entry;
  while (listing->Next(&entry)) {
    // A write that was cut short is not a log; its target is listed itself.
    if (entry.kind & (DirContentsIterator::Entry::kFolder | DirContentsIterator::Entry::kSpecial))
      continue;
    if (IsMessageTempFileName(GetFileNameOf(entry.path)))
      continue;
    pendingPaths.push_back(entry.path);
  }
}

void OrphanedLogUpdater::RunOnce() {
  NoteStartupCall("OrphanedLogUpdater::Run");
}

void OrphanedLogUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("OrphanedLogUpdater::StopTimer");
}

void OrphanedLogUpdater::HeartbeatImpl() {
  if (pendingPaths.empty()) {
    StopTimer();
    return;
  }
  // A second send while one is out would overwrite currentPath, and the first answer would then
  // settle the wrong file. The path stays listed, so the next beat tries it again.
  if (busy() || (openSessionCount && openSessionCount() != 0))
    return;
  // This must be a copy, because pop_back destroys the element it came from.
  const std::u16string path = pendingPaths.back();
  pendingPaths.pop_back();
  SendOrphanedLog(path);
}

void OrphanedLogUpdater::SendOrphanedLog(const std::u16string& path) {
  currentPath = path;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(bytes, path) || bytes.empty()) {
    DeleteFileAt(path);
    currentPath.clear();
    return;
  }
  // Configuration events are kept uncompressed; they go without the
  // encoding header so the service reads them as they are.
  Headers headers;
  if (IsGzip(bytes))
    headers.push_back({u"Content-Encoding", kGzipEncoding});
  headers.push_back({u"Content-Type", kBinaryContentType});
  headers.push_back({u"Connection", kConnectionClose});
  if (!PostToService(kServicePyrraxLog, headers, bytes)) {
    DeleteFileAt(path);
    currentPath.clear();
    return;
  }
  SharedStatsLog::Instance().ServiceRequestInitiated(kServicePyrraxLog);
}

void OrphanedLogUpdater::OnSuccess(const std::u16string&, const std::vector<uint8_t>&) {
  SharedStatsLog::Instance().ServiceRequestSuccess(kServicePyrraxLog);
  if (!currentPath.empty())
    DeleteFileAt(currentPath);
  currentPath.clear();
}

void OrphanedLogUpdater::OnFailure(const std::u16string&, int32_t status) {
  SharedStatsLog::Instance().ServiceRequestFailure(kServicePyrraxLog);
  // The same bytes would be refused again, so a 400 ends the file. After a 503, say, it stays on
  // disk but is no longer in pendingPaths, so this object does not retry it.
  if (status == kRejectedStatus && !currentPath.empty())
    DeleteFileAt(currentPath);
  currentPath.clear();
}

}  // namespace lumetra

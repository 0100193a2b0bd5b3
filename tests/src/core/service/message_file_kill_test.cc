// A process killed while it writes a message file: a child process writes,
// stops itself at a chosen point of the write and is killed there with
// SIGKILL, as a crash or a closing browser would end it. Whatever the point,
// the file must afterwards hold either the old message or the new one.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/file_utils.h"
#include "src/core/service/message_files.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMilliseconds = 20000;

// The child's side: where to stop, and the pipe that tells the parent.
MessageFileWriteStage g_stopAt;
int g_toParent = -1;

void StopAtChosenStage(MessageFileWriteStage stage) {
  if (stage != g_stopAt)
    return;
  const char reached = 1;
  if (::write(g_toParent, &reached, 1) != 1)
    ::_exit(4);
  for (;;)
    ::pause();
}

// A log large enough to take several write calls.
UserActivityLog LogOf(int events, char fill) {
  UserActivityLog log;
  log.mutable_client_info()->set_config_cookie("def_config");
  for (int i = 0; i < events; ++i) {
    UserActivityLog::SearchEvent* search = log.add_search_events();
    search->set_timestamp(i);
    search->set_provider(std::string(120, fill));
  }
  return log;
}

// Runs `write` in a child that stops at `stage`, then kills it there. False
// (with a failure recorded) when the child never got there in time.
bool KillWriterAt(MessageFileWriteStage stage, const std::function<void()>& write) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "no fork";
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    g_stopAt = stage;
    g_toParent = fds[1];
    SetMessageFileWriteObserverForTesting(&StopAtChosenStage);
    write();
    ::_exit(3);  // the stage never came: the parent sees the pipe close
  }
  ::close(fds[1]);
  pollfd waiting{fds[0], POLLIN, 0};
  char reached = 0;
  const bool stopped =
      ::poll(&waiting, 1, kWaitMilliseconds) == 1 && ::read(fds[0], &reached, 1) == 1;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fds[0]);
  EXPECT_TRUE(stopped) << "the writer did not reach the stage";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return stopped;
}

std::u16string Wide(const fs::path& path) {
  return NativeToPath(path.string());
}

const char* StageName(MessageFileWriteStage stage) {
  switch (stage) {
    case MessageFileWriteStage::kTempCreated: return "temporary file created";
    case MessageFileWriteStage::kChunkWritten: return "first chunk written";
    case MessageFileWriteStage::kSynced: return "written and synced";
    case MessageFileWriteStage::kRenamed: return "renamed into place";
  }
  return "?";
}

struct Stage {
  MessageFileWriteStage stage;
  bool replaced;  // the new message is in place once killed here
};

constexpr Stage kStages[] = {
    {MessageFileWriteStage::kTempCreated, false},
    {MessageFileWriteStage::kChunkWritten, false},
    {MessageFileWriteStage::kSynced, false},
    {MessageFileWriteStage::kRenamed, true},
};

TEST(MessageFileKill, AReplacedFileIsOldOrNewNeverPart) {
  const UserActivityLog oldLog = LogOf(10, 'o');
  const UserActivityLog newLog = LogOf(2000, 'n');  // about 250 KB: several chunks
  for (const Stage& s : kStages) {
    SCOPED_TRACE(StageName(s.stage));
    ovtest::TempDir dir;
    const fs::path path = dir.path() / "uninstall.pb";
    ASSERT_TRUE(SaveMessageToFile(oldLog, Wide(path)));
    if (!KillWriterAt(s.stage, [&] { SaveMessageToFile(newLog, Wide(path)); }))
      continue;
    UserActivityLog found;
    ASSERT_TRUE(LoadMessageFromFile(found, Wide(path)));
    EXPECT_EQ(found.SerializeAsString(),
              (s.replaced ? newLog : oldLog).SerializeAsString());
    // Anything else the killed write left is a temporary file, known as one.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path() != path) {
        EXPECT_TRUE(IsMessageTempFileName(Wide(entry.path().filename())))
            << entry.path().filename();
      }
    }
    // And the next write goes through.
    ASSERT_TRUE(SaveMessageToFile(newLog, Wide(path)));
    ASSERT_TRUE(LoadMessageFromFile(found, Wide(path)));
    EXPECT_EQ(found.search_events_size(), newLog.search_events_size());
  }
}

TEST(MessageFileKill, ANewFileExistsWholeOrNotAtAll) {
  MessageBytes bytes;
  SerializeMessage(LogOf(2000, 'g'), bytes);
  ASSERT_GT(bytes.size(), 128u * 1024);
  for (const Stage& s : kStages) {
    SCOPED_TRACE(StageName(s.stage));
    ovtest::TempDir dir;
    const fs::path path = dir.path() / "ua_log.pb.1700000000000";
    if (!KillWriterAt(s.stage, [&] {
          WriteNewMessageFile(Wide(dir.path()), u"ua_log.pb.", 1700000000000, bytes);
        }))
      continue;
    if (!s.replaced) {
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    UserActivityLog found;
    ASSERT_TRUE(LoadMessageFromFile(found, Wide(path)));
    EXPECT_EQ(found.search_events_size(), 2000);
  }
}

}  // namespace
}  // namespace lumetra

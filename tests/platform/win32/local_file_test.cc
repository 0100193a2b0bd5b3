/*
 * Checks that OpenRegularFile hands out a descriptor only for regular files and otherwise reports
 * what is at the path. Special files are tried first, then a link to a pipe, then a missing path.
 * That same path is then created, written and read back, so the last steps depend on the earlier
 * ones.
 */
#include "platform/win32/local_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/special_files.h"
#include "tests/support/temp_home.h"

namespace ovp {
namespace {

TEST(LocalFile, OpensRegularFilesOnlyAndNamesTheRest) {
  ovtest::TempDir dir;
  ovtest::SpecialFiles special(dir.path());
  for (const auto& entry : special.entries()) {
    SCOPED_TRACE(entry.path);
    // Each mode matters: a plain open of a pipe waits for a writer when reading and for a reader
    // when writing.
    for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
      LocalFileOpen opened = special.Guarded("opening", [&] { return OpenRegularFile(entry.path, flags); });
      EXPECT_EQ(opened.fd, -1);
      if (opened.fd >= 0)
        ::close(opened.fd);
      EXPECT_STREQ(LocalFileKindText(opened.kind), entry.what);
    }
    EXPECT_STREQ(LocalFileKindText(LocalFileKindAt(entry.path)), entry.what);
  }
  // A link is what it points to.
  const std::string link = (dir.path() / "link-to-pipe").string();
  std::filesystem::create_symlink(special.pipe(), link);
  EXPECT_EQ(special.Guarded("opening", [&] { return OpenRegularFile(link, O_RDONLY); }).kind,
            LocalFileKind::kPipe);

  const std::string missing = (dir.path() / "missing").string();
  LocalFileOpen none = OpenRegularFile(missing, O_RDONLY);
  EXPECT_EQ(none.fd, -1);
  EXPECT_EQ(none.kind, LocalFileKind::kMissing);
  EXPECT_EQ(none.error, ENOENT);

  // Regular files open, also when made by the open, and read blocking.
  LocalFileOpen made = OpenRegularFile(missing, O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(made.fd, 0);
  EXPECT_EQ(made.kind, LocalFileKind::kRegular);
  EXPECT_EQ(::write(made.fd, "text", 4), 4);
  ::close(made.fd);
  LocalFileOpen read = OpenRegularFile(missing, O_RDONLY);
  ASSERT_GE(read.fd, 0);
  // A non-blocking flag used during the open must not remain on the descriptor the caller gets.
  EXPECT_EQ(::fcntl(read.fd, F_GETFL) & O_NONBLOCK, 0);
  char buffer[8] = {};
  EXPECT_EQ(::read(read.fd, buffer, sizeof buffer), 4);
  ::close(read.fd);
}

}  // namespace
}  // namespace ovp

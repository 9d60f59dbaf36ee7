// Console lines, standard descriptors and regular files: the pieces every program of ours starts with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleText.h"
#include "RegularFile.h"
#include "StandardDescriptors.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Newline, carriage return and tab get their short escapes, other control bytes and 0x7f become \x
// with two hex digits. Bytes from 0x80 up pass through, so UTF-8 text stays readable. A backslash
// is not escaped either, so the result cannot be turned back into the input without doubt.
TEST(ConsoleText, EscapesControlCharactersAndKeepsEverythingElse) {
  const struct {
    // A std::string rather than a C string, so that a case can hold a zero byte: the length 7
    // counts the three letters on either side of it.
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain /path/to 7770", "plain /path/to 7770"},
      {"two\nlines", "two\\nlines"},
      {"cr\r tab\t bell\a del\x7f", "cr\\r tab\\t bell\\x07 del\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {"caf\xc3\xa9 \\n", "caf\xc3\xa9 \\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(console::escapeControlCharacters(c.text), c.escaped) << c.escaped;
}

// One newline at most is removed: of "\n\n" the last goes and the first is escaped like any
// newline inside the text.
TEST(ConsoleText, OneLineDropsOnlyTheTrailingNewline) {
  EXPECT_EQ(console::oneLine("unable to connect udp socket\n"), "unable to connect udp socket");
  EXPECT_EQ(console::oneLine("host \"a\nb\": unknown\n"), "host \"a\\nb\": unknown");
  EXPECT_EQ(console::oneLine("\n\n"), "\\n");
}

// Device and inode identify the file; st_rdev also compares which device a device node stands for.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// In a child process: closes the given descriptors of 0 to 2, opens the closed ones, and checks them.
int checkOpenedWithClosed(const std::vector<int>& closed) {
  // Taken before anything is closed, since a descriptor's file can no longer be asked for
  // afterwards.
  struct stat before[3] {}, null {};
  for (int fd = 0; fd <= 2; ++fd) {
    // Each failure has its own exit code, with the descriptor added where there is one: 21 means
    // that descriptor 1 is open, but on the wrong file.
    if (::fstat(fd, &before[fd]) != 0) return 30 + fd;
  }
  if (::stat("/dev/null", &null) != 0) return 40;
  for (int fd : closed) ::close(fd);
  if (!console::openClosedStandardDescriptors()) return 1;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return 10 + fd;
    const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    if (!sameFile(now, wasClosed ? null : before[fd])) return 20 + fd;
  }
  // Whatever opens next gets a descriptor above them.
  return ::open("/dev/null", O_RDONLY) > 2 ? 0 : 50;
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullAndOpenOnesKept) {
  for (const auto& closed : {std::vector<int>{0}, {1}, {2}, {0, 1, 2}, {1, 2}, {}}) {
    // The descriptors are closed in a child, so the test runner keeps its own. The child reports
    // through its exit status alone, and _exit leaves without flushing output buffers copied from
    // the parent, which would print their text twice.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(checkOpenedWithClosed(closed));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed: " << ::testing::PrintToString(closed);
  }
}

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(CORVANE_BUILD_DIR) / "regular-file-test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run left; an existing link or pipe of the same name would make its
    // creation fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

TEST_F(RegularFileTest, ReadsARegularFileOrALinkToOne) {
  const std::string path = (dir_ / "file").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << "six numbers";
  fs::create_symlink(path, dir_ / "link");
  for (const std::string& name : {path, (dir_ / "link").string()}) {
    std::string failure;
    const auto file = files::RegularFile::open(name, failure);
    ASSERT_TRUE(file) << failure;
    EXPECT_EQ(file->sizeBytes(), 11u);
    std::string text;
    ASSERT_TRUE(file->readAll(text, 100));
    EXPECT_EQ(text, "six numbers");
    // A second read starts at the beginning again and replaces the text, cut at the limit of 3
    // bytes.
    ASSERT_TRUE(file->readAll(text, 3));
    EXPECT_EQ(text, "six");
    // The fourth byte stays zero and ends the string, as only three are ever read.
    char middle[4] = {};
    EXPECT_EQ(file->readAt(4, middle, 3), 3);
    EXPECT_EQ(std::string(middle), "num");
    // Of 11 bytes, two are left from offset 9.
    EXPECT_EQ(file->readAt(9, middle, 3), 2) << "short at the end";
  }
}

TEST_F(RegularFileTest, RefusesAnythingElseAtOnceWithOneLine) {
  const std::string fifo = (dir_ / "fifo").string();
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string failure;
    bool notRegular;
  } cases[] = {
      {fifo, fifo + ": not a regular file (a named pipe)", true},
      {"/dev/zero", "/dev/zero: not a regular file (a character device)", true},
      {dir_.string(), dir_.string() + ": not a regular file (a directory)", true},
      {(dir_ / "missing").string(), (dir_ / "missing").string() + ": unreadable: No such file or directory", false},
  };
  for (const auto& c : cases) {
    std::string failure;
    // Starts as the opposite of the expected value, so the check below fails if open leaves the
    // flag unwritten.
    bool notRegular = !c.notRegular;
    EXPECT_FALSE(files::RegularFile::open(c.path, failure, &notRegular)) << c.path;
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(notRegular, c.notRegular) << c.path;
  }
}

}  // namespace
}  // namespace corvane

#include "config/new_config_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_writer.h"
#include "config/default_config.h"
#include "scratch_directory.h"

namespace config {
namespace {

using Names = std::vector<std::string>;

class NewConfigFileTest : public ScratchDirectoryTest {
 protected:
  static Names Listing() {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(NewConfigFileTest, CreatesTheWholeFileWhereNothingIsThere) {
  const SaveImage image = DefaultConfigImage();
  const mode_t previous_mask = ::umask(027);
  EXPECT_EQ(CreateConfigFile("CALLBACK.CFG", image), Creation::Created);
  ::umask(previous_mask);
  EXPECT_EQ(ReadFile("CALLBACK.CFG"), image.bytes);
  struct stat info {};
  ASSERT_EQ(::lstat("CALLBACK.CFG", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(), Names{"CALLBACK.CFG"});
}

// A file or a link of that name, wherever it leads, is left as it is, and
// nothing else is made.
TEST_F(NewConfigFileTest, WritesOverNoFileAndThroughNoLink) {
  const struct {
    const char* what;
    Creation creation;
  } cases[] = {
      {"a file", Creation::Exists},
      {"a dangling link", Creation::Link},
      {"a link to a file", Creation::Link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    const std::string what = c.what;
    if (what == "a file") WriteFile("CALLBACK.CFG", "mine\r\n");
    if (what == "a link to a file") WriteFile("REAL.CFG", "mine\r\n");
    if (what != "a file") {
      ASSERT_EQ(
          ::symlink(what == "a dangling link" ? "ELSEWHERE.CFG" : "REAL.CFG",
                    "CALLBACK.CFG"),
          0);
    }
    const Names before = Listing();
    EXPECT_EQ(CreateConfigFile("CALLBACK.CFG", DefaultConfigImage()),
              c.creation);
    EXPECT_EQ(Listing(), before);
    if (what != "a dangling link") {
      EXPECT_EQ(ReadFile("CALLBACK.CFG"), "mine\r\n");
    }
  }
}

// The step that puts a new file in the place of the loaded one checks and
// swaps at once: a file that another program renamed over the name just
// before is put back, and the new file goes; the loaded file itself is
// replaced and gone.
TEST_F(NewConfigFileTest, TakesThePlaceOfTheHeldFileOnly) {
  const SaveImage image = DefaultConfigImage();
  for (const bool renamed_over : {true, false}) {
    SCOPED_TRACE(renamed_over ? "renamed over" : "as loaded");
    WriteFile("CALLBACK.CFG", "loaded\r\n");
    struct stat held {};
    ASSERT_EQ(::stat("CALLBACK.CFG", &held), 0);
    // Kept open, as the editor keeps it, so the inode cannot be reused.
    const int loaded = ::open("CALLBACK.CFG", O_RDONLY | O_CLOEXEC);
    Entry entry;
    ASSERT_EQ(entry.Open("CALLBACK.CFG"), 0);
    {
      NewFile file(entry, 0600);
      ASSERT_EQ(file.error(), 0);
      file.Write(image);
      if (renamed_over) {
        WriteFile("OTHER.CFG", "another program's\r\n");
        ASSERT_EQ(::rename("OTHER.CFG", "CALLBACK.CFG"), 0);
      }
      EXPECT_EQ(file.TakePlaceOf(held), !renamed_over);
    }
    EXPECT_EQ(ReadFile("CALLBACK.CFG"),
              renamed_over ? "another program's\r\n" : image.bytes);
    EXPECT_EQ(Listing(), Names{"CALLBACK.CFG"});
    ::close(loaded);
  }
}

}  // namespace
}  // namespace config

#include "config/config_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "config/config_writer.h"
#include "errors/program_error.h"

namespace config {
namespace {

using errors::Place;
using errors::ProgramError;

constexpr char kTwelveLines[] =
    "Joe "
    "Sysop\r\n81\r\nY\r\nN\r\nY\r\n10\r\n99\r\n30\r\n50\r\n3\r\n15\r\nY\r\n";

// Each test runs in a fresh, empty working directory of its own.
class ConfigFileTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(previous_, 0);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "config_file_test.XXXXXX")
            .string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    ASSERT_EQ(::chdir(directory_.c_str()), 0);
  }

  void TearDown() override {
    if (previous_ >= 0) {
      EXPECT_EQ(::fchdir(previous_), 0);
      ::close(previous_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  static void WriteFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static struct stat Stat(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    return info;
  }

  int previous_ = -1;
  std::filesystem::path directory_;
};

std::optional<ProgramError> ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramError& error) {
    return error;
  }
  return std::nullopt;
}

FieldTexts SomeTexts() {
  return {"Joe Sysop", "81 ", "Y",  "N", "Y",  "10",
          "99",        "30",  "50", "3", "15", "Y"};
}

TEST_F(ConfigFileTest, LoadsTwelveItemsAtTheirWidths) {
  const std::string name35 = "Abcdefghij Klmnopqrst Uvwxyz 123456";
  WriteFile(kFileName, "  " + name35 +
                           "\r\n81\r\nYes\r\nN\r\n\r\n\"10, or so\"\r\n99  "
                           "\r\n30\r\n50\r\n3\r\n15\r\nY\r\nnot read\r\n\x1A");
  const ConfigRecord record = LoadConfigFile();
  EXPECT_EQ(record.SysopName, name35.substr(0, 30));
  EXPECT_EQ(record.AreaCode, "81 ");
  EXPECT_EQ(record.AllowLongDistance, "Y");
  EXPECT_EQ(record.SendWelcome, "N");
  EXPECT_EQ(record.SendSysopMessage, " ");
  EXPECT_EQ(record.NewUserLevel, FitToWidth("10, or so", 30));
  EXPECT_EQ(record.SysopLevel, FitToWidth("99", 30));
  EXPECT_EQ(record.DaysToExpire, "30 ");
  EXPECT_EQ(record.UpgradedLevel, FitToWidth("50", 30));
  EXPECT_EQ(record.CallAttempts, "3");
  EXPECT_EQ(record.MinutesToAdd, "15 ");
  EXPECT_EQ(record.AddAreaCodeLocalLD, "Y");
}

// A first line around and beyond the size of one read: the item and the
// line end that follows it may fall on either side of a buffer's edge.
TEST_F(ConfigFileTest, LoadsItemsAcrossReadBuffers) {
  for (const std::size_t length : {65535u, 65536u, 65537u, 300000u}) {
    SCOPED_TRACE(length);
    const std::string line(length, 'x');
    WriteFile(kFileName, line + "\r\n" + std::string(kTwelveLines).substr(11));
    const ConfigRecord record = LoadConfigFile();
    EXPECT_EQ(record.SysopName, std::string(30, 'x'));
    EXPECT_EQ(record.AreaCode, "81 ");
    EXPECT_EQ(record.AddAreaCodeLocalLD, "Y");
  }
}

TEST_F(ConfigFileTest, LoadFailures) {
  const std::string eleven_lines =
      std::string(kTwelveLines).substr(0, sizeof kTwelveLines - 4);
  const struct {
    const char* what;
    std::function<void()> make;
    ProgramError error;
  } cases[] = {
      {"missing", [] {}, {53, Place::LoadOpen, 0}},
      {"empty", [] { WriteFile(kFileName, ""); }, {62, Place::LoadRead, 1}},
      {"eleven lines",
       [&] { WriteFile(kFileName, eleven_lines); },
       {62, Place::LoadRead, 12}},
      {"0x1A in line 5",
       [] {
         WriteFile(kFileName,
                   "a\r\nb\r\nc\r\nd\r\n\x1A"
                   "e\r\n");
       },
       {62, Place::LoadRead, 5}},
      {"lines ending in LF alone",
       [] {
         std::string lines;
         for (int i = 0; i < 12; ++i) lines += "line\n";
         WriteFile(kFileName, lines);
       },
       {62, Place::LoadRead, 2}},
      {"directory",
       [] { ASSERT_EQ(::mkdir(kFileName, 0777), 0); },
       {75, Place::LoadOpen, 0}},
      {"FIFO",
       [] { ASSERT_EQ(::mkfifo(kFileName, 0666), 0); },
       {75, Place::LoadOpen, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(kFileName);
    c.make();
    EXPECT_EQ(ErrorOf(LoadConfigFile), c.error);
  }
}

TEST_F(ConfigFileTest, SaveCreatesAMissingFile) {
  const mode_t previous_mask = ::umask(022);
  SaveConfig(SomeTexts());
  ::umask(previous_mask);
  EXPECT_EQ(ReadFile(kFileName), BuildSaveImage(SomeTexts()).bytes);
  const struct stat info = Stat(kFileName);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// The file is rewritten in place: the same inode, so its mode and every
// hard link to it stay.
TEST_F(ConfigFileTest, SaveKeepsInodeModeAndLinks) {
  WriteFile(kFileName, kTwelveLines);
  ASSERT_EQ(::chmod(kFileName, 0604), 0);
  ASSERT_EQ(::link(kFileName, "LINK.CFG"), 0);
  const struct stat before = Stat(kFileName);

  FieldTexts texts = SomeTexts();
  texts[0] = "New Sysop";
  SaveConfig(texts);

  const struct stat after = Stat(kFileName);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(ReadFile("LINK.CFG"), BuildSaveImage(texts).bytes);
}

TEST_F(ConfigFileTest, SaveOverLongerAndShorterFiles) {
  const std::string image = BuildSaveImage(SomeTexts()).bytes;
  for (const std::string& old :
       {std::string(kTwelveLines) + std::string(5000, 'z'),
        std::string("a\r\n"), std::string(image.size(), '#')}) {
    SCOPED_TRACE(old.size());
    WriteFile(kFileName, old);
    SaveConfig(SomeTexts());
    EXPECT_EQ(ReadFile(kFileName), image);
  }
}

TEST_F(ConfigFileTest, SavedValuesLoadBack) {
  FieldTexts texts = SomeTexts();
  texts[0] = "  Smith, John  ";
  texts[5] = "\"Level\" 5";
  SaveConfig(texts);
  const ConfigRecord record = LoadConfigFile();
  EXPECT_EQ(record.SysopName, FitToWidth("Smith, John", 30));
  EXPECT_EQ(record.AreaCode, "81 ");
  EXPECT_EQ(record.NewUserLevel, FitToWidth("'Level' 5", 30));
  EXPECT_EQ(record.SysopLevel, FitToWidth("99", 30));
  EXPECT_EQ(record.AddAreaCodeLocalLD, "Y");
}

TEST_F(ConfigFileTest, SaveRefusesWhatIsNotAFile) {
  ASSERT_EQ(::mkdir(kFileName, 0777), 0);
  EXPECT_EQ(ErrorOf([] { SaveConfig(SomeTexts()); }),
            (ProgramError{75, Place::SaveOpen, 0}));
  ASSERT_EQ(::rmdir(kFileName), 0);

  ASSERT_EQ(::mkfifo(kFileName, 0666), 0);
  EXPECT_EQ(ErrorOf([] { SaveConfig(SomeTexts()); }),
            (ProgramError{75, Place::SaveOpen, 0}));
  EXPECT_TRUE(S_ISFIFO(Stat(kFileName).st_mode));
}

// A working directory that has been removed takes no new file, and not for
// want of access: that is error 67.
TEST_F(ConfigFileTest, CreateFailsInARemovedDirectory) {
  ASSERT_EQ(::rmdir(directory_.c_str()), 0);
  EXPECT_EQ(ErrorOf([] { SaveConfig(SomeTexts()); }),
            (ProgramError{67, Place::SaveCreate, 0}));
  EXPECT_EQ(ErrorOf(LoadConfigFile), (ProgramError{53, Place::LoadOpen, 0}));
}

// What a child's save sends back through a pipe.
struct SaveOutcome {
  bool thrown;
  ProgramError error;
};

// Runs SaveConfig in a child under a file-size limit, so this process keeps
// its own limit, and returns what the save threw.
std::optional<ProgramError> SaveUnderSizeLimit(const FieldTexts& texts,
                                               rlim_t limit) {
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "pipe";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // Without this the limit kills the child instead of failing the write.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit size_limit{limit, limit};
    SaveOutcome outcome{};
    if (::setrlimit(RLIMIT_FSIZE, &size_limit) == 0) {
      try {
        SaveConfig(texts);
      } catch (const ProgramError& error) {
        outcome = {true, error};
      }
    }
    const bool sent =
        ::write(channel[1], &outcome, sizeof outcome) == sizeof outcome;
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  SaveOutcome outcome{};
  const bool received =
      ::read(channel[0], &outcome, sizeof outcome) == sizeof outcome;
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(received && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (!outcome.thrown) return std::nullopt;
  return outcome.error;
}

TEST_F(ConfigFileTest, SaveThatHitsTheSizeLimitLeavesTheFileAsItWas) {
  const FieldTexts texts = {"A sysop name of thirty chars!!",
                            "812",
                            "Y",
                            "N",
                            "Y",
                            "New user level, at full width.",
                            "Sysop level, at full width too",
                            "365",
                            "Upgraded level, at full width.",
                            "3",
                            "120",
                            "N"};
  const SaveImage image = BuildSaveImage(texts);
  const std::string old = "old\r\n";
  const struct {
    std::uint8_t line;
    std::size_t limit;
  } cases[] = {
      {1, 10},
      {7, image.line_ends[5] + 3},
      {12, image.line_ends[10]},
      {12, image.bytes.size() - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    WriteFile(kFileName, old);
    EXPECT_EQ(SaveUnderSizeLimit(texts, c.limit),
              (ProgramError{61, Place::SaveWrite, c.line}));
    EXPECT_EQ(ReadFile(kFileName), old);
  }

  // With no file before the save, there is none after it either.
  std::filesystem::remove(kFileName);
  EXPECT_EQ(SaveUnderSizeLimit(texts, 10),
            (ProgramError{61, Place::SaveWrite, 1}));
  EXPECT_FALSE(std::filesystem::exists(kFileName));

  WriteFile(kFileName, old);
  EXPECT_EQ(SaveUnderSizeLimit(texts, image.bytes.size()), std::nullopt);
  EXPECT_EQ(ReadFile(kFileName), image.bytes);
}

// The verifier may read the file while a save rewrites it in place: every
// load it makes must find either the twelve values before the save or the
// twelve after it, never a mix of both, a cut-off file or an error. The two
// versions differ in every value and in length, so the file grows and
// shrinks.
TEST_F(ConfigFileTest, AReaderDuringSavesSeesOneWholeVersion) {
  const FieldTexts versions[] = {
      SomeTexts(),
      {"Alexandra Longname-Sysop", "812", "N", "Y", "N", "Level 100 new users",
       "Level 255 the sysop", "365", "Level 150 upgraded", "5", "120", "N"},
  };
  ASSERT_NE(BuildSaveImage(versions[0]).bytes.size(),
            BuildSaveImage(versions[1]).bytes.size());
  const auto is_version = [](const ConfigRecord& record,
                             const FieldTexts& texts) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (record.Field(i) != FitToWidth(texts[i], kFields[i].width)) {
        return false;
      }
    }
    return true;
  };
  SaveConfig(versions[0]);

  int ready[2];
  int stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The reader: loads until the parent closes its end of stop. Exit
    // status 1 is a load that matched neither version, 2 a load that
    // failed.
    ::close(ready[0]);
    ::close(stop[1]);
    int status = 0;
    for (bool told = false;;) {
      try {
        const ConfigRecord record = LoadConfigFile();
        if (!is_version(record, versions[0]) &&
            !is_version(record, versions[1])) {
          std::fprintf(stderr, "a load found neither version: \"%s\"\n",
                       record.SysopName.c_str());
          status = 1;
          break;
        }
      } catch (const ProgramError& error) {
        std::fprintf(stderr, "a load failed with error %d\n", error.number);
        status = 2;
        break;
      }
      if (!told) {
        told = ::write(ready[1], "r", 1) == 1;
      }
      pollfd stop_poll{stop[0], POLLIN, 0};
      if (::poll(&stop_poll, 1, 0) != 0) break;
    }
    ::_exit(status);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  char byte = 0;
  // The saves begin once the reader is loading; a reader that failed at
  // once closes its end without a byte.
  const bool reading = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  for (int save = 0; reading && save < 1000; ++save) {
    const std::optional<ProgramError> error =
        ErrorOf([&] { SaveConfig(versions[(save + 1) % 2]); });
    if (error) {
      ADD_FAILURE() << "save " << save << " failed with error "
                    << error->number;
      break;
    }
  }
  ::close(stop[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(reading);
}

}  // namespace
}  // namespace config

#include "config/config_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/config_writer.h"
#include "config/item_stream.h"
#include "errors/program_error.h"
#include "scratch_directory.h"

namespace config {
namespace {

using errors::Cause;
using errors::Place;
using errors::ProgramError;

constexpr char kTwelveLines[] =
    "Joe "
    "Sysop\r\n81\r\nY\r\nN\r\nY\r\n10\r\n99\r\n30\r\n50\r\n3\r\n15\r\nY\r\n";

class ConfigFileTest : public ScratchDirectoryTest {
 protected:
  static struct stat Stat(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    return info;
  }
};

std::optional<ProgramError> ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramError& error) {
    return error;
  }
  return std::nullopt;
}

ConfigRecord LoadFile() {
  ConfigFile file(kFileName);
  return file.Load();
}

// A run's file after its load, as the save finds it.
std::unique_ptr<ConfigFile> Loaded() {
  auto file = std::make_unique<ConfigFile>(kFileName);
  file->Load();
  return file;
}

void LoadAndSave(const FieldTexts& texts) { Loaded()->SaveConfig(texts); }

// The twelve values as a reader that takes no lock finds them, the way
// the verifier reads the file while an editor holds it.
std::optional<ConfigRecord> ReadUnlocked() {
  std::ifstream in(kFileName, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  ItemStream stream = ItemStream::Over(bytes);
  ConfigRecord record;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!stream.Next(kFields[i].width)) return std::nullopt;
    record.Field(i) = stream.value();
  }
  return record;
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
  const ConfigRecord record = LoadFile();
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
    const ConfigRecord record = LoadFile();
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
      {"missing", [] {}, {53, Place::LoadOpen, 0, Cause::System, ENOENT}},
      {"empty",
       [] { WriteFile(kFileName, ""); },
       {62, Place::LoadRead, 1, Cause::PastEnd}},
      {"eleven lines",
       [&] { WriteFile(kFileName, eleven_lines); },
       {62, Place::LoadRead, 12, Cause::PastEnd}},
      {"0x1A in line 5",
       [] {
         WriteFile(kFileName,
                   "a\r\nb\r\nc\r\nd\r\n\x1A"
                   "e\r\n");
       },
       {62, Place::LoadRead, 5, Cause::PastEnd}},
      {"lines ending in LF alone",
       [] {
         std::string lines;
         for (int i = 0; i < 12; ++i) lines += "line\n";
         WriteFile(kFileName, lines);
       },
       {62, Place::LoadRead, 2, Cause::PastEnd}},
      {"directory",
       [] { ASSERT_EQ(::mkdir(kFileName, 0777), 0); },
       {75, Place::LoadOpen, 0, Cause::System, EISDIR}},
      {"FIFO",
       [] { ASSERT_EQ(::mkfifo(kFileName, 0666), 0); },
       {75, Place::LoadOpen, 0, Cause::NotRegularFile}},
      // Refused as the save of a read-only file would be, also where root
      // could open it for writing.
      {"no write permission bit",
       [] {
         WriteFile(kFileName, kTwelveLines);
         ASSERT_EQ(::chmod(kFileName, 0444), 0);
       },
       ::geteuid() == 0
           ? ProgramError{75, Place::SaveOpen, 0, Cause::NoWriteBit}
           : ProgramError{75, Place::SaveOpen, 0, Cause::System, EACCES}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(kFileName);
    c.make();
    EXPECT_EQ(ErrorOf([] { LoadFile(); }), c.error);
  }
}

// A file of two links is rewritten in place: the same inode, so its mode
// and the other link, which a new file would leave with the old bytes,
// stay.
TEST_F(ConfigFileTest, SaveKeepsInodeModeAndLinks) {
  WriteFile(kFileName, kTwelveLines);
  ASSERT_EQ(::chmod(kFileName, 0604), 0);
  ASSERT_EQ(::link(kFileName, "LINK.CFG"), 0);
  const struct stat before = Stat(kFileName);

  FieldTexts texts = SomeTexts();
  texts[0] = "New Sysop";
  LoadAndSave(texts);

  const struct stat after = Stat(kFileName);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(ReadFile("LINK.CFG"), BuildSaveImage(texts).bytes);
}

// Whatever another program wrote into the loaded file meanwhile, the save
// leaves exactly its own bytes, whether the file was longer or shorter.
TEST_F(ConfigFileTest, SaveOverLongerAndShorterFiles) {
  const std::string image = BuildSaveImage(SomeTexts()).bytes;
  for (const std::string& old :
       {std::string(kTwelveLines) + std::string(5000, 'z'),
        std::string("a\r\n"), std::string(image.size(), '#')}) {
    SCOPED_TRACE(old.size());
    WriteFile(kFileName, kTwelveLines);
    const auto file = Loaded();
    WriteFile(kFileName, old);  // in place: the same file
    file->SaveConfig(SomeTexts());
    EXPECT_EQ(ReadFile(kFileName), image);
  }
}

// The names in the working directory, the file's own among them.
std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file of one link, the process's own: a new file takes its place whole,
// with its mode, and nothing else is left in the directory. A reader that
// had opened the old one reads the old bytes to their end.
TEST_F(ConfigFileTest, SaveReplacesAFileOfOneLinkWhole) {
  WriteFile(kFileName, kTwelveLines);
  ASSERT_EQ(::chmod(kFileName, 06754), 0);
  const struct stat before = Stat(kFileName);
  const auto file = Loaded();
  std::ifstream reader(kFileName, std::ios::binary);
  EXPECT_EQ(file->SaveConfig(SomeTexts()), SaveOutcome::Written);

  const struct stat after = Stat(kFileName);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(ReadFile(kFileName), BuildSaveImage(SomeTexts()).bytes);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}),
            kTwelveLines);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

// Attributes that a new file would not have: the save is made in place.
TEST_F(ConfigFileTest, AnExtendedAttributeKeepsTheSaveInPlace) {
  WriteFile(kFileName, kTwelveLines);
  if (::setxattr(kFileName, "user.board", "node 1", 6, 0) != 0) {
    FAIL() << "this file system keeps no user.* attributes: "
           << std::strerror(errno);
  }
  const struct stat before = Stat(kFileName);
  EXPECT_EQ(Loaded()->SaveConfig(SomeTexts()), SaveOutcome::Written);
  EXPECT_EQ(Stat(kFileName).st_ino, before.st_ino);
  char value[16] = {};
  EXPECT_EQ(::getxattr(kFileName, "user.board", value, sizeof value), 6);
  EXPECT_STREQ(value, "node 1");
  EXPECT_EQ(ReadFile(kFileName), BuildSaveImage(SomeTexts()).bytes);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

// The bytes already there: nothing is written, so the inode and both times
// stay; WouldSave tells so beforehand, with or without the lock.
TEST_F(ConfigFileTest, ASaveOfTheBytesThereWritesNothing) {
  const std::string image = BuildSaveImage(SomeTexts()).bytes;
  FieldTexts changed = SomeTexts();
  changed[10] = "16";
  for (const std::string& old :
       {image, std::string(kTwelveLines), image + "line 13\r\n"}) {
    SCOPED_TRACE(old);
    WriteFile(kFileName, old);
    // Times in the past, so that any write would show.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kFileName, past, 0), 0);
    const struct stat before = Stat(kFileName);
    const SaveOutcome expected =
        old == image ? SaveOutcome::Unchanged : SaveOutcome::Written;

    ConfigFile read(kFileName, ConfigFile::Access::Read);
    read.Load();
    EXPECT_EQ(read.WouldSave(SomeTexts()), expected);
    EXPECT_EQ(read.WouldSave(changed), SaveOutcome::Written);
    const auto file = Loaded();
    EXPECT_EQ(file->WouldSave(SomeTexts()), expected);
    EXPECT_EQ(file->SaveConfig(SomeTexts()), expected);

    const struct stat after = Stat(kFileName);
    EXPECT_EQ(after.st_ino == before.st_ino,
              expected == SaveOutcome::Unchanged);
    if (expected == SaveOutcome::Unchanged) {
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
      EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
    EXPECT_EQ(ReadFile(kFileName), image);
  }
}

// The bytes a preview of the save compares are the loaded file's, past
// the twelve items too, also once another file has been put under the
// name.
TEST_F(ConfigFileTest, HeldBytesAreTheLoadedFilesWhateverTheNameLeadsTo) {
  const std::string held = std::string(kTwelveLines) + "line 13\r\n";
  WriteFile(kFileName, held);
  ConfigFile read(kFileName, ConfigFile::Access::Read);
  read.Load();
  const auto edited = Loaded();
  WriteFile("NEW.CFG", BuildSaveImage(SomeTexts()).bytes);
  ASSERT_EQ(::rename("NEW.CFG", kFileName), 0);
  EXPECT_EQ(read.HeldBytes(), held);
  EXPECT_EQ(edited->HeldBytes(), held);
}

TEST_F(ConfigFileTest, SavedValuesLoadBack) {
  WriteFile(kFileName, kTwelveLines);
  FieldTexts texts = SomeTexts();
  texts[0] = "  Smith, John  ";
  texts[5] = "\"Level\" 5";
  LoadAndSave(texts);
  const ConfigRecord record = LoadFile();
  EXPECT_EQ(record.SysopName, FitToWidth("Smith, John", 30));
  EXPECT_EQ(record.AreaCode, "81 ");
  EXPECT_EQ(record.NewUserLevel, FitToWidth("'Level' 5", 30));
  EXPECT_EQ(record.SysopLevel, FitToWidth("99", 30));
  EXPECT_EQ(record.AddAreaCodeLocalLD, "Y");
}

// One editor per file: a second load of the same file, by any name, is
// turned away while the first run holds it, and taken once it has ended.
// A reader that takes no lock reads on meanwhile.
TEST_F(ConfigFileTest, OneEditorPerFile) {
  WriteFile(kFileName, kTwelveLines);
  ASSERT_EQ(::symlink(kFileName, "ALIAS.CFG"), 0);
  const auto first = Loaded();
  for (const char* name : {kFileName, "ALIAS.CFG"}) {
    SCOPED_TRACE(name);
    ConfigFile second(name);
    EXPECT_EQ(ErrorOf([&] { second.Load(); }),
              (ProgramError{70, Place::LoadLock, 0, Cause::HeldByEditor}));
  }
  const std::optional<ConfigRecord> read = ReadUnlocked();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->SysopName, FitToWidth("Joe Sysop", 30));

  // The save ends the run's hold on the file.
  first->SaveConfig(SomeTexts());
  EXPECT_NO_THROW(LoadFile());
  EXPECT_EQ(ReadFile(kFileName), BuildSaveImage(SomeTexts()).bytes);

  // And so does a run that ends without one.
  { const auto unsaved = Loaded(); }
  EXPECT_NO_THROW(LoadFile());
}

// Another program that locks the file with fcntl: a child that asks for a
// record lock of that type over the first bytes, and holds what it got
// until this object goes.
class RecordLocker {
 public:
  explicit RecordLocker(short type) {
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    EXPECT_EQ(::pipe(release_), 0);
    child_ = ::fork();
    if (child_ == 0) {
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      lock.l_len = 10;
      const int fd = ::open(kFileName, O_RDWR);
      const char granted = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
      ::close(release_[1]);
      [[maybe_unused]] const auto ignored = ::write(answer[1], &granted, 1);
      char byte = 0;
      [[maybe_unused]] const auto gone = ::read(release_[0], &byte, 1);
      ::_exit(0);
    }
    ::close(answer[1]);
    ::close(release_[0]);
    char granted = 0;
    EXPECT_EQ(::read(answer[0], &granted, 1), 1);
    ::close(answer[0]);
    granted_ = granted != 0;
  }
  ~RecordLocker() {
    ::close(release_[1]);
    ::waitpid(child_, nullptr, 0);
  }
  RecordLocker(const RecordLocker&) = delete;
  RecordLocker& operator=(const RecordLocker&) = delete;

  bool granted() const { return granted_; }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool granted_ = false;
};

// Programs that lock with fcntl or lockf, not flock, are seen and see the
// editor: any record lock of theirs turns the editor away, and while the
// editor holds the file they are refused a lock of either kind.
TEST_F(ConfigFileTest, RecordLocksOfOtherProgramsCount) {
  WriteFile(kFileName, kTwelveLines);
  for (const short type : {F_RDLCK, F_WRLCK}) {
    SCOPED_TRACE(type);
    const RecordLocker other(type);
    ASSERT_TRUE(other.granted());
    EXPECT_EQ(ErrorOf([] { LoadFile(); }),
              (ProgramError{70, Place::LoadLock, 0, Cause::RecordLocked}));
  }
  {
    const auto editing = Loaded();
    EXPECT_FALSE(RecordLocker(F_RDLCK).granted());
    EXPECT_FALSE(RecordLocker(F_WRLCK).granted());
  }
  EXPECT_TRUE(RecordLocker(F_WRLCK).granted());
}

// Another open file of the same file holding one of the two locks, as
// another editor or another program would, until release().
class LockHolder {
 public:
  explicit LockHolder(bool record_lock)
      : fd_(::open(kFileName, O_RDWR | O_CLOEXEC)) {
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    EXPECT_EQ(record_lock ? ::fcntl(fd_, F_OFD_SETLK, &whole_file)
                          : ::flock(fd_, LOCK_EX | LOCK_NB),
              0);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  void release() {
    if (fd_ >= 0) {
      released_ = true;
      ::close(std::exchange(fd_, -1));
    }
  }
  bool released() const { return released_; }

 private:
  int fd_;
  std::atomic<bool> released_ = false;
};

// With a wait, a load held up by another's lock takes the file once that
// lock goes, and no sooner; without one, or past it, it is refused with
// the lock that held it.
TEST_F(ConfigFileTest, ALoadWaitsForTheLockUpToItsWait) {
  using std::chrono::milliseconds;
  WriteFile(kFileName, kTwelveLines);
  for (const bool record_lock : {false, true}) {
    SCOPED_TRACE(record_lock ? "record lock" : "flock");
    const ProgramError refused{
        70, Place::LoadLock, 0,
        record_lock ? Cause::RecordLocked : Cause::HeldByEditor};
    LockHolder holder(record_lock);
    for (const milliseconds wait : {milliseconds(0), milliseconds(30)}) {
      ConfigFile file(kFileName, ConfigFile::Access::Edit, wait);
      EXPECT_EQ(ErrorOf([&] { file.Load(); }), refused);
    }
    std::thread releaser([&] {
      std::this_thread::sleep_for(milliseconds(200));
      holder.release();
    });
    ConfigFile waiting(kFileName, ConfigFile::Access::Edit,
                       std::chrono::seconds(30));
    EXPECT_EQ(waiting.Load().SysopName, FitToWidth("Joe Sysop", 30));
    EXPECT_TRUE(holder.released());
    releaser.join();
    // And it holds both locks now.
    EXPECT_EQ(ErrorOf([] { LoadFile(); }),
              (ProgramError{70, Place::LoadLock, 0, Cause::HeldByEditor}));
  }
}

// Writers that each change a value of their own at the same time, each
// waiting for the others' locks: every change lands, none is lost to a
// writer that read the file before another's save and wrote after it.
TEST_F(ConfigFileTest, NoUpdateIsLostBetweenWritersAtOnce) {
  constexpr int kRounds = 40;
  // Each writer counts up in a field of its own.
  constexpr std::size_t kCounted[] = {1, 7, 10, 0};
  WriteFile(kFileName, BuildSaveImage({"0", "0", "Y", "N", "Y", "10", "99", "0",
                                       "50", "3", "0", "Y"})
                           .bytes);
  std::vector<pid_t> writers;
  for (const std::size_t field : kCounted) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (int round = 0; round < kRounds; ++round) {
        const auto lost = ErrorOf([&] {
          ConfigFile file(kFileName, ConfigFile::Access::Edit,
                          std::chrono::seconds(60));
          const ConfigRecord record = file.Load();
          FieldTexts texts;
          for (std::size_t i = 0; i < kFieldCount; ++i) {
            texts[i] = record.Field(i);
          }
          texts[field] = std::to_string(std::stoi(texts[field]) + 1);
          file.SaveConfig(texts);
        });
        if (lost) ::_exit(1);
      }
      ::_exit(0);
    }
    writers.push_back(writer);
  }
  for (const pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const ConfigRecord record = LoadFile();
  for (const std::size_t field : kCounted) {
    SCOPED_TRACE(kFields[field].name);
    EXPECT_EQ(record.Field(field),
              FitToWidth(std::to_string(kRounds), kFields[field].width));
  }
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

// A file opened for reading only is read beside a running editor, and one
// that cannot be written at all is read too; neither takes the lock.
TEST_F(ConfigFileTest, ReadingTakesNoLockAndNeedsNoWriteAccess) {
  WriteFile(kFileName, kTwelveLines);
  const auto editing = Loaded();
  ConfigFile beside(kFileName, ConfigFile::Access::Read);
  EXPECT_EQ(beside.Load().SysopName, FitToWidth("Joe Sysop", 30));
  editing->SaveConfig(SomeTexts());

  // Nothing holds the file after a read: an editor takes it at once.
  ConfigFile read(kFileName, ConfigFile::Access::Read);
  read.Load();
  EXPECT_NO_THROW(LoadFile());

  ASSERT_EQ(::chmod(kFileName, 0444), 0);
  ConfigFile read_only(kFileName, ConfigFile::Access::Read);
  EXPECT_EQ(read_only.Load().SysopLevel, FitToWidth("99", 30));
  ConfigFile directory(".", ConfigFile::Access::Read);
  EXPECT_EQ(ErrorOf([&] { directory.Load(); }),
            (ProgramError{75, Place::LoadOpen, 0, Cause::System, EISDIR}));
}

// The whole file, past the twelve items and a 0x1A byte, read beside an
// editor and without write access; what cannot be opened fails as the
// load fails.
TEST_F(ConfigFileTest, ReadWholeFileReadsEveryByte) {
  const std::string bytes =
      std::string(kTwelveLines) + "more\r\n\x1A" + std::string(200000, 'x');
  WriteFile(kFileName, bytes);
  const auto editing = Loaded();
  ASSERT_EQ(::chmod(kFileName, 0444), 0);
  EXPECT_EQ(ReadWholeFile(kFileName), bytes);

  EXPECT_EQ(ErrorOf([] { ReadWholeFile("MISSING.CFG"); }),
            (ProgramError{53, Place::LoadOpen, 0, Cause::System, ENOENT}));
  EXPECT_EQ(ErrorOf([] { ReadWholeFile("."); }),
            (ProgramError{75, Place::LoadOpen, 0, Cause::System, EISDIR}));
  ASSERT_EQ(::mkfifo("FIFO.CFG", 0666), 0);
  EXPECT_EQ(ErrorOf([] { ReadWholeFile("FIFO.CFG"); }),
            (ProgramError{75, Place::LoadOpen, 0, Cause::NotRegularFile}));
}

// Whatever holds the name by the time of the save, only the loaded file is
// ever written: another file in its place is refused and left as it is,
// and the loaded file, no longer under that name, is left as it was.
TEST_F(ConfigFileTest, SaveRefusesAnotherFileUnderTheName) {
  const std::string other = "Another program's file\r\n";
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"renamed over",
       [&] {
         WriteFile("NEW.CFG", other);
         ASSERT_EQ(::rename("NEW.CFG", kFileName), 0);
       }},
      {"removed and replaced",
       [&] {
         ASSERT_EQ(::unlink(kFileName), 0);
         WriteFile(kFileName, other);
       }},
      {"a link to another file",
       [&] {
         WriteFile("NOTES.TXT", other);
         ASSERT_EQ(::unlink(kFileName), 0);
         ASSERT_EQ(::symlink("NOTES.TXT", kFileName), 0);
       }},
      {"a directory",
       [] {
         ASSERT_EQ(::unlink(kFileName), 0);
         ASSERT_EQ(::mkdir(kFileName, 0777), 0);
       }},
      {"a FIFO",
       [] {
         ASSERT_EQ(::unlink(kFileName), 0);
         ASSERT_EQ(::mkfifo(kFileName, 0666), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(kFileName);
    std::filesystem::remove("NOTES.TXT");
    std::filesystem::remove("LOADED.CFG");
    WriteFile(kFileName, kTwelveLines);
    ASSERT_EQ(::link(kFileName, "LOADED.CFG"), 0);
    const auto file = Loaded();
    c.change();
    const struct stat before = Stat(kFileName);
    EXPECT_EQ(ErrorOf([&] { file->SaveConfig(SomeTexts()); }),
              (ProgramError{75, Place::SaveLookup, 0, Cause::NameMoved}));
    const struct stat after = Stat(kFileName);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(ReadFile(kFileName), other);
    }
    EXPECT_EQ(ReadFile("LOADED.CFG"), kTwelveLines);
  }
}

// A name that is gone at the save is made anew, never through a link put
// there meanwhile; the loaded file, unlinked, is never written.
TEST_F(ConfigFileTest, SaveCreatesTheNameAnewWhenItIsGone) {
  WriteFile(kFileName, kTwelveLines);
  ASSERT_EQ(::link(kFileName, "LOADED.CFG"), 0);
  auto file = Loaded();
  ASSERT_EQ(::unlink(kFileName), 0);
  const mode_t previous_mask = ::umask(022);
  file->SaveConfig(SomeTexts());
  ::umask(previous_mask);
  EXPECT_EQ(ReadFile(kFileName), BuildSaveImage(SomeTexts()).bytes);
  const struct stat info = Stat(kFileName);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFile("LOADED.CFG"), kTwelveLines);

  // A dangling link in its place: the create refuses it, and the file it
  // points to is not made.
  file = Loaded();
  ASSERT_EQ(::unlink(kFileName), 0);
  ASSERT_EQ(::symlink("ELSEWHERE.CFG", kFileName), 0);
  EXPECT_EQ(
      ErrorOf([&] { file->SaveConfig(SomeTexts()); }),
      (ProgramError{75, Place::SaveCreate, 0, Cause::DanglingLink, EEXIST}));
  EXPECT_FALSE(std::filesystem::exists("ELSEWHERE.CFG"));
  EXPECT_TRUE(std::filesystem::is_symlink(kFileName));
}

// A symbolic link there at the load is followed once: the save writes the
// file it led to, and the link stays a link.
TEST_F(ConfigFileTest, ALinkAtTheLoadIsFollowed) {
  WriteFile("REAL.CFG", kTwelveLines);
  ASSERT_EQ(::symlink("REAL.CFG", kFileName), 0);
  LoadAndSave(SomeTexts());
  EXPECT_TRUE(std::filesystem::is_symlink(kFileName));
  EXPECT_EQ(ReadFile("REAL.CFG"), BuildSaveImage(SomeTexts()).bytes);
}

// A working directory that has been removed takes no new file, and not for
// want of access: that is error 67.
TEST_F(ConfigFileTest, CreateFailsInARemovedDirectory) {
  WriteFile(kFileName, kTwelveLines);
  const auto file = Loaded();
  ASSERT_EQ(::unlink(kFileName), 0);
  ASSERT_EQ(::rmdir(directory_.c_str()), 0);
  EXPECT_EQ(ErrorOf([&] { file->SaveConfig(SomeTexts()); }),
            (ProgramError{67, Place::SaveCreate, 0, Cause::System, ENOENT}));
  EXPECT_EQ(ErrorOf([] { LoadFile(); }),
            (ProgramError{53, Place::LoadOpen, 0, Cause::System, ENOENT}));
}

// What a child's save sends back through a pipe.
struct SaveOutcome {
  bool thrown;
  ProgramError error;
};

// Loads the file and runs SaveConfig in a child under a file-size limit, so
// this process keeps its own limit, and returns what the save threw. With
// remove_first, the name is gone by the save, which then creates it.
std::optional<ProgramError> SaveUnderSizeLimit(const FieldTexts& texts,
                                               rlim_t limit,
                                               bool remove_first = false) {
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
    try {
      const auto file = Loaded();
      if (remove_first) ::unlink(kFileName);
      if (::setrlimit(RLIMIT_FSIZE, &size_limit) == 0) file->SaveConfig(texts);
    } catch (const ProgramError& error) {
      outcome = {true, error};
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
  // Twelve empty items in fewer bytes than any limit below, so that the
  // old content always fits back.
  const std::string old = ",,,,,,,,,,,x";
  const struct {
    std::uint8_t line;
    std::size_t limit;
  } cases[] = {
      {1, 20},
      {7, image.line_ends[5] + 3},
      {12, image.line_ends[10]},
      {12, image.bytes.size() - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    WriteFile(kFileName, old);
    EXPECT_EQ(
        SaveUnderSizeLimit(texts, c.limit),
        (ProgramError{61, Place::SaveWrite, c.line, Cause::System, EFBIG}));
    EXPECT_EQ(ReadFile(kFileName), old);
    // Nor is the new file, half written, left beside it.
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
  }

  // With no file of that name before the save, there is none after it
  // either.
  WriteFile(kFileName, old);
  EXPECT_EQ(SaveUnderSizeLimit(texts, 20, /*remove_first=*/true),
            (ProgramError{61, Place::SaveWrite, 1, Cause::System, EFBIG}));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});

  WriteFile(kFileName, old);
  EXPECT_EQ(SaveUnderSizeLimit(texts, image.bytes.size()), std::nullopt);
  EXPECT_EQ(ReadFile(kFileName), image.bytes);
}

// The verifier may read the file while a save rewrites it in place: every
// load it makes must find either the twelve values before the save or the
// twelve after it, never a mix of both, a cut-off file or an error. The two
// versions differ in every value and in length, so the file grows and
// shrinks.
// Readers that take no lock read the file whole, over and over, while
// saves make it grow and shrink by a long first line: each read finds the
// bytes of one save or of the other, never a mix, never a file cut short.
TEST_F(ConfigFileTest, ReadersWithoutALockNeverCatchASaveHalfDone) {
  FieldTexts long_version = SomeTexts();
  long_version[0] = std::string(60000, 'L');
  long_version[5] = "Level 100 new users";
  const FieldTexts short_version = SomeTexts();
  const FieldTexts* versions[] = {&short_version, &long_version};
  const std::string images[] = {BuildSaveImage(*versions[0]).bytes,
                                BuildSaveImage(*versions[1]).bytes};
  WriteFile(kFileName, images[0]);
  // The saves made so far, counted by the saver where the readers see it.
  void* shared =
      ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* saves = new (shared) std::atomic<int>(0);

  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    for (int save = 1;; ++save) {
      if (ErrorOf([&] { LoadAndSave(*versions[save % 2]); })) ::_exit(1);
      ++*saves;
    }
  }
  constexpr int kReads = 40000;
  constexpr int kSaves = 2000;
  std::atomic<int> reads = 0;
  std::atomic<int> seen[2] = {0, 0};
  std::atomic<int> torn = 0;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&] {
      std::string bytes;
      char chunk[16384];
      // Bounded, should the saver stop short.
      while ((reads++ < kReads || *saves < kSaves) &&
             std::chrono::steady_clock::now() < give_up) {
        bytes.clear();
        const int fd = ::open(kFileName, O_RDONLY | O_CLOEXEC);
        ssize_t got = 0;
        while (fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0) {
          bytes.append(chunk, static_cast<std::size_t>(got));
        }
        if (fd >= 0) ::close(fd);
        if (fd >= 0 && got == 0 && bytes == images[0]) {
          ++seen[0];
        } else if (fd >= 0 && got == 0 && bytes == images[1]) {
          ++seen[1];
        } else {
          ++torn;
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  ::kill(saver, SIGKILL);
  int status = 0;
  ::waitpid(saver, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the saver failed: " << status;
  EXPECT_GE(*saves, kSaves);
  EXPECT_EQ(torn, 0) << "reads of neither save, of " << reads << " during "
                     << *saves << " saves";
  // Both versions were read many times over, so the saves ran all along.
  EXPECT_GT(seen[0], 100);
  EXPECT_GT(seen[1], 100);
  ::munmap(shared, sizeof(std::atomic<int>));
}

// A reader that takes no lock, such as the verifier, may look at the file
// at any moment of a save. Inside one system call the kernel makes no
// promise (a buffered read can see a write half copied, for a moment of
// microseconds); between the save's system calls the file must always
// hold one whole version. The saver is stopped at random points, which
// always fall between its system calls, and the file is read there.
TEST_F(ConfigFileTest, BetweenTheStepsOfASaveTheFileHoldsOneWholeVersion) {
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
  WriteFile(kFileName, kTwelveLines);
  LoadAndSave(versions[0]);

  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    // Saves the two versions in turn, growing and shrinking the file, until
    // it is killed.
    for (int save = 1;; ++save) {
      if (ErrorOf([&] { LoadAndSave(versions[save % 2]); })) ::_exit(1);
    }
  }
  int neither = 0;
  int cut_short = 0;
  for (int look = 0; look < 2000; ++look) {
    // A varying pause lets the saver run to a different point each time.
    ::usleep(static_cast<useconds_t>((look * 7919) % 400));
    ASSERT_EQ(::kill(saver, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, WUNTRACED), saver);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the saver ended: " << status;
    const std::optional<ConfigRecord> record = ReadUnlocked();
    if (!record) {
      ++cut_short;
    } else if (!is_version(*record, versions[0]) &&
               !is_version(*record, versions[1])) {
      ++neither;
    }
    ASSERT_EQ(::kill(saver, SIGCONT), 0);
  }
  ::kill(saver, SIGKILL);
  ::waitpid(saver, nullptr, 0);
  EXPECT_EQ(cut_short, 0) << "readings with fewer than twelve items";
  EXPECT_EQ(neither, 0) << "readings of neither version";
}

}  // namespace
}  // namespace config

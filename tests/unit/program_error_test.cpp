#include "errors/program_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

namespace errors {
namespace {

TEST(ErrorNumberFromErrno, MapsEachErrnoToItsNumber) {
  const struct {
    int err;
    int number;
  } cases[] = {
      {ENOENT, kFileNotFound},
      {EMFILE, kTooManyFiles},
      {ENFILE, kTooManyFiles},
      {ENOSPC, kDiskFull},
      {EDQUOT, kDiskFull},
      {EFBIG, kDiskFull},
      {EACCES, kPathFileAccess},
      {EPERM, kPathFileAccess},
      {EISDIR, kPathFileAccess},
      {EROFS, kPathFileAccess},
      {ELOOP, kPathFileAccess},
      {EBUSY, kPermissionDenied},
      {ETXTBSY, kPermissionDenied},
      {EAGAIN, kPermissionDenied},
      {ENOMEM, kOutOfMemory},
      {EIO, 57},
      {ENOTDIR, 76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(ErrorNumberFromErrno(c.err), c.number);
  }
}

// An errno the table does not list still ends the run, as an error whose
// number has no text.
TEST(ErrorNumberFromErrno, UnlistedErrnoHasNoText) {
  for (const int err : {0, EINVAL, ESPIPE, EXDEV, 100000}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(ErrorText(ErrorNumberFromErrno(err)), "Unprintable error");
  }
}

// A create that the directory refuses, or that meets a name already there
// (a symbolic link put in its place), is error 75; one that fails for any
// other reason, a full disk or a removed directory among them, is 67.
TEST(CreateErrorNumberFromErrno, RefusalsAndEverythingElse) {
  for (const int err : {EACCES, EPERM, EROFS, ELOOP, EEXIST}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(CreateErrorNumberFromErrno(err), kPathFileAccess);
  }
  for (const int err : {ENOENT, ENOSPC, EDQUOT, EMFILE, EIO, EISDIR, 0}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(CreateErrorNumberFromErrno(err), kTooManyFiles);
  }
}

TEST(ErrorText, KnownNumbersAndTheRest) {
  const struct {
    int number;
    std::string_view text;
  } cases[] = {
      {7, "Out of memory"},
      {53, "File not found"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {67, "Too many files"},
      {70, "Permission denied"},
      {75, "Path/File access error"},
      {0, "Unprintable error"},
      {51, "Unprintable error"},
      {57, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ErrorText(c.number), c.text);
  }
}

}  // namespace
}  // namespace errors

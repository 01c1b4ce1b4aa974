#include "editor/error_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace editor {
namespace {

using errors::Cause;
using errors::Place;
using errors::ProgramError;

// The line after the report for each error of the file's table, and for
// the form's own: the file and the cause.
TEST(CauseLine, EachErrorSaysWhy) {
  const std::string prefix = "'CALLBACK.CFG': ";
  const std::string view = "; --view shows it read only";
  const struct {
    ProgramError error;
    std::string cause;
  } cases[] = {
      {{53, Place::LoadOpen, 0, Cause::System, ENOENT},
       "No such file or directory"},
      {{62, Place::LoadRead, 12, Cause::PastEnd},
       "the file holds 11 lines; it needs 12"},
      // Where the system says "Permission denied" for each, the line
      // tells a file that may not be read, one that may not be written and
      // one held by another editor apart.
      {{75, Place::LoadOpen, 0, Cause::System, EACCES},
       "you may not read the file"},
      {{75, Place::LoadOpen, 0, Cause::System, EISDIR}, "Is a directory"},
      {{75, Place::LoadOpen, 0, Cause::NotRegularFile}, "not a regular file"},
      {{75, Place::SaveOpen, 0, Cause::System, EACCES},
       "you may read the file but not write it" + view},
      {{75, Place::SaveOpen, 0, Cause::System, EROFS},
       "the file system is mounted read-only" + view},
      {{75, Place::SaveOpen, 0, Cause::System, EPERM},
       "the file may not be changed: it is immutable or append-only" + view},
      {{75, Place::SaveCreate, 0, Cause::System, EACCES},
       "you may not create a file in its directory"},
      {{75, Place::SaveOpen, 0, Cause::NoWriteBit},
       "the file has no write permission" + view},
      {{75, Place::SaveLookup, 0, Cause::NameMoved},
       "the name now leads to another file, which was not written"},
      {{75, Place::SaveCreate, 0, Cause::DanglingLink, EEXIST},
       "the name is a symbolic link that leads nowhere; nothing was written "
       "through it"},
      {{70, Place::LoadLock, 0, Cause::HeldByEditor},
       "another editor holds the file"},
      {{70, Place::LoadLock, 0, Cause::RecordLocked},
       "another program holds a lock on the file"},
      {{67, Place::LoadOpen, 0, Cause::System, EMFILE}, "Too many open files"},
      {{67, Place::SaveCreate, 0, Cause::System, ENOENT},
       "No such file or directory"},
      {{61, Place::SaveReserve, 0, Cause::System, ENOSPC},
       "No space left on device"},
      {{61, Place::SaveWrite, 3, Cause::System, EFBIG}, "File too large"},
      {{7, Place::FormCreate, 0, Cause::System, ENOMEM},
       "Cannot allocate memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    EXPECT_EQ(CauseLine(c.error, "CALLBACK.CFG", true,
                        "the file holds 11 lines; it needs 12"),
              prefix + c.cause);
  }
}

// Where the file could not be read again to say why its data ran out, the
// line still names the rule.
TEST(CauseLine, PastEndWithoutTheFile) {
  EXPECT_EQ(CauseLine({62, Place::LoadRead, 1, Cause::PastEnd}, "CALLBACK.CFG",
                      true, ""),
            "'CALLBACK.CFG': the data ends before the twelfth setting");
}

// Neither the path nor the cause reaches the terminal with a byte that it
// would act on.
TEST(CauseLine, ControlBytesAreSpeltOut) {
  EXPECT_EQ(CauseLine({62, Place::LoadRead, 2, Cause::PastEnd},
                      "b\x1b]0;x\x07/CALLBACK.CFG", true,
                      "line 2 ends in LF alone\x1b[2J"),
            "'b\\x1B]0;x\\x07/CALLBACK.CFG': line 2 ends in LF "
            "alone\\x1B[2J");
}

}  // namespace
}  // namespace editor

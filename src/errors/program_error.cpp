#include "errors/program_error.h"

#include <cerrno>

namespace errors {
namespace {

struct ErrnoRow {
  int errno_value;
  int number;
  // Whether this errno, from the create of a missing file, means that the
  // directory refuses the new file. Any other failure of a create is error
  // 67, whatever it means elsewhere.
  bool refuses_create;
};

constexpr ErrnoRow kErrnoNumbers[] = {
    // errno        number             refuses a create
    {ENOENT, kFileNotFound, false},
    {EMFILE, kTooManyFiles, false},
    {ENFILE, kTooManyFiles, false},
    {ENOSPC, kDiskFull, false},
    {EDQUOT, kDiskFull, false},
    {EFBIG, kDiskFull, false},
    {EACCES, kPathFileAccess, true},
    {EPERM, kPathFileAccess, true},
    {EISDIR, kPathFileAccess, false},
    {EROFS, kPathFileAccess, true},
    // A symbolic link where a file is created: nothing is written through
    // it.
    {ELOOP, kPathFileAccess, true},
    {EEXIST, kPathFileAccess, true},
    {EBUSY, kPermissionDenied, false},
    {ETXTBSY, kPermissionDenied, false},
    {EAGAIN, kPermissionDenied, false},
    {ENOMEM, kOutOfMemory, false},
    // Numbers without a text: the report calls them "Unprintable error".
    {EIO, 57, false},
    {ENXIO, 68, false},
    {ENODEV, 68, false},
    {ENAMETOOLONG, 64, false},
    {ENOTDIR, 76, false},
};

const ErrnoRow* RowOf(int err) {
  for (const ErrnoRow& row : kErrnoNumbers) {
    if (row.errno_value == err) return &row;
  }
  return nullptr;
}

// Any errno outside the table still needs a number that has no text.
constexpr int kUnlistedErrno = 51;

constexpr std::pair<int, std::string_view> kErrorTexts[] = {
    {kOutOfMemory, "Out of memory"},
    {kFileNotFound, "File not found"},
    {kDiskFull, "Disk full"},
    {kInputPastEnd, "Input past end of file"},
    {kTooManyFiles, "Too many files"},
    {kPermissionDenied, "Permission denied"},
    {kPathFileAccess, "Path/File access error"},
};

}  // namespace

int ErrorNumberFromErrno(int err) {
  const ErrnoRow* row = RowOf(err);
  return row == nullptr ? kUnlistedErrno : row->number;
}

int CreateErrorNumberFromErrno(int err) {
  const ErrnoRow* row = RowOf(err);
  return row != nullptr && row->refuses_create ? kPathFileAccess
                                               : kTooManyFiles;
}

std::ostream& operator<<(std::ostream& out, const ProgramError& error) {
  return out << "{number " << error.number << ", place "
             << static_cast<int>(error.place) << ", line "
             << static_cast<int>(error.line) << ", cause "
             << static_cast<int>(error.cause) << ", errno " << error.err << "}";
}

std::string_view ErrorText(int number) {
  for (const auto& [known, text] : kErrorTexts) {
    if (known == number) return text;
  }
  return "Unprintable error";
}

}  // namespace errors

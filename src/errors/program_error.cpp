#include "errors/program_error.h"

#include <cerrno>
#include <utility>

namespace errors {
namespace {

constexpr std::pair<int, int> kErrnoNumbers[] = {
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
    // Numbers without a text: the report calls them "Unprintable error".
    {EIO, 57},
    {ENXIO, 68},
    {ENODEV, 68},
    {ENAMETOOLONG, 64},
    {ENOTDIR, 76},
};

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
  for (const auto& [errno_value, number] : kErrnoNumbers) {
    if (errno_value == err) return number;
  }
  return kUnlistedErrno;
}

std::ostream& operator<<(std::ostream& out, const ProgramError& error) {
  return out << "{number " << error.number << ", place "
             << static_cast<int>(error.place) << ", line "
             << static_cast<int>(error.line) << "}";
}

std::string_view ErrorText(int number) {
  for (const auto& [known, text] : kErrorTexts) {
    if (known == number) return text;
  }
  return "Unprintable error";
}

}  // namespace errors

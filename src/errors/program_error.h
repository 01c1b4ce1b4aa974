// The program's error numbers, their texts, and the one map from errno.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace errors {

// Every operation that can fail has its own place; the fatal error report
// shows it as an address, so two failing operations never look alike.
enum class Place : std::uint8_t {
  FormCreate,
  LoadOpen,
  LoadLock,  // one editor per file
  LoadRead,  // with the item number 1 to 12
  SaveOpen,
  SaveLookup,  // whether the name still leads to the loaded file
  SaveCreate,
  SaveBackup,
  SaveReserve,
  SaveWrite,  // with the line number 1 to 12
  SaveTruncate,
  SaveSync,
  SaveClose,
};

// Why the operation failed. The report line never shows it; the line
// after the report tells the user.
enum class Cause : std::uint8_t {
  System,          // the system call's own reason: the errno in err
  NotRegularFile,  // a FIFO, a device or a socket of that name
  NoWriteBit,      // no write permission bit at all, which root would pass
  HeldByEditor,    // another editor holds the file's lock
  RecordLocked,    // another program holds a record lock on the file
  PastEnd,         // the data ended before the twelfth item began
  NameMoved,       // at the save, the name leads to another file
  DanglingLink,    // at the save, the name is a link that leads nowhere
};

struct ProgramError {
  int number;  // 7, 53, 61, 62, 67, 70, 75, or one without a text
  Place place;
  std::uint8_t line;  // 1 to 12 for LoadRead and SaveWrite, else 0
  Cause cause = Cause::System;
  int err = 0;  // for Cause::System, the errno of the call that failed

  friend bool operator==(const ProgramError&, const ProgramError&) = default;
};

std::ostream& operator<<(std::ostream& out, const ProgramError& error);

inline constexpr int kOutOfMemory = 7;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;

// The error number for an errno value. Values the table does not know map to
// numbers that have no text of their own.
int ErrorNumberFromErrno(int err);

// The error number for the errno of a failed create of a missing file:
// error 75 where the directory refuses the file, 67 for any other reason.
int CreateErrorNumberFromErrno(int err);

// "Unprintable error" for any number without a text.
std::string_view ErrorText(int number);

}  // namespace errors

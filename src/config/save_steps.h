// The steps that put a save's bytes into an open file, shared by the save
// in place and the new file that takes the name. Each returns the failure
// it met, with the place the report shows, so that the caller can undo
// what it must before the error is thrown.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_writer.h"
#include "errors/program_error.h"

namespace config {

// The save's step that failed, with the errno it failed with.
struct Failure {
  int err;
  errors::Place place;
  std::uint8_t line = 0;
};

// The error a system call's errno stands for, at place.
[[noreturn]] void ThrowErrno(int err, errors::Place place,
                             std::uint8_t line = 0);
[[noreturn]] void ThrowFailure(const Failure& failure);

// Claims the blocks of size bytes, so that a full disk fails here, before
// any old byte is overwritten. The file's size is left as it is.
std::optional<Failure> Reserve(int fd, std::size_t size);

// Writes all of bytes at offset 0 in as few calls as the kernel allows.
// Returns 0 or the errno, with failed_at the offset the failing call began
// at.
int WriteAt(int fd, std::string_view bytes, std::size_t& failed_at);

// WriteAt of the image; a failure names the line it fell in.
std::optional<Failure> WriteImage(int fd, const SaveImage& image);

std::optional<Failure> SyncFile(int fd);

// Reads the first size bytes of the file into bytes, fewer if the file
// ends sooner. Whatever happens, bytes holds only what was really read.
std::optional<Failure> ReadAt(int fd, std::string& bytes, std::size_t size);

}  // namespace config

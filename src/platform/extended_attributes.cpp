#include "platform/extended_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_call.h"

namespace platform {
namespace {

// What call(buffer, size) fills in, asked again with a larger buffer while
// the list or value grows between the call that sizes it and the one that
// reads it. nullopt with errno set where the call fails.
template <typename Call>
std::optional<std::string> ReadSized(Call call) {
  for (;;) {
    const ssize_t size = RetryOnEintr([&] { return call(nullptr, 0); });
    if (size < 0) return std::nullopt;
    if (size == 0) return std::string();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got =
        RetryOnEintr([&] { return call(bytes.data(), bytes.size()); });
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

}  // namespace

std::optional<ExtendedAttributes> ReadExtendedAttributes(int fd) {
  const std::optional<std::string> names =
      ReadSized([fd](char* list, std::size_t size) {
        return ::flistxattr(fd, list, size);
      });
  if (!names) {
    if (errno == ENOTSUP) return ExtendedAttributes{};
    return std::nullopt;
  }
  ExtendedAttributes attributes;
  // The list is names, each ended by a NUL.
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    at += std::strlen(name) + 1;
    const std::optional<std::string> value =
        ReadSized([fd, name](char* bytes, std::size_t size) {
          return ::fgetxattr(fd, name, bytes, size);
        });
    if (!value) return std::nullopt;
    attributes.emplace_back(name, *value);
  }
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

}  // namespace platform

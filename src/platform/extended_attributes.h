// The extended attributes of an open file, its ACL among them (an ACL is
// kept as the attribute system.posix_acl_access).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Name and value pairs, in name order, so that two files' lists compare.
using ExtendedAttributes = std::vector<std::pair<std::string, std::string>>;

// Every attribute of the file open at fd that this process may see; none on
// a file system that keeps none. nullopt where one cannot be read.
std::optional<ExtendedAttributes> ReadExtendedAttributes(int fd);

}  // namespace platform

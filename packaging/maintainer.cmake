# The package's maintainer, "Name <address>", decided here alone when
# cpack makes the package, for its control file and its changelog:
#   1. MAINTAINER from the environment (`make deb MAINTAINER="..."`);
#   2. Debian's own variables, as dch reads them: DEBFULLNAME (or NAME) and
#      DEBEMAIL (or EMAIL), where DEBEMAIL may be "Name <address>" itself;
#   3. the git identity of the source tree, user.name and user.email.
# The first one found is taken, and refused unless it is a name and an
# address that mail can reach: an address in a domain kept for examples and
# tests (example, invalid, test, localhost, local) is a placeholder, and no
# package goes out with one.
set(maintainer "$ENV{MAINTAINER}")
set(maintainer_from "MAINTAINER")
if(maintainer STREQUAL "")
  set(name "$ENV{DEBFULLNAME}")
  if(name STREQUAL "")
    set(name "$ENV{NAME}")
  endif()
  set(address "$ENV{DEBEMAIL}")
  if(address STREQUAL "")
    set(address "$ENV{EMAIL}")
  endif()
  if(address MATCHES "^(.*[^ ]) *<(.*)>$")
    if(name STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
    endif()
    set(address "${CMAKE_MATCH_2}")
  endif()
  if(NOT address STREQUAL "")
    set(maintainer "${name} <${address}>")
    set(maintainer_from "DEBFULLNAME and DEBEMAIL")
  endif()
endif()
if(maintainer STREQUAL "")
  foreach(key name email)
    execute_process(
      COMMAND git -C "${CPACK_CBCFG_SOURCE_DIR}" config "user.${key}"
      OUTPUT_VARIABLE git_${key} OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET RESULT_VARIABLE ignored)
  endforeach()
  if(NOT git_email STREQUAL "")
    set(maintainer "${git_name} <${git_email}>")
    set(maintainer_from "git's user.name and user.email")
  endif()
endif()

set(how "give the package one as make deb MAINTAINER=\"Name <address>\"")
if(maintainer STREQUAL "")
  message(FATAL_ERROR "no maintainer known for the package (MAINTAINER, "
    "DEBFULLNAME and DEBEMAIL, and git's user.email are all unset): ${how}")
endif()
if(NOT maintainer MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@([^<>@ ]+\\.[^<>@ .]+)>$")
  message(FATAL_ERROR "the maintainer \"${maintainer}\" (from "
    "${maintainer_from}) is not a name and an address: ${how}")
endif()
string(TOLOWER "${CMAKE_MATCH_1}" domain)
if(domain MATCHES "\\.(example|invalid|test|localhost|local|localdomain)$"
   OR domain MATCHES "(^|\\.)example\\.(com|net|org)$")
  message(FATAL_ERROR "the maintainer \"${maintainer}\" (from "
    "${maintainer_from}) has a placeholder address: ${domain} is kept for "
    "examples and tests, and no mail reaches it: ${how}")
endif()
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")

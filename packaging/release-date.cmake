# The release's moment: noon UTC of the newest NEWS entry's day, when its
# changelog entry is signed. It dates the manual and every file of the
# package, so that the same sources make the same bytes wherever and
# whenever they are built. A SOURCE_DATE_EPOCH from outside (a
# distribution's own build) stands in its place.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/NEWS)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CBCFG_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/NEWS news_heading LIMIT_COUNT 1
       REGEX "^callback-config ")
  if(NOT news_heading MATCHES "^callback-config [0-9.]+ \\(([0-9-]+)\\)$")
    message(FATAL_ERROR "NEWS: the first entry's heading is not "
                        "\"callback-config VERSION (YYYY-MM-DD)\"")
  endif()
  execute_process(
    COMMAND date -u -d "${CMAKE_MATCH_1}T12:00:00Z" +%s
    OUTPUT_VARIABLE CBCFG_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  # string(TIMESTAMP) below reads it from there.
  set(ENV{SOURCE_DATE_EPOCH} "${CBCFG_SOURCE_DATE_EPOCH}")
endif()
if(NOT CBCFG_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: "
                      "${CBCFG_SOURCE_DATE_EPOCH}")
endif()
# "December 2026", as the manual's title line shows it.
string(TIMESTAMP CBCFG_RELEASE_MONTH "%B %Y" UTC)

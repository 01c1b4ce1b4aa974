# Run by cpack once the files are installed into the package's tree: adds
# the two files only a Debian package holds, the changelog made from NEWS
# and lintian's overrides, and dates the package at the release's moment
# (release-date.cmake): cpack gives every file and archive member that time,
# so no build's own time gets in.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CBCFG_SOURCE_DATE_EPOCH}")
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_CBCFG_DOCDIR}")
execute_process(
  COMMAND sh "${CPACK_CBCFG_SOURCE_DIR}/packaging/news-to-changelog"
          "${CPACK_CBCFG_SOURCE_DIR}/NEWS" "${CPACK_PACKAGE_VERSION}"
  OUTPUT_FILE "${doc}/changelog"
  COMMAND_ERROR_IS_FATAL ANY)
# Without a name or a time in the header, so the same NEWS makes the same
# bytes.
execute_process(COMMAND gzip -9 -n -f "${doc}/changelog"
                COMMAND_ERROR_IS_FATAL ANY)
set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_CBCFG_SOURCE_DIR}/packaging/lintian-overrides"
     "${overrides}/${CPACK_PACKAGE_NAME}")
# Made here, so with the umask's modes: given the package's own.
file(CHMOD "${doc}/changelog.gz" "${overrides}/${CPACK_PACKAGE_NAME}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD "${root}/share/lintian" "${overrides}"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Read by cpack for each generator. A Debian package lives under /usr; built
# for another prefix its programs would look for their files where the
# package does not put them.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "The Debian package needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
    "(this one is for ${CPACK_PACKAGING_INSTALL_PREFIX}).")
endif()

# Sets the second GUID of a CHM file's ITSF header to the standard value.
# Run as: cmake -DCHM=<file.chm> -P patch_chm.cmake
#
# chmcmd writes the first GUID {7C01FD10-...} twice, at offsets 24 and 40;
# the header's second GUID is {7C01FD11-...}. libmspack compares both and
# refuses the file otherwise (MSPACK_ERR_SIGNATURE). Other readers do not
# look at it, so the standard value is safe for them too.
if(NOT DEFINED CHM)
  message(FATAL_ERROR "patch_chm.cmake needs -DCHM=...")
endif()

set(wrong "10fd017caa7bd0119e0c00a0c922e6ec")
set(right "11fd017caa7bd0119e0c00a0c922e6ec")

file(READ "${CHM}" guid OFFSET 40 LIMIT 16 HEX)
if(guid STREQUAL right)
  return()
endif()
if(NOT guid STREQUAL wrong)
  message(FATAL_ERROR "${CHM}: unexpected bytes at offset 40: ${guid}")
endif()

# CMake cannot write a single binary byte into an existing file in place.
execute_process(
  COMMAND printf "\\021"
  COMMAND dd "of=${CHM}" bs=1 seek=40 conv=notrunc status=none
  RESULT_VARIABLE failed)
file(READ "${CHM}" guid OFFSET 40 LIMIT 16 HEX)
if(failed OR NOT guid STREQUAL right)
  message(FATAL_ERROR "${CHM}: could not patch offset 40 (now ${guid})")
endif()

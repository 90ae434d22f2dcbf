# Writes IN's bytes as the C++ array NAME (plus NAME_length) into OUT.
# Run as: cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<symbol> -P embed.cmake
#
# The bytes go into one string literal of \x escapes: the literal brings the
# trailing zero byte the picture loaders' callers count on, sizeof() gives the
# length including it, and char's signedness never causes a narrowing error.
foreach(var IN ITEMS IN OUT NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" body "${hex}")
# Sixteen bytes per line; CMake's regex has no {n} repeat count.
string(REPEAT "\\\\x.." 16 row)
string(REGEX REPLACE "(${row})" "\\1\"\n    \"" body "${body}")

file(WRITE "${OUT}.tmp"
  "// Generated from ${IN} by embed.cmake; do not edit.\n"
  "#include \"embedded_pictures.h\"\n\n"
  "extern const char ${NAME}[] =\n    \"${body}\";\n"
  "extern const unsigned int ${NAME}_length = sizeof(${NAME});\n")
# Only touch OUT when its text changes, so an unchanged picture does not
# recompile anything.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

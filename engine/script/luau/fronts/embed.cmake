# Writes the fronts (every *.lua beside this file) into one C++ source, OUTPUT, as string
# constants, so that the programs carry them and read no file at run time. A front's header (the
# comment lines it opens with) is left out: line numbers in a front count from its code, and what
# follows the header, blank lines included, is embedded as it stands.
# Run as: cmake -DFRONTS_DIR=<dir> -DOUTPUT=<file.cpp> -P embed.cmake
file(GLOB fronts RELATIVE ${FRONTS_DIR} ${FRONTS_DIR}/*.lua)
list(SORT fronts)
set(body "")
foreach(file IN LISTS fronts)
  string(REGEX REPLACE "\\.lua$" "" name "${file}")
  file(READ ${FRONTS_DIR}/${file} text)
  string(REGEX REPLACE "^(--[^\n]*\n)+" "" text "${text}")
  string(FIND "${text}" ")front\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains )front\" and cannot be embedded as a raw string")
  endif()
  string(APPEND body "    {\"${name}\", R\"front(${text})front\"},\n")
endforeach()
set(content "// Made by engine/script/luau/fronts/embed.cmake from the fronts beside it: edit those.
#include \"engine/script/luau/fronts.h\"

namespace orvane::luau::detail {

const EmbeddedFront kEmbeddedFronts[] = {
${body}};
const size_t kEmbeddedFrontCount = sizeof kEmbeddedFronts / sizeof kEmbeddedFronts[0];

}  // namespace orvane::luau::detail
")
# Written only when it changes, so that an unchanged front rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUTPUT} "${content}")
endif()

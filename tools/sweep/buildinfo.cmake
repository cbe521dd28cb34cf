# Writes the version and build commit that maxnpv-sweep records in every cell's provenance.
# Run at every build; the header changes (and the tool is rebuilt) only when they do.
execute_process(COMMAND git describe --always --dirty --tags
                WORKING_DIRECTORY ${SOURCE}
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
set(text "// Made by tools/sweep/buildinfo.cmake at build time.\n#pragma once\n#define SWEEP_VERSION \"${VERSION}\"\n#define SWEEP_COMMIT \"${commit}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()

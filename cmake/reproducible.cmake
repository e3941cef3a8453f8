# A release anybody can rebuild and compare: the same commit gives the same program, byte for
# byte, in whatever folder it is built (scripts/build-windows.sh turns this on for the shipped
# program and passes the commit it is built from).
#
#   KORVANT_REPRODUCIBLE        no folder of this machine in the program, archives without dates or
#                               owners, the linker's time stamp from the commit
#   KORVANT_SOURCE_COMMIT       the commit built, named in the program's version information
#   KORVANT_SOURCE_DATE_EPOCH   the commit's date (seconds since 1970), the PE header's time stamp
option(KORVANT_REPRODUCIBLE "Build the same program, byte for byte, from the same commit" OFF)
set(KORVANT_SOURCE_COMMIT "" CACHE STRING "The commit the program is built from")
set(KORVANT_SOURCE_DATE_EPOCH "" CACHE STRING "The date of that commit, in seconds since 1970")

if(NOT KORVANT_REPRODUCIBLE)
  return()
endif()
if(NOT KORVANT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "A reproducible build needs the commit's date: set KORVANT_SOURCE_DATE_EPOCH "
                      "to its seconds since 1970")
endif()

# Source and build folders are named relative to themselves: paths in assertions and __FILE__
# read the same in every clone. The build folder, inside the source folder or not, is mapped after
# it, so its own mapping wins.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
# Archive members with zero dates, owners and modes, whatever the toolchain's default.
foreach(language C CXX)
  set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  # The linker writes SOURCE_DATE_EPOCH into the PE header, instead of the time of the link; given
  # to every link, so a rebuild by hand without it in the environment writes the same.
  set(CMAKE_${language}_LINKER_LAUNCHER
      ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KORVANT_SOURCE_DATE_EPOCH})
endforeach()

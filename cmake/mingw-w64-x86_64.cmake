# Cross-builds the Windows program (64-bit) with Debian's MinGW-w64, posix thread model.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKORVANT_DEPS_PREFIX=<deps> ...
#
# KORVANT_DEPS_PREFIX is the folder the static libraries (OpenSSL, libssh2, libcurl, libzip)
# were installed into by scripts/build-deps.sh mingw; it may also come from the environment.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvant_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvant_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvant_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${korvant_mingw_triplet}-windres)
set(CMAKE_AR ${korvant_mingw_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${korvant_mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KORVANT_DEPS_PREFIX AND DEFINED ENV{KORVANT_DEPS_PREFIX})
  set(KORVANT_DEPS_PREFIX $ENV{KORVANT_DEPS_PREFIX})
endif()
set(KORVANT_DEPS_PREFIX "${KORVANT_DEPS_PREFIX}" CACHE PATH
    "Prefix holding the cross-built static dependencies")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANT_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${korvant_mingw_triplet})
if(KORVANT_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KORVANT_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into every program, so nothing but Windows' own DLLs
# is needed at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, in the prefix the test run made (see cmake/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh CACHE FILEPATH
    "Runs a cross-built program on this host")

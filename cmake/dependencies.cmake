# The static libraries the program links, from the prefix scripts/build-deps.sh built for this host
# (KORVANT_DEPS_PREFIX): OpenSSL's libcrypto, libssh2, libcurl and libzip from Debian's sources with
# this project's patches, the same recipe for the Windows program and the Linux build of the tests,
# the demo and the benchmarks. They take the names pkg-config's targets have, so every folder's
# CMake reads the same on both hosts.
if(NOT KORVANT_DEPS_PREFIX AND DEFINED ENV{KORVANT_DEPS_PREFIX})
  set(KORVANT_DEPS_PREFIX $ENV{KORVANT_DEPS_PREFIX})
endif()
set(KORVANT_DEPS_PREFIX "${KORVANT_DEPS_PREFIX}" CACHE PATH
    "Prefix of the libraries scripts/build-deps.sh built for this host")
set(korvant_deps ${KORVANT_DEPS_PREFIX})

if(NOT WIN32 AND NOT korvant_deps)
  # A plain configure on Linux still builds, with Debian's own shared libraries; the scripts always
  # give the prefix, so the tests and benchmarks run the library code that ships.
  message(WARNING "KORVANT_DEPS_PREFIX is not set: linking Debian's libcurl and libzip, not the "
                  "libraries the program ships with (scripts/build-deps.sh linux builds those)")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  # The transfer client's file digests come from the same libcrypto as the SSH session's.
  pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
  target_link_libraries(PkgConfig::CURL INTERFACE PkgConfig::LIBCRYPTO)
  return()
endif()
if(NOT korvant_deps OR NOT EXISTS ${korvant_deps}/lib/libcurl.a)
  message(FATAL_ERROR "No dependencies in '${korvant_deps}': set KORVANT_DEPS_PREFIX "
                      "(scripts/build-deps.sh builds them)")
endif()

if(WIN32)
  set(korvant_zlib /usr/x86_64-w64-mingw32/lib/libz.a)
  # Windows' DLLs that are not known DLLs come as late imports (korvant_late_<dll>).
  include(${CMAKE_CURRENT_LIST_DIR}/windows-delay-imports.cmake)
  set(korvant_curl_system_libraries ws2_32 ${korvant_late_crypt32} ${korvant_late_bcrypt} advapi32
      user32 ${korvant_late_iphlpapi})
  set(korvant_zip_system_libraries ${korvant_late_bcrypt} advapi32)
else()
  set(korvant_zlib /usr/lib/x86_64-linux-gnu/libz.a)
  find_package(Threads REQUIRED)
  set(korvant_curl_system_libraries Threads::Threads ${CMAKE_DL_LIBS})
  set(korvant_zip_system_libraries)
endif()

add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${korvant_deps}/include)
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
target_link_libraries(PkgConfig::CURL INTERFACE
  ${korvant_deps}/lib/libcurl.a ${korvant_deps}/lib/libssh2.a ${korvant_deps}/lib/libcrypto.a
  ${korvant_zlib} ${korvant_curl_system_libraries})

add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBZIP INTERFACE ${korvant_deps}/include)
# Without it zip.h declares every function as imported from a DLL.
target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
target_link_libraries(PkgConfig::LIBZIP INTERFACE
  ${korvant_deps}/lib/libzip.a ${korvant_zlib} ${korvant_zip_system_libraries})

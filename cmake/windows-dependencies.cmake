# The static libraries the Windows program links, from the prefix scripts/build-windows.sh built
# (KORVANT_MINGW_PREFIX). They take the names pkg-config's targets have on Linux, so every folder's
# CMake reads the same on both hosts.
set(korvant_deps ${KORVANT_MINGW_PREFIX})
if(NOT korvant_deps OR NOT EXISTS ${korvant_deps}/lib/libcurl.a)
  message(FATAL_ERROR "No cross-built dependencies in '${korvant_deps}': set KORVANT_MINGW_PREFIX "
                      "(scripts/build-windows.sh builds them)")
endif()
set(korvant_mingw_zlib /usr/x86_64-w64-mingw32/lib/libz.a)
# Windows' DLLs that are not known DLLs come as late imports (korvant_late_<dll>).
include(${CMAKE_CURRENT_LIST_DIR}/windows-delay-imports.cmake)

add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${korvant_deps}/include)
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
target_link_libraries(PkgConfig::CURL INTERFACE
  ${korvant_deps}/lib/libcurl.a ${korvant_deps}/lib/libssh2.a ${korvant_deps}/lib/libcrypto.a
  ${korvant_mingw_zlib}
  ws2_32 ${korvant_late_crypt32} ${korvant_late_bcrypt} advapi32 user32 ${korvant_late_iphlpapi})

add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBZIP INTERFACE ${korvant_deps}/include)
# Without it zip.h declares every function as imported from a DLL.
target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
target_link_libraries(PkgConfig::LIBZIP INTERFACE
  ${korvant_deps}/lib/libzip.a ${korvant_mingw_zlib} ${korvant_late_bcrypt} advapi32)

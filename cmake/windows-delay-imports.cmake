# The DLLs of Windows the program uses that are not among Windows' known DLLs (comctl32, uxtheme,
# crypt32, bcrypt, iphlpapi): the loader would look for them in the program's own folder first, a
# Downloads folder others can write. They are imported late instead: MinGW-w64's delay-import
# libraries load each at its first call, after the program has limited the DLL search to the
# system folder (platform/library_search.h).
#
# korvant_delay_import(<variable> <dll>) sets <variable> to the delay-import library of <dll>,
# made here from the toolchain's own import library: every function that one names.
set(korvant_mingw_triplet x86_64-w64-mingw32)
find_program(KORVANT_MINGW_NM ${korvant_mingw_triplet}-nm REQUIRED)
find_program(KORVANT_MINGW_DLLTOOL ${korvant_mingw_triplet}-dlltool REQUIRED)
set(korvant_delay_folder ${CMAKE_BINARY_DIR}/delay-imports)
file(MAKE_DIRECTORY ${korvant_delay_folder})

function(korvant_delay_import variable dll)
  set(library ${korvant_delay_folder}/lib${dll}-delay.a)
  if(NOT EXISTS ${library})
    set(import_library /usr/${korvant_mingw_triplet}/lib/lib${dll}.a)
    execute_process(COMMAND ${KORVANT_MINGW_NM} --defined-only ${import_library}
      OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Cannot read the import library ${import_library}")
    endif()
    # A function has its code symbol ("T name") and its import slot ("I __imp_name").
    string(REGEX MATCHALL "[^\n]* T [^\n]+" code_lines "${symbols}")
    set(exports "")
    foreach(line IN LISTS code_lines)
      string(REGEX REPLACE ".* T " "" name "${line}")
      if(symbols MATCHES " I __imp_${name}\n")
        string(APPEND exports "  ${name}\n")
      endif()
    endforeach()
    set(definitions ${korvant_delay_folder}/${dll}.def)
    file(WRITE ${definitions} "LIBRARY ${dll}.dll\nEXPORTS\n${exports}")
    # Run in its folder with a relative name: dlltool names the library's members and symbols after
    # the output path, which would put this build's folder into them.
    execute_process(COMMAND ${KORVANT_MINGW_DLLTOOL} --input-def ${dll}.def
      --dllname ${dll}.dll --output-delaylib lib${dll}-delay.a
      WORKING_DIRECTORY ${korvant_delay_folder} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Cannot make the delay-import library of ${dll}.dll")
    endif()
  endif()
  # The helper that loads the DLL at the first call.
  set(${variable} ${library} delayimp PARENT_SCOPE)
endfunction()

foreach(dll comctl32 uxtheme crypt32 bcrypt iphlpapi)
  korvant_delay_import(korvant_late_${dll} ${dll})
endforeach()

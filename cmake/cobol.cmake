# COBOL programs for 32-bit Windows, built with the toolchain that
# scripts/cobol-toolchain makes in COBOL_PREFIX: cobc.exe translates each
# source into C under Wine (scripts/cobc-win), the cross compiler compiles
# the C and links it with the COBOL runtime (libcob, GMP) and KDL.
#
# Included from the top-level CMakeLists.txt only when the toolchain is there.

set(COBC_WIN ${CMAKE_SOURCE_DIR}/scripts/cobc-win)

# cobol_program(NAME SOURCE... [COPY dirs...] [DEPENDS files...] [LIBS libs...])
#
# Builds the program NAME.exe from COBOL sources: the first is the main
# program, the others are modules it calls. Every CALL of a literal name is
# static (cobc -fstatic-call): it is bound by the linker, through KDL's
# import library for the runtime's entry "kdld", and by the Windows loader
# at start, not looked up by the COBOL runtime as a DLL of that name.
# COPY names the folders where COPY members are found; DEPENDS names files
# the translation waits for besides the members found there when the build
# is configured (members that other build steps write); LIBS are linked in
# as well.
function(cobol_program name)
  cmake_parse_arguments(CP "" "" "COPY;DEPENDS;LIBS" ${ARGN})
  set(sources ${CP_UNPARSED_ARGUMENTS})
  if(NOT sources)
    message(FATAL_ERROR "cobol_program(${name}): no COBOL source")
  endif()

  set(copy_options)
  set(copy_members)
  foreach(dir IN LISTS CP_COPY)
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND copy_options -I${dir})
    file(GLOB members CONFIGURE_DEPENDS ${dir}/*)
    list(APPEND copy_members ${members})
  endforeach()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.cobol)
  set(c_files)
  set(main_option -x)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(base ${source} NAME_WE)
    set(c_file ${out_dir}/${base}.c)
    add_custom_command(
      OUTPUT ${c_file}
      BYPRODUCTS ${c_file}.h ${c_file}.l.h
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} COBOL_PREFIX=${COBOL_PREFIX}
              ${COBC_WIN} -C ${main_option} -fstatic-call ${copy_options} -o ${c_file} ${source}
      DEPENDS ${source} ${copy_members} ${CP_DEPENDS} ${COBC_WIN} ${CMAKE_SOURCE_DIR}/scripts/lib.sh
      COMMENT "Translating COBOL ${base}"
      VERBATIM)
    list(APPEND c_files ${c_file})
    set(main_option)
  endforeach()

  add_executable(${name} ${c_files})
  set_source_files_properties(${c_files} PROPERTIES LANGUAGE C)
  target_compile_definitions(${name} PRIVATE COB_EXPIMP=extern)
  target_include_directories(${name} PRIVATE ${COBOL_PREFIX}/include)
  # The C is cobc's, not ours to warn about; cobc has it compiled with
  # signed plain chars.
  target_compile_options(${name} PRIVATE -w -fsigned-char)
  target_link_libraries(${name} PRIVATE ${CP_LIBS} KDL ${COBOL_PREFIX}/lib/libcob.a ${COBOL_PREFIX}/lib/libgmp.a)
endfunction()

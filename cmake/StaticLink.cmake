# The link of a program that a distribution carries (see SelfContained.cmake):
#
#   cmake -DCORV_READELF=readelf -DCORV_SANITIZED=ON|OFF -P StaticLink.cmake -- LINK COMMAND...
#
# runs LINK COMMAND with each shared library on it replaced by the static
# archive beside it (DIR/libfoo.so or DIR/libfoo.so.1.2 by DIR/libfoo.a,
# -lfoo by -l:libfoo.a); glibc's own libraries stay as they are. Then it
# reads what the program needs (its DT_NEEDED entries): anything beyond
# glibc's libc.so.6, libm.so.6 and loader (and, in a sanitizer build, the
# runtimes the compiler adds to each of its programs) fails the link, naming
# the library, and the program is removed so that the next build tries again.

cmake_minimum_required(VERSION 3.25)

# glibc's libraries: libm is allowed as a shared library, and the others
# are parts of libc (empty stubs since glibc 2.34).
set(glibc_names c m pthread dl rt util resolv anl)

set(command)
set(output)
set(take_output OFF)
set(started OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(NOT started)
    if(arg STREQUAL "--")
      set(started ON)
    endif()
    continue()
  endif()
  if(take_output)
    set(output "${arg}")
    set(take_output OFF)
  elseif(arg STREQUAL "-o")
    set(take_output ON)
  elseif(arg MATCHES "^(.*/)?lib([^/]+)\\.so(\\.[0-9.]+)?$")
    set(dir "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(NOT name IN_LIST glibc_names)
      set(archive "${dir}lib${name}.a")
      if(NOT EXISTS "${archive}")
        message(FATAL_ERROR "${arg} has no static archive ${archive} beside it: a program of a distribution "
                            "links every library statically (install the library's -dev package)")
      endif()
      set(arg "${archive}")
    endif()
  elseif(arg MATCHES "^-l([^:].*)$")
    if(NOT CMAKE_MATCH_1 IN_LIST glibc_names)
      set(arg "-l:lib${CMAKE_MATCH_1}.a")
    endif()
  endif()
  list(APPEND command "${arg}")
endforeach()
if(NOT command OR output STREQUAL "")
  message(FATAL_ERROR "StaticLink.cmake: no link command with -o after --")
endif()

execute_process(COMMAND ${command} -o "${output}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the link of ${output} failed")
endif()

execute_process(COMMAND "${CORV_READELF}" -d "${output}" RESULT_VARIABLE result OUTPUT_VARIABLE dynamic)
if(NOT result EQUAL 0)
  file(REMOVE "${output}")
  message(FATAL_ERROR "${CORV_READELF} cannot read ${output}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
set(refused)
foreach(entry ${entries})
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  if(library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux.*\\.so\\.[0-9]+|ld64\\.so\\.[0-9]+)$")
    continue()
  endif()
  if(CORV_SANITIZED AND library MATCHES "^(libasan|libubsan|libstdc\\+\\+|libgcc_s)\\.so\\.[0-9]+$")
    continue()
  endif()
  list(APPEND refused "${library}")
endforeach()
if(refused)
  file(REMOVE "${output}")
  list(JOIN refused ", " refused)
  message(FATAL_ERROR "${output} needs the shared library ${refused}; a program of a distribution may need only "
                      "glibc's libc.so.6, libm.so.6 and loader")
endif()

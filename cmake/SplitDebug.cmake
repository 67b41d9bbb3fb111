# After a program's link (see SelfContained.cmake):
#
#   cmake -DCORV_FILE=PROGRAM -DCORV_NAME=TARGET -DCORV_DEBUG_DIR=DIR -DCORV_OBJCOPY=objcopy
#         -DCORV_READELF=readelf -P SplitDebug.cmake
#
# keeps PROGRAM's debugging information in DIR/.build-id/NN/REST.debug (NN
# the first two hex digits of its build id, REST the others: where gdb looks
# when its debug-file-directory is DIR) and strips PROGRAM. The stripped
# program is written beside it and renamed over it, so an interrupted build
# never leaves half a program. DIR/.targets/TARGET names the debug file of
# TARGET's last build, which goes when a new build replaces it: the
# directory holds the debugging information of the programs there are, not
# of every build there was.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CORV_READELF}" -n "${CORV_FILE}" RESULT_VARIABLE result OUTPUT_VARIABLE notes)
if(NOT result EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${CORV_FILE} has no build id (link it with -Wl,--build-id)")
endif()
set(debug "${CORV_DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
get_filename_component(dir "${debug}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")

execute_process(COMMAND "${CORV_OBJCOPY}" --only-keep-debug "${CORV_FILE}" "${debug}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot keep the debugging information of ${CORV_FILE}")
endif()
file(RENAME "${debug}.tmp" "${debug}")
execute_process(COMMAND "${CORV_OBJCOPY}" --strip-all "${CORV_FILE}" "${CORV_FILE}.stripped" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CORV_FILE}.stripped")
  message(FATAL_ERROR "cannot strip ${CORV_FILE}")
endif()
file(RENAME "${CORV_FILE}.stripped" "${CORV_FILE}")

set(record "${CORV_DEBUG_DIR}/.targets/${CORV_NAME}")
if(EXISTS "${record}")
  file(READ "${record}" last)
  set(ids "${CORV_DEBUG_DIR}/.build-id/")
  string(LENGTH "${ids}" length)
  string(SUBSTRING "${last}" 0 ${length} head)
  if(NOT last STREQUAL "${debug}" AND head STREQUAL "${ids}" AND last MATCHES "/[0-9a-f]+/[0-9a-f]+\\.debug$")
    file(REMOVE "${last}")
  endif()
endif()
file(WRITE "${record}" "${debug}")

# The programs a distribution carries to another machine (install, travox,
# doscmd and the archive program) need no shared library beyond glibc's
# libc, libm and loader, and they are stripped, their debugging information
# kept apart by build id.
#
#   corv_self_contained(TARGET)  links TARGET so: the C++ runtime statically,
#                                every other library from its static archive
#   corv_split_debug(TARGET)     strips TARGET after the link and keeps its
#                                debugging information in
#                                build/debug/.build-id/NN/REST.debug
#   corv_shared_build(TARGET)    a second build of TARGET, TARGET_shared in
#                                build/shared/, with the shared C++ runtime,
#                                for the Debian package's bin/
#
# A sanitizer build links its runtimes as shared libraries and keeps its
# debugging information: there corv_self_contained links only the static
# archives, corv_split_debug and corv_shared_build do nothing.

if(CORV_ASAN OR CORV_FUZZ)
  set(CORV_SANITIZED ON)
  # corv-mkdist of such a build takes its programs with those runtimes.
  add_compile_definitions(CORV_SANITIZER_RUNTIMES=1)
else()
  set(CORV_SANITIZED OFF)
endif()
set(CORV_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)

# Each function and object in a section of its own, so that the link of a
# self-contained program keeps only what it reaches, of our code and of the
# static C++ runtime (whose archive is built so too): a third less.
if(NOT CORV_SANITIZED)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# The link runs through cmake/StaticLink.cmake, which swaps each shared
# library on the final command line for its static archive. It sees every
# library the program gets, however it came (a folder's library, an
# imported target, pkg-config, -lfoo), so a library added to a folder's link
# line is linked statically into these programs too, and afterwards it
# checks what the program needs: a program that still needs another shared
# library fails the build, naming it.
function(corv_self_contained target)
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
    ${CMAKE_COMMAND} -DCORV_READELF=${CMAKE_READELF} -DCORV_SANITIZED=${CORV_SANITIZED}
    -P ${PROJECT_SOURCE_DIR}/cmake/StaticLink.cmake --)
  if(NOT CORV_SANITIZED)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  corv_split_debug(${target})
endfunction()

function(corv_split_debug target)
  if(CORV_SANITIZED)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--build-id)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DCORV_FILE=$<TARGET_FILE:${target}> -DCORV_NAME=${target} -DCORV_DEBUG_DIR=${CORV_DEBUG_DIR}
            -DCORV_OBJCOPY=${CMAKE_OBJCOPY} -DCORV_READELF=${CMAKE_READELF}
            -P ${PROJECT_SOURCE_DIR}/cmake/SplitDebug.cmake
    VERBATIM)
endfunction()

function(corv_shared_build target)
  if(CORV_SANITIZED)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  add_executable(${target}_shared ${sources})
  target_link_libraries(${target}_shared PRIVATE ${libraries})
  target_link_options(${target}_shared PRIVATE -Wl,--gc-sections)
  set_target_properties(${target}_shared PROPERTIES OUTPUT_NAME ${name}
                                                    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/shared)
  corv_split_debug(${target}_shared)
endfunction()

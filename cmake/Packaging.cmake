# What `cmake --install` lays out, and the Debian package made from it.
#
#   bin/                   travox, doscmd (linked with the shared C++
#                          runtime, as Debian wants), corv-mkdist
#   libexec/corvaline/     what corv-mkdist puts in a distribution, each
#                          needing no shared library beyond glibc's: install
#                          (the installer), corv-sfx (the archive program),
#                          travox and doscmd. Nothing named install may land
#                          on a PATH, where it would hide the system's
#                          install(1)
#   share/man/man1/        a page for every program
#   share/doc/corvaline/   README.md
#
# The programs are stripped; their debugging information stays in the
# build tree, build/debug/.build-id/, and is not packaged.
include(GNUInstallDirs)

set(corv_libexec ${CMAKE_INSTALL_LIBEXECDIR}/corvaline)
foreach(prog travox doscmd)
  if(TARGET ${prog}_shared)
    install(TARGETS ${prog}_shared RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  elseif(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${corv_libexec})
  endif()
endforeach()
if(TARGET corv-mkdist)
  install(TARGETS corv-mkdist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET corv-sfx)
  install(TARGETS corv-sfx RUNTIME DESTINATION ${corv_libexec})
endif()
# The installer is linked under another name (see installer/CMakeLists.txt).
if(TARGET corv_install_exe)
  install(PROGRAMS $<TARGET_FILE:corv_install_exe> DESTINATION ${corv_libexec} RENAME install)
endif()

set(corv_pages travox doscmd corv-mkdist corv-install)
foreach(page ${corv_pages})
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/${page}.1)
    install(FILES docs/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvaline)

# make package: corvaline-tools_VERSION_ARCH.deb. Its dependencies come
# from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvaline-tools)
set(CPACK_PACKAGE_VENDOR "Corvaline")
set(CPACK_PACKAGE_CONTACT "Corvaline developers <developers@corvaline.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file mover and text-mode installer of the Corvaline disk")
set(CPACK_PACKAGE_DESCRIPTION
    "travox moves every file that matches one mask into one directory, asking about\n"
    "every name clash; install is the full-screen installer of a Corvaline\n"
    "distribution directory. Both run DOS programs' rules on a Linux host through\n"
    "DOS drives mapped onto host directories (DOS_DRIVES).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvaline.invalid/")
# Debian's policy on top of the install tree: compressed man pages, the
# copyright file and the changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_tree.cmake)
set(CPACK_CORV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_CORV_STRIP ${CMAKE_STRIP})
include(CPack)

# Runs inside CPack on the staged install tree, before the .deb is made:
# Debian wants man pages and the changelog compressed with gzip -9n, and a
# copyright file in the package's own doc directory (a native package's
# changelog is changelog.gz).
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr")
  # Older CPack stages the tree one level down, per component.
  file(GLOB root LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
endif()
# CPack strips the programs it installs as targets; the installer is
# installed as a file under its own name (see installer/CMakeLists.txt).
execute_process(COMMAND "${CPACK_CORV_STRIP}" --strip-unneeded "${root}/usr/libexec/corvaline/install"
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB pages "${root}/usr/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(doc "${root}/usr/share/doc/corvaline-tools")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_CORV_PACKAGING_DIR}/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_CORV_PACKAGING_DIR}/changelog" DESTINATION "${doc}")
execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)

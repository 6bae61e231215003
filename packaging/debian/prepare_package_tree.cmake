# Run by CPack on the staged tree of the Debian package before it is packed: compresses the
# manual page and the changelog as Debian keeps them, and adds the files that only the package
# holds (the copyright notice, lintian's overrides). Other generators' trees are left alone.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(tree "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${tree}/share/doc/korvel")

# gzip -9n: best compression, and no file name or time stamp in the header, so the same page
# gives the same bytes.
function(korvel_gzip path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
endfunction()

korvel_gzip("${tree}/share/man/man1/korvel.1")

# The binary is already stripped of its symbols; its .comment and .note sections (the compiler's
# name) go too, as Debian's own packages drop them.
execute_process(COMMAND "${CPACK_KORVEL_STRIP}" --remove-section=.comment --remove-section=.note
  "${tree}/bin/korvel" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CPACK_KORVEL_STRIP} ${tree}/bin/korvel failed")
endif()

# A file that only the package holds, world-readable whatever the umask of the checkout.
function(korvel_add_file from to)
  get_filename_component(dir "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${from}" "${to}")
  file(CHMOD "${to}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

korvel_add_file("${CPACK_KORVEL_DEBIAN_BINARY_DIR}/changelog" "${docdir}/changelog")
korvel_gzip("${docdir}/changelog")
korvel_add_file("${CPACK_KORVEL_DEBIAN_SOURCE_DIR}/copyright" "${docdir}/copyright")
korvel_add_file("${CPACK_KORVEL_DEBIAN_SOURCE_DIR}/lintian-overrides"
  "${tree}/share/lintian/overrides/korvel")

# Install rules: what `cmake --install <build> --prefix <dir>` puts where.
#
#   Linux and other Unix hosts               Windows (the zip's layout)
#   bin/korvel                               korvel.exe
#   share/man/man1/korvel.1                  korvel.html          (the manual page as HTML)
#   (none)                                   EVENT.BAT            (an example event batch file)
#   share/doc/korvel/README.md               README.md
#   share/doc/korvel/docs/bulletin-ans.png   docs/bulletin-ans.png
#   share/doc/korvel/docs/bulletin-html.png  docs/bulletin-html.png
#   share/doc/korvel/docs/*.md               docs/*.md            (the notes the README links to)
#   share/doc/korvel/examples/make_board.py  sample/make_board.py
#   share/doc/korvel/LICENSE                 LICENSE
# The zip's texts (all but the program and the pictures) have the CR LF line ends of Windows
# text files; the Linux ones are the sources as they are.
include(GNUInstallDirs)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(KORVEL_INSTALL_BINDIR .)
  set(KORVEL_INSTALL_DOCDIR .)
  set(KORVEL_INSTALL_EXAMPLEDIR sample)
else()
  set(KORVEL_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KORVEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvel)
  set(KORVEL_INSTALL_EXAMPLEDIR ${KORVEL_INSTALL_DOCDIR}/examples)
  set(KORVEL_INSTALL_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Directories made by the install are world-readable whatever the umask of the one installing.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS korvel RUNTIME DESTINATION ${KORVEL_INSTALL_BINDIR})

# korvel_text(VAR FILE...): VAR is the files to install for the texts FILE... (paths in the
# source tree). On Windows they are copies in the build tree whose lines end with CR LF, as a
# Windows text file's lines do (written at build time by packaging/windows/crlf_text.cmake);
# elsewhere the sources as they are.
set(KORVEL_CRLF_TEXTS)
function(korvel_text var)
  set(files)
  set(copies)
  foreach(source ${ARGN})
    if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
      set(copy ${CMAKE_BINARY_DIR}/crlf/${relative})
      add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DTARGET=${copy}
                -P ${CMAKE_SOURCE_DIR}/packaging/windows/crlf_text.cmake
        DEPENDS ${source} ${CMAKE_SOURCE_DIR}/packaging/windows/crlf_text.cmake
        VERBATIM)
      list(APPEND files ${copy})
      list(APPEND copies ${copy})
    else()
      list(APPEND files ${source})
    endif()
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
  set(KORVEL_CRLF_TEXTS ${KORVEL_CRLF_TEXTS} ${copies} PARENT_SCOPE)
endfunction()

korvel_text(KORVEL_README ${CMAKE_SOURCE_DIR}/README.md)
install(FILES ${KORVEL_README} DESTINATION ${KORVEL_INSTALL_DOCDIR})
# The README shows these pictures of a bulletin and of its web page by their relative paths.
install(FILES ${CMAKE_SOURCE_DIR}/docs/bulletin-ans.png ${CMAKE_SOURCE_DIR}/docs/bulletin-html.png
        DESTINATION ${KORVEL_INSTALL_DOCDIR}/docs)
# ... and links to the notes beside it.
file(GLOB KORVEL_DOC_NOTES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
korvel_text(KORVEL_DOC_NOTES ${KORVEL_DOC_NOTES})
install(FILES ${KORVEL_DOC_NOTES} DESTINATION ${KORVEL_INSTALL_DOCDIR}/docs)
korvel_text(KORVEL_MAKE_BOARD ${CMAKE_SOURCE_DIR}/sample/make_board.py)
install(PROGRAMS ${KORVEL_MAKE_BOARD} DESTINATION ${KORVEL_INSTALL_EXAMPLEDIR})

file(GLOB KORVEL_LICENCE_FILES ${CMAKE_SOURCE_DIR}/LICENSE* ${CMAKE_SOURCE_DIR}/LICENCE*
  ${CMAKE_SOURCE_DIR}/COPYING*)
if(KORVEL_LICENCE_FILES)
  korvel_text(KORVEL_LICENCE_FILES ${KORVEL_LICENCE_FILES})
  install(FILES ${KORVEL_LICENCE_FILES} DESTINATION ${KORVEL_INSTALL_DOCDIR})
endif()

# The manual page carries the project's version; it is written into the build tree at configure
# time. Its number register wi chooses the host's form of the parts that differ (paths, the
# event script, permissions, sharing): 1 for the Windows build, whose zip carries the page as
# HTML, 0 for the others.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(KORVEL_MANUAL_WINDOWS 1)
else()
  set(KORVEL_MANUAL_WINDOWS 0)
endif()
configure_file(${CMAKE_SOURCE_DIR}/docs/korvel.1.in ${CMAKE_BINARY_DIR}/korvel.1 @ONLY)
if(KORVEL_INSTALL_MAN1DIR)
  install(FILES ${CMAKE_BINARY_DIR}/korvel.1 DESTINATION ${KORVEL_INSTALL_MAN1DIR})
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The example event batch file, with the CR LF line ends that it has in the source.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/windows/EVENT.BAT DESTINATION .)
  add_custom_target(korvel_texts ALL DEPENDS ${KORVEL_CRLF_TEXTS})

  # Windows has no man: the page goes into the zip as HTML, written by mandoc at build time,
  # its lines ending with CR LF as the zip's other texts do.
  # Without mandoc the program and its tests still build, but installing (and so the zip) stops.
  find_program(KORVEL_MANDOC mandoc)
  set(KORVEL_MANUAL_HTML ${CMAKE_BINARY_DIR}/korvel.html)
  if(KORVEL_MANDOC)
    add_custom_command(OUTPUT ${KORVEL_MANUAL_HTML}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${KORVEL_MANDOC} -DPAGE=${CMAKE_BINARY_DIR}/korvel.1
              -DHTML=${KORVEL_MANUAL_HTML}
              -P ${CMAKE_SOURCE_DIR}/packaging/windows/manual_html.cmake
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${KORVEL_MANUAL_HTML} -DTARGET=${KORVEL_MANUAL_HTML}
              -P ${CMAKE_SOURCE_DIR}/packaging/windows/crlf_text.cmake
      DEPENDS ${CMAKE_BINARY_DIR}/korvel.1 ${CMAKE_SOURCE_DIR}/packaging/windows/manual_html.cmake
              ${CMAKE_SOURCE_DIR}/packaging/windows/crlf_text.cmake
      COMMENT "Writing the manual page as HTML: korvel.html"
      VERBATIM)
    add_custom_target(korvel_manual ALL DEPENDS ${KORVEL_MANUAL_HTML})
    install(FILES ${KORVEL_MANUAL_HTML} DESTINATION .)
  else()
    set(KORVEL_NO_MANDOC "mandoc was not found, so the manual (korvel.html) is not written and \
the zip cannot be made: install Debian's mandoc and configure again")
    message(WARNING "${KORVEL_NO_MANDOC}")
    install(CODE "message(FATAL_ERROR \"${KORVEL_NO_MANDOC}\")")
  endif()
endif()

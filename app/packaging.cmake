# The Debian package: `cpack -G DEB` in the build tree makes
# velorn-editor_<version>_<arch>.deb from the install rules (scripts/package builds and
# checks it).

set(VELORN_MAINTAINER "Velorn Software CZ <maintainers@users.noreply.c-seed-ebe69ebd.example>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

# What Debian asks of every package besides the program: the copyright, the changelog
# and the manual page, the last two compressed as its policy says.
find_program(GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in
               ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
            > ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
    VERBATIM)
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/velorn-editor.1.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/velorn-editor.1
            > ${CMAKE_CURRENT_BINARY_DIR}/velorn-editor.1.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/velorn-editor.1
    VERBATIM)
add_custom_target(velorn_package_docs ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
            ${CMAKE_CURRENT_BINARY_DIR}/velorn-editor.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velorn-editor)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velorn-editor.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velorn-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velorn Software CZ")
set(CPACK_PACKAGE_CONTACT "${VELORN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Czech text editor with a byte-shift cipher")
# Lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A small Czech-language editor for 8-bit text files in the Windows-1250 code\n"
    "page. It opens, edits and saves plain text byte for byte.\n"
    "\n"
    "It enciphers or deciphers the text in the editor in place, and enciphers a\n"
    "whole file on disk into a second file with a progress gauge, offering to\n"
    "erase the original afterwards.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELORN_MAINTAINER}")
# The libraries from the binary itself (dpkg-shlibdeps), then what it loads by name:
# the faces its layouts need and Qt's Czech translation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation, qt6-translations-l10n")
# Qt's Wayland plugin, so that a Wayland session runs the program natively.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)

# Install rules and the Debian package. Included once, at the end of the
# top-level CMakeLists.txt, after the target `precos` exists.
#
#   cmake --install build --prefix /usr                  the program, its menu
#   DESTDIR=/tmp/stage cmake --install build --prefix /usr   entry, icons, README,
#                                                        example precos.ini and
#                                                        systemd user timer
#   cd build && cpack -G DEB                             precos_<version>-1_<arch>.deb
#
# packaging/install-tree.txt lists every installed file; the tests
# install_tree and debian_package fail when the tree and the list part.
include(GNUInstallDirs)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH PRECOS_ROOT)

# --version prints the project's version.
target_compile_definitions(precos PRIVATE PRECOS_VERSION="${PROJECT_VERSION}")

# Directories in the staging tree and the package are 755 whatever the umask
# of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installing and packaging take what is built and build nothing themselves
# (build first: scripts/package does); so the package check below never
# starts a build of the whole tree in the middle of a test run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS precos RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  # The menu entry and the icons, where the freedesktop menu and icon theme
  # specifications look for them; each app/icons/precos-<size>.png becomes
  # hicolor/<size>x<size>/apps/precos.png.
  install(FILES ${PRECOS_ROOT}/app/precos.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  file(GLOB PRECOS_ICONS CONFIGURE_DEPENDS ${PRECOS_ROOT}/app/icons/precos-*.png)
  foreach(icon IN LISTS PRECOS_ICONS)
    string(REGEX REPLACE ".*/precos-([0-9]+)\\.png$" "\\1" size "${icon}")
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            RENAME precos.png)
  endforeach()
endif()

install(FILES ${PRECOS_ROOT}/README.md ${PRECOS_ROOT}/packaging/precos.ini DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The technicians' guide, in Portuguese.
install(FILES ${PRECOS_ROOT}/docs/instalacao.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(UNIX AND NOT APPLE)
  # Examples: a systemd user service and timer for a nightly precos --update.
  install(FILES ${PRECOS_ROOT}/packaging/precos-update.service ${PRECOS_ROOT}/packaging/precos-update.timer
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The Debian package. Its dependencies are those of the binary, as
# dpkg-shlibdeps finds them (the Qt 6 and Firebird client libraries);
# packaging/CPackChecks.cmake stops cpack when that tool is missing rather
# than build a package without them.
set(PRECOS_PACKAGE_CONTACT "precos maintainers <maintainers@precos.invalid>" CACHE STRING
  "Maintainer field of the Debian package: name <address>")

if(UNIX AND NOT APPLE)
  # Debian's conventions: the licence in the machine-readable copyright
  # format, the package's changelog and the manual page, the last two
  # compressed as Debian compresses them (gzip -9n: no name, no time, so the
  # same sources give the same bytes).
  find_program(PRECOS_GZIP gzip REQUIRED)
  configure_file(${PRECOS_ROOT}/packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
  set(PRECOS_COMPRESSED "")
  foreach(pair "${CMAKE_BINARY_DIR}/packaging/changelog.Debian;changelog.Debian.gz"
               "${PRECOS_ROOT}/packaging/precos.1;precos.1.gz")
    list(GET pair 0 source)
    list(GET pair 1 name)
    string(REGEX REPLACE "\\.gz$" "" plain ${CMAKE_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}.tmp
      COMMAND ${PRECOS_GZIP} -9n -c ${plain}.tmp > ${plain}.gz.tmp
      COMMAND ${CMAKE_COMMAND} -E rename ${plain}.gz.tmp ${plain}.gz
      COMMAND ${CMAKE_COMMAND} -E rm -f ${plain}.tmp
      DEPENDS ${source})
    list(APPEND PRECOS_COMPRESSED ${CMAKE_BINARY_DIR}/packaging/${name})
  endforeach()
  add_custom_target(precos_debian_docs ALL DEPENDS ${PRECOS_COMPRESSED})
  install(FILES ${PRECOS_ROOT}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/precos.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PRECOS_ROOT}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME precos)
endif()

# The values below reach cpack as they are written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME precos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PRECOS_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copies a published price list into a pharmacy's database")
# The long description: one line each as dpkg shows it, a blank line
# between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[precos is a desktop tool for Brazilian pharmacies. It copies the
published price list from a central Firebird price server into the
pharmacy's own Firebird database for the active branch, records the
download on the price server, and lets the staff pick which product
classes receive prices.

Its settings live in the user's precos.ini; a commented example with
every key is installed as /usr/share/doc/precos/precos.ini.

"precos --update" runs the update without the window (from a timer,
cron or ssh) and "precos --dry-run" reports what it would change
without writing anything; a systemd user service and timer for a
nightly update are examples in /usr/share/doc/precos/. The technicians'
guide, in Portuguese, is /usr/share/doc/precos/instalacao.md; "precos
--check" tests the settings and "precos --status" shows how the last
update ended.]])
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries: Qt's translations, which the program loads so that
# Qt's own texts (a box's "Show Details...") read in Portuguese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_PROJECT_CONFIG_FILE ${PRECOS_ROOT}/packaging/CPackChecks.cmake)
include(CPack)

# The install tree and the package, checked without a server; each runs an
# install of its own, one at a time (both write the build's install manifest).
if(PRECOS_TESTS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_test(NAME install_tree
    COMMAND ${CMAKE_COMMAND}
      -DBINARY_DIR=${CMAKE_BINARY_DIR}
      -DSOURCE_DIR=${PRECOS_ROOT}
      -DVERSION=${PROJECT_VERSION}
      -DEXPECTED=${PRECOS_ROOT}/packaging/install-tree.txt
      -DSTAGE=${CMAKE_BINARY_DIR}/install-tree-check
      -DSANITIZED=${PRECOS_SANITIZE}
      -P ${PRECOS_ROOT}/packaging/CheckInstallTree.cmake)
  add_test(NAME debian_package
    COMMAND ${CMAKE_COMMAND}
      -DBINARY_DIR=${CMAKE_BINARY_DIR}
      -DCPACK=${CMAKE_CPACK_COMMAND}
      -DVERSION=${PROJECT_VERSION}
      -DEXPECTED=${PRECOS_ROOT}/packaging/install-tree.txt
      -DOUT=${CMAKE_BINARY_DIR}/debian-package-check
      -P ${PRECOS_ROOT}/packaging/CheckDebianPackage.cmake)
  set_tests_properties(install_tree debian_package PROPERTIES
    LABELS no-server RESOURCE_LOCK precos_install TIMEOUT 300)
endif()

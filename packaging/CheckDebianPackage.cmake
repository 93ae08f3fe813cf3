# Makes the Debian package with cpack into a folder of its own and checks it:
#   - it holds exactly the files of install-tree.txt under /usr, owned by root;
#   - its control fields: name, version from the project, a section, a short
#     and a long description, and the Qt 6 and Firebird client libraries among
#     the dependencies that dpkg-shlibdeps computed from the binary;
#   - lintian finds no error and no warning in it (Debian's conventions: the
#     copyright file, the changelog, the manual page, …).
# cmake -DBINARY_DIR=... -DCPACK=... -DVERSION=... -DEXPECTED=... -DOUT=...
#       -P CheckDebianPackage.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb not found: the Debian package is made and checked on Debian")
endif()

file(REMOVE_RECURSE ${OUT})
execute_process(
  COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BINARY_DIR}/CPackConfig.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB packages ${OUT}/precos_${VERSION}-1_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no precos_${VERSION}-1_<arch>.deb in ${OUT}:\n${output}")
endif()

# Contents: "-rw-r--r-- root/root  1234 2024-01-01 00:00 ./usr/bin/precos".
execute_process(COMMAND ${DPKG_DEB} --contents ${packages}
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb --contents failed: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(packaged "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([-dl])[^ ]* +([^ ]+) +[0-9]+ +[^ ]+ +[^ ]+ +\\./(.*)$")
    set(kind ${CMAKE_MATCH_1})
    set(owner ${CMAKE_MATCH_2})
    set(path ${CMAKE_MATCH_3})
    if(NOT owner STREQUAL "root/root")
      fail("/${path} belongs to ${owner}, not root/root")
    endif()
    if(NOT kind STREQUAL "d")
      list(APPEND packaged ${path})
    endif()
  elseif(line)
    fail("unreadable line of dpkg-deb --contents: ${line}")
  endif()
endforeach()

file(STRINGS ${EXPECTED} expected_lines)
set(wanted "")
foreach(line IN LISTS expected_lines)
  if(line AND NOT line MATCHES "^#")
    list(APPEND wanted usr/${line})
  endif()
endforeach()
foreach(file IN LISTS wanted)
  if(NOT file IN_LIST packaged)
    fail("missing from the package: /${file}")
  endif()
endforeach()
foreach(file IN LISTS packaged)
  if(NOT file IN_LIST wanted)
    fail("in the package but not in install-tree.txt: /${file}")
  endif()
endforeach()

function(field name out)
  execute_process(COMMAND ${DPKG_DEB} --field ${packages} ${name} OUTPUT_VARIABLE value)
  string(STRIP "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

field(Package package)
field(Version version)
field(Section section)
field(Depends depends)
field(Description description)
if(NOT package STREQUAL "precos")
  fail("Package: ${package}")
endif()
if(NOT version STREQUAL "${VERSION}-1")
  fail("Version: ${version}, not ${VERSION}-1")
endif()
if(section STREQUAL "" OR section STREQUAL "devel")
  fail("Section: \"${section}\" (CPack's default is devel)")
endif()
string(FIND "${description}" "\n" newline)
if(newline LESS 1)
  fail("Description has no long part: ${description}")
endif()
# Debian 13 renames some of these with a t64 suffix: a prefix is enough.
# qt6-translations-l10n: Qt's own texts (its boxes' buttons) in Portuguese.
foreach(library libqt6core6 libqt6gui6 libqt6widgets6 libfbclient2 libstdc\\+\\+6 libc6 qt6-translations-l10n)
  if(NOT depends MATCHES "(^|, )${library}")
    fail("Depends lacks ${library}: ${depends}")
  endif()
endforeach()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  fail("lintian not found: apt-get install lintian (scripts/setup does it)")
else()
  # Root may run it here: the package is only read.
  execute_process(COMMAND ${LINTIAN} --allow-root --fail-on error,warning ${packages}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR output MATCHES "(^|\n)[EW]: ")
    fail("lintian finds errors or warnings:\n${output}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "The package ${packages} is wrong:\n${failures}")
endif()
file(REMOVE_RECURSE ${OUT})
message(STATUS "Debian package: ${package} ${version}, ${section}; Depends: ${depends}")

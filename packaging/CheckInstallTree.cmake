# Installs the build into a staging folder (DESTDIR, prefix /usr, stripped as
# in the package) and checks what landed there:
#   - exactly the files of install-tree.txt, no more, no fewer;
#   - the icons are PNG images of the size their folder names;
#   - desktop-file-validate accepts the menu entry;
#   - the example precos.ini has every key, each commented out, and no password;
#   - the example systemd service starts the installed program with --update;
#   - the program answers --version and --help without a display, and --help
#     names the installed example, the runs without the window and where
#     their reports go; an unknown option gets exit code 64 and the usage;
#   - the program holds no path of the source or build tree, and no test
#     hook (the tests' program, tests/program/, reads PRECOS_TEST_ variables).
# cmake -DBINARY_DIR=... -DSOURCE_DIR=... -DVERSION=... -DEXPECTED=... -DSTAGE=...
#       [-DSANITIZED=ON] -P CheckInstallTree.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(read_expected path out)
  file(STRINGS ${path} lines)
  set(files "")
  foreach(line IN LISTS lines)
    if(line AND NOT line MATCHES "^#")
      list(APPEND files ${line})
    endif()
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(regex_escape text out)
  string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# Runs the installed program with no display and no settings of the caller's.
function(run_program out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            --unset=PRECOS_CONFIG --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME HOME=${STAGE}/home LC_ALL=C
            ${STAGE}/usr/bin/precos ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 30)
  if(NOT result EQUAL 0)
    set(output "exit ${result}: ${output}${errors}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${STAGE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
          ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix /usr --strip
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# The tree against the list, both ways.
read_expected(${EXPECTED} expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(TRANSFORM expected PREPEND "usr/" OUTPUT_VARIABLE wanted)
list(SORT installed)
foreach(file IN LISTS wanted)
  if(NOT file IN_LIST installed)
    fail("missing: /${file}")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(NOT file IN_LIST wanted)
    fail("not in install-tree.txt: /${file}")
  endif()
endforeach()

# Each icon is the size its folder says.
foreach(file IN LISTS installed)
  if(file MATCHES "^usr/share/icons/hicolor/([0-9]+)x([0-9]+)/apps/precos\\.png$")
    set(size ${CMAKE_MATCH_1})
    file(READ ${STAGE}/${file} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      fail("/${file} is not a ${size}x${size} PNG image (${width}x${height})")
    endif()
  endif()
endforeach()

# The menu entry as the desktop tools see it.
set(desktop ${STAGE}/usr/share/applications/precos.desktop)
if(EXISTS ${desktop})
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(NOT DESKTOP_FILE_VALIDATE)
    fail("desktop-file-validate not found: apt-get install desktop-file-utils (scripts/setup does it)")
  else()
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR output MATCHES "error")
      fail("desktop-file-validate refuses precos.desktop:\n${output}")
    endif()
  endif()
endif()

# The example settings: every key the program reads, commented out, with no
# password in it.
set(example ${STAGE}/usr/share/doc/precos/precos.ini)
if(EXISTS ${example})
  file(STRINGS ${example} lines ENCODING UTF-8)
  set(keys Host Port PriceListDatabase PriceListUser PriceListPassword DownloadLogDatabase DownloadLogUser
           DownloadLogPassword WireCrypt SettingsFile User Password Charset Digest Folder)
  foreach(key IN LISTS keys)
    set(found "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^;${key}=(.*)$")
        set(found TRUE)
        set(value "${CMAKE_MATCH_1}")
        if(key MATCHES "Password$" AND NOT value STREQUAL "")
          fail("precos.ini example holds a value for ${key}")
        endif()
      endif()
    endforeach()
    if(NOT found)
      fail("precos.ini example lacks the commented key ;${key}=")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    if(stripped AND NOT stripped MATCHES "^;" AND NOT stripped MATCHES "^\\[(PriceServer|Pharmacy|Reports)\\]$")
      fail("precos.ini example has a line that is neither a comment nor a section: ${line}")
    endif()
  endforeach()
endif()

# The example service starts the installed program without its window.
set(service ${STAGE}/usr/share/doc/precos/precos-update.service)
if(EXISTS ${service})
  file(STRINGS ${service} exec REGEX "^ExecStart=")
  if(NOT exec STREQUAL "ExecStart=/usr/bin/precos --update")
    fail("precos-update.service does not start /usr/bin/precos --update: ${exec}")
  endif()
  file(STRINGS ${STAGE}/usr/share/doc/precos/precos-update.timer timer_section REGEX "^\\[Timer\\]$")
  if(NOT timer_section)
    fail("precos-update.timer has no [Timer] section")
  endif()
endif()

if(EXISTS ${STAGE}/usr/bin/precos)
  # --version and --help come before any window system is touched.
  run_program(version --version)
  if(NOT version STREQUAL "precos ${VERSION}\n")
    fail("precos --version printed \"${version}\", not \"precos ${VERSION}\"")
  endif()
  # Qt's options with their values are Qt's: --help after -platform's value
  # is still ours.
  run_program(help -platform offscreen --help)
  file(REAL_PATH ${example} real_example)
  foreach(expected_text "${STAGE}/home/.config/precos/precos.ini" "${real_example}" "PRECOS_CONFIG"
                        "precos --update" "precos --dry-run" "${STAGE}/home/.local/share/precos/relatorios")
    string(FIND "${help}" "${expected_text}" at)
    if(at EQUAL -1)
      fail("precos --help does not name ${expected_text}:\n${help}")
    endif()
  endforeach()

  # A typo in a crontab line is refused before any window system is
  # touched: the usage on standard error, exit code 64.
  run_program(refusal --updat)
  if(NOT refusal MATCHES "^exit 64: precos: opção desconhecida: --updat\nUso: precos ")
    fail("precos --updat is not refused with exit code 64 and the usage:\n${refusal}")
  endif()

  # Nothing is read from the source or build tree: no such path is in the
  # program (a sanitized build carries its source names for its reports).
  if(NOT SANITIZED)
    foreach(tree ${SOURCE_DIR} ${BINARY_DIR})
      regex_escape("${tree}" pattern)
      file(STRINGS ${STAGE}/usr/bin/precos hits REGEX "${pattern}")
      if(hits)
        list(GET hits 0 first)
        fail("the installed program holds a path of ${tree}: ${first}")
      endif()
    endforeach()
  endif()

  file(STRINGS ${STAGE}/usr/bin/precos hits REGEX "PRECOS_TEST_")
  if(hits)
    list(GET hits 0 first)
    fail("the installed program holds a test hook: ${first}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "The install tree in ${STAGE} is wrong:\n${failures}")
endif()
file(REMOVE_RECURSE ${STAGE})
list(LENGTH installed count)
message(STATUS "install tree: ${count} files where they belong")

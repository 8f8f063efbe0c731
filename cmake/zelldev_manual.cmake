# Writes zelldev's manual page (zelldev.1.gz) with help2man from the built
# zelldev's own help, every command's help included, so the page lists what
# the program offers. Run at build time:
#   cmake -DZELLDEV=... -DHELP2MAN=... -DVERSION=... -DTEMPLATE=zelldev.h2m.in
#         -DBUILD_PLUGIN=... -DBUILD_SAMPLES=... -DINSTALLED_PLUGIN=...
#         -DINSTALLED_SAMPLES=... -DINSTALLED_KITS=... -DINSTALLED_LV2=...
#         -DOUTPUT=zelldev.1.gz -P zelldev_manual.cmake
# The built zelldev names the plug-in and samples beside it as its defaults;
# the page names where `cmake --install` puts them.

cmake_minimum_required(VERSION 3.25)

foreach(name ZELLDEV HELP2MAN VERSION TEMPLATE OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "zelldev_manual.cmake needs -D${name}=...")
  endif()
endforeach()

# Text as troff shows it verbatim: backslashes doubled, dashes as minus
# signs, and no line that troff would read as a request.
function(troff_verbatim text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The build's paths in a text, as the installed files' paths.
function(as_installed text out)
  string(REPLACE "${BUILD_PLUGIN}" "${INSTALLED_PLUGIN}" text "${text}")
  string(REPLACE "${BUILD_SAMPLES}" "${INSTALLED_SAMPLES}" text "${text}")
  string(REPLACE "${ZELLDEV}" "zelldev" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Each command's help, the commands of a command after it.
function(describe_commands command)
  execute_process(COMMAND ${ZELLDEV} ${command} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zelldev ${command} --help failed (${status})")
  endif()
  if(command)
    list(JOIN command " " title)
    as_installed("${help}" shown)
    troff_verbatim("${shown}" shown)
    string(STRIP "${shown}" shown)
    string(APPEND commands ".SS \"zelldev ${title}\"\n.nf\n${shown}\n.fi\n")
  endif()
  # CLI11 lists a command's commands under "Subcommands:", two spaces in.
  string(REGEX MATCH "\nSubcommands:\n(  [^\n]*\n?)+" listing "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listing}")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    set(next ${command} ${name})
    describe_commands("${next}")
  endforeach()
  set(commands "${commands}" PARENT_SCOPE)
endfunction()
set(commands "")
describe_commands("")

get_filename_component(work "${OUTPUT}" DIRECTORY)
configure_file("${TEMPLATE}" "${work}/zelldev.h2m" @ONLY)
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
    "--name=render, draw and validate zell plug-ins" --section=1
    --include=${work}/zelldev.h2m --output=${work}/zelldev.1 ${ZELLDEV}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()

# The top-level help's defaults as help2man escaped them.
file(READ "${work}/zelldev.1" page)
foreach(pair PLUGIN SAMPLES)
  string(REPLACE "-" "\\-" built "${BUILD_${pair}}")
  string(REPLACE "-" "\\-" installed "${INSTALLED_${pair}}")
  string(REPLACE "${built}" "${installed}" page "${page}")
endforeach()
file(WRITE "${work}/zelldev.1" "${page}")
execute_process(COMMAND gzip -9nf "${work}/zelldev.1" RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "gzip of ${work}/zelldev.1 failed")
endif()

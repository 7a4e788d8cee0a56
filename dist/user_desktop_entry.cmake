# Runs at install time: the desktop entry of an install into a prefix of the user's own
# names the program and its icon by absolute path, since neither the prefix's bin/ nor its
# icon folder is searched by the desktop. The prefix is the one given to
# `cmake --install --prefix`, known only now.
#
# Expects QUORVEX_DESKTOP_TEMPLATE, QUORVEX_DESKTOP_OUTPUT (a scratch file in the build
# folder), QUORVEX_BINDIR and QUORVEX_DATADIR (relative to the prefix, or absolute).

# A relative --prefix is taken from the working folder, as the other install rules take it;
# in an install script that is CMAKE_CURRENT_SOURCE_DIR.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(dir IN ITEMS BINDIR DATADIR)
  if(IS_ABSOLUTE "${QUORVEX_${dir}}")
    set(full_${dir} "${QUORVEX_${dir}}")
  else()
    set(full_${dir} "${prefix}/${QUORVEX_${dir}}")
  endif()
endforeach()
set(program "${full_BINDIR}/quorvex")
set(icon "${full_DATADIR}/icons/hicolor/scalable/apps/org.example.quorvex.svg")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break: ${program}")
endif()

# Exec holds one argument, quoted: inside the quotes ", `, $ and \ take a backslash; then
# the string rule doubles every backslash, and a literal % is written %%.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "\"${quoted}\"")
string(REPLACE "%" "%%" QUORVEX_DESKTOP_EXEC "${quoted}")
string(REPLACE "\\" "\\\\" QUORVEX_DESKTOP_ICON "${icon}")

configure_file("${QUORVEX_DESKTOP_TEMPLATE}" "${QUORVEX_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${full_DATADIR}/applications" TYPE FILE FILES "${QUORVEX_DESKTOP_OUTPUT}")
message(STATUS "Quorvex keeps settings.ini beside ${program}: whoever runs it must be able to write to ${full_BINDIR}")

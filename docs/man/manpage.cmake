# cmake -DIN=page.1 -DOUT=page.1.gz -DPICTURE=path -P manpage.cmake
# The page as installed: it names the picture path this build reads, and is
# compressed the way Debian wants (best, no name or time stamp inside).
file(READ "${IN}" page)
# roff reads a backslash as an escape and "-" as a hyphen; a path wants neither.
string(REPLACE "\\" "\\e" picture "${PICTURE}")
string(REPLACE "-" "\\-" picture "${picture}")
string(REPLACE "/home/ulbrek/Pictures/sample.jpg" "${picture}" page "${page}")
get_filename_component(name "${OUT}" NAME_WLE)
get_filename_component(dir "${OUT}" DIRECTORY)
file(WRITE "${dir}/${name}" "${page}")
execute_process(COMMAND gzip -9nf "${dir}/${name}" COMMAND_ERROR_IS_FATAL ANY)

# Writes a copy of a text file whose lines end with CR LF, as a Windows text file's lines do,
# for the zip. A line that already ends so is left as it is; the source may be the target.
#   cmake -DSOURCE=<text file> -DTARGET=<copy> -P crlf_text.cmake
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(folder "${TARGET}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${TARGET}.new" "${text}")
file(RENAME "${TARGET}.new" "${TARGET}")

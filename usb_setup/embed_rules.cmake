# Writes the rules file's bytes as a C array (run at build time).
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made by the build from the access rules file.\n#pragma once\ninline constexpr unsigned char kEmbeddedUdevRules[] = {${bytes}};\n")


# The maintainers' documents name real things: every path in backticks in
# docs/*.md that starts with a folder of the tree exists, and the README's
# folder table lists every top-level folder and only folders that exist.
#   cmake -DROOT=<source root> -P CheckDocs.cmake

set(failures "")

# The file's text with the characters CMake's lists treat specially taken
# out, so that regex results split only where they should.
function(read_plain file out_var)
  file(READ ${file} text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The top-level folders of the tree; build folders and hidden ones are not
# part of it.
file(GLOB children LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
set(top_folders "")
foreach(child IN LISTS children)
  if(IS_DIRECTORY ${ROOT}/${child} AND NOT child MATCHES "^\\." AND NOT EXISTS ${ROOT}/${child}/CMakeCache.txt)
    list(APPEND top_folders ${child})
  endif()
endforeach()

file(GLOB documents ${ROOT}/docs/*.md)
if(NOT documents)
  string(APPEND failures "no documents in docs/\n")
endif()
foreach(document IN LISTS documents)
  read_plain(${document} text)
  string(REGEX MATCHALL "`[^`\n]+`" quoted "${text}")
  foreach(token IN LISTS quoted)
    string(REGEX REPLACE "^`|`$" "" path "${token}")
    if(path MATCHES "[<>* ]" OR NOT path MATCHES "^([A-Za-z0-9_]+)/")
      continue()
    endif()
    list(FIND top_folders ${CMAKE_MATCH_1} known)
    if(known GREATER -1 AND NOT EXISTS ${ROOT}/${path})
      get_filename_component(name ${document} NAME)
      string(APPEND failures "docs/${name}: `${path}` does not exist\n")
    endif()
  endforeach()
endforeach()

read_plain(${ROOT}/README.md readme)
string(REGEX MATCHALL "\n\\| `[^|\n]*\\|" first_cells "${readme}")
set(listed "")
foreach(cell IN LISTS first_cells)
  string(REGEX MATCHALL "`[^`]+`" tokens "${cell}")
  foreach(token IN LISTS tokens)
    string(REGEX REPLACE "^`|`$" "" folder "${token}")
    string(REGEX MATCH "^[^/]+" top "${folder}")
    list(APPEND listed ${top})
    if(NOT folder MATCHES "[<>]" AND NOT IS_DIRECTORY ${ROOT}/${folder})
      string(APPEND failures "README.md: the folder table lists `${folder}`, which does not exist\n")
    endif()
  endforeach()
endforeach()
foreach(folder IN LISTS top_folders)
  list(FIND listed ${folder} found)
  if(found EQUAL -1)
    string(APPEND failures "README.md: the folder table does not list `${folder}/`\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "The documents name folders and files that exist")

# The program folder (build/bin) is the build's: tests read it and work on
# copies. Run by ctest as the setup and the cleanup of the fixture every test
# entry requires (tests/CMakeLists.txt):
#   -DMODE=record   lists every file and folder below PROGRAM_DIR with the
#                   SHA-256 of each file, before the first test starts;
#   -DMODE=compare  lists them again once the last test has ended, and fails
#                   naming each file a test changed, added or removed.
# The list is kept in RECORDS under the id of the ctest run that started
# this script (its parent process), so two runs of the suite side by side
# in one build each compare with their own.
cmake_minimum_required(VERSION 3.25)

foreach(var MODE PROGRAM_DIR RECORDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ProgramFolderCheck.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${PROGRAM_DIR}")
  message(FATAL_ERROR "The program folder ${PROGRAM_DIR} does not exist: build first.")
endif()

# The process id of ctest: the fourth field of this process's stat line,
# read after the command name's closing parenthesis (a name may hold blanks).
function(ctest_run_id out)
  file(READ /proc/self/stat stat)
  string(FIND "${stat}" ")" close REVERSE)
  math(EXPR from "${close} + 2")
  string(SUBSTRING "${stat}" ${from} -1 rest)
  string(REPLACE " " ";" fields "${rest}")
  list(GET fields 1 parent)
  set(${out} ${parent} PARENT_SCOPE)
endfunction()

# One line per entry, sorted: "<sha256> <path>" for a file, "folder <path>"
# for a folder, paths relative to the program folder.
function(list_program_folder out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
  list(SORT entries)
  set(lines "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${PROGRAM_DIR}/${entry}" AND NOT IS_SYMLINK "${PROGRAM_DIR}/${entry}")
      string(APPEND lines "folder ${entry}\n")
    elseif(EXISTS "${PROGRAM_DIR}/${entry}")
      file(SHA256 "${PROGRAM_DIR}/${entry}" digest)
      string(APPEND lines "${digest} ${entry}\n")
    else()
      # A link that leads nowhere.
      string(APPEND lines "dangling ${entry}\n")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# "<digest> <path>" lines to two lists: the paths, and path=digest pairs.
function(split_lines text paths_out pairs_out)
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(text STREQUAL "")
    set(${paths_out} "" PARENT_SCOPE)
    set(${pairs_out} "" PARENT_SCOPE)
    return()
  endif()
  # Paths of the program folder hold no semicolons; the list stays a list.
  string(REPLACE "\n" ";" lines "${text}")
  set(paths "")
  foreach(line IN LISTS lines)
    string(FIND "${line}" " " blank)
    math(EXPR after "${blank} + 1")
    string(SUBSTRING "${line}" ${after} -1 path)
    list(APPEND paths "${path}")
  endforeach()
  set(${paths_out} "${paths}" PARENT_SCOPE)
  set(${pairs_out} "${lines}" PARENT_SCOPE)
endfunction()

ctest_run_id(run)
set(record "${RECORDS}/${run}.txt")

if(MODE STREQUAL "record")
  file(MAKE_DIRECTORY "${RECORDS}")
  # Records of runs that have ended go.
  file(GLOB old RELATIVE "${RECORDS}" "${RECORDS}/*.txt")
  foreach(name IN LISTS old)
    string(REGEX REPLACE "\\.txt$" "" pid "${name}")
    if(NOT EXISTS "/proc/${pid}")
      file(REMOVE "${RECORDS}/${name}")
    endif()
  endforeach()
  list_program_folder(lines)
  file(WRITE "${record}" "${lines}")
  return()
endif()

if(NOT MODE STREQUAL "compare")
  message(FATAL_ERROR "ProgramFolderCheck.cmake: MODE is record or compare, not '${MODE}'")
endif()
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "No record of the program folder for this run (${record}): its setup entry did not run.")
endif()
# The record stays, passed or failed: a repeat of this entry (ctest
# --repeat) compares with it again. The next run's setup removes it.
file(READ "${record}" before)
list_program_folder(after)
if(before STREQUAL after)
  return()
endif()

split_lines("${before}" before_paths before_lines)
split_lines("${after}" after_paths after_lines)
set(report "")
foreach(line IN LISTS after_lines)
  string(FIND "${line}" " " blank)
  math(EXPR after_blank "${blank} + 1")
  string(SUBSTRING "${line}" ${after_blank} -1 path)
  list(FIND before_paths "${path}" at)
  if(at EQUAL -1)
    string(APPEND report "\n  added:   ${path}")
  else()
    list(FIND before_lines "${line}" same)
    if(same EQUAL -1)
      string(APPEND report "\n  changed: ${path}")
    endif()
  endif()
endforeach()
foreach(path IN LISTS before_paths)
  list(FIND after_paths "${path}" at)
  if(at EQUAL -1)
    string(APPEND report "\n  removed: ${path}")
  endif()
endforeach()
message(FATAL_ERROR "The tests changed the program folder ${PROGRAM_DIR} (tests work on copies):${report}")

# The program folder's check (ProgramFolderCheck.cmake) on a folder of its
# own: a run whose tests left the folder alone passes, also when its cleanup
# is repeated (ctest --repeat); a change, an addition and a removal are each
# named; a second run beside the first compares with its own record.
#   cmake -DCHECK=<ProgramFolderCheck.cmake> -DWORK_DIR=<scratch> -P ProgramFolderCheckTest.cmake
# The check keys its record by the process that starts it, as ctest starts
# it: each execute_process() below is started by this script, so its calls
# belong to one run; a nested copy of this script (-DROLE=second) is another.
cmake_minimum_required(VERSION 3.25)

foreach(var CHECK WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ProgramFolderCheckTest.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED ROOT)
  string(RANDOM LENGTH 12 tag)
  set(ROOT "${WORK_DIR}/program_folder_check_${tag}")
endif()
set(program "${ROOT}/bin")
set(records "${ROOT}/records")

# Runs the check in MODE; `ok` and `output` receive whether it passed and
# what it printed.
function(run_check mode ok output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DPROGRAM_DIR=${program} -DRECORDS=${records} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(${ok} TRUE PARENT_SCOPE)
  else()
    set(${ok} FALSE PARENT_SCOPE)
  endif()
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(failures "")
function(expect_pass what mode)
  run_check(${mode} ok out)
  if(NOT ok)
    set(failures "${failures}\n${what}: the ${mode} step failed:\n${out}" PARENT_SCOPE)
  endif()
endfunction()

# The second run, started by the first between the first's record and its
# compare: it records the folder as the first run's tests left it.
if(ROLE STREQUAL "second")
  expect_pass("a second run beside the first" record)
  expect_pass("a second run beside the first" compare)
  if(failures)
    message(FATAL_ERROR "${failures}")
  endif()
  return()
endif()

file(REMOVE_RECURSE "${ROOT}")
file(WRITE "${program}/VylaStudio" "program")
file(WRITE "${program}/Data/Projects/Info/Sample.vylp-flash" "sample")
file(WRITE "${program}/Config/Default.xml" "layout")
file(WRITE "${program}/with blank.txt" "blank")

# A run that leaves the folder alone; its cleanup repeated.
expect_pass("an untouched folder" record)
expect_pass("an untouched folder" compare)
expect_pass("an untouched folder, the cleanup repeated" compare)

# A run whose tests change, add and remove files; a second run starts in
# the middle and compares with the folder as it found it.
expect_pass("a changed folder" record)
file(WRITE "${program}/Data/Projects/Info/Sample.vylp-flash" "saved by a test")
file(WRITE "${program}/Data/Projects/Info/Sample.vylp-flash.bak" "backup")
file(REMOVE "${program}/Config/Default.xml")
execute_process(COMMAND ${CMAKE_COMMAND} -DROLE=second -DROOT=${ROOT} -DCHECK=${CHECK} -DWORK_DIR=${WORK_DIR}
                        -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE second OUTPUT_VARIABLE second_out ERROR_VARIABLE second_out)
if(NOT second EQUAL 0)
  string(APPEND failures "\n${second_out}")
endif()
foreach(repeat first repeated)
  run_check(compare ok out)
  if(ok)
    string(APPEND failures "\na changed folder (${repeat} cleanup): the compare step passed")
  endif()
  foreach(named "changed: Data/Projects/Info/Sample.vylp-flash" "added:   Data/Projects/Info/Sample.vylp-flash.bak"
                "removed: Config/Default.xml")
    string(FIND "${out}" "${named}" at)
    if(at EQUAL -1)
      string(APPEND failures "\na changed folder (${repeat} cleanup): the report does not say \"${named}\":\n${out}")
    endif()
  endforeach()
  foreach(untouched "VylaStudio" "with blank.txt")
    string(FIND "${out}" "${untouched}" at)
    if(NOT at EQUAL -1)
      string(APPEND failures "\na changed folder (${repeat} cleanup): the report names the untouched \"${untouched}\":\n${out}")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE "${ROOT}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "The program folder's check passes an untouched folder and names what a run changed")

# Runs the layering check on the small tree in fixture/, whose bottom layer
# reaches up four times (from a source, once in quotes and once in angle
# brackets, from a header-only file of another layer's folder, and into a
# generated header), whose top takes a header of the tests, whose test takes
# a header of a target it does not link, whose bottom keeps a tool that links
# the top, and two of whose targets link each other, while the top reaches
# down in every way allowed. The check must fail and name exactly these eight
# faults.
#   cmake -DCHECK=<vyla_layering_check> -DFIXTURE=<fixture folder> -P CheckFixture.cmake
execute_process(
  COMMAND ${CHECK} ${FIXTURE}/targets.txt ${FIXTURE} ${FIXTURE}/generated --tests tests
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 1)
  message(FATAL_ERROR "The check ended with ${result}, not 1 (includes that reach up).")
endif()
set(expected
  "lower/Low.cpp:4: includes \"upper/High.h\" of fx_high, which fx_low does not link"
  "lower/Low.cpp:7: includes <upper/High.h> of fx_high, which fx_low does not link"
  "lower/Low.h:5: includes \"middle/Generated.h\" of fx_middle, which fx_low does not link"
  "middle/Shapes.h:4: includes \"upper/High.h\" of fx_high, which fx_middle does not link"
  "upper/High.cpp:11: includes \"tests/Helper.h\", a header of the tests"
  "tests/LowTest.cpp:4: includes \"upper/High.h\" of fx_high, which fx_low_test does not link"
  "fx_ring_a and fx_ring_b link each other"
  "fx_low_tool (lower) links fx_high (upper), a higher layer"
  "8 faults")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Missing from the check's output: ${line}")
  endif()
endforeach()

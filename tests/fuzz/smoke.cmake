# Runs one fuzzer for SECONDS on a fresh copy of the seed corpus, so that
# nothing it adds or finds lands in the source tree. Inputs that crash it
# are kept in WORK.
#   cmake -DFUZZER=... -DCORPUS=... -DWORK=... -DSECONDS=... -P smoke.cmake
if(NOT EXISTS "${FUZZER}")
  message(FATAL_ERROR "No fuzzer at ${FUZZER}: build the fuzz tree first")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
file(COPY "${CORPUS}/" DESTINATION "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -print_final_stats=1 "-artifact_prefix=${WORK}/"
          "${WORK}/corpus"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is kept in ${WORK}")
endif()

# Replays a fuzzer's committed corpus, then fuzzes for SECONDS from it into a
# scratch folder, so that new finds never touch the committed corpus.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${FUZZER} -runs=0 ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "corpus replay failed (${rc})")
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10
    -rss_limit_mb=2048 -artifact_prefix=${WORK}/ ${WORK} ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzing found a fault (${rc}); see ${WORK}")
endif()

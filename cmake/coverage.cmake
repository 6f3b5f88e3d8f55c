# The coverage build: gcov counters in every object, and the two ends of a
# coverage run (the coverage workflow).
#
# Every instrumented process writes its counts into PATHTRACE_COVERAGE_DATA,
# a directory that mktemp makes in the temporary directory, not into the
# build tree: some runs end as user 65534, to whom the tree may be closed.
# The directory is compiled in (-fprofile-dir), so the counts get there
# whatever environment a test gives the processes it starts; each object's
# counts are named after the object's path, '/' turned into '#'. A new
# directory is made whenever the one named in the cache is gone;
# tools/coverage.sh checks it before use.
if(NOT IS_DIRECTORY "${PATHTRACE_COVERAGE_DATA}" OR IS_SYMLINK "${PATHTRACE_COVERAGE_DATA}")
  set(temporary "$ENV{TMPDIR}")
  if(NOT IS_DIRECTORY "${temporary}")
    set(temporary /tmp)
  endif()
  execute_process(COMMAND mktemp -d ${temporary}/pathtrace-gcov.XXXXXX
                  OUTPUT_VARIABLE made OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make a directory for the coverage counts in ${temporary}")
  endif()
  set(PATHTRACE_COVERAGE_DATA "${made}" CACHE PATH
      "Where the processes of the coverage build write their counts; made by mktemp" FORCE)
endif()

add_compile_options(--coverage -fprofile-dir=${PATHTRACE_COVERAGE_DATA})
add_link_options(--coverage)

# After the build, coverage-prepare lays out PATHTRACE_COVERAGE_DATA afresh;
# after the tests, coverage-report turns the counts into
# build/coverage/report. Neither is part of ALL: packaging builds ALL, which
# must not wipe the counts.
set(coverage_where ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${PATHTRACE_COVERAGE_DATA})
add_custom_target(coverage-prepare
                  COMMAND ${PROJECT_SOURCE_DIR}/tools/coverage.sh prepare ${coverage_where} VERBATIM)
add_custom_target(coverage-report
                  COMMAND ${PROJECT_SOURCE_DIR}/tools/coverage.sh report ${coverage_where} VERBATIM)

# SPDX-License-Identifier: MIT
# One man page: mandoc's linter first (any warning fails), then gzip without
# a name or time stamp in the header, so the same page gives the same bytes.
#   cmake -DMANDOC=... -DSOURCE=page.1 -DOUTPUT=page.1.gz -P ManPage.cmake
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T lint -W warning ${SOURCE}
    RESULT_VARIABLE status OUTPUT_VARIABLE problems ERROR_VARIABLE problems)
  if(NOT status EQUAL 0 OR NOT problems STREQUAL "")
    message(FATAL_ERROR "${problems}mandoc -T lint: ${SOURCE} has problems (status ${status})")
  endif()
endif()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND gzip -n -9 -c ${SOURCE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${SOURCE}")
endif()

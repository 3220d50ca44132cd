# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: compresses IN as Debian wants
# it (best compression, no name or time stamp in the header, so the same input
# gives the same bytes).
execute_process(COMMAND gzip -9n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip -9n ${IN} failed: ${status}")
endif()

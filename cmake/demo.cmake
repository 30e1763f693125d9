# Runs kv1sndx on a freshly made sample resource file in DIR.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/sounds)
execute_process(COMMAND ${MKSAMPLE} ${DIR}/sample.res COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${DIR}/answers.txt "sample.res\nsounds/sound\n")
message(STATUS "Running kv1sndx in ${DIR}, answering: sample.res, sounds/sound")
execute_process(COMMAND ${KV1SNDX}
  WORKING_DIRECTORY ${DIR}
  INPUT_FILE ${DIR}/answers.txt
  RESULT_VARIABLE status)
message(STATUS "kv1sndx exit status: ${status}")
file(GLOB wavs RELATIVE ${DIR} ${DIR}/sounds/*.wav)
list(SORT wavs COMPARE NATURAL)
foreach(wav IN LISTS wavs)
  file(SIZE ${DIR}/${wav} size)
  message(STATUS "  ${wav}: ${size} bytes")
endforeach()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kv1sndx failed")
endif()

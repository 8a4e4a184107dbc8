# Fails unless the library's exported functions are exactly the BASS_ calls of the header.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TW] [^\n]+" functions "${symbols}")
set(names "")
foreach(line IN LISTS functions)
  string(REGEX REPLACE "^[0-9a-f]+ [TW] " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected BASS_ChannelBytes2Seconds BASS_ChannelGetData BASS_ChannelGetInfo
    BASS_ChannelGetLength BASS_ChannelGetLevel BASS_ChannelGetPosition BASS_ChannelGetTags
    BASS_ChannelIsActive BASS_ChannelPlay BASS_ChannelSeconds2Bytes BASS_ChannelSetPosition
    BASS_ChannelStop BASS_Free BASS_GetVersion BASS_Init BASS_RecordFree BASS_RecordGetDeviceInfo
    BASS_RecordInit BASS_RecordStart BASS_StreamCreateFile BASS_StreamFree)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported functions: ${names}\nexpected: ${expected}")
endif()

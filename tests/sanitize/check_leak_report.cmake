# Runs the leak probe (PROBE) and reads its leak report: the program's own
# leak is reported; the engine's own object is not, and neither is the memory
# that only that object keeps (the blind spot the README names: should a
# change of the check make it visible, say so there and here).
execute_process(COMMAND ${PROBE} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE report)
string(FIND "${report}" "Direct leak of 2222 byte" at)
if(at EQUAL -1)
    message(FATAL_ERROR "The leak report lacks the program's own leak:\n${report}")
endif()
foreach(unexpected "4444 byte" "3333 byte")
    string(FIND "${report}" "${unexpected}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "The leak report names \"${unexpected}\", which the README says it leaves out:\n${report}")
    endif()
endforeach()
if(result EQUAL 0)
    message(FATAL_ERROR "The probe exited with 0 despite its leak")
endif()

# scripts/run without a display says so in one line and exits 1, before it installs or
# builds anything: nothing else is printed, so neither step ran.
# Usage: cmake -DRUN=scripts/run -P check_run_without_display.cmake
execute_process(
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${RUN}" dopis.txt
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
set(expected "no display: run it in a desktop session, or under xvfb-run\n")
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    message(FATAL_ERROR "scripts/run without a display: status ${status}, "
                        "output '${out}', error output '${err}'")
endif()

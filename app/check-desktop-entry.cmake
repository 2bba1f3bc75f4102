# Checks what desktop-file-validate does not: an entry that names file types must take
# the file it is opened with, and this program's entry offers it for plain text and
# passes one file (%f), the one name the program opens.
# Usage: cmake -DENTRY=file.desktop -P check-desktop-entry.cmake
file(STRINGS "${ENTRY}" lines)
set(exec "")
set(types "")
foreach(line IN LISTS lines)
    if(line MATCHES "^Exec=(.*)$")
        set(exec "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^MimeType=(.*)$")
        set(types "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT types STREQUAL "" AND NOT exec MATCHES "%[fFuU]")
    message(FATAL_ERROR "${ENTRY}: MimeType=${types}, but Exec=${exec} takes no file")
endif()
if(NOT types MATCHES "(^|;)text/plain;")
    message(FATAL_ERROR "${ENTRY}: MimeType=${types} does not offer the program for text/plain")
endif()
if(NOT exec MATCHES " %f$")
    message(FATAL_ERROR "${ENTRY}: Exec=${exec} does not pass the one file the program opens")
endif()

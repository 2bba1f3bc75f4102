# Validates the AppStream metainfo with appstreamcli, pedantic and offline. Newer
# validators (AppStream 1.0, Debian 13) want a homepage, and the product has none to name:
# where that is their one complaint, it is accepted, and said so.
# Usage: cmake -DAPPSTREAMCLI=appstreamcli -DMETAINFO=file.metainfo.xml -P check-metainfo.cmake
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --pedantic --no-color ${METAINFO}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(status EQUAL 0)
    return()
endif()
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" complaints "${output}")
if(NOT complaints)
    message(FATAL_ERROR "appstreamcli failed (${status}) without naming an error or a warning")
endif()
foreach(complaint IN LISTS complaints)
    if(NOT complaint MATCHES "^\n?W: [^ ]+: url-homepage-missing$")
        message(FATAL_ERROR "metainfo: not valid:${complaint}")
    endif()
endforeach()
message("metainfo: accepted: the one complaint is url-homepage-missing (there is no homepage)")

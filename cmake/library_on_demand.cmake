# A library the program opens when it first needs it (dlopen) instead of linking.
# Its name for the loader and its runtime package are read off the very library
# pkg-config found, so the header compiled against and the library opened agree,
# whatever the distribution's version of it.
#
# orvex_library_on_demand(<target> <pkg-config prefix> <library name> <define>)
#   compiles <target> with -D<define>="<soname>" and adds the package to the
#   global property ORVEX_ON_DEMAND_PACKAGES, for the .deb's Depends.
function(orvex_library_on_demand target prefix name define)
    find_library(_library NAMES ${name} HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE)
    if(NOT _library)
        message(FATAL_ERROR "lib${name} not found")
    endif()
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_library}
                    OUTPUT_VARIABLE _dump RESULT_VARIABLE _status ERROR_QUIET)
    string(REGEX MATCH "SONAME +([^ \t\r\n]+)" _match "${_dump}")
    if(NOT _status EQUAL 0 OR NOT CMAKE_MATCH_1)
        message(FATAL_ERROR "cannot read the SONAME of ${_library}")
    endif()
    set(_soname ${CMAKE_MATCH_1})
    target_compile_definitions(${target} PRIVATE ${define}="${_soname}")

    # The runtime package holds the file the loader opens, beside the -dev link.
    get_filename_component(_directory ${_library} DIRECTORY)
    execute_process(COMMAND dpkg-query -S ${_directory}/${_soname}
                    OUTPUT_VARIABLE _owner RESULT_VARIABLE _status ERROR_QUIET)
    if(_status EQUAL 0 AND _owner MATCHES "^([^:,]+)")
        set(_package ${CMAKE_MATCH_1})
    else()
        # Not a dpkg system: Debian's own rule for naming a library's package.
        string(REGEX REPLACE "\\.so\\.([0-9]+).*$" "\\1" _package ${_soname})
    endif()
    set_property(GLOBAL APPEND PROPERTY ORVEX_ON_DEMAND_PACKAGES ${_package})
    message(STATUS "${_soname} opened on demand, from package ${_package}")
endfunction()

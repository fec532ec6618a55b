# The layering of the sources, checked: a file includes headers of its own
# layer or of a lower one, never of an upper one.
#
#   platform -> client -> frame -> subsystems -> shell -> entry -> host
#
# (the subsystems: printing pos kitchen callscreens catalogue haccp backoffice
# reports settings). Every folder of app/ is an include directory, so an
# include is resolved as the compiler finds it: beside the including file,
# then under app/, then by its name in any folder of app/.
#
# Run: cmake -DSOURCE_DIR=<project root> -P tools/check_layers.cmake
# Prints every offending include and fails when there is one.

if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(app "${SOURCE_DIR}/app")

set(rank_platform 0)
set(rank_client 1)
set(rank_frame 2)
foreach(subsystem printing pos kitchen callscreens catalogue haccp backoffice reports settings)
    set(rank_${subsystem} 3)
endforeach()
set(rank_shell 4)
set(rank_entry 5)
set(rank_host 6)

# The layer of a file, from its path; empty: outside the layering (the
# library's export macro and precompiled header serve every layer).
function(layer_of path out)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${path}")
    if(rel MATCHES "^host/")
        set(${out} host PARENT_SCOPE)
    elseif(rel MATCHES "^app/([^/]+)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(rel MATCHES "^app/entry\\.")
        set(${out} entry PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE app_files "${app}/*.h" "${app}/*.cpp")
file(GLOB_RECURSE host_files "${SOURCE_DIR}/host/*.h" "${SOURCE_DIR}/host/*.cpp")

# Headers of app/ by name, for includes written without their folder.
foreach(file IN LISTS app_files)
    get_filename_component(name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" key)
    if(NOT DEFINED by_name_${key})
        set(by_name_${key} "${file}")
    endif()
endforeach()

set(failures 0)
foreach(file IN LISTS app_files host_files)
    layer_of("${file}" from)
    if(from STREQUAL "" OR NOT DEFINED rank_${from})
        if(NOT from STREQUAL "")
            message(SEND_ERROR "check_layers: folder '${from}' has no layer (${file})")
            math(EXPR failures "${failures} + 1")
        endif()
        continue()
    endif()
    get_filename_component(dir "${file}" DIRECTORY)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "\"([^\"]+)\"")
            continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        if(EXISTS "${dir}/${included}")
            set(target "${dir}/${included}")
        elseif(EXISTS "${app}/${included}")
            set(target "${app}/${included}")
        else()
            get_filename_component(name "${included}" NAME)
            string(MAKE_C_IDENTIFIER "${name}" key)
            if(DEFINED by_name_${key})
                set(target "${by_name_${key}}")
            else()
                continue() # generated (.moc) or outside the sources
            endif()
        endif()
        get_filename_component(target "${target}" ABSOLUTE)
        layer_of("${target}" to)
        if(to STREQUAL "" OR NOT DEFINED rank_${to})
            continue()
        endif()
        if(rank_${to} GREATER rank_${from})
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
            file(RELATIVE_PATH shown_target "${SOURCE_DIR}" "${target}")
            message(STATUS "layering: ${shown} (${from}) includes ${shown_target} (${to})")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "layering: ${failures} include(s) of an upper layer")
endif()
message(STATUS "layering: no include of an upper layer")

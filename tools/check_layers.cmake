# The layering of the sources, checked: a file includes headers of its own
# folder or of a lower layer, never of an upper one nor of another folder of
# its own layer.
#
#   platform -> client -> frame -> printing
#     -> pos | kitchen | callscreens | catalogue | haccp | backoffice
#     -> reports | settings -> shell -> entry -> host
#
# The working subsystems (pos ... backoffice) share one layer: none includes
# another; where one needs another's screen, the shell installs it (a
# registration in the lower one). Reports and settings, which sum up and set
# up the others, stand above them and apart from each other.
# Every folder of app/ is an include directory, so an include is resolved as
# the compiler finds it: beside the including file, then under app/, then by
# its name in any folder of app/.
#
# Run: cmake -DSOURCE_DIR=<project root> -P tools/check_layers.cmake
# Prints every offending include and fails when there is one.
# With -DGRAPH=ON it prints instead every folder -> folder include with its
# count (the folder graph), and checks nothing.

if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(app "${SOURCE_DIR}/app")

set(rank_platform 0)
set(rank_client 1)
set(rank_frame 2)
set(rank_printing 3)
foreach(subsystem pos kitchen callscreens catalogue haccp backoffice)
    set(rank_${subsystem} 4)
endforeach()
foreach(subsystem reports settings)
    set(rank_${subsystem} 5)
endforeach()
set(rank_shell 6)
set(rank_entry 7)
set(rank_host 8)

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
set(edges "")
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
        if(to STREQUAL from)
            continue()
        endif()
        if(GRAPH)
            if(NOT DEFINED edge_${from}_${to})
                set(edge_${from}_${to} 0)
                list(APPEND edges "${from} -> ${to}")
            endif()
            math(EXPR edge_${from}_${to} "${edge_${from}_${to}} + 1")
        elseif(NOT rank_${to} LESS rank_${from})
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
            file(RELATIVE_PATH shown_target "${SOURCE_DIR}" "${target}")
            if(rank_${to} EQUAL rank_${from})
                message(STATUS "layering: ${shown} (${from}) includes ${shown_target} (${to}, a folder of the same layer)")
            else()
                message(STATUS "layering: ${shown} (${from}) includes ${shown_target} (${to})")
            endif()
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()

if(GRAPH)
    list(SORT edges)
    foreach(edge IN LISTS edges)
        string(REPLACE " -> " ";" ends "${edge}")
        list(GET ends 0 from)
        list(GET ends 1 to)
        message("${edge}: ${edge_${from}_${to}}")
    endforeach()
    return()
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "layering: ${failures} include(s) of an upper layer or a folder of the same layer")
endif()
message(STATUS "layering: no include of an upper layer or of a folder of the same layer")

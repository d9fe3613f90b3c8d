# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order; with
# LINE_TABLES_ONLY they are development code (velmora_line_tables_only).
function(velmora_add_subdirectories dir)
    cmake_parse_arguments(ARG "LINE_TABLES_ONLY" "" "" ${ARGN})
    if(ARG_LINE_TABLES_ONLY)
        velmora_line_tables_only()
    endif()
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
            add_subdirectory(${dir}/${child})
        endif()
    endforeach()
endfunction()

function(velmora_add_optional_subdirectory dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endfunction()

# Development code (tests, benchmarks, devservice) needs line tables for a backtrace, not the full
# debug information that the programs keep for a debugger: -g1 compiles about a third faster.
# A macro: it changes the flags of the calling folder and of the folders it adds afterwards.
macro(velmora_line_tables_only)
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
               "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
endmacro()

# Adds every folder below DIR that has a CMakeLists.txt (tests mirror the source tree). Test code
# is built with line tables only and -O1 (another tenth of its compile time); the code under test
# keeps the build's flags.
function(velmora_add_test_tree dir)
    velmora_line_tables_only()
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-O[23]( |$)" "\\1-O1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
               "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(folder ${list_file} DIRECTORY)
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${folder})
        add_subdirectory(${rel})
    endforeach()
endfunction()

# velmora_library(NAME [STATIC|SHARED|INTERFACE] [RECURSIVE] [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Sources default to every .cpp file in the current folder (and below with RECURSIVE).
# Headers are included from the repository root: #include "platform/dispatch/Executor.h".
function(velmora_library name)
    cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE;RECURSIVE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT ARG_SOURCES AND NOT ARG_INTERFACE)
        if(ARG_RECURSIVE)
            file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
        else()
            file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
        endif()
    endif()
    if(ARG_INTERFACE)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    if(ARG_SHARED)
        add_library(${name} SHARED ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# velmora_test(NAME LABELS label... [SOURCES ...] [DEPS ...] [ENVIRONMENT VAR=value...] [SERIAL]
#              [PROCESSORS n] [FIXTURES_REQUIRED fixture...])
# One GoogleTest program per test folder; sources default to every .cpp file in the folder.
# Each test case becomes its own ctest entry, labelled for `ctest -L <label>`.
function(velmora_test name)
    cmake_parse_arguments(ARG "SERIAL" "TIMEOUT;PROCESSORS"
                          "LABELS;SOURCES;DEPS;ENVIRONMENT;FIXTURES_REQUIRED" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} velmora_testsupport GTest::gmock GTest::gtest)
    # Labels go on the test folder, which ctest applies to every test in it: a list of labels
    # does not survive being passed through the discovered tests' properties.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
    set(properties TIMEOUT ${ARG_TIMEOUT})
    if(ARG_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    if(ARG_PROCESSORS)
        list(APPEND properties PROCESSORS ${ARG_PROCESSORS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                         PROPERTIES ${properties})
    # Every test requires real_home_settings (the real home's settings folders are compared once
    # it has run), beside the fixtures it names. They go on from a file that ctest reads after
    # the discovered tests: a list of them would not survive the discovered tests' properties.
    set(fixtures real_home_settings ${ARG_FIXTURES_REQUIRED})
    set(fixtures_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_fixtures.cmake)
    file(GENERATE OUTPUT ${fixtures_file} CONTENT "if(${name}_TESTS)
    set_tests_properties(\${${name}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${fixtures}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${fixtures_file})
endfunction()

# One layout variant of a screen test program: its ctest entry, with the variant's environment.
function(velmora_layout_variant target variant environment)
    add_test(NAME ${target}.layout.${variant}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/layout-variant.sh ${variant}
                     $<TARGET_FILE:${target}>)
    set_tests_properties(${target}.layout.${variant} PROPERTIES
        LABELS "Velmora;layout" TIMEOUT 600 ENVIRONMENT "${environment}"
        FIXTURES_REQUIRED real_home_settings)
endfunction()

# velmora_layout_variants(TARGET)
# Runs a screen test program again in German and French, light and dark, at scale 1 and 2 (and
# English in the variants the plain run does not cover), failing on the layout problems its
# screenshots show (tests/support/LayoutCheck.h). One ctest entry per variant, label "layout".
function(velmora_layout_variants target)
    foreach(language en de fr)
        foreach(appearance light dark)
            foreach(scale 1 2)
                if(language STREQUAL "en" AND appearance STREQUAL "light" AND scale STREQUAL "1")
                    continue() # the plain run
                endif()
                velmora_layout_variant(${target} ${language}-${appearance}-${scale}x
                                       "LANGUAGE=${language};QT_SCALE_FACTOR=${scale}")
            endforeach()
        endforeach()
    endforeach()
endfunction()

# velmora_layout_screen_variants(TARGET SIZE [APPEARANCES light dark])
# Runs a screen test program again at scale 2 on a screen of SIZE ("1280x720"), in English, German
# and French (light, or in each of APPEARANCES), failing on its screenshots' layout problems; its
# windows must fit that screen (ScreenTest::saveWindowScreenshot). One ctest entry per language
# and appearance, label "layout".
function(velmora_layout_screen_variants target size)
    cmake_parse_arguments(ARG "" "" "APPEARANCES" ${ARGN})
    if(NOT ARG_APPEARANCES)
        set(ARG_APPEARANCES light)
    endif()
    foreach(language en de fr)
        foreach(appearance ${ARG_APPEARANCES})
            velmora_layout_variant(${target} ${language}-${appearance}-2x-${size}
                "LANGUAGE=${language};QT_SCALE_FACTOR=2;VELMORA_LAYOUT_SCREEN=${size}")
        endforeach()
    endforeach()
endfunction()

# Run paths. The dynamic loader reads a program's run path before any of our code runs, so none
# holds an empty entry (the current folder), a relative one or $ORIGIN: whoever can write such a
# folder would have their library loaded in place of ours or the system's. Programs that are not
# installed get CMake's run path (the build folders of the project's shared libraries). An
# installed one would get it padded, for CMake to rewrite it at installation, and the padding is
# an empty entry; so it is built with that run path as it stands, and its installed copy is
# given lib/ of the prefix it is installed to (velmora_install_run_path), an absolute folder
# known only when installing, which patchelf writes (CMake can only shorten a run path).

# velmora_run_path(TARGET LIBRARY...)
# Run paths of an installed program that links the project's shared libraries LIBRARY...: their
# build folders in the build tree, the installation's lib/ once installed.
function(velmora_run_path target)
    set(folders)
    foreach(library IN LISTS ARGN)
        list(APPEND folders "$<TARGET_FILE_DIR:${library}>")
    endforeach()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "${folders}" VELMORA_INSTALLED_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
endfunction()

find_program(VELMORA_PATCHELF patchelf DOC "Writes the run path of installed programs")

# velmora_install_run_path(TARGET DESTINATION [COMPONENT ...])
# Gives the program TARGET, just installed into DESTINATION, the run path of its installation
# when it has one (velmora_run_path); nothing else reads the installed file before this.
function(velmora_install_run_path target destination)
    set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
    if(VELMORA_PATCHELF)
        set(write "execute_process(COMMAND \"${VELMORA_PATCHELF}\" --set-rpath \"\${folder}\" \"${file}\"
                                   COMMAND_ERROR_IS_FATAL ANY)")
    else()
        set(write "message(FATAL_ERROR \"Installing ${file} needs patchelf\")")
    endif()
    install(CODE "
        set(library_dir \"$<TARGET_PROPERTY:${target},VELMORA_INSTALLED_LIBRARY_DIR>\")
        if(library_dir)
            get_filename_component(folder \"\${CMAKE_INSTALL_PREFIX}/\${library_dir}\" ABSOLUTE)
            ${write}
        endif()
    " ${ARGN})
endfunction()

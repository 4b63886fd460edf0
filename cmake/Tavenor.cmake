# Helpers shared by every folder's CMakeLists.

# tavenor_add_test(NAME SOURCES... LIBS ...): one GoogleTest executable, registered with ctest.
# The shared test main creates the offscreen QApplication.
# With X_SERVER the tests start X servers of their own; ctest runs them one at a time, so that
# servers starting and stopping together never race for a display number.
function(tavenor_add_test name)
    cmake_parse_arguments(T "X_SERVER" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tavenor_testmain ${T_LIBS} GTest::gtest GTest::gmock)
    set(lock)
    if(T_X_SERVER)
        set(lock RESOURCE_LOCK x_server)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            ${lock}
        DISCOVERY_TIMEOUT 60)
endfunction()

# tavenor_add_fuzz_target(NAME SOURCES... LIBS ...): a libFuzzer target. In a fuzz build it links
# libFuzzer; in the test build it links a replay main, and ctest replays fuzz/corpus/NAME so that
# every input that once crashed stays fixed.
function(tavenor_add_fuzz_target name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    set(target fuzz_${name})
    add_executable(${target} ${F_SOURCES})
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    if(TAVENOR_FUZZ)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${target} PRIVATE tavenor_fuzz_replay)
        add_test(NAME fuzz_replay_${name}
                 COMMAND ${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
        set_tests_properties(fuzz_replay_${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
endfunction()

# quorvane_add_test(NAME name SOURCES ... LIBRARIES ... [XVFB])
#
# One test executable per folder, registered with CTest. Widget tests run on the
# offscreen platform; XVFB tests need a real X screen and run under xvfb-run.
# The tests' own runtime folder: an ACCPAC sign-on open on this machine (./run
# leaves one) must never reach a test that expects none.
set(QUORVANE_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${QUORVANE_TEST_RUNTIME_DIR})
file(CHMOD ${QUORVANE_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(quorvane_add_test)
    if(NOT QUORVANE_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "XVFB" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE quorvane_options ${T_LIBRARIES} GTest::gtest
                                            GTest::gmock)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                               ${CMAKE_BINARY_DIR}/tests)
    if(T_XVFB)
        add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
                                        $<TARGET_FILE:${T_NAME}>)
        set(platform xcb)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
        set(platform offscreen)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT 600
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};XDG_RUNTIME_DIR=${QUORVANE_TEST_RUNTIME_DIR};QUORVANE_BIN_DIR=${QUORVANE_BIN_DIR};QUORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
endfunction()

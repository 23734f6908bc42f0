# One place for the compiler settings every target of the project shares.
add_library(quorvane_options INTERFACE)
target_compile_features(quorvane_options INTERFACE cxx_std_20)
target_compile_options(quorvane_options INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                                  -Woverloaded-virtual)
target_compile_definitions(quorvane_options INTERFACE QT_NO_CAST_FROM_BYTEARRAY
                                                      QT_NO_URL_CAST_FROM_STRING
                                                      QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
                                                      QT_NO_KEYWORDS
                                                      QT_NO_CAST_FROM_ASCII
                                                      QT_NO_CAST_TO_ASCII)
if(QUORVANE_WERROR)
    target_compile_options(quorvane_options INTERFACE -Werror)
endif()
if(QUORVANE_SANITIZE)
    target_compile_options(quorvane_options INTERFACE -fsanitize=address,undefined
                                                      -fno-omit-frame-pointer
                                                      -fno-sanitize-recover=undefined)
    target_link_options(quorvane_options INTERFACE -fsanitize=address,undefined)
endif()

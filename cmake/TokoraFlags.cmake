# Warnings and hardening shared by every target of the project.
add_compile_options(-Wall -Wextra -Wshadow -Wformat -Wformat-security -Werror=format-security
                    -Wno-unused-parameter -fno-strict-aliasing)
# A library that a host dlclose()s must really unload, so its statics are built again on the next
# load. Only gcc marks such statics unique; clang neither does nor knows the flag.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()
add_compile_definitions(_GNU_SOURCE TOKORA_INSTALL_DIR="${TOKORA_INSTALL_DIR}"
                        TOKORA_SERVICE_DOMAIN="${TOKORA_SERVICE_DOMAIN}")

# Every target defined in this tree is our own code; the one generated source that we cannot fix
# opts out with tokora_not_our_code() (third-party headers come from system folders and stay quiet).
if(TOKORA_WERROR)
  add_compile_options(-Werror)
endif()

# tokora_not_our_code(SOURCE...): warnings in generated sources do not fail the build.
function(tokora_not_our_code)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
endfunction()

if(TOKORA_SANITIZE AND TOKORA_TSAN)
  message(FATAL_ERROR "TOKORA_SANITIZE and TOKORA_TSAN are separate builds")
endif()

# The sanitizer builds exist to run the tests: their reports need line tables only, and leaving out
# the rest of the debug information takes a third off the product's compile there.
if(TOKORA_SANITIZE)
  add_compile_options(-g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # With AddressSanitizer gcc 12 finds "maybe uninitialized" members inside libstdc++'s own
  # std::function as <regex> uses it (a false report in a system header): shown, not fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()

if(TOKORA_TSAN)
  add_compile_options(-gline-tables-only -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(Threads REQUIRED)

# tokora_no_undefined(TARGET): a shared library must find every symbol it uses when it is linked.
# Not under ThreadSanitizer: clang leaves its run-time to the program that loads the library.
function(tokora_no_undefined target)
  if(NOT TOKORA_TSAN)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# Links a program that shows windows with the media library (images, glyph cache) and the
# embedded resource tables (pictures, fonts, icon). The PKCS#11 module and the token extension
# link neither: their resource lookups find nothing.
function(tokora_link_media target)
  target_link_libraries(${target} PRIVATE TZeltaLibMedia TZeltaResourceData)
endfunction()

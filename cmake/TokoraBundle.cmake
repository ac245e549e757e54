# Programs are laid out as application bundles: NAME.app/Contents/MacOS/NAME, so that the code
# keeps naming them by their ".app" path as it does on the desktop platform it was designed for.
function(tokora_bundle target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bundles/${target}.app/Contents/MacOS)
endfunction()

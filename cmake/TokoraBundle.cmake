# Programs are laid out as application bundles: NAME.app/Contents/MacOS/NAME, so that the code
# keeps naming them by their ".app" path as it does on the desktop platform it was designed for.
function(tokora_bundle target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bundles/${target}.app/Contents/MacOS)
endfunction()

# The licence texts of the embedded fonts travel in the bundle: NAME.app/Contents/Resources/Licenses.
function(tokora_bundle_font_licences target)
  set(folder ${CMAKE_BINARY_DIR}/bundles/${target}.app/Contents/Resources/Licenses)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TOKORA_LICENCE_LIBERATION} ${folder}/fonts-liberation2.copyright
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TOKORA_LICENCE_DEJAVU} ${folder}/fonts-dejavu-core.copyright
    VERBATIM)
endfunction()

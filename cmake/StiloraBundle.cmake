# The bundle of every program and test binary: an Info.json beside the binary
# that gives the identity of the program and names its resource roots, the
# build tree's bundle folder (generated resources, and the shipped files that
# build steps complete) first, then the hand-written resources/ tree.
#
# stilora_bundle_info(<target> IDENTIFIER <bundle id> [APP_ID <id>])
#   writes Info.json into the folder of <target>'s binary. Programs that share
#   a folder must share an identity.

set(STILORA_VERSION "1.0" CACHE STRING "Marketing version written into every Info.json")
set(STILORA_BUILD_NUMBER "1" CACHE STRING "Build number written into every Info.json")
set(STILORA_APP_ID "" CACHE STRING "APP_ID written into every Info.json (omitted when empty)")
set(STILORA_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
# The widget is a deliverable of its own with resources of its own (its
# database copies differ from the keyboard's files of the same name).
set(STILORA_WIDGET_BUNDLE_DIR ${CMAKE_BINARY_DIR}/widget-bundle)
set(STILORA_TEST_BUNDLE_IDENTIFIER "org.stilora.tests")

function(stilora_write_info_json folder identifier app_id)
  set(roots "\"${STILORA_BUNDLE_DIR}\", \"${STILORA_REPO_ROOT}/resources\"")
  if(ARGC GREATER 3)
    set(roots "${ARGV3}")
  endif()
  set(app_id_line "")
  if(app_id)
    set(app_id_line "  \"APP_ID\": \"${app_id}\",\n")
  endif()
  file(CONFIGURE OUTPUT ${folder}/Info.json CONTENT
"{
  \"CFBundleIdentifier\": \"${identifier}\",
  \"CFBundleShortVersionString\": \"${STILORA_VERSION}\",
  \"CFBundleVersion\": \"${STILORA_BUILD_NUMBER}\",
${app_id_line}  \"StiloraResourceRoots\": [${roots}]
}
" @ONLY)
endfunction()

function(stilora_bundle_info target)
  cmake_parse_arguments(ARG "" "IDENTIFIER;APP_ID" "" ${ARGN})
  if(NOT ARG_APP_ID)
    set(ARG_APP_ID "${STILORA_APP_ID}")
  endif()
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${target} BINARY_DIR)
  endif()
  stilora_write_info_json(${folder} ${ARG_IDENTIFIER} "${ARG_APP_ID}")
endfunction()

# stilora_widget_bundle_info(<target>): the widget's own bundle, its generated
# files (databases, logo) first, then resources/widget.
function(stilora_widget_bundle_info target)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${target} BINARY_DIR)
  endif()
  stilora_write_info_json(${folder} org.stilora.widget "${STILORA_APP_ID}"
    "\"${STILORA_WIDGET_BUNDLE_DIR}\", \"${STILORA_REPO_ROOT}/resources/widget\"")
endfunction()

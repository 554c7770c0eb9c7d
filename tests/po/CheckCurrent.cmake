# The committed template and catalogues have the messages the sources say now (catalogues.py current).
#   cmake (the variables of po/Template.cmake) -D PYTHON=... -P CheckCurrent.cmake
include(${SOURCE_DIR}/po/Template.cmake)
include(${SOURCE_DIR}/po/Linguas.cmake)
tarnwick_linguas(languages)
set(catalogues)
foreach(language ${languages})
  list(APPEND catalogues ${SOURCE_DIR}/po/${language}.po)
endforeach()
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/catalogues.py current
                        ${SOURCE_DIR}/po/tarnwick-pair.pot ${OUTPUT} ${catalogues}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the template or a catalogue is not current")
endif()
